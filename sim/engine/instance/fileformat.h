#pragma once
// The format of a database file: which build may open it and which may
// write it.
//
// A file carries its format in SQLite's header: `application_id` says the
// file is one of ours, `user_version` holds two numbers, the file's format
// (low 16 bits) and the oldest format whose builds keep the file whole as
// they write it (high 16 bits). A file without the stamp was written by a
// build from before stamps: format 0.
//
// At open a build refuses a file it cannot keep (its own format below the
// file's oldest keeping one) before it writes anything, with ORA-00201
// naming both formats. A file of an older format is brought to the build's
// own by the steps of kFormatSteps, in order, in one write, and stamped.
//
// A process of an older build may still have the file open when another
// process upgrades it. Such a process cannot be made to refuse at open,
// so its writes fail instead: triggers on the tables every write touches
// (a transaction's slot and tables, the change number, the catalogue of
// objects) call vn_format_check(oldest keeping format). Every build from
// the stamp on registers that function on every connection, and it fails a
// write of a build whose format is too old with ORA-00201; a build from
// before stamps knows no such function, and SQLite refuses its statement
// ("no such function") before it changes anything.
#include <sqlite3.h>

#include <string>

namespace vnsim {

struct OraError;

// One step of the format: what a file of the format before it needs.
struct FormatStep {
    int format;       // the format the step brings a file to
    int keptFrom;     // the oldest format whose builds keep a file of this format whole
    const char *what; // for the alert log
    void (*apply)(sqlite3 *db); // inside the upgrade's write
};

// This build's format: the last step's.
int fileFormat();

struct FileStamp {
    bool foreign = false; // an application id of another program
    int format = 0;
    int keptFrom = 0;
};
FileStamp readFileStamp(sqlite3 *db);

// ORA-00201 and ORA-00202 for a file this build cannot keep, else nothing
// is thrown. Called before anything is written to the file.
void refuseFileOfNewerFormat(sqlite3 *db, const std::string &file);

// Brings the file to this build's format and stamps it (a new database's
// too: every step takes an empty file as it stands); a file of the build's
// format writes nothing. Returns the alert log's note of the steps taken
// (empty: none).
std::string upgradeFileFormat(sqlite3 *db);

// The guards of the tables every write touches, refusing writers of a
// format below `keptFrom`, in place of the file's (inside a write).
void guardWriters(sqlite3 *db, int keptFrom);

// vn_format_check(format): fails with ORA-00201 when this build's format is
// below `format`, else 0. Registered on every connection of the database.
void registerFormatCheck(sqlite3 *db);

} // namespace vnsim
