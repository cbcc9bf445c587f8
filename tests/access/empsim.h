#pragma once

// A simulator instance with user SCOTT and table EMP (ID, NAME, AMT) holding
// the same three rows before every test, and a connection logged on as
// SCOTT. Each test file names its own instance and connection, so that
// several suites can run in one process.

#include "errorof.h"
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

using vntest::errorOf;

template <const char *Alias, const char *DbName> class EmpSimTest : public simhost::SimSuite<Alias>
{
    using Base = simhost::SimSuite<Alias>;

public:
    // SQL run as SCOTT outside the connection under test.
    static void fixtureSql(const std::string &sql) { Base::execAs("SCOTT", sql); }
    // EMP back to its three rows.
    static void resetEmp()
    {
        fixtureSql("DELETE FROM EMP");
        for (const char *row : {"1, 'Ann', 10", "2, 'Ben', 20", "3, 'Cid', 30"})
            fixtureSql(std::string("INSERT INTO EMP (ID, NAME, AMT) VALUES (") + row + ")");
    }

protected:
    void prepareSchema() override
    {
        fixtureSql("CREATE TABLE EMP (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(30), "
                   "AMT NUMBER(14,2))");
    }
    void SetUp() override
    {
        Base::SetUp();
        if (this->HasFatalFailure())
            return;
        resetEmp();
        db = Base::newDatabase();
        db->SetDatabaseName(QString::fromLatin1(DbName));
        db->Open();
    }
    void TearDown() override
    {
        db.reset();
        Base::TearDown();
    }

    static QString dbName() { return QString::fromLatin1(DbName); }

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
