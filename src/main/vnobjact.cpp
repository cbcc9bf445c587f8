/*
 * Turns list items and dialog choices into the SQL text and file paths of the object actions,
 * without a window or a connection. Each function maps a kind number and dictionary names to one
 * statement, query or path, or to nothing when the kind has none. Every name reaches the SQL
 * through QuoteQualified, QuoteIdentifier or QuoteSQLString. For script output, ScriptFilePath and
 * GrantFilePath lay out the folders, and DistinctScriptPath keeps the files of one run apart
 * through a set the caller owns for the whole run.
 */
#include "main/vnobjact.h"

#include <QFileInfo>

#include "common/vnsub.h"
#include "main/vnscript.h"

namespace vn
{

namespace
{

} // namespace

// Kinds outside the switch, and kind 57 on servers below 70300, get no statement. The caller
// therefore tells "nothing to compile" apart from a statement that failed.
std::optional<QString> RecompileStatement(int kind, const QString &owner, const QString &name,
                                          qint32 serverVersion)
{
    const QString on = QuoteQualified(owner, name);
    switch (kind) {
    case 47: return u"ALTER VIEW "_qs + on + u" COMPILE"_qs;
    case 48: return u"ALTER JAVA SOURCE "_qs + on + u" COMPILE"_qs;
    // The statement has always gone out with two blanks; the server reads
    // them as one.
    case 49: return u"ALTER JAVA CLASS  "_qs + on + u" COMPILE"_qs;
    case 51: return u"ALTER PROCEDURE "_qs + on + u" COMPILE"_qs;
    case 52: return u"ALTER FUNCTION "_qs + on + u" COMPILE"_qs;
    // Kinds 53 and 54 share ALTER PACKAGE and differ only in what is compiled: the specification
    // with COMPILE PACKAGE, or the body alone.
    case 53: return u"ALTER PACKAGE "_qs + on + u" COMPILE PACKAGE"_qs;
    case 54: return u"ALTER PACKAGE "_qs + on + u" COMPILE BODY"_qs;
    case 55: return u"ALTER TYPE "_qs + on + u" COMPILE SPECIFICATION"_qs;
    case 56: return u"ALTER TYPE "_qs + on + u" COMPILE BODY"_qs;
    case 57:
        if (serverVersion < 70300)
            return std::nullopt;
        return u"ALTER TRIGGER "_qs + on + u" COMPILE"_qs;
    case 60: return u"ALTER SYNONYM "_qs + on + u" COMPILE"_qs;
    case 61: return u"ALTER MATERIALIZED VIEW "_qs + on + u" COMPILE"_qs;
    default: return std::nullopt;
    }
}

// A status that could not be read (no value) counts as invalid. Any text other than exactly
// "INVALID" counts as valid.
bool StatusIsValid(const std::optional<QString> &status)
{
    return status && *status != u"INVALID"_qs;
}

// A default-constructed result (empty Sql, not refused) comes back for kinds the switch does not
// name, so such items run nothing.
TvnDropStatement DropStatement(const TvnItemObject &object, const TvnDropOptions &options,
                               const QString &loginUser)
{
    const int kind = object.Kind;
    const QString &owner = object.Owner;
    const QString &name = object.Name;
    const QString on = QuoteQualified(owner, name);
    const QString n = QuoteIdentifier(name);
    // PUBLIC synonyms and links need the PUBLIC form and take the bare name, since PUBLIC is no
    // schema to qualify with.
    const bool isPublic = owner == u"PUBLIC"_qs;
    switch (kind) {
    case 45:
        return {u"DROP TABLE "_qs + on + (options.CascadeConstraints ? u" CASCADE CONSTRAINTS"_qs : QString()) +
                (options.Purge ? u" PURGE"_qs : QString())};
    case 46: return {u"DROP INDEX "_qs + on};
    case 47: return {u"DROP VIEW "_qs + on};
    case 48: return {u"DROP JAVA SOURCE "_qs + on};
    case 49: return {u"DROP JAVA CLASS "_qs + on};
    case 50: return {u"DROP JAVA RESOURCE "_qs + on};
    case 51: return {u"DROP PROCEDURE "_qs + on};
    case 52: return {u"DROP FUNCTION "_qs + on};
    case 53: return {u"DROP PACKAGE "_qs + on};
    case 54: return {u"DROP PACKAGE BODY "_qs + on};
    case 55: return {u"DROP TYPE "_qs + on + (options.Force ? u" FORCE"_qs : QString())};
    case 56: return {u"DROP TYPE BODY "_qs + on};
    case 57: return {u"DROP TRIGGER "_qs + on};
    case 58: return {u"DROP SEQUENCE "_qs + on};
    case 59: {
        QString sql = u"DROP CLUSTER "_qs + on;
        // CASCADE CONSTRAINTS belongs to INCLUDING TABLES only.
        if (options.IncludingTables) {
            sql += u" INCLUDING TABLES"_qs;
            if (options.CascadeConstraints)
                sql += u" CASCADE CONSTRAINTS"_qs;
        }
        return {sql};
    }
    case 60:
        return {isPublic ? u"DROP PUBLIC SYNONYM "_qs + n : u"DROP SYNONYM "_qs + on};
    case 61: return {u"DROP MATERIALIZED VIEW "_qs + on};
    case 62: return {u"DROP MATERIALIZED VIEW LOG ON "_qs + on};
    case 63: return {DestroyRefreshGroupStatement(owner, name)};
    // A database link statement names no owner, so it can only drop a public link or the login
    // user's own. Any other owner's link is refused with no SQL.
    case 64:
        if (isPublic)
            return {u"DROP PUBLIC DATABASE LINK "_qs + n};
        if (owner == loginUser)
            return {u"DROP DATABASE LINK "_qs + n};
        return {QString(), true};
    case 65: return {u"DROP LIBRARY "_qs + on};
    case 66:
        // A constraint has no drop of its own; it goes through ALTER TABLE on the table held in
        // object.Table.
        return {u"ALTER TABLE "_qs + QuoteQualified(owner, object.Table) + u" DROP CONSTRAINT "_qs + n};
    case 72: return {u"DROP DIRECTORY "_qs + n};
    // A partition is dropped through its table (73) or index (74), which Name holds, with the
    // partition's own name taken from Partition.
    case 73:
    case 74:
        return {(kind == 73 ? u"ALTER TABLE "_qs : u"ALTER INDEX "_qs) + on +
                u" DROP PARTITION "_qs + QuoteIdentifier(object.Partition)};
    default: return {};
    }
}

// Matches by substring, so a code anywhere in the server's message text counts, whatever text
// surrounds it.
bool IsToleratedDropError(const QString &message)
{
    static const char *const codes[] = {"ORA-00942", "ORA-01418", "ORA-04043", "ORA-04080",
                                        "ORA-02289", "ORA-00943", "ORA-01432", "ORA-01434",
                                        "ORA-12003", "ORA-12002", "ORA-02024"};
    for (const char *code : codes)
        if (message.contains(QLatin1String(code)))
            return true;
    return false;
}

// Binds :OWNER, :NAME, :PART and :TYPE. NVL maps a missing partition to a blank on both sides,
// because NULL = NULL is never true in SQL. Without it, a whole object with no partition would
// never be found.
std::optional<QString> ObjectExistsQuery(int kind)
{
    // Partitions are rows of their own, told apart by the partition's name;
    // the other kinds have none.
    if ((kind >= 45 && kind <= 61) || kind == 65 || kind == 73 || kind == 74)
        return u"SELECT COUNT(*) FROM ALL_OBJECTS WHERE OWNER = :OWNER AND OBJECT_NAME = :NAME "
               "AND NVL(SUBOBJECT_NAME, ' ') = NVL(:PART, ' ') AND OBJECT_TYPE = :TYPE"_qs;
    return std::nullopt;
}

QString ConstraintEnableStatement(const QString &owner, const QString &table,
                                  const QString &constraint, bool novalidate)
{
    // Example: owner HR, table T, constraint C, novalidate → ALTER TABLE with the qualified name,
    // then ENABLE NOVALIDATE CONSTRAINT C. NOVALIDATE has to come before CONSTRAINT.
    return u"ALTER TABLE "_qs + QuoteQualified(owner, table) + u" ENABLE"_qs +
           (novalidate ? u" NOVALIDATE"_qs : QString()) + u" CONSTRAINT "_qs +
           QuoteIdentifier(constraint);
}

QString ConstraintDisableStatement(const QString &owner, const QString &table,
                                   const QString &constraint, bool cascade)
{
    return u"ALTER TABLE "_qs + QuoteQualified(owner, table) + u" DISABLE CONSTRAINT "_qs +
           QuoteIdentifier(constraint) + (cascade ? u" CASCADE"_qs : QString());
}

// The digit loop rejects signs, inner blanks and decimals before toLongLong runs; toLongLong's ok
// flag then catches values too large for qlonglong. Examples: " 50 " passes, "0" and "+5" get the
// first refusal, and "150" with percent gets the second.
QString AnalyzeSampleError(const QString &sample, bool percent)
{
    const QString text = sample.trimmed();
    bool ok = !text.isEmpty();
    for (const QChar c : text)
        ok = ok && c >= u'0' && c <= u'9';
    // Conversion is skipped when the digit check already failed, so ok stays false and value is 0.
    const qlonglong value = ok ? text.toLongLong(&ok) : 0;
    if (!ok || value <= 0)
        return u"サンプル数には正の整数を指定して下さい。"_qs;
    if (percent && value > 100)
        return u"サンプル数には 1 から 100 までの値を指定して下さい。"_qs;
    return {};
}

// The sample goes into the statement unquoted, after trimming. Only a sample that
// AnalyzeSampleError accepted should therefore reach here.
std::optional<QString> AnalyzeStatement(const TvnItemObject &object,
                                        const TvnAnalyzeRequest &request)
{
    const int kind = object.Kind;
    const QString &owner = object.Owner;
    const QString &name = object.Name;
    QString head;
    switch (kind) {
    case 45: head = u"ANALYZE TABLE "_qs + QuoteQualified(owner, name); break;
    case 46: head = u"ANALYZE INDEX "_qs + QuoteQualified(owner, name); break;
    case 59: head = u"ANALYZE CLUSTER "_qs + QuoteQualified(owner, name); break;
    case 73:
    case 74:
        head = (kind == 73 ? u"ANALYZE TABLE "_qs : u"ANALYZE INDEX "_qs) + QuoteQualified(owner, name) +
               u" PARTITION ("_qs + QuoteIdentifier(object.Partition) + u')';
        break;
    default: return std::nullopt;
    }
    // Only tables (45) and clusters (59) take CASCADE and LIST CHAINED ROWS; indexes and
    // partitions do not.
    const bool tableOrCluster = kind == 45 || kind == 59;
    switch (request.Option) {
    case TvnAnalyzeOption::Compute: return head + u" COMPUTE STATISTICS "_qs;
    case TvnAnalyzeOption::Estimate:
        return head + u" ESTIMATE STATISTICS SAMPLE "_qs + request.Sample.trimmed() +
               (request.Percent ? u" PERCENT"_qs : u" ROWS"_qs);
    case TvnAnalyzeOption::Delete: return head + u" DELETE STATISTICS "_qs;
    // REF validation and chained rows do not apply to every kind; such
    // objects are left alone rather than sent a statement the server refuses.
    case TvnAnalyzeOption::Ref:
        if (kind != 45)
            return std::nullopt;
        return head + u" VALIDATE REF UPDATE "_qs;
    case TvnAnalyzeOption::Structure:
        // For indexes and partitions Cascade is dropped silently, not refused, so the structure
        // check still runs.
        return head + u" VALIDATE STRUCTURE "_qs +
               (request.Cascade && tableOrCluster ? u"CASCADE "_qs : QString());
    case TvnAnalyzeOption::Chain:
        if (!tableOrCluster)
            return std::nullopt;
        return head + u" LIST CHAINED ROWS "_qs;
    }
    // Reached only for a value outside the enum's named options.
    return std::nullopt;
}

QString AnalyzeDoneMessage(TvnAnalyzeOption option)
{
    switch (option) {
    case TvnAnalyzeOption::Compute:
    case TvnAnalyzeOption::Estimate: return u"統計情報の収集が完了しました。"_qs;
    case TvnAnalyzeOption::Delete: return u"統計情報を削除しました。"_qs;
    case TvnAnalyzeOption::Ref: return u"表中の REF の妥当性検査を完了しました。"_qs;
    case TvnAnalyzeOption::Structure: return u"構造チェックを完了しました。"_qs;
    case TvnAnalyzeOption::Chain: return u"連鎖行チェックを完了しました。"_qs;
    }
    return {};
}

namespace
{

// A name from the script-name table wins. Without sub-folders, a package body (54) or type body
// (56) would share its specification's folder and name, so it gets "B" before ".SQL".
QString scriptFileName(const TvnScriptPathInput &in)
{
    if (!in.ScriptName.isEmpty())
        return in.ScriptName;
    if (!in.SubDir && (in.Kind == 54 || in.Kind == 56))
        return in.Name + u"B.SQL"_qs;
    return in.Name + u".SQL"_qs;
}

} // namespace

// With OneScript every object goes to Path itself. Otherwise TreeSort 0 nests owner then type, and
// any other value nests type then owner. Example: SubDir, sort 0, owner SCOTT, type TABLE, name
// EMP → Path/SCOTT/TABLE/EMP.SQL.
QString ScriptFilePath(const TvnScriptPathInput &in)
{
    if (in.OneScript)
        return in.Path;
    const QString file = scriptFileName(in);
    if (!in.SubDir)
        return PathUnder(in.Path, {file});
    if (in.TreeSort == 0)
        return PathUnder(in.Path, {in.Owner, in.TypeText, file});
    return PathUnder(in.Path, {in.TypeText, in.Owner, file});
}

// Keys in `used` are upper-cased, so EMP.SQL and emp.sql collide. Example: out/EMP.SQL already
// taken → out/EMP_2.SQL, then out/EMP_3.SQL. completeBaseName keeps any inner dots, and a path
// without an extension gets no dot added.
QString DistinctScriptPath(const QString &path, QSet<QString> &used)
{
    const QFileInfo info(path);
    const QString folder = info.path() + u'/';
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString candidate = path;
    for (int n = 2; used.contains(candidate.toUpper()); ++n)
        candidate = folder + base + u'_' + QString::number(n) + suffix;
    used.insert(candidate.toUpper());
    return candidate;
}

// Mode 1 gives one file per object under a GRANT folder, placed by the same sort order as scripts.
// Any other mode writes one _GRANT.SQL, per owner or type folder with sub-folders, else in Path
// itself.
QString GrantFilePath(const TvnScriptPathInput &in, int grantMode)
{
    if (grantMode == 1) {
        const QString file = scriptFileName(in);
        if (in.TreeSort == 0)
            return PathUnder(in.Path, {in.Owner, u"GRANT"_qs, file});
        return PathUnder(in.Path, {u"GRANT"_qs, in.Owner, file});
    }
    if (in.SubDir)
        return PathUnder(in.Path, {in.TreeSort == 0 ? in.Owner : in.TypeText, u"_GRANT.SQL"_qs});
    return PathUnder(in.Path, {u"_GRANT.SQL"_qs});
}

// Each part is trimmed. Example: (" HR ", "EMP") → "HR.EMP" followed by CR LF.
QString ObjectListPreset(const QList<QPair<QString, QString>> &ownerAndName)
{
    QString text;
    for (const auto &[owner, name] : ownerAndName)
        text += owner.trimmed() + u'.' + name.trimmed() + u"\r\n"_qs;
    return text;
}

// Without the case rule only the DDL is upper-cased; the search text is matched exactly as passed.
bool DdlContains(const QString &ddl, const QString &text, bool caseSensitive)
{
    if (caseSensitive)
        return ddl.contains(text);
    return ddl.toUpper().contains(text);
}

// The qualified name goes to DBMS_REFRESH.DESTROY as one string literal, and the block commits
// right after.
QString DestroyRefreshGroupStatement(const QString &owner, const QString &name)
{
    return u"BEGIN SYS.DBMS_REFRESH.DESTROY("_qs + QuoteSQLString(QuoteQualified(owner, name)) +
           u");COMMIT;END;"_qs;
}

// Each line is tried against every rename in turn, so a later rename sees the text an earlier one
// wrote. A primary-key match skips the index search for that rename on that line.
QStringList RenamePastedIndexes(const QStringList &lines, const QString &targetOwner,
                                const QList<QPair<QString, QString>> &renames)
{
    QStringList out = lines;
    for (QString &line : out)
        for (const auto &[from, to] : renames) {
            if (from == to)
                continue;
            const QString pk = u"CONSTRAINT "_qs + QuoteIdentifier(from) + u" PRIMARY KEY"_qs;
            if (line.contains(pk)) {
                line.replace(pk, u"CONSTRAINT "_qs + QuoteIdentifier(to) + u" PRIMARY KEY"_qs);
                continue;
            }
            const QString index = u"INDEX "_qs + QuoteQualified(targetOwner, from);
            const qsizetype at = line.indexOf(index);
            // Only a whole name: "IX" must not turn "IX2" into "IX_NEW2".
            if (at >= 0) {
                const qsizetype end = at + index.size();
                // Only the first occurrence in a line is tested. If that one is only part of a
                // longer name, the line is left unchanged for this rename.
                const bool whole = end >= line.size() || line.at(end).isSpace() ||
                                   line.at(end) == u'(';
                if (whole)
                    line.replace(at, index.size(), u"INDEX "_qs + QuoteQualified(targetOwner, to));
            }
        }
    return out;
}

// SELECT * copies by column position, so the copy must hold the source's columns in the same
// order.
QString PasteDataStatement(const QString &targetOwner, const QString &targetName,
                           const QString &sourceOwner, const QString &sourceName)
{
    return u"INSERT INTO "_qs + QuoteQualified(targetOwner, targetName) + u" SELECT * FROM "_qs +
           QuoteQualified(sourceOwner, sourceName);
}

// Example: tree by user, kind node TABLE at level 1 under user SCOTT → SCOTT. The root node, or
// any node with the tree by kind, gives the login user.
QString PasteTargetOwner(int nodeImage, int nodeLevel, const QString &nodeText,
                         const QString &parentText, int treeSort, const QString &loginUser)
{
    if (nodeImage == 2 || nodeImage == 3)
        return nodeText;
    if (nodeLevel == 0 || treeSort == 1)
        return loginUser;
    return parentText;
}

} // namespace vn
