// The text side of the queries: the scan for parameter markers, the table
// after FROM and the ORDER position, and the clean-up of the program's query.

#include "access/odoraQuery.h"
#include "access/odoraSQLText.h"

#include <gtest/gtest.h>

using namespace vn::access;

namespace
{

QStringList names(const QString &text, bool byName)
{
    TOciParams params;
    // The third argument is true here and false in every scan that passes a null list; byName
    // decides whether markers that differ only in letter case are merged into one entry.
    OCIScanSQL(&params, text, true, byName);
    // Each name the scanner found, in list order, gets a trailing "!" when it is flagged case
    // sensitive, so a single string checks both the name and the flag.
    QStringList out;
    for (int i = 0; i < params.Count(); ++i)
        out << params.Items(i)->Name() + (params.Items(i)->IsCaseSensitive() ? "!" : "");
    return out;
}

// Unquoted names come back upper-cased, and a quoted name keeps its case with the flag set.
// Markers inside string literals, quoted names, line and block comments, and q-quotes (with any
// delimiter, N prefix included) are not parameters.
TEST(QueryScan, ParameterMarkers)
{
    struct Case {
        const char *text;
        bool byName;
        QStringList expected;
    } cases[] = {
        {"select * from t where a = :0 and b = :12", true, {"0", "12"}},
        {"begin :x := 1; end;", true, {"X"}},
        {"begin x := :y; end;", true, {"Y"}},
        {"select :A, :a from dual", true, {"A"}},
        {"select :A, :a from dual", false, {"A", "A"}},
        {"select ':no' , \":nor\" from dual -- :nope\n where x = :yes", true, {"YES"}},
        {"select /* :skip */ 1 from dual where y = :\"MixCase\"", true, {"MixCase!"}},
        {"select :v$1, :a_b#, :日本 from dual", true, {"V$1", "A_B#", "日本"}},
        {"select 1 from dual", true, {}},
        // A q-quote may hold apostrophes: nothing in it is a marker.
        {"select q'[it's :no]', Nq'{'':nor}' from dual where x = :yes", true, {"YES"}},
        {"select q'!a:b'c!' || :z from dual", true, {"Z"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(QString::fromUtf8(c.text), c.byName), c.expected) << c.text;
}

// The table is the first item after the FROM outside literals. A subquery in parentheses is kept
// whole, and only the first table of a comma list is kept. The order value is -1 without ORDER BY,
// and otherwise the position of "order" counted from 1. For example, "select * from \"Sc\".\"Emp\"
// " takes 25 characters, so "order" starts at 26.
TEST(QueryScan, TableNameAndOrderBy)
{
    struct Case {
        const char *text;
        const char *table;
        int order;
    } cases[] = {
        {"select * from scott.emp e where 1=1", "scott.emp", -1},
        {"select * from (select 1 from dual) x", "(select 1 from dual)", -1},
        {"select * from \"Sc\".\"Emp\" order by 1", "\"Sc\".\"Emp\"", 26},
        {"select * from orders", "orders", -1},
        {"select * from t\norder by id", "t", 17},
        {"select a, b from t, u", "t", -1},
        {"select 'from x' from y", "y", -1},
    };
    for (const Case &c : cases) {
        // A null parameter list is allowed when only the table name, the ORDER position or the
        // processed text is wanted.
        const TOCISQLScan s = OCIScanSQL(nullptr, QString::fromUtf8(c.text), false, true);
        EXPECT_EQ(s.tableName, QString::fromUtf8(c.table)) << c.text;
        EXPECT_EQ(s.orderByPos, c.order) << c.text;
    }
}

// In the processed text, a CR outside literals and quoted names becomes a blank, so offsets are
// unchanged. This includes a CR inside a "--" comment, which is not protected the way literals
// are.
TEST(QueryScan, CarriageReturnsBecomeBlanks)
{
    const TOCISQLScan s = OCIScanSQL(nullptr, "select 1\r\nfrom dual", false, true);
    EXPECT_EQ(s.processed, QString("select 1 \nfrom dual"));
    // A literal's or a quoted name's value keeps its CR.
    const TOCISQLScan lit =
        OCIScanSQL(nullptr, "select 'a\r\nb' \"c\r\" from dual -- x\r\n", false, true);
    EXPECT_EQ(lit.processed, QString("select 'a\r\nb' \"c\r\" from dual -- x \n"));
}

// One final ";" is dropped from plain statements such as select, create table and create view. It
// is kept after PL/SQL units: begin, declare, a <<label>>, and create procedure, package, type or
// java source. A column named TYPE or FUNCTION, or a CASE...END, does not make a statement a unit.
// Outside literals, CRLF becomes LF and trailing blank lines collapse to one line break. Blanks
// and comments after the dropped ";" stay as they are.
TEST(QueryText, CleanUp)
{
    struct Case {
        const char *in;
        const char *out;
    } cases[] = {
        {"select * from dual;", "select * from dual"},
        {"select * from dual;\r\n", "select * from dual\n"},
        {"select * from dual;\n\n\n", "select * from dual\n"},
        {"select * from dual;;", "select * from dual;"},
        {"begin null; end;", "begin null; end;"},
        {"  -- a block\nDECLARE x number; begin null; end;",
         "  -- a block\nDECLARE x number; begin null; end;"},
        {"create or replace procedure p is begin null; end;",
         "create or replace procedure p is begin null; end;"},
        {"CREATE PACKAGE BODY p AS END;", "CREATE PACKAGE BODY p AS END;"},
        {"create  type t as object (a number);", "create  type t as object (a number);"},
        {"CREATE TABLE T (ID NUMBER, TYPE VARCHAR2(10));",
         "CREATE TABLE T (ID NUMBER, TYPE VARCHAR2(10))"},
        {"create table p (procedure_name varchar2(30), function varchar2(1));",
         "create table p (procedure_name varchar2(30), function varchar2(1))"},
        {"select case when 1=1 then 1 end from dual where x = case y when 1 then 2 END;",
         "select case when 1=1 then 1 end from dual where x = case y when 1 then 2 END"},
        {"update t set a = 1", "update t set a = 1"},
        {"<<l>> begin null; end;", "<<l>> begin null; end;"},
        {"create or replace and compile java source named x as class X {};",
         "create or replace and compile java source named x as class X {};"},
        {"create or replace view v as select 1 x from dual;",
         "create or replace view v as select 1 x from dual"},
        {"create or", "create or"},
        {";", ""},
        {"", ""},
        // The final ";" with blanks or line breaks after it.
        {"select * from dual;  \r\n\r\n", "select * from dual  \n"},
        {"select * from dual ; \t", "select * from dual  \t"},
        {"select ';' from dual", "select ';' from dual"},
        {"select 1 from dual -- a;", "select 1 from dual -- a;"},
        {"select 1 from dual; -- done\n/* end */\n", "select 1 from dual -- done\n/* end */\n"},
        // Inside literals and quoted names a line break stays as it is.
        {"select 'a\r\nb' from dual;\r\n", "select 'a\r\nb' from dual\n"},
        {"select q'[it's\r\n]', \"x\r\ny\" from t -- c's\r\n", "select q'[it's\r\n]', \"x\r\ny\" from t -- c's\n"},
        {"begin x := 'a\r\nb'; end;\r\n", "begin x := 'a\r\nb'; end;\n"},
    };
    // The input text is echoed so a failing case can be found among the many.
    for (const Case &c : cases)
        EXPECT_EQ(OCICleanSQLText(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

} // namespace
