/*
 * Builds the dictionary select lists for tables, columns and constraints, and turns fetched
 * constraint rows into the editor's constraints. Each select list picks its columns through the
 * TVersionSelect callback. Older servers get placeholder literals in the same places, so the
 * readers index fields the same way on every version. ReadTableConstraints takes rows made by
 * ConstraintRowOf, in ConstraintRowSelectList's order, and a TConstraintSource whose callbacks
 * supply key columns, referenced columns and owner prefixes. In one pass it fills ByName,
 * NotNullKeys, KeyNames and the tree nodes.
 */
#include "editors/tables/vntablerows.h"

#include "common/vnsub.h"

#include <QRegularExpression>

namespace vn
{

QString TableRowSelectList(const TVersionSelect &v)
{
    // Placeholders hold each field's place: below 70200 FREELISTS and FREELIST_GROUPS read as ' '.
    // Below 9020003 the last field is an unnamed '' instead of COMPRESSION.
    return u"A.CLUSTER_NAME, A.PCT_FREE, A.PCT_USED, A.INI_TRANS, A.MAX_TRANS, "
           "A.TABLESPACE_NAME, A.INITIAL_EXTENT, A.NEXT_EXTENT, A.MIN_EXTENTS, A.MAX_EXTENTS, "
           "A.PCT_INCREASE, "_qs +
           v(70200, u"A.FREELISTS, A.FREELIST_GROUPS, "_qs, u"' ' FREELISTS, ' ' FREELIST_GROUPS, "_qs) +
           v(80000, u"A.BUFFER_POOL, A.LOGGING, "_qs, u"' ' BUFFER_POOL, ' ' LOGGING, "_qs) + u"A.CACHE, "_qs +
           v(80100, u"A.DURATION, A.TEMPORARY, A.ROW_MOVEMENT, A.IOT_TYPE "_qs,
             u"' ' DURATION, ' ' TEMPORARY, ' ' ROW_MOVEMENT, A.IOT_TYPE "_qs) +
           v(9020003, u", A.COMPRESSION "_qs, u", ''"_qs);
}

QString ColumnRowSelectList(const TVersionSelect &v, const QString &comments)
{
    // NULLABLE 'Y' becomes ' ' and anything else '1'. Below 90000, CHAR_LENGTH falls back to
    // DATA_LENGTH and CHAR_USED to 'B'.
    return u"A.COLUMN_NAME, A.DATA_TYPE, "_qs + v(80000, u"A.DATA_TYPE_OWNER, "_qs, u"' ' DATA_TYPE_OWNER, "_qs) +
           u"A.DATA_LENGTH, A.DATA_PRECISION, A.DATA_SCALE, DECODE(A.NULLABLE, 'Y', ' ', '1'), "
           "A.DATA_DEFAULT, "_qs +
           comments + u", "_qs + v(90000, u"A.CHAR_LENGTH,"_qs, u"A.DATA_LENGTH, "_qs) +
           v(90000, u"A.CHAR_USED, "_qs, u"'B' CHAR_USED, "_qs) +
           v(110000, u"A.VIRTUAL_COLUMN "_qs, u"'NO' VIRTUAL_COLUMN "_qs);
}

QString ColumnRowsView(const TVersionSelect &v)
{
    // ALL_TAB_COLS also lists hidden columns, which is why ColumnRowsVisible adds its filter from
    // the same version on.
    return v(110000, u"ALL_TAB_COLS A"_qs, u"ALL_TAB_COLUMNS A"_qs);
}

QString ColumnRowsVisible(const TVersionSelect &v)
{
    // Empty below 110000, since ALL_TAB_COLUMNS is queried there and the query has no
    // HIDDEN_COLUMN to test.
    return v(110000, u"AND A.HIDDEN_COLUMN = 'NO' "_qs, QString());
}

QString ConstraintRowSelectList(const TVersionSelect &v)
{
    return u"CONSTRAINT_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, R_OWNER, R_CONSTRAINT_NAME, DELETE_RULE, "
           "STATUS, "_qs +
           v(80000, u"GENERATED, DEFERRABLE, DEFERRED, VALIDATED, "_qs,
             u"' ' GENERATED, ' ' DEFERRABLE, ' ' DEFERRED, ' ' VALIDATED, "_qs) +
           v(80100, u"RELY, "_qs, u"' ' RELY, "_qs) +
           v(90000, u"INDEX_OWNER, INDEX_NAME "_qs, u"' ' INDEX_OWNER, ' ' INDEX_NAME "_qs);
}

TConstraintRow ConstraintRowOf(const QStringList &fields)
{
    // A missing field reads as empty through value(), so short rows do not fail.
    auto f = [&fields](int i) { return fields.value(i).trimmed(); };
    // Field 2, the check condition, is kept untrimmed so the condition stays exactly as the server
    // wrote it.
    return TConstraintRow{f(0), f(1), fields.value(2), f(3), f(4),  f(5),  f(6),
                          f(7), f(8), f(9),           f(10), f(11), f(12), f(13)};
}

QString ReferencedColumnsQuery()
{
    return u"SELECT OWNER, TABLE_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER AND "
           "CONSTRAINT_NAME = :NAME ORDER BY POSITION"_qs;
}

TTableConstraints ReadTableConstraints(const QList<TConstraintRow> &rows, const TConstraintSource &source)
{
    TTableConstraints out;
    const QString &owner = source.Owner;
    // A NOT NULL constraint is the condition '"COLUMN" IS NOT NULL' on one of
    // the mandatory columns.
    static const QRegularExpression notNull(u"^\"((?:[^\"]|\"\")+)\" IS NOT NULL$"_qs);
    auto node = [&out](const QString &name, const QStringList &sub, bool first) {
        out.Nodes << TConstraintNode{name, sub, first};
    };
    for (const TConstraintRow &r : rows) {
        TTableConstraint k;
        k.Name = r.Name;
        k.Disabled = r.Status == u"DISABLED"_qs;
        k.Validated = r.Validated;
        k.Deferrable = r.Deferrable == u"DEFERRABLE"_qs;
        k.InitiallyDeferred = r.Deferred == u"DEFERRED"_qs;
        k.Rely = r.Rely == u"RELY"_qs;
        k.Generated = r.Generated.startsWith(u"GENERATED"_qs);
        if (r.Type == u"C"_qs) {
            // The doubled quotes of the captured name are undone: '"A""B" IS NOT NULL' gives
            // column A"B.
            const QRegularExpressionMatch m = notNull.match(r.Condition.trimmed());
            QString column = m.hasMatch() ? m.captured(1) : QString();
            column.replace(u"\"\""_qs, u"\""_qs);
            // Only the first such constraint on a mandatory column becomes its NotNullKeys entry.
            // A second one on the same column falls through as a CHECK if it is shown.
            if (m.hasMatch() && source.Mandatory.contains(column) && !out.NotNullKeys.contains(column)) {
                k.Type = u"NOT NULL"_qs;
                out.NotNullKeys.insert(column, k);
            }
            // The NOT NULL checks the server made for NOT NULL columns are
            // no constraints of their own.
            const bool shown = source.ServerVersion < 80000 ? !r.Condition.contains(u"NOT NULL"_qs)
                                                            : !r.Condition.contains(u"IS NOT NULL"_qs) ||
                                                                  r.Generated.contains(u"USER"_qs);
            // The shown test decides which NOT NULL checks stay. Below 80000 any condition
            // containing NOT NULL is hidden. From 80000 one is hidden unless GENERATED contains
            // USER, i.e. it was named by the user.
            if (!shown)
                continue;
            // A shown NOT NULL constraint already taken into NotNullKeys stays out of ByName but
            // still gets its tree node below.
            if (k.Type.isEmpty()) {
                k.Type = u"CHECK"_qs;
                k.Parameter = u"("_qs + r.Condition + u")"_qs;
                out.ByName.insert(k.Name, k);
            }
            node(r.Name, {u"CHECK"_qs, u"("_qs + r.Condition + u")"_qs, r.Status, QString()}, false);
        } else if (r.Type == u"P"_qs || r.Type == u"U"_qs) {
            const bool primary = r.Type == u"P"_qs;
            k.Type = primary ? u"PRIMARY KEY"_qs : u"UNIQUE"_qs;
            // Parameter and KeyColumns share the same "(cols)" text.
            k.Parameter = k.KeyColumns = u"("_qs + source.KeyColumns(r.Name, primary) + u")"_qs;
            // A key on an index of another name uses one made apart.
            if (!r.IndexName.isEmpty() && r.IndexName != r.Name) {
                k.IndexOwner = r.IndexOwner.isEmpty() ? owner : r.IndexOwner;
                k.IndexName = r.IndexName;
            }
            out.ByName.insert(k.Name, k);
            node(r.Name, {k.Type, k.Parameter, r.Status, QString()}, primary);
            out.KeyNames.insert(r.Name);
        } else if (r.Type == u"R"_qs) {
            k.KeyColumns = u"("_qs + source.KeyColumns(r.Name, false) + u")"_qs;
            QStringList targetCols;
            bool first = true;
            // The first row names the referenced table and sets SelfReference when it is this
            // table. Rows with empty column names add nothing. With no columns at all, RefTail
            // carries no column list, only a delete rule.
            for (const QStringList &t : source.Referenced(r.ROwner, r.RName)) {
                if (first) {
                    k.RefTarget = source.OwnerPrefix(t.value(0)) + QuoteIdentifier(t.value(1));
                    k.SelfReference = t.value(0) == owner && t.value(1) == source.Table;
                    first = false;
                }
                if (!t.value(2).isEmpty())
                    targetCols << QuoteIdentifier(t.value(2));
            }
            if (!targetCols.isEmpty())
                k.RefTail = u" ("_qs + targetCols.join(u", "_qs) + u')';
            // Any delete rule other than CASCADE or SET NULL, such as NO ACTION, adds no clause.
            if (r.DeleteRule == u"CASCADE"_qs)
                k.RefTail += u" ON DELETE CASCADE"_qs;
            else if (r.DeleteRule == u"SET NULL"_qs)
                k.RefTail += u" ON DELETE SET NULL"_qs;
            k.Type = u"FOREIGN KEY"_qs;
            k.Parameter = k.KeyColumns + u" REFERENCES "_qs + k.RefTarget + k.RefTail;
            out.ByName.insert(k.Name, k);
            // Only foreign-key nodes carry the owner in their fourth sub-item; the others leave it
            // empty.
            node(r.Name, {k.Type, k.Parameter, r.Status, owner}, false);
        }
    }
    return out;
}

} // namespace vn
