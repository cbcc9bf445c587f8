// The job blocks and recycle-bin statements from plain values: what reaches
// the server for each edit, with every typed value quoted.
#include "admin/vnjobddl.h"

#include <gtest/gtest.h>

using namespace vn;

namespace
{

QString joinedJobddl(const QStringList &lines)
{
    // Joining with newlines lets a whole block be compared in one expectation.
    return lines.join(u'\n');
}

TEST(JobDdl, SubmitBlockWritesNullsAndTheParseFlag)
{
    TvnJobSubmit job;
    job.What = u"INSERT INTO t VALUES (1)"_qs;
    // With only the code set, the next date and interval are NULL and the parse flag is FALSE. The
    // code gets a semicolon inside its quotes. The closing "/" line ends the block for a script
    // runner, and PUT_LINE prints the new job number.
    EXPECT_EQ(joinedJobddl(JobSubmitBlock(job)), u"DECLARE\n"
                                           "  JOBID BINARY_INTEGER;\n"
                                           "BEGIN\n"
                                           "  DBMS_JOB.SUBMIT(JOBID,\n"
                                           "    'INSERT INTO t VALUES (1);',\n"
                                           "    NULL,\n"
                                           "    NULL,\n"
                                           "    FALSE);\n"
                                           "  DBMS_OUTPUT.PUT_LINE(JOBID);\n"
                                           "END;\n"
                                           "/"_qs);
    job.NextDate = u"2030/01/02 03:04:05"_qs;
    job.Interval = u"SYSDATE + 1 /* 翌日 */"_qs;
    job.NoParse = true;
    // In the block's lines, index 5 holds the next date, 6 the interval and 7 the parse flag.
    // NoParse true turns the flag into TRUE.
    const QStringList lines = JobSubmitBlock(job);
    // The date goes back with the mask it is shown in.
    EXPECT_EQ(lines[5], u"    TO_DATE('2030/01/02 03:04:05', 'yyyy/MM/dd hh24:mi:ss'),"_qs);
    // A date format replaces the default 'yyyy/MM/dd hh24:mi:ss' mask, and the date text passes as
    // typed.
    job.Format.Date = u"dd.MM.yyyy"_qs;
    job.NextDate = u"02.01.2030"_qs;
    EXPECT_EQ(JobSubmitBlock(job)[5], u"    TO_DATE('02.01.2030', 'dd.MM.yyyy'),"_qs);
    // The interval passes verbatim inside quotes, comment and non-ASCII text included.
    EXPECT_EQ(lines[6], u"    'SYSDATE + 1 /* 翌日 */',"_qs);
    EXPECT_EQ(lines[7], u"    TRUE);"_qs);
}

TEST(JobDdl, CodeLiteral)
{
    const struct
    {
        QString what, literal;
    } cases[] = {
        {u"proc_a"_qs, u"'proc_a;'"_qs},
        {u"proc_a;\r\n\r\n  "_qs, u"'proc_a;'"_qs},
        {u"x := 1;\r\ny := 2\r\n"_qs, u"'x := 1;\r\ny := 2;'"_qs},
        {u"log('it''s');"_qs, u"'log(''it''''s'');'"_qs},
        {u"ins('O'Neil')"_qs, u"'ins(''O''Neil'');'"_qs},
        {u"\r\n"_qs, u"''"_qs},
    };
    // Trailing CR, LF and blanks are trimmed. A semicolon is added only when missing, and interior
    // line breaks stay. Every quote is doubled, so an already doubled '' becomes ''''. Text that
    // is only a line break gives the empty literal.
    for (const auto &c : cases)
        EXPECT_EQ(JobCodeLiteral(c.what), c.literal) << c.what.toStdString();
}

TEST(JobDdl, ChangeWritesOneBlockPerChangedValueInOrder)
{
    TvnJobChange interval;
    interval.Interval = u"SYSDATE + 7"_qs;
    // Only the fields that are set produce a block of four lines: BEGIN, the call, END; and "/".
    // The job id is inserted as given, leading blanks included.
    EXPECT_EQ(JobChangeBlocks(u"      12"_qs, interval),
              (QStringList{u"BEGIN"_qs, u"  DBMS_JOB.INTERVAL(      12, 'SYSDATE + 7');"_qs, u"END;"_qs, u"/"_qs}));

    TvnJobChange all;
    all.What = u"a'b"_qs;
    all.Interval = u""_qs;
    all.NextDate = u"2030/01/01 12:00:00"_qs;
    all.Broken = false;
    // The blocks come out as BROKEN, NEXT_DATE, INTERVAL, WHAT whatever order the fields were set
    // in. Four blocks make sixteen lines, with the calls at indices 1, 5, 9 and 13.
    const QStringList lines = JobChangeBlocks(u"3"_qs, all);
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[1], u"  DBMS_JOB.BROKEN(3, FALSE);"_qs);
    EXPECT_EQ(lines[5], u"  DBMS_JOB.NEXT_DATE(3, TO_DATE('2030/01/01 12:00:00', 'yyyy/MM/dd hh24:mi:ss'));"_qs);
    // An empty interval still counts as set and is sent as ''.
    EXPECT_EQ(lines[9], u"  DBMS_JOB.INTERVAL(3, '');"_qs);
    EXPECT_EQ(lines[13], u"  DBMS_JOB.WHAT(3, 'a''b;');"_qs);
    // A change with nothing set writes no lines at all.
    EXPECT_TRUE(JobChangeBlocks(u"3"_qs, {}).isEmpty());
}

TEST(JobDdl, ListCalls)
{
    EXPECT_EQ(JobCall(u"RUN"_qs, u"       7"_qs), u"BEGIN DBMS_JOB.RUN(       7); END;"_qs);
    // The third argument is appended right after the id, so the caller supplies its own comma.
    EXPECT_EQ(JobCall(u"BROKEN"_qs, u"7"_qs, u", TRUE"_qs), u"BEGIN DBMS_JOB.BROKEN(7, TRUE); END;"_qs);
}

TEST(RecycleBinSql, StatementsQuoteWhatTheUserPicked)
{
    // The owner stays bare when it needs no quoting, while the recycle-bin name is always
    // double-quoted.
    EXPECT_EQ(FlashbackTableStatement(u"SCOTT"_qs, u"BIN$abc+/==$0"_qs),
              u"FLASHBACK TABLE SCOTT.\"BIN$abc+/==$0\" TO BEFORE DROP"_qs);
    // An owner with a blank is quoted, and an inner double quote is doubled.
    EXPECT_EQ(FlashbackTableStatement(u"my user"_qs, u"BIN$a\"b==$0"_qs),
              u"FLASHBACK TABLE \"my user\".\"BIN$a\"\"b==$0\" TO BEFORE DROP"_qs);
    // true purges a table and false purges an index, with the same quoting as the flashback
    // statement.
    EXPECT_EQ(PurgeStatement(true, u"SCOTT"_qs, u"BIN$abc+/==$0"_qs), u"PURGE TABLE SCOTT.\"BIN$abc+/==$0\""_qs);
    EXPECT_EQ(PurgeStatement(false, u"SCOTT"_qs, u"BIN$a\"b==$0"_qs), u"PURGE INDEX SCOTT.\"BIN$a\"\"b==$0\""_qs);
    EXPECT_TRUE(RecycleBinQuery(true).endsWith(u"FROM DBA_RECYCLEBIN"_qs));
    // The user's own bin view has no owner column, so the query selects an empty string in its
    // place.
    EXPECT_TRUE(RecycleBinQuery(false).contains(u"'' OWNER"_qs));
    EXPECT_TRUE(RecycleBinQuery(false).endsWith(u"FROM USER_RECYCLEBIN"_qs));
}

} // namespace
