// A start with a settings store that cannot be read: the user is told why
// every setting is back at its default and where the damaged file went, the
// logon dialog opens as on a first start, and later starts find the new
// store. A store that goes bad while the program runs ends nothing either.
#include "mainfixture.h"

#include "../../controls/gui/modalscript.h"
#include "../../platform/filebytes.h"

#include "main/flogon.h"
#include "main/fmain.h"
#include "main/vnconnlist.h"

#include "controls/vnstdctl.h"

#include <QDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

QString settingsStoreFile()
{
    return platform::Registry::filePathFor(platform::Registry::Root::CurrentUser);
}

// In place, as another program's write would change it: the open store
// sees the change at its next read.
bool putStoreInPlace(const QByteArray &bytes)
{
    return vn::test::writeAll(settingsStoreFile(), bytes);
}

// A damage that keeps the file's header moves its change counter on, as
// every writer does, so that a store holding it open reads it anew.
QByteArray withCounterMoved(QByteArray bytes)
{
    if (bytes.size() >= 100)
        for (int field : {24, 92})
            bytes[field + 3] = char(bytes[field + 3] + 1);
    return bytes;
}

// What the logon dialog held when it opened.
struct TvnDamagedStartLogon
{
    bool shown = false;
    QString database;
    bool os = false;
};

// Opens the main window as the program does and waits for its logon
// dialog, which is cancelled once seen.
TvnDamagedStartLogon startDamagedToLogon()
{
    TvnDamagedStartLogon seen;
    whenModal([&seen](QDialog *d) {
        auto *dlg = qobject_cast<TfrmLogon *>(d);
        if (!dlg)
            return;
        seen.shown = true;
        seen.database = dlg->cmbDatabase->currentText();
        seen.os = dlg->chkOS->isChecked();
    });
    TfrmMain main(TvnCommandLine{});
    main.show();
    if (!QTest::qWaitFor([&] { return seen.shown && main.Created(); }))
        qWarning("the logon dialog did not come");
    return seen;
}

} // namespace

class TestFrmMainDamaged : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void damagedStoreIsSetAsideAndTheStartGoesOn_data();
    void damagedStoreIsSetAsideAndTheStartGoesOn();
    void storeDamagedWhileRunningEndsNothing();

private:
    QByteArray m_sound;
};

void TestFrmMainDamaged::initTestCase()
{
    PrepareFolders();
    QVERIFY(QDir().mkpath(QFileInfo(settingsStoreFile()).path()));
    // A store as a few runs leave it: settings, a saved connection, layouts.
    TvnLogonValues v;
    v.UserID = u"scott"_qs;
    v.Password = u"tiger"_qs;
    v.Database = u"ORCL"_qs;
    SaveConnectionList(SettingsRegistry(), DefaultSecretStore(), {}, v, true, true);
    SaveSettings();
    TvnRegistry &reg = SettingsRegistry();
    for (int i = 0; i < 40; ++i) {
        reg.OpenKey(SettingsKey(u"GUI\\W%1"_qs.arg(i)));
        reg.WriteInteger(u"Width"_qs, 600 + i);
        reg.WriteInteger(u"Height"_qs, 400 + i);
    }
    reg.CloseKey();
    m_sound = vn::test::readAll(settingsStoreFile());
    QVERIFY(m_sound.size() >= 6 * 4096);
}

void TestFrmMainDamaged::cleanup()
{
    const QDir dir(QFileInfo(settingsStoreFile()).path());
    for (const QString &name : dir.entryList(QDir::Files))
        if (name != QFileInfo(settingsStoreFile()).fileName())
            QFile::remove(dir.filePath(name));
}

void TestFrmMainDamaged::damagedStoreIsSetAsideAndTheStartGoesOn_data()
{
    QTest::addColumn<QByteArray>("damaged");
    const QByteArray &s = m_sound;
    QTest::newRow("garbage header") << QByteArray(s).replace(0, 100, QByteArray(100, 'x'));
    QTest::newRow("pages overwritten")
        << withCounterMoved(QByteArray(s).replace(4096, 3 * 4096, QByteArray(3 * 4096, '\xa5')));
    QTest::newRow("cut in half") << withCounterMoved(s.left(s.size() / 2));
    QTest::newRow("not a store") << QByteArray(4096, 'x');
}

void TestFrmMainDamaged::damagedStoreIsSetAsideAndTheStartGoesOn()
{
    QFETCH(QByteArray, damaged);
    QVERIFY(putStoreInPlace(damaged));
    RecordedMessages messages;

    const TvnDamagedStartLogon seen = startDamagedToLogon();
    QVERIFY(seen.shown);
    QCOMPARE(messages.texts.size(), 1);
    const QString text = messages.texts[0];
    QVERIFY2(text.startsWith(u"設定を読み込めなかったため、既定値で起動します。\n"
                             "読み込めなかった設定ファイルは、次の名前に変えて残してあります。\n"_qs),
             qPrintable(text));
    QCOMPARE(Settings().Option.TreeSort, 0);
    QCOMPARE(Settings().Option.DateFormat, u"yyyy/MM/dd"_qs);

    // The name the message gives holds the damaged bytes, untouched.
    const QStringList lines = text.split(u'\n');
    QVERIFY(lines.size() >= 4);
    const QString aside = lines[2];
    QVERIFY2(QFileInfo(aside).fileName().startsWith(u"current-user.damaged-"_qs), qPrintable(aside));
    QCOMPARE(vn::test::readAll(aside), damaged);
    // The store's own words follow, naming the file it could not read.
    QVERIFY2(lines[3].startsWith(u"詳細: "_qs + settingsStoreFile()), qPrintable(lines[3]));

    // The dialog opened as on a first start: the new store got the demo
    // connection, and nothing of the damaged one.
    QCOMPARE(seen.database, u"DEMO"_qs);
    QVERIFY(seen.os);
    // The next start finds a sound store and says nothing.
    RecordedMessages again;
    QVERIFY(startDamagedToLogon().shown);
    QCOMPARE(again.texts, QStringList());
}

void TestFrmMainDamaged::storeDamagedWhileRunningEndsNothing()
{
    QVERIFY(putStoreInPlace(m_sound));
    RecordedMessages messages;
    {
        TfrmMain main(TvnCommandLine{});
        whenModal([](QDialog *) {});
        main.show();
        QVERIFY(QTest::qWaitFor([&] { return main.Created() && !QApplication::activeModalWidget(); }));
        QCOMPARE(messages.texts, QStringList());

        QVERIFY(putStoreInPlace(withCounterMoved(QByteArray(m_sound).replace(
                                            0, 4 * 4096, QByteArray(4 * 4096, '\x5a')))));
        // The logon dialog reads the last logon and the saved list again.
        TvnDamagedStartLogon seen;
        whenModal([&seen](QDialog *d) {
            auto *dlg = qobject_cast<TfrmLogon *>(d);
            seen.shown = dlg != nullptr;
            if (dlg)
                seen.database = dlg->cmbDatabase->currentText();
        });
        main.findChild<QAction *>(u"actDBLogon"_qs)->trigger();
        QVERIFY(seen.shown);
        QCOMPARE(seen.database, QString());

        // The exit cannot save: it says so and ends.
        QVERIFY(main.close());
    }
    QCOMPARE(messages.texts.size(), 1);
    QVERIFY2(messages.texts[0].startsWith(u"設定を保存できませんでした。"_qs),
             qPrintable(messages.texts[0]));
}

QTEST_MAIN(TestFrmMainDamaged)
#include "tst_frmmain_damaged.moc"
