// Dictionary views of stored code (ALL_SOURCE, ALL_ERRORS, ALL_ARGUMENTS,
// ALL_DEPENDENCIES, ALL_PROCEDURES, ALL_TRIGGERS, ALL_TRIGGER_COLS): declared here, one
// DictView each, over the catalogue tables that storedcode.cpp writes.
#include "engine/dictionary/dictionary.h"
#include "engine/catalog/ddl_storage.h"

namespace vnsim {

// Stored code and triggers as compiled; synonyms on what they name;
// materialized views on the tables their queries read.
std::string dependencyRows()
{
    return "SELECT owner, name, type, referenced_owner, referenced_name, referenced_type FROM "
               "\"vn$dependencies\" UNION ALL SELECT s.owner, s.name, 'SYNONYM', s.target_owner, s.target_name, "
               "(SELECT t.type FROM \"vn$objects\" t WHERE t.owner = s.target_owner AND t.name = s.target_name "
               "AND t.type NOT IN ('INDEX', 'TRIGGER', 'PACKAGE BODY', 'TYPE BODY') LIMIT 1) FROM \"vn$objects\" s "
               "WHERE s.type = 'SYNONYM' AND EXISTS (SELECT 1 FROM \"vn$objects\" t WHERE t.owner = s.target_owner "
               "AND t.name = s.target_name) UNION ALL " + mviewDependencyRows();
}

namespace {

// A package or type body is visible only to its owner and to holders of an
// ANY privilege: an EXECUTE grant shows the package header alone.
const char *kCodeFilter = "((type NOT LIKE '% BODY' AND {VISIBLE:owner,name,type}) OR "
                          "(type LIKE '% BODY' AND {VISIBLE:owner,'',type}))";

void source(std::vector<DictView> &out)
{
    DictView v = declareView("SOURCE", "AUD");
    v.source = "SELECT owner, name, type, line, text FROM \"vn$source\"";
    v.allFilter = kCodeFilter;
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"NAME", dictVarchar(30), "name"},
              {"TYPE", dictVarchar(12), "type"},
              {"LINE", dictNumber(), "line"},
              {"TEXT", dictVarchar(4000), "text"}};
    out.push_back(v);
}

void errors(std::vector<DictView> &out)
{
    DictView v = declareView("ERRORS", "AUD");
    v.source = "SELECT * FROM \"vn$errors\"";
    v.allFilter = kCodeFilter;
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"NAME", dictVarchar(30), "name"},
              {"TYPE", dictVarchar(12), "type"},
              {"SEQUENCE", dictNumber(), "sequence"},
              {"LINE", dictNumber(), "line"},
              {"POSITION", dictNumber(), "position"},
              {"TEXT", dictVarchar(4000), "text"},
              {"ATTRIBUTE", dictVarchar(9), "attribute", 100100},
              {"MESSAGE_NUMBER", dictNumber(), "message_number", 100100}};
    out.push_back(v);
}

// The sizes of stored code in bytes: its source and its compile errors as
// the catalogue keeps them. The simulator keeps no parsed or compiled form,
// so those sizes are not known (NULL).
void objectSize(std::vector<DictView> &out)
{
    DictView v = declareView("OBJECT_SIZE", "UD");
    v.source = "SELECT o.owner, o.name, o.type, (SELECT coalesce(sum(length(CAST(x.text AS BLOB))), 0) FROM "
               "\"vn$source\" x WHERE x.owner = o.owner AND x.name = o.name AND x.type = o.type) AS source_size, "
               "(SELECT coalesce(sum(length(CAST(e.text AS BLOB))), 0) FROM \"vn$errors\" e WHERE e.owner = o.owner "
               "AND e.name = o.name AND e.type = o.type) AS error_size FROM \"vn$objects\" o WHERE o.type IN "
               "('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY', 'TYPE', 'TYPE BODY', 'TRIGGER', "
               "'JAVA SOURCE')";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "D"},
              {"NAME", dictVarchar(30), "name"},
              {"TYPE", dictVarchar(13), "type"},
              {"SOURCE_SIZE", dictNumber(), "source_size"},
              {"PARSED_SIZE", dictNumber(), "NULL"},
              {"CODE_SIZE", dictNumber(), "NULL"},
              {"ERROR_SIZE", dictNumber(), "error_size"}};
    out.push_back(v);
}

// Arguments of valid units only, as Oracle keeps them with the compiled code.
std::vector<DictColumn> argumentColumns()
{
    return {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
            {"OBJECT_NAME", dictVarchar(30), "object_name"},
            {"PACKAGE_NAME", dictVarchar(30), "package_name"},
            {"OBJECT_ID", dictNumber(), "object_id"},
            {"OVERLOAD", dictVarchar(40), "overload"},
            {"SUBPROGRAM_ID", dictNumber(), "subprogram_id", 100200},
            {"ARGUMENT_NAME", dictVarchar(30), "argument_name"},
            {"POSITION", dictNumber(), "position"},
            {"SEQUENCE", dictNumber(), "sequence"},
            {"DATA_LEVEL", dictNumber(), "data_level"},
            {"DATA_TYPE", dictVarchar(30), "data_type"},
            {"DEFAULT_VALUE", dictLong(), "default_value"},
            {"DEFAULT_LENGTH", dictNumber(), "length(default_value)"},
            {"IN_OUT", dictVarchar(9), "in_out"},
            {"DATA_LENGTH", dictNumber(), "data_length"},
            {"DATA_PRECISION", dictNumber(), "data_precision"},
            {"DATA_SCALE", dictNumber(), "data_scale"},
            {"RADIX", dictNumber(), "CASE WHEN data_type IN ('NUMBER', 'BINARY_INTEGER') THEN 10 END"},
            {"CHARACTER_SET_NAME", dictVarchar(44),
             "CASE WHEN data_type IN ('VARCHAR2', 'CHAR', 'CLOB') THEN 'CHAR_CS' END"},
            {"TYPE_OWNER", dictVarchar(30), "type_owner", 80000},
            {"TYPE_NAME", dictVarchar(30), "type_name", 80000},
            {"TYPE_SUBNAME", dictVarchar(30), "type_subname", 80000},
            {"TYPE_LINK", dictVarchar(128), "NULL", 80000},
            {"PLS_TYPE", dictVarchar(30), "pls_type", 80000},
            {"CHAR_LENGTH", dictNumber(), "0", 90000},
            {"CHAR_USED", dictVarchar(1), "CASE WHEN data_type IN ('VARCHAR2', 'CHAR') THEN 'B' ELSE '0' END",
             90000}};
}

// The supplied packages' subprograms too, which everyone sees.
std::string argumentSource()
{
    return "SELECT a.owner, a.package_name, a.object_name, a.object_id, a.overload, a.subprogram_id, "
           "a.argument_name, a.position, a.sequence, a.data_level, a.data_type, a.default_value, a.in_out, "
           "a.data_length, a.data_precision, a.data_scale, a.type_owner, a.type_name, a.type_subname, a.char_used, "
           "a.pls_type, coalesce(a.package_name, a.object_name) AS vis_name, 'PROCEDURE' AS kind, NULL AS "
           "dict_access FROM \"vn$arguments\" a LEFT JOIN \"vn$status\" st ON st.object_id = a.object_id WHERE "
           "coalesce(st.status, 'VALID') = 'VALID' UNION ALL " + suppliedArgumentRows();
}

const char *kSuppliedOrVisible =
    "CASE WHEN dict_access IS NULL THEN {VISIBLE:owner,vis_name,kind} ELSE {DICT:vis_name,dict_access} END";

void arguments(std::vector<DictView> &out)
{
    DictView v = declareView("ARGUMENTS", "AU");
    v.source = argumentSource();
    v.allFilter = kSuppliedOrVisible;
    v.cols = argumentColumns();
    out.push_back(v);
    // DBA_ARGUMENTS came later than the other two.
    DictView d = declareView("DBA_ARGUMENTS", "");
    d.since = 110000;
    d.access = DictAccess::Catalog;
    d.source = argumentSource();
    d.userFilter.clear();
    d.allFilter.clear();
    d.cols = argumentColumns();
    d.cols[0].families = "AUD";
    out.push_back(d);
}

void dependencies(std::vector<DictView> &out)
{
    DictView v = declareView("DEPENDENCIES", "AUD");
    v.source = dependencyRows();
    v.allFilter = "(owner = 'PUBLIC' OR " + std::string(kCodeFilter) + ")";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"NAME", dictVarchar(30), "name"},
              {"TYPE", dictVarchar(17), "type"},
              {"REFERENCED_OWNER", dictVarchar(30), "referenced_owner"},
              {"REFERENCED_NAME", dictVarchar(64), "referenced_name"},
              {"REFERENCED_TYPE", dictVarchar(17), "referenced_type"},
              {"REFERENCED_LINK_NAME", dictVarchar(128), "NULL"},
              {"DEPENDENCY_TYPE", dictVarchar(4), "'HARD'", 90000}};
    out.push_back(v);
}

void procedures(std::vector<DictView> &out)
{
    DictView v = declareView("PROCEDURES", "AUD");
    v.since = 90000;
    // From 10.2 a package also has a row of its own (SUBPROGRAM_ID 0).
    v.sourceFn = [](const DictSession &s) {
        std::string sql = "SELECT * FROM (SELECT p.owner, p.object_name, p.procedure_name, p.object_id, "
                          "p.object_type, p.subprogram_id, p.overload, p.pipelined, p.deterministic, p.authid, "
                          "coalesce(p.object_type, 'PROCEDURE') AS kind, NULL AS dict_access FROM "
                          "\"vn$procedures\" p UNION ALL " + suppliedProcedureRows() + ")";
        if (s.version < 100200)
            sql += " WHERE NOT (object_type = 'PACKAGE' AND procedure_name IS NULL)";
        return sql;
    };
    v.userFilter = "owner = {SCHEMA}";
    v.allFilter = "CASE WHEN dict_access IS NULL THEN {VISIBLE:owner,object_name,kind} ELSE "
                  "{DICT:object_name,dict_access} END";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"OBJECT_NAME", dictVarchar(30), "object_name"},
              {"PROCEDURE_NAME", dictVarchar(30), "procedure_name"},
              {"OBJECT_ID", dictNumber(), "object_id", 100200},
              {"SUBPROGRAM_ID", dictNumber(), "subprogram_id", 100200},
              {"OVERLOAD", dictVarchar(40), "overload", 100200},
              {"OBJECT_TYPE", dictVarchar(19), "object_type", 100200},
              {"AGGREGATE", dictVarchar(3), "'NO'"},
              {"PIPELINED", dictVarchar(3), "coalesce(pipelined, 'NO')"},
              {"IMPLTYPEOWNER", dictVarchar(30), "NULL"},
              {"IMPLTYPENAME", dictVarchar(30), "NULL"},
              {"PARALLEL", dictVarchar(3), "'NO'"},
              {"INTERFACE", dictVarchar(3), "'NO'"},
              {"DETERMINISTIC", dictVarchar(3), "coalesce(deterministic, 'NO')"},
              {"AUTHID", dictVarchar(12), "coalesce(authid, 'DEFINER')"}};
    out.push_back(v);
}

void triggers(std::vector<DictView> &out)
{
    DictView v = declareView("TRIGGERS", "AUD");
    v.source = "SELECT t.*, 'TABLE' AS kind FROM \"vn$triggers\" t";
    v.allFilter = "(owner = {USER} OR {VISIBLE:table_owner,table_name,kind})";
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "AD"},
              {"TRIGGER_NAME", dictVarchar(30), "trigger_name"},
              {"TRIGGER_TYPE", dictVarchar(16), "trigger_type"},
              {"TRIGGERING_EVENT", dictVarchar(227), "triggering_event"},
              {"TABLE_OWNER", dictVarchar(30), "table_owner"},
              {"BASE_OBJECT_TYPE", dictVarchar(16), "base_object_type", 80100},
              {"TABLE_NAME", dictVarchar(30), "table_name"},
              {"COLUMN_NAME", dictVarchar(4000), "NULL", 80100}, // nested-table column triggers only
              {"REFERENCING_NAMES", dictVarchar(128), "referencing_names"},
              {"WHEN_CLAUSE", dictVarchar(4000), "when_clause"},
              {"STATUS", dictVarchar(8), "status"},
              {"DESCRIPTION", dictVarchar(4000), "description"},
              {"ACTION_TYPE", dictVarchar(11), "action_type", 80100},
              {"TRIGGER_BODY", dictLong(), "trigger_body"}};
    out.push_back(v);
}

void triggerColumns(std::vector<DictView> &out)
{
    DictView v = declareView("TRIGGER_COLS", "AUD");
    v.source = "SELECT c.*, 'TABLE' AS kind FROM \"vn$trigger_cols\" c";
    // USER_: the user's triggers and the triggers on the user's tables.
    v.userFilter = "(trigger_owner = {SCHEMA} OR table_owner = {SCHEMA})";
    v.allFilter = "(trigger_owner = {USER} OR {VISIBLE:table_owner,table_name,kind})";
    v.cols = {{"TRIGGER_OWNER", dictVarchar(30), "trigger_owner"},
              {"TRIGGER_NAME", dictVarchar(30), "trigger_name"},
              {"TABLE_OWNER", dictVarchar(30), "table_owner"},
              {"TABLE_NAME", dictVarchar(30), "table_name"},
              {"COLUMN_NAME", dictVarchar(4000), "column_name"},
              {"COLUMN_LIST", dictVarchar(3), "column_list"},
              {"COLUMN_USAGE", dictVarchar(17), "column_usage"}};
    out.push_back(v);
}

} // namespace

// Stored code with its debug information: 'T' after ALTER ... COMPILE
// DEBUG until the unit compiles again.
void probeObjects(std::vector<DictView> &out)
{
    DictView v = declareView("PROBE_OBJECTS", "AU");
    v.source = "SELECT o.object_id, o.owner, o.name, o.type, o.created, st.status, st.last_ddl, st.spec_time, "
               "CASE WHEN p.object_id IS NULL THEN 'F' ELSE 'T' END AS debuginfo FROM \"vn$objects\" o LEFT JOIN "
               "\"vn$status\" st USING (object_id) LEFT JOIN \"vn$probe\" p USING (object_id) WHERE o.type IN "
               "('PROCEDURE', 'FUNCTION', 'PACKAGE', 'PACKAGE BODY', 'TYPE', 'TYPE BODY', 'TRIGGER')";
    v.allFilter = kCodeFilter;
    v.cols = {{"OWNER", dictVarchar(30), "owner", 0, "A"},
              {"OBJECT_NAME", dictVarchar(128), "name"},
              {"SUBOBJECT_NAME", dictVarchar(30), "NULL"},
              {"OBJECT_ID", dictNumber(), "object_id"},
              {"DATA_OBJECT_ID", dictNumber(), "NULL"},
              {"OBJECT_TYPE", dictVarchar(19), "type"},
              {"CREATED", dictDate(), "created"},
              {"LAST_DDL_TIME", dictDate(), "coalesce(last_ddl, created)"},
              {"TIMESTAMP", dictVarchar(19), "replace(coalesce(spec_time, last_ddl, created), ' ', ':')"},
              {"STATUS", dictVarchar(7), "coalesce(status, 'VALID')"},
              {"TEMPORARY", dictVarchar(1), "'N'"},
              {"GENERATED", dictVarchar(1), "'N'"},
              {"DEBUGINFO", dictVarchar(1), "debuginfo"}};
    out.push_back(v);
}

// The identifier part of each compiled unit (PART 1): its declared names,
// each closed by a double quote.
void idlChar(std::vector<DictView> &out)
{
    DictView v = declareView("ORA_KGLR7_IDL_CHAR", "");
    v.source = "SELECT u.owner, u.name, u.type, vn_idl_identifiers(u.owner, u.name, u.type) AS piece FROM "
               "(SELECT DISTINCT owner, name, type FROM \"vn$source\" WHERE type IN ('PROCEDURE', 'FUNCTION', "
               "'PACKAGE', 'PACKAGE BODY', 'TYPE BODY', 'TRIGGER')) u";
    v.userFilter = "";
    v.allFilter = kCodeFilter;
    v.cols = {{"OWNER", dictVarchar(30), "owner"},
              {"NAME", dictVarchar(30), "name"},
              {"TYPE", dictNumber(),
               "CASE type WHEN 'PROCEDURE' THEN 7 WHEN 'FUNCTION' THEN 8 WHEN 'PACKAGE' THEN 9 WHEN 'PACKAGE BODY' "
               "THEN 11 WHEN 'TRIGGER' THEN 12 ELSE 14 END"},
              {"PART", dictNumber(), "1"},
              {"VERSION", dictNumber(), "1"},
              {"PIECE#", dictNumber(), "0"},
              {"LENGTH", dictNumber(), "length(piece)"},
              {"PIECE", dictVarchar(4000), "piece"}};
    out.push_back(v);
}

void addStoredCodeViews(std::vector<DictView> &out)
{
    probeObjects(out);
    idlChar(out);
    source(out);
    errors(out);
    objectSize(out);
    arguments(out);
    dependencies(out);
    procedures(out);
    triggers(out);
    triggerColumns(out);
}

} // namespace vnsim
