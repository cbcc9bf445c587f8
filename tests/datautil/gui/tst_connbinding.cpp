// Every window with a connection box, opened from the second of two logons
// of one user to one server: it works in that logon's session, not in the
// first one that shares its caption; its logoff closes it with one message
// and leaves the first logon's window alone; a window left without its
// connection says so instead of doing nothing.
#include "../../main/gui/actionfixture.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "admin/fdb.h"
#include "admin/vnadmin.h"
#include "admin/vnsessions.h"
#include "datautil/fcomp.h"
#include "datautil/fexp.h"
#include "datautil/floader.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnforms.h"
#include "options/fnametable.h"
#include "platform/vnevents.h"
#include "sqltools/fexecscr.h"
#include "sqltools/fsql.h"
#include "tuning/fdbtest.h"
#include "tuning/findexadviser.h"
#include "tuning/fperform.h"
#include "tuning/fsqlcatch.h"
#include "tuning/fsqlcrud.h"
#include "tuning/fstatspack.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const kConnbindingAlias = "CONNBIND";

// The connection boxes of a window: one, or the two of the comparison.
QList<QComboBox *> connectionBoxes(QWidget *form)
{
    QList<QComboBox *> out;
    for (const char *name : {"cmbDBName", "cmbDBName1", "cmbDBName2"})
        if (auto *box = form->findChild<QComboBox *>(QString::fromLatin1(name)))
            out << box;
    return out;
}

} // namespace

class TestConnectionBinding : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void theScriptWindowRunsInTheLogonItWasOpenedFrom();
    void everyWindowKeepsTheLogonItWasOpenedFrom_data();
    void everyWindowKeepsTheLogonItWasOpenedFrom();
    void aComparisonClosesWhenItsOtherSideGoes();
    void theNameTableEditorTakesTheLogonItWasOpenedFrom();
    void aWindowWithoutItsConnectionSaysSo();

private:
    TfrmObject *logon()
    {
        return TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs,
                                  QString::fromLatin1(kConnbindingAlias));
    }
    void exec(const std::string &user, const std::string &sql)
    {
        Control(sim, "exec alias=" + std::string(kConnbindingAlias) + " user=" + user + " sql=\"" + sql + "\"");
    }
    // What a third session reads.
    QString scalar(const QString &sql)
    {
        access::TvnOraQuery q;
        q.SetDatabaseName(other->DatabaseName());
        q.SetSQLText(sql);
        q.Open();
        const QString value = q.Fields()[0]->AsString();
        q.Close();
        return value;
    }

    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<access::TvnOraDatabase> other;
    QTemporaryDir files;
};

void TestConnectionBinding::initTestCase()
{
    QTemporaryDir &folders = PrepareFolders();
    Settings().Option.TempDir = folders.path() + u"/temp/"_qs;
    QDir().mkpath(Settings().Option.TempDir);
    sim = LoadSimulator();
    CreateInstance(sim, kConnbindingAlias, "10.2.0.4");
    exec("SYSTEMX", "CREATE TABLE CB_ROWS (ID NUMBER)");
    // What the STATSPACK window asks of its user's schema.
    exec("SYSTEMX", "CREATE TABLE STATS$SNAPSHOT (SNAP_ID NUMBER, SNAP_TIME DATE, SNAP_LEVEL NUMBER)");
    exec("SYSTEMX", "CREATE PACKAGE STATSPACK AS PROCEDURE SNAP; END;");
    // The trace tools ask for the server's trace folder when it has none.
    QDir().mkpath(files.filePath(u"trace"_qs));
    Settings().TrcOption.Path = {QString::fromLatin1(kConnbindingAlias) + u"="_qs + files.filePath(u"trace/"_qs)};
    RegisterSQLWindow();
    RegisterExecScriptWindow();
    RegisterIndexAdviser();
    RegisterAdminWindows();
    RegisterDatabaseWindow();
    RegisterSessionWindows();
    RegisterPerformanceMonitor();
    RegisterLoadTestWindow();
    RegisterSQLCatchWindow();
    RegisterStatsPackWindow();
    RegisterSQLCRUDWindow();
    TfrmLoader::Register();
    TfrmExp::Register();
    TfrmComp::Register();
    main = QuietMain();
    main->resize(1000, 700);
    main->show();
    other = std::make_unique<access::TvnOraDatabase>();
    other->SetDatabaseName(u"CONNBINDOTHER"_qs);
    other->SetServerName(QString::fromLatin1(kConnbindingAlias));
    other->SetUserName(u"SYSTEMX"_qs);
    other->SetPassword(u"manager"_qs);
    other->SilentMode = true;
    other->Open();
}

void TestConnectionBinding::cleanupTestCase()
{
    other.reset();
    main.reset();
}

void TestConnectionBinding::cleanup()
{
    actiontest::closeAllWindows(main.get());
}

void TestConnectionBinding::theScriptWindowRunsInTheLogonItWasOpenedFrom()
{
    RecordedMessages messages;
    messages.button = IDYES;
    TfrmObject *first = logon();
    TfrmObject *second = logon();
    QCOMPARE(first->ConnectionKey(), second->ConnectionKey());
    // Work left open in the first logon.
    first->ExecSQL(u"INSERT INTO CB_ROWS VALUES (1)"_qs);
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM CB_ROWS"_qs), u"0"_qs);

    auto *w = qobject_cast<TfrmExecScript *>(main->OpenWindow(u"TfrmExecScript"_qs, second));
    QVERIFY(w);
    QCOMPARE(w->ObjectWindow(), second);
    QCOMPARE(SelectedConnection(w->cmbDBName), second);
    const QString script = files.filePath(u"ddl.sql"_qs);
    {
        QFile f(script);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("CREATE TABLE CB_MADE (A NUMBER)\n/\n");
    }
    w->AddScripts({script});
    w->actExecExecute();
    // The DDL ran and committed in the second session: the first one's row
    // is still its own.
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'CB_MADE'"_qs), u"1"_qs);
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM CB_ROWS"_qs), u"0"_qs);
    first->ExecSQL(u"ROLLBACK"_qs);
    exec("SYSTEMX", "DROP TABLE CB_MADE");
}

void TestConnectionBinding::everyWindowKeepsTheLogonItWasOpenedFrom_data()
{
    QTest::addColumn<QString>("className");
    for (const char *cls :
         {"TfrmSQL", "TfrmExecScript", "TfrmIndexAdviser", "TfrmComp", "TfrmUserList",
          "TfrmStorage", "TfrmJobList", "TfrmDustBox", "TfrmDB", "TfrmSession", "TfrmLock",
          "TfrmPerform", "TfrmSQLCatch", "TfrmStatsPack", "TfrmSQLCRUD", "TfrmDBTest",
          "TfrmLoader", "TfrmExp", "TfrmImp"})
        QTest::newRow(cls) << QString::fromLatin1(cls);
}

void TestConnectionBinding::everyWindowKeepsTheLogonItWasOpenedFrom()
{
    QFETCH(QString, className);
    RecordedMessages messages;
    TfrmObject *first = logon();
    TfrmObject *second = logon();

    QPointer<QWidget> fromSecond = main->OpenWindow(className, second);
    QVERIFY2(fromSecond, qPrintable(messages.texts.join(u'\n')));
    QPointer<QWidget> fromFirst = main->OpenWindow(className, first);
    QVERIFY2(fromFirst, "the first logon's window is a window of its own");
    QVERIFY(fromFirst != fromSecond);
    for (auto [form, own] : {std::pair{fromSecond, second}, std::pair{fromFirst, first}}) {
        QCOMPARE(qobject_cast<TvnForm *>(form.data())->ObjectWindow(), own);
        const QList<QComboBox *> boxes = connectionBoxes(form);
        QVERIFY(!boxes.isEmpty());
        for (QComboBox *box : boxes) {
            QCOMPARE(box->count(), 2);
            QCOMPARE(SelectedConnection(box), own);
        }
    }
    // Choosing the same caption's other entry rebinds to that logon.
    if (auto *tool = qobject_cast<TvnForm *>(fromSecond.data()); className == u"TfrmSQL") {
        QComboBox *box = connectionBoxes(tool).first();
        box->setCurrentIndex(ConnectionIndex(box, first));
        emit box->activated(box->currentIndex());
        QCOMPARE(tool->ObjectWindow(), first);
        box->setCurrentIndex(ConnectionIndex(box, second));
        emit box->activated(box->currentIndex());
        QCOMPARE(tool->ObjectWindow(), second);
    }

    // The second logon ends: its window closes with it, owned by the
    // connection window or not, and the user is told which.
    const QString caption = fromSecond->windowTitle();
    messages.texts.clear();
    QVERIFY(second->parentWidget()->close());
    QApplication::processEvents();
    QVERIFY(!fromSecond);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts.first().contains(caption), qPrintable(messages.texts.first()));
    QVERIFY(fromFirst);
    QCOMPARE(qobject_cast<TvnForm *>(fromFirst.data())->ObjectWindow(), first);
    for (QComboBox *box : connectionBoxes(fromFirst)) {
        QCOMPARE(box->count(), 1);
        QCOMPARE(SelectedConnection(box), first);
    }
}

void TestConnectionBinding::aComparisonClosesWhenItsOtherSideGoes()
{
    RecordedMessages messages;
    TfrmObject *first = logon();
    TfrmObject *second = logon();
    QPointer<QWidget> comp = main->OpenWindow(u"TfrmComp"_qs, first);
    QVERIFY(comp);
    auto *side2 = comp->findChild<QComboBox *>(u"cmbDBName2"_qs);
    side2->setCurrentIndex(ConnectionIndex(side2, second));
    emit side2->activated(side2->currentIndex());
    QCOMPARE(qobject_cast<TfrmComp *>(comp.data())->Side2(), second);
    QCOMPARE(qobject_cast<TfrmComp *>(comp.data())->Side1(), first);
    const QString caption = comp->windowTitle();
    QVERIFY(second->parentWidget()->close());
    QApplication::processEvents();
    QVERIFY(!comp);
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts.first().contains(caption), qPrintable(messages.texts.first()));
}

void TestConnectionBinding::theNameTableEditorTakesTheLogonItWasOpenedFrom()
{
    RecordedMessages messages;
    TfrmObject *first = logon();
    TfrmObject *second = logon();
    Q_UNUSED(first);
    TfrmObject *seen = nullptr;
    TfrmObject *selected = nullptr;
    whenModal([&](QDialog *d) {
        auto *editor = qobject_cast<TfrmNameTable *>(d);
        if (editor) {
            seen = editor->Connection();
            selected = SelectedConnection(editor->cmbDBName);
        }
        d->reject();
    });
    TfrmNameTable::Execute(second);
    QCOMPARE(seen, second);
    QCOMPARE(selected, second);
}

void TestConnectionBinding::aWindowWithoutItsConnectionSaysSo()
{
    RecordedMessages messages;
    TfrmObject *first = logon();
    TfrmObject *second = logon();
    Q_UNUSED(first);
    auto *script = qobject_cast<TfrmExecScript *>(main->OpenWindow(u"TfrmExecScript"_qs, second));
    QWidget *session = main->OpenWindow(u"TfrmSession"_qs, second);
    QVERIFY(script && session);
    const QString path = files.filePath(u"none.sql"_qs);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("CREATE TABLE CB_NEVER (A NUMBER)\n/\n");
    }
    script->AddScripts({path});
    // The connection window goes without telling the windows it served.
    main->ForgetConnection(second);
    delete second;
    QCOMPARE(qobject_cast<TvnForm *>(session)->ObjectWindow(), nullptr);
    const QString gone = u"このウィンドウのデータベース接続は終了しています。\n"
                         "接続中のデータベースでウィンドウを開き直して下さい。"_qs;
    messages.texts.clear();
    platform::sendMessage(session, platform::WM_RELOAD);
    QCOMPARE(messages.texts, QStringList{gone});
    // The run says so before it asks anything, and runs nothing.
    messages.texts.clear();
    script->actExecExecute();
    QCOMPARE(messages.texts, QStringList{gone});
    QCOMPARE(scalar(u"SELECT COUNT(*) FROM USER_TABLES WHERE TABLE_NAME = 'CB_NEVER'"_qs), u"0"_qs);
}

QTEST_MAIN(TestConnectionBinding)
#include "tst_connbinding.moc"
