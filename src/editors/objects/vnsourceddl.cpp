#include "editors/objects/vnsourceddl.h"

#include "common/vnsub.h"

#include <vector>

namespace vn
{

namespace
{

struct TToken
{
    enum Type { Word, Quoted, Dot, Other };
    Type type = Other;
    int start = 0;
    int length = 0;
};

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#';
}

// The words, quoted names and points of a line; blanks separate them and
// are not kept.
std::vector<TToken> Tokens(const QString &line)
{
    std::vector<TToken> out;
    int i = 0;
    const int n = int(line.size());
    while (i < n) {
        const QChar c = line[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        TToken t;
        t.start = i;
        if (c == u'"') {
            const int close = line.indexOf(u'"', i + 1);
            t.type = TToken::Quoted;
            i = close < 0 ? n : close + 1;
        } else if (IsWordChar(c)) {
            t.type = TToken::Word;
            while (i < n && IsWordChar(line[i]))
                ++i;
        } else {
            t.type = c == u'.' ? TToken::Dot : TToken::Other;
            ++i;
        }
        t.length = i - t.start;
        out.push_back(t);
    }
    return out;
}

QString HeaderWord(int kind)
{
    switch (kind) {
    case 51: return u"PROCEDURE"_qs;
    case 52: return u"FUNCTION"_qs;
    case 53:
    case 54: return u"PACKAGE"_qs;
    case 55:
    case 56: return u"TYPE"_qs;
    default: return {};
    }
}

bool IsBody(int kind)
{
    return kind == 54 || kind == 56;
}

// The label of the unit's last END ("END name;") renamed.
void RenameEndLabel(QStringList &lines, const QString &name, const QString &newName)
{
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        const std::vector<TToken> t = Tokens(lines[i]);
        if (t.empty())
            continue;
        const QString &line = lines[i];
        auto text = [&](size_t k) { return line.mid(t[k].start, t[k].length); };
        if (t.size() >= 3 && text(0).compare(u"END"_qs, Qt::CaseInsensitive) == 0 &&
            (text(1).toUpper() == name || text(1) == u'"' + name + u'"') && text(2) == u";")
            lines[i] = line.left(t[1].start) + newName + line.mid(t[1].start + t[1].length);
        return;
    }
}

} // namespace

QString SourceKindWord(int kind)
{
    switch (kind) {
    case 48: return u"JAVA SOURCE"_qs;
    case 51: return u"PROCEDURE"_qs;
    case 52: return u"FUNCTION"_qs;
    case 53: return u"PACKAGE"_qs;
    case 54: return u"PACKAGE BODY"_qs;
    case 55: return u"TYPE"_qs;
    case 56: return u"TYPE BODY"_qs;
    default: return {};
    }
}

QString SourceSampleFile(int kind)
{
    switch (kind) {
    case 51: return u"sample/procedure.sql"_qs;
    case 52: return u"sample/function.sql"_qs;
    case 53: return u"sample/package.sql"_qs;
    case 54: return u"sample/packagebody.sql"_qs;
    case 55: return u"sample/type.sql"_qs;
    case 56: return u"sample/typebody.sql"_qs;
    default: return {};
    }
}

bool SourceKindRuns(int kind)
{
    return kind >= 51 && kind <= 54;
}

bool RewriteHeaderOwner(QStringList &lines, int kind, const QString &name,
                        const QString &ownerPrefix, const QString &newName)
{
    const QString word = HeaderWord(kind);
    if (word.isEmpty() || name.isEmpty())
        return false;
    for (QString &line : lines) {
        const std::vector<TToken> t = Tokens(line);
        auto text = [&](size_t i) { return line.mid(t[i].start, t[i].length); };
        auto isName = [&](size_t i) {
            if (i >= t.size())
                return false;
            if (t[i].type == TToken::Quoted)
                return text(i) == u'"' + name + u'"';
            // An unquoted name stands for its upper-case form.
            return t[i].type == TToken::Word && text(i).toUpper() == name;
        };
        if (t.empty() || t[0].type != TToken::Word || text(0).compare(word, Qt::CaseInsensitive) != 0)
            continue;
        size_t i = 1;
        if (IsBody(kind) && i < t.size() && t[i].type == TToken::Word &&
            text(i).compare(u"BODY"_qs, Qt::CaseInsensitive) == 0)
            ++i;
        size_t nameAt = 0;
        if (i + 2 < t.size() && (t[i].type == TToken::Word || t[i].type == TToken::Quoted) &&
            t[i + 1].type == TToken::Dot && isName(i + 2))
            nameAt = i + 2; // an owner stored before the name
        else if (isName(i))
            nameAt = i;
        else
            continue;
        const QString named = newName.isEmpty() ? line.mid(t[nameAt].start)
                                                : newName + line.mid(t[nameAt].start + t[nameAt].length);
        line = line.left(t[0].start + t[0].length) + u' ' + (IsBody(kind) ? u"BODY "_qs : QString()) +
               ownerPrefix + named;
        return true;
    }
    return false;
}

QStringList SourceCreateLines(int kind, const QString &owner, const QString &name,
                              const QStringList &rows, bool rewrite, const QString &ownerPrefix,
                              const QString &newName)
{
    QStringList lines;
    for (QString row : rows) {
        if (row.endsWith(u'\n'))
            row.chop(1);
        lines << row;
    }
    if (lines.isEmpty())
        return lines;
    // A Java source's header is a line of its own; the Java text below it
    // stays as stored.
    if (kind == 48) {
        lines.prepend(u"CREATE OR REPLACE JAVA SOURCE NAMED "_qs + QuoteIdentifier(owner) + u'.' +
                      (newName.isEmpty() ? QuoteIdentifier(name) : newName) + u" AS"_qs);
    } else {
        if (rewrite || !newName.isEmpty())
            RewriteHeaderOwner(lines, kind, name, ownerPrefix, newName);
        if (!newName.isEmpty())
            RenameEndLabel(lines, name, newName);
        lines[0].prepend(u"CREATE OR REPLACE "_qs);
    }
    lines << u"/"_qs;
    return lines;
}

QStringList SourceTemplate(int kind, const QString &owner, const QString &name)
{
    const QString o = QuoteIdentifier(owner), n = QuoteIdentifier(name);
    const QString on = o + u'.' + n;
    switch (kind) {
    case 51:
        return {u"CREATE PROCEDURE "_qs + on + u" /* (引数, 引数...) */"_qs, u"IS"_qs, u"BEGIN"_qs,
                u"  NULL;"_qs, u"END "_qs + n + u';'};
    case 52:
        return {u"CREATE FUNCTION "_qs + on + u" /* (引数, 引数...) */"_qs,
                u"RETURN -- 戻り値のデータ型"_qs, u"IS"_qs, u"BEGIN"_qs, u"  NULL;"_qs,
                u"END "_qs + n + u';'};
    case 53:
        return {u"CREATE PACKAGE "_qs + on,
                u"IS"_qs,
                u"  -- グローバル変数宣言"_qs,
                u"  /* 変数名 データ型; */"_qs,
                u"  -- プロシージャ、関数宣言"_qs,
                u"  /* PROCEDURE 名前(引数...); */"_qs,
                u"  /* FUNCTION  名前(引数...) RETURN データ型; */"_qs,
                u"END "_qs + n + u';'};
    case 54: return {u"CREATE PACKAGE BODY "_qs + on, u"IS"_qs, u"END "_qs + n + u';'};
    case 55:
        return {u"CREATE TYPE "_qs + on,
                u"-- オブジェクト型の場合"_qs,
                u"AS OBJECT ("_qs,
                u"  属性名 データ型,"_qs,
                u"  MEMBER PROCEDURE 名前(引数...),"_qs,
                u"  MEMBER FUNCTION 名前(引数...) RETURN データ型"_qs,
                u")"_qs,
                u"-- テーブル型の場合"_qs,
                u"AS TABLE OF データ型"_qs,
                u"-- 配列型の場合"_qs,
                u"AS VARRAY( 最大要素数 ) OF データ型"_qs};
    case 56: return {u"CREATE TYPE BODY "_qs + on + u" AS"_qs, u"END;"_qs};
    case 48:
        return {u"CREATE JAVA SOURCE NAMED "_qs + on, u"// 外部ファイル読み込みの場合"_qs,
                u"USING BFILE(ディレクトリ名, 'ファイル名');"_qs, u"// 直接記述の場合"_qs, u"AS"_qs,
                u"public class クラス名 {};"_qs};
    default: return {};
    }
}

bool RenameInSource(QStringList &lines, const QString &oldText, const QString &newText)
{
    if (oldText.isEmpty())
        return false;
    for (QString &line : lines) {
        if (!line.contains(oldText))
            continue;
        const int at = line.indexOf(oldText, 0, Qt::CaseInsensitive);
        line.replace(at, oldText.size(), newText);
        return true;
    }
    return false;
}

namespace
{

// The statement from its first word on: blanks and comments before it
// passed over.
QString sourceAfterComments(const QString &statement)
{
    qsizetype at = 0;
    const qsizetype n = statement.size();
    while (at < n) {
        if (statement[at].isSpace()) {
            ++at;
        } else if (statement.mid(at, 2) == u"--"_qs) {
            const qsizetype end = statement.indexOf(u'\n', at);
            at = end < 0 ? n : end + 1;
        } else if (statement.mid(at, 2) == u"/*"_qs) {
            const qsizetype end = statement.indexOf(u"*/"_qs, at + 2);
            at = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return statement.mid(at);
}

} // namespace

std::optional<TSourceObject> SourceCreatedObject(const QString &statement, const QString &defaultOwner)
{
    // The header alone: up to the first line that goes past the name.
    const QString text = sourceAfterComments(statement).left(2000);
    const std::vector<TToken> t = Tokens(text);
    size_t i = 0;
    auto word = [&](size_t k) {
        return k < t.size() && t[k].type == TToken::Word ? text.mid(t[k].start, t[k].length).toUpper() : QString();
    };
    if (word(i++) != u"CREATE"_qs)
        return std::nullopt;
    if (word(i) == u"OR"_qs && word(i + 1) == u"REPLACE"_qs)
        i += 2;
    if (word(i) == u"EDITIONABLE"_qs || word(i) == u"NONEDITIONABLE"_qs)
        ++i;
    TSourceObject o;
    const QString head = word(i++);
    if (head == u"PROCEDURE"_qs) {
        o.Kind = 51;
    } else if (head == u"FUNCTION"_qs) {
        o.Kind = 52;
    } else if (head == u"PACKAGE"_qs || head == u"TYPE"_qs) {
        const bool body = word(i) == u"BODY"_qs;
        i += body ? 1 : 0;
        o.Kind = (head == u"PACKAGE"_qs ? 53 : 55) + (body ? 1 : 0);
    } else if (head == u"JAVA"_qs) {
        // JAVA [AND {RESOLVE | COMPILE}] [NOFORCE] SOURCE NAMED name
        while (i < t.size() && word(i) != u"SOURCE"_qs && word(i) != u"CLASS"_qs && word(i) != u"RESOURCE"_qs)
            ++i;
        if (word(i++) != u"SOURCE"_qs || word(i++) != u"NAMED"_qs)
            return std::nullopt;
        o.Kind = 48;
    } else {
        return std::nullopt;
    }
    auto name = [&](size_t k) -> std::optional<QString> {
        if (k >= t.size())
            return std::nullopt;
        const QString s = text.mid(t[k].start, t[k].length);
        if (t[k].type == TToken::Quoted)
            return s.size() > 1 && s.endsWith(u'"') ? s.mid(1, s.size() - 2) : std::optional<QString>();
        return t[k].type == TToken::Word ? std::optional<QString>(s.toUpper()) : std::nullopt;
    };
    const std::optional<QString> first = name(i);
    if (!first)
        return std::nullopt;
    if (i + 2 < t.size() && t[i + 1].type == TToken::Dot) {
        const std::optional<QString> second = name(i + 2);
        if (!second)
            return std::nullopt;
        o.Owner = *first;
        o.Name = *second;
    } else {
        o.Owner = defaultOwner;
        o.Name = *first;
    }
    return o;
}

int SourcePartnerKind(int kind)
{
    switch (kind) {
    case 53: return 54;
    case 54: return 53;
    case 55: return 56;
    case 56: return 55;
    default: return 0;
    }
}

QString SourceDropStatement(int kind, const QString &owner, const QString &name, bool force)
{
    return u"DROP "_qs + SourceKindWord(kind) + u' ' + QuoteIdentifier(owner) + u'.' +
           QuoteIdentifier(name) + (kind == 55 && force ? u" FORCE"_qs : QString());
}

} // namespace vn
