/*
 * Checks the support report and the help router. The report tests start from a fixed set of facts,
 * render them as labelled lines under three headings, and try empty and multi-entry fields; one
 * test collects real facts from this process. The help tests point THTMLHelp at a temporary folder
 * and replace its page opener, popup shower and message boxes with recorders. They then check
 * which page or popup each help command produces and that failures become messages. Topic pages
 * are also looked up in the source tree through TEST_DATA_DIR.
 */
#include "main/fsupport.h"
#include "main/vnhhelp.h"

#include "common/vnmsg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vn;

namespace
{

// These are the facts every report test starts from; each test clears or replaces only the field
// it is about.
TvnSupportFacts facts()
{
    TvnSupportFacts f;
    f.Version = u"11.0.1"_qs;
    f.ProgramPath = u"/opt/Varnolt/bin/varnolt"_qs;
    f.OracleHome = u"/opt/oracle/Client"_qs;
    f.ClientLibrary = u"/opt/oracle/Client/lib/libclntsh.so"_qs;
    f.TNSNames = u"/opt/oracle/Client/network/admin/tnsnames.ora"_qs;
    f.OperatingSystem = u"Debian GNU/Linux 12 (bookworm) (kernel: linux 6.1.0)"_qs;
    f.UserRights = u"tester (root以外)"_qs;
    f.Path = u"/usr/bin"_qs;
    return f;
}

TEST(SupportReport, LinesInOrder)
{
    // Each heading after the first starts with CRLF, so the joined report has a blank line between
    // sections.
    const QStringList expected{
        u"【Varnolt情報】"_qs,
        u"  バージョン         : 11.0.1"_qs,
        u"  プログラムのパス   : /opt/Varnolt/bin/varnolt"_qs,
        u"\r\n【Oracle情報】"_qs,
        u"  Oracleホーム       : /opt/oracle/Client"_qs,
        u"  libclntsh.soのパス : /opt/oracle/Client/lib/libclntsh.so"_qs,
        u"  tnsnames.oraのパス : /opt/oracle/Client/network/admin/tnsnames.ora"_qs,
        u"\r\n【OS情報】"_qs,
        u"  OS                 : Debian GNU/Linux 12 (bookworm) (kernel: linux 6.1.0)"_qs,
        u"  ユーザ権限         : tester (root以外)"_qs,
        u"  PATH環境変数       : /usr/bin"_qs,
    };
    EXPECT_EQ(SupportReportLines(facts()), expected);
}

TEST(SupportReport, WithoutOracleTheFileLinesAreBareLabels)
{
    // Pass 0 clears the Oracle home and pass 1 the client library. Either one empties both file
    // lines, so the known tnsnames path is left out as well.
    for (int missing = 0; missing < 2; ++missing) {
        TvnSupportFacts f = facts();
        (missing == 0 ? f.OracleHome : f.ClientLibrary).clear();
        const QStringList lines = SupportReportLines(f);
        EXPECT_EQ(lines[5], u"  libclntsh.soのパス : "_qs);
        EXPECT_EQ(lines[6], u"  tnsnames.oraのパス : "_qs);
    }
}

TEST(SupportReport, PathEntriesOnLinesOfTheirOwn)
{
    // Each PATH entry after the first goes on its own line behind 23 spaces.
    const QString indent(23, u' ');
    struct Case
    {
        QString path;
        QStringList tail;
    } cases[] = {
        {u"/usr/bin"_qs, {u"  PATH環境変数       : /usr/bin"_qs}},
        {u"/a:/b:/c"_qs,
         {u"  PATH環境変数       : /a"_qs, indent + u"/b"_qs, indent + u"/c"_qs}},
        // A trailing separator leaves a last line of the indent alone.
        {u"/a:"_qs, {u"  PATH環境変数       : /a"_qs, indent}},
        {QString(), {u"  PATH環境変数       : "_qs}},
    };
    for (const Case &c : cases) {
        TvnSupportFacts f = facts();
        f.Path = c.path;
        const QStringList lines = SupportReportLines(f);
        // mid(10) is the PATH line and any continuation lines after it.
        EXPECT_EQ(lines.mid(10), c.tail) << c.path.toStdString();
    }
}

TEST(SupportReport, OperatingSystemAndUserLines)
{
    // The name is followed by "(kernel: type version)". Without a name only the kernel type and
    // version remain, and with nothing known the text is Unknown.
    EXPECT_EQ(OperatingSystemText(u"Debian GNU/Linux 12 (bookworm)"_qs, u"linux"_qs, u"6.1.0"_qs),
              u"Debian GNU/Linux 12 (bookworm) (kernel: linux 6.1.0)"_qs);
    EXPECT_EQ(OperatingSystemText(QString(), u"linux"_qs, u"6.1.0"_qs), u"linux 6.1.0"_qs);
    EXPECT_EQ(OperatingSystemText(u"Alpine"_qs, QString(), QString()), u"Alpine"_qs);
    EXPECT_EQ(OperatingSystemText(QString(), QString(), QString()), u"Unknown"_qs);
    // The root flag picks the suffix in parentheses; an empty user name gives Unknown.
    EXPECT_EQ(UserRightsText(u"root"_qs, true), u"root (root)"_qs);
    EXPECT_EQ(UserRightsText(u"tester"_qs, false), u"tester (root以外)"_qs);
    EXPECT_EQ(UserRightsText(QString(), false), u"Unknown"_qs);
}

TEST(SupportReport, CollectedFactsDescribeThisProcess)
{
    const TvnSupportFacts f = CollectSupportFacts();
    // PATH is compared with the environment decoded as local 8-bit text. The other facts depend on
    // the host, so only their being non-empty is checked.
    EXPECT_EQ(f.Path, QString::fromLocal8Bit(qgetenv("PATH")));
    EXPECT_FALSE(f.OperatingSystem.isEmpty());
    EXPECT_FALSE(f.UserRights.isEmpty());
}

// --- Help routing ------------------------------------------------------------------

QString helpSource()
{
    // The help pages live in the source tree, two folders up from TEST_DATA_DIR.
    return QString::fromUtf8(TEST_DATA_DIR) + QStringLiteral("/../../src/main/help/");
}

TEST(HelpRouting, TopicsOfTheKnownWindowsExist)
{
    // Each of these contexts must map to a page file present in the source help folder.
    for (int context : {100, 200, 50700, 50800}) {
        const QString page = HelpTopicPage(context);
        ASSERT_FALSE(page.isEmpty()) << context;
        EXPECT_TRUE(QFile::exists(helpSource() + page)) << page.toStdString();
    }
    EXPECT_TRUE(QFile::exists(helpSource() + u"index.html"_qs));
    EXPECT_TRUE(HelpTopicPage(12345).isEmpty());
    // The default popup topic is there for every control without one.
    EXPECT_FALSE(HelpPopupText(helpSource() + u"cshelp.txt"_qs, 0).isEmpty());
}

TEST(HelpRouting, PopupTextByTopic)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(u"cshelp.txt"_qs));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file mixes CRLF and LF line ends. A topic's text is the lines after its .topic line up
    // to the next one, joined with LF and without the trailing blank line.
    f.write(".topic 10\r\nfirst\r\nsecond\r\n\r\n.topic 20\nother\n");
    f.close();
    EXPECT_EQ(HelpPopupText(f.fileName(), 10), u"first\nsecond"_qs);
    EXPECT_EQ(HelpPopupText(f.fileName(), 20), u"other"_qs);
    // An unknown topic and a missing file both give an empty string.
    EXPECT_TRUE(HelpPopupText(f.fileName(), 30).isEmpty());
    EXPECT_TRUE(HelpPopupText(dir.filePath(u"missing.txt"_qs), 10).isEmpty());
}

// Records what THTMLHelp would show instead of showing it. opened holds the file names given to
// the page opener, popups holds the popup texts, and messages holds the message box texts.
// openSucceeds sets what the opener reports.
class HelpCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile popupFile(dir.filePath(u"cshelp.txt"_qs));
        ASSERT_TRUE(popupFile.open(QIODevice::WriteOnly));
        // Only topic 4711 is in this popup file.
        popupFile.write(".topic 4711\nThe popup.\n");
        popupFile.close();
        // The opener is replaced by a recorder, so no page file has to exist in the folder.
        help.SetHelpFile(dir.filePath(u"index.html"_qs));
        help.SetPageOpener([this](const QString &file) {
            opened << QFileInfo(file).fileName();
            return openSucceeds;
        });
        help.SetPopupShower([this](const QPoint &pos, const QString &text) {
            popups << text;
            popupPos = pos;
        });
    }
    QTemporaryDir dir;
    THTMLHelp help;
    QStringList opened, popups, messages;
    QPoint popupPos;
    bool openSucceeds = true;
    // Every message box is answered with IDOK at once and its text recorded, so failures can be
    // counted without a dialog.
    ScopedMessageBoxAnswers answers{[this](const MessageBoxRequest &r) {
        messages << r.text;
        return MessageBoxAnswer{IDOK, {}};
    }};
};

TEST_F(HelpCommands, RouteByCommand)
{
    struct Case
    {
        int command;
        qintptr data;
        QStringList opened;
        QStringList popups;
    } cases[] = {
        {THTMLHelp::HELP_CONTEXT, 100, {u"main.html"_qs}, {}},
        {THTMLHelp::HELP_CONTEXT, 200, {u"logon.html"_qs}, {}},
        {THTMLHelp::HELP_CONTENTS, 0, {u"index.html"_qs}, {}},
        {THTMLHelp::HELP_FINDER, 0, {u"index.html"_qs}, {}},
        {THTMLHelp::HELP_CONTEXTPOPUP, 50800, {u"ddlpreview.html"_qs}, {}},
        // A context without a page falls back to the popup text.
        {THTMLHelp::HELP_CONTEXTPOPUP, 4711, {}, {u"The popup."_qs}},
        {99, 100, {}, {}},
    };
    // An unknown command such as 99 opens nothing, yet HelpCommand still returns true, and no case
    // produces a message.
    for (const Case &c : cases) {
        opened.clear();
        popups.clear();
        EXPECT_TRUE(help.HelpCommand(c.command, c.data));
        EXPECT_EQ(opened, c.opened) << c.command << " " << c.data;
        EXPECT_EQ(popups, c.popups) << c.command << " " << c.data;
    }
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(HelpCommands, PopupAtTheLastPosition)
{
    // x is packed in the low 16 bits and y in the high 16, so 300 | (120 << 16) gives (300, 120).
    help.HelpCommand(THTMLHelp::HELP_SETPOPUP_POS, qintptr(300 | (120 << 16)));
    EXPECT_EQ(help.PopupPosition(), QPoint(300, 120));
    help.HelpCommand(THTMLHelp::HELP_CONTEXTPOPUP, 4711);
    // The popup shown next is placed at the stored position.
    EXPECT_EQ(popupPos, QPoint(300, 120));
}

TEST_F(HelpCommands, FailuresAreShownNotThrown)
{
    // With the opener failing, each of the four commands below shows one message. messages[0]
    // names index.html, and messages[2] names the context 31337, which has no page.
    openSucceeds = false;
    EXPECT_NO_THROW(help.HelpCommand(THTMLHelp::HELP_CONTENTS, 0));
    EXPECT_NO_THROW(help.HelpCommand(THTMLHelp::HELP_CONTEXT, 100));
    EXPECT_NO_THROW(help.HelpCommand(THTMLHelp::HELP_CONTEXT, 31337));
    EXPECT_NO_THROW(help.HelpCommand(THTMLHelp::HELP_CONTEXTPOPUP, 31337));
    ASSERT_EQ(messages.size(), 4);
    EXPECT_TRUE(messages[0].contains(u"index.html"_qs));
    EXPECT_TRUE(messages[2].contains(u"31337"_qs));
}

TEST_F(HelpCommands, OtherHelpFilesAreLeftToTheApplication)
{
    // With a .chm help file, HelpCommand returns false, opens nothing and shows no message.
    help.SetHelpFile(dir.filePath(u"varnolt.chm"_qs));
    EXPECT_FALSE(help.HelpCommand(THTMLHelp::HELP_CONTENTS, 0));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

} // namespace
