#pragma once
// The key workload: sessions on threads inserting, deleting and moving the
// keys of a few parents (KP) and the children (KC) that name them, in short
// transactions that commit or roll back at random, so that they keep
// meeting keys the others have given or taken away and not committed. What
// Oracle answers for a key is expected (ORA-00001, 02291, 02292, and
// ORA-00060 for a cycle of waits, whose victim rolls back); any other error,
// and a rollback that fails, is counted as a failure.

#include "engine/engine.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vnsimtest {

struct KeyStats {
    std::atomic<int64_t> committed{0}, refused{0}, deadlocks{0}, failures{0};
    std::string firstFailure;
};

inline void createKeyTables(vnsim::Session &s)
{
    for (const char *sql : {"CREATE TABLE kp (id NUMBER PRIMARY KEY)",
                            "CREATE TABLE kc (id NUMBER PRIMARY KEY, p NUMBER REFERENCES kp)"})
        s.prepare(sql)->execute({});
    s.commit();
}

// firstSid keeps the child ids of two processes apart.
inline void runKeyWorkload(const std::shared_ptr<vnsim::Instance> &inst, const std::string &user,
                           const std::string &password, int sessions, int rounds, KeyStats &stats, int firstSid = 0)
{
    constexpr int kKeys = 6;
    std::vector<std::thread> threads;
    std::mutex failureMu;
    auto fail = [&](const std::string &what) {
        ++stats.failures;
        std::lock_guard lk(failureMu);
        if (stats.firstFailure.empty())
            stats.firstFailure = what;
    };
    for (int t = 0; t < sessions; ++t)
        threads.emplace_back([&, t] {
            try {
                auto s = vnsim::Session::logon(inst, user, password);
                std::mt19937 rng(unsigned(4321 + firstSid + t));
                int64_t child = int64_t(firstSid + t) * 100000;
                for (int r = 0; r < rounds; ++r) {
                    const int steps = 1 + int(rng() % 3);
                    bool victim = false;
                    for (int i = 0; i < steps && !victim; ++i) {
                        const std::string k = std::to_string(1 + rng() % kKeys);
                        const std::string k2 = std::to_string(1 + rng() % kKeys);
                        std::string sql;
                        switch (rng() % 6) {
                        case 0:
                            sql = "INSERT INTO kp VALUES (" + k + ")";
                            break;
                        case 1:
                            sql = "DELETE FROM kp WHERE id = " + k;
                            break;
                        case 2:
                            sql = "UPDATE kp SET id = " + k2 + " WHERE id = " + k;
                            break;
                        case 3:
                            sql = "INSERT INTO kc VALUES (" + std::to_string(++child) + ", " + k + ")";
                            break;
                        case 4:
                            sql = "DELETE FROM kc WHERE p = " + k;
                            break;
                        default:
                            sql = "UPDATE kc SET p = " + k2 + " WHERE p = " + k;
                            break;
                        }
                        try {
                            s->prepare(sql)->execute({});
                        } catch (const vnsim::OraError &e) {
                            if (e.code == 1 || e.code == 2291 || e.code == 2292) {
                                ++stats.refused;
                            } else if (e.code == 60) {
                                ++stats.deadlocks;
                                victim = true;
                            } else {
                                fail(sql + ": " + e.message);
                            }
                        }
                    }
                    try {
                        if (victim || rng() % 3 == 0) {
                            s->rollback();
                        } else {
                            s->commit();
                            ++stats.committed;
                        }
                    } catch (const vnsim::OraError &e) {
                        fail("end: " + e.message);
                        s->rollback();
                    }
                }
                s->end();
            } catch (const vnsim::OraError &e) {
                fail(e.message);
            }
        });
    for (auto &th : threads)
        th.join();
}

} // namespace vnsimtest
