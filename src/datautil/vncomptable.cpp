#include "datautil/vncomptable.h"

#include "access/odoraDatabase.h"
#include "access/odoraParams.h"
#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "editors/tables/rstorageddl.h"
#include "editors/tables/vnconstddl.h"
#include "editors/tables/vnindexddl.h"
#include "editors/tables/rstoragemodel.h"
#include "editors/tables/vntableddl.h"
#include "editors/tables/vntablerows.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnscript.h"

#include <QBuffer>

namespace vn
{

namespace
{

constexpr int kTableKind = 45;

// The columns of the table row, as the editor reads them.
enum TableCol {
    tComments = 0, tCluster = 1, tTablespace = 6, tBufferPool = 14, tLogging = 15, tCache = 16,
    tDuration = 17, tRowMovement = 19, tIot = 20, tCompression = 21, tTableName = 22
};
// The columns of a column row.
enum ColumnCol { cTypeOwner = 2, cComments = 8, cTableName = 12 };
// The table's name after a constraint row, the index's after a key's index row.
constexpr int kConstraintTable = 14;
constexpr int kKeyIndexName = 16;
constexpr int kConstraintKind = 66;
// The owner-wide queries, in Queries()'s order.
enum Query {
    qTables, qTableComments, qColumns, qColumnComments, qConstraints, qConsColumns, qKeyIndexes, qPartTables,
    qPartIndexes
};

bool blank(const QString &text)
{
    return TrimBlanks(text).isEmpty();
}

} // namespace

TCompareTableScripts::TCompareTableScripts(TfrmObject *window, const QString &owner)
    : m_window(window), m_owner(owner)
{
}

TCompareTableScripts::~TCompareTableScripts() = default;

QList<QPair<QString, QStringList>> TCompareTableScripts::Queries() const
{
    TfrmObject *w = m_window;
    auto v = [w](qint32 threshold, const QString &reached, const QString &below) {
        return w->SelectByVersion(threshold, reached, below);
    };
    QList<QPair<QString, QStringList>> out;
    const QStringList owner{m_owner};
    // The editor's table row and column rows, for every table of the owner
    // at once. Each view is read on its own and the comments joined here: a
    // join of two dictionary views over a whole owner pairs every row of one
    // with every row of the other.
    out << qMakePair(u"SELECT NULL COMMENTS, "_qs + TableRowSelectList(v) +
                         u", A.TABLE_NAME FROM ALL_TABLES A WHERE A.OWNER = :OWNER"_qs,
                     owner);
    out << qMakePair(u"SELECT TABLE_NAME, COMMENTS FROM ALL_TAB_COMMENTS WHERE OWNER = :OWNER"_qs, owner);
    out << qMakePair(u"SELECT "_qs + ColumnRowSelectList(v, u"NULL COMMENTS"_qs) + u", A.TABLE_NAME FROM "_qs +
                         ColumnRowsView(v) + u" WHERE A.OWNER = :OWNER "_qs + ColumnRowsVisible(v) +
                         u"ORDER BY A.TABLE_NAME, A.COLUMN_ID"_qs,
                     owner);
    out << qMakePair(u"SELECT TABLE_NAME, COLUMN_NAME, COMMENTS FROM ALL_COL_COMMENTS WHERE OWNER = :OWNER"_qs,
                     owner);
    // The editor's constraint rows, and the rows of the keys' indexes the
    // constraint editor writes their USING INDEX clauses from.
    out << qMakePair(u"SELECT "_qs + ConstraintRowSelectList(v) +
                         u", TABLE_NAME FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER ORDER BY TABLE_NAME, "
                         "CONSTRAINT_NAME"_qs,
                     owner);
    out << qMakePair(u"SELECT CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = "
                     ":OWNER ORDER BY CONSTRAINT_NAME, POSITION"_qs,
                     owner);
    out << qMakePair(u"SELECT "_qs + KeyIndexRowSelectList(w->ServerVersion) + u", INDEX_NAME FROM "_qs +
                         KeyIndexView(w->IsDBA) + u" WHERE OWNER = :OWNER"_qs,
                     owner);
    if (w->ServerVersion >= 80000) {
        out << qMakePair(u"SELECT TABLE_NAME FROM ALL_PART_TABLES WHERE OWNER = :OWNER"_qs, owner);
        out << qMakePair(u"SELECT INDEX_NAME FROM ALL_PART_INDEXES WHERE OWNER = :OWNER"_qs, owner);
    }
    return out;
}

QList<QStringList> TCompareTableScripts::rows(const QString &sql, const QStringList &binds)
{
    std::shared_ptr<access::TvnOraQuery> &q = m_queries[sql];
    if (!q) {
        q = std::make_shared<access::TvnOraQuery>();
        q->SetDatabaseName(m_window->dbsMain()->DatabaseName());
        q->ParamCheck = true;
        q->SetSQLText(sql);
    }
    q->Close();
    for (int i = 0; i < q->Params().Count() && i < binds.size(); ++i)
        q->Params().Items(i)->SetAsString(binds[i]);
    q->Open();
    QList<QStringList> out;
    struct Close
    {
        access::TvnOraQuery *q;
        ~Close() { q->Close(); }
    } close{q.get()};
    for (; !q->Eof(); q->Next()) {
        QStringList r;
        for (int i = 0; i < q->Fields().Count(); ++i)
            r << q->Fields()[i]->AsString();
        out << r;
    }
    return out;
}

void TCompareTableScripts::read()
{
    if (m_read)
        return;
    // Read once: should the reading fail, every table goes to its editor.
    m_read = true;
    const QList<QPair<QString, QStringList>> queries = Queries();
    auto rowsOf = [this, &queries](int i) {
        return i < queries.size() ? rows(queries[i].first, queries[i].second) : QList<QStringList>();
    };
    // A table or column without its comment row is not read, as the
    // editor's joins leave it out.
    QHash<QString, QString> tableComments;
    for (const QStringList &r : rowsOf(qTableComments))
        tableComments.insert(r.value(0), r.value(1));
    for (QStringList r : rowsOf(qTables)) {
        const QString name = r.value(tTableName);
        const auto comment = tableComments.constFind(name);
        if (comment == tableComments.constEnd())
            continue;
        r[tComments] = *comment;
        m_tables.insert(name, r);
    }
    QHash<QPair<QString, QString>, QString> columnComments;
    for (const QStringList &r : rowsOf(qColumnComments))
        columnComments.insert({r.value(0), r.value(1)}, r.value(2));
    for (QStringList r : rowsOf(qColumns)) {
        const auto comment = columnComments.constFind({r.value(cTableName), r.value(0)});
        if (comment == columnComments.constEnd())
            continue;
        r[cComments] = *comment;
        m_columns.ByTable[r.value(cTableName)] << r;
    }
    for (const QStringList &r : rowsOf(qConstraints))
        m_constraints.ByTable[r.value(kConstraintTable)] << r;
    for (const QStringList &r : rowsOf(qConsColumns))
        m_consColumns[r.value(0)] << QStringList{r.value(1), r.value(2)};
    for (const QStringList &r : rowsOf(qKeyIndexes))
        m_keyIndexes.insert(r.value(kKeyIndexName), r);
    for (const QStringList &r : rowsOf(qPartTables))
        m_partitioned.insert(r.value(0));
    for (const QStringList &r : rowsOf(qPartIndexes))
        m_partitionedIndexes.insert(r.value(0));
    m_complete = true;
}

QString TCompareTableScripts::qualifiedIf(const QString &owner, const QString &compareName) const
{
    return ScriptOwnerPrefix(owner, compareName, m_window->UserName());
}

TDictReader TCompareTableScripts::loadUnpartitioned(TStorageModel &model, const QString &name, int kind)
{
    // Without a base table the first load reads nothing.
    model.LoadStorage(m_owner, name, kind, m_window->ServerVersion, m_window->ServerVersionFull, {}, {},
                      [](const QString &, const QStringList &) { return QList<QStringList>(); });
    // The objects taken here are not partitioned: the partition queries
    // answer nothing without asking.
    const QStringList none{model.Queries.PartHeader, model.Queries.PartItem, model.Queries.Partition,
                           model.Queries.SubPartItem, model.Queries.SubPartition};
    return [this, none](const QString &sql, const QStringList &binds) {
        return none.contains(sql) ? QList<QStringList>() : rows(sql, binds);
    };
}

QStringList TCompareTableScripts::usingIndex(const QString &key, bool primary)
{
    const auto index = m_keyIndexes.constFind(key);
    // A compressed key index says so, as the table's own script does.
    if (!ScriptWritesUsingIndex())
        return KeyCompressionLines(index != m_keyIndexes.constEnd() ? &*index : nullptr);
    // As the constraint editor writes the key in script mode: its storage
    // model over the row of the index of the key's name, put into its ADD
    // CONSTRAINT text, and the lines after USING INDEX taken back out. The
    // index is not partitioned, else the table went to its editor.
    TStorageModel model;
    const TDictReader reader = loadUnpartitioned(model, key, kConstraintKind);
    if (index != m_keyIndexes.constEnd())
        IndexRowToStorage(*index, 0, model.Values);
    model.LoadStorageDetails(reader);
    QStringList storage;
    GetStorageDDL(model.Context, model.Values, TStorageOutput::FromSettings(true), storage);
    TConstValues v;
    v.Type = primary ? ctPrimary : ctUnique;
    QStringList lines = ConstCreateLines(QString(), key, v, true, storage);
    RemoveEmptyLines(lines);
    return UsingIndexLines(lines);
}

std::optional<QByteArray> TCompareTableScripts::Script(const QString &table)
{
    // Rows and indexes are the editor's to write.
    if (Settings().ScriptOption.Insert || Settings().ScriptOption.Index)
        return std::nullopt;
    read();
    if (!m_complete)
        return std::nullopt;
    const auto found = m_tables.constFind(table);
    if (found == m_tables.constEnd() || m_partitioned.contains(table))
        return std::nullopt;
    const QStringList &t = *found;
    if (!blank(t.value(tCluster)) || !blank(t.value(tIot)))
        return std::nullopt;
    const QList<QStringList> columnRows = m_columns.ByTable.value(table);
    bool lobs = false;
    for (const QStringList &c : columnRows) {
        if (!blank(c.value(cTypeOwner)))
            return std::nullopt;
        const QString type = c.value(1);
        lobs = lobs || type == u"CLOB"_qs || type == u"NCLOB"_qs || type == u"BLOB"_qs;
    }
    QList<TConstraintRow> constraintRows;
    for (const QStringList &r : m_constraints.ByTable.value(table)) {
        constraintRows << ConstraintRowOf(r);
        const TConstraintRow &k = constraintRows.last();
        if ((k.Type == u"P"_qs || k.Type == u"U"_qs) && m_partitionedIndexes.contains(k.Name))
            return std::nullopt;
    }
    const qint32 version = m_window->ServerVersion;

    // The storage, through the editor's own model and clauses.
    TStorageModel model;
    const TDictReader reader = loadUnpartitioned(model, table, kTableKind);
    TStorageValues &v = model.Values;
    v.Cluster = t.value(tCluster);
    v.Attrs.PctFree = t.value(2);
    v.Attrs.PctUsed = t.value(3);
    v.Attrs.TrnInit = t.value(4);
    v.Attrs.TrnMax = t.value(5);
    v.Attrs.Tablespace = t.value(tTablespace);
    SetSizeWithUnit(t.value(7), v.Attrs.Init, v.Attrs.InitUnit);
    SetSizeWithUnit(t.value(8), v.Attrs.Next, v.Attrs.NextUnit);
    v.Attrs.Min = t.value(9);
    v.Attrs.Max = t.value(10);
    v.Attrs.PctInc = t.value(11);
    v.Attrs.List = t.value(12).trimmed();
    v.Attrs.ListG = t.value(13).trimmed();
    v.Attrs.BufPool = BufferPoolItem(t.value(tBufferPool));
    v.Logging = t.value(tLogging) == u"YES"_qs;
    v.Cache = t.value(tCache).trimmed() == u"Y"_qs;
    v.RowMovement = t.value(tRowMovement) == u"ENABLED"_qs;
    v.Compress = t.value(tCompression) == u"ENABLED"_qs;
    v.OnCommitSession = t.value(tDuration) == u"SYS$SESSION"_qs;
    v.OnCommitTransaction = !v.OnCommitSession;
    model.Context.IndexOrganized = false;
    model.LoadStorageDetails(reader);

    QStringList storage;
    if (version >= 80000 && lobs)
        GetLobStorageDDL(LoadLobStorage(m_owner, table, m_window->IsDBA, reader), storage);
    GetStorageDDL(model.Context, model.Values, TStorageOutput::FromSettings(true), storage);

    // The constraints as the editor reads them into its tree.
    TConstraintSource source;
    source.Owner = m_owner;
    source.Table = table;
    source.ServerVersion = version;
    for (const QStringList &f : columnRows)
        if (f.value(6) == u"1"_qs)
            source.Mandatory.insert(f.value(0));
    source.KeyColumns = [this, &table](const QString &constraint, bool) {
        QStringList cols;
        for (const QStringList &c : m_consColumns.value(constraint))
            if (c.value(0) == table)
                cols << QuoteIdentifier(c.value(1));
        return cols.join(u", "_qs);
    };
    source.Referenced = [this](const QString &rOwner, const QString &rName) {
        if (rOwner != m_owner)
            return rows(ReferencedColumnsQuery(), {rOwner, rName});
        QList<QStringList> target;
        for (const QStringList &c : m_consColumns.value(rName))
            target << QStringList{m_owner, c.value(0), c.value(1)};
        return target;
    };
    source.OwnerPrefix = [this](const QString &owner) { return qualifiedIf(owner, m_owner); };
    const TTableConstraints constraints = ReadTableConstraints(constraintRows, source);

    TTableDefinition d;
    d.Owner = m_owner;
    d.Name = table;
    d.OwnerPrefix = qualifiedIf(m_owner, m_owner);
    d.ServerVersion = version;
    d.Temporary = StorageTypeCode(model.Values.StorageType) == StorageType::Temporary;
    d.Comment = t.value(tComments);
    int position = 0;
    for (const QStringList &f : columnRows) {
        TTableColumn c;
        c.Name = f.value(0).trimmed();
        c.Type = (f.value(11) == u"YES"_qs ? u"VIRTUAL"_qs : f.value(1)).trimmed();
        c.Size = FormatColumnSize(f.value(1), f.value(3), f.value(4), f.value(5), f.value(9), f.value(10)).trimmed();
        c.NotNull = f.value(6) == u"1"_qs;
        const QString def = f.value(7).trimmed();
        c.Default = def == u"NULL"_qs ? QString() : def;
        c.Comment = f.value(8);
        c.LoadPos = ++position;
        c.NotNullKey = constraints.NotNullKeys.value(f.value(0));
        c.KeyMandatory = f.value(6).trimmed() == u"1"_qs && c.NotNullKey.Type.isEmpty();
        d.Columns << c;
    }
    // The tree's order: the primary key first, the others as read.
    QList<const TConstraintNode *> nodes;
    for (const TConstraintNode &n : constraints.Nodes)
        if (n.First)
            nodes.prepend(&n);
        else
            nodes << &n;
    QSet<QString> notNullNames;
    for (const TTableConstraint &k : constraints.NotNullKeys)
        notNullNames.insert(k.Name);
    for (const TConstraintNode *n : std::as_const(nodes)) {
        // A column's NOT NULL is written on its column.
        if (notNullNames.contains(n->Name))
            continue;
        TTableConstraint k = constraints.ByName.value(n->Name);
        if (k.Name.isEmpty()) {
            k.Name = n->Name;
            k.Type = n->SubItems.value(0);
            k.Parameter = n->SubItems.value(1);
            k.Disabled = n->SubItems.value(2) == u"DISABLED"_qs;
        }
        const bool primary = k.Type == u"PRIMARY KEY"_qs;
        if (k.IndexName.isEmpty() && (primary || k.Type == u"UNIQUE"_qs))
            k.UsingIndex = usingIndex(k.Name, primary);
        d.Constraints << k;
    }

    // The editor shows the CREATE in its source page and writes what that
    // page holds: lines split at line feeds, without a carriage return at
    // their end or a last empty line. What waits for the rows and for the
    // other tables follows as it is.
    const TTableCreateText text = TableCreateText(d, storage);
    QStringList lines = text.Create.join(u'\n').split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    RemoveEmptyLines(lines);
    QStringList afterRows = text.AfterRows, afterTables = text.AfterTables;
    if (Settings().ScriptOption.NullLine) {
        RemoveEmptyLines(afterRows);
        RemoveEmptyLines(afterTables);
    }
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteScriptLines(out, lines);
    WriteScriptLines(out, afterRows);
    WriteScriptLines(out, afterTables);
    return out.data();
}

} // namespace vn
