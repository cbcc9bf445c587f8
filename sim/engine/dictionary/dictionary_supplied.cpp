// The subprograms of the supplied packages that the simulator runs, with
// their parameters as the packages' specifications declare them, for
// ALL_PROCEDURES and ALL_ARGUMENTS: written once into two catalogue tables
// beside the dictionary's own objects, read through their indexes.
#include "engine/dictionary/dictionary.h"
#include "engine/instance/instance.h"

#include <sstream>

namespace vnsim {

namespace {

struct SuppliedSubprogram {
    const char *package;
    const char *name;
    // "NAME TYPE [OUT|IN/OUT] [:= default], ..." (IN when no mode is given).
    const char *params;
    const char *returns; // nullptr: a procedure
    int since = 0;       // overloads of one name share it, so that they count alike in every release
};

// In each package's declaration order, overloads next to each other.
const std::vector<SuppliedSubprogram> &suppliedSubprograms()
{
    static const std::vector<SuppliedSubprogram> subs = {
        {"DBMS_APPLICATION_INFO", "SET_MODULE", "MODULE_NAME VARCHAR2, ACTION_NAME VARCHAR2", nullptr, 70200},
        {"DBMS_APPLICATION_INFO", "SET_ACTION", "ACTION_NAME VARCHAR2", nullptr, 70200},
        {"DBMS_APPLICATION_INFO", "READ_MODULE", "MODULE_NAME VARCHAR2 OUT, ACTION_NAME VARCHAR2 OUT", nullptr,
         70200},
        {"DBMS_APPLICATION_INFO", "SET_CLIENT_INFO", "CLIENT_INFO VARCHAR2", nullptr, 70200},
        {"DBMS_APPLICATION_INFO", "READ_CLIENT_INFO", "CLIENT_INFO VARCHAR2 OUT", nullptr, 70200},

        {"DBMS_FLASHBACK", "GET_SYSTEM_CHANGE_NUMBER", "", "NUMBER", 90000},

        {"DBMS_JOB", "SUBMIT",
         "JOB BINARY_INTEGER OUT, WHAT VARCHAR2, NEXT_DATE DATE := sysdate, INTERVAL VARCHAR2 := 'null', NO_PARSE "
         "BOOLEAN := FALSE, INSTANCE BINARY_INTEGER := any_instance, FORCE BOOLEAN := FALSE",
         nullptr},
        {"DBMS_JOB", "REMOVE", "JOB BINARY_INTEGER", nullptr},
        {"DBMS_JOB", "CHANGE",
         "JOB BINARY_INTEGER, WHAT VARCHAR2, NEXT_DATE DATE, INTERVAL VARCHAR2, INSTANCE BINARY_INTEGER := NULL, "
         "FORCE BOOLEAN := FALSE",
         nullptr},
        {"DBMS_JOB", "WHAT", "JOB BINARY_INTEGER, WHAT VARCHAR2", nullptr},
        {"DBMS_JOB", "NEXT_DATE", "JOB BINARY_INTEGER, NEXT_DATE DATE", nullptr},
        {"DBMS_JOB", "INSTANCE", "JOB BINARY_INTEGER, INSTANCE BINARY_INTEGER, FORCE BOOLEAN := FALSE", nullptr},
        {"DBMS_JOB", "INTERVAL", "JOB BINARY_INTEGER, INTERVAL VARCHAR2", nullptr},
        {"DBMS_JOB", "BROKEN", "JOB BINARY_INTEGER, BROKEN BOOLEAN, NEXT_DATE DATE := SYSDATE", nullptr},
        {"DBMS_JOB", "RUN", "JOB BINARY_INTEGER, FORCE BOOLEAN := FALSE", nullptr},
        {"DBMS_JOB", "ISUBMIT",
         "JOB BINARY_INTEGER, WHAT VARCHAR2, NEXT_DATE DATE, INTERVAL VARCHAR2 := 'null', NO_PARSE BOOLEAN := FALSE",
         nullptr},

        {"DBMS_LOB", "APPEND", "DEST_LOB BLOB IN/OUT, SRC_LOB BLOB", nullptr},
        {"DBMS_LOB", "APPEND", "DEST_LOB CLOB IN/OUT, SRC_LOB CLOB", nullptr},
        {"DBMS_LOB", "CLOSE", "LOB_LOC BLOB IN/OUT", nullptr, 80100},
        {"DBMS_LOB", "CLOSE", "LOB_LOC CLOB IN/OUT", nullptr, 80100},
        {"DBMS_LOB", "COMPARE",
         "LOB_1 BLOB, LOB_2 BLOB, AMOUNT INTEGER := 4294967295, OFFSET_1 INTEGER := 1, OFFSET_2 INTEGER := 1",
         "INTEGER"},
        {"DBMS_LOB", "COMPARE",
         "LOB_1 CLOB, LOB_2 CLOB, AMOUNT INTEGER := 4294967295, OFFSET_1 INTEGER := 1, OFFSET_2 INTEGER := 1",
         "INTEGER"},
        {"DBMS_LOB", "COPY",
         "DEST_LOB BLOB IN/OUT, SRC_LOB BLOB, AMOUNT INTEGER, DEST_OFFSET INTEGER := 1, SRC_OFFSET INTEGER := 1",
         nullptr},
        {"DBMS_LOB", "COPY",
         "DEST_LOB CLOB IN/OUT, SRC_LOB CLOB, AMOUNT INTEGER, DEST_OFFSET INTEGER := 1, SRC_OFFSET INTEGER := 1",
         nullptr},
        {"DBMS_LOB", "CREATETEMPORARY", "LOB_LOC BLOB IN/OUT, CACHE BOOLEAN, DUR PLS_INTEGER := 10", nullptr, 80100},
        {"DBMS_LOB", "CREATETEMPORARY", "LOB_LOC CLOB IN/OUT, CACHE BOOLEAN, DUR PLS_INTEGER := 10", nullptr, 80100},
        {"DBMS_LOB", "ERASE", "LOB_LOC BLOB IN/OUT, AMOUNT INTEGER IN/OUT, OFFSET INTEGER := 1", nullptr},
        {"DBMS_LOB", "ERASE", "LOB_LOC CLOB IN/OUT, AMOUNT INTEGER IN/OUT, OFFSET INTEGER := 1", nullptr},
        {"DBMS_LOB", "FREETEMPORARY", "LOB_LOC BLOB IN/OUT", nullptr, 80100},
        {"DBMS_LOB", "FREETEMPORARY", "LOB_LOC CLOB IN/OUT", nullptr, 80100},
        {"DBMS_LOB", "GETLENGTH", "LOB_LOC BLOB", "INTEGER"},
        {"DBMS_LOB", "GETLENGTH", "LOB_LOC CLOB", "INTEGER"},
        {"DBMS_LOB", "INSTR", "LOB_LOC BLOB, PATTERN RAW, OFFSET INTEGER := 1, NTH INTEGER := 1", "INTEGER"},
        {"DBMS_LOB", "INSTR", "LOB_LOC CLOB, PATTERN VARCHAR2, OFFSET INTEGER := 1, NTH INTEGER := 1", "INTEGER"},
        {"DBMS_LOB", "ISOPEN", "LOB_LOC BLOB", "INTEGER", 80100},
        {"DBMS_LOB", "ISOPEN", "LOB_LOC CLOB", "INTEGER", 80100},
        {"DBMS_LOB", "ISTEMPORARY", "LOB_LOC BLOB", "INTEGER", 80100},
        {"DBMS_LOB", "ISTEMPORARY", "LOB_LOC CLOB", "INTEGER", 80100},
        {"DBMS_LOB", "OPEN", "LOB_LOC BLOB IN/OUT, OPEN_MODE BINARY_INTEGER", nullptr, 80100},
        {"DBMS_LOB", "OPEN", "LOB_LOC CLOB IN/OUT, OPEN_MODE BINARY_INTEGER", nullptr, 80100},
        {"DBMS_LOB", "READ", "LOB_LOC BLOB, AMOUNT INTEGER IN/OUT, OFFSET INTEGER, BUFFER RAW OUT", nullptr},
        {"DBMS_LOB", "READ", "LOB_LOC CLOB, AMOUNT INTEGER IN/OUT, OFFSET INTEGER, BUFFER VARCHAR2 OUT", nullptr},
        {"DBMS_LOB", "SUBSTR", "LOB_LOC BLOB, AMOUNT INTEGER := 32767, OFFSET INTEGER := 1", "RAW"},
        {"DBMS_LOB", "SUBSTR", "LOB_LOC CLOB, AMOUNT INTEGER := 32767, OFFSET INTEGER := 1", "VARCHAR2"},
        {"DBMS_LOB", "TRIM", "LOB_LOC BLOB IN/OUT, NEWLEN INTEGER", nullptr},
        {"DBMS_LOB", "TRIM", "LOB_LOC CLOB IN/OUT, NEWLEN INTEGER", nullptr},
        {"DBMS_LOB", "WRITE", "LOB_LOC BLOB IN/OUT, AMOUNT INTEGER, OFFSET INTEGER, BUFFER RAW", nullptr},
        {"DBMS_LOB", "WRITE", "LOB_LOC CLOB IN/OUT, AMOUNT INTEGER, OFFSET INTEGER, BUFFER VARCHAR2", nullptr},
        {"DBMS_LOB", "WRITEAPPEND", "LOB_LOC BLOB IN/OUT, AMOUNT INTEGER, BUFFER RAW", nullptr, 80100},
        {"DBMS_LOB", "WRITEAPPEND", "LOB_LOC CLOB IN/OUT, AMOUNT INTEGER, BUFFER VARCHAR2", nullptr, 80100},

        {"DBMS_LOCK", "SLEEP", "SECONDS NUMBER", nullptr},

        {"DBMS_MONITOR", "DATABASE_TRACE_DISABLE", "INSTANCE_NAME VARCHAR2 := NULL", nullptr},
        {"DBMS_MONITOR", "DATABASE_TRACE_ENABLE",
         "WAITS BOOLEAN := TRUE, BINDS BOOLEAN := FALSE, INSTANCE_NAME VARCHAR2 := NULL", nullptr},
        {"DBMS_MONITOR", "SESSION_TRACE_DISABLE",
         "SESSION_ID BINARY_INTEGER := NULL, SERIAL_NUM BINARY_INTEGER := NULL", nullptr},
        {"DBMS_MONITOR", "SESSION_TRACE_ENABLE",
         "SESSION_ID BINARY_INTEGER := NULL, SERIAL_NUM BINARY_INTEGER := NULL, WAITS BOOLEAN := TRUE, BINDS "
         "BOOLEAN := FALSE",
         nullptr},

        {"DBMS_OUTPUT", "ENABLE", "BUFFER_SIZE INTEGER := 20000", nullptr},
        {"DBMS_OUTPUT", "DISABLE", "", nullptr},
        {"DBMS_OUTPUT", "PUT", "A VARCHAR2", nullptr},
        {"DBMS_OUTPUT", "PUT_LINE", "A VARCHAR2", nullptr},
        {"DBMS_OUTPUT", "NEW_LINE", "", nullptr},
        {"DBMS_OUTPUT", "GET_LINE", "LINE VARCHAR2 OUT, STATUS INTEGER OUT", nullptr},
        {"DBMS_OUTPUT", "GET_LINES", "LINES CHARARR OUT, NUMLINES INTEGER IN/OUT", nullptr},

        {"DBMS_RANDOM", "INITIALIZE", "VAL BINARY_INTEGER", nullptr, 80000},
        {"DBMS_RANDOM", "SEED", "VAL BINARY_INTEGER", nullptr, 80000},
        {"DBMS_RANDOM", "SEED", "VAL VARCHAR2", nullptr, 80000},
        {"DBMS_RANDOM", "VALUE", "", "NUMBER", 80000},
        {"DBMS_RANDOM", "VALUE", "LOW NUMBER, HIGH NUMBER", "NUMBER", 80000},
        {"DBMS_RANDOM", "NORMAL", "", "NUMBER", 80000},
        {"DBMS_RANDOM", "STRING", "OPT CHAR, LEN NUMBER", "VARCHAR2", 80000},
        {"DBMS_RANDOM", "RANDOM", "", "BINARY_INTEGER", 80000},
        {"DBMS_RANDOM", "TERMINATE", "", nullptr, 80000},

        {"DBMS_SESSION", "SET_SQL_TRACE", "SQL_TRACE BOOLEAN", nullptr},

        {"DBMS_UTILITY", "GET_TIME", "", "NUMBER"},

        {"UTL_RAW", "CONCAT",
         "R1 RAW := NULL, R2 RAW := NULL, R3 RAW := NULL, R4 RAW := NULL, R5 RAW := NULL, R6 RAW := NULL, R7 RAW "
         ":= NULL, R8 RAW := NULL, R9 RAW := NULL, R10 RAW := NULL, R11 RAW := NULL, R12 RAW := NULL",
         "RAW", 70300},
        {"UTL_RAW", "CAST_TO_RAW", "C VARCHAR2", "RAW", 70300},
        {"UTL_RAW", "CAST_TO_VARCHAR2", "R RAW", "VARCHAR2", 70300},
        {"UTL_RAW", "LENGTH", "R RAW", "NUMBER", 70300},
        {"UTL_RAW", "SUBSTR", "R RAW, POS BINARY_INTEGER, LEN BINARY_INTEGER := NULL", "RAW", 70300},
        {"UTL_RAW", "CONVERT", "R RAW, TO_CHARSET VARCHAR2, FROM_CHARSET VARCHAR2", "RAW", 70300},
        {"UTL_RAW", "BIT_AND", "R1 RAW, R2 RAW", "RAW", 70300},
        {"UTL_RAW", "BIT_OR", "R1 RAW, R2 RAW", "RAW", 70300},
        {"UTL_RAW", "BIT_XOR", "R1 RAW, R2 RAW", "RAW", 70300},
        {"UTL_RAW", "BIT_COMPLEMENT", "R RAW", "RAW", 70300},
        {"UTL_RAW", "COMPARE", "R1 RAW, R2 RAW, PAD RAW := NULL", "NUMBER", 70300},
        {"UTL_RAW", "COPIES", "R RAW, N NUMBER", "RAW", 70300},
        {"UTL_RAW", "REVERSE", "R RAW", "RAW", 70300},
    };
    return subs;
}

struct SuppliedType {
    std::string dataType, plsType, typeName, typeSubname, element;
};

// How ALL_ARGUMENTS shows a parameter of the type (as for stored code).
SuppliedType suppliedType(const std::string &t)
{
    if (t == "INTEGER")
        return {"NUMBER", "INTEGER", "", "", ""};
    if (t == "PLS_INTEGER")
        return {"BINARY_INTEGER", "PLS_INTEGER", "", "", ""};
    if (t == "BOOLEAN")
        return {"PL/SQL BOOLEAN", "BOOLEAN", "", "", ""};
    if (t == "CHARARR") // DBMS_OUTPUT's table of lines
        return {"PL/SQL TABLE", "", "DBMS_OUTPUT", "CHARARR", "VARCHAR2"};
    return {t, t, "", "", ""};
}

struct SuppliedArgumentRow {
    std::string package, name, overload, argument, dataType, inOut, plsType, typeOwner, typeName, typeSubname,
        defaultValue;
    int subprogramId, position, sequence, level, since;
};

struct SuppliedRows {
    std::vector<SuppliedArgumentRow> arguments;
    // package, name, subprogram id, overload, since
    std::vector<std::tuple<std::string, std::string, int, std::string, int>> procedures;
    std::string signature;
};

const SuppliedRows &suppliedRows()
{
    static const SuppliedRows rows = [] {
        SuppliedRows r;
        const auto &subs = suppliedSubprograms();
        std::string text;
        int id = 0;
        for (size_t i = 0; i < subs.size(); ++i) {
            const SuppliedSubprogram &s = subs[i];
            id = i > 0 && subs[i - 1].package == std::string(s.package) ? id + 1 : 1;
            // Overloads count from 1 in declaration order; a single one has none.
            int overload = 0, count = 0;
            for (const SuppliedSubprogram &o : subs)
                if (std::string(o.package) == s.package && std::string(o.name) == s.name) {
                    ++count;
                    if (&o <= &s)
                        ++overload;
                }
            const std::string ov = count > 1 ? std::to_string(overload) : "";
            r.procedures.emplace_back(s.package, s.name, id, ov, s.since);
            int sequence = 0;
            auto add = [&](const std::string &arg, int position, int level, const std::string &type,
                           const std::string &mode, const std::string &defaultValue) {
                const SuppliedType st = suppliedType(type);
                r.arguments.push_back({s.package, s.name, ov, arg, st.dataType, mode, st.plsType,
                                       st.typeName.empty() ? "" : "SYS", st.typeName, st.typeSubname, defaultValue,
                                       id, position, ++sequence, level, s.since});
                if (!st.element.empty()) {
                    const SuppliedType et = suppliedType(st.element);
                    r.arguments.push_back({s.package, s.name, ov, "", et.dataType, mode, et.plsType, "", "", "", "",
                                           id, 1, ++sequence, level + 1, s.since});
                }
            };
            if (s.returns)
                add("", 0, 0, s.returns, "OUT", "");
            std::istringstream params(s.params);
            std::string param;
            int position = 0;
            while (std::getline(params, param, ',')) {
                std::string defaultValue;
                if (const size_t d = param.find(":="); d != std::string::npos) {
                    defaultValue = param.substr(param.find_first_not_of(' ', d + 2));
                    param.erase(d);
                }
                std::istringstream words(param);
                std::string name, type, mode = "IN";
                words >> name >> type >> mode;
                add(name, ++position, 0, type, mode, defaultValue);
            }
            // A procedure without parameters still has a row, of no type.
            if (!s.returns && position == 0)
                r.arguments.push_back({s.package, s.name, ov, "", "", "IN", "", "", "", "", "", id, 1, 0, 0, s.since});
            text += std::string(s.package) + "." + s.name + "(" + s.params + ")" + (s.returns ? s.returns : "") +
                    std::to_string(s.since) + "\n";
        }
        r.signature = std::to_string(r.arguments.size()) + "-" + std::to_string(std::hash<std::string>{}(text));
        return r;
    }();
    return rows;
}

} // namespace

const char *suppliedSubprogramSchema()
{
    return R"(
    CREATE TABLE IF NOT EXISTS "vn$dict_procedures"(package TEXT, procedure_name TEXT, subprogram_id INTEGER,
        overload TEXT, since INTEGER);
    CREATE INDEX IF NOT EXISTS "vn$dict_procedures_package" ON "vn$dict_procedures"(package, procedure_name);
    CREATE TABLE IF NOT EXISTS "vn$dict_arguments"(package_name TEXT, object_name TEXT, overload TEXT,
        subprogram_id INTEGER, argument_name TEXT, position INTEGER, sequence INTEGER, data_level INTEGER,
        data_type TEXT, in_out TEXT, pls_type TEXT, type_owner TEXT, type_name TEXT, type_subname TEXT,
        default_value TEXT, since INTEGER);
    CREATE INDEX IF NOT EXISTS "vn$dict_arguments_name" ON "vn$dict_arguments"(package_name, object_name);
)";
}

std::string suppliedSubprogramSignature()
{
    return suppliedRows().signature;
}

void writeSuppliedSubprograms(sqlite3 *db)
{
    Db d(db);
    d.exec("DELETE FROM \"vn$dict_procedures\"; DELETE FROM \"vn$dict_arguments\";");
    const SuppliedRows &rows = suppliedRows();
    sqlite3_stmt *p = nullptr, *a = nullptr;
    try {
        sqlite3_prepare_v2(db, "INSERT INTO \"vn$dict_procedures\" VALUES (?1, ?2, ?3, ?4, ?5)", -1, &p,
                           nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO \"vn$dict_arguments\" VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
                           "?11, ?12, ?13, ?14, ?15, ?16)",
                           -1, &a, nullptr);
        for (const auto &[package, name, id, overload, since] : rows.procedures) {
            dictBindText(p, 1, package);
            dictBindText(p, 2, name);
            sqlite3_bind_int(p, 3, id);
            dictBindText(p, 4, overload);
            sqlite3_bind_int(p, 5, since);
            dictStep(db, p);
        }
        for (const SuppliedArgumentRow &r : rows.arguments) {
            dictBindText(a, 1, r.package);
            dictBindText(a, 2, r.name);
            dictBindText(a, 3, r.overload);
            sqlite3_bind_int(a, 4, r.subprogramId);
            dictBindText(a, 5, r.argument);
            sqlite3_bind_int(a, 6, r.position);
            sqlite3_bind_int(a, 7, r.sequence);
            sqlite3_bind_int(a, 8, r.level);
            dictBindText(a, 9, r.dataType);
            dictBindText(a, 10, r.inOut);
            dictBindText(a, 11, r.plsType);
            dictBindText(a, 12, r.typeOwner);
            dictBindText(a, 13, r.typeName);
            dictBindText(a, 14, r.typeSubname);
            dictBindText(a, 15, r.defaultValue);
            sqlite3_bind_int(a, 16, r.since);
            dictStep(db, a);
        }
    } catch (...) {
        sqlite3_finalize(p);
        sqlite3_finalize(a);
        throw;
    }
    sqlite3_finalize(p);
    sqlite3_finalize(a);
}

std::string suppliedProcedureRows()
{
    // The package's own object number; from 10.2 the package has a row of
    // its own too (the caller keeps or drops those).
    return "SELECT 'SYS' AS owner, p.package AS object_name, p.procedure_name, (SELECT o.object_id FROM "
           "\"vn$dict_objects\" o WHERE o.name = p.package AND o.owner = 'SYS' AND o.type = 'PACKAGE') AS "
           "object_id, 'PACKAGE' AS object_type, p.subprogram_id, p.overload, NULL AS pipelined, NULL AS "
           "deterministic, NULL AS authid, 'PACKAGE' AS kind, 'PUBLIC' AS dict_access FROM \"vn$dict_procedures\" p "
           "WHERE p.since <= {VERSION} AND EXISTS (SELECT 1 FROM "
           "\"vn$dict_objects\" o WHERE o.name = p.package AND o.owner = 'SYS' AND o.type = 'PACKAGE' AND "
           "o.since <= {VERSION} AND (o.until = 0 OR o.until > {VERSION})) "
           "UNION ALL SELECT 'SYS', o.name, NULL, o.object_id, 'PACKAGE', 0, NULL, NULL, NULL, NULL, 'PACKAGE', "
           "'PUBLIC' FROM \"vn$dict_objects\" o WHERE o.owner = 'SYS' AND o.type = 'PACKAGE' AND o.since <= "
           "{VERSION} AND (o.until = 0 OR o.until > {VERSION})";
}

std::string suppliedArgumentRows()
{
    return "SELECT 'SYS' AS owner, a.package_name, a.object_name, (SELECT o.object_id FROM \"vn$dict_objects\" o "
           "WHERE o.name = a.package_name AND o.owner = 'SYS' AND o.type = 'PACKAGE') AS object_id, a.overload, "
           "a.subprogram_id, a.argument_name, a.position, a.sequence, a.data_level, a.data_type, a.default_value, "
           "a.in_out, NULL AS data_length, NULL AS data_precision, NULL AS data_scale, "
           "a.type_owner, a.type_name, a.type_subname, NULL AS char_used, a.pls_type, a.package_name AS vis_name, "
           "'PACKAGE' AS kind, 'PUBLIC' AS dict_access FROM \"vn$dict_arguments\" a WHERE a.since <= {VERSION} AND "
           "EXISTS (SELECT 1 FROM \"vn$dict_objects\" o WHERE o.name = "
           "a.package_name AND o.owner = 'SYS' AND o.type = 'PACKAGE' AND o.since <= {VERSION} AND (o.until = 0 OR "
           "o.until > {VERSION}))";
}

} // namespace vnsim
