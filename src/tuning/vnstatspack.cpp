#include "tuning/vnstatspack.h"

#include "platform/filewriter.h"
#include "platform/vnprocess.h"

#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vn::statspack
{

QStringList SnapshotLevels(int serverVersion)
{
    QStringList items{u"LEVEL0"_qs, u"LEVEL5 (既定値)"_qs};
    if (serverVersion > 90000)
        items << u"LEVEL6"_qs;
    if (serverVersion > 90199)
        items << u"LEVEL7"_qs << u"LEVEL10"_qs;
    return items;
}

int LevelOfItem(const QString &item)
{
    // "LEVEL" and the number up to a blank.
    return item.mid(5).section(u' ', 0, 0).toInt();
}

QString SnapshotBlock(int level, int serverVersion)
{
    const QString n = QString::number(level);
    if (serverVersion > 89999)
        return u"DECLARE\n    RET INTEGER;\nBEGIN\n    RET := statspack.snap("_qs + n +
               u");\nEND;"_qs;
    return u"BEGIN\n    statspack.snap("_qs + n + u");\nEND;"_qs;
}

QString ConnectArgument(const QString &connectString)
{
    QString s = connectString;
    const QString local = u"@<LOCAL>"_qs;
    for (qsizetype at = s.toUpper().indexOf(local); at >= 0; at = s.toUpper().indexOf(local))
        s.remove(at, local.size());
    return s;
}

std::optional<QPair<qint64, qint64>> SnapshotRange(const QString &first, const QString &second)
{
    bool ok1 = false, ok2 = false;
    const qint64 a = first.trimmed().toLongLong(&ok1), b = second.trimmed().toLongLong(&ok2);
    if (!ok1 || !ok2 || a < 0 || b < 0 || a == b)
        return std::nullopt;
    return qMakePair(qMin(a, b), qMax(a, b));
}

QString SqlPlusName(const QString &path)
{
    QString inner = path;
    inner.replace(u'"', u"\"\""_qs);
    return u'"' + inner + u'"';
}

QStringList ReportAnswers(qint64 begin, qint64 end, const QString &reportFile)
{
    return {QString::number(begin), QString::number(end), SqlPlusName(reportFile), u"EXIT"_qs};
}

QStringList PurgeAnswers(qint64 id)
{
    return {QString::number(id), QString::number(id), u"EXIT"_qs};
}

QStringList TruncateAnswers()
{
    return {QString(), u"EXIT"_qs};
}

QStringList SqlPlusArguments()
{
    return {u"-S"_qs, u"/nolog"_qs};
}

QByteArray SqlPlusInput(const QString &connect, const QString &script, const QStringList &answers)
{
    QString text = u"CONNECT "_qs + connect + u'\n' + u'@' + SqlPlusName(script) + u'\n';
    for (const QString &a : answers)
        text += a + u'\n';
    return text.toLocal8Bit();
}

bool ScriptNamed(const QString &path, const QStringList &names)
{
    return names.contains(QFileInfo(path).fileName().toUpper());
}

void WriteAnswerFile(const QString &path, const QStringList &lines)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += line.toLocal8Bit() + "\r\n";
    platform::WriteFileWhole(path, bytes);
}

bool ReportComplete(const QByteArray &bytes)
{
    const qsizetype head = bytes.indexOf("STATSPACK report for");
    return head >= 0 && bytes.indexOf("End of Report", head) > head;
}

QString ReportText(const QByteArray &bytes)
{
    QString text = QString::fromLocal8Bit(bytes);
    text.replace(u'\f', u' ');
    return text;
}

const QList<TStatsSection> &ItemDescTable()
{
    static const QList<TStatsSection> table = [] {
        struct Entry {
            const char *title;
            bool indented; // may also stand with one leading blank
            const char *explanation;
        };
        static const Entry entries[] = {
            {"DataBase", false, "インスタンス名やOracleバージョンなどの基本的な情報を表示します。"},
            {"Host Name", false,
             "データベースが稼動しているホストの名前とプラットフォームを表示します。"},
            {"Snapshot", false,
             "レポートの対象となる開始・終了スナップショットのIDと取得日時、\r\n経過時間を表示しま"
             "す。"},
            {"Cache Sizes", false,
             "バッファキャッシュや共有プールなど、SGAの主なキャッシュのサイズを表示します。"},
            {"Load Profile", false,
             "LoadProfileセクションから、システムの負荷特性が分かります。この項目の情報を定期的に記"
             "録し、\r\n"
             "システム負荷の基準を策定することで、負荷変動を認識できます。"},
            {"Instance Efficiency Indicators", false,
             "バッファヒット率やライブラリヒット率など、インスタンスの効率を示す指標を表示します"
             "。"},
            {"Instance Efficiency Percentages", false,
             "バッファヒット率やソフトパース率など、インスタンスの効率を百分率で表示します。\r\n"
             "100%に近いほど効率よく処理されています。"},
            {"Top 5 Timed Events", false,
             "開始・終了スナップショット間で、特に待機時間が長かった待機イベントのTop5が表示され、"
             "\r\n"
             "パフォーマンスにおけるボトルネックの確認を行うことができます。"},
            {"Host CPU", false,
             "ホスト全体のCPU使用率（ユーザー、システム、アイドル）を表示します。"},
            {"Instance CPU", false,
             "ホストのCPU時間のうち、このインスタンスが使用した割合を表示します。"},
            {"Memory Statistics", false,
             "ホストのメモリ量とSGA・PGAの使用量を開始・終了時点で比較して表示します。"},
            {"Time Model System Stats", false,
             "SQLの実行や解析など、データベースの処理ごとに費やされた時間を表示します。"},
            {"Wait Events", true,
             "インスタンス全体の待機イベントを待機時間の長い順に表示します。\r\n"
             "どのリソースの待機が処理を遅らせているかが分かります。"},
            {"Background Wait Events", true,
             "バックグラウンドプロセスの待機イベントを表示します。"},
            {"Foreground Wait Events", false,
             "ユーザーセッション（フォアグラウンドプロセス）の待機イベントを表示します。"},
            {"Wait Event Histogram", true,
             "待機イベントごとに、待機時間の分布をヒストグラムで表示します。"},
            {"SQL ordered by CPU", true,
             "CPU時間を多く使用したSQL文を表示します。\r\nCPU負荷の高いSQLのチューニング対象を見つ"
             "けることができます。"},
            {"SQL ordered by Elapsed time for DB", true,
             "経過時間の長いSQL文を表示します。\r\n応答時間に影響しているSQLを確認できます。"},
            {"SQL ordered by Gets", true,
             "バッファ取得（論理読込み）の多いSQL文を表示します。\r\n非効率なアクセスパスを持つSQL"
             "を見つけることができます。"},
            {"SQL ordered by Reads", true,
             "物理読込みの多いSQL文を表示します。\r\nディスクI/"
             "Oの原因となっているSQLを確認できます。"},
            {"SQL ordered by Executions", true, "実行回数の多いSQL文を表示します。"},
            {"SQL ordered by Parse Calls", true,
             "解析回数の多いSQL文を表示します。\r\nバインド変数を使用していないSQLを見つける手がか"
             "りになります。"},
            {"Instance Activity Stats", true,
             "インスタンスの統計値（V$SYSSTAT）の開始・終了スナップショット間の差分を、\r\n"
             "合計、秒あたり、トランザクションあたりで表示します。"},
            {"OS Statistics - detail", false, "OSの統計値をスナップショットごとに表示します。"},
            {"OS Statistics", false, "CPU時間やページングなど、OSの統計値を表示します。"},
            {"IO Stat by Function - summary", true,
             "バッファキャッシュ読込みやログ書込みなど、機能別のI/O量を表示します。"},
            {"Tablespace IO Stats", true,
             "表領域ごとの読込み・書込み回数と平均時間を表示します。\r\nI/"
             "Oが集中している表領域を確認できます。"},
            {"File IO Stats", true,
             "データファイルごとの読込み・書込み回数と平均時間を表示します。"},
            {"File Read Histogram Stats", true,
             "データファイルごとに、読込み時間の分布を表示します。"},
            {"Instance Recovery Stats", false,
             "インスタンスリカバリに必要なREDOブロック数や推定時間を表示します。"},
            {"Memory Dynamic Components", false,
             "自動共有メモリ管理によるSGAの各コンポーネントのサイズ変更を表示します。"},
            {"Buffer Pool Advisory", false,
             "バッファキャッシュのサイズを変更した場合の物理読込み数の推定値を表示します。\r\n"
             "DB_CACHE_SIZEの見直しに利用できます。"},
            {"Buffer Pool Statistics", true,
             "バッファプールごとの取得数、物理読込み・書込み数を表示します。"},
            {"PGA Aggr Target Stats", true,
             "PGA_AGGREGATE_TARGETの設定値と、PGAの使用状況を表示します。"},
            {"PGA Aggr Target Histogram", false,
             "作業領域のサイズ別に、最適・ワンパス・マルチパスの実行回数を表示します。"},
            {"PGA Memory Advisory", false,
             "PGA_AGGREGATE_TARGETを変更した場合のキャッシュヒット率の推定値を表示します。"},
            {"Process Memory Summary Stats", true,
             "プロセスのメモリ使用量をカテゴリ別に表示します。"},
            {"Top Process Memory (by component)", false,
             "メモリを多く使用しているプロセスをコンポーネント別に表示します。"},
            {"Latch Activity", true,
             "ラッチごとの取得要求数とミス率を表示します。\r\nミス率の高いラッチは競合が発生してい"
             "る可能性があります。"},
            {"Segments by Logical Reads", false,
             "論理読込みの多いセグメント（表や索引）を表示します。"},
            {"Segments by Physical Reads", false,
             "物理読込みの多いセグメント（表や索引）を表示します。"},
            {"Dictionary Cache Stats", true,
             "ディクショナリキャッシュの取得要求数とミス率を表示します。\r\nミス率が高い場合は共有"
             "プールの不足が考えられます。"},
            {"Library Cache Activity", false,
             "ライブラリキャッシュの取得要求数、ヒット率、再ロード数を表示します。"},
            {"Rule Sets", true, "ルールセットの評価回数や所要時間を表示します。"},
            {"Shared Pool Advisory", true,
             "共有プールのサイズを変更した場合の解析時間の推定値を表示します。\r\n"
             "SHARED_POOL_SIZEの見直しに利用できます。"},
            {"SGA Target Advisory", true,
             "SGA_TARGETを変更した場合のDB時間と物理読込み数の推定値を表示します。"},
            {"SGA Memory Summary", true,
             "SGAの各領域（固定サイズ、可変サイズ、バッファ、REDOバッファ）のサイズを表示します。"},
            {"SGA breakdown difference", false,
             "SGAの各プールの内訳を開始・終了時点で比較して表示します。"},
            {"SQL Memory Statistics", true,
             "共有プール内のSQL文が使用しているメモリ量を表示します。"},
            {"init.ora Parameters", true,
             "デフォルト値以外に設定された初期化パラメータを表示します。"},
        };
        QList<TStatsSection> out;
        for (const Entry &e : entries)
            out.append({QString::fromUtf8(e.title), QString::fromUtf8(e.explanation)});
        for (const Entry &e : entries)
            if (e.indented)
                out.append({u' ' + QString::fromUtf8(e.title), QString::fromUtf8(e.explanation)});
        return out;
    }();
    return table;
}

QString ExplanationOf(const QString &title)
{
    for (const TStatsSection &s : ItemDescTable())
        if (s.Title.compare(title, Qt::CaseInsensitive) == 0)
            return s.Explanation;
    return {};
}

namespace
{

bool wordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.';
}

// The longest title that stands at `at` of `line` with no word going on
// on either side; -1 when none.
int titleAt(const QString &line, qsizetype at, int &length)
{
    int best = -1;
    length = 0;
    if (at > 0 && wordChar(line[at - 1]))
        return -1;
    const QList<TStatsSection> &table = ItemDescTable();
    for (int i = 0; i < table.size(); ++i) {
        const QString &title = table[i].Title;
        if (title.startsWith(u' ') || title.size() <= length)
            continue;
        if (line.mid(at, title.size()).compare(title, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype end = at + title.size();
        if (end < line.size() && wordChar(line[end]))
            continue;
        best = i;
        length = int(title.size());
    }
    return best;
}

} // namespace

QList<TStatsSectionHit> FindSections(const QString &text)
{
    QList<TStatsSectionHit> hits;
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        qsizetype at = 0;
        while (at < line.size() && line[at] == u' ')
            ++at;
        int length = 0;
        const int section = titleAt(line, at, length);
        if (section < 0)
            continue;
        const qsizetype end = at + length;
        if (end < line.size() && line[end] != u' ' && line[end] != u'-' && line[end] != u'(')
            continue;
        hits.append({section, n, int(at), length});
    }
    return hits;
}

int SectionAt(const QString &line, int column)
{
    // Of the titles covering the column, the longest ("Background Wait
    // Events" rather than the "Wait Events" inside it).
    int best = -1, bestLength = 0;
    for (qsizetype at = 0; at <= column && at < line.size(); ++at) {
        int length = 0;
        const int section = titleAt(line, at, length);
        if (section >= 0 && at + length > column && length > bestLength) {
            best = section;
            bestLength = length;
        }
    }
    return best;
}

bool RunSqlPlus(const QString &program, const QByteArray &input, QString *output)
{
    platform::ConsoleProcess process;
    process.setProgram(program);
    process.setArguments(SqlPlusArguments());
    process.setStandardInput(input);
    if (!process.start())
        return false;
    const bool ended = process.waitForFinished();
    if (output)
        *output += process.lines().join(u'\n');
    return ended && !process.crashed();
}

} // namespace vn::statspack
