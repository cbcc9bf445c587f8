#pragma once
// The export file of this home's exp and imp. Text lines ended by LF, so that
// the import window's scanner finds what it looks for: the exporting user on
// a "D" line within the first 128 bytes, "CONNECT <user>" before each
// schema's objects and "TABLE \"<name>\"" before each table. Every other
// line is a tag and its text with backslash escapes (\\ \n \r \t, \N for a
// NULL cell), so no payload can start a line of its own.
//
//   \x03\x01VNEXPORT:V<release>      header
//   D<exporting user>
//   R<FULL|USERS|TABLES>
//   CONNECT <user>
//   SEQUENCE|SYNONYM|VIEW|CODE <DDL>   schema objects, each kind's GRANT
//                                      statements after its CREATE ones
//   TABLE "<name>"
//   DDL <CREATE TABLE>
//   COLUMNS <name> TAB <kind> ...      kinds: T text, D date, S timestamp,
//                                      Z timestamp with time zone, R raw (hex),
//                                      C CLOB or NCLOB, B BLOB or LONG RAW
//   ROW <cell> TAB <cell> ...          (B cells are written as hex and read
//                                      back as bytes; an empty C or B cell
//                                      is an empty LOB, \N a NULL one)
//   ENDROWS <count>
//   CONSTRAINT|INDEX|GRANT|COMMENT <DDL>
//   ENDTABLE
//   TRIGGER|FKEY <DDL>                 after the tables of a schema; a
//                                      disabled trigger's CREATE followed by
//                                      its ALTER TRIGGER ... DISABLE
//
// Grants and trigger states travel as statements under the tags an import
// of the earlier format already runs, so that it reads these files too.
//   EXIT

#include "common/toolcommon_row.h"

#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vnsim::tools
{

// A dump that cannot be read; what() is the import tool's message.
struct DumpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct DumpHeader {
    std::string release;
    std::string user;
    std::string mode;
};

struct DumpColumn {
    std::string name;
    char kind = 'T';
};

enum class DumpTag {
    Connect,
    Table,
    Ddl,
    Columns,
    Row,
    EndRows,
    Constraint,
    Index,
    Grant,
    Comment,
    EndTable,
    Sequence,
    Synonym,
    View,
    Code,
    Trigger,
    ForeignKey,
    Exit
};

struct DumpRecord {
    DumpTag tag = DumpTag::Exit;
    std::string text;                // user, table name or DDL
    std::vector<DumpColumn> columns; // COLUMNS
    Row cells;                       // ROW
    long long count = 0;             // ENDROWS
};

class DumpReader
{
public:
    // Reads and checks the header; throws DumpError.
    explicit DumpReader(std::istream &in);
    const DumpHeader &header() const { return header_; }
    // The next record, checked against the file's structure; false after
    // EXIT. Throws DumpError for a damaged or cut file.
    bool next(DumpRecord &r);

private:
    bool readLine(std::string &line);
    [[noreturn]] void unrecognised(const std::string &line);

    std::istream &in_;
    DumpHeader header_;
    enum class State {
        Schema,
        TableStart,
        TableDdl,
        TableRows,
        TableEnd,
        Done
    } state_ = State::Schema;
    bool connected_ = false;
    std::vector<DumpColumn> columns_;
    long long rows_ = 0;
};

class DumpWriter
{
public:
    DumpWriter(std::ostream &out, const DumpHeader &h);
    void connect(const std::string &user);
    void beginTable(const std::string &name, const std::string &ddl,
                    const std::vector<DumpColumn> &cols);
    void row(const Row &cells);
    void endRows(long long count);
    void record(DumpTag tag, const std::string &ddl); // schema, table and trailing DDL records
    void endTable();
    void exit();

private:
    std::ostream &out_;
    std::vector<DumpColumn> columns_;
};

std::string escapeDumpText(const std::string &s);

} // namespace vnsim::tools
