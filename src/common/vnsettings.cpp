#include "common/vnsettings.h"

#include "common/vnreg.h"
#include "common/vnreserve.h"
#include "platform/filewriter.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace vn {

// ---- Defaults that depend on the folders -----------------------------------

TvnSettings DefaultSettings(const TvnFolders &folders)
{
    TvnSettings s;
    const QString &docs = folders.DocumentsDir;
    const QString &data = folders.DataDir;

    s.Option.SaveBeforeSrcDir = data;
    s.Option.SaveAfterSrcDir = data;
    s.Option.FileDir = docs;
    s.Option.ExcelDir = docs;
    s.Option.ExcelFormMatrix = data + QStringLiteral("xlsdef/vnmatrix.xlsx");
    s.Option.TempDir = data + QStringLiteral("temp/");

    s.ScriptOption.Path = docs;
    s.ExpOption.FileName = docs + QStringLiteral("EXPDAT.DMP");
    s.ExpOption.LogFile = docs + QStringLiteral("EXP.LOG");
    s.ImpOption.FileName = docs + QStringLiteral("EXPDAT.DMP");
    s.ImpOption.LogFile = docs + QStringLiteral("IMP.LOG");
    s.LoadOption.SaveDir = docs;
    s.StatsOption.REPORT = docs + QStringLiteral("REPORT.LST");

    QString home = folders.RegistryOracleHome;
    while (home.endsWith(QLatin1Char('/')))
        home.chop(1);
    s.TrcOption.TrcPgm = home + QStringLiteral("/bin/tkprof");
    return s;
}

QString OracleTimeFormat(const QString &timeFormat)
{
    QString r = timeFormat;
    r.replace(QStringLiteral("hh"), QStringLiteral("hh24"), Qt::CaseInsensitive);
    r.replace(QStringLiteral("mm"), QStringLiteral("mi"), Qt::CaseInsensitive);
    return r;
}

// ---- Shortcuts -------------------------------------------------------------

TvnShortcuts::TvnShortcuts()
{
    for (int i = 0; i < ShortcutCount; ++i)
        Text[i] = QString::fromLatin1(ShortcutDefs[i].DefaultText);
}

int TvnShortcuts::IndexOf(QStringView name)
{
    for (int i = 0; i < ShortcutCount; ++i) {
        if (name.compare(QLatin1StringView(ShortcutDefs[i].ActionName), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1StringView(ShortcutDefs[i].ValueName), Qt::CaseInsensitive)
                   == 0)
            return i;
    }
    return -1;
}

QString TvnShortcuts::value(QStringView name) const
{
    const int i = IndexOf(name);
    return i < 0 ? QString() : Text[i];
}

void TvnShortcuts::setValue(QStringView name, const QString &text)
{
    const int i = IndexOf(name);
    if (i >= 0)
        Text[i] = text;
}

namespace {

QString withSlash(QString path)
{
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

} // namespace

// ---- Folders ---------------------------------------------------------------

TvnFolders ComputeFolders()
{
    TvnFolders f;
    QString program;
    if (QCoreApplication::instance())
        program = QCoreApplication::applicationDirPath();
    else
        program = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
                      .absolutePath();
    f.ProgramDir = withSlash(program);

    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    docs.truncate(docs.indexOf(QChar(0)) < 0 ? docs.size() : docs.indexOf(QChar(0)));
    f.DocumentsDir = docs.isEmpty() ? f.ProgramDir : withSlash(docs);
    QDir().mkpath(f.DocumentsDir);

    // There is no folder that all users may write; the per-user data folder
    // takes its place.
    QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    data.truncate(data.indexOf(QChar(0)) < 0 ? data.size() : data.indexOf(QChar(0)));
    f.DataDir = data.isEmpty() ? f.ProgramDir : withSlash(data) + QStringLiteral("VN11R/");
    QDir().mkpath(f.DataDir);
    return f;
}

// ---- Reserved words --------------------------------------------------------

QStringList BuildReservedWordList(const QStringList &userWords)
{
    QStringList all = userWords;
    AddReservedWords(all);
    QStringList list;
    list.reserve(all.size());
    QSet<QString> seen;
    for (const QString &w : all) {
        const QString folded = w.toUpper();
        if (w.isEmpty() || seen.contains(folded))
            continue;
        seen.insert(folded);
        list.append(w);
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&](const QString &a, const QString &b) {
        return collator.compare(a, b) < 0;
    });
    return list;
}

QStringList UserReservedWords(const QStringList &words)
{
    QStringList user;
    QSet<QString> seen;
    for (const QString &w : words) {
        const QString folded = w.toUpper();
        if (w.isEmpty() || IsBuiltinReservedWord(w) || seen.contains(folded))
            continue;
        seen.insert(folded);
        user.append(w);
    }
    return user;
}

// ---- Process-wide state ----------------------------------------------------

namespace {

struct SettingsUnit
{
    // In the order the program has always created them.
    QStringList sqlHistory;
    QStringList reservedWords;
    TvnMacroSteps macros;
    TvnFolders folders = ComputeFolders();
    TvnSettings settings = DefaultSettings(folders);
    QList<TvnWorkSpace> workSpace;
};

SettingsUnit &unit()
{
    static SettingsUnit u;
    return u;
}

} // namespace

const TvnFolders &Folders()
{
    return unit().folders;
}

const QString &ProgramDir()
{
    return unit().folders.ProgramDir;
}

const QString &DocumentsDir()
{
    return unit().folders.DocumentsDir;
}

const QString &DataDir()
{
    return unit().folders.DataDir;
}

const QString &RegistryOracleHome()
{
    return unit().folders.RegistryOracleHome;
}

void SetRegistryOracleHome(const QString &home)
{
    QString h = home;
    while (h.endsWith(QLatin1Char('/')))
        h.chop(1);
    unit().folders.RegistryOracleHome = h;
}

TvnSettings &Settings()
{
    return unit().settings;
}

QStringList &SQLHistoryList()
{
    return unit().sqlHistory;
}

QStringList &ReservedWordList()
{
    return unit().reservedWords;
}

TvnMacroSteps &SharedMacroList()
{
    return unit().macros;
}

QList<TvnWorkSpace> &WorkSpaceList()
{
    return unit().workSpace;
}

// ---- SQL history files -------------------------------------------------------

QString SQLHistoryEntryName(int number)
{
    return QStringLiteral("SQLLOG%1.SQL").arg(number);
}

int SQLHistoryEntryNumber(const QString &name)
{
    // Written names never have leading zeros; nine digits keep the number
    // inside an int.
    static const QRegularExpression entry(QStringLiteral("^SQLLOG([1-9][0-9]{0,8})\\.SQL$"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = entry.match(name);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QStringList ParseSQLHistoryIndex(const QByteArray &content, int limit)
{
    QStringList names;
    QSet<int> seen;
    qsizetype at = 0;
    while (at < content.size() && names.size() < limit) {
        qsizetype end = content.indexOf('\n', at);
        if (end < 0)
            end = content.size();
        // No entry name is longer than this; a longer line is junk and not
        // worth decoding.
        if (end - at <= 64) {
            const int n = SQLHistoryEntryNumber(
                QString::fromLatin1(content.mid(at, end - at)).trimmed());
            if (n > 0 && !seen.contains(n)) {
                seen.insert(n);
                // On a case-sensitive file system only this spelling finds
                // the file a recording writes.
                names << SQLHistoryEntryName(n);
            }
        }
        at = end + 1;
    }
    return names;
}

QStringList ReadSQLHistoryIndex(const QString &folder, int limit)
{
    if (folder.isEmpty() || limit <= 0)
        return {};
    QFile f(QDir(folder).filePath(QString::fromLatin1(SQLHistoryIndexName)));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // A sound index of even thousands of names is far smaller; a damaged one
    // must not fill the memory.
    return ParseSQLHistoryIndex(f.read(1 << 20), limit);
}

void WriteSQLHistoryIndex(const QString &folder, const QStringList &names)
{
    if (folder.isEmpty())
        throw std::runtime_error("The work folder (TempDir) is not set.");
    if (!QDir().mkpath(folder))
        throw std::runtime_error(
            QStringLiteral("フォルダを作成できません: %1").arg(folder).toStdString());
    QByteArray content;
    for (const QString &name : names)
        content += name.toUtf8() + "\r\n";
    platform::FileWriter out(QDir(folder).filePath(QString::fromLatin1(SQLHistoryIndexName)));
    out.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.Device().write(content);
    out.Commit();
}

namespace {

constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

// The work folder made when missing, readable by its owner only; so is the
// program's own one (under its data folder) when an earlier version left it
// open. A folder the user chose elsewhere keeps its mode: it may be shared.
void makePrivateFolder(const QString &folder)
{
    const QString path = QDir::cleanPath(folder);
    const bool made = !QFileInfo::exists(path);
    if (!QDir().mkpath(path))
        throw std::runtime_error(QStringLiteral("フォルダを作成できません: %1").arg(folder).toStdString());
    const bool own = made || path == QDir::cleanPath(DefaultSettings(Folders()).Option.TempDir);
    if (own && (QFile::permissions(path) & kOthers))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

TvnSharedFileLock::TvnSharedFileLock(const QString &path, const QString &what)
    : m_lock(std::make_unique<QLockFile>(path))
{
    if (!m_lock->tryLock(10000))
        throw std::runtime_error(
            QStringLiteral("%1は他のプログラムが使用中です: %2").arg(what, path).toStdString());
}

TvnSharedFileLock::~TvnSharedFileLock() = default;

TvnSQLHistoryLock::TvnSQLHistoryLock(const QString &folder) : m_folder(folder)
{
    if (folder.isEmpty())
        throw std::runtime_error("The work folder (TempDir) is not set.");
    makePrivateFolder(folder);
    m_lock = std::make_unique<TvnSharedFileLock>(
        QDir(folder).filePath(QString::fromLatin1(SQLHistoryIndexName) + QStringLiteral(".lock")),
        QStringLiteral("SQL の履歴"));
}

TvnSQLHistoryLock::~TvnSQLHistoryLock() = default;

QStringList TvnSQLHistoryLock::Names() const
{
    const QString path = QDir(m_folder).filePath(QString::fromLatin1(SQLHistoryIndexName));
    QFile f(path);
    if (!f.exists())
        return {};
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("SQL の履歴の一覧を読めません: %1").arg(path).toStdString());
    const QByteArray content = f.read(1 << 20);
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(
            QStringLiteral("SQL の履歴の一覧を読めません: %1").arg(path).toStdString());
    const QStringList names = ParseSQLHistoryIndex(content, std::numeric_limits<int>::max());
    // Entries an earlier version wrote readable by all.
    for (const QString &name : names) {
        const QString entry = QDir(m_folder).filePath(name);
        if (QFile::permissions(entry) & kOthers)
            QFile::setPermissions(entry, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return names;
}

} // namespace vn
