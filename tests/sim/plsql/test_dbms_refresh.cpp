// Supplied packages called with their owner (SYS.DBMS_OUTPUT.PUT_LINE, SYS.
// DBMS_REFRESH.DESTROY) and DBMS_REFRESH over the refresh groups of
// ALL_REFRESH and ALL_REFRESH_CHILDREN, as a plain user and as a DBA.
#include "sim_fixture.h"

#include "engine/types/datetime.h"

using namespace vnsimtest;

namespace {

class DbmsRefreshTest : public SimTest {
protected:
    void SetUp() override
    {
        SimTest::SetUp();
        inst_->exec("SYS", "GRANT CREATE MATERIALIZED VIEW TO scott");
        s_ = scott();
        exec(*s_, "CREATE TABLE base (id NUMBER PRIMARY KEY, v VARCHAR2(10))");
        exec(*s_, "INSERT INTO base VALUES (1, 'a')");
        exec(*s_, "COMMIT");
        for (const char *m : {"mv1", "mv2", "mv3"})
            exec(*s_, std::string("CREATE MATERIALIZED VIEW ") + m + " AS SELECT * FROM base");
        // mv3 has a schedule: its own group, which goes with its last member.
        exec(*s_, "ALTER MATERIALIZED VIEW mv3 REFRESH START WITH SYSDATE NEXT SYSDATE + 1");
    }
    Rows groups()
    {
        return query(*s_, "SELECT rowner, rname, implicit_destroy, push_deferred_rpc, refresh_after_errors, "
                          "interval FROM all_refresh ORDER BY rname");
    }
    Rows children()
    {
        return query(*s_, "SELECT owner, name, rowner, rname FROM all_refresh_children ORDER BY rname, name");
    }
    std::unique_ptr<vnsim::Session> s_;
};

TEST_F(DbmsRefreshTest, MakeAddSubtractChangeDestroy)
{
    exec(*s_, "BEGIN DBMS_REFRESH.MAKE('grp', 'mv1, scott.mv2', SYSDATE, 'SYSDATE + 1/24'); END;");
    EXPECT_EQ(groups(), (Rows{{"SCOTT", "GRP", "N", "Y", "N", "SYSDATE + 1/24"},
                              {"SCOTT", "MV3", "Y", "N", "N", "SYSDATE + 1"}}));
    EXPECT_EQ(children(), (Rows{{"SCOTT", "MV1", "SCOTT", "GRP"},
                                {"SCOTT", "MV2", "SCOTT", "GRP"},
                                {"SCOTT", "MV3", "SCOTT", "MV3"}}));
    // NEXT_DATE as given.
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM all_refresh WHERE rname = 'GRP' AND next_date <= SYSDATE"),
              (Rows{{"1"}}));

    const StatementCase cases[] = {
        {"make an existing group", {}, "BEGIN DBMS_REFRESH.MAKE('grp', 'mv3', NULL, NULL); END;", 23403, nullptr, {}},
        {"a member of another group", {}, "BEGIN DBMS_REFRESH.ADD('grp', 'mv3'); END;", 23410,
         "SELECT rname FROM all_refresh_children WHERE name = 'MV3'", {{"MV3"}}},
        {"no such materialized view, nothing made", {},
         "BEGIN DBMS_REFRESH.MAKE('g2', 'mv1x', NULL, NULL); END;", 23401,
         "SELECT COUNT(*) FROM all_refresh WHERE rname = 'G2'", {{"0"}}},
        {"lax moves it and its empty group goes", {}, "BEGIN DBMS_REFRESH.ADD(name => 'grp', list => 'mv3', lax => TRUE); END;",
         0, "SELECT name, rname FROM all_refresh_children WHERE name = 'MV3' UNION ALL SELECT rname, 'GROUP' FROM "
            "all_refresh WHERE rname = 'MV3'",
         {{"MV3", "GRP"}}},
        {"subtract", {}, "BEGIN DBMS_REFRESH.SUBTRACT('scott.grp', 'mv2'); END;", 0,
         "SELECT name FROM all_refresh_children WHERE rname = 'GRP' ORDER BY name", {{"MV1"}, {"MV3"}}},
        {"subtract a non-member", {}, "BEGIN DBMS_REFRESH.SUBTRACT('grp', 'mv2'); END;", 23411, nullptr, {}},
        {"change the interval only", {}, "BEGIN DBMS_REFRESH.CHANGE('grp', interval => 'SYSDATE + 7'); END;", 0,
         "SELECT interval, implicit_destroy FROM all_refresh WHERE rname = 'GRP'", {{"SYSDATE + 7", "N"}}},
        {"an interval in the past changes nothing", {},
         "BEGIN DBMS_REFRESH.CHANGE('grp', next_date => SYSDATE + 3, interval => 'SYSDATE - 1'); END;", 23420,
         "SELECT interval, (SELECT COUNT(*) FROM all_refresh_children WHERE rname = 'GRP') FROM all_refresh "
         "WHERE rname = 'GRP' AND next_date <= SYSDATE",
         {{"SYSDATE + 7", "2"}}},
        {"an interval that is no expression changes nothing", {},
         "BEGIN DBMS_REFRESH.CHANGE('grp', interval => 'SYSDATE +'); END;", 936,
         "SELECT interval FROM all_refresh WHERE rname = 'GRP'", {{"SYSDATE + 7"}}},
        {"a group with a past interval is not made", {},
         "BEGIN DBMS_REFRESH.MAKE('g3', 'mv2', NULL, 'TRUNC(SYSDATE)'); END;", 23420,
         "SELECT COUNT(*) FROM all_refresh WHERE rname = 'G3'", {{"0"}}},
        {"wrong arguments", {}, "BEGIN DBMS_REFRESH.ADD('grp'); END;", 6550, nullptr, {}},
        {"unknown subprogram", {}, "BEGIN DBMS_REFRESH.NO_SUCH('grp'); END;", 6550, nullptr, {}},
        {"destroy with the owner and a commit", {}, "BEGIN SYS.DBMS_REFRESH.DESTROY('SCOTT.GRP');COMMIT;END;", 0,
         "SELECT COUNT(*) FROM all_refresh_children UNION ALL SELECT COUNT(*) FROM all_refresh", {{"0"}, {"0"}}},
        {"destroy again", {}, "BEGIN SYS.DBMS_REFRESH.DESTROY('SCOTT.GRP');COMMIT;END;", 23404, nullptr, {}},
        {"refresh a missing group", {}, "BEGIN DBMS_REFRESH.REFRESH('grp'); END;", 23404, nullptr, {}},
    };
    for (const StatementCase &c : cases) {
        SCOPED_TRACE(c.name);
        checkStatementCase(*s_, c);
    }
    std::string message;
    errorOf(*s_, "BEGIN DBMS_REFRESH.DESTROY('grp'); END;", &message);
    EXPECT_EQ(message.substr(0, message.find('\n')), "ORA-23404: refresh group \"SCOTT\".\"GRP\" does not exist");
}

TEST_F(DbmsRefreshTest, RefreshFillsEveryMemberAndCommits)
{
    exec(*s_, "BEGIN DBMS_REFRESH.MAKE(name => 'grp', list => 'mv1,mv2', next_date => NULL, "
              "interval => NULL, implicit_destroy => TRUE, push_deferred_rpc => FALSE); END;");
    EXPECT_EQ(groups()[0], (std::vector<std::string>{"SCOTT", "GRP", "Y", "N", "N", "null"}));
    exec(*s_, "INSERT INTO base VALUES (2, 'b')");
    exec(*s_, "BEGIN DBMS_REFRESH.REFRESH('grp'); END;");
    exec(*s_, "ROLLBACK");
    EXPECT_EQ(query(*s_, "SELECT (SELECT COUNT(*) FROM mv1), (SELECT COUNT(*) FROM mv2), (SELECT COUNT(*) FROM mv3), "
                         "(SELECT COUNT(*) FROM base) FROM dual"),
              (Rows{{"2", "2", "1", "2"}}));
    // A group that destroys itself goes with its last member.
    exec(*s_, "BEGIN DBMS_REFRESH.SUBTRACT('grp', 'mv1,mv2'); END;");
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM all_refresh WHERE rname = 'GRP'"), (Rows{{"0"}}));
    // An empty group of its own may be made.
    exec(*s_, "BEGIN DBMS_REFRESH.MAKE('empty', '', NULL, NULL); END;");
    EXPECT_EQ(query(*s_, "SELECT rname FROM all_refresh WHERE rname = 'EMPTY'"), (Rows{{"EMPTY"}}));
}

TEST_F(DbmsRefreshTest, AnotherUsersGroupAsPlainUserAndAsDba)
{
    exec(*s_, "BEGIN DBMS_REFRESH.MAKE('grp', 'mv1', NULL, NULL); END;");
    auto plain = userWith("plain");
    auto dba = this->dba();
    EXPECT_EQ(errorOf(*plain, "BEGIN SYS.DBMS_REFRESH.DESTROY('SCOTT.GRP'); END;"), 1031);
    EXPECT_EQ(errorOf(*plain, "BEGIN DBMS_REFRESH.ADD('scott.grp', 'scott.mv2'); END;"), 1031);
    EXPECT_EQ(errorOf(*dba, "BEGIN DBMS_REFRESH.ADD('scott.grp', 'scott.mv2'); END;"), 0);
    EXPECT_EQ(query(*dba, "SELECT name FROM dba_refresh_children WHERE rname = 'GRP' ORDER BY name"),
              (Rows{{"MV1"}, {"MV2"}}));
    EXPECT_EQ(errorOf(*dba, "BEGIN SYS.DBMS_REFRESH.DESTROY('SCOTT.GRP');COMMIT;END;"), 0);
    EXPECT_EQ(query(*s_, "SELECT COUNT(*) FROM all_refresh WHERE rname = 'GRP'"), (Rows{{"0"}}));
}

TEST_F(DbmsRefreshTest, OwnerQualifiedPackagesResolveLikeUnqualifiedOnes)
{
    vnsim::Value line, status;
    auto st = s_->prepare("BEGIN SYS.DBMS_OUTPUT.ENABLE; SYS.DBMS_OUTPUT.PUT_LINE('hi'); "
                          "SYS.DBMS_OUTPUT.GET_LINE(:l, :s); END;");
    st->execute({&line, &status});
    EXPECT_EQ(show(line), "hi");
    EXPECT_EQ(show(status), "0");
    std::string message;
    EXPECT_EQ(errorOf(*s_, "BEGIN SYS.NO_SUCH_PACKAGE.RUN; END;", &message), 6550);
    EXPECT_NE(message.find("PLS-00201"), std::string::npos) << message;
    // A user's own package with the owner in front still resolves.
    exec(*s_, "CREATE PACKAGE pk AS PROCEDURE p(x OUT NUMBER); END;");
    exec(*s_, "CREATE PACKAGE BODY pk AS PROCEDURE p(x OUT NUMBER) IS BEGIN x := 7; END; END;");
    vnsim::Value x;
    auto call = s_->prepare("BEGIN SCOTT.PK.P(:x); END;");
    call->execute({&x});
    EXPECT_EQ(show(x), "7");
}

} // namespace
