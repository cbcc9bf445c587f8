#pragma once

// A simulator instance with user SCOTT and table EMP (ID, NAME, AMT) holding
// the same three rows before every test, and a connection logged on as
// SCOTT. Each test file names its own instance and connection, so that
// several suites can run in one process.

#include "simhost.h"

#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace empsim
{

// The message of whatever the call throws; empty when it throws nothing.
template <typename F> QString errorOf(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

template <const char *Alias, const char *DbName> class EmpSimTest : public ::testing::Test
{
public:
    static std::string control(const std::string &command)
    {
        return simhost::Control(s_control, command);
    }
    // SQL run as SCOTT outside the connection under test.
    static void fixtureSql(const std::string &sql)
    {
        control(std::string("exec alias=") + Alias + " user=SCOTT sql=\"" + sql + "\"");
    }

protected:
    static inline simhost::ControlFn s_control = nullptr;
    static inline bool s_tried = false;
    static inline bool s_ready = false;

    // Prepared inside the first test, so that a simulator that cannot be
    // loaded fails the tests instead of skipping them.
    void SetUp() override
    {
        if (!s_tried) {
            s_tried = true;
            prepare();
            s_ready = !HasFailure();
        }
        ASSERT_TRUE(s_ready) << "the simulator could not be prepared";
        control("fault.clear");
        fixtureSql("DELETE FROM EMP");
        for (const char *row : {"1, 'Ann', 10", "2, 'Ben', 20", "3, 'Cid', 30"})
            fixtureSql(std::string("INSERT INTO EMP (ID, NAME, AMT) VALUES (") + row + ")");
        db = std::make_unique<vn::access::TvnOraDatabase>();
        db->SetDatabaseName(QString::fromLatin1(DbName));
        db->SetServerName(QString::fromLatin1(Alias));
        db->SetUserName("SCOTT");
        db->SetPassword("tiger");
        db->SilentMode = true;
        db->Open();
    }
    void TearDown() override
    {
        db.reset();
        if (s_ready) {
            control("fault.clear");
            control("resources.check");
        }
    }
    static void prepare()
    {
        s_control = simhost::LoadSimulator();
        ASSERT_NE(s_control, nullptr);
        control(std::string("instance.create alias=") + Alias + " profile=10.2.0.4 file=:memory:");
        for (const char *sql : {"CREATE USER SCOTT IDENTIFIED BY tiger", "GRANT CONNECT TO SCOTT",
                                "GRANT RESOURCE TO SCOTT"})
            control(std::string("exec alias=") + Alias + " user=SYS sql=\"" + sql + "\"");
        fixtureSql("CREATE TABLE EMP (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30), "
                   "AMT NUMBER(14,2))");
    }
    static void TearDownTestSuite()
    {
        s_control = nullptr;
        vn::access::FinalizeOCI();
    }

    // A query on the suite's connection.
    std::unique_ptr<vn::access::TvnOraQuery> query(const QString &sql)
    {
        auto q = std::make_unique<vn::access::TvnOraQuery>();
        q->Name = "qryTest";
        q->SetDatabaseName(QString::fromLatin1(DbName));
        q->SetSQLText(sql);
        return q;
    }
    // One field of every row a query returns.
    QStringList columnValues(const QString &sql, const char *field)
    {
        auto q = query(sql);
        q->Open();
        QStringList out;
        for (; !q->Eof(); q->Next())
            out << q->FieldByName(QString::fromLatin1(field))->AsString();
        return out;
    }
    // One column of every row the server holds, in ID order.
    QStringList serverNames() { return columnValues("select NAME from EMP order by ID", "NAME"); }

    std::unique_ptr<vn::access::TvnOraDatabase> db;
};

} // namespace empsim
