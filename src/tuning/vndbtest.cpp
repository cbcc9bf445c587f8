/*
 * Splits load test scripts and SQL trace text into command texts and writes commands back as a
 * script. It also gives the text a worker sends for a cell, the lock wait query, and the shown
 * values and explanations of system statistics. linesOf is the line splitter both readers share;
 * the other functions are independent and hold no state.
 */
#include "tuning/vndbtest.h"

#include "common/vnsubtext.h"

#include <QRegularExpression>

#include <cmath>

namespace vn::dbtest
{

namespace
{

QStringList linesOf(const QString &text)
{
    // CR LF becomes LF before splitting; for an empty text the single empty piece is dropped too,
    // giving no lines.
    QString t = text;
    t.replace(u"\r\n"_qs, u"\n"_qs);
    QStringList lines = t.split(u'\n');
    // A final line break ends the last line; it does not open another.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool blank(const QString &text)
{
    return TrimBlanks(text).isEmpty();
}

} // namespace

QStringList ReadScript(const QString &text)
{
    // A blank collection stays and runs into the next command; whether it
    // holds anything is kept as lines come, so that a file of many "/" lines
    // between blank ones does not join an ever longer collection at each.
    QStringList commands, collected;
    // Example: the lines "select 1", "/", "", "/", "x" give "select 1" and then "\r\nx", because
    // the blank line waits across the second "/" and opens the last command.
    bool filled = false;
    for (const QString &line : linesOf(text)) {
        if (TrimBlanks(line) != u"/") {
            collected << line;
            filled = filled || !blank(line);
            continue;
        }
        if (filled) {
            commands << collected.join(u"\r\n"_qs);
            collected.clear();
            filled = false;
        }
    }
    if (filled)
        commands << collected.join(u"\r\n"_qs);
    return commands;
}

QStringList ReadTrace(const QString &text)
{
    const QStringList lines = linesOf(text);
    QStringList commands;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        // The separator must match exactly, trailing blanks included; a statement without END OF
        // STMT takes every line to the end.
        if (lines[i] != u"====================="_qs || !lines[i + 1].startsWith(u"PARSING IN CURSOR "_qs))
            continue;
        QStringList statement;
        int j = i + 2;
        for (; j < lines.size() && lines[j] != u"END OF STMT"_qs; ++j)
            statement << lines[j];
        commands << statement.join(u"\r\n"_qs);
        // The loop's increment then steps past the END OF STMT line.
        i = j;
    }
    return commands;
}

QString WriteScript(const QStringList &rows)
{
    QString out;
    for (const QString &row : rows) {
        // Trimming comes before the ";" is cut, so "  drop t; " gives "drop t\r\n/\r\n", and a row
        // of only ";" is left out.
        QString text = TrimBlanks(row);
        if (text.endsWith(u';'))
            text.chop(1);
        if (text.isEmpty() || text == u"/")
            continue;
        out += text + u"\r\n/\r\n"_qs;
    }
    return out;
}

QString CommandText(const QString &cell)
{
    // Only a CR LF ending is cut: "select 1\r\n/\r\n" gives "select 1\r\n".
    if (cell.endsWith(u"/\r\n"_qs))
        return cell.left(cell.size() - 3);
    return cell;
}

// Multiplying by 10 turns the summed centiseconds into milliseconds; with no matching rows, SUM
// yields NULL.
QString LockWaitsSQL()
{
    // TIME_WAITED counts centiseconds.
    return u"SELECT SUM(TIME_WAITED) * 10 FROM V$SYSTEM_EVENT E, V$EVENT_NAME N WHERE E.EVENT = N.NAME "
           "AND N.NAME IN ('enq: PW - flush prewarm buffers', 'enq: RO - contention', "
           "'enq: RO - fast object reuse', 'enq: KO - fast object checkpoint', 'enq: TM - contention', "
           "'enq: TX - row lock contention')"_qs;
}

QString SystemStatExplanation(const QString &name)
{
    static const std::pair<const char *, const char *> explained[] = {
        {"CPUSPEED", "作業負荷がある場合の1秒当たりのCPU平均サイクル数"},
        {"CPUSPEEDNW", "作業負荷がない場合の1秒当たりのCPU平均サイクル数"},
        {"IOSEEKTIM", "シーク時間、待機時間およびOS オーバーヘッド時間"},
        {"IOTFRSPEED", "1要求あたりの読込み速度"},
        {"MAXTHR", "最大I/Oスループット"},
        {"SREADTIM", "単一ブロック平均読込み時間"},
    };
    // Names match exactly, case included.
    for (const auto &[key, text] : explained)
        if (name == QLatin1String(key))
            return QString::fromUtf8(text);
    return {};
}

QString SystemStatValue(const QString &name, const QString &pval1, const QString &pval2)
{
    if (pval1.isEmpty())
        return pval2;
    if (name == u"CPUSPEEDNW") {
        bool ok = false;
        const double v = pval1.toDouble(&ok);
        // std::nearbyint follows the current rounding mode, half to even by default: 1500.5 gives
        // 1500 and 1501.5 gives 1502. A value that does not parse is shown as it reads.
        if (ok)
            return QString::number(qint64(std::nearbyint(v)));
    }
    return pval1;
}

} // namespace vn::dbtest
