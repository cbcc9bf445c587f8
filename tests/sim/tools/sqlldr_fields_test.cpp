// A record's fields as the loader delimits them, on the paths the loads
// through the program do not reach: enclosures without a terminator, blanks
// preserved for one field, terminators of more than one character, and
// CHAR(n) counted in the data file's bytes.

#include "sqlldr/sqlldr_fields.h"

#include <gtest/gtest.h>

using namespace vnsim::tools;

namespace
{

// The fields joined by "|" (NULL as "~", a field the record lacks as "-"),
// or "column: reason" when the record is refused.
std::string fields(const std::string &control, const std::string &record,
                   const std::function<size_t(const std::string &)> &bytes =
                       [](const std::string &v) { return v.size(); })
{
    const ControlFile cf = parseControlFile(control);
    RecordFields out;
    FieldError error;
    if (!splitRecord(cf, record, bytes, out, error))
        return error.column + ": " + error.why;
    std::string text;
    for (size_t i = 0; i < out.values.size(); ++i)
        text += (i ? "|" : "") + (!out.present[i] ? std::string("-") : out.values[i] ? *out.values[i] : "~");
    return text;
}

TEST(SqlldrFields, DelimitersEndFieldsAsDocumented)
{
    const struct {
        const char *clauses, *record, *expected;
    } cases[] = {
        // enclosures alone: whitespace between them, nothing else
        {"FIELDS ENCLOSED BY '\"'", "\"a\"  \"b\"\t\"c\"", "a|b|c"},
        {"FIELDS ENCLOSED BY '\"'", "\"a\",\"b\",\"c\"", "B: Initial enclosure character not found"},
        {"FIELDS ENCLOSED BY '<' AND '>'", "<a>><b", "A: Logical record ended - second enclosure character not present"},
        // blanks preserved: kept before an unenclosed value, dropped before a quote
        {"PRESERVE BLANKS FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'", "  \"a\"  ,  b ,   ",
         "a|  b |   "},
        // a terminator of two characters, and a value holding one of them
        {"FIELDS TERMINATED BY '||'", "a|b||||c", "a|b|~|c"},
        // WHITESPACE: runs of any whitespace, none at the end making a field
        {"FIELDS TERMINATED BY WHITESPACE", " a \f b \r", "a|b|-"},
        {"FIELDS TERMINATED BY WHITESPACE OPTIONALLY ENCLOSED BY '\"'", "\"a b\"", "a b|-|-"},
        // the record ends after an enclosure: the next field is not there
        {"FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'", "\"a\"  ", "a|-|-"},
        // but after a terminator it is, empty
        {"FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'", "\"a\" ,", "a|~|-"},
    };
    for (const auto &c : cases) {
        std::string clauses = c.clauses;
        std::string head = "LOAD DATA APPEND ";
        if (clauses.rfind("PRESERVE BLANKS ", 0) == 0) {
            head += "PRESERVE BLANKS ";
            clauses.erase(0, 16);
        }
        EXPECT_EQ(fields(head + "INTO TABLE t " + clauses + " TRAILING NULLCOLS (a, b, c)", c.record),
                  c.expected)
            << c.clauses << " / " << c.record;
    }
}

TEST(SqlldrFields, AFieldsOwnDelimitersAndBlanksOverrideTheFieldsClause)
{
    const std::string control =
        "LOAD DATA PRESERVE BLANKS INTO TABLE t FIELDS TERMINATED BY X'09' OPTIONALLY ENCLOSED BY "
        "'\"' TRAILING NULLCOLS (a NO PRESERVE BLANKS, b ENCLOSED BY '(' AND ')' TERMINATED BY ';', c)";
    EXPECT_EQ(fields(control, "\t\t\"x\"\t(y);  z\t"), "x|y|  z");
    // C's blanks are preserved: a tab where C starts is its terminator
    EXPECT_EQ(fields(control, "x\t(y);\tz"), "x|y|~");
    EXPECT_EQ(fields(control, "1\ty;z"), "B: Initial enclosure character not found")
        << "B's enclosure is not optional";
}

// Fields at fixed places: POSITION(start:end) or (start-end), POSITION(*+n)
// after the previous field, and without a FIELDS clause a field's length or
// POSITION(start) with it; trailing blanks go, leading ones stay.
TEST(SqlldrFields, PositionsAndLengthsReadFixedFields)
{
    const struct {
        const char *clauses, *fields, *record, *expected;
    } cases[] = {
        {"", "(a POSITION(1:4), b POSITION(6-10), c POSITION(12:13))", "7369 SMITH 20", "7369|SMITH|20"},
        {"", "(a POSITION(1:4), b POSITION(6:15), c POSITION(17:18))", "7369  AL   x      ", "7369| AL   x|~"},
        // a record that ends early: the field there is cut, the one after it absent
        {"TRAILING NULLCOLS", "(a POSITION(1:4), b POSITION(6:15), c POSITION(17:18))", "7369 JO", "7369|JO|-"},
        {"", "(a POSITION(1:4), b POSITION(6:15), c POSITION(17:18))", "7369 JO",
         "C: Column not found before end of logical record (use TRAILING NULLCOLS)"},
        // lengths alone follow each other; POSITION(*+n) skips n bytes
        {"", "(a CHAR(2), b CHAR(3), c POSITION(*+1) CHAR(2))", "abcde fg", "ab|cde|fg"},
        // fields out of order
        {"", "(a POSITION(5:6), b POSITION(1:3), c POSITION(4))", "xyz!42", "42|xyz|!"},
        // with a FIELDS clause a field at a POSITION with an end is fixed, the
        // others delimited from where it ends
        {"FIELDS TERMINATED BY ','", "(a POSITION(1:2), b, c)", "10x,y", "10|x|y"},
        // blanks preserved
        {"PRESERVE BLANKS", "(a POSITION(1:3), b POSITION(4:6))", " a    ", " a |   "},
    };
    for (const auto &c : cases) {
        std::string clauses = c.clauses;
        std::string head = "LOAD DATA APPEND ";
        if (clauses.rfind("PRESERVE BLANKS", 0) == 0) {
            head += "PRESERVE BLANKS ";
            clauses.clear();
        }
        EXPECT_EQ(fields(head + "INTO TABLE t " + clauses + " " + c.fields, c.record), c.expected)
            << c.fields << " / " << c.record;
    }
    // positions count the data file's bytes: two per character here
    const auto shiftJis = [](const std::string &v) { return v.size() / 3 * 2; };
    EXPECT_EQ(fields("LOAD DATA INTO TABLE t (a POSITION(1:4), b POSITION(5:6))", "日本語", shiftJis),
                     "日本|語");
    EXPECT_THROW(parseControlFile("LOAD DATA INTO TABLE t (a POSITION(4:2))"), ControlError);
}

// A control file naming two data files is refused rather than loading one.
TEST(SqlldrFields, ASecondInfileIsRefused)
{
    EXPECT_THROW(parseControlFile("LOAD DATA INFILE 'a.dat' INFILE 'b.dat' INTO TABLE t (a)"), ControlError);
    EXPECT_EQ(parseControlFile("LOAD DATA INFILE 'a.dat' INTO TABLE t (a)").infile, "a.dat");
}

// CHAR(n) counts the bytes the value has in the data file, not in UTF-8.
TEST(SqlldrFields, CharLengthCountsTheDataFilesBytes)
{
    const std::string control =
        "LOAD DATA INTO TABLE t FIELDS TERMINATED BY ',' TRAILING NULLCOLS (a CHAR(4), b)";
    const auto doubled = [](const std::string &v) { return 2 * v.size(); };
    EXPECT_EQ(fields(control, "ab,c", doubled), "ab|c");
    EXPECT_EQ(fields(control, "abc,d", doubled), "A: Field in data file exceeds maximum length");
    // three characters of three UTF-8 bytes each, two bytes each in the file
    const auto shiftJis = [](const std::string &v) { return v.size() / 3 * 2; };
    EXPECT_EQ(fields(control, "日本,x", shiftJis), "日本|x");
    EXPECT_EQ(fields(control, "日本語,x", shiftJis), "A: Field in data file exceeds maximum length");
}

} // namespace
