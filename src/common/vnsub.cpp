#include "common/vnsub.h"

#include "access/odoraQuote.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "platform/filewriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <array>
#include <stdexcept>
#include <utility>

namespace vn
{

// --- Quoting -----------------------------------------------------------------

QString QuoteIdentifier(const QString &name, bool userLowerName,
                        const std::function<bool(const QString &)> &isReserved)
{
    // A lower-case setting means names are kept as typed, so every name is quoted.
    return access::OCIQuoteIdentifier(name, userLowerName, isReserved);
}

QString QuoteIdentifier(const QString &name)
{
    return QuoteIdentifier(name, SubSettings::userLowerName(), &SubSettings::isReservedWord);
}

QString QuoteQualified(const QString &owner, const QString &name)
{
    return QuoteIdentifier(owner) + u'.' + QuoteIdentifier(name);
}

QString QuoteSQLString(const QString &text)
{
    QString result = text;
    result.replace(u'\'', u"''"_qs);
    return u'\'' + result + u'\'';
}

QString ToDateExpression(const QString &text, const QString &dateFormat, const QString &timeFormat)
{
    const QString t = text.trimmed();
    const QString mask = t.length() <= dateFormat.length()
                             ? dateFormat
                             : dateFormat + u' ' + OracleTimeFormat(timeFormat);
    return u"TO_DATE("_qs + QuoteSQLString(t) + u", "_qs + QuoteSQLString(mask) + u')';
}

// --- Object kinds ------------------------------------------------------------

namespace
{

struct KindName {
    TvnObjectKind kind;
    const char16_t *name;
};

// Code 3 (the logged-on user's node) converts one way only: "USER" gives 2.
constexpr std::array<KindName, 31> kindNames{{
    {2, u"USER"},
    {3, u"USER"},
    {45, u"TABLE"},
    {46, u"INDEX"},
    {47, u"VIEW"},
    {48, u"JAVA SOURCE"},
    {49, u"JAVA CLASS"},
    {50, u"JAVA RESOURCE"},
    {51, u"PROCEDURE"},
    {52, u"FUNCTION"},
    {53, u"PACKAGE"},
    {54, u"PACKAGE BODY"},
    {55, u"TYPE"},
    {56, u"TYPE BODY"},
    {57, u"TRIGGER"},
    {58, u"SEQUENCE"},
    {59, u"CLUSTER"},
    {60, u"SYNONYM"},
    {61, u"MATERIALIZED VIEW"},
    {62, u"MATERIALIZED VIEW LOG"},
    {63, u"REFRESH GROUP"},
    {64, u"DATABASE LINK"},
    {65, u"LIBRARY"},
    {66, u"CONSTRAINT"},
    {67, u"PROFILE"},
    {68, u"ROLE"},
    {69, u"TABLESPACE"},
    {70, u"ROLLBACK SEGMENT"},
    {72, u"DIRECTORY"},
    {73, u"TABLE PARTITION"},
    {74, u"INDEX PARTITION"},
}};

} // namespace

TvnObjectKind ObjectTypeToKind(const QString &typeName)
{
    const QString upper = AsciiUpper(typeName);
    for (const KindName &k : kindNames) {
        if (upper == QStringView(k.name))
            return k.kind;
    }
    return ObjectKind::Unknown;
}

QString KindToObjectType(TvnObjectKind kind)
{
    for (const KindName &k : kindNames) {
        if (k.kind == kind)
            return QString::fromUtf16(k.name);
    }
    return {};
}

// --- Files -------------------------------------------------------------------

QString UniqueFileName(const QString &fileName)
{
    if (!QFileInfo::exists(fileName))
        return fileName;
    // The extension starts at the last dot of the file's own name, not of a
    // folder above it.
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot <= slash)
        dot = fileName.size();
    const QString stem = fileName.left(dot);
    const QString ext = fileName.mid(dot);
    for (int i = 1; i <= 99; ++i) {
        QString candidate = stem + QString::asprintf("%.2d", i) + ext;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
    return stem + u"100"_qs + ext;
}

QString ShortPathWithSlash(const QString &folder)
{
    QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return {};
    QString path = info.absoluteFilePath();
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString RemoveInvalidFileNameChars(const QString &text)
{
    static const QString invalid = u"/*?\\:<>\"|"_qs;
    QString result;
    result.reserve(text.size());
    for (QChar c : text) {
        if (!invalid.contains(c))
            result += c;
    }
    return result;
}

// --- Remembered conditions ---------------------------------------------------

namespace
{

constexpr int whereKeyCount = 20;

QString whereKey(int i)
{
    return QString::asprintf("WHERE/%.2d", i);
}

QString requireFolder(const QString &tempDir)
{
    if (tempDir.isEmpty())
        throw std::runtime_error("The work folder (TempDir) is not set.");
    QString dir = tempDir;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    if (!QDir().mkpath(dir))
        throw std::runtime_error("Cannot create the work folder " + dir.toStdString());
    return dir;
}

} // namespace

QString TableMemoryFileName(const QString &tempDir, const QString &owner, const QString &table)
{
    QString dir = tempDir;
    if (!dir.isEmpty() && !dir.endsWith(u'/'))
        dir += u'/';
    return dir + RemoveInvalidFileNameChars(owner + u'.' + table + u".ini"_qs);
}

void LoadWhereHistory(const QString &tempDir, const QString &owner, const QString &table,
                      QStringList &items)
{
    items.clear();
    if (table.isEmpty() || tempDir.isEmpty())
        return;
    QString dir = tempDir;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    QDir().mkpath(dir);
    QSettings file(TableMemoryFileName(dir, owner, table), QSettings::IniFormat);
    for (int i = 0; i < whereKeyCount; ++i) {
        const QString value = file.value(whereKey(i)).toString();
        if (!value.isEmpty())
            items.append(value);
    }
}

void ChangeSettingsFile(const QString &path, const std::function<void(QSettings &file)> &change)
{
    // The lock the settings class's own writers take beside the file.
    const TvnSharedFileLock lock(path + u".lock"_qs, QFileInfo(path).fileName() + u' ');
    // The settings class renders the changed keys in a scratch copy: its
    // format stays as every earlier version wrote and reads it, and the file
    // itself is written by the checked writer alone.
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        throw std::runtime_error(
            (u"作業用フォルダを作成できません: "_qs + scratch.errorString()).toStdString());
    const QString work = scratch.filePath(u"file.ini"_qs);
    QFile old(path);
    if (old.exists()) {
        if (!old.open(QIODevice::ReadOnly))
            throw std::runtime_error((path + u" を読めません。"_qs + old.errorString()).toStdString());
        const QByteArray bytes = old.readAll();
        if (old.error() != QFileDevice::NoError)
            throw std::runtime_error((path + u" を読めません。"_qs + old.errorString()).toStdString());
        platform::WriteFileWhole(work, bytes);
    }
    {
        QSettings file(work, QSettings::IniFormat);
        change(file);
        file.sync();
        if (file.status() != QSettings::NoError)
            throw std::runtime_error("Cannot write " + path.toStdString());
    }
    QFile rendered(work);
    if (!rendered.exists())
        return;
    if (!rendered.open(QIODevice::ReadOnly))
        throw std::runtime_error((work + u" を読めません。"_qs + rendered.errorString()).toStdString());
    platform::FileWriter out(path);
    out.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.Device().write(rendered.readAll());
    out.Commit();
}

QStringList ChangeWhereHistory(const QString &tempDir, const QString &owner, const QString &table,
                               const std::function<void(QStringList &items)> &change)
{
    const QString dir = requireFolder(tempDir);
    QStringList items;
    ChangeSettingsFile(TableMemoryFileName(dir, owner, table), [&](QSettings &file) {
        for (int i = 0; i < whereKeyCount; ++i) {
            const QString value = file.value(whereKey(i)).toString();
            if (!value.isEmpty())
                items.append(value);
        }
        const QStringList before = items;
        change(items);
        items = items.mid(0, whereKeyCount);
        if (items == before)
            return;
        for (int i = 0; i < whereKeyCount; ++i) {
            if (i < items.size())
                file.setValue(whereKey(i), items.at(i));
            else
                file.remove(whereKey(i));
        }
    });
    return items;
}

void SaveWhereHistory(const QString &tempDir, const QString &owner, const QString &table,
                      const QStringList &items)
{
    ChangeWhereHistory(tempDir, owner, table, [&items](QStringList &stored) {
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (i < stored.size())
                stored[i] = items.at(i);
            else
                stored.append(items.at(i));
        }
    });
}

void LoadWhereHistory(const QString &owner, const QString &table, QStringList &items)
{
    LoadWhereHistory(SubSettings::tempDir(), owner, table, items);
}

void SaveWhereHistory(const QString &owner, const QString &table, const QStringList &items)
{
    SaveWhereHistory(SubSettings::tempDir(), owner, table, items);
}

QStringList ChangeWhereHistory(const QString &owner, const QString &table,
                               const std::function<void(QStringList &items)> &change)
{
    return ChangeWhereHistory(SubSettings::tempDir(), owner, table, change);
}

} // namespace vn
