#include "tuning/vnperform.h"

#include "common/vnsub.h"
#include "platform/filewriter.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <limits>

namespace vn::perform
{

QString ClassText(qint64 cls)
{
    static const char *const words[] = {"USER ", "REDO ", "ENQ ", "CACHE ", "OS ", "ORAC ", "SQL ", "DEBUG "};
    QString out;
    for (int bit = 0; bit < 8; ++bit)
        if (cls & (qint64(1) << bit))
            out += QLatin1String(words[bit]);
    return out;
}

const QList<QPair<QString, QString>> &Explanations()
{
    static const QList<QPair<QString, QString>> table = {
        {u"consistent gets"_qs,
         u"ブロックに対して読込み一貫性が要求された回数です。\r\nこの値はデータベース・バッファのヒット率の計算に使われます。\r\n【ヒット率】 1 - (physical reads / (consistent gets + db block gets))"_qs},
        {u"db block gets"_qs,
         u"CURRENT ブロックが要求された回数です。\r\nこの値はデータベース・バッファのヒット率の計算に使われます。\r\n【ヒット率】 1 -(physical reads / (consistent gets + db block gets))"_qs},
        {u"physical reads"_qs,
         u"ディスクから読み込まれたデータブロックの合計数です。\r\nこの値はデータベース・バッファのヒット率の計算に使われます。\r\n【ヒット率】 1 -(physical reads / (consistent gets + db block gets))"_qs},
        {u"physical writes"_qs,
         u"ディスクから書き込まれたデータ・ブロックの合計数です。\r\nこの数は、「physical writes direct」の値に\r\nバッファ・キャッシュからすべての書込み数を加えた数になります。"_qs},
        {u"physical writes direct"_qs,
         u"バッファ・キャッシュを（ダイレクト・ロード操作で）\r\nディスクへ直接書き込んだ書込みの数です。"_qs},
        {u"redo buffer allocation retries"_qs,
         u"REDOログバッファへの書き込み待ち（再実行回数）です。\r\n値が大きい場合は、初期化パラメータ[LOG_BUFFER]のサイズを大きくします。"_qs},
        {u"sorts (disk)"_qs,
         u"ディスク書き込みを伴ったソート操作の回数です。\r\n頻繁にディスク書き込みが発生する場合は、初期化パラメータ[SORT_AREA_SIZE]のサイズを大きくします。"_qs},
        {u"sorts (memory)"_qs,
         u"ディスク書込みを必要とせず、メモリー内で実行されたソート操作の回数です。\r\nメモリソート率の計算に使われます。\r\n【メモリーソート率】sorts (memory) / (sorts (memory) + sorts (disk))"_qs},
        {u"shared pool free memory"_qs,
         u"共有プールの空き容量サイズです。\r\n空き容量サイズが大きい場合、初期化パラメータ[SHARED_POOL_SIZE]を小さくします。"_qs},
        {u"java pool free memory"_qs, u"JAVAプールの空き容量サイズです。"_qs},
        {u"java pool java used memory"_qs, u"JAVAプールの使用サイズです。"_qs},
        {u"large pool free memory"_qs, u"ラージプールの空き容量サイズです。"_qs},
        {u"streams pool free memory"_qs, u"STREAMSプールの空き容量サイズです。"_qs},
        {u"aggregate PGA target parameter"_qs,
         u"初期化パラメータ[PGA_AGGREGATE_TARGET]の現在の値となります。\r\nこのパラメータが設定されていない場合、値は0となり、\r\nPGA メモリーの自動管理は使用禁止状態となります。"_qs},
        {u"aggregate PGA auto target"_qs,
         u"自動管理モード実行中に実際に使用できるPGA メモリーの量です。\r\nこの値は、初期化パラメータ[PGA_AGGREGATE_TARGET]の値と\r\n現行の作業領域のワークロードから動的に導出され、Oracle により継続的に調整されます。"_qs},
        {u"global memory bound"_qs,
         u"自動管理モードで実行されるPGAメモリーの最大サイズです。\r\nこの値が1MB を下回る場合は、\r\n初期化パラメータ[PGA_AGGREGATE_TARGET] の値を増やします。"_qs},
        {u"over allocation count"_qs,
         u"インスタンス起動後からのPGAメモリの過剰割り当ての回数です。\r\n過剰割当てが発生している場合は、[PGA_AGGREGATE_TARGET] の値を増やします。"_qs}};
    return table;
}

QString ExplanationOf(const QString &key)
{
    static const QHash<QString, QString> byKey = [] {
        QHash<QString, QString> h;
        for (const auto &[k, text] : Explanations())
            h.insert(k.toLower(), text);
        return h;
    }();
    return byKey.value(key.toLower());
}

const QStringList &SegmentStatistics()
{
    static const QStringList names = {u"logical reads"_qs,
                                      u"buffer busy waits"_qs,
                                      u"db block changes"_qs,
                                      u"physical reads"_qs,
                                      u"physical writes"_qs,
                                      u"physical reads direct"_qs,
                                      u"physical writes direct"_qs,
                                      u"global cache cr blocks served"_qs,
                                      u"global cache current blocks served"_qs,
                                      u"ITL waits"_qs,
                                      u"row lock waits"_qs};
    return names;
}

QString SegmentStatisticsSQL(int grouping, const QStringList &checked)
{
    if (checked.isEmpty())
        return {};
    QStringList literals;
    for (const QString &name : checked)
        literals << QuoteSQLString(name);
    const QString condition = u"AND STATISTIC_NAME IN ("_qs + literals.join(u',') + u") "_qs;
    const QString where =
        u"FROM V$SEGMENT_STATISTICS WHERE OWNER LIKE :OWNER AND OBJECT_NAME LIKE :NAME AND TABLESPACE_NAME LIKE :TBS "_qs;
    switch (grouping) {
    case 1:
        return u"SELECT NULL NAME, NULL OBJECT_TYPE, TABLESPACE_NAME, STATISTIC_NAME, SUM(VALUE) "_qs + where +
               condition + u"GROUP BY TABLESPACE_NAME, STATISTIC_NAME"_qs;
    case 2:
        return u"SELECT OWNER || '.' || OBJECT_NAME NAME, OBJECT_TYPE, TABLESPACE_NAME, STATISTIC_NAME, VALUE "_qs +
               where + condition;
    default:
        return u"SELECT NULL NAME, NULL OBJECT_TYPE, NULL TABLESPACE_NAME, STATISTIC_NAME, SUM(VALUE) "_qs + where +
               condition + u"GROUP BY STATISTIC_NAME"_qs;
    }
}

QString HistoryKind(int page, int grouping)
{
    switch (page) {
    case 0:
        return u"SYSSTAT"_qs;
    case 1:
        return u"SGASTAT"_qs;
    case 2:
        return u"PGASTAT"_qs;
    default:
        return grouping == 1 ? u"SEGSTSP"_qs : grouping == 2 ? u"SEGSTOB"_qs : u"SEGSTAL"_qs;
    }
}

QString HistoryPrefix(const QString &kind, const QString &server)
{
    return kind + RemoveInvalidFileNameChars(server);
}

bool IsHistoryFile(const QString &fileName, const QString &prefix)
{
    if (!fileName.startsWith(prefix, Qt::CaseInsensitive))
        return false;
    static const QRegularExpression tail(u"^[0-9]{12}([0-9]{2,3})?\\.log$"_qs,
                                         QRegularExpression::CaseInsensitiveOption);
    return tail.match(fileName.mid(prefix.size())).hasMatch();
}

QStringList HistoryFiles(const QString &folder, const QString &prefix)
{
    QStringList out;
    for (const QString &name : QDir(folder).entryList(QDir::Files))
        if (IsHistoryFile(name, prefix))
            out << name;
    std::sort(out.begin(), out.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return out;
}

QString NewHistoryFile(const QString &folder, const QString &prefix, const QDateTime &when)
{
    QString dir = folder;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return UniqueFileName(dir + prefix + when.toString(u"yyyyMMddHHmm"_qs) + u".log"_qs);
}

QString FormatLogCaption(const QString &fileName, int prefixLength)
{
    const QString s = fileName.mid(prefixLength, 12);
    if (s.size() < 12)
        return fileName;
    return s.mid(2, 2) + u'/' + s.mid(4, 2) + u'/' + s.mid(6, 2) + u' ' + s.mid(8, 2) + u':' + s.mid(10, 2);
}

void WriteHistoryFile(const QString &path, const QList<HistoryLine> &lines)
{
    QByteArray out;
    for (const HistoryLine &l : lines)
        out += (l.Key + u'\t' + l.Value + u"\r\n"_qs).toUtf8();
    platform::WriteFileWhole(path, out);
}

std::optional<QList<HistoryLine>> ReadHistoryFile(const QString &path)
{
    // Far beyond what any page of the monitor saves.
    const qint64 limit = 64 * 1024 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        // Files of older installations are in the Japanese code page.
        QStringDecoder sjis("Shift_JIS");
        if (!sjis.isValid())
            return std::nullopt;
        text = sjis(bytes);
        if (sjis.hasError())
            return std::nullopt;
    }
    static const QRegularExpression number(u"^-?[0-9]*$"_qs);
    QList<HistoryLine> lines;
    QStringList raw = text.split(u"\n"_qs);
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    for (QString line : raw) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const int tab = line.indexOf(u'\t');
        if (tab < 0)
            return std::nullopt;
        HistoryLine l{line.left(tab), line.mid(tab + 1)};
        if (!number.match(l.Value).hasMatch())
            return std::nullopt;
        lines << l;
    }
    return lines;
}

QStringList MatchHistory(const QStringList &rowKeys, const QList<HistoryLine> &lines)
{
    QStringList values;
    for (int i = 0; i < rowKeys.size(); ++i)
        values << QString();
    if (lines.size() == rowKeys.size()) {
        for (int i = 0; i < lines.size(); ++i)
            values[i] = lines[i].Value;
        return values;
    }
    for (const HistoryLine &l : lines) {
        const int row = int(rowKeys.indexOf(l.Key));
        if (row >= 0)
            values[row] = l.Value;
    }
    return values;
}

namespace
{

qint64 asInteger(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

void ToIncrements(QList<QStringList> &columns)
{
    for (int c = 0; c + 1 < columns.size(); ++c)
        for (int r = 0; r < columns[c].size(); ++r)
            columns[c][r] = QString::number(asInteger(columns[c][r]) - asInteger(columns[c + 1].value(r)));
}

bool AutoSaveDue(int mode, bool isDBA, double now, double last, int days)
{
    return mode != 1 && isDBA && now > last + days;
}

QString AutoSaveQuestion(double last, int days)
{
    if (last != 0 && days != 0)
        return u"前回の自動保存から"_qs + QString::number(days) + u"日以上が経過しています。\r\n"
                                                                 "現在のパフォーマンス情報を保存しますか？"_qs;
    return u"パフォーマンス情報の自動保存設定が有効になっています。\r\n現在のパフォーマンス情報を保存しますか？"_qs;
}

double ToDays(const QDateTime &when)
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return double(epoch.msecsTo(when)) / 86400000.0;
}

} // namespace vn::perform
