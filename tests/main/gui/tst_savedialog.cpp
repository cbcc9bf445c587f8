// The save dialog of the program's own: a window deleted while it is up
// takes the dialog with it, which then counts as cancelled.
#include "../../controls/gui/modalscript.h"

#include "main/vnfiledlg.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;

class TestSaveDialog : public QObject
{
    Q_OBJECT
private slots:
    void windowDeletedUnderTheDialogCancelsIt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        OwnerUnderTheDialog window;
        QVERIFY(QTest::qWaitForWindowActive(window.owner));
        TvnSaveDialogRequest request;
        request.Title = u"保存"_qs;
        request.FileName = dir.filePath(u"a.sql"_qs);
        request.Filter = u"SQL (*.sql)|*.sql"_qs;
        const std::optional<QString> chosen = PromptSaveFileName(window.owner, request);
        QVERIFY(window.owned);
        QVERIFY(!window.watch);
        QVERIFY(!chosen);
    }

    void acceptedFileIsAnswered()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QWidget owner;
        owner.show();
        const QString file = dir.filePath(u"b.sql"_qs);
        whenModal([](QDialog *d) {
            QVERIFY(qobject_cast<QFileDialog *>(d));
            QMetaObject::invokeMethod(d, "accept");
        });
        TvnSaveDialogRequest request;
        request.FileName = file;
        request.Filter = u"SQL (*.sql)|*.sql"_qs;
        QCOMPARE(PromptSaveFileName(&owner, request).value_or(u"<none>"_qs), file);
    }
};

QTEST_MAIN(TestSaveDialog)
#include "tst_savedialog.moc"
