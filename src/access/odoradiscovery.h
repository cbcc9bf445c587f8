#pragma once

// Finding the Oracle client: the home, the library file, its release and the
// net service names file. The rules are pure functions over a view of the
// environment, the file system and the machine registry, so that they can be
// run over made-up inputs.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vn::platform
{
class Registry;
}

namespace vn::access
{

class OCIDiscoverySource
{
public:
    virtual ~OCIDiscoverySource() = default;

    virtual QString environment(const char *name) const = 0;
    virtual bool fileExists(const QString &path) const = 0;
    // The target of a symbolic link (as stored in the link); empty when the
    // path is not a link.
    virtual QString readLink(const QString &path) const = 0;
    virtual QString currentDir() const = 0;

    // Machine registry, read only. Keys are written "\Software\Oracle".
    virtual bool keyExists(const QString &key) const = 0;
    // A value as text (numbers in decimal); empty when absent.
    virtual std::optional<QString> readText(const QString &key, const QString &name) const = 0;
    virtual QStringList subKeys(const QString &key) const = 0;
};

// The real process environment, files and machine registry.
class OCISystemSource : public OCIDiscoverySource
{
public:
    OCISystemSource();
    ~OCISystemSource() override;
    QString environment(const char *name) const override;
    bool fileExists(const QString &path) const override;
    QString readLink(const QString &path) const override;
    QString currentDir() const override;
    bool keyExists(const QString &key) const override;
    std::optional<QString> readText(const QString &key, const QString &name) const override;
    QStringList subKeys(const QString &key) const override;

private:
    vn::platform::Registry *machine() const;
    mutable std::unique_ptr<vn::platform::Registry> m_machine;
};

inline constexpr const char *OCILibraryName = "libclntsh.so";

struct OCIHomeInfo {
    QString oracleHome; // without a trailing "/"
    QString homeKey;    // registry key that described the home, or empty
    QString dllName;    // absolute path of the library, or the bare name
    bool personal = false;
};

// The folders searched for the library, in order: LD_LIBRARY_PATH, then PATH;
// blanks trimmed, one trailing "/" removed, empty and relative entries left
// out (a relative entry would depend on the current folder).
QStringList OCISearchFolders(const OCIDiscoverySource &source);

// Completes `start` (whose oracleHome may already be set): scans the search
// folders, then the registry homes (the one whose folder comes earliest in the
// search wins; on a tie the first examined), and settles on a library file.
OCIHomeInfo FindOracleHome(const OCIDiscoverySource &source, OCIHomeInfo start = {});

// The release carried by the first name, from the library's own name through
// its symbolic links, that ends in "libclntsh.so.<release>".
std::optional<QString> OCIVersionFromNameChain(const OCIDiscoverySource &source,
                                               const QString &dllName);

// The net service names file of the chosen home.
QString FindTNSNames(const OCIDiscoverySource &source, const QString &homeKey,
                     const QString &oracleHome, qint64 clientVersion);

} // namespace vn::access
