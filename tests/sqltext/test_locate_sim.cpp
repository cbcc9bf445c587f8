// The error locator against the simulator: the statements really run, the
// server's own messages are placed in an editor, and the dictionary questions
// go through the program's query on the same connection.

#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "../access/simcontrol.h"
#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlerror.h"
#include "widgetapp.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include "../access/qtprint.h"

using namespace vn;
using namespace vn::access;

namespace {

vn::test::SimControlFn g_control = nullptr;
const char *const kAlias = "VNLOCATE";
const QString kDbName = QStringLiteral("LOCDB");

std::string control(const std::string &command)
{
    int rc = 0;
    std::string reply = vn::test::SimControl(g_control, command, &rc);
    EXPECT_EQ(rc, 0) << command << ": " << reply;
    return reply;
}

void exec(const char *user, const std::string &sql)
{
    std::string command = "exec alias=";
    command.append(kAlias).append(" user=").append(user);
    command.append(" sql=\"").append(sql).append("\"");
    control(command);
}

class LocateSim : public ::testing::Test
{
protected:
    static inline bool s_tried = false;
    static inline bool s_ready = false;

    static void SetUpTestSuite() { sqltexttest::StartWidgetApp(); }
    static void TearDownTestSuite()
    {
        g_control = nullptr;
        FinalizeOCI();
        sqltexttest::EndWidgetApp();
    }

    void SetUp() override
    {
        if (!s_tried) {
            s_tried = true;
            prepare();
            s_ready = !HasFailure();
        }
        ASSERT_TRUE(s_ready) << "the simulator could not be prepared";
        db = std::make_unique<TvnOraDatabase>();
        db->SetDatabaseName(kDbName);
        db->SetServerName(kAlias);
        db->SetUserName("SCOTT");
        db->SetPassword("tiger");
        db->SilentMode = true;
        db->Open();
        query = std::make_unique<TvnOraQuery>();
        query->Name = "qryLocate";
        query->SetDatabaseName(kDbName);
    }
    void TearDown() override
    {
        query.reset();
        db.reset();
        if (s_ready) {
            control("fault.clear");
            control("resources.check");
        }
    }

    static void prepare()
    {
        g_control = vn::test::LoadSimControl(QString::fromUtf8(SIM_HOME_DIR));
        ASSERT_NE(g_control, nullptr);
        std::string create = "instance.create alias=";
        control(create.append(kAlias).append(" profile=10.2.0.4 file=:memory:"));
        for (const char *sql : {"CREATE USER SCOTT IDENTIFIED BY tiger", "GRANT CONNECT TO SCOTT",
                                "GRANT RESOURCE TO SCOTT", "GRANT CREATE VIEW TO SCOTT",
                                "GRANT CREATE SYNONYM TO SCOTT", "CREATE USER HR IDENTIFIED BY hr",
                                "GRANT CONNECT TO HR", "GRANT RESOURCE TO HR"})
            exec("SYS", sql);
        exec("SCOTT", "CREATE TABLE EMP (ID NUMBER(10), NAME VARCHAR2(30))");
        exec("SCOTT", "CREATE VIEW EMP_V AS SELECT ID, NAME FROM EMP");
        exec("SCOTT", "CREATE SYNONYM E_SYN FOR EMP");
        exec("HR", "CREATE TABLE JOBS (ID NUMBER(10))");
        exec("HR", "GRANT SELECT ON JOBS TO PUBLIC");
        exec("SYS", "CREATE PUBLIC SYNONYM PUB_JOBS FOR HR.JOBS");
    }

    // The server's message for sql, empty when it ran.
    QString serverError(const QString &sql)
    {
        TvnOraQuery q;
        q.Name = "qryRun";
        q.SetDatabaseName(kDbName);
        q.SetSQLText(sql);
        try {
            q.Open();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QString();
    }

    std::unique_ptr<TvnOraDatabase> db;
    std::unique_ptr<TvnOraQuery> query;
};

TEST_F(LocateSim, RunnerAnswersFromTheServersDictionary)
{
    TvnQueryDictionary dict(OraQueryRunner(*query));
    struct Case
    {
        const char *owner;
        const char *name;
        bool ownerGiven;
        bool exists;
    };
    const Case cases[] = {
        {"SCOTT", "EMP", false, true},      {"SCOTT", "EMP_V", true, true},
        {"SCOTT", "E_SYN", true, true},     {"SCOTT", "PUB_JOBS", false, true},
        {"SCOTT", "PUB_JOBS", true, false}, {"HR", "JOBS", true, true},
        {"SCOTT", "JOBS", false, false},    {"SCOTT", "NOPE", false, false},
        {"SCOTT", "emp", false, false},     {"SCOTT", "EMP' OR 'X' = 'X", false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dict.ObjectExists(c.owner, c.name, c.ownerGiven), c.exists)
            << c.owner << "." << c.name << (c.ownerGiven ? " (owner given)" : "");
}

// Each statement fails on the server; its message is placed in an editor that
// holds another statement before and after it.
TEST_F(LocateSim, PlacesTheServersErrorInTheEditor)
{
    struct Case
    {
        const char *why;
        QStringList statement;
        const char *code;     // the server's error
        const char *selected; // what the locator selects
        int row;              // of the selection, in the statement
        int column;
    };
    const Case cases[] = {
        {"a missing table", {"SELECT ID", "  FROM NOPE"}, "ORA-00942", "NOPE", 1, 7},
        {"a view, a synonym and a public synonym before the missing table",
         {"SELECT V.ID FROM EMP_V V, E_SYN S,", "  PUB_JOBS P, EMPTAB T WHERE V.ID = S.ID"},
         "ORA-00942", "EMPTAB", 1, 14},
        {"a missing table whose name starts an existing one",
         {"SELECT * FROM EMP_V, EMP_"}, "ORA-00942", "EMP_", 0, 21},
        {"a quoted name that differs from an existing table only by case",
         {"SELECT * FROM EMP E, \"Emp\" Q"}, "ORA-00942", "\"Emp\"", 0, 21},
        {"an owner's table under an owner that lacks it",
         {"select * from hr.jobs j, scott.jobs s"}, "ORA-00942", "scott.jobs", 0, 25},
        {"an invalid column given by its quoted name",
         {"SELECT ID,", "  \"Nme\" FROM EMP"}, "ORA-00904", "Nme", 1, 3},
        {"an invalid column that prefixes a longer word",
         {"SELECT NAMEX, NAME FROM EMP", "WHERE NAMEX = NAME"}, "ORA-00904", "NAMEX", 0, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        const QString error = serverError(c.statement.join(u'\n'));
        ASSERT_TRUE(error.contains(QLatin1StringView(c.code))) << error.toStdString();

        TvnMemo memo;
        memo.setText(QStringLiteral("SELECT NOPE FROM DUAL\r\n") + c.statement.join("\r\n")
                     + QStringLiteral("\r\nSELECT * FROM NOPE"));
        const int last = int(c.statement.size());
        LocateSQLError(&memo, *query, QStringLiteral("SCOTT"), 1, last, error);

        EXPECT_EQ(memo.selectedText().toStdString(), c.selected) << error.toStdString();
        int startRow = -1, startColumn = -1, endRow = -1, endColumn = -1;
        memo.streamSelection(startRow, startColumn, endRow, endColumn);
        EXPECT_EQ(startRow, c.row + 1);
        EXPECT_EQ(startColumn, c.column);
        EXPECT_EQ(query->SQL().join(u'\n'), TvnQueryDictionary::TablesSQL)
            << "the query is left holding the tables query";
    }
}

// A dictionary question that fails reaches the caller instead of passing for
// a missing table.
TEST_F(LocateSim, DictionaryErrorsReachTheCaller)
{
    TvnMemo memo;
    memo.setText(QStringLiteral("SELECT * FROM NOPE"));
    control("fault.add call=execute match=ALL_TABLES code=3113 count=always");
    QString message;
    try {
        LocateSQLError(&memo, *query, QStringLiteral("SCOTT"), 0, 0,
                       QStringLiteral("ORA-00942: table or view does not exist"));
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    control("fault.clear");
    EXPECT_TRUE(message.contains(QLatin1StringView("ORA-03113"))) << message.toStdString();
    EXPECT_FALSE(memo.hasAnySelection());
}

} // namespace
