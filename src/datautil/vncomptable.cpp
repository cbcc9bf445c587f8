#include "datautil/vncomptable.h"

#include "access/odoraDatabase.h"
#include "access/odoraParams.h"
#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "editors/tables/rstorageddl.h"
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
    // The editor's constraint rows.
    out << qMakePair(u"SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, R_OWNER, R_CONSTRAINT_NAME, "
                     "DELETE_RULE, STATUS, "_qs +
                         v(80000, u"GENERATED "_qs, u"' ' GENERATED "_qs) +
                         u", TABLE_NAME FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER ORDER BY TABLE_NAME, "
                         "CONSTRAINT_NAME"_qs,
                     owner);
    out << qMakePair(u"SELECT CONSTRAINT_NAME, TABLE_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = "
                     ":OWNER ORDER BY CONSTRAINT_NAME, POSITION"_qs,
                     owner);
    if (w->ServerVersion >= 80000)
        out << qMakePair(u"SELECT TABLE_NAME FROM ALL_PART_TABLES WHERE OWNER = :OWNER"_qs, owner);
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
    auto rowsOf = [this, &queries](int i) { return rows(queries[i].first, queries[i].second); };
    // A table or column without its comment row is not read, as the
    // editor's joins leave it out.
    QHash<QString, QString> tableComments;
    for (const QStringList &r : rowsOf(1))
        tableComments.insert(r.value(0), r.value(1));
    for (QStringList r : rowsOf(0)) {
        const QString name = r.value(tTableName);
        const auto comment = tableComments.constFind(name);
        if (comment == tableComments.constEnd())
            continue;
        r[tComments] = *comment;
        m_tables.insert(name, r);
    }
    QHash<QPair<QString, QString>, QString> columnComments;
    for (const QStringList &r : rowsOf(3))
        columnComments.insert({r.value(0), r.value(1)}, r.value(2));
    for (QStringList r : rowsOf(2)) {
        const auto comment = columnComments.constFind({r.value(cTableName), r.value(0)});
        if (comment == columnComments.constEnd())
            continue;
        r[cComments] = *comment;
        m_columns.ByTable[r.value(cTableName)] << r;
    }
    for (const QStringList &r : rowsOf(4))
        m_constraints.ByTable[r.value(8)] << r;
    for (const QStringList &r : rowsOf(5))
        m_consColumns[r.value(0)] << QStringList{r.value(1), r.value(2)};
    if (queries.size() > 6)
        for (const QStringList &r : rowsOf(6))
            m_partitioned.insert(r.value(0));
    m_complete = true;
}

QString TCompareTableScripts::qualifiedIf(const QString &owner, const QString &compareName) const
{
    return ScriptOwnerPrefix(owner, compareName, m_window->UserName());
}

std::optional<QByteArray> TCompareTableScripts::Script(const QString &table)
{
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
    const qint32 version = m_window->ServerVersion;

    // The storage, through the editor's own model and clauses. The tables
    // taken here are not partitioned: the partition queries answer nothing
    // without asking.
    TStorageModel model;
    QStringList none;
    TDictReader reader = [this, &none](const QString &sql, const QStringList &binds) {
        return none.contains(sql) ? QList<QStringList>() : rows(sql, binds);
    };
    model.LoadStorage(m_owner, table, kTableKind, version, m_window->ServerVersionFull, {}, {}, reader);
    none = {model.Queries.PartHeader, model.Queries.PartItem, model.Queries.Partition, model.Queries.SubPartItem,
            model.Queries.SubPartition};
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
        d.Columns << c;
    }
    auto columnsOf = [this](const QString &tableName, const QString &constraint) {
        QStringList cols;
        for (const QStringList &c : m_consColumns.value(constraint))
            if (c.value(0) == tableName)
                cols << QuoteIdentifier(c.value(1));
        return cols.join(u", "_qs);
    };
    for (const QStringList &r : m_constraints.ByTable.value(table)) {
        const QString name = r.value(0), type = r.value(1), condition = r.value(2);
        const bool disabled = r.value(6) == u"DISABLED"_qs;
        if (type == u"C"_qs) {
            if (CheckConstraintWritten(version, condition, r.value(7)))
                d.Constraints << TTableConstraint{name, u"CHECK"_qs, u"("_qs + condition + u")"_qs, disabled};
        } else if (type == u"P"_qs || type == u"U"_qs) {
            const bool primary = type == u"P"_qs;
            const TTableConstraint c{name, primary ? u"PRIMARY KEY"_qs : u"UNIQUE"_qs,
                                     u"("_qs + columnsOf(table, name) + u")"_qs, disabled};
            if (primary)
                d.Constraints.prepend(c);
            else
                d.Constraints << c;
        } else if (type == u"R"_qs) {
            const QString rOwner = r.value(3), rName = r.value(4);
            QList<QStringList> target;
            if (rOwner == m_owner) {
                for (const QStringList &c : m_consColumns.value(rName))
                    target << QStringList{m_owner, c.value(0), c.value(1)};
            } else {
                target = rows(ReferencedColumnsQuery(), {rOwner, rName});
            }
            const QString param =
                ForeignKeyParameter(columnsOf(table, name), target,
                                    [this](const QString &owner) { return qualifiedIf(owner, m_owner); }, r.value(5));
            d.Constraints << TTableConstraint{name, u"FOREIGN KEY"_qs, param, disabled};
        }
    }

    // The editor shows the text in its source page and writes what that
    // page holds: lines split at line feeds, without a carriage return at
    // their end or a last empty line.
    QStringList lines = TableCreateLines(d, storage).join(u'\n').split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    RemoveEmptyLines(lines);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteScriptLines(out, lines);
    return out.data();
}

} // namespace vn
