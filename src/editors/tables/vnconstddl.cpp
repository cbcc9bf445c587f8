/*
 * Builds the constraint editor's statements as line lists ended by "/". ConstCreateLines writes
 * the type clause first and then the states, with a key's USING INDEX and storage lines before
 * ENABLE or DISABLE. When ConstSameShape holds, ConstStateLines' MODIFY and ENABLE/DISABLE
 * statements carry the change in place. UsingIndexLines relies on that line layout to pull a key's
 * storage out of a CREATE text. KeyIndexRowSelectList and KeyIndexView form the query whose row
 * KeyCompressionLines reads.
 */
#include "editors/tables/vnconstddl.h"

#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "editors/tables/vnindexddl.h"
#include "editors/tables/vntableddl.h"

namespace vn
{

// Any other rule, including an empty one, maps to no action.
int DeleteActionOfRule(const QString &rule)
{
    if (rule == u"CASCADE"_qs)
        return daCascade;
    if (rule == u"SET NULL"_qs)
        return daSetNull;
    return daNoAction;
}

QStringList ConstCreateLines(const QString &table, const QString &name, const TConstValues &v,
                             bool usingIndex, const QStringList &storage)
{
    QStringList lines{u"ALTER TABLE "_qs + table + u" ADD CONSTRAINT "_qs + QuoteIdentifier(name)};
    // Only primary and unique keys take the USING INDEX lines written below.
    const bool key = v.Type == ctPrimary || v.Type == ctUnique;
    switch (v.Type) {
    case ctCheck: {
        // Every line break, the last line's too, becomes one blank.
        QString cond = v.Check;
        cond.remove(u'\r');
        // The added newline puts a blank before ")". For example, "a > 0\r\nand b < 1" becomes
        // "CHECK (a > 0 and b < 1 )".
        if (!cond.endsWith(u'\n'))
            cond += u'\n';
        cond.replace(u'\n', u' ');
        lines << u"CHECK ("_qs + cond + u')';
        break;
    }
    case ctForeign: {
        QStringList own, ref;
        // Each pair is (referenced, own), so both lists follow the pair order and the columns stay
        // matched.
        for (const auto &p : v.Pairs) {
            ref << p.first;
            own << p.second;
        }
        QString line = u"FOREIGN KEY ("_qs + QuotedNameList(own) + u") REFERENCES "_qs + v.RefTable +
                       u'(' + QuotedNameList(ref) + u')';
        if (v.DeleteAction == daCascade)
            line += u" ON DELETE CASCADE"_qs;
        else if (v.DeleteAction == daSetNull)
            line += u" ON DELETE SET NULL"_qs;
        lines << line;
        break;
    }
    // Primary and unique keys come here; any other Type value is written as UNIQUE.
    default:
        lines << (v.Type == ctPrimary ? u"PRIMARY KEY ("_qs : u"UNIQUE ("_qs) +
                     QuotedNameList(v.Columns) + u')';
        break;
    }
    // The states in the order the server documents them.
    if (v.Deferrable)
        lines << (v.InitiallyDeferred ? u"DEFERRABLE INITIALLY DEFERRED"_qs : u"DEFERRABLE"_qs);
    if (v.Rely)
        lines << u"RELY"_qs;
    // The storage lines follow "USING INDEX" as separate lines, and UsingIndexLines reads them up
    // to ENABLE or DISABLE.
    if (key && usingIndex)
        lines << u"USING INDEX"_qs << storage;
    lines << (v.Enabled ? u"ENABLE"_qs : u"DISABLE"_qs);
    // Only what differs from the default of ENABLE (VALIDATE) and DISABLE
    // (NOVALIDATE) is written.
    if (v.Enabled && !v.Validated)
        lines << u"NOVALIDATE"_qs;
    else if (!v.Enabled && v.Validated)
        lines << u"VALIDATE"_qs;
    lines << u"/"_qs;
    return lines;
}

QStringList ConstDropLines(const QString &owner, const QString &table, const QString &name)
{
    return {u"ALTER TABLE "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(table) +
                u" DROP CONSTRAINT "_qs + QuoteIdentifier(name),
            u"/"_qs};
}

bool ConstSameShape(const TConstValues &a, const TConstValues &b)
{
    // The states left out of the comparison are the ones ConstStateLines can alter. Deferrable is
    // compared because no statement there changes it.
    return a.Type == b.Type && a.Columns == b.Columns && a.Check == b.Check && a.RefTable == b.RefTable &&
           a.Pairs == b.Pairs && a.DeleteAction == b.DeleteAction && a.Deferrable == b.Deferrable;
}

QStringList ConstStateLines(const QString &owner, const QString &table, const QString &name,
                            const TConstValues &loaded, const TConstValues &now)
{
    const QString head = u"ALTER TABLE "_qs + QuoteIdentifier(owner) + u'.' + QuoteIdentifier(table);
    const QString constraint = QuoteIdentifier(name);
    QStringList lines;
    if (now.InitiallyDeferred != loaded.InitiallyDeferred)
        lines << head + u" MODIFY CONSTRAINT "_qs + constraint +
                     (now.InitiallyDeferred ? u" INITIALLY DEFERRED"_qs : u" INITIALLY IMMEDIATE"_qs)
              << u"/"_qs;
    if (now.Rely != loaded.Rely)
        lines << head + u" MODIFY CONSTRAINT "_qs + constraint + (now.Rely ? u" RELY"_qs : u" NORELY"_qs)
              << u"/"_qs;
    // Enable and validate share one statement, and both words are written even when only one of
    // them changed.
    if (now.Enabled != loaded.Enabled || now.Validated != loaded.Validated)
        lines << head + (now.Enabled ? u" ENABLE"_qs : u" DISABLE"_qs) +
                     (now.Validated ? u" VALIDATE"_qs : u" NOVALIDATE"_qs) + u" CONSTRAINT "_qs + constraint
              << u"/"_qs;
    return lines;
}

QStringList UsingIndexLines(const QStringList &create)
{
    QStringList out;
    const qsizetype at = create.indexOf(u"USING INDEX"_qs);
    if (at < 0)
        return out;
    // The key's states follow its storage: they are the caller's to write.
    for (qsizetype i = at + 1; i < create.size() && create[i] != u"/"_qs && create[i] != u"ENABLE"_qs &&
                               create[i] != u"DISABLE"_qs;
         ++i)
        out << u"        "_qs + create[i];
    return out;
}

QString KeyIndexRowSelectList(int serverVersion)
{
    // Before a given version, a blank literal aliased with the column name keeps the column count
    // and order the same, so IndexRowToStorage reads the same positions on every server.
    auto by = [serverVersion](int from, const char *now, const char *before) {
        return QString::fromLatin1(serverVersion >= from ? now : before);
    };
    return u"PCT_FREE, INI_TRANS, MAX_TRANS, TABLESPACE_NAME, INITIAL_EXTENT, NEXT_EXTENT, "
           "MIN_EXTENTS, MAX_EXTENTS, PCT_INCREASE, "_qs +
           by(70200, "FREELISTS, FREELIST_GROUPS, ", "' ' FREELISTS, ' ' FREELIST_GROUPS, ") +
           by(80000, "BUFFER_POOL, LOGGING, ", "' ' BUFFER_POOL, ' ' LOGGING, ") +
           by(80100, "DURATION, COMPRESSION, PREFIX_LENGTH ", "' ' DURATION, ' ' COMPRESSION, ' ' PREFIX_LENGTH ");
}

QString KeyIndexView(bool dba)
{
    return dba ? u"DBA_INDEXES"_qs : u"ALL_INDEXES"_qs;
}

QStringList KeyCompressionLines(const QStringList *keyIndexRow)
{
    TStorageValues v;
    if (keyIndexRow)
        IndexRowToStorage(*keyIndexRow, 0, v);
    // The row is read from offset 0. Passing it through UsingIndexLines indents the compression
    // text by eight blanks.
    return v.KeyCompress.isEmpty() ? QStringList() : UsingIndexLines({u"USING INDEX"_qs, v.KeyCompress});
}

bool ScriptWritesUsingIndex()
{
    const TScriptOption &o = Settings().ScriptOption;
    return o.Pct || o.Trn || o.Tablespace || o.Storage || o.CacheLog;
}

} // namespace vn
