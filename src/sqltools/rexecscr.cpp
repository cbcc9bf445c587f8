#include "sqltools/rexecscr.h"

#include "sqlscan/vnsqlscan.h"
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

namespace
{

// The words of a SQL*Plus line, upper case, split at blanks.
QStringList sqlPlusWords(const QString &line)
{
    return sqlscan::asciiUpper(line).split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
}

QString txnStatement(TSqlErrorRule::Txn t)
{
    return t == TSqlErrorRule::Txn::Commit ? u"COMMIT"_s : u"ROLLBACK"_s;
}

} // namespace

std::optional<TSqlErrorRule> SqlErrorRuleOf(const QString &line)
{
    const QStringList w = sqlPlusWords(line);
    if (w.size() < 3 || w[0] != u"WHENEVER" || w[1] != u"SQLERROR")
        return std::nullopt;
    TSqlErrorRule rule;
    qsizetype k = 3;
    if (w[2] == u"EXIT") {
        rule.Exit = true;
        rule.Action = TSqlErrorRule::Txn::Commit;
        // The exit status means nothing here; only the transaction counts.
        if (k < w.size() && w[k] != u"COMMIT" && w[k] != u"ROLLBACK")
            ++k;
    } else if (w[2] != u"CONTINUE") {
        return std::nullopt;
    }
    if (k < w.size()) {
        if (w[k] == u"COMMIT")
            rule.Action = TSqlErrorRule::Txn::Commit;
        else if (w[k] == u"ROLLBACK")
            rule.Action = TSqlErrorRule::Txn::Rollback;
        else if (w[k] != u"NONE" || rule.Exit)
            return std::nullopt;
        ++k;
    }
    if (k < w.size())
        return std::nullopt;
    return rule;
}

QString ExecuteBlockOf(const QString &line)
{
    QString text = line.trimmed();
    qsizetype word = 0;
    while (word < text.size() && !text[word].isSpace())
        ++word;
    // A line ending in " -" goes on on the next one.
    QStringList parts = text.mid(word).split(u'\n');
    for (QString &p : parts) {
        p = p.trimmed();
        if (p.endsWith(u" -"_s) || p == u"-"_s) {
            p.chop(1);
            p = p.trimmed();
        }
    }
    const QString statement = sqlscan::WithoutFinalSemicolon(parts.join(u'\n').trimmed());
    if (statement.trimmed().isEmpty())
        return {};
    return u"BEGIN "_s + statement + u"; END;"_s;
}

QString ClosingMessage(const TScriptRun::Result &result)
{
    QString text = u"スクリプトの実行を終了しました。"_s;
    if (result.Errors > 0)
        text += u"\r\n( "_s + QString::number(result.Errors) + u"個のエラーが発生しました )"_s;
    if (result.Exited)
        text += *result.Exited == TSqlErrorRule::Txn::Rollback
                    ? u"\r\n( WHENEVER SQLERROR EXIT により、ロールバックして中断しました )"_s
                    : u"\r\n( WHENEVER SQLERROR EXIT により、コミットして中断しました )"_s;
    if (result.Skipped > 0)
        text += u"\r\n( "_s + QString::number(result.Skipped) +
                u"行の SQL*Plus コマンドは実行せずに読み飛ばしました )"_s;
    return text;
}

TScriptRun::Result TScriptRun::Run(const QStringList &files) const
{
    Result r;
    // One session runs the files in turn, as a master script would: a
    // WHENEVER rule holds until another replaces it.
    TSqlErrorRule onError;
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
            QString sql = st.text;
            // SQL*Plus lines are the client's, never the server's: those the
            // window carries out are logged, the others logged and counted as
            // skipped, passwords hidden either way.
            if (st.sqlplus) {
                const QString shown = SqlPlusLogText(st.text.trimmed());
                std::optional<TSqlErrorRule> rule;
                if (st.command == u"WHENEVER")
                    rule = SqlErrorRuleOf(st.text);
                if (rule)
                    onError = *rule;
                if (rule || st.command == u"PROMPT") {
                    Log(u"《SQL*Plus》 "_s + shown, false);
                    continue;
                }
                sql = st.command == u"EXECUTE" ? ExecuteBlockOf(st.text) : QString();
                if (sql.isEmpty()) {
                    Log(u"《未実行》 "_s + shown, false);
                    ++r.Skipped;
                    r.Clean[i] = false;
                    continue;
                }
            }
            try {
                Execute(sql);
                Log(u"《正常終了》"_s, false);
            } catch (const std::exception &e) {
                Log(u"《エラー》"_s, true);
                r.Clean[i] = false;
                ++r.Errors;
                for (const QString &l : StatementLogLines(st.text))
                    Log(l, false);
                for (const QString &l : ErrorLogLines(QString::fromUtf8(e.what())))
                    Log(l, false);
                if (onError.Action != TSqlErrorRule::Txn::None) {
                    const QString txn = txnStatement(onError.Action);
                    try {
                        Execute(txn);
                        Log(u"《SQL*Plus》 "_s + txn, false);
                    } catch (const std::exception &t) {
                        Log(u"《エラー》"_s, true);
                        ++r.Errors;
                        Log(txn, false);
                        for (const QString &l : ErrorLogLines(QString::fromUtf8(t.what())))
                            Log(l, false);
                    }
                }
                if (onError.Exit) {
                    r.Exited = onError.Action;
                    r.Stopped = true;
                    break;
                }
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
