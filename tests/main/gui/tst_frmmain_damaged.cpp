// A start with a settings store that cannot be read: the user is told why
// every setting is back at its default, and the window still opens.
#include "mainfixture.h"

#include "main/fmain.h"

#include <QDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

class TestFrmMainDamaged : public QObject
{
    Q_OBJECT
private slots:
    void damagedSettingsAreReportedAndDefaultsUsed();
};

void TestFrmMainDamaged::damagedSettingsAreReportedAndDefaultsUsed()
{
    PrepareFolders();
    const QString file = platform::Registry::filePathFor(platform::Registry::Root::CurrentUser);
    QVERIFY(QDir().mkpath(QFileInfo(file).path()));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    RecordedMessages messages;
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    TfrmMain m(TvnCommandLine{}, o);
    QVERIFY(!messages.texts.isEmpty());
    QVERIFY(messages.texts[0].startsWith(u"設定を読み込めなかったため、既定値で起動します。"_qs));
    QCOMPARE(Settings().Option.TreeSort, 0);
    QCOMPARE(Settings().Option.DateFormat, u"yyyy/MM/dd"_qs);
    QVERIFY(m.findChild<QAction *>(u"actDBLogon"_qs)->isEnabled());
    QVERIFY(!m.findChild<QAction *>(u"actDBLogoff"_qs)->isEnabled());
    // The damaged file is not overwritten behind the user's back.
    QCOMPARE(QFileInfo(file).size(), 4096);
}

QTEST_MAIN(TestFrmMainDamaged)
#include "tst_frmmain_damaged.moc"
