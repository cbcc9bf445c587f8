// Qt's own texts in the program's language: the folder dialog the program
// opens and the shortcut field speak Japanese once the program's start has
// installed Qt's catalogues, and English before; a picture of the dialog.
#include "mainfixture.h"

#include "main/vnfiledlg.h"
#include "main/vnprogram.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

// The texts a user reads on a dialog: its labels and its buttons.
QStringList shownTexts(const QWidget *dialog)
{
    QStringList out;
    for (const QLabel *l : dialog->findChildren<QLabel *>())
        if (l->isVisible() && !l->text().isEmpty())
            out << l->text();
    for (const QAbstractButton *b : dialog->findChildren<QAbstractButton *>())
        if (b->isVisible() && !b->text().isEmpty())
            out << b->text();
    return out;
}

// Runs the program's folder prompt and answers the texts of its dialog,
// saved as a picture when `picture` is named.
QStringList folderDialogTexts(const QString &picture)
{
    QStringList texts;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        texts = shownTexts(dialog);
        const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
        if (!picture.isEmpty() && !out.isEmpty())
            QVERIFY(dialog->grab().save(QString::fromLocal8Bit(out) + u'/' + picture));
        dialog->reject();
    });
    QTemporaryDir start;
    PromptFolder(nullptr, u"出力先フォルダ"_qs, start.path());
    return texts;
}

} // namespace

class TestQtTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { PrepareFolders(); }
    void qtTextsFollowTheProgramsLanguage();
};

void TestQtTranslations::qtTextsFollowTheProgramsLanguage()
{
    // Before: Qt's own English.
    QStringList texts = folderDialogTexts(QString());
    QVERIFY2(texts.contains(u"Cancel"_qs) || texts.contains(u"&Cancel"_qs), qPrintable(texts.join(u'|')));
    QKeySequenceEdit before;
    QCOMPARE(before.findChild<QLineEdit *>()->placeholderText(), u"Press shortcut"_qs);

    const QString catalogue = InstallQtTranslations();
    QVERIFY2(!catalogue.isEmpty(), "Qt's Japanese catalogues (qt6-translations-l10n) were not found");
    QVERIFY2(catalogue.contains(u"_ja"_qs), qPrintable(catalogue));

    texts = folderDialogTexts(u"folder_dialog.png"_qs);
    for (const char *english : {"Look in:", "Directory:", "Files of type:", "Choose", "&Choose",
                                "Cancel", "&Cancel"})
        QVERIFY2(!texts.contains(QString::fromLatin1(english)),
                 qPrintable(QString::fromLatin1(english) + u" in "_qs + texts.join(u'|')));
    QVERIFY2(texts.contains(u"キャンセル"_qs) || texts.contains(u"キャンセル(&C)"_qs),
             qPrintable(texts.join(u'|')));
    QKeySequenceEdit after;
    const QString placeholder = after.findChild<QLineEdit *>()->placeholderText();
    QVERIFY2(placeholder != u"Press shortcut"_qs && !placeholder.isEmpty(), qPrintable(placeholder));
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
