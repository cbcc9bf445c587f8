#include "sqltext/vnassist.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "sqltext/vnsqlparse.h"
#include "sqltext/vnsqlsplit.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace vn
{

// --- the questions -----------------------------------------------------------

namespace AssistSQL
{

// Every kind of object the name stands for, in one question: a table, a
// view, a synonym, a package or anything else.
const QString ObjectTypes = QStringLiteral(
    "SELECT OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = :OWNER AND OBJECT_NAME = :OBJECT_NAME");
const QString Synonyms = QStringLiteral(
    "SELECT TABLE_OWNER, TABLE_NAME, DB_LINK FROM ALL_SYNONYMS"
    " WHERE OWNER = :OWNER AND SYNONYM_NAME = :SYNONYM_NAME");
const QString Users =
    QStringLiteral("SELECT USERNAME FROM ALL_USERS WHERE USERNAME = :USERNAME");
const QString Programs = QStringLiteral(
    "SELECT OBJECT_NAME FROM ALL_ARGUMENTS WHERE OWNER = :OWNER"
    " AND PACKAGE_NAME = :PACKAGE_NAME AND OBJECT_NAME = :PROCEDURE_NAME");
// The key's columns through the constraint's own column list: the index
// that enforces a key may have another name than the constraint. The table
// narrows both views before they meet, so the question costs what one
// table's constraints cost.
const QString PrimaryKey = QStringLiteral(
    "SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"
    " AND CONSTRAINT_NAME IN (SELECT CONSTRAINT_NAME FROM ALL_CONSTRAINTS"
    " WHERE OWNER = :OWNER AND TABLE_NAME = :NAME AND CONSTRAINT_TYPE = 'P')");
// A program is a function when it has a return value: the row at position 0
// of the top level. A procedure without arguments also has a row without an
// argument name, and so do the elements of composite arguments, so a missing
// name alone does not make a function.
// The procedures' branch comes first: a server may size the column by the
// first branch's literal, which must then be the longer one.
const QString SubPrograms = QStringLiteral(
    "SELECT SUBPGM.SUBPGM_NAME, SUBPGM.SUBPGM_TYPE FROM ("
    "SELECT OBJECT_NAME AS SUBPGM_NAME, 'PROCEDURE' AS SUBPGM_TYPE FROM ALL_ARGUMENTS"
    " WHERE OWNER = :OWNER AND PACKAGE_NAME = :NAME AND OBJECT_NAME NOT IN"
    " (SELECT OBJECT_NAME FROM ALL_ARGUMENTS WHERE OWNER = :OWNER AND PACKAGE_NAME = :NAME"
    " AND ARGUMENT_NAME IS NULL AND POSITION = 0 AND DATA_LEVEL = 0)"
    " GROUP BY OBJECT_NAME"
    " UNION SELECT OBJECT_NAME AS SUBPGM_NAME, 'FUNCTION' AS SUBPGM_TYPE FROM ALL_ARGUMENTS"
    " WHERE OWNER = :OWNER AND PACKAGE_NAME = :NAME AND ARGUMENT_NAME IS NULL"
    " AND POSITION = 0 AND DATA_LEVEL = 0 GROUP BY OBJECT_NAME"
    ") SUBPGM ORDER BY SUBPGM.SUBPGM_NAME");

QString Columns(int serverVersion)
{
    QString sql = QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, "
                                 "DATA_SCALE ");
    if (serverVersion < 90000)
        sql += QStringLiteral(",DATA_LENGTH ,'B' CHAR_USED ");
    else
        sql += QStringLiteral(",CHAR_LENGTH ,CHAR_USED ");
    if (serverVersion < 110000)
        sql += QStringLiteral(",'NO' VIRTUAL_COLUMN FROM ALL_TAB_COLUMNS ");
    else
        sql += QStringLiteral(",VIRTUAL_COLUMN FROM ALL_TAB_COLS ");
    sql += QStringLiteral("WHERE OWNER = :OWNER AND TABLE_NAME = :TABLENAME ");
    if (serverVersion >= 110000)
        sql += QStringLiteral("AND HIDDEN_COLUMN = 'NO' ");
    sql += QStringLiteral("ORDER BY COLUMN_ID");
    return sql;
}

QString Objects(int serverVersion, bool isDBA)
{
    QString sql = QStringLiteral(
        "SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS WHERE OWNER = :OWNER "
        " AND OBJECT_TYPE IN ('TABLE' , 'VIEW', 'INDEX', 'PROCEDURE', 'FUNCTION', 'PACKAGE', "
        "'TYPE', 'TRIGGER', 'CLUSTER', 'SYNONYM', 'MATERIALIZED VIEW', 'MATERIALIZED VIEW LOG',"
        " 'SEQUENCE', 'DIRECTORY', 'REFRESH GROUP', 'DATABASE LINK', 'LIBRARY', 'CONSTRAINT', "
        "'JAVA SOURCE', 'JAVA RESOURCE', 'JAVA CLASS') ");
    // Dropped objects wait in the recycle bin under their BIN$ names.
    if (serverVersion >= 100000)
        sql += isDBA ? QStringLiteral("AND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM "
                                      "DBA_RECYCLEBIN) ")
                     : QStringLiteral("AND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM "
                                      "USER_RECYCLEBIN) ");
    sql += QStringLiteral(
        "ORDER BY DECODE( OBJECT_TYPE ,'TABLE' , 1,'VIEW' , 2,'INDEX' , 3,'PROCEDURE' , "
        "4,'FUNCTION' , 5,'PACKAGE' , 6,'TYPE' , 7,'TRIGGER' , 8,'CLUSTER' , 9,'SYNONYM' , "
        "10,'MATERIALIZED VIEW' , 11,'MATERIALIZED VIEW LOG' , 12,'SEQUENCE' , 13,'DIRECTORY' , "
        "14,'REFRESH GROUP' , 15,'DATABASE LINK' , 16,'LIBRARY' , 17,'CONSTRAINT' , "
        "18,'JAVA SOURCE' , 19,'JAVA RESOURCE' , 20,'JAVA CLASS' , 21,22), OBJECT_NAME");
    return sql;
}

QString Arguments(int serverVersion, bool packageBody)
{
    QString sql = QStringLiteral("SELECT DISTINCT ARGUMENT_NAME, DATA_TYPE, IN_OUT, DATA_LENGTH, "
                                 "DATA_PRECISION, DATA_SCALE, ");
    sql += serverVersion < 80000 ? QStringLiteral("' ', ' ', ' ', ")
                                 : QStringLiteral("TYPE_OWNER, TYPE_NAME, TYPE_SUBNAME, ");
    sql += serverVersion < 90000 ? QStringLiteral("' ' ") : QStringLiteral("CHAR_USED ");
    // Top-level arguments only (the attributes of composite ones are rows of
    // their own), and for a standalone program not those of packaged
    // programs of the same name.
    sql += QStringLiteral("FROM ALL_ARGUMENTS WHERE ARGUMENT_NAME IS NOT NULL AND DATA_LEVEL = 0 "
                          "AND OWNER = :OWNER ");
    sql += packageBody ? QStringLiteral("AND PACKAGE_NAME = :PACKAGE_NAME ")
                       : QStringLiteral("AND PACKAGE_NAME IS NULL AND OBJECT_NAME = :PROGRAM_NAME ");
    sql += QStringLiteral("ORDER BY ARGUMENT_NAME ");
    return sql;
}

} // namespace AssistSQL

// --- the word and the choice -------------------------------------------------

TvnAssistWord SplitAssistWord(const QString &word)
{
    TvnAssistWord result;
    if (!word.isEmpty() && word.count(u'.') == word.size())
        return result;
    QString text = word;
    result.complete = text.endsWith(u'.');
    if (result.complete)
        text.chop(1);
    result.parts = text.split(u'.');
    result.valid = result.parts.size() <= 4;
    return result;
}

TvnAssistChoice ChooseCodeAssistList(const QList<TvnAssistKind> &kinds)
{
    using K = TvnAssistKind;
    using L = TvnAssistListKind;
    TvnAssistChoice c;
    const auto is = [&](std::initializer_list<K> want) {
        return kinds.size() == qsizetype(want.size()) && std::equal(want.begin(), want.end(),
                                                                    kinds.begin());
    };
    const auto set = [&](L list, int objectPart, int filterPart) {
        c.list = list;
        c.objectPart = objectPart;
        c.filterPart = filterPart;
    };
    if (is({K::Schema}))
        set(L::Objects, 0, -1);
    else if (is({K::Prefix})) {
        set(L::Objects, -1, 0);
        c.keywords = true;
    } else if (is({K::Table}) || is({K::Alias}))
        set(L::Columns, 0, -1);
    else if (is({K::Package}))
        set(L::SubPrograms, 0, -1);
    else if (is({K::Schema, K::Prefix}))
        set(L::Objects, 0, 1);
    else if (is({K::Schema, K::Table}))
        set(L::Columns, 1, -1);
    else if (is({K::Schema, K::Package}))
        set(L::SubPrograms, 1, -1);
    else if (is({K::Table, K::Prefix}) || is({K::Alias, K::Prefix}))
        set(L::Columns, 0, 1);
    else if (is({K::Package, K::Prefix}))
        set(L::SubPrograms, 0, 1);
    else if (is({K::Schema, K::Table, K::Prefix}))
        set(L::Columns, 1, 2);
    else if (is({K::Schema, K::Package, K::Prefix}))
        set(L::SubPrograms, 1, 2);
    return c;
}

int AssistObjectImage(const QString &objectType)
{
    const TvnObjectKind kind = ObjectTypeToKind(objectType);
    // Bodies are listed under their headers' names, so they have no
    // image of their own in the list.
    if (kind == ObjectKind::PackageBody || kind == ObjectKind::TypeBody)
        return -1;
    return kind >= ObjectKind::Table && kind <= ObjectKind::Constraint ? kind : -1;
}

QStringList StatementAroundLine(const QStringList &lines, int line)
{
    const QList<TvnScriptStatement> statements = SplitSQLScript(lines.join(u'\n'));
    for (const TvnScriptStatement &s : statements) {
        if (line >= s.firstLine && line <= s.lastLine)
            return lines.mid(s.firstLine, s.lastLine - s.firstLine + 1);
    }
    return lines;
}

// --- resolution ----------------------------------------------------------------

namespace
{

struct ResolvedPart
{
    TvnAssistKind kind = TvnAssistKind::Object;
    QString owner; // the object's owner (schema: the schema itself)
    QString name;  // the object's name
    bool followSynonyms = false; // an alias's table may be a synonym
    // A table or view found through its columns: the rows of the columns
    // question, so that the list needs no second look.
    TvnAssistRows columns;
};

// The kinds of object a name stands for, as ALL_OBJECTS types them.
struct ObjectTypes
{
    bool table = false; // a table or view
    bool synonym = false;
    bool package = false;
    bool any = false;
};

class Resolver
{
public:
    Resolver(const TvnAssistRequest &request, const TvnAssistRunner &run)
        : m_request(request), m_run(run)
    {
    }

    // The kind of a complete part; nullopt when the dictionary knows no
    // such name. With `columnsWanted` the part would be listed by its
    // columns if it is a table or view, so the columns are asked first: a
    // row makes it a table, and no other question is needed.
    std::optional<ResolvedPart> resolve(const QStringList &parts, int i, bool columnsWanted);
    TvnAssistRows rows(const QString &sql, const QList<TvnAssistBind> &binds)
    {
        return m_run(sql, binds);
    }
    TvnAssistRows columnsOf(const QString &owner, const QString &name)
    {
        return m_run(AssistSQL::Columns(m_request.serverVersion),
                     {{QStringLiteral("OWNER"), owner}, {QStringLiteral("TABLENAME"), name}});
    }
    // A table, view or package (owner, name) through the synonyms that stand
    // for it; nullopt when (owner, name) is no synonym.
    std::optional<ResolvedPart> followSynonym(const QString &owner, const QString &name, int depth);

private:
    bool has(const QString &sql, const QList<TvnAssistBind> &binds)
    {
        return !m_run(sql, binds).isEmpty();
    }
    ObjectTypes typesOf(const QString &owner, const QString &name);
    std::optional<ResolvedPart> aliasOf(const QString &part);

    const TvnAssistRequest &m_request;
    const TvnAssistRunner &m_run;
    bool m_parsed = false;
    QList<TvnParseItem> m_tables;
};

ResolvedPart part(TvnAssistKind kind, const QString &owner, const QString &name)
{
    ResolvedPart p;
    p.kind = kind;
    p.owner = owner;
    p.name = name;
    return p;
}

ObjectTypes Resolver::typesOf(const QString &owner, const QString &name)
{
    ObjectTypes t;
    const TvnAssistRows rows = m_run(AssistSQL::ObjectTypes, {{QStringLiteral("OWNER"), owner},
                                                              {QStringLiteral("OBJECT_NAME"), name}});
    for (const TvnAssistRow &row : rows) {
        const QString &type = row.value(0);
        t.any = true;
        if (type == u"TABLE" || type == u"VIEW")
            t.table = true;
        else if (type == u"SYNONYM")
            t.synonym = true;
        else if (type == u"PACKAGE")
            t.package = true;
    }
    return t;
}

std::optional<ResolvedPart> Resolver::followSynonym(const QString &owner, const QString &name,
                                                    int depth)
{
    const TvnAssistRows found = m_run(AssistSQL::Synonyms, {{QStringLiteral("OWNER"), owner},
                                                            {QStringLiteral("SYNONYM_NAME"), name}});
    if (found.isEmpty())
        return std::nullopt;
    const TvnAssistRow &row = found.first();
    // A synonym over a database link, or a chain that loops, stands for
    // nothing this connection can list.
    if (!row.value(2).isEmpty() || depth >= 8)
        return part(TvnAssistKind::Object, owner, name);
    const QString targetOwner = row.value(0);
    const QString targetName = row.value(1);
    const ObjectTypes target = typesOf(targetOwner, targetName);
    if (target.table)
        return part(TvnAssistKind::Table, targetOwner, targetName);
    if (target.package)
        return part(TvnAssistKind::Package, targetOwner, targetName);
    if (target.synonym) {
        if (auto next = followSynonym(targetOwner, targetName, depth + 1))
            return next;
    }
    return part(TvnAssistKind::Object, targetOwner, targetName);
}

std::optional<ResolvedPart> Resolver::aliasOf(const QString &text)
{
    if (!m_parsed) {
        m_parsed = true;
        QStringList lines = m_request.statement;
        StripSQLComments(lines, false);
        TvnParseList items, tables, orderBy;
        QStringList where, groupBy, having;
        QString viewName;
        try {
            ParseSQL(lines.join(u'\n'), items, tables, orderBy, where, groupBy, having, QString(),
                     viewName);
        } catch (const ESQLParseError &) {
            // What was read before the parser gave up still counts.
        }
        m_tables = tables.items();
    }
    const QString wanted = AsciiUpper(text);
    for (const TvnParseItem &table : std::as_const(m_tables)) {
        if (table.value.isEmpty() || AsciiUpper(table.value) != wanted)
            continue;
        ResolvedPart p;
        p.kind = TvnAssistKind::Alias;
        const qsizetype dot = table.name.indexOf(u'.');
        if (dot < 0) {
            p.owner = m_request.userName;
            p.name = NormalizeIdentifier(table.name);
        } else {
            p.owner = NormalizeIdentifier(table.name.left(dot));
            p.name = NormalizeIdentifier(table.name.mid(dot + 1));
        }
        p.followSynonyms = true;
        return p;
    }
    return std::nullopt;
}

std::optional<ResolvedPart> Resolver::resolve(const QStringList &parts, int i, bool columnsWanted)
{
    const QString schema = i == 0 ? m_request.userName : NormalizeIdentifier(parts[0]);
    const QString name = NormalizeIdentifier(parts[i]);
    if (columnsWanted) {
        TvnAssistRows columns = columnsOf(schema, name);
        if (!columns.isEmpty()) {
            ResolvedPart p = part(TvnAssistKind::Table, schema, name);
            p.columns = std::move(columns);
            return p;
        }
    }
    const ObjectTypes types = typesOf(schema, name);
    if (types.table)
        return part(TvnAssistKind::Table, schema, name);
    if (types.synonym) {
        if (auto target = followSynonym(schema, name, 0))
            return target;
    }
    if (i == 0) {
        if (auto alias = aliasOf(parts[i]))
            return alias;
        if (has(AssistSQL::Users, {{QStringLiteral("USERNAME"), name}}))
            return part(TvnAssistKind::Schema, name, QString());
        if (auto target = followSynonym(QStringLiteral("PUBLIC"), name, 0))
            return target;
    }
    if (types.package)
        return part(TvnAssistKind::Package, schema, name);
    if (i > 0) {
        const QString owner = i == 1 ? m_request.userName : NormalizeIdentifier(parts[0]);
        if (has(AssistSQL::Programs, {{QStringLiteral("OWNER"), owner},
                                      {QStringLiteral("PACKAGE_NAME"),
                                       NormalizeIdentifier(parts[i - 1])},
                                      {QStringLiteral("PROCEDURE_NAME"), name}}))
            return part(TvnAssistKind::Program, owner, name);
    }
    if (types.any)
        return part(TvnAssistKind::Object, schema, name);
    return std::nullopt;
}

QString typeWithSize(const QString &type, const QString &size)
{
    return size.isEmpty() ? type : type + u'(' + size + u')';
}

// "*" and the columns of a table or view, key columns with the index image.
QList<TvnAssistCandidate> columnCandidates(Resolver &resolver, const TvnAssistRequest &request,
                                           ResolvedPart table)
{
    TvnAssistRows columns =
        table.columns.isEmpty() ? resolver.columnsOf(table.owner, table.name) : table.columns;
    if (columns.isEmpty() && table.followSynonyms) {
        // An alias's table written as a synonym (or a public one).
        std::optional<ResolvedPart> target = resolver.followSynonym(table.owner, table.name, 0);
        if (!target && table.owner == request.userName)
            target = resolver.followSynonym(QStringLiteral("PUBLIC"), table.name, 0);
        if (target && target->kind == TvnAssistKind::Table) {
            table = *target;
            columns = resolver.columnsOf(table.owner, table.name);
        }
    }
    if (columns.isEmpty())
        return {};
    QStringList keyColumns;
    for (const TvnAssistRow &row :
         resolver.rows(AssistSQL::PrimaryKey,
                       {{QStringLiteral("OWNER"), table.owner}, {QStringLiteral("NAME"), table.name}}))
        keyColumns.append(row.value(0));

    QList<TvnAssistCandidate> candidates;
    candidates.reserve(columns.size() + 1);
    candidates.append({QStringLiteral("*"), QString(), -1});
    for (const TvnAssistRow &row : std::as_const(columns)) {
        TvnAssistCandidate c;
        c.caption = row.value(0);
        if (row.value(7) == u"YES")
            c.type = QStringLiteral("VIRTUAL");
        else
            c.type = typeWithSize(row.value(1), FormatColumnSize(row.value(1), row.value(2),
                                                                 row.value(3), row.value(4),
                                                                 row.value(5), row.value(6)));
        c.image = keyColumns.contains(c.caption) ? ObjectKind::Index : -1;
        candidates.append(c);
    }
    return candidates;
}

QList<TvnAssistCandidate> subProgramCandidates(Resolver &resolver, const ResolvedPart &package)
{
    QList<TvnAssistCandidate> candidates;
    for (const TvnAssistRow &row : resolver.rows(AssistSQL::SubPrograms,
                                                 {{QStringLiteral("OWNER"), package.owner},
                                                  {QStringLiteral("NAME"), package.name}})) {
        // The type is a literal of the question; a server may pad it as CHAR.
        const QString type = TrimBlanks(row.value(1));
        candidates.append({row.value(0), type,
                           type == u"PROCEDURE" ? ObjectKind::Procedure : ObjectKind::Function});
    }
    return candidates;
}

QList<TvnAssistCandidate> argumentCandidates(Resolver &resolver, const TvnAssistRequest &request)
{
    const TvnAssistProgram &program = request.program;
    const bool body = program.kind == ObjectKind::PackageBody;
    if (!body && program.kind != ObjectKind::Procedure && program.kind != ObjectKind::Function)
        return {};
    QList<TvnAssistCandidate> candidates;
    const TvnAssistRows rows = resolver.rows(
        AssistSQL::Arguments(request.serverVersion, body),
        {{QStringLiteral("OWNER"), program.owner},
         {body ? QStringLiteral("PACKAGE_NAME") : QStringLiteral("PROGRAM_NAME"), program.name}});
    for (const TvnAssistRow &row : rows) {
        const QString type = row.value(1);
        // Arguments carry no character length: the byte length stands in.
        const QString size = FormatColumnSize(type, row.value(3), row.value(4), row.value(5),
                                              row.value(3), row.value(9));
        const QString inOut = row.value(2);
        const int image = inOut == u"IN"       ? 80
                          : inOut == u"OUT"    ? 81
                          : inOut == u"IN/OUT" ? 82
                                               : -1;
        candidates.append({row.value(0), typeWithSize(type, size), image});
    }
    return candidates;
}

QList<TvnAssistCandidate> objectCandidates(Resolver &resolver, const TvnAssistRequest &request,
                                           const QString &owner)
{
    QList<TvnAssistCandidate> candidates;
    const TvnAssistRows rows =
        resolver.rows(AssistSQL::Objects(request.serverVersion, request.isDBA),
                      {{QStringLiteral("OWNER"), owner}});
    candidates.reserve(rows.size());
    for (const TvnAssistRow &row : rows)
        candidates.append({row.value(0), row.value(1), AssistObjectImage(row.value(1))});
    return candidates;
}

} // namespace

TvnAssistResult BuildCodeAssist(const TvnAssistRequest &request, const TvnAssistRunner &run)
{
    TvnAssistResult result;
    const TvnAssistWord word = SplitAssistWord(request.word);
    if (!word.valid)
        return result;
    Resolver resolver(request, run);
    QList<TvnAssistKind> kinds;
    QList<ResolvedPart> parts;
    for (int i = 0; i < word.parts.size(); ++i) {
        if (!word.complete && i == word.parts.size() - 1) {
            kinds.append(TvnAssistKind::Prefix);
            parts.append(part(TvnAssistKind::Prefix, QString(), word.parts[i]));
            break;
        }
        // Only the last complete part, standing alone or after a schema, is
        // listed by its columns when it is a table.
        const bool last = i == word.parts.size() - (word.complete ? 1 : 2);
        const bool columnsWanted =
            last && (i == 0 || (i == 1 && kinds.first() == TvnAssistKind::Schema));
        std::optional<ResolvedPart> p = resolver.resolve(word.parts, i, columnsWanted);
        if (!p)
            return result;
        kinds.append(p->kind);
        parts.append(*p);
    }

    const TvnAssistChoice choice = ChooseCodeAssistList(kinds);
    if (choice.filterPart >= 0)
        result.filter = AsciiUpper(word.parts[choice.filterPart]);
    switch (choice.list) {
    case TvnAssistListKind::None:
        return result;
    case TvnAssistListKind::Columns:
        result.firstHeading = QStringLiteral("列名");
        result.secondHeading = QStringLiteral("データ型");
        result.candidates = columnCandidates(resolver, request, parts[choice.objectPart]);
        break;
    case TvnAssistListKind::SubPrograms:
        result.firstHeading = QStringLiteral("プログラム名");
        result.secondHeading = QStringLiteral("タイプ");
        result.candidates = subProgramCandidates(resolver, parts[choice.objectPart]);
        break;
    case TvnAssistListKind::Objects: {
        result.firstHeading = QStringLiteral("オブジェクト名");
        result.secondHeading = QStringLiteral("タイプ");
        if (choice.keywords)
            result.candidates = argumentCandidates(resolver, request);
        const QString owner =
            choice.objectPart < 0 ? request.userName : parts[choice.objectPart].owner;
        result.candidates += objectCandidates(resolver, request, owner);
        if (choice.keywords) {
            for (const QString &keyword : request.keywords)
                result.candidates.append({keyword, QStringLiteral("KEYWORD"), 10, keyword});
        }
        break;
    }
    }
    if (result.candidates.isEmpty())
        result.filter.clear();
    // Names go into the text as they must be written there: "lowcol" bare
    // would name LOWCOL.
    for (TvnAssistCandidate &c : result.candidates)
        if (c.text.isEmpty() && c.caption != u"*")
            c.text = QuoteIdentifier(c.caption);
    return result;
}

// --- the cache -----------------------------------------------------------------

QString TvnAssistCache::keyOf(const QString &sql, const QList<TvnAssistBind> &binds)
{
    QString key = sql;
    for (const TvnAssistBind &b : binds)
        key += QChar(0x1f) + b.first + QChar(0x1e) + b.second;
    return key;
}

const TvnAssistRows *TvnAssistCache::find(const QString &sql,
                                          const QList<TvnAssistBind> &binds) const
{
    const auto it = m_entries.constFind(keyOf(sql, binds));
    if (it == m_entries.cend() || it->stored.secsTo(now()) >= LifetimeSeconds ||
        it->stored > now())
        return nullptr;
    return &it->rows;
}

void TvnAssistCache::insert(const QString &sql, const QList<TvnAssistBind> &binds,
                           const TvnAssistRows &rows)
{
    m_entries.insert(keyOf(sql, binds), Entry{rows, now()});
}

TvnAssistRunner CachedRunner(TvnAssistRunner inner, TvnAssistCache &cache)
{
    return [inner = std::move(inner), &cache](const QString &sql,
                                              const QList<TvnAssistBind> &binds) {
        if (const TvnAssistRows *rows = cache.find(sql, binds))
            return *rows;
        TvnAssistRows rows = inner(sql, binds);
        cache.insert(sql, binds, rows);
        return rows;
    };
}

TvnAssistRunner AssistQueryRunner(access::TvnOraQuery &query)
{
    return [&query](const QString &sql, const QList<TvnAssistBind> &binds) {
        query.Close();
        query.ParamCheck = true;
        query.SetSQLText(sql);
        for (const TvnAssistBind &bind : binds)
            query.ParamByName(bind.first)->SetAsString(bind.second);
        TvnAssistRows rows;
        query.Open();
        try {
            const db::TFields &fields = query.Fields();
            const int count = fields.Count();
            while (!query.Eof()) {
                TvnAssistRow row;
                row.reserve(count);
                for (int i = 0; i < count; ++i) {
                    const db::TField *field = fields[i];
                    row.append(field->IsNull() ? QString() : field->AsString());
                }
                rows.append(row);
                query.Next();
            }
        } catch (...) {
            query.Close();
            throw;
        }
        query.Close();
        return rows;
    };
}

namespace
{

// The cache rides on the connection object, so that it goes with it; a new
// logon (another session) starts it afresh.
class CacheHolder : public QObject
{
public:
    explicit CacheHolder(access::TOCICustomDatabase *database) : QObject(database)
    {
        setObjectName(QStringLiteral("vnCodeAssistCache"));
    }
    TvnAssistCache cache;
    const void *session = nullptr;
};

CacheHolder *holderOf(access::TOCICustomDatabase &database, bool create)
{
    auto *holder = dynamic_cast<CacheHolder *>(database.findChild<QObject *>(
        QStringLiteral("vnCodeAssistCache"), Qt::FindDirectChildrenOnly));
    if (!holder && create)
        holder = new CacheHolder(&database);
    return holder;
}

} // namespace

TvnAssistCache &CodeAssistCache(access::TOCICustomDatabase &database)
{
    CacheHolder *holder = holderOf(database, true);
    const void *session = database.Session();
    if (holder->session != session) {
        holder->cache.clear();
        holder->session = session;
    }
    return holder->cache;
}

void ClearCodeAssistCache(access::TOCICustomDatabase *database)
{
    if (!database)
        return;
    if (CacheHolder *holder = holderOf(*database, false))
        holder->cache.clear();
}

} // namespace vn
