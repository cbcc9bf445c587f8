// The wait of a save on its own, over the simulator: a save the user
// stopped goes no further, whatever step of it comes next (a batch's next
// row, a LOB's next chunk), also when the statement the stop was meant for
// ended all the same; a save on a connection another save waits on is
// covered by it; the connection's mode and hook come back at the end.
#include "mainfixture.h"

#include "access/odoraDatabase.h"
#include "main/fsavewait.h"

#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

const char *const SaveWaitAlias = "VNSAVEWAIT";
const QString StoppedText = u"保存を中断しました。この保存の変更はサーバーに書き込まれていません。"_qs;

// What a step threw; empty when it ran to its end.
QString saveWaitErrorOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

} // namespace

class TestSaveWait : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aStoppedSaveGoesNoFurther();
    void theConnectionComesBackAsItWas();

private:
    std::unique_ptr<access::TvnOraDatabase> db;
};

void TestSaveWait::initTestCase()
{
    PrepareFolders();
    ControlFn sim = LoadSimulator();
    CreateInstance(sim, SaveWaitAlias, "10.2.0.4");
    db = std::make_unique<access::TvnOraDatabase>();
    db->SetDatabaseName(u"SAVEWAITDB"_qs);
    db->SetServerName(QLatin1String(SaveWaitAlias));
    db->SetUserName(u"SCOTT"_qs);
    db->SetPassword(u"tiger"_qs);
    db->SilentMode = true;
    db->Open();
}

void TestSaveWait::cleanupTestCase()
{
    db.reset();
}

void TestSaveWait::aStoppedSaveGoesNoFurther()
{
    QWidget origin;
    {
        TvnSaveWait wait(db.get(), &origin, {});
        // A step inside the save, before the stop: covered, and it runs.
        bool before = false;
        TvnSaveWait::Run(db.get(), &origin, {}, [&] { before = true; });
        QVERIFY(before);
        QVERIFY(wait.Window() == nullptr);
        // Stopped when no statement runs (the one it was meant for has just
        // ended): the next step does not run and says why.
        wait.Stop();
        QVERIFY(wait.Stopped());
        bool after = false;
        QCOMPARE(saveWaitErrorOf([&] { TvnSaveWait::Run(db.get(), &origin, {}, [&] { after = true; }); }),
                 StoppedText);
        QVERIFY(!after);
        QCOMPARE(saveWaitErrorOf([&] { TvnSaveWait::ThrowIfStopped(db.get()); }), StoppedText);
        // What undoes the save still reaches the server.
        QCOMPARE(saveWaitErrorOf([&] { db->ExecSQL(u"SAVEPOINT VNSAVEWAITTEST"_qs); }), QString());
        QCOMPARE(saveWaitErrorOf([&] { db->ExecSQL(u"ROLLBACK TO SAVEPOINT VNSAVEWAITTEST"_qs); }), QString());
    }
    // The next save is a save of its own.
    bool next = false;
    TvnSaveWait::Run(db.get(), &origin, {}, [&] { next = true; });
    QVERIFY(next);
    QCOMPARE(saveWaitErrorOf([&] { TvnSaveWait::ThrowIfStopped(db.get()); }), QString());
}

void TestSaveWait::theConnectionComesBackAsItWas()
{
    QWidget origin;
    int yields = 0;
    for (const bool nonBlocking : {false, true}) {
        db->SetNonBlockingMode(nonBlocking);
        db->OnYield = [&](QObject *) { ++yields; };
        {
            TvnSaveWait wait(db.get(), &origin, {});
            QVERIFY(db->NonBlockingMode());
        }
        QCOMPARE(db->NonBlockingMode(), nonBlocking);
        QVERIFY(db->OnYield);
        db->OnYield(db.get());
    }
    QCOMPARE(yields, 2);
    db->OnYield = nullptr;
    db->SetNonBlockingMode(false);
}

QTEST_MAIN(TestSaveWait)
#include "tst_savewait.moc"
