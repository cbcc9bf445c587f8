// Oracle's error texts, of the server and of the client library. Placeholders
// are filled in order: "%s".
#include "engine/engine.h"

#include <cstdio>
#include <map>

namespace vnsim {

namespace {

// Never destroyed: sessions ended while the process exits still build errors.
const std::map<int, const char *> &texts()
{
    static const std::map<int, const char *> &t = *new std::map<int, const char *>{
        {1, "unique constraint (%s) violated"},
        {1045, "user %s lacks CREATE SESSION privilege; logon denied"},
        // Raised by number from DDL and stored code as well as their own parsers.
        {901, "invalid CREATE command"},
        {940, "invalid ALTER command"},
        {950, "invalid DROP option"},
        {959, "tablespace '%s' does not exist"},
        {1001, "invalid cursor"},
        {1435, "user does not exist"},
        {2017, "integer value required"},
        {2142, "missing or invalid ALTER TABLESPACE option"},
        {2143, "invalid STORAGE option"},
        {2207, "invalid INITRANS option value"},
        {2209, "invalid MAXTRANS option value"},
        {2211, "invalid value for PCTFREE or PCTUSED"},
        {2216, "tablespace name expected"},
        {2226, "invalid MAXEXTENTS value (max allowed: 2147483645)"},
        {2236, "invalid file name"},
        {2242, "no options specified for ALTER ROLLBACK SEGMENT"},
        {2243, "invalid ALTER INDEX or ALTER MATERIALIZED VIEW option"},
        {2376, "invalid or redundant resource"},
        {934, "group function is not allowed here"},
        {943, "cluster does not exist"},
        {1452, "cannot CREATE UNIQUE INDEX; duplicate keys found"},
        {1490, "invalid ANALYZE command"},
        {1493, "invalid SAMPLE size specified"},
        {1495, "specified chain row table not found"},
        {1702, "a view is not appropriate here"},
        {1743, "only pure functions can be indexed"},
        {6575, "Package or function %s is in an invalid state"},
        {14501, "object is not partitioned"},
        {14551, "cannot perform a DML operation inside a query"},
        {14552, "cannot perform a DDL, commit or rollback inside a query or DML"},
        {30553, "The function is not deterministic"},
        {903, "invalid table name"},
        {938, "not enough arguments for function"},
        {988, "missing or invalid password(s)"},
        {990, "missing or invalid privilege"},
        {1417, "a table may be outer joined to at most one other table"},
        {1468, "a predicate may reference only one outer-joined table"},
        {1730, "invalid number of column names specified"},
        {1773, "may not specify column datatypes in this CREATE TABLE"},
        {1780, "string literal required"},
        {1785, "ORDER BY item must be the number of a SELECT-list expression"},
        {1791, "not a SELECTed expression"},
        {1789, "query block has incorrect number of result columns"},
        {28, "your session has been killed"},
        {54, "resource busy and acquire with NOWAIT specified or timeout expired"},
        {60, "deadlock detected while waiting for resource"},
        {900, "invalid SQL statement"},
        {902, "invalid datatype"},
        {904, "%s: invalid identifier"},
        {905, "missing keyword"},
        {906, "missing left parenthesis"},
        {907, "missing right parenthesis"},
        {908, "missing NULL keyword"},
        {909, "invalid number of arguments"},
        {911, "invalid character"},
        {913, "too many values"},
        {971, "missing SET keyword"},
        {917, "missing comma"},
        {918, "column ambiguously defined"},
        {920, "invalid relational operator"},
        {921, "unexpected end of SQL command"},
        {922, "missing or invalid option"},
        {923, "FROM keyword not found where expected"},
        {924, "missing BY keyword"},
        {925, "missing INTO keyword"},
        {926, "missing VALUES keyword"},
        {927, "missing equal sign"},
        {928, "missing SELECT keyword"},
        {932, "inconsistent datatypes: expected %s got %s"},
        {933, "SQL command not properly ended"},
        {936, "missing expression"},
        {937, "not a single-group group function"},
        {942, "table or view does not exist"},
        {947, "not enough values"},
        {955, "name is already used by an existing object"},
        {957, "duplicate column name"},
        {969, "missing ON keyword"},
        {972, "identifier is too long"},
        {979, "not a GROUP BY expression"},
        {975, "date + date not allowed"},
        {976, "specified pseudocolumn or operator not allowed here"},
        {980, "synonym translation is no longer valid"},
        {1002, "fetch out of sequence"},
        {1008, "not all variables bound"},
        {1012, "not logged on"},
        {1013, "user requested cancel of current operation"},
        {1017, "invalid username/password; logon denied"},
        {1031, "insufficient privileges"},
        {2019, "connection description for remote database not found"},
        {1036, "illegal variable name/number"},
        {1086, "savepoint '%s' never established in this session or is invalid"},
        {1400, "cannot insert NULL into (%s)"},
        {1401, "inserted value too large for column"},
        {1403, "no data found"},
        {1407, "cannot update (%s) to NULL"},
        {1410, "invalid ROWID"},
        {1422, "exact fetch returns more than requested number of rows"},
        {1427, "single-row subquery returns more than one row"},
        {1426, "numeric overflow"},
        {1438, "value larger than specified precision allowed for this column"},
        {1453, "SET TRANSACTION must be first statement of transaction"},
        {1456, "may not perform insert/delete/update operation inside a READ ONLY transaction"},
        {1476, "divisor is equal to zero"},
        {1722, "invalid number"},
        {1727, "numeric precision specifier is out of range (1 to 38)"},
        {1747, "invalid user.table.column, table.column, or column specification"},
        {1750, "UPDATE/REFERENCES may only be REVOKEd from the whole table, not by column"},
        {1756, "quoted string not properly terminated"},
        {1830, "date format picture ends before converting entire input string"},
        {1839, "date not valid for month specified"},
        {1841, "(full) year must be between -4713 and +9999, and not be 0"},
        {1843, "not a valid month"},
        {1847, "day of month must be between 1 and last day of month"},
        {1850, "hour must be between 0 and 23"},
        {1851, "minutes must be between 0 and 59"},
        {1852, "seconds must be between 0 and 59"},
        {1858, "a non-numeric character was found where a numeric was expected"},
        {1861, "literal does not match format string"},
        // Time zones.
        {1857, "not a valid time zone"},
        {1874, "time zone hour must be between -12 and 14"},
        {1875, "time zone minute must be between -59 and 59"},
        {1882, "timezone region not found"},
        {1918, "user '%s' does not exist"},
        {1920, "user name '%s' conflicts with another user or role name"},
        {1919, "role '%s' does not exist"},
        {1924, "role '%s' not granted or does not exist"},
        {2287, "sequence number not allowed here"},
        {2289, "sequence does not exist"},
        {2290, "check constraint (%s) violated"},
        {2291, "integrity constraint (%s) violated - parent key not found"},
        {2292, "integrity constraint (%s) violated - child record found"},
        // Constraints, views, partitions, index-organized tables, domain indexes.
        {1402, "view WITH CHECK OPTION where-clause violation"},
        {1418, "specified index does not exist"},
        {1449, "column contains NULL values; cannot alter to NOT NULL"},
        {1733, "virtual column not allowed here"},
        {1752, "cannot delete from view without exactly one key-preserved table"},
        {22816, "unsupported feature with RETURNING clause"},
        {30335, "JOIN KEY clause references a level not in this hierarchy"},
        {30341, "dropped level has references"},
        {30342, "referenced level is not defined in this dimension"},
        {30343, "level name is not unique within this dimension"},
        {30346, "hierarchy name must be unique within a dimension"},
        {30349, "specified dimension hierarchy does not exist"},
        {30363, "columns in a dimension column list must be in the same relation"},
        {2149, "Specified partition does not exist"},
        {2260, "table can have only one primary key"},
        {2261, "such unique or primary key already exists in the table"},
        {2264, "name already used by an existing constraint"},
        {2270, "no matching unique or primary key for this column-list"},
        {2273, "this unique/primary key is referenced by some foreign keys"},
        {2293, "cannot validate (%s) - check constraint violated"},
        {2298, "cannot validate (%s) - parent keys not found"},
        {2441, "Cannot drop nonexistent primary key"},
        {2442, "Cannot drop nonexistent unique key"},
        {2443, "Cannot drop constraint  - nonexistent constraint"},
        {14006, "invalid partition name"},
        {14013, "duplicate partition name"},
        {14016, "underlying table of a LOCAL partitioned index must be partitioned"},
        {14017, "partition bound list contains too many elements"},
        {14018, "partition bound list contains too few elements"},
        {14021, "MAXVALUE must be specified for all columns"},
        {14024, "number of partitions of LOCAL index must equal that of the underlying table"},
        {14037, "partition bound of partition %s is too high"},
        {14038, "GLOBAL partitioned index must be prefixed"},
        {14074, "partition bound must collate higher than that of the last partition"},
        {14070, "option may be specified only for partitioned indices or with REBUILD"},
        {14076, "submitted alter index partition/subpartition operation is not valid for local partitioned index"},
        {14080, "partition cannot be split along the specified high bound"},
        {14086, "a partitioned index may not be rebuilt as a whole"},
        {14083, "cannot drop the only partition of a partitioned table"},
        {14095, "ALTER TABLE EXCHANGE requires a non-partitioned, non-clustered table"},
        {14096, "tables in ALTER TABLE EXCHANGE PARTITION must have the same number of columns"},
        {14097, "column type or size mismatch in ALTER TABLE EXCHANGE PARTITION"},
        {14099, "all rows in table do not qualify for specified partition"},
        {14159, "duplicate subpartition name"},
        {14196, "Specified index cannot be used to enforce the constraint."},
        {14255, "table is not partitioned by Range, List, Composite Range or Composite List method"},
        {14271, "table is not partitioned by Composite Range method"},
        {14274, "partitions being merged are not adjacent"},
        {14304, "List partitioning method expects a single partitioning column"},
        {14310, "VALUES LESS THAN or AT clause cannot be used with List partitioned tables"},
        {14311, "Expecting VALUES LESS THAN or AT clause"},
        {14312, "Value %s already exists in partition %s"},
        {14313, "Value %s does not exist in partition %s"},
        {14323, "cannot add partition when DEFAULT partition exists"},
        {14400, "inserted partition key does not map to any partition"},
        {14518, "partition contains rows corresponding to values being dropped"},
        {14082, "new partition name must differ from that of any other partition of the object"},
        {14263, "new subpartition name must differ from that of any other subpartition of the object"},
        {14259, "table is not partitioned by Hash method"},
        {14206, "table is not subpartitioned by List or Range methods"},
        {14253, "table is not partitioned by Composite Range method"},
        {14176, "this attribute may not be specified for a hash partition"},
        {14511, "cannot perform operation on a partitioned object"},
        {22851, "invalid CHUNK LOB storage option value"},
        {22853, "invalid LOB storage option specification"},
        {22855, "optional name for LOB storage segment incorrectly specified"},
        {22859, "invalid modification of columns"},
        {14257, "cannot move partition other than a Range, List, System, or Hash partition"},
        {14287, "cannot REBUILD a partition of a Composite Range partitioned index"},
        {14286, "cannot COALESCE the only subpartition of this table partition"},
        {14621, "cannot add subpartition when DEFAULT subpartition exists"},
        {14629, "cannot drop the only subpartition of a partition"},
        {14155, "missing PARTITION or SUBPARTITION keyword"},
        {2266, "unique/primary keys in table referenced by enabled foreign keys"},
        {14401, "inserted partition key is outside specified partition"},
        {14402, "updating partition key column would cause a partition change"},
        {25175, "no PRIMARY KEY constraint found"},
        {25191, "cannot reference overflow table of an index-organized table"},
        {29833, "indextype does not exist"},
        {29851, "cannot build a domain index on more than one column"},
        {30483, "window  functions are not allowed here"},
        // Grouping extensions.
        {30481, "GROUPING function only supported with GROUP BY CUBE or ROLLUP"},
        {30489, "Cannot have more than one rollup/cube expression list"},
        {1867, "the interval is invalid"},
        {1873, "the leading precision of the interval is too small"},
        {30081, "invalid data type for datetime/interval arithmetic"},
        {30089, "missing or invalid <datetime field>"},
        // Interval values and their fields.
        {1760, "illegal argument for function"},
        {30076, "invalid extract field for extract source"},
        {30088, "datetime/interval precision is out of range"},
        {22902, "CURSOR expression not allowed"},
        {3001, "unimplemented feature"},
        {3095, "expression level is too deep, maximum %s"},
        {3114, "not connected to ORACLE"},
        {4021, "timeout occurred while waiting to lock object %s"},
        {6502, "PL/SQL: numeric or value error"},
        {6503, "PL/SQL: Function returned without value"},
        {6513, "PL/SQL: index for PL/SQL table out of range for host language array"},
        {6550, "line %s, column %s:\n%s"},
        {6576, "not a valid function or procedure name"},
        {30186, "'\\' must be followed by four hexdecimal characters or another '\\'"},
        {8002, "sequence %s.CURRVAL is not yet defined in this session"},
        {8004, "sequence %s.NEXTVAL %s"},
        {12154, "TNS:could not resolve the connect identifier specified"},
        {12899, "value too large for column %s (actual: %s, maximum: %s)"},
        {22835, "Buffer too small for CLOB to CHAR or BLOB to RAW conversion (actual: %s, "
                "maximum: %s)"},
        {941, "missing cluster name"},
        {953, "missing or invalid index name"},
        {1110, "data file %s: '%s'"},
        {1122, "database file %s failed verification check"},
        {1460, "unimplemented or unreasonable conversion requested"},
        // The client library's own errors.
        {1007, "variable not in select list"},
        {1009, "missing mandatory parameter"},
        {1010, "invalid OCI operation"},
        {1075, "you are currently logged on"},
        {1405, "fetched column value is NULL"},
        {1406, "fetched column value was truncated"},
        {1455, "converting column overflows integer datatype"},
        {1480, "trailing null missing from STR bind value"},
        {3113, "end-of-file on communication channel"},
        {3127, "no new operations allowed until the active operation ends"},
        {4030, "out of process memory when trying to allocate %s bytes"},
        // DBMS_LOB and DBMS_REFRESH.
        {21560, "argument %s is null, invalid, or out of range"},
        {22294, "cannot update a LOB opened in read-only mode"},
        {22920, "row containing the LOB value is not locked"},
        {23401, "materialized view \"%s\".\"%s\" does not exist"},
        {23403, "refresh group \"%s\".\"%s\" already exists"},
        {23404, "refresh group \"%s\".\"%s\" does not exist"},
        {23410, "materialized view \"%s\".\"%s\" is already in a refresh group"},
        {23420, "interval must evaluate to a time in the future"},
        {23411, "materialized view \"%s\".\"%s\" is not in refresh group \"%s\".\"%s\""},
        {22275, "invalid LOB locator specified"},
        {22289, "cannot perform %s operation on an unopened file or LOB"},
        {22293, "LOB already opened in the same transaction"},
        {22926, "specified trim length is greater than current LOB value's length"},
        {24309, "already connected to a server"},
        {24313, "user already authenticated"},
        {24315, "illegal attribute type"},
        {24324, "service handle not initialized"},
        {24327, "need explicit attach before authenticating a user"},
        {24333, "zero iteration count"},
        {24334, "no descriptor for this position"},
        {24337, "statement handle not prepared"},
        {24338, "statement handle not executed"},
        {24345, "A Truncation or null fetch error occurred"},
        {24373, "invalid length specified for statement"},
        {24374, "define not done before fetch or execute and fetch"},
        {24756, "transaction does not exist"},
        {24757, "duplicate transaction identifier"},
        {24801, "illegal parameter value in OCI lob function"},
        {28000, "the account is locked"},
        {28001, "the password has expired"},
        {28002, "the password will expire within %s days"},
        // Row-level locking: LOCK TABLE, waits and ALTER SYSTEM KILL SESSION.
        {26, "missing or invalid session ID"},
        {27, "cannot kill current session"},
        {30, "User session ID does not exist."},
        {1737, "valid modes: [ROW] SHARE, [[SHARE] ROW] EXCLUSIVE, SHARE UPDATE"},
        {30006, "resource busy; acquire with WAIT timeout expired"},
    };
    return t;
}

std::string fill(const char *pattern, const std::vector<std::string> &args)
{
    std::string out;
    size_t next = 0;
    for (const char *p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += next < args.size() ? args[next++] : std::string();
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace

OraError::OraError(int c, std::string m, unsigned offset)
    : code(c), message(std::move(m)), parseOffset(offset)
{
}

std::string oraPrefix(int code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "ORA-%05d: ", code);
    return buf;
}

OraError oraError(int code, const std::vector<std::string> &args, unsigned parseOffset)
{
    auto it = texts().find(code);
    std::string text;
    if (it != texts().end()) {
        text = fill(it->second, args);
    } else if (code >= 20000 && code <= 20999 && !args.empty()) {
        text = args[0];
    } else {
        text = "Message " + std::to_string(code) + " not found";
    }
    return OraError(code, oraPrefix(code) + text, parseOffset);
}

} // namespace vnsim
