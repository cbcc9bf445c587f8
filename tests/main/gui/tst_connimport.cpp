// The import of older connection lists from the logon dialog: a seeded
// registry export, the window's list, the merge into the saved list with
// the passwords in the secret store, and the case with nothing to import.
#include "mainfixture.h"

#include "common/vnpassword.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/fconnection.h"
#include "main/flogon.h"
#include "main/fmain.h"
#include "main/vncmdline.h"
#include "main/vnconnlist.h"
#include "main/vnregfile.h"
#include "access/dberrors.h"

#include <QAction>
#include <QtTest>

using namespace vn;
using namespace maintest;

// Each test starts from an empty saved connection list and a fresh in-memory secret store set up
// by init, while one quiet main window is shared by every test and released in cleanupTestCase.
class TestConnImport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase() { main.reset(); }
    void importFromTheLogonDialog();
    void nothingToImport();
    void cancelImportsNothing();
    void screenshotImport();

private:
    QString writeExport(const QString &body);
    // Parent for every logon and import window the tests create; it is built once in initTestCase.
    std::unique_ptr<TfrmMain> main;
    // Holds every export file writeExport creates; it lives as long as the test object, so the
    // files last across tests.
    QTemporaryDir dir;
};

void TestConnImport::initTestCase()
{
    PrepareFolders();
    main = maintest::QuietMain();
}

void TestConnImport::init()
{
    // Deleting the key removes any list an earlier test saved, so each test begins with zero
    // entries.
    SettingsRegistry().deleteKey(ConnectionListKey());
    // A new memory store for each test keeps the passwords one test imports from turning up in the
    // next.
    SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
}

QString TestConnImport::writeExport(const QString &body)
{
    // The counter gives each export a new name (old1.reg, old2.reg, ...), so no test reads a file
    // written earlier.
    static int n = 0;
    const QString file = dir.filePath(u"old"_qs + QString::number(++n) + u".reg"_qs);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    // Two bytes go in front of the text, which is then written as raw 16-bit units: size() counts
    // units, so the byte length is twice that.
    f.write("\xFF\xFE");
    const QString text = u"Windows Registry Editor Version 5.00\r\n\r\n"_qs + body;
    f.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return file;
}

namespace
{

// Builds an export body with an uninstall key from OldVersionTable and three entries, DB000 to
// DB002: scott with a stored password and mode 0, sys with mode 1 and no password, and hr with
// neither password nor mode.
QString olderList()
{
    // The password goes into the file in its encoded form; the test later expects the plain text
    // tiger in the secret store.
    const QString pw = EncodeStoredPassword(u"tiger"_qs, [] { return 3; });
    return u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"_qs +
           OldVersionTable()[6].UninstallName +
           u"]\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Ostreva\\VN10\\DATABASE\\DB000]\r\n"
           "\"UserID\"=\"scott\"\r\n\"Database\"=\"ORCL\"\r\n\"Password\"=\""_qs +
           pw +
           u"\"\r\n\"Mode\"=dword:00000000\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Ostreva\\VN10\\DATABASE\\DB001]\r\n"
           "\"UserID\"=\"sys\"\r\n\"Database\"=\"ORCL\"\r\n\"Mode\"=dword:00000001\r\n\r\n"
           "[HKEY_CURRENT_USER\\Software\\Ostreva\\VN10\\DATABASE\\DB002]\r\n"
           "\"UserID\"=\"hr\"\r\n\"Database\"=\"DEV\"\r\n"_qs;
}

} // namespace

void TestConnImport::importFromTheLogonDialog()
{
    const QString file = writeExport(olderList());
    TfrmLogon logon(main.get());
    logon.LoadList();
    // One entry of the current list is there already.
    logon.txtUserID->setText(u"hr"_qs);
    logon.cmbDatabase->setEditText(u"DEV"_qs);
    // With chkSave set, SaveList writes hr@DEV into the current list first, so the import has to
    // merge with an entry that is already saved.
    logon.chkSave->setChecked(true);
    logon.SaveList(true);
    logon.LoadList();
    QCOMPARE(logon.lstUserID->topLevelItemCount(), 1);

    // The file prompt is replaced so the import reads the export written above instead of asking;
    // the earlier prompt is put back once the trigger returns.
    TfrmConnection::FilePrompt previous =
        TfrmConnection::SetFilePrompt([&](QWidget *) { return file; });
    QStringList listed;
    // Runs when the import window goes modal: it records every row as its three columns joined by
    // | before doing anything to the window.
    whenModal([&](QDialog *d) {
        auto *window = qobject_cast<TfrmConnection *>(d);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), u"接続先リスト取込"_qs);
        for (int i = 0; i < window->lstUserID->topLevelItemCount(); ++i) {
            QTreeWidgetItem *item = window->lstUserID->topLevelItem(i);
            listed << item->text(0) + u'|' + item->text(1) + u'|' + item->text(2);
        }
        // With nothing selected yet, import is disabled.
        QVERIFY(!window->actImport->isEnabled());
        // Ctrl+A takes them all, the one listed already included.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QVERIFY(window->actImport->isEnabled());
        window->actImport->trigger();
    });
    // Collects the texts of messages shown from here on; they are checked after the window closes.
    RecordedMessages messages;
    logon.actImport->trigger();
    TfrmConnection::SetFilePrompt(previous);
    // All three old entries are listed in file order, hr@DEV included even though it is saved
    // already.
    QCOMPARE(listed, (QStringList{u"VN10|scott|ORCL"_qs, u"VN10|sys|ORCL"_qs, u"VN10|hr|DEV"_qs}));
    QCOMPARE(messages.texts, QStringList{u"接続情報を取り込みました。"_qs});
    QStringList users;
    for (int i = 0; i < logon.lstUserID->topLevelItemCount(); ++i)
        users << logon.lstUserID->topLevelItem(i)->text(0) + u'@' +
                     logon.lstUserID->topLevelItem(i)->text(1);
    // hr@DEV appears only once: the duplicate was merged rather than added again, so three entries
    // remain with the saved one first.
    QCOMPARE(users, (QStringList{u"hr@DEV"_qs, u"scott@ORCL"_qs, u"sys@ORCL"_qs}));
    // What the registry and the secret store hold now.
    const QList<TvnSavedConnection> saved = LoadConnectionList(SettingsRegistry(), DefaultSecretStore());
    QCOMPARE(saved.size(), 3);
    QCOMPARE(saved[1].UserID, u"scott"_qs);
    // scott is at index 1 with key DB001, numbered after the hr entry that was saved before the
    // import.
    QCOMPARE(saved[1].KeyName, u"DB001"_qs);
    // sys keeps mode 1 from the file and gets OS 0, a value the export never carried.
    QCOMPARE(saved[2].Mode, u"1"_qs);
    QCOMPARE(saved[2].OS, u"0"_qs);
    // The password is not written to the registry; it is kept only in the secret store, under the
    // user and database.
    QVERIFY(!SettingsRegistry().valueExists(ConnectionListKey() + u"\\DB001"_qs, u"Password"_qs));
    QCOMPARE(DefaultSecretStore().get(ConnectionSecretKey(u"scott"_qs, u"ORCL"_qs)), u"tiger"_qs);
    // Choosing scott fills the password from the store.
    logon.lstUserID->setCurrentItem(logon.lstUserID->topLevelItem(1));
    QCOMPARE(logon.txtPassword->text(), u"tiger"_qs);
}

void TestConnImport::nothingToImport()
{
    // An export whose uninstall key comes from the last entry of OldVersionTable and whose one
    // entry sits under VN11R offers nothing to import.
    const QString own = u"[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"_qs +
                        OldVersionTable().last().UninstallName +
                        u"]\r\n\r\n[HKEY_CURRENT_USER\\Software\\Ostreva\\VN11R\\DATABASE\\DB000]\r\n"
                        "\"UserID\"=\"x\"\r\n\"Database\"=\"Y\"\r\n"_qs;
    TfrmLogon logon(main.get());
    logon.LoadList();
    RecordedMessages messages;
    // The window would wait for the user: that the call returns at all shows
    // it never opened.
    QVERIFY_THROWS_EXCEPTION(db::EAbort, TfrmConnection::Execute(logon.lstUserID, writeExport(own)));
    QCOMPARE(messages.texts, QStringList{u"取込可能な接続情報が見つかりません。"_qs});
    QVERIFY(!QApplication::activeModalWidget());
    // A file that is no registry export is refused with its name.
    QFile bad(dir.filePath(u"bad.reg"_qs));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("garbage");
    bad.close();
    // Here Execute throws the registry-file error instead of the abort used for the empty export.
    QVERIFY_THROWS_EXCEPTION(ERegFileError, TfrmConnection::Execute(logon.lstUserID, bad.fileName()));
}

void TestConnImport::cancelImportsNothing()
{
    TfrmLogon logon(main.get());
    logon.LoadList();
    whenModal([](QDialog *d) {
        auto *window = qobject_cast<TfrmConnection *>(d);
        // Every row is selected and the window is then left through exit, not import.
        window->lstUserID->selectAll();
        window->actExit->trigger();
    });
    // Execute returns false when the window is left this way.
    QVERIFY(!TfrmConnection::Execute(logon.lstUserID, writeExport(olderList())));
    QCOMPARE(logon.lstUserID->topLevelItemCount(), 0);
    // Nothing reached the registry even though every row was selected.
    QVERIFY(!SettingsRegistry().keyExists(ConnectionListKey() + u"\\DB000"_qs));
    // The window's size and column widths were kept.
    QVERIFY(SettingsRegistry().readInteger(SettingsKey(u"GUI\\CONNECTION"_qs), u"Col0"_qs).has_value());
}

void TestConnImport::screenshotImport()
{
    TfrmConnection window(main.get());
    QList<TvnOldConnection> entries;
    for (const TvnOldConnection &c : ScanOldConnections(TvnRegFile::Load(writeExport(olderList()))))
        entries << c;
    // The window is filled directly from the scanned export through SetEntries, with no logon
    // dialog and no file prompt.
    window.SetEntries(entries);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_connimport.png");
    QVERIFY(window.grab().save(path));
    qInfo("import window written to %s", qPrintable(path));
}

QTEST_MAIN(TestConnImport)
#include "tst_connimport.moc"
