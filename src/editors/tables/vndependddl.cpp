#include "editors/tables/vndependddl.h"

#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "controls/vnstdctl.h"
#include "editors/objects/vntrigddl.h"
#include "editors/tables/vnconstddl.h"
#include "editors/tables/vnindexddl.h"
#include "sqltext/vnsqlsplit.h"

#include <QHash>
#include <memory>

namespace vn
{

namespace
{

// The items of the storage page's unit and buffer pool boxes.
constexpr int DependUnitItems = 3;
constexpr int DependPoolItems = 3;

// What a box keeps of an item index set on it: none beyond its items.
int dependBoxItem(int item, int items)
{
    return item >= 0 && item < items ? item : -1;
}

// A segment's values as the storage page's boxes give them back: a number
// box keeps only what makes a number.
TSegmentAttrs dependShownSegment(TSegmentAttrs a)
{
    for (QString *n : {&a.Init, &a.Next, &a.PctInc, &a.Min, &a.Max, &a.List, &a.ListG, &a.PctFree, &a.PctUsed,
                       &a.TrnInit, &a.TrnMax})
        *n = FilterNumberText(*n, false);
    a.InitUnit = dependBoxItem(a.InitUnit, DependUnitItems);
    a.NextUnit = dependBoxItem(a.NextUnit, DependUnitItems);
    a.BufPool = dependBoxItem(a.BufPool, DependPoolItems);
    return a;
}

// A grid's rows as the page shows and gives them back: each of the grid's
// columns, a tag only when it is one, at least one row.
QList<TGridRow> dependShownRows(const QList<TGridRow> &rows, int columns)
{
    QList<TGridRow> out;
    for (const TGridRow &r : rows) {
        TGridRow shown;
        shown.Tag = r.Tag > 0 ? r.Tag : 0;
        for (int c = 0; c < columns; ++c)
            shown.Cells << r.Cell(c);
        out << shown;
    }
    if (out.isEmpty())
        out << TGridRow{0, QStringList(columns)};
    return out;
}

// The values the storage page shows for `v`, as it gives them back.
TStorageValues dependShown(TStorageValues v, const QStringList &choices, int partColumns, int subColumns)
{
    if (!choices.contains(v.StorageType))
        v.StorageType.clear();
    v.Attrs = dependShownSegment(v.Attrs);
    v.Overflow = dependShownSegment(v.Overflow);
    v.PctThreshold = FilterNumberText(v.PctThreshold, false);
    v.Partitions = dependShownRows(v.Partitions, partColumns);
    v.SubPartitions = dependShownRows(v.SubPartitions, subColumns);
    // The duration buttons exclude each other.
    v.OnCommitTransaction = !v.OnCommitSession;
    return v;
}

// A statement's lines as a script written by an editor gives them to be
// run: through its source text and the script file, blank lines as the
// script options say.
QStringList dependScriptLines(const QStringList &created)
{
    QStringList lines = created.join(u'\n').split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    RemoveEmptyLines(lines);
    QByteArray bytes;
    for (const QString &line : std::as_const(lines))
        bytes += line.toUtf8() + "\r\n";
    QStringList out = SplitCodeLines(QString::fromUtf8(bytes));
    while (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// The quoted owner and a dot, as a script that always names the schema
// writes it.
QString dependOwnerPrefix(const QString &owner)
{
    const QString o = TrimBlanks(owner);
    return o.isEmpty() ? QString() : QuoteIdentifier(o) + u'.';
}

} // namespace

QString IndexRowQuery(int serverVersion, bool dba)
{
    auto by = [serverVersion](int from, const char *now, const char *before) {
        return QString::fromLatin1(serverVersion >= from ? now : before);
    };
    return u"SELECT UNIQUENESS, TABLE_TYPE, "_qs + by(80000, "INDEX_TYPE, ", "' ' INDEX_TYPE, ") +
           u"TABLE_OWNER, TABLE_NAME, PCT_FREE, INI_TRANS, MAX_TRANS, TABLESPACE_NAME, INITIAL_EXTENT, "
           "NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS, PCT_INCREASE, "_qs +
           by(70200, "FREELISTS, FREELIST_GROUPS, ", "' ' FREELISTS, ' ' FREELIST_GROUPS, ") +
           by(80000, "BUFFER_POOL, LOGGING, ", "' ' BUFFER_POOL, ' ' LOGGING, ") + by(80100, "DURATION, COMPRESSION, PREFIX_LENGTH ",
                                                                                  "' ' DURATION, ' ' COMPRESSION, ' ' PREFIX_LENGTH ") +
           u", "_qs + by(110100, "VISIBILITY ", "' ' VISIBILITY ") +
           by(80100, ", ITYP_OWNER, ITYP_NAME, PARAMETERS ", ", ' ', ' ', ' ' ") +
           (dba ? u"FROM DBA_INDEXES WHERE OWNER = :OWNER AND INDEX_NAME = :NAME"_qs
                : u"FROM ALL_INDEXES WHERE OWNER = :OWNER AND INDEX_NAME = :NAME"_qs);
}

QString IndexColumnQuery()
{
    return u"SELECT COLUMN_NAME FROM ALL_IND_COLUMNS WHERE INDEX_OWNER = :OWNER AND INDEX_NAME = :NAME ORDER BY "
           "COLUMN_POSITION"_qs;
}

QString IndexExpressionQuery()
{
    return u"SELECT A.COLUMN_EXPRESSION, B.DESCEND FROM ALL_IND_EXPRESSIONS A, ALL_IND_COLUMNS B WHERE "
           "A.INDEX_OWNER = :OWNER AND A.INDEX_NAME = :NAME AND B.INDEX_OWNER = :OWNER AND B.INDEX_NAME = :NAME AND "
           "A.COLUMN_POSITION = B.COLUMN_POSITION AND B.COLUMN_NAME = :COLUMN_NAME ORDER BY A.COLUMN_POSITION"_qs;
}

TDictReader OnceEachReader(TDictReader read)
{
    auto answers = std::make_shared<QHash<QString, QList<QStringList>>>();
    return [read = std::move(read), answers](const QString &sql, const QStringList &binds) {
        const QString key = sql + QChar(0) + binds.join(QChar(0));
        auto at = answers->constFind(key);
        if (at == answers->cend())
            at = answers->insert(key, read(sql, binds));
        return *at;
    };
}

QStringList IndexStorageLines(const TDependSource &db, int kind, const QString &owner, const QString &name,
                              const QString &baseOwner, const QString &baseTable, const QStringList *row,
                              int first, const TStorageOutput &out)
{
    // The page's load, step by step: its first load fixes the kind and the
    // storage types offered; the index row comes into its boxes; the details
    // are read from what the boxes hold.
    TStorageModel m;
    m.LoadStorage(owner, name, kind, db.ServerVersion, db.ServerVersionFull, baseOwner, baseTable, db.Read);
    const bool index = kind == 46;
    const int partColumns = PartCol::Count + (index ? 1 : 0);
    const int subColumns = SubCol::Count + (index ? 1 : 0);
    TStorageValues v;
    v.StorageType = m.Choices.value(0);
    if (row)
        IndexRowToStorage(*row, first, v);
    m.Values = dependShown(v, m.Choices, partColumns, subColumns);
    m.LoadStorageDetails(db.Read, baseOwner, baseTable);
    TStorageValues now = dependShown(m.Values, m.Choices, partColumns, subColumns);
    // A local index whose partitions the page does not show yet takes its
    // table's.
    if (StorageTypeCode(now.StorageType) == StorageType::Local && now.Partitions.value(0).Cell(PartCol::Name).isEmpty()) {
        m.Values = now;
        m.LoadLocalPartitions(baseOwner, baseTable, db.Read);
        now.Partitions = dependShownRows(m.Values.Partitions, partColumns);
        now.PartItem = m.Values.PartItem;
        now.SubPartItem = m.Values.SubPartItem;
        if (IsCompositeType(m.Context.TablePartitionType))
            now.SubPartitions = dependShownRows(m.Values.SubPartitions, subColumns);
    }
    QStringList lines;
    GetStorageDDL(m.Context, now, out, lines);
    return lines;
}

QStringList KeyUsingIndexLines(const TDependSource &db, const QString &owner, const QString &table,
                               const QString &constraint, bool scriptMode, const TStorageOutput &out)
{
    // The key's index bears the key's name.
    const QList<QStringList> rows =
        db.Read(u"SELECT "_qs + KeyIndexRowSelectList(db.ServerVersion) + u"FROM "_qs + KeyIndexView(db.IsDBA) +
                    u" WHERE OWNER = :OWNER AND INDEX_NAME = :NAME"_qs,
                {owner, constraint});
    // Where its storage is not written, a compressed key index still says
    // so: made again without it, it would take more room.
    if (!(scriptMode ? ScriptWritesUsingIndex() : Settings().Option.ShowStorageSource))
        return KeyCompressionLines(rows.isEmpty() ? nullptr : &rows.first());
    QStringList lines{u"USING INDEX"_qs};
    lines << IndexStorageLines(db, 66, owner, constraint, owner, table, rows.isEmpty() ? nullptr : &rows.first(), 0,
                               out);
    RemoveEmptyLines(lines);
    return UsingIndexLines(lines);
}

QStringList IndexScriptOn(const TDependSource &db, const QString &owner, const QString &name,
                          const QString &targetOwner, const QString &targetName, const QString &targetTable,
                          const TStorageOutput &out)
{
    const QList<QStringList> rows = db.Read(IndexRowQuery(db.ServerVersion, db.IsDBA), {owner, name});
    if (rows.isEmpty())
        return {};
    const QStringList &row = rows.first();
    auto f = [&row](int i) { return row.value(i).trimmed(); };
    const QString indexOwner = owner.trimmed();
    TIndexValues v;
    v.Type = IndexTypeOfRow(f(1), f(2));
    v.Unique = f(0) == u"UNIQUE"_qs;
    v.Bitmap = f(2).contains(u"BITMAP"_qs);
    v.Reverse = f(2).contains(u"/REV"_qs);
    v.Visible = f(21) != u"INVISIBLE"_qs;
    v.TableOwner = f(3);
    v.TableName = f(4);
    if (v.Type != itCluster) {
        QStringList columns;
        for (const QStringList &c :
             db.Read(IndexColumnQuery(), {owner, name}))
            columns << c.value(0);
        if (v.Type == itTable) {
            v.Columns = columns;
        } else {
            QStringList lines;
            for (const QString &col : std::as_const(columns)) {
                QString expression, descend;
                if (col.contains(u"SYS_NC"_qs)) {
                    const QList<QStringList> e = db.Read(IndexExpressionQuery(), {owner, name, col});
                    if (!e.isEmpty()) {
                        expression = e.first().value(0);
                        descend = e.first().value(1);
                    }
                }
                const QString line = IndexExpressionLine(col, expression, descend);
                if (!line.isEmpty())
                    lines << line;
            }
            v.Expressions = lines.join(u'\n');
            // Kept as loaded: the editor offers no way to choose one.
            v.IndexType = f(23).isEmpty() ? QString() : dependOwnerPrefix(f(22)) + QuoteIdentifier(f(23));
            v.Parameters = row.value(24);
        }
    }
    const QString created = dependOwnerPrefix(targetOwner) + QuoteIdentifier(targetName);
    const QStringList storage = IndexStorageLines(db, 46, owner, name, v.TableOwner, v.TableName, &row, 5, out);
    // A copy for another schema is made on that schema's table of the name.
    const QString tableOwner =
        !targetOwner.isEmpty() && v.TableOwner == indexOwner ? dependOwnerPrefix(targetOwner) : dependOwnerPrefix(v.TableOwner);
    const QString table = targetTable.isEmpty() ? v.TableName : targetTable;
    return dependScriptLines(
        IndexCreateLines(created, tableOwner + QuoteIdentifier(table), v, storage, db.ServerVersion >= 110000));
}

QStringList TriggerScript(const TDependSource &db, const QString &owner, const QString &name)
{
    const QList<QStringList> rows = db.Read(TrigRowQuery(), {owner, name});
    if (rows.isEmpty())
        return {};
    const QStringList &f = rows.first();
    const QString type = f.value(2), events = f.value(3);
    TTrigValues v;
    // The timing buttons exclude each other and start on BEFORE: the last
    // one the type names stays chosen.
    v.TimingOf = TTrigValues::Before;
    if (type.contains(u"AFTER"_qs))
        v.TimingOf = TTrigValues::After;
    if (type.contains(u"INSTEAD"_qs))
        v.TimingOf = TTrigValues::Instead;
    v.Insert = events.contains(u"INSERT"_qs);
    v.Delete = events.contains(u"DELETE"_qs);
    v.Update = events.contains(u"UPDATE"_qs);
    if (v.Update) {
        QStringList columns;
        for (const QStringList &c : db.Read(TrigColumnsQuery(), {owner, name}))
            columns << QuoteIdentifier(c.value(4));
        v.UpdCol = columns.join(u',');
    }
    TrigCorrelationNames(f.value(6), v.Old, v.New);
    v.Row = type.contains(u"EACH ROW"_qs);
    if (v.Row)
        v.When = f.value(7);
    v.Body = TrigBodyText(f.value(11), f.value(10), QString());
    const QString created = dependOwnerPrefix(owner.trimmed()) + QuoteIdentifier(name);
    const QString table = dependOwnerPrefix(f.value(4).trimmed()) + QuoteIdentifier(f.value(5).trimmed());
    // A CREATE OR REPLACE enables the trigger: a disabled one is disabled
    // again.
    return dependScriptLines(
        TrigCreateLines(created, table, v, true, nullptr, f.value(8) == u"DISABLED"_qs ? created : QString()));
}

} // namespace vn
