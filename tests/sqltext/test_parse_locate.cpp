#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlerror.h"
#include "widgetapp.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <tuple>
#include "../access/qtprint.h"

using namespace vn;

namespace {

// A dictionary of (owner, name, type) rows that answers the locator's queries
// the way ALL_TABLES and ALL_OBJECTS would, and keeps what it was asked.
struct Catalog
{
    std::set<std::tuple<QString, QString, QString>> rows;
    QStringList asked; // "sql-kind owner name"
    bool failing = false;

    bool has(const QString &owner, const QString &name, std::initializer_list<const char *> types)
    {
        for (const char *t : types)
            if (rows.count({owner, name, QString::fromLatin1(t)}))
                return true;
        return false;
    }

    bool run(const QString &sql, const QList<TvnQueryDictionary::Bind> &binds)
    {
        if (failing)
            throw std::runtime_error("ORA-03113: end-of-file on communication channel");
        EXPECT_EQ(binds.size(), 2);
        EXPECT_EQ(binds[0].first, QStringLiteral("OWNER"));
        const QString owner = binds[0].second;
        const QString name = binds[1].second;
        if (sql == TvnQueryDictionary::TablesSQL) {
            EXPECT_EQ(binds[1].first, QStringLiteral("TABLE_NAME"));
            asked.append(QStringLiteral("T ") + owner + u' ' + name);
            return has(owner, name, {"TABLE"});
        }
        EXPECT_EQ(binds[1].first, QStringLiteral("OBJECT_NAME"));
        const std::initializer_list<const char *> kinds = {"TABLE", "VIEW", "SYNONYM",
                                                           "MATERIALIZED VIEW"};
        if (sql == TvnQueryDictionary::ObjectsSQL) {
            asked.append(QStringLiteral("O ") + owner + u' ' + name);
            return has(owner, name, kinds);
        }
        EXPECT_EQ(sql, TvnQueryDictionary::ObjectsOrPublicSQL);
        asked.append(QStringLiteral("P ") + owner + u' ' + name);
        return has(owner, name, kinds) || has(QStringLiteral("PUBLIC"), name, {"SYNONYM"});
    }
};

Catalog standardCatalog()
{
    Catalog c;
    c.rows = {
        {"SCOTT", "EMP", "TABLE"},
        {"SCOTT", "EMPLOYEE", "TABLE"},
        {"SCOTT", "DEPT", "TABLE"},
        {"SCOTT", "EMP_V", "VIEW"},
        {"SCOTT", "E_SYN", "SYNONYM"},
        {"SCOTT", "Mixed", "TABLE"},
        {"HR", "JOBS", "TABLE"},
        {"HR", "JOBS_V", "VIEW"},
        {"PUBLIC", "DUAL", "SYNONYM"},
        {"PUBLIC", "PUB_SYN", "SYNONYM"},
    };
    return c;
}

struct LocateCase
{
    const char *name;
    QStringList lines;
    int first, last;
    const char *error;
    TvnErrorPlace::Kind kind;
    int row = -1, column = -1, length = 0;
};

const char *const ora904 = "ORA-00904: \"EMPNO2\": invalid identifier";
const char *const ora942 = "\nORA-00942: table or view does not exist";

TEST(LocateSQLError, PlacementTable)
{
    using K = TvnErrorPlace;
    const LocateCase cases[] = {
        {"904 whole word, not inside a longer name",
         {"SELECT * FROM EMP X", "WHERE EMPNO20 = 1 OR X.EMPNO2 = 1"}, 0, 1, ora904, K::Text, 1,
         23, 6},
        {"904 qualified name from the message",
         {"SELECT X.EMPNO20, x.empno2", "FROM EMP X"}, 0, 1,
         "ORA-00904: \"X\".\"EMPNO2\": invalid identifier", K::Text, 0, 18, 8},
        {"904 quoted column name is found inside its quotes",
         {"SELECT \"Sal\" FROM EMP"}, 0, 0, "ORA-00904: \"Sal\": invalid identifier", K::Text,
         0, 8, 3},
        {"904 only within the statement's rows",
         {"SELECT EMPNO2 FROM A", "SELECT EMPNO2 FROM B"}, 1, 1, ora904, K::Text, 1, 7, 6},
        {"904 not found selects the rows", {"SELECT EMPNO20 FROM EMP"}, 0, 0, ora904, K::Rows},
        {"904 without a name (older servers) selects the rows", {"SELECT X FROM EMP"}, 0, 0,
         "ORA-00904: invalid column name", K::Rows},
        {"942 the missing name after the comma, not the start of a longer one",
         {"SELECT * FROM EMPLOYEE, EMPX"}, 0, 0, ora942, K::Text, 0, 24, 4},
        {"942 a view is no missing table", {"SELECT * FROM EMP_V V, NOPE N"}, 0, 0, ora942,
         K::Text, 0, 23, 4},
        {"942 a synonym is no missing table",
         {"SELECT *", "  FROM E_SYN S,", "       PUB_SYN P,", "       GONE G"}, 0, 3, ora942,
         K::Text, 3, 7, 4},
        {"942 with an owner",
         {"SELECT * FROM HR.JOBS J, HR.JOBS_V V, HR.PUB_SYN P"}, 0, 0, ora942, K::Text, 0, 38,
          10},
        {"942 quoted mixed-case name exists", {"SELECT * FROM \"Mixed\", \"MIXED\""}, 0, 0,
         ora942, K::Text, 0, 23, 7},
        {"942 names over a database link are not asked",
         {"SELECT * FROM EMP@REMOTE R, NOPE"}, 0, 0, ora942, K::Text, 0, 28, 4},
        {"942 a name in a comment is not the culprit",
         {"SELECT * -- FROM GHOST", "FROM NOPE"}, 0, 1, ora942, K::Text, 1, 5, 4},
        {"942 a division is no statement end",
         {"SELECT SAL / 12 MONTHLY FROM NOPE WHERE X = 1"}, 0, 0, ora942, K::Text, 0, 29, 4},
        {"942 a table of a subquery",
         {"SELECT * FROM EMP E", " WHERE E.X IN ( SELECT Y FROM NOPE N )"}, 0, 1, ora942,
         K::Text, 1, 30, 4},
        {"942 every table exists: selection stays", {"SELECT * FROM EMP, DEPT, DUAL"}, 0, 0,
         ora942, K::Keep},
        {"942 refused statement selects the rows",
         {"SELECT A FROM EMP UNION SELECT B FROM NOPE"}, 0, 0, ora942, K::Rows},
        {"942 refused statement, but a missing table found before the refusal",
         {"SELECT A FROM NOPE N, EMP E UNION SELECT B FROM DEPT"}, 0, 0, ora942, K::Text, 0, 14,
         4},
        {"942 quoted lower-case name", {"SELECT * FROM \"nope\""}, 0, 0, ora942, K::Text, 0, 14,
         6},
        {"other errors select the rows unless text is selected", {"SELECT 1/0 FROM DUAL"}, 0,
         0, "ORA-01476: divisor is equal to zero", K::RowsUnlessSelected},
        {"rows beyond the text are ignored", {"SELECT * FROM NOPE"}, 0, 9, ora942, K::Text, 0,
         14, 4},
    };
    for (const LocateCase &c : cases) {
        SCOPED_TRACE(c.name);
        Catalog catalog = standardCatalog();
        TvnQueryDictionary dict(
            [&](const QString &sql, const QList<TvnQueryDictionary::Bind> &binds) {
                return catalog.run(sql, binds);
            });
        const TvnErrorPlace place = FindSQLErrorPlace(c.lines, c.first, c.last,
                                                      QString::fromUtf8(c.error),
                                                      QStringLiteral("SCOTT"), dict);
        EXPECT_EQ(place.kind, c.kind);
        if (c.kind == K::Text) {
            EXPECT_EQ(place.row, c.row);
            EXPECT_EQ(place.column, c.column);
            EXPECT_EQ(place.length, c.length);
        }
    }
}

TEST(LocateSQLError, AsksTablesThenObjectsWithNormalisedNames)
{
    Catalog catalog = standardCatalog();
    TvnQueryDictionary dict([&](const QString &sql, const QList<TvnQueryDictionary::Bind> &b) {
        return catalog.run(sql, b);
    });
    FindSQLErrorPlace({"SELECT * FROM emp, hr.jobs_v, \"Mixed\", x@link, missing;"}, 0, 0,
                      QString::fromUtf8(ora942), QStringLiteral("SCOTT"), dict);
    EXPECT_EQ(catalog.asked,
              (QStringList{"T SCOTT EMP", "T HR JOBS_V", "O HR JOBS_V", "T SCOTT Mixed",
                           "T SCOTT MISSING", "P SCOTT MISSING"}));
}

TEST(LocateSQLError, DictionaryErrorsReachTheCaller)
{
    Catalog catalog = standardCatalog();
    catalog.failing = true;
    TvnQueryDictionary dict([&](const QString &sql, const QList<TvnQueryDictionary::Bind> &b) {
        return catalog.run(sql, b);
    });
    EXPECT_THROW(FindSQLErrorPlace({"SELECT * FROM EMP"}, 0, 0, QString::fromUtf8(ora942),
                                   QStringLiteral("SCOTT"), dict),
                 std::runtime_error);
}

// The editor side: what the placement selects in a TvnMemo.
class LocateInMemo : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { sqltexttest::StartWidgetApp(); }
    static void TearDownTestSuite() { sqltexttest::EndWidgetApp(); }

    void locate(const QString &error)
    {
        Catalog catalog = standardCatalog();
        TvnQueryDictionary dict(
            [&](const QString &sql, const QList<TvnQueryDictionary::Bind> &b) {
                return catalog.run(sql, b);
            });
        LocateSQLError(&memo, dict, QStringLiteral("SCOTT"), 1, 2, error);
    }

    TvnMemo memo;
};

TEST_F(LocateInMemo, SelectsTheWordRowsOrKeepsTheSelection)
{
    memo.setText(
        QStringLiteral("-- 日本語のコメント\r\nSELECT * FROM EMP E,\r\n  NOPE N WHERE E.X = 1"));

    locate(QString::fromUtf8(ora942));
    EXPECT_EQ(memo.selectedText(), QStringLiteral("NOPE"));

    memo.clearSelection();
    locate(QStringLiteral("ORA-00904: \"E\".\"X\": invalid identifier"));
    EXPECT_EQ(memo.selectedText(), QStringLiteral("E.X"));

    memo.clearSelection();
    locate(QStringLiteral("ORA-01722: invalid number"));
    EXPECT_EQ(memo.selectedText(),
              QStringLiteral("SELECT * FROM EMP E,\r\n  NOPE N WHERE E.X = 1"));

    memo.SetCaretPos(1, 0);
    memo.selectForward(6);
    locate(QStringLiteral("ORA-01722: invalid number"));
    EXPECT_EQ(memo.selectedText(), QStringLiteral("SELECT"));
}

} // namespace
