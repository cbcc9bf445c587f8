// The SQL window's text rules: which lines end or pad a statement, how a
// statement is cleaned before it runs. No widget here.
#include "sqltools/fsql.h"

#include "common/vnsubtext.h"
#include "sqlscan/vnsqlscan.h"

namespace vn
{

namespace sqlwindow
{

bool IsSlashLine(const QString &line)
{
    return line.trimmed() == u"/"_qs;
}

bool IsBlockText(const QString &text)
{
    qsizetype from = 0;
    while (from < text.size() && text.at(from).isSpace())
        ++from;
    qsizetype to = from;
    while (to < text.size() && !text.at(to).isSpace())
        ++to;
    const QStringView word = QStringView(text).mid(from, to - from);
    return word.compare(u"BEGIN", Qt::CaseInsensitive) == 0 ||
           word.compare(u"DECLARE", Qt::CaseInsensitive) == 0;
}

bool IsRemovableLine(const QString &line)
{
    const QString t = TrimBlanks(line).toUpper();
    if (t.isEmpty())
        return true;
    for (const QString &word : {u"REMARK"_qs, u"REM"_qs}) {
        if (t == word)
            return true;
        if (t.size() > word.size() && t.startsWith(word)) {
            const QChar next = t.at(word.size());
            if (next == u' ' || next == u'\t' || next == u'\r' || next == u'\n')
                return true;
        }
    }
    return false;
}

namespace
{

bool startsWithSelect(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace())
        ++i;
    return line.mid(i, 6).compare(u"select"_qs, Qt::CaseInsensitive) == 0;
}

} // namespace

QStringList CleanStatement(const QStringList &lines)
{
    qsizetype first = 0, last = lines.size() - 1;
    while (first <= last && IsRemovableLine(lines.at(first)))
        ++first;
    while (last >= first && IsRemovableLine(lines.at(last)))
        --last;
    QStringList out = lines.mid(first, last - first + 1);
    if (out.isEmpty() || !(startsWithSelect(out.first()) || startsWithSelect(out.last())))
        return out;
    // A literal may run over several lines; its tabs are data the query
    // compares, and a quoted name's are part of the name, so only the ones
    // outside both go.
    QString text = out.join(u'\n');
    for (const sqlscan::TPiece &p : sqlscan::Pieces(text)) {
        if (p.kind == sqlscan::TPieceKind::Literal || p.kind == sqlscan::TPieceKind::QuotedName)
            continue;
        for (qsizetype k = p.start; k < p.end; ++k)
            if (text[k] == u'\t')
                text[k] = u' ';
    }
    return text.split(u'\n');
}

QString StatementText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + u'\n';
    return text;
}

QStringList SelectionLines(const QString &text)
{
    QString t = text;
    t.replace(u"\r\n"_qs, u"\n"_qs);
    return t.split(u'\n');
}

QString RowsProcessedText(int rows)
{
    return u" SQLを実行しました。\r\n(対象："_qs + QString::number(rows) + u" レコード )"_qs;
}

} // namespace sqlwindow

} // namespace vn
