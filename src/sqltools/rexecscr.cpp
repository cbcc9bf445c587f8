#include "sqltools/rexecscr.h"

#include "sqltext/vnsqlsplit.h"
#include "sqltools/rscriptfile.h"

#include <QRegularExpression>

#include <stdexcept>

namespace vn::execscript
{

using namespace Qt::StringLiterals;

QStringList StatementLogLines(const QString &text)
{
    QStringList lines = text.split(u'\n');
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.size() <= 4)
        return lines;
    return {lines[0], lines[1], lines[2], u"  -- (中略) --"_s, lines.last()};
}

QString SqlPlusLogText(const QString &line)
{
    // CONN[ECT] user/password[@service] [AS SYSDBA]: only the password goes.
    static const QRegularExpression connect(
        uR"(^(\s*CONN(?:E(?:C(?:T)?)?)?\s+("[^"]*"|[^\s/"]+)\s*/\s*)("[^"]*"|[^\s@]*)(.*)$)"_s,
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = connect.match(line);
    if (!m.hasMatch() || m.capturedLength(3) == 0)
        return line;
    return m.captured(1) + u"********"_s + m.captured(4);
}

QStringList ErrorLogLines(const QString &message)
{
    if (message.contains(u"内部エラー($173)"_s))
        return {u"SELECT 文は処理対象外です。"_s};
    QStringList lines = message.split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return lines;
}

TScriptRun::Result TScriptRun::Run(const QStringList &files) const
{
    Result r;
    for (int i = 0; i < files.size(); ++i)
        r.Clean.append(false);
    for (int i = 0; i < files.size() && !r.Stopped; ++i) {
        Log(QString(), false);
        Log(u"スクリプト実行 [ "_s + files[i] + u" ]"_s, false);
        QString text;
        try {
            sqlwindow::TScriptFormat format;
            text = sqlwindow::ReadScriptFiles({files[i]}, format);
        } catch (const std::exception &e) {
            r.ReadError = QString::fromUtf8(e.what());
            r.Stopped = true;
            break;
        }
        r.Clean[i] = true;
        for (const TvnScriptStatement &st : SplitSQLScript(text)) {
            if (Cancelled && Cancelled()) {
                r.Stopped = true;
                break;
            }
            if (Progress)
                Progress(i, int(files.size()));
            // SQL*Plus lines are the client's, never the server's: shown,
            // passwords hidden, and not run.
            if (st.sqlplus) {
                Log(u"《SQL*Plus》 "_s + SqlPlusLogText(st.text.trimmed()), false);
                continue;
            }
            try {
                Execute(st.text);
                Log(u"《正常終了》"_s, false);
            } catch (const std::exception &e) {
                Log(u"《エラー》"_s, true);
                r.Clean[i] = false;
                ++r.Errors;
                for (const QString &l : StatementLogLines(st.text))
                    Log(l, false);
                for (const QString &l : ErrorLogLines(QString::fromUtf8(e.what())))
                    Log(l, false);
                if (StopOnError) {
                    r.Stopped = true;
                    break;
                }
            }
        }
    }
    return r;
}

} // namespace vn::execscript
