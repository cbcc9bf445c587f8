/*
 * Finds the Oracle client home, the client library file, its release and its net service names
 * file. It first looks in the absolute folders of LD_LIBRARY_PATH and then PATH for libclntsh.so.
 * If that finds nothing, it reads homes from the machine registry under \Software\Oracle and
 * prefers the home whose folder comes earliest in that search list. Every lookup goes through an
 * OCIDiscoverySource, so the rules can run over made-up inputs. OCISystemSource serves the real
 * environment, files and a lazily opened registry, and it turns registry errors into warnings and
 * empty answers.
 */
#include "access/odoradiscovery.h"

#include "access/odora.h"
#include "platform/fileversion.h"
#include "platform/registry.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <limits>

namespace vn::access
{

namespace
{

// The root key that FindOracleHome examines first and then enumerates. Registry paths are joined
// onto it with backslashes.
const QString kOracleKey = QStringLiteral("\\Software\\Oracle");
// Holds HOME_COUNTER, which sets how many numbered HomeN keys under the root are examined.
const QString kAllHomesKey = QStringLiteral("\\Software\\Oracle\\All_Homes");

// A corrupt HOME_COUNTER must not make discovery open keys for ever.
constexpr int kMaxHomeCounter = 1000;
// Caps how many symbolic links OCIVersionFromNameChain follows, so a loop of links still ends with
// no release.
constexpr int kMaxLinkHops = 40;

// Removes at most one trailing slash and keeps the root. For example, "/opt/ora/" becomes
// "/opt/ora", while "/" stays "/".
QString withoutTrailingSlash(QString s)
{
    if (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    return s;
}

// Trims only space characters, not tabs, from both ends. For example, "  /usr/lib " becomes
// "/usr/lib".
QString trimBlanks(const QString &s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && s.at(e - 1) == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}

// Avoids a doubled separator. For example, "/" with "lib" gives "/lib", and "/opt" with "lib"
// gives "/opt/lib".
QString joinPath(const QString &folder, const QString &name)
{
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

// For example, "/opt/ora" gives "/opt", "/ora" gives "/", and a name with no slash gives an empty
// string.
QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QString();
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// The home of a library folder: the folder less a trailing "lib" or "bin".
QString homeOfLibraryFolder(const QString &folder)
{
    // With no slash, lastIndexOf gives -1, so the whole folder name is compared.
    const QString last = folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
    if (last.compare(QLatin1String("lib"), Qt::CaseInsensitive) == 0 ||
        last.compare(QLatin1String("bin"), Qt::CaseInsensitive) == 0) {
        const QString parent = folderOf(folder);
        // For example, "/u01/app/lib" gives "/u01/app", and "/lib" gives "/".
        return parent.isEmpty() ? folder : parent;
    }
    return folder;
}

// One instance is shared across every key examined in one FindOracleHome call. Its place starts at
// the largest value so that the first match always wins.
struct BestMatch {
    qsizetype place = std::numeric_limits<qsizetype>::max();
};

// Examines one registry key; true when the key exists.
bool findHomeInKey(const OCIDiscoverySource &source, const QStringList &folders, const QString &key,
                   BestMatch &best, OCIHomeInfo &info)
{
    // A false result for the root key makes FindOracleHome skip the All_Homes numbered keys.
    if (!source.keyExists(key))
        return false;
    const QString home = withoutTrailingSlash(
        source.readText(key, QStringLiteral("ORACLE_HOME")).value_or(QString()));
    // A key with no ORACLE_HOME still counts as existing, but it cannot be chosen.
    if (home.isEmpty())
        return true;
    // A search folder matches when it is exactly home/lib, home/bin or the home itself. The
    // comparison is case sensitive and follows the trailing-slash trimming on both sides.
    const QStringList candidates = {joinPath(home, QStringLiteral("lib")),
                                    joinPath(home, QStringLiteral("bin")), home};
    qsizetype place = -1;
    for (qsizetype i = 0; i < folders.size(); ++i) {
        if (candidates.contains(folders.at(i))) {
            place = i;
            break;
        }
    }
    // The strict less-than keeps the earlier examined key on a tie. For example, if key A matches
    // folder 2 and key B matches folder 0, B replaces A. If both match folder 0, A stays.
    if (place >= 0 && place < best.place) {
        best.place = place;
        info.homeKey = key;
        info.oracleHome = home;
        // An empty or stale ORAOCI value is allowed here. FindOracleHome checks it later with
        // existingLibrary and falls back if it fails.
        info.dllName = source.readText(key, QStringLiteral("ORAOCI")).value_or(QString());
        info.personal = source.readText(key, QStringLiteral("PO8"))
                            .value_or(QString())
                            .compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0;
    }
    return true;
}

// An existing library file as an absolute path; empty when it does not exist.
QString existingLibrary(const OCIDiscoverySource &source, const QString &name)
{
    if (name.isEmpty())
        return QString();
    // A relative ORAOCI name is resolved against the current folder before the existence check.
    const QString path = QDir::isAbsolutePath(name) ? name : joinPath(source.currentDir(), name);
    return source.fileExists(path) ? QDir::cleanPath(path) : QString();
}

} // namespace

QStringList OCISearchFolders(const OCIDiscoverySource &source)
{
    QStringList folders;
    for (const char *var : {"LD_LIBRARY_PATH", "PATH"}) {
        // An unset variable splits into one empty part, which is then skipped. Duplicate folders
        // are kept.
        const QStringList parts = source.environment(var).split(QLatin1Char(':'));
        for (const QString &part : parts) {
            const QString entry = withoutTrailingSlash(trimBlanks(part));
            if (entry.isEmpty() || !QDir::isAbsolutePath(entry))
                continue;
            folders << entry;
        }
    }
    return folders;
}

OCIHomeInfo FindOracleHome(const OCIDiscoverySource &source, OCIHomeInfo info)
{
    // A home supplied by the caller is normalised so that the later joins and comparisons match.
    info.oracleHome = withoutTrailingSlash(info.oracleHome);
    const QStringList folders = OCISearchFolders(source);

    // The folder scan runs only when no home was supplied. The first folder that holds the library
    // wins, and its full path becomes dllName.
    if (info.oracleHome.isEmpty()) {
        for (const QString &folder : folders) {
            const QString file = joinPath(folder, QLatin1String(OCILibraryName));
            if (source.fileExists(file)) {
                info.dllName = file;
                info.oracleHome = homeOfLibraryFolder(folder);
                break;
            }
        }
    }

    // Registry fallback. The single BestMatch carries over through the root key, the numbered
    // homes and the enumerated subkeys.
    if (info.oracleHome.isEmpty()) {
        BestMatch best;
        if (findHomeInKey(source, folders, kOracleKey, best, info) &&
            source.keyExists(kAllHomesKey)) {
            bool ok = false;
            const QString text =
                source.readText(kAllHomesKey, QStringLiteral("HOME_COUNTER")).value_or(QString());
            // An unreadable or non-numeric HOME_COUNTER becomes 1, so Home0 is still tried. A
            // negative value runs no iterations. For example, "3" examines Home0, Home1 and Home2.
            int counter = trimBlanks(text).toInt(&ok);
            if (!ok)
                counter = 1;
            counter = std::min(counter, kMaxHomeCounter);
            for (int i = 0; i < counter; ++i)
                findHomeInKey(source, folders, kOracleKey + QStringLiteral("\\Home%1").arg(i), best,
                              info);
        }
        // Subkeys are enumerated only when nothing has matched so far.
        if (info.oracleHome.isEmpty()) {
            for (const QString &name : source.subKeys(kOracleKey))
                findHomeInKey(source, folders, kOracleKey + QLatin1Char('\\') + name, best, info);
        }
    }

    // A library name that does not exist (a stale ORAOCI value, say) falls
    // back like an empty one; an existing one is loaded by its full path.
    QString library = existingLibrary(source, info.dllName);
    // When no library name exists, the home is tried as home/lib/libclntsh.so and then as
    // home/libclntsh.so.
    if (library.isEmpty() && !info.oracleHome.isEmpty()) {
        for (const QString &candidate :
             {joinPath(info.oracleHome, QStringLiteral("lib/") + QLatin1String(OCILibraryName)),
              joinPath(info.oracleHome, QLatin1String(OCILibraryName))}) {
            if (source.fileExists(candidate)) {
                library = candidate;
                break;
            }
        }
    }
    // The bare library name is left for the dynamic loader to search for.
    info.dllName = library.isEmpty() ? QLatin1String(OCILibraryName) : library;
    return info;
}

std::optional<QString> OCIVersionFromNameChain(const OCIDiscoverySource &source,
                                               const QString &dllName)
{
    // A bare name has no file to follow, so no release is read from it.
    if (!dllName.contains(QLatin1Char('/')))
        return std::nullopt;
    QString name = dllName;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        // The current name is checked before its link is read, so the library's own name takes
        // precedence over its targets.
        if (std::optional<QString> version = vn::platform::versionFromFileName(name))
            return version;
        const QString target = source.readLink(name);
        if (target.isEmpty())
            return std::nullopt;
        // A relative link target is resolved against the link's own folder, and cleanPath
        // collapses any "..".
        name = QDir::cleanPath(QDir::isAbsolutePath(target) ? target
                                                            : joinPath(folderOf(name), target));
    }
    return std::nullopt;
}

// Precedence: an explicit TNS_NAMES value, then TNS_ADMIN/tnsnames.ora, then the registry NETWORK
// or NET80 folder plus admin, then home/network/admin or home/net80/admin.
QString FindTNSNames(const OCIDiscoverySource &source, const QString &homeKey,
                     const QString &oracleHome, qint64 clientVersion)
{
    // An empty key reads the root itself, which holds none of these values.
    auto value = [&](const char *name) {
        if (homeKey.isEmpty())
            return QString();
        return source.readText(homeKey, QLatin1String(name)).value_or(QString());
    };
    const QString names = value("TNS_NAMES");
    if (!names.isEmpty())
        return names;
    // Clients older than OCIVersion81 use the NET80 value and the net80 folder.
    const bool old = clientVersion < OCIVersion81;
    QString admin = withoutTrailingSlash(value("TNS_ADMIN"));
    if (admin.isEmpty()) {
        QString network = withoutTrailingSlash(value(old ? "NET80" : "NETWORK"));
        if (network.isEmpty())
            network =
                joinPath(oracleHome, old ? QStringLiteral("net80") : QStringLiteral("network"));
        admin = joinPath(network, QStringLiteral("admin"));
    }
    return joinPath(admin, QStringLiteral("tnsnames.ora"));
}

// ---------------------------------------------------------------------------

QString OCISystemSource::environment(const char *name) const
{
    return qEnvironmentVariable(name);
}

bool OCISystemSource::fileExists(const QString &path) const
{
    const QFileInfo fi(path);
    // A folder at the path does not count as the library.
    return fi.exists() && fi.isFile();
}

QString OCISystemSource::readLink(const QString &path) const
{
    const QFileInfo fi(path);
    // A path that is not a link gives an empty string, which ends the chain in
    // OCIVersionFromNameChain.
    return fi.isSymLink() ? fi.symLinkTarget() : QString();
}

QString OCISystemSource::currentDir() const
{
    return QDir::currentPath();
}

OCISystemSource::OCISystemSource() = default;
OCISystemSource::~OCISystemSource() = default;

// Opened on first use and kept for the object's lifetime. The member is mutable so that the const
// query methods can create it.
vn::platform::Registry *OCISystemSource::machine() const
{
    if (!m_machine)
        m_machine =
            std::make_unique<vn::platform::Registry>(vn::platform::Registry::Root::LocalMachine);
    return m_machine.get();
}

// The machine registry is an optional, read-only file: when it cannot be read,
// discovery goes on with the environment alone.
bool OCISystemSource::keyExists(const QString &key) const
{
    try {
        // A registry error reads as a missing key, so discovery carries on from the environment
        // alone.
        return machine()->keyExists(key);
    } catch (const vn::platform::RegistryError &e) {
        qWarning().noquote() << e.what();
        return false;
    }
}

std::optional<QString> OCISystemSource::readText(const QString &key, const QString &name) const
{
    try {
        vn::platform::Registry *reg = machine();
        // A string value is tried first. An integer value is then returned as decimal text.
        if (std::optional<QString> text = reg->readString(key, name))
            return text;
        if (std::optional<qint64> number = reg->readInteger(key, name))
            return QString::number(*number);
    } catch (const vn::platform::RegistryError &e) {
        qWarning().noquote() << e.what();
    }
    return std::nullopt;
}

QStringList OCISystemSource::subKeys(const QString &key) const
{
    try {
        return machine()->keyNames(key);
    } catch (const vn::platform::RegistryError &e) {
        qWarning().noquote() << e.what();
        return {};
    }
}

} // namespace vn::access
