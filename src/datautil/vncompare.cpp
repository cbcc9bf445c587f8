#include "datautil/vncompare.h"

#include "common/vnsub.h"
#include "common/vnsubtext.h"

#include <QHash>

namespace vn
{

using namespace Qt::Literals::StringLiterals;

namespace
{

constexpr int KeyField = 30;

QString keyField(const QString &key, int field)
{
    return TrimBlanks(key.mid(field * KeyField, KeyField));
}

} // namespace

const std::vector<TCompareKind> &CompareKinds()
{
    static const std::vector<TCompareKind> kinds{
        {"btnTable", "テーブル", 45},          {"btnIndex", "インデックス", 46},
        {"btnView", "ビュー", 47},             {"btnJavaS", "JAVAソース", 48},
        {"btnJavaC", "JAVAクラス", 49},        {"btnJavaR", "JAVAリソース", 50},
        {"btnProc", "プロシージャ", 51},       {"btnFunc", "ファンクション", 52},
        {"btnPackage", "パッケージ", 53},      {"btnPackBody", "パッケージボディ", 54},
        {"btnType", "タイプ", 55},             {"btnTypeBody", "タイプボディ", 56},
        {"btnTrigger", "トリガー", 57},        {"btnSeq", "シーケンス", 58},
        {"btnCluster", "クラスタ", 59},        {"btnSynonym", "シノニム", 60},
        {"btnMview", "スナップショット", 61},  {"btnMViewLog", "スナップショットログ", 62},
        {"btnRefresh", "リフレッシュグループ", 63}, {"btnDBLink", "データベースリンク", 64},
        {"btnLibrary", "ライブラリ", 65},
    };
    return kinds;
}

QString AllSchemasText()
{
    return u"(全て)"_s;
}

bool SchemasApart(const QString &schema1, const QString &schema2)
{
    return schema1 != schema2 && schema1 != AllSchemasText() && schema2 != AllSchemasText();
}

QString CompareObjectQuery(const QList<int> &kinds, const QString &schema, bool isDBA)
{
    const bool all = schema == AllSchemasText();
    const QString owner = QuoteSQLString(schema);
    QStringList lines;
    for (const TCompareKind &k : CompareKinds()) {
        if (!kinds.isEmpty() && !kinds.contains(k.Kind))
            continue;
        if (!lines.isEmpty())
            lines << u"UNION ALL"_s;
        switch (k.Kind) {
        case 61:
            lines << u"SELECT 'MATERIALIZED VIEW', MVIEW_NAME, OWNER FROM ALL_MVIEWS "_s;
            if (!all)
                lines << u"WHERE OWNER = "_s + owner;
            break;
        case 62:
            lines << (isDBA ? u"SELECT 'MATERIALIZED VIEW LOG', MASTER, LOG_OWNER FROM DBA_MVIEW_LOGS "_s
                            : u"SELECT 'MATERIALIZED VIEW LOG', MASTER, LOG_OWNER FROM USER_MVIEW_LOGS "_s);
            if (!all)
                lines << u"WHERE LOG_OWNER = "_s + owner;
            break;
        case 63:
            lines << u"SELECT 'REFRESH GROUP', RNAME, ROWNER FROM ALL_REFRESH "_s;
            if (!all)
                lines << u"WHERE ROWNER = "_s + owner;
            break;
        case 64:
            lines << (isDBA ? u"SELECT 'DATABASE LINK', DB_LINK, OWNER FROM DBA_DB_LINKS "_s
                            : u"SELECT 'DATABASE LINK', DB_LINK, OWNER FROM ALL_DB_LINKS "_s);
            if (!all)
                lines << u"WHERE OWNER = "_s + owner;
            break;
        default:
            lines << u"SELECT OBJECT_TYPE, OBJECT_NAME, OWNER FROM ALL_OBJECTS WHERE OBJECT_TYPE = "_s +
                         QuoteSQLString(KindToObjectType(k.Kind));
            if (!all)
                lines << u" AND OWNER = "_s + owner;
            break;
        }
    }
    lines << u"ORDER BY 1, 2, 3"_s;
    return lines.join(u"\r\n"_s);
}

QString CompareKey(const QString &owner, const QString &name, const QString &type, bool withOwner)
{
    return (withOwner ? owner : QString()).rightJustified(KeyField) + name.rightJustified(KeyField) +
           type.rightJustified(KeyField);
}

QString CompareKeyOwner(const QString &key)
{
    return keyField(key, 0);
}

QString CompareKeyName(const QString &key)
{
    return keyField(key, 1);
}

QString CompareKeyType(const QString &key)
{
    return keyField(key, 2);
}

QString CompareResultText(TCompareResult result)
{
    switch (result) {
    case TCompareResult::Equal: return u"内容一致"_s;
    case TCompareResult::Different: return u"内容不一致"_s;
    case TCompareResult::Only1: return u"比較先１にのみ存在"_s;
    case TCompareResult::Only2: return u"比較先２にのみ存在"_s;
    case TCompareResult::Failed: return u"スクリプト作成失敗"_s;
    }
    return {};
}

std::optional<TCompareResult> CompareResultOf(const QString &text)
{
    for (TCompareResult r : {TCompareResult::Equal, TCompareResult::Different, TCompareResult::Only1,
                             TCompareResult::Only2, TCompareResult::Failed})
        if (CompareResultText(r) == text)
            return r;
    return std::nullopt;
}

bool RunCompare(const QStringList &keys1, const QStringList &keys2, const QString &schema1,
                const QString &schema2, const TCompareFilter &filter, const TCompareHost &host)
{
    const bool apart = SchemasApart(schema1, schema2);
    // Where each key of side 2 stands, so that pairing is one look-up; a key
    // listed twice pairs in list order, as a search from the start would.
    QHash<QString, QList<qsizetype>> at2;
    for (qsizetype j = 0; j < keys2.size(); ++j)
        at2[keys2[j]].append(j);
    std::vector<bool> paired1(size_t(keys1.size()), false), paired2(size_t(keys2.size()), false);
    auto item = [&](const QString &key, const QString &schema, TCompareResult result) {
        const QString type = CompareKeyType(key);
        host.Add({CompareKeyName(key), apart ? schema : CompareKeyOwner(key), type, result,
                  ObjectTypeToKind(type)});
    };

    for (qsizetype i = keys1.size() - 1; i >= 0; --i) {
        if (host.Cancelled())
            return false;
        if (host.Progress)
            host.Progress(keys1.size() - 1 - i, keys1.size());
        auto found = at2.find(keys1[i]);
        if (found == at2.end() || found->isEmpty())
            continue;
        const qsizetype j = found->takeFirst();
        paired1[size_t(i)] = paired2[size_t(j)] = true;
        const QString &key = keys1[i];
        const QString name = CompareKeyName(key);
        const int kind = ObjectTypeToKind(CompareKeyType(key));
        const std::optional<QByteArray> ddl2 =
            host.Script(2, kind, apart ? schema2 : CompareKeyOwner(keys2[j]), name);
        const std::optional<QByteArray> ddl1 =
            host.Script(1, kind, apart ? schema1 : CompareKeyOwner(key), name);
        if (!ddl1 || !ddl2)
            item(key, schema1, TCompareResult::Failed);
        else if (CompareDefinition(kind, *ddl1) != CompareDefinition(kind, *ddl2)) {
            if (filter.Different)
                item(key, schema1, TCompareResult::Different);
        } else if (filter.Equal) {
            item(key, schema1, TCompareResult::Equal);
        }
    }
    auto rest = [&](const QStringList &keys, const std::vector<bool> &paired, const QString &schema,
                    TCompareResult result) {
        for (qsizetype i = keys.size() - 1; i >= 0; --i) {
            if (host.Cancelled())
                return false;
            if (!paired[size_t(i)])
                item(keys[i], schema, result);
        }
        return true;
    };
    if (filter.Only1 && !rest(keys1, paired1, schema1, TCompareResult::Only1))
        return false;
    if (filter.Only2 && !rest(keys2, paired2, schema2, TCompareResult::Only2))
        return false;
    return true;
}

QByteArray CompareDefinition(int kind, const QByteArray &ddl)
{
    constexpr int kSequence = 58;
    if (kind != kSequence)
        return ddl;
    // A sequence starts its script where it stands now; that moves with
    // every use and is no part of its definition.
    QByteArray out;
    out.reserve(ddl.size());
    for (const QByteArray &line : ddl.split('\n'))
        if (!line.startsWith("START WITH "))
            out += line + '\n';
    out.chop(1);
    return out;
}

QString CompareCellText(QString value)
{
    return value.replace(u"\r\n"_s, u" "_s);
}

QString CompareCopyText(const QList<QStringList> &rows, QChar separator)
{
    QString text;
    for (const QStringList &row : rows) {
        QStringList cells;
        for (const QString &value : row)
            cells << QuoteTabularValue(CompareCellText(value), separator);
        text += cells.join(separator) + u"\r\n"_s;
    }
    return text;
}

} // namespace vn
