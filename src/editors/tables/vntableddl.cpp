#include "editors/tables/vntableddl.h"

#include "common/vnsub.h"

#include <QSet>

namespace vn
{

namespace
{

// The column name as the column lines lay it out: quoted, padded to 31.
QString padded(const QString &name)
{
    return QStringLiteral("%1").arg(QuoteIdentifier(name), -31);
}

bool isVirtual(const TTableColumn &c, int serverVersion)
{
    return serverVersion >= 110000 && c.Type == u"VIRTUAL"_qs;
}

QString literal(const QString &text)
{
    return QuoteSQLString(text);
}

// The loaded row of a grid row, or nullptr for a new column.
const TTableColumn *original(const TTableColumn &c, const TTableLoaded &loaded)
{
    if (c.LoadPos < 1 || c.LoadPos > loaded.Columns.size())
        return nullptr;
    return &loaded.Columns[c.LoadPos - 1];
}

QString alterHead(const TTableDefinition &t)
{
    return u"ALTER TABLE "_qs + QuoteIdentifier(t.Owner) + u'.' + QuoteIdentifier(t.Name);
}

// The loaded columns no grid row stands for any more, in load order.
QStringList droppedColumns(const TTableDefinition &now, const TTableLoaded &loaded)
{
    QSet<int> kept;
    for (const TTableColumn &c : now.Columns)
        if (c.LoadPos > 0)
            kept.insert(c.LoadPos);
    QStringList out;
    for (int i = 0; i < loaded.Columns.size(); ++i)
        if (!kept.contains(i + 1))
            out << loaded.Columns[i].Name;
    return out;
}

} // namespace

bool TypeTakesSize(const QString &type)
{
    static const QStringList sized = {u"CHAR"_qs,      u"FLOAT"_qs, u"NCHAR"_qs,   u"NUMBER"_qs,
                                      u"NVARCHAR2"_qs, u"RAW"_qs,   u"VARCHAR2"_qs};
    return sized.contains(type);
}

QString ColumnTypeText(const TTableColumn &column)
{
    return column.Size.isEmpty() ? column.Type : column.Type + u'(' + column.Size + u')';
}

bool TableNeedsRecreate(const TTableDefinition &now, const TTableLoaded &loaded)
{
    int last = 0;
    bool newSeen = false;
    bool dropped = false;
    for (const TTableColumn &c : now.Columns) {
        if (c.LoadPos > 0) {
            // A loaded column after a new one, or before one it used to follow.
            if (newSeen || c.LoadPos <= last)
                return true;
            dropped = dropped || c.LoadPos > last + 1;
            last = c.LoadPos;
            const TTableColumn *o = original(c, loaded);
            if (o && o->Name != c.Name && now.ServerVersion < 90002)
                return true;
        } else if (!c.Name.isEmpty()) {
            newSeen = true;
        }
    }
    dropped = dropped || last < loaded.Columns.size();
    return dropped && now.ServerVersion < 80100;
}

QStringList TableAlterLines(const TTableDefinition &now, const TTableLoaded &loaded)
{
    QStringList lines;
    const QString head = alterHead(now);
    const QStringList dropped = droppedColumns(now, loaded);
    if (!dropped.isEmpty()) {
        QStringList quoted;
        for (const QString &n : dropped)
            quoted << QuoteIdentifier(n);
        lines << head << u"DROP ("_qs + quoted.join(u", "_qs) + u')' << u"/"_qs;
    }

    QStringList clauses;
    for (const TTableColumn &c : now.Columns) {
        if (c.Name.isEmpty())
            continue;
        const TTableColumn *o = original(c, loaded);
        const bool virt = isVirtual(c, now.ServerVersion);
        if (!o) {
            QString clause = u"ADD("_qs + padded(c.Name);
            if (virt)
                clause += u"AS ("_qs + c.Default + u')';
            else
                clause += ColumnTypeText(c) + (c.Default.isEmpty() ? QString() : u" DEFAULT "_qs + c.Default);
            if (c.NotNull)
                clause += u" NOT NULL"_qs;
            clauses << clause + u')';
            continue;
        }
        const bool defaultChanged = c.Default != o->Default;
        const bool notNullChanged = c.NotNull != o->NotNull;
        if (c.Type == o->Type && c.Size == o->Size && !defaultChanged && !notNullChanged)
            continue;
        QString clause = u"MODIFY("_qs + padded(o->Name);
        if (virt) {
            clause += u"AS ("_qs + c.Default + u')';
        } else {
            clause += ColumnTypeText(c);
            if (defaultChanged)
                clause += c.Default.isEmpty() ? u" DEFAULT NULL"_qs : u" DEFAULT "_qs + c.Default;
        }
        if (notNullChanged)
            clause += c.NotNull ? u" NOT NULL"_qs : u" NULL"_qs;
        clauses << clause + u')';
    }
    if (!clauses.isEmpty())
        lines << head << clauses << u"/"_qs;

    if (now.ServerVersion >= 90002)
        for (const TTableColumn &c : now.Columns)
            if (const TTableColumn *o = original(c, loaded); o && !c.Name.isEmpty() && c.Name != o->Name)
                lines << head + u" RENAME COLUMN "_qs + QuoteIdentifier(o->Name) + u" TO "_qs +
                             QuoteIdentifier(c.Name)
                      << u"/"_qs;

    const QString on = now.OwnerPrefix + QuoteIdentifier(now.Name);
    if (now.Comment != loaded.Comment)
        lines << u"COMMENT ON TABLE "_qs + on + u" IS "_qs + literal(now.Comment) << u"/"_qs;
    for (const TTableColumn &c : now.Columns) {
        if (c.Name.isEmpty())
            continue;
        const TTableColumn *o = original(c, loaded);
        if (o ? c.Comment != o->Comment : !c.Comment.isEmpty())
            lines << u"COMMENT ON COLUMN "_qs + on + u'.' + QuoteIdentifier(c.Name) + u" IS "_qs +
                         literal(c.Comment)
                  << u"/"_qs;
    }
    return lines;
}

QStringList TableCreateLines(const TTableDefinition &table, const QStringList &storage)
{
    QStringList lines;
    const QString on = table.OwnerPrefix + QuoteIdentifier(table.Name);
    const QString create = table.Temporary ? u"CREATE GLOBAL TEMPORARY TABLE "_qs : u"CREATE TABLE "_qs;
    const bool objectTable = !table.OfType.isEmpty();
    if (objectTable) {
        lines << create + on + u" OF "_qs + table.OfType;
    } else {
        lines << create + on << u"("_qs;
    }
    for (const TTableColumn &c : table.Columns) {
        if (c.Name.isEmpty())
            continue;
        if (objectTable) {
            if (c.Default.isEmpty() && !c.NotNull)
                continue;
            if (lines.size() == 1)
                lines << u"("_qs;
            lines << u"    "_qs + padded(c.Name) +
                         (c.Default.isEmpty() ? QString() : u" DEFAULT "_qs + c.Default) +
                         (c.NotNull ? u" NOT NULL"_qs : QString()) + u',';
            continue;
        }
        QString line = u"    "_qs + padded(c.Name);
        if (isVirtual(c, table.ServerVersion))
            line += u"AS ("_qs + c.Default + u") VIRTUAL"_qs;
        else
            line += ColumnTypeText(c) + (c.Default.isEmpty() ? QString() : u" DEFAULT "_qs + c.Default);
        if (c.NotNull)
            line += u" NOT NULL"_qs;
        lines << line + u',';
    }
    for (const TTableConstraint &k : table.Constraints) {
        if (objectTable && lines.size() == 1)
            lines << u"("_qs;
        lines << u"    CONSTRAINT "_qs + QuoteIdentifier(k.Name) + u' ' + k.Type + u' ' + k.Parameter +
                     (k.Disabled ? u" DISABLE"_qs : QString()) + u',';
    }
    if (lines.size() > 1) {
        lines.last().chop(1);
        lines << u")"_qs;
    }
    lines << storage << u"/"_qs;
    if (!table.Comment.isEmpty())
        lines << u"COMMENT ON TABLE "_qs + on + u" IS "_qs + literal(table.Comment) << u"/"_qs;
    for (const TTableColumn &c : table.Columns)
        if (!c.Name.isEmpty() && !c.Comment.isEmpty())
            lines << u"COMMENT ON COLUMN "_qs + on + u'.' + QuoteIdentifier(c.Name) + u" IS "_qs +
                         literal(c.Comment)
                  << u"/"_qs;
    return lines;
}

} // namespace vn
