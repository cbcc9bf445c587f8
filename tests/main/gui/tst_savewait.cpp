// The wait of a save on its own, over the simulator: a save the user
// stopped goes no further, whatever step of it comes next (a batch's next
// row, a LOB's next chunk), also when the statement the stop was meant for
// ended all the same; a save on a connection another save waits on is
// covered by it; the connection's mode and hook come back at the end.
#include "lockwaitfixture.h"

#include <QtTest>

using namespace vn;
using namespace maintest;

namespace
{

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
    LockWaitServer server;
    // The connection the saves run on.
    access::TvnOraDatabase *db = nullptr;
};

void TestSaveWait::initTestCase()
{
    server.start("VNSAVEWAIT");
    db = server.third.get();
}

void TestSaveWait::cleanupTestCase()
{
    db = nullptr;
    server.third.reset();
}

void TestSaveWait::aStoppedSaveGoesNoFurther()
{
    QWidget origin;
    {
        TvnSaveWait wait(db, &origin, {});
        // A step inside the save, before the stop: covered, and it runs.
        bool before = false;
        TvnSaveWait::Run(db, &origin, {}, [&] { before = true; });
        QVERIFY(before);
        QVERIFY(wait.Window() == nullptr);
        // Stopped when no statement runs (the one it was meant for has just
        // ended): the next step does not run and says why.
        wait.Stop();
        QVERIFY(wait.Stopped());
        bool after = false;
        QCOMPARE(saveWaitErrorOf([&] { TvnSaveWait::Run(db, &origin, {}, [&] { after = true; }); }),
                 StoppedText);
        QVERIFY(!after);
        QCOMPARE(saveWaitErrorOf([&] { TvnSaveWait::ThrowIfStopped(db); }), StoppedText);
        // What undoes the save still reaches the server.
        QCOMPARE(saveWaitErrorOf([&] { db->ExecSQL(u"SAVEPOINT VNSAVEWAITTEST"_qs); }), QString());
        QCOMPARE(saveWaitErrorOf([&] { db->ExecSQL(u"ROLLBACK TO SAVEPOINT VNSAVEWAITTEST"_qs); }), QString());
    }
    // The next save is a save of its own.
    bool next = false;
    TvnSaveWait::Run(db, &origin, {}, [&] { next = true; });
    QVERIFY(next);
    QCOMPARE(saveWaitErrorOf([&] { TvnSaveWait::ThrowIfStopped(db); }), QString());
}

void TestSaveWait::theConnectionComesBackAsItWas()
{
    QWidget origin;
    int yields = 0;
    for (const bool nonBlocking : {false, true}) {
        db->SetNonBlockingMode(nonBlocking);
        db->OnYield = [&](QObject *) { ++yields; };
        {
            TvnSaveWait wait(db, &origin, {});
            QVERIFY(db->NonBlockingMode());
        }
        QCOMPARE(db->NonBlockingMode(), nonBlocking);
        QVERIFY(db->OnYield);
        db->OnYield(db);
    }
    QCOMPARE(yields, 2);
    db->OnYield = nullptr;
    db->SetNonBlockingMode(false);
}

QTEST_MAIN(TestSaveWait)
#include "tst_savewait.moc"
