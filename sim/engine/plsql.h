#pragma once
// The anonymous-block subset of PL/SQL the access layer needs: declarations,
// assignments, SELECT INTO, DML, OPEN :c FOR, IF, loops, RAISE and
// RAISE_APPLICATION_ERROR, COMMIT/ROLLBACK and exception handlers.

#include "engine/engine.h"
#include "engine/sql.h"

#include <map>
#include <string>
#include <vector>

namespace vnsim {

// The session's DBMS_OUTPUT buffer.
struct DbmsOutput {
    bool enabled = false;
    std::vector<std::string> lines;
    size_t next = 0;     // first line not yet read by GET_LINE
    std::string partial; // PUT without NEW_LINE
};

class PlsqlHost {
public:
    virtual ~PlsqlHost() = default;
    virtual DbmsOutput &output() = 0;
    // Runs one SQL statement; named binds by placeholder name. Queries fill
    // rows and cols.
    virtual uint64_t runSql(const std::string &text, std::map<std::string, Value *> &binds,
                            std::vector<std::vector<Value>> *rows,
                            std::vector<ColumnInfo> *cols) = 0;
};

// A cursor whose rows are already computed (OPEN :c FOR ...).
std::shared_ptr<Cursor> makeCursor(std::vector<ColumnInfo> cols,
                                   std::vector<std::vector<Value>> rows);

void runBlock(PlsqlHost &host, const std::string &text, const std::vector<Token> &tokens,
              std::map<std::string, Value *> &binds);

} // namespace vnsim
