#include "editors/tables/vnconstddl.h"

#include "common/vnsub.h"
#include "editors/tables/vntableddl.h"

namespace vn
{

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
    const bool key = v.Type == ctPrimary || v.Type == ctUnique;
    switch (v.Type) {
    case ctCheck: {
        // Every line break, the last line's too, becomes one blank.
        QString cond = v.Check;
        cond.remove(u'\r');
        if (!cond.endsWith(u'\n'))
            cond += u'\n';
        cond.replace(u'\n', u' ');
        lines << u"CHECK ("_qs + cond + u')';
        break;
    }
    case ctForeign: {
        QStringList own, ref;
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

} // namespace vn
