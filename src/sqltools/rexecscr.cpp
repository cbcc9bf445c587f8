/*
 * Runs a list of script files as one session and builds its log. Each file is read and cut into
 * pieces by SplitSQLScript, and readScriptPiece reads each piece against one ScriptPlusSettings
 * that carries WHENEVER rules, SET options and the last error code from file to file. Server
 * statements go to the caller's Execute. SQL*Plus lines are parsed here (WheneverRuleOf,
 * ExitRuleOf, ExecuteBlockOf, applyScriptSet) or logged as skipped, and failures, compile warnings
 * and exits are written through Log and counted in a Result. Notices walks the same files with the
 * same reader before a run, executing nothing, and ClosingMessage and NoticeQuestion turn what is
 * found into the window's text.
 */
#include "sqltools/rexecscr.h"

#include "common/vnsubtext.h"

#include "sqlscan/vnsqlscan.h"
#include "sqltext/vnsqlsplit.h"
#include "sqltools/rscriptfile.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace vn::execscript
{

using namespace Qt::StringLiterals;

QStringList StatementLogLines(const QString &text)
{
    // A failed CREATE USER or ALTER USER is logged without its password.
    QStringList lines = WithoutPasswords(text).split(u'\n');
    // Dropping a trailing \r from each line makes CRLF text give the same lines as LF text.
    for (QString &l : lines)
        if (l.endsWith(u'\r'))
            l.chop(1);
    // Trailing blank lines are removed before the count below, so a 4-line statement followed by
    // blank lines is still shown whole.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    if (lines.size() <= 4)
        return lines;
    return {lines[0], lines[1], lines[2], u"  -- (中略) --"_s, lines.last()};
}

QString SqlPlusLogText(const QString &line)
{
    return WithoutPasswords(line);
}

QStringList ErrorLogLines(const QString &message)
{
    // A message holding this marker anywhere is replaced whole by one fixed sentence instead of
    // being split into lines.
    if (message.contains(u"内部エラー($173)"_s))
        return {u"SELECT 文は処理対象外です。"_s};
    // Blank lines are dropped at both ends and kept inside; an all-blank message gives an empty
    // list, so nothing is logged for it.
    QStringList lines = message.split(u'\n');
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return lines;
}

namespace
{

using Txn = TSqlErrorRule::Txn;

// The words of a SQL*Plus command line, upper case, split at blanks. SQL*Plus
// takes a command with or without a final ";", which is no part of its last
// word.
QStringList sqlPlusWords(const QString &line)
{
    // Only one final ';' goes, after trimming: 'EXIT ;' gives the single word EXIT, while 'EXIT;;'
    // leaves 'EXIT;' as its word.
    QString t = line.trimmed();
    if (t.endsWith(u';'))
        t.chop(1);
    // asciiUpper makes keyword matching case-blind, and skipping empty parts means leading or
    // doubled blanks yield no empty words.
    return sqlscan::asciiUpper(t).split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts);
}

// A word of a SQL*Plus command in full or cut short to at least `shortest`
// characters, as SQL*Plus takes its option names.
bool plusWordIs(const QString &word, QLatin1StringView full, qsizetype shortest)
{
    // Example with AUTOCOMMIT and 4: AUTO, AUTOC and AUTOCOMMIT match; AUT is too short, and
    // AUTOCOMMITX is too long to be a prefix.
    return word.size() >= shortest && word.size() <= full.size() && full.startsWith(word);
}

QString txnStatement(Txn t)
{
    // Every value but Commit gives ROLLBACK; in this file it is only called with Commit or
    // Rollback.
    return t == Txn::Commit ? u"COMMIT"_s : u"ROLLBACK"_s;
}

// The options of EXIT from w[k] on, as EXIT and WHENEVER ... EXIT take them.
std::optional<TSqlErrorRule> exitRuleOfWords(const QStringList &w, qsizetype k)
{
    TSqlErrorRule rule;
    rule.Exit = true;
    // Any first word other than COMMIT or ROLLBACK is taken as the status, whatever it is: 'EXIT 3
    // ROLLBACK' gives Status 3 and Action Rollback, and 'EXIT ROLLBACK' leaves Status empty.
    if (k < w.size() && w[k] != u"COMMIT" && w[k] != u"ROLLBACK")
        rule.Status = w[k++];
    // After the status, the next word must be COMMIT or ROLLBACK; anything else makes the line no
    // rule at all.
    if (k < w.size()) {
        if (w[k] == u"COMMIT")
            rule.Action = Txn::Commit;
        else if (w[k] == u"ROLLBACK")
            rule.Action = Txn::Rollback;
        else
            return std::nullopt;
        ++k;
    }
    // A word left over rejects the whole line: 'EXIT 1 COMMIT X' gives nothing.
    if (k < w.size())
        return std::nullopt;
    return rule;
}

} // namespace

std::optional<TWheneverRule> WheneverRuleOf(const QString &line)
{
    const QStringList w = sqlPlusWords(line);
    // At least three words are needed: WHENEVER, the error kind, and EXIT or CONTINUE.
    if (w.size() < 3 || w[0] != u"WHENEVER")
        return std::nullopt;
    TWheneverRule r;
    if (w[1] == u"OSERROR")
        r.OsError = true;
    else if (w[1] != u"SQLERROR")
        return std::nullopt;
    // The EXIT options are read from word 3 as an EXIT command's are, so 'WHENEVER SQLERROR EXIT
    // FAILURE ROLLBACK' gives Exit true, Status FAILURE and Action Rollback.
    if (w[2] == u"EXIT") {
        const std::optional<TSqlErrorRule> rule = exitRuleOfWords(w, 3);
        if (!rule)
            return std::nullopt;
        r.Rule = *rule;
        return r;
    }
    // CONTINUE may be cut to CONT and takes at most one more word; the rule keeps Exit false.
    if (!plusWordIs(w[2], "CONTINUE"_L1, 4) || w.size() > 4)
        return std::nullopt;
    // NONE leaves Action at None, the same as giving no word.
    if (w.size() == 4) {
        if (w[3] == u"COMMIT")
            r.Rule.Action = Txn::Commit;
        else if (w[3] == u"ROLLBACK")
            r.Rule.Action = Txn::Rollback;
        else if (w[3] != u"NONE")
            return std::nullopt;
    }
    return r;
}

std::optional<TSqlErrorRule> ExitRuleOf(const QString &line)
{
    const QStringList w = sqlPlusWords(line);
    // QUIT is read exactly as EXIT, its options starting at word 1.
    if (w.isEmpty() || (w[0] != u"EXIT" && w[0] != u"QUIT"))
        return std::nullopt;
    return exitRuleOfWords(w, 1);
}

QString ExecuteBlockOf(const QString &line)
{
    QString text = line.trimmed();
    // The command word (EXEC or EXECUTE) runs up to the first blank; if nothing follows it, the
    // result below is empty.
    qsizetype word = 0;
    while (word < text.size() && !text[word].isSpace())
        ++word;
    // A line ending in " -" goes on on the next one.
    QStringList parts = text.mid(word).split(u'\n');
    // Each line is trimmed and loses a final hyphen standing alone or after a blank; a hyphen
    // joined to a word, as in 'x-', stays.
    for (QString &p : parts) {
        p = p.trimmed();
        if (p.endsWith(u" -"_s) || p == u"-"_s) {
            p.chop(1);
            p = p.trimmed();
        }
    }
    // The statement's own final ';' is removed so the block holds exactly one: 'EXEC p(1);' gives
    // 'BEGIN p(1); END;'.
    const QString statement = sqlscan::WithoutFinalSemicolon(parts.join(u'\n').trimmed());
    // Empty when only the command word or hyphens were there, which readScriptPiece then treats as
    // a skipped line.
    if (statement.trimmed().isEmpty())
        return {};
    return u"BEGIN "_s + statement + u"; END;"_s;
}

namespace
{

// A word of a statement's head: unquoted words upper case, a quoted name as
// stored, any other character of code alone.
struct ScriptHeadWord
{
    QString text;
    bool quoted = false;
};

// The first `count` words of a statement, comments passed over, up to its
// first literal.
QList<ScriptHeadWord> scriptHeadWords(const QString &text, qsizetype count)
{
    QList<ScriptHeadWord> out;
    // Pieces come in text order; the count check stops taking pieces once enough words are
    // collected.
    for (const sqlscan::TPiece &p : sqlscan::Pieces(text)) {
        if (out.size() >= count)
            break;
        const QStringView piece = QStringView(text).sliced(p.start, p.end - p.start);
        if (p.kind == sqlscan::TPieceKind::LineComment || p.kind == sqlscan::TPieceKind::BlockComment)
            continue;
        // A literal ends the head, so no word after a string is seen, and a short statement
        // returns fewer than count words.
        if (p.kind == sqlscan::TPieceKind::Literal)
            break;
        if (p.kind == sqlscan::TPieceKind::QuotedName) {
            // The opening quote is dropped, and the closing one if present: '"my name"' gives 'my
            // name', case kept, quoted true.
            QStringView name = piece.sliced(1);
            if (name.endsWith(u'"'))
                name.chop(1);
            out.append({name.toString(), true});
            continue;
        }
        // Within other code, blanks are passed over, a run of name characters is one word, and any
        // other character is a word alone: 'a.b(' gives A, ., B and (.
        for (qsizetype i = 0; i < piece.size() && out.size() < count;) {
            if (sqlscan::isWhite(piece[i])) {
                ++i;
                continue;
            }
            qsizetype e = i;
            while (e < piece.size() && sqlscan::isNameChar(piece[e]))
                ++e;
            // A character that starts no name still advances by one, so the loop always moves
            // forward.
            if (e == i)
                ++e;
            out.append({sqlscan::asciiUpper(piece.sliced(i, e - i)), false});
            i = e;
        }
    }
    return out;
}

// The kinds of unit the server compiles, with the names the log gives them.
QString compiledKindName(const QString &type)
{
    static const struct
    {
        const char *type;
        const char *name;
    } kinds[] = {
        {"PROCEDURE", "プロシージャ"},   {"FUNCTION", "ファンクション"},
        {"PACKAGE", "パッケージ"},       {"PACKAGE BODY", "パッケージ本体"},
        {"TRIGGER", "トリガー"},         {"TYPE", "型"},
        {"TYPE BODY", "型本体"},         {"VIEW", "ビュー"},
        {"MATERIALIZED VIEW", "マテリアライズド・ビュー"},
        {"JAVA SOURCE", "Javaソース"},  {"JAVA CLASS", "Javaクラス"},
        {"LIBRARY", "ライブラリ"},
    };
    // Exact match against the upper-case type CompiledObjectOf builds, two-word types included; a
    // type not in the table comes back as it is.
    for (const auto &k : kinds)
        if (type == QLatin1StringView(k.type))
            return QString::fromUtf8(k.name);
    return type;
}

} // namespace

std::optional<TCompiledObject> CompiledObjectOf(const QString &statement)
{
    // Only the first 24 head words are read; a keyword or name beyond them counts as absent.
    const QList<ScriptHeadWord> w = scriptHeadWords(statement, 24);
    // A quoted word is never a keyword, so a quoted "CREATE" is a name; an index past the end
    // simply fails to match.
    const auto is = [&w](qsizetype k, const char *word) {
        return k < w.size() && !w[k].quoted && w[k].text == QLatin1StringView(word);
    };
    // A quoted word counts as a name even when empty; an unquoted one must begin with a name
    // character, so '.' or '(' does not.
    const auto isName = [&w](qsizetype k) {
        return k < w.size() && (w[k].quoted || sqlscan::isNameChar(w[k].text.front()));
    };
    TCompiledObject o;
    qsizetype k = 1;
    if (is(0, "CREATE")) {
        if (is(k, "OR") && is(k + 1, "REPLACE"))
            k += 2;
        // Modifiers may come in any order: for 'CREATE OR REPLACE NONEDITIONABLE FORCE VIEW v', k
        // goes from 1 to 3 past OR REPLACE, then to 5 past both modifiers, landing on VIEW; AND
        // RESOLVE and AND COMPILE take two words.
        for (;;) {
            if (is(k, "EDITIONABLE") || is(k, "NONEDITIONABLE") || is(k, "EDITIONING") ||
                is(k, "FORCE") || is(k, "NOFORCE"))
                ++k;
            else if (is(k, "AND") && (is(k + 1, "RESOLVE") || is(k + 1, "COMPILE")))
                k += 2;
            else
                break;
        }
    } else if (is(0, "ALTER")) {
        // ALTER takes no modifiers, so its type must be word 1.
        o.Created = false;
    } else {
        return std::nullopt;
    }
    QString type;
    // PACKAGE or TYPE may be followed by BODY, giving 'PACKAGE BODY' or 'TYPE BODY' as
    // compiledKindName lists them.
    if (is(k, "PACKAGE") || is(k, "TYPE")) {
        type = w[k++].text;
        if (is(k, "BODY")) {
            type += u" BODY"_s;
            ++k;
        }
    } else if (is(k, "PROCEDURE") || is(k, "FUNCTION") || is(k, "TRIGGER") || is(k, "VIEW") ||
               is(k, "LIBRARY")) {
        type = w[k++].text;
    } else if (is(k, "MATERIALIZED") && is(k + 1, "VIEW")) {
        type = u"MATERIALIZED VIEW"_s;
        k += 2;
    } else if (is(k, "JAVA") && (is(k + 1, "SOURCE") || is(k + 1, "CLASS"))) {
        type = u"JAVA "_s + w[k + 1].text;
        k += 2;
        // The type is 'JAVA SOURCE' or 'JAVA CLASS', and an optional NAMED before the name is
        // passed over.
        if (is(k, "NAMED"))
            ++k;
    } else {
        return std::nullopt;
    }
    // Without a name where one is due, the statement names no object.
    if (!isName(k))
        return std::nullopt;
    o.Name = w[k++].text;
    // For owner.name the first name moves to Owner: 'CREATE PACKAGE s.p' gives Owner S and Name P,
    // upper-cased as unquoted words are, while quoted parts keep their case.
    if (is(k, ".") && isName(k + 1)) {
        o.Owner = o.Name;
        o.Name = w[k + 1].text;
        k += 2;
    }
    // Kind is the log's name for the full type, and Types is the list of error types to read, at
    // first just that type.
    o.Kind = compiledKindName(type);
    o.Types = {type};
    // ALTER PACKAGE p COMPILE compiles both halves; BODY or SPECIFICATION one.
    if (!o.Created && (type == u"PACKAGE" || type == u"TYPE") && is(k, "COMPILE")) {
        ++k;
        if (is(k, "DEBUG"))
            ++k;
        if (is(k, "BODY")) {
            o.Types = {type + u" BODY"_s};
            o.Kind = compiledKindName(o.Types.first());
        } else if (!is(k, "SPECIFICATION")) {
            o.Types.append(type + u" BODY"_s);
        }
    }
    return o;
}

QString CompileWarningText(const std::optional<TCompiledObject> &object)
{
    // With no object the kind is unknown, so a general warning is given; otherwise the sentence
    // differs only between created and altered.
    if (!object)
        return u"警告: コンパイル・エラーがあります。"_s;
    return u"警告: "_s + object->Kind + (object->Created ? u"が作成されましたが、"_s : u"が変更されましたが、"_s) +
           u"コンパイル・エラーがあります。"_s;
}

bool TScriptRun::Result::Plain() const
{
    // An exit is plain only when it is an EXIT or QUIT command with a success status that
    // committed and left nothing after it unrun; a WHENEVER exit is never plain, and Errors are
    // not weighed here.
    const bool plainExit = !Exited || (Exited->Cause == ExitCause::Command && Exited->Success &&
                                       !Exited->LeftUnrun && Exited->Action == Txn::Commit);
    return Skipped == 0 && Warnings == 0 && plainExit;
}

QString ClosingMessage(const TScriptRun::Result &result)
{
    // Each addition starts with CRLF and appears only when its count or exit is present, in this
    // order: errors, warnings, exit, skipped lines.
    QString text = u"スクリプトの実行を終了しました。"_s;
    if (result.Errors > 0)
        text += u"\r\n( "_s + QString::number(result.Errors) + u"個のエラーが発生しました )"_s;
    if (result.Warnings > 0)
        text += u"\r\n( "_s + QString::number(result.Warnings) + u"個のコンパイルエラーの警告が発生しました )"_s;
    if (const auto &e = result.Exited) {
        // Anything but Rollback is said as a commit.
        const QString done = e->Action == Txn::Rollback ? u"ロールバックして"_s : u"コミットして"_s;
        switch (e->Cause) {
        case TScriptRun::ExitCause::SqlError:
            text += u"\r\n( WHENEVER SQLERROR EXIT により、"_s + done + u"中断しました )"_s;
            break;
        case TScriptRun::ExitCause::OsError:
            text += u"\r\n( WHENEVER OSERROR EXIT により、"_s + done + u"中断しました )"_s;
            break;
        case TScriptRun::ExitCause::Command:
            // A command exit names EXIT or QUIT as written, and adds that later statements did not
            // run only when LeftUnrun is set.
            text += u"\r\n( "_s + e->Command + u" により、"_s + done + u"終了しました"_s +
                    (e->LeftUnrun ? u"。後に続く文は実行していません"_s : QString()) + u" )"_s;
            break;
        }
    }
    if (result.Skipped > 0)
        text += u"\r\n( "_s + QString::number(result.Skipped) +
                u"行の SQL*Plus コマンドは実行せずに読み飛ばしました )"_s;
    return text;
}

QString NoticeQuestion(const QList<TScriptNotice> &notices)
{
    // A dialog that still fits a screen: the first lines, and how many more.
    constexpr qsizetype listed = 12;
    constexpr qsizetype width = 60;
    QString text = u"次の行は、このウィンドウでは SQL*Plus と同じには実行されません。"_s;
    for (qsizetype i = 0; i < notices.size() && i < listed; ++i) {
        const TScriptNotice &n = notices[i];
        // Each line is cut to 60 characters plus an ellipsis; with 13 notices, 12 are listed and
        // one more is counted below.
        const QString line = n.Text.size() > width ? n.Text.left(width) + u"…"_s : n.Text;
        text += u"\r\n\r\n"_s + n.File + u" ("_s + QString::number(n.Line) + u"行目): "_s + line +
                u"\r\n　→ "_s + n.Meaning;
    }
    if (notices.size() > listed)
        text += u"\r\n\r\n…ほか "_s + QString::number(notices.size() - listed) + u" 行"_s;
    return text + u"\r\n\r\nこのまま実行しますか？"_s;
}

namespace
{

// The SQL*Plus settings a run goes by, from its first script to its last, as
// a master script running them in turn would keep them.
struct ScriptPlusSettings
{
    // The default rules mean CONTINUE with no transaction, so errors go on until a WHENEVER line
    // changes them.
    TSqlErrorRule onSqlError, onOsError;
    bool defineOn = true;
    QChar defineChar = u'&';
    int autoCommit = 0;  // commit after this many DML statements or blocks; 0: never
    // DML statements and blocks counted since the last commit; reset by a COMMIT or ROLLBACK
    // statement, by any SET AUTOCOMMIT line and by each endTransaction in Run.
    int sinceCommit = 0;
    // SET EXITCOMMIT, which decides what an EXIT with no COMMIT or ROLLBACK of its own does.
    bool exitCommit = true;
    int lastCode = 0;    // SQL.SQLCODE: the last statement's error, 0 after a success
};

// The transaction an EXIT leaves with when it names none.
Txn exitAction(Txn action, const ScriptPlusSettings &plus)
{
    // A named COMMIT or ROLLBACK wins; the result is never None.
    if (action != Txn::None)
        return action;
    return plus.exitCommit ? Txn::Commit : Txn::Rollback;
}

// Whether an EXIT's status is known to be success.
bool exitSucceeds(const TSqlErrorRule &rule, const ScriptPlusSettings &plus)
{
    const QString &s = rule.Status;
    // Empty and SUCCESS succeed; SQL.SQLCODE succeeds only if the last statement did not fail; a
    // number only when it reads as 0, so FAILURE, WARNING, variables and '3' do not.
    if (s.isEmpty() || s == u"SUCCESS")
        return true;
    if (s == u"SQL.SQLCODE")
        return plus.lastCode == 0;
    bool number = false;
    const int n = s.toInt(&number);
    return number && n == 0;
}

// The Oracle error code of a failure's message ("ORA-01722" and the like).
int scriptErrorCode(const QString &message)
{
    static const QRegularExpression code(u"ORA-(\\d{5})"_s);
    const QRegularExpressionMatch m = code.match(message);
    // 'ORA-01722' gives 1722; a message with no ORA code still gives 1, so a failure of that kind
    // leaves SQL.SQLCODE nonzero.
    return m.hasMatch() ? m.captured(1).toInt() : 1;
}

// A SET line's effect on what the run does: AUTOCOMMIT, DEFINE (SCAN, its
// older name) and EXITCOMMIT are taken; true when the line holds nothing
// else, so that nothing of it was skipped.
bool applyScriptSet(const QString &line, ScriptPlusSettings &plus)
{
    const QStringList w = sqlPlusWords(line);
    // all starts true only when SET has at least one word after it, so a bare 'SET' counts as
    // skipped.
    bool all = w.size() > 1;
    for (qsizetype k = 1; k < w.size(); ++k) {
        const QString &option = w[k];
        // Each option's value is the next word, and a taken option steps k past it too, so 'SET
        // AUTO ON DEFINE OFF' reads two pairs.
        const QString value = k + 1 < w.size() ? w[k + 1] : QString();
        bool taken = true;
        if (plusWordIs(option, "AUTOCOMMIT"_L1, 4)) {
            bool number = false;
            const int n = value.toInt(&number);
            // IMMEDIATE (at least IMM) counts as ON, a commit after every counted statement; a
            // number n commits after n, and 0 means never.
            if (value == u"ON" || plusWordIs(value, "IMMEDIATE"_L1, 3))
                plus.autoCommit = 1;
            else if (value == u"OFF")
                plus.autoCommit = 0;
            else if (number && n >= 0)
                plus.autoCommit = n;
            else
                taken = false;
            // Any SET AUTOCOMMIT, even one with a value not understood, restarts the count.
            plus.sinceCommit = 0;
        } else if (plusWordIs(option, "DEFINE"_L1, 3) || option == u"SCAN") {
            QString c = value;
            // A single character in single or double quotes is unquoted to that character.
            if (c.size() == 3 && (c.front() == u'\'' || c.front() == u'"') && c.back() == c.front())
                c = c.mid(1, 1);
            if (value == u"ON") {
                plus.defineOn = true;
                plus.defineChar = u'&';
            } else if (value == u"OFF") {
                plus.defineOn = false;
            } else if (option != u"SCAN" && c.size() == 1 && !c[0].isLetterOrNumber() && !c[0].isSpace()) {
                plus.defineOn = true;
                plus.defineChar = c[0];
            } else {
                taken = false;
            }
        } else if (plusWordIs(option, "EXITCOMMIT"_L1, 5)) {
            if (value == u"ON" || value == u"OFF")
                plus.exitCommit = value == u"ON";
            else
                taken = false;
        } else {
            taken = false;
        }
        // If an option is not taken, its value word is read next as an option in its own right,
        // and the line no longer counts as fully applied.
        if (taken)
            ++k;
        else
            all = false;
    }
    return all;
}

// The first substitution variable SQL*Plus would replace in the text
// ("&name", "&&name", "&1") and the 0-based line it is on. Comments are
// passed over: what they become changes nothing on the server.
std::optional<std::pair<QString, int>> scriptSubstitutionIn(const QString &text, QChar mark)
{
    for (const sqlscan::TPiece &p : sqlscan::Pieces(text)) {
        if (p.kind == sqlscan::TPieceKind::LineComment || p.kind == sqlscan::TPieceKind::BlockComment)
            continue;
        // In code and literal pieces alike, a mark, an optional second mark and at least one name
        // character make a variable: '&&x' gives '&&x', while a lone '&' or '& x' is passed over.
        for (qsizetype i = p.start; i < p.end; ++i) {
            if (text[i] != mark)
                continue;
            qsizetype from = i + 1;
            if (from < p.end && text[from] == mark)
                ++from;
            qsizetype e = from;
            while (e < p.end && sqlscan::isNameChar(text[e]))
                ++e;
            if (e > from)
                return std::pair{text.mid(i, e - i), int(QStringView(text).left(i).count(u'\n'))};
            // Without a name, scanning resumes after the marks already read, so '&&' is not read
            // again as a single '&'.
            i = from - 1;
        }
    }
    return std::nullopt;
}

enum class ScriptPieceKind { Statement, Whenever, Exit, Set, Prompt, Skipped };

// What one piece of a script is to the run.
struct ScriptPieceReading
{
    // A piece is a statement unless a SQL*Plus branch of readScriptPiece sets another kind.
    ScriptPieceKind kind = ScriptPieceKind::Statement;
    QString sql;   // a statement: its text for the server
    QString shown; // a SQL*Plus line: as the log shows it
    std::optional<TSqlErrorRule> exit;
    QString meaning; // a notice: what the line's not acting means
    // 0-based line, within the piece's text, of the substitution variable a notice points at.
    int noticeLine = 0;
};

void noteScriptSubstitution(ScriptPieceReading &r, const QString &text, const ScriptPlusSettings &plus)
{
    // With DEFINE OFF nothing is noted; in any case only the notice is set, and the text sent is
    // not changed.
    if (!plus.defineOn)
        return;
    if (const auto found = scriptSubstitutionIn(text, plus.defineChar)) {
        r.meaning = u"置換変数 "_s + found->first + u" は置換されず、そのままサーバーに送られます。"_s;
        r.noticeLine = found->second;
    }
}

// Reads one piece in the run's settings; SET and WHENEVER lines change them.
ScriptPieceReading readScriptPiece(const TvnScriptStatement &st, ScriptPlusSettings &plus,
                                   const QString &session)
{
    // The settings change here as pieces are read in order, so Notices and Run, each with its own
    // ScriptPlusSettings, see the same SET and WHENEVER state at each piece.
    ScriptPieceReading r;
    if (!st.sqlplus) {
        r.sql = st.text;
        noteScriptSubstitution(r, st.text, plus);
        return r;
    }
    // Passwords are hidden in every SQL*Plus line's log text, before the command is even looked
    // at.
    r.shown = SqlPlusLogText(st.text.trimmed());
    const QString &command = st.command;
    // With no session name, a fixed phrase for this window's connection is used.
    const QString who = session.isEmpty() ? u"このウィンドウの接続"_s : session;
    if (command == u"WHENEVER") {
        // A WHENEVER line replaces only the rule for its own kind of error; one that does not
        // parse falls through and is skipped.
        if (const std::optional<TWheneverRule> rule = WheneverRuleOf(st.text)) {
            (rule->OsError ? plus.onOsError : plus.onSqlError) = rule->Rule;
            r.kind = ScriptPieceKind::Whenever;
            return r;
        }
    } else if (command == u"EXIT" || command == u"QUIT") {
        // An EXIT or QUIT whose options are not understood is skipped, so the run goes on past it.
        r.exit = ExitRuleOf(st.text);
        if (r.exit) {
            r.kind = ScriptPieceKind::Exit;
            return r;
        }
    } else if (command == u"PROMPT") {
        r.kind = ScriptPieceKind::Prompt;
        return r;
    } else if (command == u"SET") {
        // applyScriptSet changes the settings as it reads, so a line with one unknown option is
        // logged as skipped yet keeps the options it did take.
        if (applyScriptSet(st.text, plus)) {
            r.kind = ScriptPieceKind::Set;
            return r;
        }
    } else if (command == u"EXECUTE") {
        // The block is sent like a statement, and the substitution check reads the line as it was
        // written.
        r.sql = ExecuteBlockOf(st.text);
        if (!r.sql.isEmpty()) {
            noteScriptSubstitution(r, st.text, plus);
            return r;
        }
    } else if (command == u"CONNECT") {
        // Only CONNECT, DISCONNECT, @, @@, START and HOST get a meaning and so a notice; other
        // commands not carried out are skipped without one.
        r.meaning = u"接続は切り替わりません。以降の文も "_s + who + u" で実行されます。"_s;
    } else if (command == u"DISCONNECT") {
        r.meaning = u"切断されません。以降の文も "_s + who + u" で実行されます。"_s;
    } else if (command == u"@" || command == u"@@" || command == u"START") {
        r.meaning = u"呼び出すスクリプトは実行されません。"_s;
    } else if (command == u"HOST") {
        r.meaning = u"OS コマンドは実行されません。"_s;
    }
    // Every branch that did not return ends here, as a line the window does not carry out.
    r.kind = ScriptPieceKind::Skipped;
    return r;
}

// Whether SET AUTOCOMMIT counts the statement: DML and PL/SQL blocks.
bool autoCommitCounts(const QString &sql)
{
    const QList<ScriptHeadWord> w = scriptHeadWords(sql, 1);
    if (w.isEmpty() || w[0].quoted)
        return false;
    // '<' stands for a block starting with a label, since scriptHeadWords gives each '<' of '<<'
    // as its own word; a quoted first word never counts.
    static const QStringList counted{u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s, u"MERGE"_s,
                                     u"BEGIN"_s,  u"DECLARE"_s, u"<"_s};
    return counted.contains(w[0].text);
}

bool endsTransaction(const QString &sql)
{
    const QList<ScriptHeadWord> w = scriptHeadWords(sql, 1);
    // A COMMIT or ROLLBACK statement restarts the AUTOCOMMIT count in Run.
    return !w.isEmpty() && !w[0].quoted && (w[0].text == u"COMMIT" || w[0].text == u"ROLLBACK");
}

// The text of the line a notice points at, as the log would show it.
QString noticeLineText(const TvnScriptStatement &st, const ScriptPieceReading &piece)
{
    if (st.sqlplus)
        return piece.shown;
    // For a statement, the line holding the variable, picked by its 0-based index within the piece
    // and trimmed.
    return st.text.section(u'\n', piece.noticeLine, piece.noticeLine).trimmed();
}

QString exitNoticeMeaning(int statements, int scripts)
{
    QStringList left;
    if (statements > 0)
        left << u"この後の "_s + QString::number(statements) + u" 文"_s;
    if (scripts > 0)
        left << u"後に続くスクリプト "_s + QString::number(scripts) + u" 本"_s;
    // Each count is said only when above zero, and the two are joined; Notices calls this only
    // when at least one is.
    return u"実行はここで終わります。"_s + left.join(u"と"_s) + u"は実行されません。"_s;
}

QString readScriptText(const QString &file)
{
    sqlwindow::TScriptFormat format;
    return sqlwindow::ReadScriptFiles({file}, format);
}

} // namespace

QList<TScriptNotice> TScriptRun::Notices(const QStringList &files) const
{
    QList<TScriptNotice> out;
    // New settings for each call, carried across files as Run carries them, so a SET DEFINE OFF in
    // one file silences substitution notices in the files after it.
    ScriptPlusSettings plus;
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString text;
        try {
            text = readScriptText(files[i]);
        } catch (const std::exception &) {
            return out;
        }
        const QString name = QFileInfo(files[i]).fileName();
        const QList<TvnScriptStatement> pieces = SplitSQLScript(text);
        for (qsizetype k = 0; k < pieces.size(); ++k) {
            const TvnScriptStatement &st = pieces[k];
            const ScriptPieceReading piece = readScriptPiece(st, plus, Session);
            if (!piece.meaning.isEmpty())
                out.append({name, st.firstLine + piece.noticeLine + 1, noticeLineText(st, piece),
                            piece.meaning});
            if (piece.kind != ScriptPieceKind::Exit)
                continue;
            // Nothing after an EXIT runs; said only where something follows.
            const int statements = int(pieces.size() - k - 1);
            const int scripts = int(files.size() - i - 1);
            if (statements > 0 || scripts > 0)
                out.append({name, st.firstLine + 1, piece.shown, exitNoticeMeaning(statements, scripts)});
            // The list ends at the first EXIT understood, as the run does, so no later line adds a
            // notice.
            return out;
        }
    }
    return out;
}

TScriptRun::Result TScriptRun::Run(const QStringList &files) const
{
    Result r;
    // One session runs the files in turn, as a master script would: a
    // WHENEVER rule or a SET holds until another replaces it.
    ScriptPlusSettings plus;
    // Clean starts false for every file, so files never reached stay false; a file becomes true
    // once read and false again at any skip, failure, warning or unclean exit.
    for (int i = 0; i < files.size(); ++i)
        r.Clean.append(false);
    // COMMIT or ROLLBACK that the script asked of SQL*Plus, logged as its.
    const auto endTransaction = [&](Txn action) {
        const QString txn = txnStatement(action);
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
        plus.sinceCommit = 0;
    };
    // Stopped (cancel, exit, stop on error, unreadable file) ends both loops.
    for (int i = 0; i < files.size() && !r.Stopped; ++i) {
        Log(QString(), false);
        Log(u"スクリプト実行 [ "_s + files[i] + u" ]"_s, false);
        QString text;
        try {
            text = readScriptText(files[i]);
        } catch (const std::exception &e) {
            r.ReadError = QString::fromUtf8(e.what());
            r.Stopped = true;
            // To SQL*Plus a script it cannot open is an operating system's
            // error: WHENEVER OSERROR decides what becomes of the work.
            const TSqlErrorRule &rule = plus.onOsError;
            // Under WHENEVER OSERROR EXIT, a missing transaction word becomes a commit or rollback
            // by EXITCOMMIT; under CONTINUE, a transaction runs only if one was named.
            const Txn action = rule.Exit ? exitAction(rule.Action, plus) : rule.Action;
            if (action != Txn::None)
                endTransaction(action);
            if (rule.Exit)
                r.Exited = Exit{ExitCause::OsError, action, {}, false, true};
            break;
        }
        r.Clean[i] = true;
        const QList<TvnScriptStatement> pieces = SplitSQLScript(text);
        for (qsizetype k = 0; k < pieces.size() && !r.Stopped; ++k) {
            // Cancelled is optional and asked before every piece, SQL*Plus lines included;
            // stopping here leaves the file's Clean as it was.
            if (Cancelled && Cancelled()) {
                r.Stopped = true;
                break;
            }
            // Progress gets the file's index and the file count, once per piece.
            if (Progress)
                Progress(i, int(files.size()));
            const TvnScriptStatement &st = pieces[k];
            // SQL*Plus lines are the client's, never the server's: those the
            // window carries out are logged, the others logged and counted as
            // skipped, passwords hidden either way.
            const ScriptPieceReading piece = readScriptPiece(st, plus, Session);
            switch (piece.kind) {
            case ScriptPieceKind::Whenever:
            case ScriptPieceKind::Set:
            case ScriptPieceKind::Prompt:
                Log(u"《SQL*Plus》 "_s + piece.shown, false);
                continue;
            case ScriptPieceKind::Skipped:
                Log(u"《未実行》 "_s + piece.shown, false);
                ++r.Skipped;
                r.Clean[i] = false;
                continue;
            case ScriptPieceKind::Exit: {
                Log(u"《SQL*Plus》 "_s + piece.shown, false);
                Exit e;
                e.Cause = ExitCause::Command;
                // The first word, EXIT or QUIT, is how the closing message names the command.
                e.Command = sqlPlusWords(st.text).value(0);
                e.Success = exitSucceeds(*piece.exit, plus);
                // True when a piece follows in this file or any file follows.
                e.LeftUnrun = k + 1 < pieces.size() || i + 1 < files.size();
                e.Action = exitAction(piece.exit->Action, plus);
                // The exit's transaction always runs, a commit by default; if it fails, the
                // failure is counted and the exit still stands.
                endTransaction(e.Action);
                if (!e.Success || e.Action != Txn::Commit)
                    r.Clean[i] = false;
                r.Exited = e;
                r.Stopped = true;
                continue;
            }
            case ScriptPieceKind::Statement:
                break;
            }
            int warning = 0;
            try {
                warning = Execute(piece.sql);
            } catch (const std::exception &e) {
                const QString message = QString::fromUtf8(e.what());
                // A later EXIT SQL.SQLCODE now sees this failure as not successful.
                plus.lastCode = scriptErrorCode(message);
                Log(u"《エラー》"_s, true);
                r.Clean[i] = false;
                ++r.Errors;
                // The failed statement is logged from the piece as written, shortened by
                // StatementLogLines, before the server's message.
                for (const QString &l : StatementLogLines(st.text))
                    Log(l, false);
                for (const QString &l : ErrorLogLines(message))
                    Log(l, false);
                const TSqlErrorRule &rule = plus.onSqlError;
                // The same choice as for an unreadable file: EXIT fills in a default transaction,
                // while CONTINUE runs one only if it was named.
                const Txn action = rule.Exit ? exitAction(rule.Action, plus) : rule.Action;
                if (action != Txn::None)
                    endTransaction(action);
                if (rule.Exit) {
                    r.Exited = Exit{ExitCause::SqlError, action, {}, false,
                                    k + 1 < pieces.size() || i + 1 < files.size()};
                    r.Stopped = true;
                } else if (StopOnError) {
                    r.Stopped = true;
                }
                continue;
            }
            // Any success, warned or not, sets SQL.SQLCODE back to 0.
            plus.lastCode = 0;
            if (warning == CompiledWithErrors) {
                // Stored, but not usable: SQL*Plus warns and goes on, and
                // WHENEVER SQLERROR does not fire; the script is not clean.
                Log(u"《警告》"_s, true);
                ++r.Warnings;
                r.Clean[i] = false;
                for (const QString &l : StatementLogLines(st.text))
                    Log(l, false);
                // The object is read from the text that was sent, so an EXECUTE block (BEGIN ...)
                // gives none, and only the general warning is logged.
                const std::optional<TCompiledObject> object = CompiledObjectOf(piece.sql);
                Log(CompileWarningText(object), false);
                // CompileErrors is optional; if reading the errors fails, the message is logged
                // under the warning and not counted as an error.
                if (object && CompileErrors) {
                    try {
                        for (const QString &l : CompileErrors(*object))
                            Log(l, false);
                    } catch (const std::exception &e) {
                        for (const QString &l : ErrorLogLines(QString::fromUtf8(e.what())))
                            Log(l, false);
                    }
                }
            } else {
                Log(u"《正常終了》"_s, false);
            }
            // Counting follows every successful statement, warned ones included: COMMIT or
            // ROLLBACK restarts it, and under 'SET AUTOCOMMIT 3' the third counted DML statement
            // or block triggers a commit. Failed statements never reach here.
            if (endsTransaction(piece.sql)) {
                plus.sinceCommit = 0;
            } else if (plus.autoCommit > 0 && autoCommitCounts(piece.sql) &&
                       ++plus.sinceCommit >= plus.autoCommit) {
                endTransaction(Txn::Commit);
            }
        }
    }
    return r;
}

} // namespace vn::execscript
