#include "editors/tables/vnmviewlogddl.h"

#include "common/vnsub.h"

#include <QRegularExpression>

namespace vn
{

int MViewLogKeyItem(const QString &rowids, const QString &primaryKey)
{
    const bool r = rowids.trimmed() == u"YES"_qs, p = primaryKey.trimmed() == u"YES"_qs;
    const bool rNo = rowids.trimmed() == u"NO"_qs, pNo = primaryKey.trimmed() == u"NO"_qs;
    if (rNo && p)
        return 0;
    if (r && pNo)
        return 1;
    if (r && p)
        return 2;
    return -1;
}

namespace
{

// The WITH items of a log's sequence and filter columns, and its new values
// line, as far as `version` knows them.
QStringList mviewLogWithExtras(const TMViewLogShape &log, int version)
{
    QStringList with;
    if (log.Sequence && version >= 90000)
        with << u"SEQUENCE"_qs;
    if (!log.Filter.isEmpty() && version >= 80000) {
        QStringList names;
        for (const QString &c : log.Filter)
            names << QuoteIdentifier(c);
        with << u'(' + names.join(u", "_qs) + u')';
    }
    return with;
}

} // namespace

QStringList MViewLogCreateLines(const QString &name, const QStringList &storage, int keyItem,
                                int version, const TMViewLogShape *kept)
{
    static const char *const keys[] = {"PRIMARY KEY", "ROWID", "PRIMARY KEY, ROWID"};
    QStringList lines{u"CREATE MATERIALIZED VIEW LOG ON "_qs + name};
    lines += storage;
    QStringList with;
    if (version >= 80000 && keyItem >= 0 && keyItem <= 2)
        with << QString::fromLatin1(keys[keyItem]);
    if (kept)
        with += mviewLogWithExtras(*kept, version);
    if (!with.isEmpty())
        lines << u"WITH "_qs + with.join(u", "_qs);
    if (kept && kept->NewValues && version >= 90000)
        lines << u"INCLUDING NEW VALUES"_qs;
    lines << u"/"_qs;
    return lines;
}

QStringList MViewLogAlterLines(const QString &owner, const QString &table,
                               const QStringList &clauses)
{
    if (clauses.isEmpty())
        return {};
    QStringList lines{u"ALTER MATERIALIZED VIEW LOG ON "_qs + QuoteQualified(owner, table)};
    lines += clauses;
    lines << u"/"_qs;
    return lines;
}

QStringList MViewLogDropLines(const QString &owner, const QString &table)
{
    return {u"DROP MATERIALIZED VIEW LOG ON "_qs + QuoteQualified(owner, table), u"/"_qs};
}

QStringList MViewLogRecreateLines(const QString &owner, const QString &table, const TMViewLogShape &log,
                                  int version)
{
    QStringList lines{u"CREATE MATERIALIZED VIEW LOG ON "_qs + QuoteQualified(owner, table)};
    QStringList with;
    if (version >= 80000) {
        if (log.PrimaryKey)
            with << u"PRIMARY KEY"_qs;
        if (log.Rowid)
            with << u"ROWID"_qs;
    }
    with += mviewLogWithExtras(log, version);
    if (!with.isEmpty())
        lines << u"  WITH "_qs + with.join(u", "_qs);
    if (log.NewValues && version >= 90000)
        lines << u"  INCLUDING NEW VALUES"_qs;
    lines << u"/"_qs;
    return lines;
}

namespace
{

// The items of a WITH or ADD list: keys, SEQUENCE and column lists; none
// when the text holds anything else.
std::optional<TMViewLogShape> mviewLogItemsOf(const QString &text)
{
    TMViewLogShape log;
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && (text[i].isSpace() || text[i] == u','))
            ++i;
    };
    for (skipBlanks(); i < text.size(); skipBlanks()) {
        if (text[i] == u'(') {
            const qsizetype end = text.indexOf(u')', i);
            if (end < 0)
                return std::nullopt;
            for (QString c : text.mid(i + 1, end - i - 1).split(u',')) {
                c = c.trimmed();
                if (c.size() >= 2 && c.startsWith(u'"') && c.endsWith(u'"'))
                    c = c.mid(1, c.size() - 2);
                else
                    c = c.toUpper();
                if (c.isEmpty())
                    return std::nullopt;
                log.Filter << c;
            }
            i = end + 1;
            continue;
        }
        static const QRegularExpression word(u"\\G(PRIMARY\\s+KEY|ROWID|SEQUENCE)\\b"_qs,
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = word.match(text, i);
        if (!m.hasMatch())
            return std::nullopt;
        const QString w = m.captured(1).toUpper();
        (w.startsWith(u'P') ? log.PrimaryKey : w == u"ROWID"_qs ? log.Rowid : log.Sequence) = true;
        i = m.capturedEnd(0);
    }
    return log;
}

} // namespace

std::optional<QStringList> MViewLogSourceAsAlter(const QStringList &textLines, const QStringList &head,
                                                 const TMViewLogShape &loaded, const QString &owner,
                                                 const QString &table, int version)
{
    if (version < 80000)
        return std::nullopt;
    QStringList lines;
    for (const QString &l : textLines)
        if (!l.trimmed().isEmpty())
            lines << l.trimmed();
    while (!lines.isEmpty() && (lines.last() == u"/"_qs || lines.last() == u";"_qs))
        lines.removeLast();
    if (!lines.isEmpty() && lines.last().endsWith(u';'))
        lines.last().chop(1);
    QStringList headTrimmed;
    for (const QString &l : head)
        headTrimmed << l.trimmed();
    if (lines.size() < headTrimmed.size() || lines.mid(0, headTrimmed.size()) != headTrimmed)
        return std::nullopt;
    QString rest = lines.mid(headTrimmed.size()).join(u' ');
    static const QRegularExpression newValues(u"\\b(INCLUDING|EXCLUDING)\\s+NEW\\s+VALUES\\s*$"_qs,
                                              QRegularExpression::CaseInsensitiveOption);
    bool including = false;
    if (const QRegularExpressionMatch m = newValues.match(rest); m.hasMatch()) {
        if (version < 90000)
            return std::nullopt;
        including = m.captured(1).toUpper() == u"INCLUDING"_qs;
        rest = rest.left(m.capturedStart(0));
    }
    rest = rest.trimmed();
    TMViewLogShape typed;
    if (!rest.isEmpty()) {
        static const QRegularExpression with(u"^WITH\\b"_qs, QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = with.match(rest);
        if (!m.hasMatch())
            return std::nullopt;
        const std::optional<TMViewLogShape> items = mviewLogItemsOf(rest.mid(m.capturedEnd(0)));
        if (!items)
            return std::nullopt;
        typed = *items;
    }
    // A log without a key named records its primary key from 8.1, its
    // ROWIDs before.
    if (!typed.PrimaryKey && !typed.Rowid) {
        if (version >= 80100)
            typed.PrimaryKey = true;
        else
            typed.Rowid = true;
    }
    // Nothing can be taken away by ALTER.
    if ((loaded.PrimaryKey && !typed.PrimaryKey) || (loaded.Rowid && !typed.Rowid) ||
        (loaded.Sequence && !typed.Sequence))
        return std::nullopt;
    for (const QString &c : loaded.Filter)
        if (!typed.Filter.contains(c))
            return std::nullopt;
    QStringList add;
    if (typed.PrimaryKey && !loaded.PrimaryKey)
        add << u"PRIMARY KEY"_qs;
    if (typed.Rowid && !loaded.Rowid)
        add << u"ROWID"_qs;
    if (typed.Sequence && !loaded.Sequence)
        add << u"SEQUENCE"_qs;
    QStringList columns;
    for (const QString &c : typed.Filter)
        if (!loaded.Filter.contains(c) && !columns.contains(QuoteIdentifier(c)))
            columns << QuoteIdentifier(c);
    if (!columns.isEmpty())
        add << u'(' + columns.join(u", "_qs) + u')';
    QStringList out;
    const bool valuesChange = version >= 90000 && including != loaded.NewValues;
    if (add.isEmpty() && !valuesChange)
        return out;
    out << u"ALTER MATERIALIZED VIEW LOG ON "_qs + QuoteQualified(owner, table);
    if (!add.isEmpty())
        out << u"ADD "_qs + add.join(u", "_qs);
    if (valuesChange)
        out << (including ? u"INCLUDING NEW VALUES"_qs : u"EXCLUDING NEW VALUES"_qs);
    out << u"/"_qs;
    return out;
}

QString MViewLogContentsQuery(const QString &owner, const QString &table, const QString &logTable)
{
    return u"SELECT B.*, A.DMLTYPE$$, A.SNAPTIME$$, A.M_ROW$$ FROM "_qs +
           QuoteQualified(owner, logTable) + u" A, "_qs + QuoteQualified(owner, table) +
           u" B WHERE A.M_ROW$$ = B.ROWID(+)"_qs;
}

QString MViewLogOnlyQuery(const QString &owner, const QString &logTable)
{
    return u"SELECT * FROM "_qs + QuoteQualified(owner, logTable);
}

} // namespace vn
