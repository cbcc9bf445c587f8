// What the session and lock monitors decide from plain values: command
// names, program names, the kill statement, the colours of a row, and the
// deadlock reports read from alert logs; what a tool's list says when the
// server refused it.
#include "admin/flock.h"
#include "admin/vnsessions.h"
#include "admin/vntoolform.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

namespace
{

struct TextCase
{
    const char *in;
    const char *out;
};
void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << '"' << c.in << '"';
}

class CommandNameTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(CommandNameTest, ShowsOraclesNameOrTheCode)
{
    // CommandName maps a numeric command code to the server's command name.
    EXPECT_EQ(CommandName(QString::fromUtf8(GetParam().in)).toStdString(), GetParam().out);
}

// Codes 0 and the empty text give an empty name. Codes without a name (77, 87, 100, -1) come back
// as the code itself. Code 74's name keeps its trailing blank. Test names are built from the case
// index because the codes are not valid identifiers.
INSTANTIATE_TEST_SUITE_P(Codes, CommandNameTest,
                         ::testing::Values(TextCase{"0", ""}, TextCase{"2", "INSERT"}, TextCase{"3", "SELECT"},
                                           TextCase{"47", "PL/SQL EXECUTE"}, TextCase{"69", "DROP PROCEDURE"},
                                           TextCase{"74", "CREATE MATERIALIZED VIEW "}, TextCase{"77", "77"},
                                           TextCase{"79", "ALTER ROLE"}, TextCase{"87", "87"},
                                           TextCase{"99", "DROP PACKAGE BODY"}, TextCase{"100", "100"},
                                           TextCase{"-1", "-1"}, TextCase{"", ""}),
                         [](const ::testing::TestParamInfo<TextCase> &info) {
                             return "Case" + std::to_string(info.index);
                         });

TEST(SessionHelpers, ProgramFileNameDropsTheFolder)
{
    // The name is what follows the last backslash, slash or drive colon, so "D:app.exe" gives
    // app.exe. A name without any of them, such as a background process label, stays whole, and a
    // null string stays null.
    EXPECT_EQ(ProgramFileName(u"C:\\Program Files\\App\\app.exe"_qs), u"app.exe"_qs);
    EXPECT_EQ(ProgramFileName(u"D:app.exe"_qs), u"app.exe"_qs);
    EXPECT_EQ(ProgramFileName(u"/usr/bin/sqlplus"_qs), u"sqlplus"_qs);
    EXPECT_EQ(ProgramFileName(u"oracle@host (PMON)"_qs), u"oracle@host (PMON)"_qs);
    EXPECT_EQ(ProgramFileName(QString()), QString());
}

TEST(SessionHelpers, KillStatementHasImmediateFrom81)
{
    // Both values are trimmed, so the leading blanks of "      12" are dropped. Release 80000 gets
    // no IMMEDIATE, while 80100 and above do.
    EXPECT_EQ(KillSessionStatement(u"      12"_qs, u"345"_qs, 80000), u"ALTER SYSTEM KILL SESSION '12,345'"_qs);
    EXPECT_EQ(KillSessionStatement(u"12"_qs, u" 345 "_qs, 80100),
              u"ALTER SYSTEM KILL SESSION '12,345' IMMEDIATE"_qs);
    // A quote in a value stays inside the literal.
    EXPECT_EQ(KillSessionStatement(u"1'"_qs, u"2"_qs, 100000), u"ALTER SYSTEM KILL SESSION '1'',2' IMMEDIATE"_qs);
}

TEST(SessionHelpers, SessionTypeConditionByTheButtons)
{
    // With one button set, the condition follows the given connector and optional alias prefix.
    // With both set there is no filter, so the result is a null string.
    EXPECT_EQ(SessionTypeCondition(true, false, u" WHERE "_qs), u" WHERE TYPE = 'USER'"_qs);
    EXPECT_EQ(SessionTypeCondition(false, true, u" AND "_qs, u"C."_qs), u" AND C.TYPE = 'BACKGROUND'"_qs);
    EXPECT_EQ(SessionTypeCondition(true, true, u" WHERE "_qs), QString());
}

TEST(SessionHelpers, RowColours)
{
    // An invalid QColor means the row keeps its default colour. A row that is neither own nor
    // active has no colour set at all.
    const TSessionRowColors plain = SessionRowColors(false, false);
    EXPECT_FALSE(plain.caption.isValid() || plain.status.isValid() || plain.other.isValid());
    const TSessionRowColors own = SessionRowColors(true, false);
    EXPECT_EQ(own.caption, QColor(Qt::blue));
    EXPECT_EQ(own.other, QColor(Qt::blue));
    // An own active session turns its caption and status red, while its other cells stay blue.
    // Active without own leaves the other cells uncoloured.
    const TSessionRowColors ownActive = SessionRowColors(true, true);
    EXPECT_EQ(ownActive.caption, QColor(Qt::red));
    EXPECT_EQ(ownActive.status, QColor(Qt::red));
    EXPECT_EQ(ownActive.other, QColor(Qt::blue));
    EXPECT_FALSE(SessionRowColors(false, true).other.isValid());

    // The flag order is not shown here. The first case colours only the lock type red. The second
    // turns the held cell red and the type and caption blue.
    const TLockRowColors blocking = LockRowColors(false, true, false);
    EXPECT_EQ(blocking.type, QColor(Qt::red));
    EXPECT_FALSE(blocking.held.isValid());
    const TLockRowColors ownWaiting = LockRowColors(true, false, true);
    EXPECT_EQ(ownWaiting.held, QColor(Qt::red));
    EXPECT_EQ(ownWaiting.type, QColor(Qt::blue));
    EXPECT_EQ(ownWaiting.caption, QColor(Qt::blue));
}

TEST(AlertLog, DeadlockReportsWithTheirDatesAndTraceFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"alert_orcl.log"_qs);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Only lines beginning "ORA-00060: Deadlock detected. More info in file " with exactly one
    // blank count: the lower-case line and the double-spaced line are skipped. Each report takes
    // the date line before it (empty for the first). Its trace file is the text after "in file "
    // with the final full stop removed.
    f.write("ORA-00060: Deadlock detected. More info in file /u/udump/first.trc.\n"
            "Mon Dec 14 10:00:00 2026\n"
            "ORA-00060: Deadlock detected. More info in file /u/udump/orcl_ora_1.trc.\n"
            "Tue Dec 15 11:00:00 2026\n"
            "ORA-00060: Deadlock detected. More info in file /u/a.trc.d/orcl_ora_2.trc.\n"
            "ora-00060: Deadlock detected. More info in file /u/lower.trc.\n"
            "ORA-00060: Deadlock detected.  More info in file /u/spaced.trc.\n"
            "Thread 1 advanced to log sequence 5\n");
    f.close();
    TDeadLockList list;
    ReadAlertLogDeadlocks(path, list);
    // A missing file adds nothing and leaves the three reports already read, so reading appends to
    // the list rather than replacing it.
    ReadAlertLogDeadlocks(dir.filePath(u"missing.log"_qs), list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].DateLine, QString());
    EXPECT_EQ(list[0].TraceFile, u"/u/udump/first.trc"_qs);
    EXPECT_EQ(list[1].DateLine, u"Mon Dec 14 10:00:00 2026"_qs);
    EXPECT_EQ(list[1].TraceFile, u"/u/udump/orcl_ora_1.trc"_qs);
    // Every ".trc." loses its full stop, the one inside the path too.
    EXPECT_EQ(list[2].DateLine, u"Tue Dec 15 11:00:00 2026"_qs);
    EXPECT_EQ(list[2].TraceFile, u"/u/a.trcd/orcl_ora_2.trc"_qs);
}

} // namespace

TEST(ToolLists, ARefusedListSaysWhy)
{
    const QString privilege = u"権限が不足している為、情報を表示する事が出来ません。"_qs;
    const QString gone = u"データベースとの接続が切れている為、情報を表示する事が出来ません。接続し直して下さい。\n\n"_qs;
    // Errors ORA-00942 and ORA-01031 give only the privilege text. ORA-00028, 01012 and 03113 give
    // the lost-connection text followed by the error. Any other error gives a general text, a
    // blank line and the error. Line breaks around the error are trimmed before it is appended.
    const std::pair<QString, QString> cases[] = {
        {u"\nORA-00942: table or view does not exist"_qs, privilege},
        {u"ORA-01031: insufficient privileges"_qs, privilege},
        {u"\nORA-00028: your session has been killed\n"_qs, gone + u"ORA-00028: your session has been killed"_qs},
        {u"ORA-01012: not logged on"_qs, gone + u"ORA-01012: not logged on"_qs},
        {u"ORA-03113: end-of-file on communication channel"_qs,
         gone + u"ORA-03113: end-of-file on communication channel"_qs},
        {u"ORA-04031: unable to allocate 4096 bytes of shared memory"_qs,
         u"情報を表示する事が出来ません。\n\nORA-04031: unable to allocate 4096 bytes of shared memory"_qs},
    };
    for (const auto &[error, said] : cases)
        EXPECT_EQ(ListErrorText(error), said) << error.toStdString();
}
