// Dimensions: levels over existing tables' columns, hierarchies with join
// keys, attributes; what the DIM_ views show, ALTER and DROP, and the
// refusals of a declaration that names what is not there.
#include "sim_fixture.h"

using namespace vnsimtest;

namespace {

class DimensionTest : public ReleaseTest {
protected:
    void SetUp() override
    {
        ReleaseTest::SetUp();
        if (version() >= 80100)
            inst_->exec("SYS", "GRANT CREATE DIMENSION TO scott");
        s_ = scott();
        exec(*s_, "CREATE TABLE geo (country CHAR(2) PRIMARY KEY, country_name VARCHAR2(40), region VARCHAR2(20))");
        exec(*s_, "CREATE TABLE cust (id NUMBER PRIMARY KEY, name VARCHAR2(20), city VARCHAR2(30), "
                  "country CHAR(2))");
    }
    int version() const { return releaseVersion(GetParam()); }
    std::unique_ptr<vnsim::Session> s_;
};

const char *const kGeoDim = "CREATE DIMENSION geo_dim\n"
                            "  LEVEL customer IS (cust.id)\n"
                            "  LEVEL city IS cust.city\n"
                            "  LEVEL country IS (geo.country)\n"
                            "  LEVEL region IS (scott.geo.region)\n"
                            "  HIERARCHY geo_rollup (customer CHILD OF city CHILD OF country CHILD OF region\n"
                            "    JOIN KEY (cust.country) REFERENCES country)\n"
                            "  ATTRIBUTE customer DETERMINES (cust.name)\n"
                            "  ATTRIBUTE country DETERMINES country_name";

TEST_P(DimensionTest, DeclarationIsShownInTheCatalogue)
{
    if (version() < 80100) {
        EXPECT_EQ(errorOf(*s_, kGeoDim), 901);
        return;
    }
    std::string msg;
    ASSERT_EQ(errorOf(*s_, kGeoDim, &msg), 0) << msg;
    EXPECT_EQ(query(*s_, "SELECT dimension_name, invalid, compile_state, revision FROM user_dimensions"),
              (Rows{{"GEO_DIM", "N", "VALID", "1"}}));
    EXPECT_EQ(query(*s_, "SELECT object_type, status FROM user_objects WHERE object_name = 'GEO_DIM'"),
              (Rows{{"DIMENSION", "VALID"}}));
    EXPECT_EQ(query(*s_, "SELECT level_name, num_columns, detailobj_owner, detailobj_name FROM user_dim_levels "
                         "ORDER BY level_name"),
              (Rows{{"CITY", "1", "SCOTT", "CUST"},
                    {"COUNTRY", "1", "SCOTT", "GEO"},
                    {"CUSTOMER", "1", "SCOTT", "CUST"},
                    {"REGION", "1", "SCOTT", "GEO"}}));
    EXPECT_EQ(query(*s_, "SELECT level_name, key_position, column_name FROM user_dim_level_key WHERE level_name = "
                         "'CITY'"),
              (Rows{{"CITY", "1", "CITY"}}));
    EXPECT_EQ(query(*s_, "SELECT hierarchy_name FROM user_dim_hierarchies"), (Rows{{"GEO_ROLLUP"}}));
    // The top of the hierarchy is position 1; only the step into COUNTRY
    // has a join key.
    EXPECT_EQ(query(*s_, "SELECT position, child_level_name, parent_level_name, NVL(join_key_id, '-') FROM "
                         "user_dim_child_of ORDER BY position"),
              (Rows{{"1", "COUNTRY", "REGION", "-"}, {"2", "CITY", "COUNTRY", "1"}, {"3", "CUSTOMER", "CITY", "-"}}));
    EXPECT_EQ(query(*s_, "SELECT level_name, column_name, inferred FROM user_dim_attributes ORDER BY level_name"),
              (Rows{{"COUNTRY", "COUNTRY_NAME", "N"}, {"CUSTOMER", "NAME", "N"}}));
    // Another user sees it with an ANY privilege only.
    auto other = userWith("blake");
    EXPECT_TRUE(query(*other, "SELECT dimension_name FROM all_dimensions").empty());
    inst_->exec("SYS", "GRANT DROP ANY DIMENSION TO blake");
    EXPECT_EQ(query(*other, "SELECT owner, dimension_name FROM all_dimensions"), (Rows{{"SCOTT", "GEO_DIM"}}));
    EXPECT_EQ(errorOf(*other, "DROP DIMENSION scott.geo_dim"), 0);
    EXPECT_TRUE(query(*s_, "SELECT * FROM user_dim_levels").empty());
}

TEST_P(DimensionTest, RefusedDeclarations)
{
    if (version() < 80100)
        return;
    struct Case {
        const char *sql;
        int error;
    };
    const Case cases[] = {
        {"CREATE DIMENSION d LEVEL a IS (nosuch.id) ATTRIBUTE a DETERMINES (id)", 942},
        {"CREATE DIMENSION d LEVEL a IS (cust.nosuch) ATTRIBUTE a DETERMINES (name)", 904},
        {"CREATE DIMENSION d LEVEL a IS (cust.id, geo.region) ATTRIBUTE a DETERMINES (name)", 30363},
        {"CREATE DIMENSION d LEVEL a IS (cust.id) LEVEL a IS (cust.city) ATTRIBUTE a DETERMINES (name)", 30343},
        {"CREATE DIMENSION d LEVEL a IS (cust.id) HIERARCHY h (a CHILD OF b)", 30342},
        {"CREATE DIMENSION d LEVEL a IS (cust.id) ATTRIBUTE b DETERMINES (cust.name)", 30342},
        {"CREATE DIMENSION d LEVEL a IS (cust.id) LEVEL b IS (cust.city) HIERARCHY h (a CHILD OF b) "
         "HIERARCHY h (a CHILD OF b)",
         30346},
        {"CREATE DIMENSION d LEVEL a IS (cust.id) LEVEL b IS (cust.city) LEVEL c IS (geo.region) HIERARCHY h "
         "(a CHILD OF b JOIN KEY (cust.country) REFERENCES c)",
         30335},
        {"CREATE DIMENSION d LEVEL a IS (cust.id)", 905},
        {"CREATE DIMENSION cust LEVEL a IS (cust.id) ATTRIBUTE a DETERMINES (name)", 955},
        {"DROP DIMENSION nosuch", 942},
        {"ALTER DIMENSION nosuch COMPILE", 942},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(errorOf(*s_, c.sql), c.error);
    }
    EXPECT_TRUE(query(*s_, "SELECT * FROM user_dimensions").empty());
    // Without the privilege, nothing.
    auto plain = userWith("adams", "CREATE SESSION, CREATE TABLE");
    inst_->exec("SYS", "ALTER USER adams QUOTA 1M ON users");
    exec(*plain, "CREATE TABLE t (id NUMBER)");
    EXPECT_EQ(errorOf(*plain, "CREATE DIMENSION d LEVEL a IS (t.id) ATTRIBUTE a DETERMINES (id)"), 1031);
}

TEST_P(DimensionTest, AlterAddsAndDropsParts)
{
    if (version() < 80100)
        return;
    ASSERT_EQ(errorOf(*s_, kGeoDim), 0);
    auto levels = [this] { return query(*s_, "SELECT level_name FROM user_dim_levels ORDER BY 1"); };
    // A level in use stays unless CASCADE takes its hierarchies and
    // attributes with it.
    EXPECT_EQ(errorOf(*s_, "ALTER DIMENSION geo_dim DROP LEVEL country"), 30341);
    EXPECT_EQ(errorOf(*s_, "ALTER DIMENSION geo_dim DROP LEVEL country RESTRICT"), 30341);
    EXPECT_EQ(errorOf(*s_, "ALTER DIMENSION geo_dim DROP HIERARCHY nosuch"), 30349);
    EXPECT_EQ(errorOf(*s_, "ALTER DIMENSION geo_dim DROP LEVEL nosuch"), 30342);
    EXPECT_EQ(errorOf(*s_, "ALTER DIMENSION geo_dim DROP LEVEL country CASCADE"), 0);
    EXPECT_EQ(levels(), (Rows{{"CITY"}, {"CUSTOMER"}, {"REGION"}}));
    EXPECT_TRUE(query(*s_, "SELECT * FROM user_dim_hierarchies").empty());
    EXPECT_EQ(query(*s_, "SELECT level_name FROM user_dim_attributes"), (Rows{{"CUSTOMER"}}));
    EXPECT_EQ(errorOf(*s_, "ALTER DIMENSION geo_dim ADD LEVEL country IS (geo.country) ADD HIERARCHY h2 (city "
                           "CHILD OF country JOIN KEY cust.country REFERENCES country)"),
              0);
    EXPECT_EQ(levels(), (Rows{{"CITY"}, {"COUNTRY"}, {"CUSTOMER"}, {"REGION"}}));
    EXPECT_EQ(query(*s_, "SELECT hierarchy_name FROM user_dim_hierarchies"), (Rows{{"H2"}}));
    EXPECT_EQ(errorOf(*s_, "ALTER DIMENSION geo_dim ADD LEVEL city IS (cust.name)"), 30343);
    EXPECT_EQ(errorOf(*s_, "ALTER DIMENSION geo_dim COMPILE"), 0);
    EXPECT_EQ(query(*s_, "SELECT revision FROM user_dimensions"), (Rows{{"4"}}));
    EXPECT_EQ(errorOf(*s_, "DROP DIMENSION geo_dim"), 0);
    EXPECT_TRUE(query(*s_, "SELECT * FROM user_dimensions").empty());
}

INSTANTIATE_TEST_SUITE_P(Releases, DimensionTest, ::testing::Values("8.0.6", "9.2.0.4", "11.1.0.7"),
                         releaseTestName);

} // namespace
