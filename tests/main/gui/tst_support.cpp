// The support report window (its text, copy and print) and the help
// router's requests from the keyboard and the help menu; a picture of the
// report.
#include "mainfixture.h"

#include "controls/fprint.h"
#include "controls/vnprinter.h"
#include "main/fddlpreview.h"
#include "main/flogon.h"
#include "main/fmain.h"
#include "main/fsupport.h"
#include "main/vncmdline.h"
#include "main/vnhhelp.h"

#include <QAction>
#include <QClipboard>
#include <QTextBrowser>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

using namespace vn;
using namespace maintest;

class TestSupport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase() { main.reset(); }
    void reportShowsTheFacts();
    void copyPutsTheTextWithCRLF();
    void printLaysOutTheLines();
    void f1OpensTheWindowsTopic();
    void helpMenu();
    void helpWithoutABrowserShowsThePagesInTheProgram();
    void screenshotSupport();

private:
    // Pages are not shown but kept in `opened`.
    void recordOpenedPages(THTMLHelp *help)
    {
        help->SetPageOpener([this](const QString &file) {
            opened << QFileInfo(file).fileName();
            return true;
        });
    }
    std::unique_ptr<TfrmMain> main;
    QStringList opened;
};

void TestSupport::initTestCase()
{
    PrepareFolders();
    main = maintest::QuietMain();
    THTMLHelp *help = main->findChild<THTMLHelp *>(u"hlpMain"_qs);
    QVERIFY(help);
    QCOMPARE(THTMLHelp::Instance(), help);
    QTemporaryDir *pages = new QTemporaryDir;
    help->SetHelpFile(pages->filePath(u"index.html"_qs));
    recordOpenedPages(help);
}

void TestSupport::reportShowsTheFacts()
{
    TfrmSupport dialog;
    dialog.SetReport(CollectSupportFacts());
    const QStringList lines = dialog.txtSupport->toPlainText().split(u'\n');
    QCOMPARE(dialog.windowTitle(), u"サポート情報"_qs);
    QVERIFY(dialog.txtSupport->isReadOnly());
    QCOMPARE(lines[0], u"【Varnolt情報】"_qs);
    QCOMPARE(lines[2], u"  プログラムのパス   : "_qs + QCoreApplication::applicationFilePath());
    // The headings after the first stand after an empty line.
    QCOMPARE(lines[3], QString());
    QCOMPARE(lines[4], u"【Oracle情報】"_qs);
    QCOMPARE(lines[9], u"【OS情報】"_qs);
    QVERIFY(lines[10].startsWith(u"  OS                 : "_qs));
    QVERIFY(lines[10].size() > 23);
    QVERIFY(lines[11].startsWith(u"  ユーザ権限         : "_qs + QString::fromStdString(OsUserName())));
    QVERIFY(lines[12].startsWith(u"  PATH環境変数       : "_qs));
    QVERIFY(dialog.btnOK->isDefault());
}

void TestSupport::copyPutsTheTextWithCRLF()
{
    TfrmSupport dialog;
    TvnSupportFacts f;
    f.Path = u"/a:/b"_qs;
    f.OperatingSystem = u"Linux"_qs;
    f.UserRights = u"u (root以外)"_qs;
    dialog.SetReport(f);
    RecordedMessages messages;
    dialog.actCopy->trigger();
    const QString text = QApplication::clipboard()->text();
    QCOMPARE(text, dialog.ReportText());
    QVERIFY(text.contains(u"\r\n\r\n【Oracle情報】\r\n"_qs));
    QVERIFY(text.endsWith(u"  PATH環境変数       : /a\r\n                       /b"_qs));
    QVERIFY(!text.contains(QRegularExpression(u"[^\r]\n"_qs)));
    QCOMPARE(messages.texts, QStringList{u"クリップボードに出力しました。"_qs});
}

void TestSupport::printLaysOutTheLines()
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(u"support.pdf"_qs);
    TvnPrinter::Instance().SetOutputFileName(pdf);
    TfrmSupport dialog;
    dialog.SetReport(CollectSupportFacts());
    QStringList titles;
    whenModal([&](QDialog *print) {
        titles << print->objectName();
        print->findChild<QPushButton *>(u"btnOk"_qs)->click();
    });
    dialog.actPrint->trigger();
    TvnPrinter::Instance().SetOutputFileName(QString());
    QCOMPARE(titles, QStringList{u"frmPrint"_qs});
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("%PDF"));
}

void TestSupport::f1OpensTheWindowsTopic()
{
    struct Case
    {
        QWidget *window;
        QString page;
    };
    TfrmLogon logon(main.get());
    QWidget plain;
    plain.setProperty("HelpContext", 50800);
    auto *inner = new QLineEdit(&plain);
    const Case cases[] = {{main.get(), u"main.html"_qs},
                          {&logon, u"logon.html"_qs},
                          {inner, u"ddlpreview.html"_qs}};
    for (const Case &c : cases) {
        opened.clear();
        QWidget *top = c.window->window();
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));
        top->activateWindow();
        c.window->setFocus();
        QTRY_VERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        QCOMPARE(opened, QStringList{c.page});
        top->hide();
    }
    QCOMPARE(HelpContextOf(&logon), 200);
    QCOMPARE(HelpContextOf(main.get()), 100);
}

void TestSupport::helpMenu()
{
    opened.clear();
    QAction *contents = main->findChild<QAction *>(u"actHelp"_qs);
    QVERIFY(contents && contents->isEnabled());
    contents->trigger();
    QCOMPARE(opened, QStringList{u"index.html"_qs});
    QAction *support = main->findChild<QAction *>(u"actHelpSupport"_qs);
    QVERIFY(support && support->isEnabled());
    QString shown;
    whenModal([&](QDialog *d) {
        if (auto *s = qobject_cast<TfrmSupport *>(d))
            shown = s->txtSupport->toPlainText();
        d->accept();
    });
    support->trigger();
    QVERIFY(shown.startsWith(u"【Varnolt情報】"_qs));
}

void TestSupport::helpWithoutABrowserShowsThePagesInTheProgram()
{
    THTMLHelp *help = THTMLHelp::Instance();
    const QString keptFile = help->HelpFile();
    const QByteArray keptPath = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    help->SetPageOpener(&ShowHelpPage);
    help->SetHelpFile(QString::fromUtf8(HELP_DIR) + u"/index.html"_qs);
    QStringList messages;
    ScopedMessageBoxAnswers answers([&](const MessageBoxRequest &r) {
        messages << r.text;
        return MessageBoxAnswer{};
    });
    auto viewer = [] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == u"frmHelp"_qs && top->isVisible())
                return top->findChild<QTextBrowser *>(u"txtHelp"_qs);
        return static_cast<QTextBrowser *>(nullptr);
    };

    main->findChild<QAction *>(u"actHelp"_qs)->trigger();
    QTextBrowser *browser = viewer();
    QVERIFY2(browser, qPrintable(messages.join(u'\n')));
    QVERIFY(messages.isEmpty());
    QCOMPARE(browser->source().fileName(), u"index.html"_qs);
    QVERIFY(browser->toPlainText().contains(u"Varnolt for Oracle ヘルプ"_qs));
    QCOMPARE(browser->window()->windowTitle(), u"Varnolt for Oracle ヘルプ"_qs);

    // A window's topic opens in the same window; back returns to the contents.
    TfrmLogon logon(main.get());
    logon.show();
    QVERIFY(QTest::qWaitForWindowExposed(&logon));
    logon.activateWindow();
    QTRY_VERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    QCOMPARE(viewer(), browser);
    QCOMPARE(browser->source().fileName(), u"logon.html"_qs);
    logon.hide();
    auto *back = browser->window()->findChild<QPushButton *>(u"btnBack"_qs);
    QVERIFY(back && back->isEnabled());
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(browser->source().fileName(), u"index.html"_qs);

    const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
        QVERIFY(QTest::qWaitForWindowExposed(browser->window()));
        QVERIFY(browser->window()->grab().save(QString::fromLocal8Bit(out) + u"/help.png"_qs));
    }
    // Escape closes the window.
    browser->window()->activateWindow();
    browser->setFocus();
    QTRY_VERIFY(browser->hasFocus());
    QPointer<QWidget> window = browser->window();
    QTest::keyClick(browser, Qt::Key_Escape);
    QTRY_VERIFY(!window);

    // A help file that is not there is named in the message.
    QTemporaryDir empty;
    help->SetHelpFile(empty.filePath(u"index.html"_qs));
    main->findChild<QAction *>(u"actHelp"_qs)->trigger();
    QCOMPARE(messages, QStringList{u"ヘルプファイル "_qs + empty.filePath(u"index.html"_qs) +
                                   u" を開けません。"_qs});
    QVERIFY(!viewer());

    qputenv("PATH", keptPath);
    help->SetHelpFile(keptFile);
    recordOpenedPages(help);
}

void TestSupport::screenshotSupport()
{
    TfrmSupport dialog;
    TvnSupportFacts f = CollectSupportFacts();
    f.Version = u"0.1.0"_qs;
    f.OracleHome = u"/opt/oracle/product/10.2.0/client"_qs;
    f.ClientLibrary = u"/opt/oracle/product/10.2.0/client/lib/libclntsh.so"_qs;
    f.TNSNames = u"/opt/oracle/product/10.2.0/client/network/admin/tnsnames.ora"_qs;
    f.Path = u"/usr/local/bin:/usr/bin:/bin"_qs;
    dialog.SetReport(f);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_support.png");
    QVERIFY(dialog.grab().save(path));
    qInfo("support report written to %s", qPrintable(path));
}

QTEST_MAIN(TestSupport)
#include "tst_support.moc"
