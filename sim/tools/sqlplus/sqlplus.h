#pragma once
// The simulator's SQL*Plus: a command interpreter reading commands from
// scripts and standard input, running SQL and PL/SQL through the OCI door
// and printing results in SQL*Plus's layout.

#include "common/ociclient.h"
#include "sqlplus/sqlplus_numbers.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vnsim::tools {

// Settings of SET that the output depends on.
struct PlusSettings {
    bool echo = false, heading = true, serverOutput = false, termOut = true, verify = true,
         timing = false, define = true, trimOut = true, trimSpool = false, blankLines = false;
    int feedback = 6; // 0 = OFF; n = shown from n rows up
    int autoCommit = 0; // commit after n DML statements or blocks; 0 = OFF
    bool exitCommit = true; // what EXIT does when it says neither COMMIT nor ROLLBACK
    int pageSize = 14, lineSize = 80, numWidth = 10, longWidth = 80, newPage = 1;
    int longChunkSize = 80; // a LONG or LOB column is as wide as this or LONG, the smaller
    int dateWidth = 9; // what the session's date format writes, not a SET
    char defineChar = '&';
    std::optional<char> escape; // SET ESCAPE: a substitution mark after it is text
    std::string nullText;       // SET NULL: what a NULL shows
    std::optional<NumberFormat> numFormat; // SET NUMFORMAT: numbers without a COLUMN model
    std::optional<char> underline = '-';   // SET UNDERLINE; none: OFF
    bool wrap = true;           // SET WRAP OFF cuts a value at its column's width
    // SET RECSEP: a line of RECSEPCHAR after a row whose value wrapped
    // (WRAPPED), after every row (EACH) or never (OFF).
    enum class RecSep { Wrapped, Each, Off } recSep = RecSep::Wrapped;
    char recSepChar = ' ';
    std::optional<char> headSep = '|'; // SET HEADSEP: parts a COLUMN heading into lines
    int arraySize = 15;         // rows a fetch asks for: no effect on what is shown
    std::optional<char> sqlTerminator = ';';   // SET SQLTERMINATOR; none: OFF
    std::optional<char> blockTerminator = '.'; // SET BLOCKTERMINATOR: ends a buffer unrun
    std::optional<char> concat = '.';          // SET CONCAT: ends a variable's name
    std::string suffix = "sql";                // SET SUFFIX: a script name's default extension
    bool autoPrint = false;     // SET AUTOPRINT: a block's bind variables printed after it
    bool showMode = false;      // SET SHOWMODE: a SET lists the old and new values
    // SET AUTOTRACE: after each query and DML statement its plan and its
    // statistics; TRACEONLY fetches a query's rows without showing them.
    enum class Autotrace { Off, On, TraceOnly } autotrace = Autotrace::Off;
    bool traceExplain = false, traceStatistics = false;
    std::string sqlPrompt = "SQL> ";
    std::string colSep = " ";
    std::optional<long> serverOutputSize = 1000000; // nullopt = UNLIMITED
};

// Column settings of COLUMN.
struct ColumnFormat {
    std::optional<int> width; // FORMAT An, or the number model's
    std::optional<NumberFormat> number; // a number model: numbers go through it
    std::optional<std::string> heading;
    bool noPrint = false;
    bool truncated = false, wordWrapped = false; // else WRAPPED
    std::optional<char> justify;                 // L, C or R: the heading's
    std::optional<std::string> nullText;         // NULL: what a NULL shows
    // Substitution variables given the column's value of the last row a
    // query fetched (NEW_VALUE) and, as SQL*Plus keeps them for titles,
    // (OLD_VALUE).
    std::string newValue, oldValue;
    bool off = false;        // COLUMN ... OFF: kept, but the column shows as if unset
    std::string typed;       // the name as COLUMN was given it, for its listing
    std::string alias;       // ALIAS: another name COLUMN, BREAK and COMPUTE know it by
    // FOLD_BEFORE (NEWLINE) and FOLD_AFTER: a row's line ends before or after it.
    bool foldBefore = false, foldAfter = false;
    std::string formatText;  // FORMAT as given, for the listing
};

// The titles a page of a query's output begins and ends with, by its
// number and the line of the page they start on, and the report's header
// (on the first page, below its top title) and footer (below the last row,
// above the last page's bottom title). With headerPage the rows begin on
// the page after the header's; with footerPage the footer has a page of
// its own.
struct PageTitles {
    std::function<std::vector<std::string>(int page, long line)> top, bottom, header, footer;
    bool headerPage = false, footerPage = false;
};

// Lays a query's rows out in pages; the result is the lines to print.
class QueryLayout {
public:
    QueryLayout(const PlusSettings &s, const std::vector<ColumnDesc> &cols,
                const std::map<std::string, ColumnFormat> &formats);
    // The lines of one row, headings first when a page begins.
    std::vector<std::string> row(const std::vector<Cell> &values);
    std::vector<std::string> headingLines() const;
    void titles(PageTitles t) { titles_ = std::move(t); }
    // The next row begins a new page (BREAK ... SKIP PAGE).
    void breakPage() { pageBreak_ = true; }
    // The lines that end the last page: its bottom title, at the page's foot.
    std::vector<std::string> finish();
    // The width of column i, and whether it is printed.
    int width(size_t i) const { return cols_[i].width; }
    bool printed(size_t i) const { return cols_[i].print; }

private:
    struct Col {
        std::string heading;
        int width = 0;
        bool right = false;
        bool number = false;
        bool longValue = false;
        bool print = true;
        std::optional<NumberFormat> format;
        bool truncated = false, wordWrapped = false;
        std::optional<char> justify;
        std::optional<std::string> nullText;
        bool foldBefore = false, foldAfter = false;
    };
    enum class Part { Value, Heading, Underline };
    std::vector<std::string> render(const std::vector<std::string> &cells, Part part) const;
    void closePage(std::vector<std::string> &out);
    void openPage(std::vector<std::string> &out);
    const PlusSettings &s_;
    PageTitles titles_;
    int page_ = 0;
    bool pageBreak_ = false;
    std::vector<Col> cols_;
    std::vector<std::vector<size_t>> lines_; // columns of each output line
    long linesOnPage_ = 0;
    bool first_ = true;
};

// BREAK ON: a column (its name as the query gives it), REPORT or ROW.
struct BreakSpec {
    std::string on;
    int skip = 0;
    bool page = false; // SKIP PAGE: the next group begins a new page
    bool duplicates = false;
};

// COMPUTE functions with their labels OF a column ON a break.
struct ComputeSpec {
    std::string of, on;
    std::vector<std::pair<std::string, std::string>> functions; // SUM, "sum"
};

// A query's rows with their breaks: duplicates of a break column left
// blank, the computed lines and the skipped lines when a break's value
// changes, and REPORT's at the end.
class ReportBreaks {
public:
    ReportBreaks(const std::vector<BreakSpec> &breaks, const std::vector<ComputeSpec> &computes,
                 const std::vector<ColumnDesc> &cols, QueryLayout &layout);
    std::vector<std::string> row(const std::vector<Cell> &values);
    std::vector<std::string> finish();

private:
    struct Level {
        BreakSpec spec;
        long column = -1; // none for REPORT and ROW
        std::optional<Cell> last;
    };
    struct Sum {
        size_t column = 0;
        std::string function, label;
        long double total = 0, squares = 0;
        long count = 0, rows = 0;
        std::optional<std::string> least, most;
    };
    void computedLines(size_t level, std::vector<std::string> &out);
    QueryLayout &layout_;
    const std::vector<ColumnDesc> &cols_;
    std::vector<Level> levels_; // column breaks in their order, then REPORT and ROW
    std::vector<std::vector<Sum>> sums_; // by level
    int rowSkip_ = -1;
    std::optional<size_t> rowLevel_; // BREAK ON ROW's level: its computes follow every row
    bool any_ = false;
};

// The release a banner names as SQL.RELEASE and _O_RELEASE give it:
// 10.2.0.4.0 is 1002000400.
std::string releaseNumber(const std::string &banner);
// This SQL*Plus's own release, as -V shows it.
std::string plusRelease();

class SqlPlus {
public:
    SqlPlus(bool silent, std::FILE *out);
    ~SqlPlus();
    // Runs the command line (without the program name); the exit code.
    int main(const std::vector<std::string> &args);

private:
    struct Source {
        std::unique_ptr<std::ifstream> file; // null: standard input
        std::string dir;                     // for @@
        std::vector<std::string> args;
    };
    struct ExitRequest {
        int code;
    };

    // Output and input.
    void print(const std::string &text);      // to the terminal (TERMOUT) and the spool
    void printLine(const std::string &line) { print(line + "\n"); }
    void prompt(const std::string &text);     // prompts reach the terminal whatever TERMOUT says
    std::optional<std::string> readAnswer();  // a line of standard input
    std::optional<std::string> readCommandLine();
    void echoLine(const std::string &line, int lineNo);

    // Commands.
    void runSource(size_t depth);
    void printRows(const std::vector<std::string> &lines); // query lines: TRIMOUT, TRIMSPOOL
    void osError();
    void showErrors(const std::string &args);
    void handleLine(const std::string &line);
    void runCommand(const std::string &line);
    void executeBuffer();
    void runSql(const std::string &sql);
    // The buffer's commands (sqlplus_buffer.cpp).
    bool bufferCommand(const std::string &line);
    void listBufferLine(size_t n);
    std::optional<std::pair<size_t, size_t>> bufferRange(const std::string &args, bool wholeByDefault);
    void saveBuffer(const std::string &args);
    void getBuffer(const std::string &args);
    bool showQuery(Cursor &cur);
    int sessionDateWidth();
    void printError(const OraFailure &f, const std::string &sql);
    void sqlError(int code);
    void autoCommit(const std::string &verb);
    void connect(const std::string &args);
    // Logs on, printing what fails; an expired password is changed on the
    // way in, asked for twice. `warned` tells whether the logon succeeded
    // with a warning, printed as an error is (ORA-28002).
    bool tryLogon(const Account &acct, bool *warned = nullptr);
    void disconnect(bool commit);
    void startScript(const std::string &args, bool relative);
    // A script's name with SET SUFFIX's extension when it has none.
    std::string withSuffix(const std::string &name) const;
    void set(const std::string &args);
    void show(const std::string &args);
    // What SHOW says of a setting, taken instead of printed; none when SHOW
    // does not know it.
    std::optional<std::string> shownSetting(const std::string &name);
    std::string *capture_ = nullptr; // print() appends here instead while set
    // AUTOTRACE (sqlplus_autotrace.cpp): SET AUTOTRACE's words from w[k];
    // the statistics are read through a session of their own, so that
    // reading them counts in none of the figures.
    void setAutotrace(size_t &k, const std::vector<std::string> &w);
    void showAutotrace();
    void stopAutotrace();
    bool traced(const std::string &verb) const;
    std::map<std::string, long long> traceStatistics();
    void traceReport(const std::string &sql, const std::map<std::string, long long> &before, ub4 rows);
    std::unique_ptr<OciClient> traceDb_;
    std::string traceSid_;
    bool hideRows_ = false; // TRACEONLY: a query's rows are fetched, not shown
    std::optional<Account> account_; // the logon, for the statistics' session
    void define(const std::string &args);
    void accept(const std::string &args);
    void timing(const std::string &args);
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> timers_;
    bool acceptFits(const std::string &type, const std::optional<std::string> &format, const std::string &v);
    void spool(const std::string &args);
    void column(const std::string &args);
    void listColumn(const std::string &name, const ColumnFormat &f);
    // The column COLUMN ... ALIAS gave `name` to, else the name itself.
    std::string columnByAlias(const std::string &name) const;
    // The COLUMN settings in force: none of those turned OFF.
    std::map<std::string, ColumnFormat> activeColumns() const;
    void breakCommand(const std::string &args);
    void compute(const std::string &args);
    void clear(const std::string &args);
    void describe(const std::string &args);
    bool describeCode(const std::string &typed, const std::string &owner, const std::string &name);
    // The values NEW_VALUE and OLD_VALUE columns hand to their variables.
    void keepColumnValues(const std::vector<ColumnDesc> &cols, const std::vector<Cell> &row);
    void variable(const std::string &args);
    void printVariables(const std::string &args);
    [[noreturn]] void exitCommand(const std::string &args);
    int exitCode(const std::string &what);
    void whenever(const std::string &args);
    void enableServerOutput();
    void drainServerOutput();

    std::string substitute(const std::string &line, bool &changed);
    std::optional<std::string> defined(const std::string &name);
    // The predefined variables (_USER, _CONNECT_IDENTIFIER, _PRIVILEGE,
    // _O_VERSION, _O_RELEASE, _SQLPLUS_RELEASE, _EDITOR) as the connection
    // (none: not connected) gives them.
    void predefine(const Account *acct);
    bool dynamicDate_ = true; // _DATE is today's date until DEFINE fixes it

    bool silent_;
    std::FILE *out_;
    PlusSettings set_;
    OciClient db_;
    std::vector<Source> sources_;
    std::vector<std::string> buffer_;  // the SQL buffer
    std::vector<std::string> lastSql_; // what "/" runs again
    size_t currentLine_ = 0;           // the buffer's current line, from 1
    bool inSql_ = false, plsql_ = false;
    std::map<std::string, std::string> defines_;
    std::map<std::string, ColumnFormat> columns_;
    std::string numFormatText_; // SET NUMFORMAT as typed, for SHOW
    std::vector<BreakSpec> breaks_;
    std::vector<ComputeSpec> computes_;
    std::map<std::string, TextBind> variables_;
    std::set<std::string> numericVariables_;
    // What a text VARIABLE holds: its declared length, in characters or bytes.
    struct TextLimit {
        long length = 0;
        bool chars = false;
    };
    std::map<std::string, TextLimit> textLimits_;
    // Runs a statement binding the variables it names (sqlplus_binds.cpp): a
    // block that leaves one a value its declared type cannot hold fails as
    // the assignment would, its work undone and every variable as it was.
    std::unique_ptr<Cursor> executeBinding(const std::string &sql, std::vector<TextBind> &binds, bool block);
    // Whether a transaction may be open, as the statements run so far leave
    // it: true unless the last one that could change it ended it. A failed
    // block is undone to a savepoint only then, else by a rollback, so that
    // no savepoint opens a transaction of its own.
    bool transactionOpen_ = false;
    void noteTransaction(const std::vector<std::string> &leading, const std::string &sql);
    std::map<std::string, std::string> variableTypes_; // as VARIABLE lists them
    std::optional<std::string> whenSqlError_; // the EXIT clause, when set
    std::optional<std::string> whenOsError_;
    std::string whenSqlContinue_; // COMMIT or ROLLBACK after an error, else nothing
    std::string whenOsContinue_;
    int sinceCommit_ = 0; // DML statements and blocks since the last commit (AUTOCOMMIT n)
    // The last CREATE's object as USER_ERRORS names it: its type, owner
    // (when the statement named one) and name.
    struct CreatedObject {
        std::string type, owner, name;
    };
    CreatedObject lastObject_;
    int lastSqlCode_ = 0;
    // The width of the session's dates; none from a logon or an ALTER
    // SESSION of NLS settings until a query shows a DATE again.
    std::optional<int> dateWidth_;
    std::unique_ptr<std::ofstream> spool_;
    std::string spoolName_;

    // TTITLE, BTITLE, REPHEADER and REPFOOTER: the definition as typed
    // (none when empty), whether it is shown and, for the report's, whether
    // it has a page of its own (PAGE).
    struct PageTitle {
        std::string text;
        bool on = false;
        bool page = false;
    };
    enum class TitleKind { Top, Bottom, Report };
    void title(PageTitle &t, const char *name, const std::string &args, TitleKind kind);
    void showTitle(const PageTitle &t, const char *name, TitleKind kind);
    std::vector<std::string> titleLines(const PageTitle &t, TitleKind kind, int page, long line);
    PageTitle ttitle_, btitle_, repHeader_, repFooter_;
};

} // namespace vnsim::tools
