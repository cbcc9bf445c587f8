#include "editors/tables/rstorageddl.h"

#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"

#include <algorithm>
#include <functional>

namespace vn
{

namespace
{

QString q(const QString &name)
{
    return QuoteIdentifier(name);
}

const QString Indent8 = u"        "_qs;
const QString Indent12 = u"            "_qs;

// The gates of one build: physical attributes at all, then each script
// output switch (open outside script mode).
struct Gates
{
    bool physical;
    bool pct, trn, tablespace, storage, cacheLog;
    // Row movement and compression are what the table does, not where its
    // blocks lie: a CREATE that runs keeps them with the physical
    // attributes hidden, or a re-created table would silently lose them.
    // A script follows its output switches.
    bool properties;
    explicit Gates(const TStorageOutput &o)
        : physical(o.ScriptMode || o.ShowStorageSource),
          pct(physical && (!o.ScriptMode || o.Pct)),
          trn(physical && (!o.ScriptMode || o.Trn)),
          tablespace(physical && (!o.ScriptMode || o.Tablespace)),
          storage(physical && (!o.ScriptMode || o.Storage)),
          cacheLog(physical && (!o.ScriptMode || o.CacheLog)),
          properties(!o.ScriptMode || cacheLog)
    {
    }
};

QString unitSuffix(int unit)
{
    return unit == 0 ? u"M"_qs : unit == 1 ? u"K"_qs : QString();
}

QString bufferPoolClause(int item)
{
    const QString name = BufferPoolName(item);
    return name.isEmpty() ? QString() : u" BUFFER_POOL "_qs + name;
}

// The text inside STORAGE( ) of a segment's boxes.
QString storageText(const TSegmentAttrs &a, const TStorageVisibility &vis)
{
    QString t;
    if (!IsBlankValue(a.Init))
        t += u"INITIAL "_qs + a.Init + unitSuffix(a.InitUnit);
    if (!IsBlankValue(a.Next))
        t += u" NEXT "_qs + a.Next + unitSuffix(a.NextUnit);
    if (!IsBlankValue(a.Min))
        t += u" MINEXTENTS "_qs + a.Min;
    if (!IsBlankValue(a.Max))
        t += u" MAXEXTENTS "_qs + a.Max;
    if (!IsBlankValue(a.PctInc))
        t += u" PCTINCREASE "_qs + a.PctInc;
    if (vis.FreeLists && !IsBlankValue(a.List))
        t += u" FREELISTS "_qs + a.List;
    if (vis.FreeLists && !IsBlankValue(a.ListG))
        t += u" FREELIST GROUPS "_qs + a.ListG;
    if (vis.BufferPool)
        t += bufferPoolClause(a.BufPool);
    return t;
}

// The segment lines of the default page (and of the overflow segment).
void segmentLines(const TSegmentAttrs &a, const TStorageVisibility &vis, bool pctUsed, const Gates &g,
                  QStringList &lines)
{
    if (g.pct && !IsBlankValue(a.PctFree))
        lines << u"PCTFREE "_qs + a.PctFree;
    if (g.pct && pctUsed && !IsBlankValue(a.PctUsed))
        lines << u"PCTUSED "_qs + a.PctUsed;
    if (g.trn && !IsBlankValue(a.TrnInit) && a.TrnInit.trimmed() != u"1"_qs)
        lines << u"INITRANS "_qs + a.TrnInit;
    if (g.trn && !IsBlankValue(a.TrnMax))
        lines << u"MAXTRANS "_qs + a.TrnMax;
    if (g.tablespace && !IsBlankValue(a.Tablespace))
        lines << u"TABLESPACE "_qs + q(a.Tablespace);
    if (g.storage) {
        const QString t = storageText(a, vis);
        if (!t.isEmpty())
            lines << u"STORAGE("_qs + t + u')';
    }
}

// The storage text of a partition row (sizes in kilobytes), of the columns
// `take` accepts (all when none is given).
QString partitionStorageText(const TGridRow &row, const TStorageVisibility &vis,
                             const std::function<bool(int)> &take = {})
{
    const struct
    {
        int col;
        const char16_t *word;
        const char16_t *suffix;
        bool shown;
    } parts[] = {{PartCol::Initial, u"INITIAL ", u"K", true},
                 {PartCol::Next, u" NEXT ", u"K", true},
                 {PartCol::MinExtents, u" MINEXTENTS ", u"", true},
                 {PartCol::MaxExtents, u" MAXEXTENTS ", u"", true},
                 {PartCol::PctIncrease, u" PCTINCREASE ", u"", true},
                 {PartCol::FreeLists, u" FREELISTS ", u"", vis.FreeLists},
                 {PartCol::FreeListGroups, u" FREELIST GROUPS ", u"", vis.FreeLists},
                 {PartCol::BufferPool, u" BUFFER_POOL ", u"", vis.BufferPool}};
    QString t;
    for (const auto &p : parts)
        if (p.shown && !IsBlankValue(row.Cell(p.col)) && (!take || take(p.col)))
            t += QString::fromUtf16(p.word) + row.Cell(p.col) + QString::fromUtf16(p.suffix);
    return t;
}

// A partition's attribute lines, eight blanks in; `ctx` tells a table's
// partitions compressed apart from its default.
void partitionAttrLines(const TGridRow &row, const TStorageVisibility &vis, const Gates &g,
                        QStringList &lines, const TStorageContext *ctx = nullptr)
{
    auto cell = [&row](int col) { return row.Cell(col); };
    if (g.pct && !IsBlankValue(cell(PartCol::PctFree)))
        lines << Indent8 + u"PCTFREE "_qs + cell(PartCol::PctFree);
    if (g.pct && vis.PctUsed && !IsBlankValue(cell(PartCol::PctUsed)))
        lines << Indent8 + u"PCTUSED "_qs + cell(PartCol::PctUsed);
    if (g.trn && !IsBlankValue(cell(PartCol::IniTrans)))
        lines << Indent8 + u"INITRANS "_qs + cell(PartCol::IniTrans);
    if (g.trn && !IsBlankValue(cell(PartCol::MaxTrans)))
        lines << Indent8 + u"MAXTRANS "_qs + cell(PartCol::MaxTrans);
    if (g.tablespace && !IsBlankValue(cell(PartCol::Tablespace)))
        lines << Indent8 + u"TABLESPACE "_qs + q(cell(PartCol::Tablespace));
    if (g.storage) {
        const QString t = partitionStorageText(row, vis);
        if (!t.isEmpty())
            lines << Indent8 + u"STORAGE("_qs + t + u')';
    }
    if (ctx && g.properties && ctx->ObjectKind == ObjectKind::Table) {
        const bool compressed = ctx->CompressedPartitions.contains(row.Cell(PartCol::Name));
        if (compressed != ctx->PartitionsCompress)
            lines << Indent8 + (compressed ? u"COMPRESS"_qs : u"NOCOMPRESS"_qs);
    }
}

// The bound clause of a partition or subpartition by its method.
QString boundClause(const QString &method, const QString &bound)
{
    if (method == u"RANGE"_qs)
        return u" VALUES LESS THAN ("_qs + bound + u')';
    if (method == u"LIST"_qs)
        return u" VALUES ("_qs + bound + u')';
    return {};
}

// The subpartitions of one partition, framed by "(" and ")"; the names
// and bounds always, their tablespaces by the "Storage" switch.
void subpartitionLines(const QList<TGridRow> &subs, const QString &partition, const QString &method,
                       bool withBounds, const Gates &g, QStringList &lines)
{
    QStringList entries;
    for (const TGridRow &s : subs) {
        if (IsBlankValue(s.Cell(SubCol::Partition)) || s.Cell(SubCol::Partition) != partition ||
            IsBlankValue(s.Cell(SubCol::Name)))
            continue;
        QString e = Indent12 + u"SUBPARTITION "_qs + q(s.Cell(SubCol::Name));
        if (withBounds)
            e += boundClause(method, s.Cell(SubCol::Bound));
        if (g.storage && !IsBlankValue(s.Cell(SubCol::Tablespace)))
            e += u" TABLESPACE "_qs + q(s.Cell(SubCol::Tablespace));
        entries << e;
    }
    if (entries.isEmpty())
        return;
    for (int i = 0; i + 1 < entries.size(); ++i)
        entries[i] += u',';
    lines << Indent8 + u'(' << entries << Indent8 + u')';
}

// Ends a bracketed list: the last line loses its "," and ")" follows.
void closeList(QStringList &lines)
{
    if (lines.last().endsWith(u','))
        lines.last().chop(1);
    lines << u")"_qs;
}

void defaultPage(const TStorageContext &ctx, const TStorageValues &v, const TStorageVisibility &vis,
                 const TStorageOutput &out, const Gates &g, QStringList &lines)
{
    const bool iot = ctx.code(v) == StorageType::IndexOrganized;
    if (iot)
        lines << u"ORGANIZATION INDEX"_qs;
    segmentLines(v.Attrs, vis, vis.PctUsed && !iot, g, lines);
    // How the keys are stored is part of the table, whatever the settings
    // leave out of where it lies.
    if (iot && !ctx.isIndex() && !v.KeyCompress.isEmpty())
        lines << v.KeyCompress;
    if (g.cacheLog && ctx.ObjectKind != ObjectKind::Cluster) {
        if (vis.Cache)
            lines << (v.Cache ? u"CACHE"_qs : u"NOCACHE"_qs);
        if (vis.Logging)
            lines << (v.Logging ? u"LOGGING"_qs : u"NOLOGGING"_qs);
    }
    if (g.properties && ctx.ObjectKind != ObjectKind::Cluster) {
        if (vis.RowMovement && v.RowMovement)
            lines << u"ENABLE ROW MOVEMENT"_qs;
        if (vis.Compress && v.Compress)
            lines << u"COMPRESS"_qs;
    }
    if (!iot || out.ScriptMode)
        return;
    if (vis.Mapping && v.Mapping)
        lines << u"MAPPING TABLE"_qs;
    if (!vis.OverFlow || !v.OverFlow)
        return;
    if (g.physical && !IsBlankValue(v.PctThreshold) && v.PctThreshold.trimmed() != u"0"_qs)
        lines << u"PCTTHRESHOLD "_qs + v.PctThreshold;
    lines << u"OVERFLOW"_qs;
    segmentLines(v.Overflow, vis, true, g, lines);
}

void partitionPage(const TStorageContext &ctx, const TStorageValues &v, const TStorageVisibility &vis,
                   const Gates &g, QStringList &lines)
{
    const int code = ctx.code(v);
    if (g.cacheLog) {
        if (vis.Cache)
            lines << (v.Cache ? u"CACHE"_qs : u"NOCACHE"_qs);
        if (vis.Logging)
            lines << (v.Logging ? u"LOGGING"_qs : u"NOLOGGING"_qs);
    }
    if (g.properties && vis.RowMovement && v.RowMovement)
        lines << u"ENABLE ROW MOVEMENT"_qs;
    if (g.properties && ctx.ObjectKind == ObjectKind::Table && ctx.PartitionsCompress)
        lines << u"COMPRESS"_qs;
    const bool firstNamed = !v.Partitions.isEmpty() && !IsBlankValue(v.Partitions[0].Cell(PartCol::Name));
    const QString global = ctx.isIndex() ? u"GLOBAL "_qs : QString();
    if (code == StorageType::Local) {
        if (!firstNamed)
            return;
        const int table = ctx.TablePartitionType;
        const bool attrs = table != StorageType::Hash && table != StorageType::Default;
        lines << u"LOCAL ("_qs;
        for (const TGridRow &row : v.Partitions) {
            if (IsBlankValue(row.Cell(PartCol::Name)))
                continue;
            lines << u"    PARTITION "_qs + q(row.Cell(PartCol::Name));
            if (attrs)
                partitionAttrLines(row, vis, g, lines);
            if (IsCompositeType(table))
                subpartitionLines(v.SubPartitions, row.Cell(PartCol::Name), {}, false, g, lines);
            lines.last() += u',';
        }
        closeList(lines);
        return;
    }
    if (IsBlankValue(v.PartItem) && !firstNamed)
        return;
    const QString method = PartitionMethod(code);
    lines << global + u"PARTITION BY "_qs + method + u'(' + v.PartItem + u')';
    if (IsCompositeType(code))
        lines << u"SUBPARTITION BY "_qs + SubpartitionMethod(code) + u'(' + v.SubPartItem + u')';
    lines << u"("_qs;
    for (const TGridRow &row : v.Partitions) {
        if (IsBlankValue(row.Cell(PartCol::Name)))
            continue;
        QString head = u"    PARTITION "_qs + q(row.Cell(PartCol::Name));
        if (code == StorageType::Hash) {
            // A hash partition takes no attribute but its tablespace.
            if (g.storage && !IsBlankValue(row.Cell(PartCol::Tablespace)))
                head += u" TABLESPACE "_qs + q(row.Cell(PartCol::Tablespace));
            lines << head + u',';
            continue;
        }
        lines << head + boundClause(method, row.Cell(PartCol::Bound));
        partitionAttrLines(row, vis, g, lines, &ctx);
        if (IsCompositeType(code)) {
            const QString sub = SubpartitionMethod(code);
            subpartitionLines(v.SubPartitions, row.Cell(PartCol::Name), sub, sub != u"HASH"_qs, g,
                              lines);
        }
        lines.last() += u',';
    }
    closeList(lines);
}

void statement(QStringList &lines, const QString &text)
{
    lines << text << u"/"_qs;
}

} // namespace

TStorageOutput TStorageOutput::FromSettings(bool scriptMode)
{
    const TvnSettings &s = Settings();
    TStorageOutput o;
    o.ScriptMode = scriptMode;
    o.ShowStorageSource = s.Option.ShowStorageSource;
    o.Pct = s.ScriptOption.Pct;
    o.Trn = s.ScriptOption.Trn;
    o.Tablespace = s.ScriptOption.Tablespace;
    o.Storage = s.ScriptOption.Storage;
    o.CacheLog = s.ScriptOption.CacheLog;
    return o;
}

void GetStorageDDL(const TStorageContext &ctx, const TStorageValues &v, const TStorageOutput &out,
                   QStringList &lines)
{
    const Gates g(out);
    const TStorageVisibility vis = ctx.visibility(v);
    // How an index's keys are stored is part of the index, whatever the
    // settings leave out of where it lies.
    if (ctx.isIndex() && !v.KeyCompress.isEmpty())
        lines << v.KeyCompress;
    if (vis.DefaultPage || StorageTypeCode(v.StorageType) == StorageType::Default) {
        defaultPage(ctx, v, vis, out, g, lines);
    } else if (vis.PartitionPage) {
        partitionPage(ctx, v, vis, g, lines);
    } else if (vis.ClusterPage) {
        QStringList cols;
        for (const TClusterColumn &c : v.ClusterColumns)
            cols << q(c.Name);
        lines << u"CLUSTER "_qs + q(v.Cluster) + u" ("_qs + cols.join(u", "_qs) + u')';
        if ((g.physical || g.properties) && vis.RowMovement && v.RowMovement)
            lines << u"ENABLE ROW MOVEMENT"_qs;
    } else if (vis.TemporaryPage && ctx.ObjectKind == ObjectKind::Table) {
        if (v.OnCommitTransaction)
            lines << u"ON COMMIT DELETE ROWS"_qs;
        if (v.OnCommitSession)
            lines << u"ON COMMIT PRESERVE ROWS"_qs;
        if (g.physical && vis.Cache)
            lines << (v.Cache ? u"CACHE"_qs : u"NOCACHE"_qs);
        if (vis.RowMovement && (g.physical || (g.properties && v.RowMovement)))
            lines << (v.RowMovement ? u"ENABLE ROW MOVEMENT"_qs : u"DISABLE ROW MOVEMENT"_qs);
    }
}

void GetAlterStorageDDL(const TStorageContext &ctx, const TStorageValues &now,
                        const TStorageValues &original, const TStorageOutput &out,
                        QStringList &lines)
{
    if (!out.ScriptMode && !out.ShowStorageSource)
        return;
    const TStorageVisibility vis = ctx.visibility(now);
    const TSegmentAttrs &a = now.Attrs, &b = original.Attrs;
    if (vis.DefaultPage) {
        auto changed = [&lines](const QString &word, const QString &x, const QString &y) {
            if (x != y && !IsBlankValue(x))
                lines << word + x;
        };
        changed(u"PCTFREE "_qs, a.PctFree, b.PctFree);
        changed(u"PCTUSED "_qs, a.PctUsed, b.PctUsed);
        changed(u"INITRANS "_qs, a.TrnInit, b.TrnInit);
        changed(u"MAXTRANS "_qs, a.TrnMax, b.TrnMax);
        QString t;
        if ((a.Init != b.Init || a.InitUnit != b.InitUnit) && !IsBlankValue(a.Init))
            t += u"INITIAL "_qs + a.Init + unitSuffix(a.InitUnit);
        if ((a.Next != b.Next || a.NextUnit != b.NextUnit) && !IsBlankValue(a.Next))
            t += u" NEXT "_qs + a.Next + unitSuffix(a.NextUnit);
        auto part = [&t](const QString &word, const QString &x, const QString &y) {
            if (x != y && !IsBlankValue(x))
                t += word + x;
        };
        part(u" MINEXTENTS "_qs, a.Min, b.Min);
        part(u" MAXEXTENTS "_qs, a.Max, b.Max);
        part(u" PCTINCREASE "_qs, a.PctInc, b.PctInc);
        part(u" FREELISTS "_qs, a.List, b.List);
        part(u" FREELIST GROUPS "_qs, a.ListG, b.ListG);
        if (a.BufPool != b.BufPool)
            t += bufferPoolClause(a.BufPool);
        if (!t.isEmpty())
            lines << u"STORAGE("_qs + t + u')';
    }
    if (now.Cache != original.Cache)
        lines << (now.Cache ? u"CACHE"_qs : u"NOCACHE"_qs);
    if (now.Logging != original.Logging)
        lines << (now.Logging ? u"LOGGING"_qs : u"NOLOGGING"_qs);
    if (now.RowMovement != original.RowMovement)
        lines << (now.RowMovement ? u"ENABLE ROW MOVEMENT"_qs : u"DISABLE ROW MOVEMENT"_qs);
    if (now.Compress != original.Compress)
        lines << (now.Compress ? u"COMPRESS"_qs : u"NOCOMPRESS"_qs);
}

void GetLobStorageDDL(const QList<TLobStorage> &lobs, QStringList &lines)
{
    for (const TLobStorage &l : lobs) {
        // The system's segment and index names are left to the server: a
        // copy in the same schema could not take them.
        const bool systemSegment = l.Segment.isEmpty() || l.Segment.startsWith(u"SYS_LOB"_qs);
        lines << u"LOB ("_qs + q(l.Column) + u") STORE AS"_qs + (systemSegment ? QString() : u' ' + q(l.Segment))
              << u"("_qs;
        lines << u"    TABLESPACE "_qs + q(l.Tablespace);
        lines << (l.InRow == u"YES"_qs ? u"    ENABLE STORAGE IN ROW"_qs : u"    DISABLE STORAGE IN ROW"_qs);
        if (!l.Chunk.isEmpty())
            lines << u"    CHUNK "_qs + l.Chunk;
        if (!l.PctVersion.isEmpty())
            lines << u"    PCTVERSION "_qs + l.PctVersion;
        lines << (l.Cache == u"YES"_qs          ? u"    CACHE"_qs
                  : l.Cache == u"CACHEREADS"_qs ? u"    CACHE READS"_qs
                                                : u"    NOCACHE"_qs);
        lines << (l.Logging == u"YES"_qs ? u"    LOGGING"_qs : u"    NOLOGGING"_qs);
        const struct
        {
            const QString &value;
            const char16_t *word, *suffix;
        } parts[] = {{l.Initial, u"INITIAL ", u"K "},      {l.Next, u"NEXT ", u"K "},
                     {l.MinExtents, u"MINEXTENTS ", u" "}, {l.MaxExtents, u"MAXEXTENTS ", u" "},
                     {l.PctIncrease, u"PCTINCREASE ", u" "}, {l.FreeLists, u"FREELISTS ", u" "},
                     {l.FreeListGroups, u"FREELIST GROUPS ", u" "}, {l.BufferPool, u"BUFFER_POOL ", u" "}};
        QString t;
        for (const auto &p : parts)
            if (!p.value.isEmpty())
                t += QString::fromUtf16(p.word) + p.value + QString::fromUtf16(p.suffix);
        if (!t.isEmpty())
            lines << u"    STORAGE( "_qs + t + u')';
        if (!l.Index.isEmpty() && !l.Index.startsWith(u"SYS_IL"_qs))
            lines << u"    INDEX "_qs + q(l.Index);
        lines << u")"_qs;
    }
}

QString PartitionStatementHead(int kind, const QString &owner, const QString &name)
{
    QString head = u"ALTER "_qs + KindToObjectType(kind) + u' ';
    if (kind == ObjectKind::MaterializedViewLog)
        head += u"ON "_qs;
    return head + q(owner) + u'.' + q(name);
}

void GetPartitionAlterDDL(const TStorageContext &ctx, const TStorageValues &now,
                          const TStorageValues &original, const TStorageOutput &out,
                          QStringList &lines)
{
    const TStorageVisibility vis = ctx.visibility(now);
    if (!vis.PartitionPage)
        return;
    const int code = ctx.code(now);
    const Gates g(out);
    // Attribute lines of an added partition are not switched by the script
    // output options.
    const Gates add(TStorageOutput{false, out.ScriptMode || out.ShowStorageSource});
    const QString h = PartitionStatementHead(ctx.ObjectKind, ctx.OwnerName, ctx.ObjectName);
    const bool index = ctx.isIndex();
    const QString relocate = index ? u" REBUILD "_qs : u" MOVE "_qs;
    const bool composite = IsCompositeType(code) ||
                           (code == StorageType::Local && IsCompositeType(ctx.TablePartitionType));
    // Partitions that went go first: a new or renamed one may take a name.
    // Their rows go with them; the caller has asked.
    // A table's global indexes are kept usable through a drop, and its
    // local index partitions too through a move (the server's clauses from
    // 9.0 and 10.1); without them they would need rebuilding.
    const QString keepOnDrop =
        !index && ctx.ServerVersion >= 90000 ? u" UPDATE GLOBAL INDEXES"_qs : QString();
    const QString keepOnMove = index                          ? QString()
                               : ctx.ServerVersion >= 100000 ? u" UPDATE INDEXES"_qs
                                                             : keepOnDrop;
    if (code != StorageType::Local) {
        QStringList gone = DroppedPartitions(now, original, false);
        for (const QString &p : gone)
            statement(lines, h + u" DROP PARTITION "_qs + q(p) + keepOnDrop);
        for (const TGridRow &w : original.SubPartitions)
            if (w.Tag > 0 && !gone.contains(w.Cell(SubCol::Partition)) &&
                DroppedPartitions(now, original, true).contains(w.Cell(SubCol::Name)))
                statement(lines, h + u" DROP SUBPARTITION "_qs + q(w.Cell(SubCol::Name)) + keepOnDrop);
    }
    for (const TGridRow &row : now.Partitions) {
        const QString name = row.Cell(PartCol::Name);
        if (IsBlankValue(name))
            continue;
        if (const TGridRow *was = OriginalRow(original.Partitions, row)) {
            auto changed = [&](int col) { return row.Cell(col) != was->Cell(col); };
            if (changed(PartCol::Name))
                statement(lines, h + u" RENAME PARTITION "_qs + q(was->Cell(PartCol::Name)) + u" TO "_qs + q(name));
            const QString ts = row.Cell(PartCol::Tablespace);
            const bool moveTs = g.physical && changed(PartCol::Tablespace) && !IsBlankValue(ts);
            QString lists;
            if (changed(PartCol::FreeLists) && !IsBlankValue(row.Cell(PartCol::FreeLists)))
                lists += u"FREELISTS "_qs + row.Cell(PartCol::FreeLists);
            if (changed(PartCol::FreeListGroups) && !IsBlankValue(row.Cell(PartCol::FreeListGroups)))
                lists += u" FREELIST GROUPS "_qs + row.Cell(PartCol::FreeListGroups);
            if (composite) {
                // A composite partition has no segment of its own: the server
                // refuses to move or rebuild it. Its defaults change, and its
                // subpartitions move one by one.
                if (moveTs || (g.physical && !lists.isEmpty()))
                    statement(lines, h + u" MODIFY DEFAULT ATTRIBUTES FOR PARTITION "_qs + q(name) +
                                         (moveTs ? u" TABLESPACE "_qs + q(ts) : QString()) +
                                         (g.physical && !lists.isEmpty() ? u" STORAGE("_qs + lists + u')'
                                                                         : QString()));
                if (moveTs)
                    for (const TGridRow &s : now.SubPartitions) {
                        const TGridRow *sw = OriginalRow(original.SubPartitions, s);
                        // A subpartition whose own tablespace was changed moves
                        // there below.
                        if (!sw || sw->Cell(SubCol::Partition) != was->Cell(PartCol::Name) ||
                            s.Cell(SubCol::Tablespace) != sw->Cell(SubCol::Tablespace) ||
                            sw->Cell(SubCol::Tablespace) == ts)
                            continue;
                        statement(lines, h + relocate + u"SUBPARTITION "_qs + q(sw->Cell(SubCol::Name)) +
                                             u" TABLESPACE "_qs + q(ts) + keepOnMove);
                    }
            } else {
                if (moveTs)
                    statement(lines, h + relocate + u"PARTITION "_qs + q(name) + u" TABLESPACE "_qs + q(ts) + keepOnMove);
                if (g.physical && !lists.isEmpty())
                    statement(lines,
                              h + relocate + u"PARTITION "_qs + q(name) + u" STORAGE("_qs + lists + u')' + keepOnMove);
            }
            QStringList modify;
            auto attr = [&](int col, const QString &word, bool shown) {
                if (shown && changed(col) && !IsBlankValue(row.Cell(col)))
                    modify << Indent8 + word + row.Cell(col);
            };
            attr(PartCol::PctFree, u"PCTFREE "_qs, true);
            attr(PartCol::PctUsed, u"PCTUSED "_qs, vis.PctUsed);
            attr(PartCol::IniTrans, u"INITRANS "_qs, true);
            attr(PartCol::MaxTrans, u"MAXTRANS "_qs, true);
            // Free lists change by moving the partition, above.
            const QString t = partitionStorageText(row, vis, [&](int col) {
                return changed(col) && col != PartCol::FreeLists && col != PartCol::FreeListGroups;
            });
            if (!t.isEmpty())
                modify << Indent8 + u"STORAGE("_qs + t + u')';
            if (g.physical && !modify.isEmpty()) {
                lines << h + u" MODIFY PARTITION "_qs + q(name) << modify << u"/"_qs;
            }
            if (code >= StorageType::RangeRange && code <= StorageType::Local) {
                // A renamed partition's subpartitions may still name it as loaded.
                const QString loaded = was->Cell(PartCol::Name);
                for (const TGridRow &s : now.SubPartitions) {
                    const QString parent = s.Cell(SubCol::Partition);
                    if (IsBlankValue(parent) || (parent != name && parent != loaded))
                        continue;
                    const TGridRow *sw = OriginalRow(original.SubPartitions, s);
                    const QString sub = s.Cell(SubCol::Name);
                    if (!sw) {
                        // A subpartition typed under a loaded partition.
                        if (code == StorageType::Local || IsBlankValue(sub))
                            continue;
                        QString text = h + u" MODIFY PARTITION "_qs + q(name) + u" ADD SUBPARTITION "_qs + q(sub) +
                                       boundClause(SubpartitionMethod(code), s.Cell(SubCol::Bound));
                        if (g.physical && !IsBlankValue(s.Cell(SubCol::Tablespace)))
                            text += u" TABLESPACE "_qs + q(s.Cell(SubCol::Tablespace));
                        statement(lines, text);
                        continue;
                    }
                    if (sub != sw->Cell(SubCol::Name))
                        statement(lines, h + u" RENAME SUBPARTITION "_qs + q(sw->Cell(SubCol::Name)) +
                                             u" TO "_qs + q(sub));
                    if (g.physical && s.Cell(SubCol::Tablespace) != sw->Cell(SubCol::Tablespace) &&
                        !IsBlankValue(s.Cell(SubCol::Tablespace)))
                        statement(lines, h + relocate + u"SUBPARTITION "_qs + q(sub) + u" TABLESPACE "_qs +
                                             q(s.Cell(SubCol::Tablespace)) + keepOnMove);
                }
            }
            continue;
        }
        // Local partitions follow the table's; a row typed here has no
        // statement of its own.
        if (code == StorageType::Local)
            continue;
        QString head = h + u" ADD PARTITION "_qs + q(name);
        if (code != StorageType::Hash)
            head += boundClause(PartitionMethod(code), row.Cell(PartCol::Bound));
        lines << head;
        if (code == StorageType::Hash) {
            if (add.physical && !IsBlankValue(row.Cell(PartCol::Tablespace)))
                lines << Indent8 + u"TABLESPACE "_qs + q(row.Cell(PartCol::Tablespace));
        } else {
            partitionAttrLines(row, vis, add, lines);
        }
        if (IsCompositeType(code)) {
            const QString sub = SubpartitionMethod(code);
            subpartitionLines(now.SubPartitions, name, sub, sub != u"HASH"_qs, g, lines);
        }
        lines << u"/"_qs;
    }
}

namespace PartitionDDL
{

namespace
{
QString word(bool sub)
{
    return sub ? u"SUBPARTITION "_qs : u"PARTITION "_qs;
}
QString intoPart(const QString &name, const QString &tablespace, bool sub = false)
{
    return word(sub) + q(name) + (IsBlankValue(tablespace) ? QString() : u" TABLESPACE "_qs + q(tablespace));
}
} // namespace

QStringList Drop(const QString &head, const QString &partition, bool sub)
{
    return {head + u" DROP "_qs + word(sub) + q(partition), u"/"_qs};
}

QStringList Truncate(const QString &head, const QString &partition, bool sub)
{
    return {head + u" TRUNCATE "_qs + word(sub) + q(partition), u"/"_qs};
}

QStringList Rename(const QString &head, const QString &from, const QString &to, bool sub)
{
    return {head + u" RENAME "_qs + word(sub) + q(from) + u" TO "_qs + q(to), u"/"_qs};
}

QStringList Move(const QString &head, const QString &partition, const QString &tablespace, bool sub)
{
    return {head + u" MOVE "_qs + word(sub) + q(partition) + u" TABLESPACE "_qs + q(tablespace), u"/"_qs};
}

QStringList Split(const QString &head, const QString &method, const QString &partition,
                  const QString &bound, const QString &first, const QString &second,
                  const QString &tablespace, bool sub)
{
    const QString at = method == u"LIST"_qs ? u" VALUES ("_qs : u" AT ("_qs;
    return {head + u" SPLIT "_qs + word(sub) + q(partition) + at + bound + u')',
            u"    INTO ("_qs + intoPart(first, tablespace, sub) + u", "_qs + intoPart(second, tablespace, sub) +
                u')',
            u"/"_qs};
}

QStringList Merge(const QString &head, const QString &a, const QString &b, const QString &into,
                  const QString &tablespace, bool sub)
{
    return {head + (sub ? u" MERGE SUBPARTITIONS "_qs : u" MERGE PARTITIONS "_qs) + q(a) + u", "_qs + q(b),
            u"    INTO "_qs + intoPart(into, tablespace, sub), u"/"_qs};
}

QStringList ModifyDefaultAttributes(const QString &head, const QString &partition, const QString &tablespace)
{
    return {head + u" MODIFY DEFAULT ATTRIBUTES FOR PARTITION "_qs + q(partition) + u" TABLESPACE "_qs +
                q(tablespace),
            u"/"_qs};
}

QStringList Exchange(const QString &head, const QString &partition, const QString &tableOwner,
                     const QString &table, bool withValidation)
{
    return {head + u" EXCHANGE PARTITION "_qs + q(partition) + u" WITH TABLE "_qs + q(tableOwner) + u'.' +
                q(table) + (withValidation ? u" WITH VALIDATION"_qs : u" WITHOUT VALIDATION"_qs),
            u"/"_qs};
}

QStringList Coalesce(const QString &head)
{
    return {head + u" COALESCE PARTITION"_qs, u"/"_qs};
}

QStringList ModifyValues(const QString &head, const QString &partition, bool add, const QString &values)
{
    return {head + u" MODIFY PARTITION "_qs + q(partition) + (add ? u" ADD"_qs : u" DROP"_qs) +
                u" VALUES ("_qs + values + u')',
            u"/"_qs};
}

} // namespace PartitionDDL

} // namespace vn
