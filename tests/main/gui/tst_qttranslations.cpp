// Qt's own texts in the program's language: the folder dialog the program
// opens and the shortcut field speak Japanese once the program's start has
// installed Qt's catalogues, and English before; a picture of the dialog.
// The file dialog's detail view writes kinds, sizes and dates in Japanese
// too, however the environment's locale is set.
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
#include <QTreeView>
#include <QRegularExpression>

#include <algorithm>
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

// The detail view's row of each name in the program's save dialog, opened in
// `folder`: "name|size|kind|date".
QStringList detailRows(const QString &folder, const QStringList &names)
{
    QStringList rows;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        dialog->setViewMode(QFileDialog::Detail);
        auto *view = dialog->findChild<QTreeView *>(u"treeView"_qs);
        QVERIFY(view && view->model());
        auto rowOf = [&](const QString &name) {
            QAbstractItemModel *m = view->model();
            for (int r = 0; r < m->rowCount(view->rootIndex()); ++r) {
                const QModelIndex first = m->index(r, 0, view->rootIndex());
                if (first.data().toString() != name)
                    continue;
                QStringList cells;
                for (int c = 0; c < 4; ++c)
                    cells << m->index(r, c, view->rootIndex()).data().toString();
                return cells.join(u'|');
            }
            return QString();
        };
        // The model reads the folder on a thread of its own.
        QTRY_VERIFY(std::all_of(names.begin(), names.end(),
                                [&](const QString &n) { return !rowOf(n).isEmpty(); }));
        for (const QString &n : names)
            rows << rowOf(n);
        const QByteArray out = qgetenv("VN_SCREENSHOT_DIR");
        if (!out.isEmpty())
            QVERIFY(dialog->grab().save(QString::fromLocal8Bit(out) + u"/file_dialog_details.png"_qs));
        dialog->reject();
    });
    TvnSaveDialogRequest request;
    request.Title = u"名前を付けて保存"_qs;
    request.FileName = folder + u"/out.sql"_qs;
    request.Filter = u"SQL ファイル (*.sql)|*.sql|すべてのファイル (*.*)|*.*"_qs;
    PromptSaveFileName(nullptr, request);
    return rows;
}

} // namespace

class TestQtTranslations : public QObject
{
    Q_OBJECT
public:
    // Before the application object exists, as the program's own start: the
    // environment says English.
    static void initMain()
    {
        qputenv("LANG", "C.UTF-8");
        qputenv("LC_ALL", "C.UTF-8");
        // One of the variables it sets for a moment was set, the others not.
        qputenv("LC_NUMERIC", "de_DE.UTF-8");
        qunsetenv("LC_TIME");
        qunsetenv("LC_MESSAGES");
        UseJapaneseSystemLocale();
    }

private slots:
    void initTestCase() { PrepareFolders(); }
    void theEnvironmentIsLeftAsItWas();
    void qtTextsFollowTheProgramsLanguage();
    void detailViewWritesKindsSizesAndDatesInJapanese();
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

void TestQtTranslations::theEnvironmentIsLeftAsItWas()
{
    // What the programs this one starts inherit, and the C library's locale.
    QCOMPARE(qgetenv("LC_ALL"), QByteArray("C.UTF-8"));
    QVERIFY(!qEnvironmentVariableIsSet("LC_TIME"));
    QCOMPARE(qgetenv("LC_NUMERIC"), QByteArray("de_DE.UTF-8"));
    QVERIFY(!qEnvironmentVariableIsSet("LC_MESSAGES"));
    QCOMPARE(QLocale::system().name(), u"ja_JP"_qs);
}

void TestQtTranslations::detailViewWritesKindsSizesAndDatesInJapanese()
{
    InstallQtTranslations();
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(u"サブ"_qs));
    QFile file(dir.filePath(u"a.sql"_qs));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("SELECT * FROM DUAL;\n\n"); // 21 bytes
    file.close();
    const QStringList rows = detailRows(dir.path(), {u"サブ"_qs, u"a.sql"_qs});
    QCOMPARE(rows.size(), 2);
    const QStringList folder = rows[0].split(u'|'), sql = rows[1].split(u'|');
    QCOMPARE(folder.value(2), u"フォルダー"_qs);
    QCOMPARE(sql.value(1), u"21 バイト"_qs);
    // The date as Japanese writes it: year first, numbers only.
    const QString year = QString::number(QDate::currentDate().year());
    for (const QStringList &row : {folder, sql}) {
        const QString date = row.value(3);
        QVERIFY2(date.startsWith(year + u'/'), qPrintable(rows.join(u" ; "_qs)));
        QVERIFY2(!date.contains(QRegularExpression(u"[A-Za-z]"_qs)), qPrintable(date));
    }
}

QTEST_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
