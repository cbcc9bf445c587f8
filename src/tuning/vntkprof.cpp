#include "tuning/vntkprof.h"

#include "common/vnsub.h"
#include "common/vnsubtext.h"

#include <QFile>
#include <QFileInfo>

namespace vn
{

namespace
{

constexpr int kLabelBytes = 40;
constexpr int kKeyBytes = 6;
constexpr qint64 kNulBlock = 123;

} // namespace

QString TkprofSortItem(const QString &label, const QString &key)
{
    const int pad = std::max(0, kLabelBytes - Cp932ByteLength(label));
    return label + QString(pad, u' ') + key.leftJustified(kKeyBytes, u' ', true);
}

QStringList TkprofSortItems()
{
    static const char *const items[][2] = {
        {"解析処理 回数", "PRSCNT"},
        {"解析処理 CPU時間", "PRSCPU"},
        {"解析処理 経過時間", "PRSELA"},
        {"解析処理 ﾃﾞｨｽｸｱｸｾｽ数", "PRSDSK"},
        {"解析処理 consistent 読込数", "PRSQRY"},
        {"解析処理 current 読込数", "PRSCU"},
        {"解析処理 ﾗｲﾌﾞﾗﾘｷｬｯｼｭﾐｽ数", "PRSMIS"},
        {"実行処理 回数", "EXECNT"},
        {"実行処理 CPU時間", "EXECPU"},
        {"実行処理 経過時間", "EXEELA"},
        {"実行処理 ﾃﾞｨｽｸｱｸｾｽ数", "EXEDSK"},
        {"実行処理 consistent 読込数", "EXEQRY"},
        {"実行処理 current 読込数", "EXECU"},
        {"実行処理 処理行数", "EXEROW"},
        {"実行処理 ﾗｲﾌﾞﾗﾘｷｬｯｼｭﾐｽ数", "EXEMIS"},
        {"読込処理 回数", "FCHCNT"},
        {"読込処理 CPU時間", "FCHCPU"},
        {"読込処理 経過時間", "FCHELA"},
        {"読込処理 ﾃﾞｨｽｸｱｸｾｽ数", "FCHDSK"},
        {"読込処理 consistent 読込数", "FCHQRY"},
        {"読込処理 current 読込数", "FCHCU"},
        {"読込処理 読込行数", "FCHROW"},
        {"ﾕｰｻﾞｰID", "USERID"},
    };
    QStringList out;
    for (const auto &[label, key] : items)
        out << TkprofSortItem(QString::fromUtf8(label), QString::fromLatin1(key));
    return out;
}

QString TkprofSortKey(const QString &item)
{
    const QByteArray bytes = ToCp932(item).mid(kLabelBytes, kKeyBytes);
    QString key = QString::fromLatin1(bytes);
    while (key.endsWith(u' '))
        key.chop(1);
    return key;
}

QString TkprofPlanTable(const QString &name)
{
    // Schema and table each by the quoting rule: quoted whole, the full stop
    // would become part of one name.
    const qsizetype dot = name.indexOf(u'.');
    if (dot < 0)
        return QuoteIdentifier(name.trimmed());
    return QuoteIdentifier(name.left(dot).trimmed()) + u'.' + QuoteIdentifier(name.mid(dot + 1).trimmed());
}

QStringList TkprofArguments(const TTkprofRun &run)
{
    QStringList out{run.TraceFile, run.OutputFile};
    if (run.Plan) {
        QString account = run.Account;
        account.replace(u'\'', u"''"_qs);
        out << u"explain='"_qs + account + u"'"_qs;
        if (!run.PlanTable.isEmpty())
            out << u"table="_qs + TkprofPlanTable(run.PlanTable);
    }
    if (run.Print.trimmed().toInt() > 0)
        out << u"print="_qs + run.Print;
    out << (run.Aggregate ? u"Aggregate=yes"_qs : u"Aggregate=no"_qs);
    out << (run.Sys ? u"sys=yes"_qs : u"sys=no"_qs);
    if (!run.SortItems.isEmpty()) {
        QStringList keys;
        for (const QString &item : run.SortItems)
            keys << TkprofSortKey(item);
        out << u"sort="_qs + keys.join(u',');
    }
    return out;
}

QString TkprofOutputFile(const QString &tempFolder, const QString &traceFile)
{
    return ShortPathWithSlash(tempFolder) + QFileInfo(traceFile.trimmed()).completeBaseName() + u".prf"_qs;
}

bool ReplaceNulBytesInPlace(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return false;
    for (qint64 at = 0;; at += kNulBlock) {
        if (!file.seek(at))
            return false;
        QByteArray block = file.read(kNulBlock);
        if (block.isEmpty())
            return true;
        if (!block.contains('\0'))
            continue;
        block.replace('\0', ' ');
        if (!file.seek(at) || file.write(block) != block.size())
            return false;
    }
}

} // namespace vn
