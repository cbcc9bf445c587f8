#pragma once
// The transfer workload: sessions on threads moving amounts between accounts
// in two-row transactions, in random order so that they wait for each other
// and now and then deadlock; a deadlock victim rolls back and tries again.
// Shared by the stress test and the throughput benchmark.

#include "engine/engine.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace vnsimtest {

struct TransferStats {
    std::atomic<int64_t> committed{0}, deadlocks{0}, failures{0};
    std::string firstFailure;
};

// Creates ACCT (accounts rows of 1000) and XFER_LOG in the user's schema.
inline void createAccounts(vnsim::Session &s, int accounts)
{
    for (const char *sql : {"CREATE TABLE acct (id NUMBER PRIMARY KEY, bal NUMBER NOT NULL)",
                            "CREATE TABLE xfer_log (sid NUMBER, seq NUMBER, src NUMBER, dst NUMBER, amt NUMBER)"})
        s.prepare(sql)->execute({});
    auto ins = s.prepare("INSERT INTO acct VALUES (:1, 1000)");
    for (int i = 1; i <= accounts; ++i) {
        vnsim::Value id = vnsim::Value::number(std::to_string(i));
        ins->execute({&id});
    }
    s.commit();
}

// firstSid numbers the sessions in the log (another process's start elsewhere).
inline void runTransfers(const std::shared_ptr<vnsim::Instance> &inst, const std::string &user,
                         const std::string &password, int sessions, int perSession, int accounts,
                         TransferStats &stats, bool pauses = true, int firstSid = 0)
{
    std::vector<std::thread> threads;
    std::mutex failureMu;
    for (int t = 0; t < sessions; ++t)
        threads.emplace_back([&, t] {
            try {
                auto s = vnsim::Session::logon(inst, user, password);
                auto debit = s->prepare("UPDATE acct SET bal = bal - :amt WHERE id = :id");
                auto credit = s->prepare("UPDATE acct SET bal = bal + :amt WHERE id = :id");
                auto log = s->prepare("INSERT INTO xfer_log VALUES (:sid, :seq, :src, :dst, :amt)");
                std::mt19937 rng(unsigned(1234 + firstSid + t));
                for (int i = 0; i < perSession; ++i) {
                    const int from = 1 + int(rng() % unsigned(accounts));
                    int to = 1 + int(rng() % unsigned(accounts - 1));
                    if (to >= from)
                        ++to;
                    const int pause = pauses && rng() % 4 == 0 ? int(rng() % 200) : 0;
                    auto n = [](int v) { return vnsim::Value::number(std::to_string(v)); };
                    vnsim::Value amt = n(1 + int(rng() % 50)), src = n(from), dst = n(to), sid = n(firstSid + t), seq = n(i);
                    for (;;) {
                        try {
                            debit->execute({&amt, &src});
                            if (pause)
                                std::this_thread::sleep_for(std::chrono::microseconds(pause));
                            credit->execute({&amt, &dst});
                            log->execute({&sid, &seq, &src, &dst, &amt});
                            s->commit();
                            ++stats.committed;
                            break;
                        } catch (const vnsim::OraError &e) {
                            if (e.code != 60)
                                throw;
                            // The victim's transaction stays open: it gives
                            // its rows back and starts again.
                            ++stats.deadlocks;
                            s->rollback();
                        }
                    }
                }
                s->end();
            } catch (const vnsim::OraError &e) {
                std::lock_guard<std::mutex> lk(failureMu);
                if (stats.failures++ == 0)
                    stats.firstFailure = e.message + " " + e.detail;
            }
        });
    for (auto &th : threads)
        th.join();
}

} // namespace vnsimtest
