#include "platform/fileversion.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace vn::platform {

namespace {

// The kernel gives up after 40 links; a chain that long has no meaning here.
constexpr int kMaxLinks = 40;

#ifdef _WIN32
std::filesystem::path toPath(const QString &name)
{
    return std::filesystem::path(name.toStdWString());
}

QString fromPath(const std::filesystem::path &path)
{
    return QString::fromStdWString(path.native());
}
#else
// File names are bytes here; the locale's codec round-trips them.
std::filesystem::path toPath(const QString &name)
{
    return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString fromPath(const std::filesystem::path &path)
{
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
}
#endif

} // namespace

std::optional<QString> versionFromFileName(const QString &fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(\.(?:so|dylib)\.([0-9]+(?:\.[0-9]+)*)$)"));
    qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
#ifdef _WIN32
    slash = std::max(slash, fileName.lastIndexOf(QLatin1Char('\\')));
#endif
    QRegularExpressionMatch match = pattern.match(fileName.mid(slash + 1));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> fileVersion(const QString &path)
{
    namespace fs = std::filesystem;
    fs::path current = toPath(path);
    std::set<fs::path> seen;
    for (int step = 0; step <= kMaxLinks; ++step) {
        if (std::optional<QString> version = versionFromFileName(fromPath(current.filename())))
            return version;
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(current, error)) || error)
            return std::nullopt;
        fs::path target = fs::read_symlink(current, error);
        if (error)
            return std::nullopt;
        // A relative target is relative to the folder holding the link. No
        // lexical clean-up: "dir/../x" means something else when dir is a link.
        if (target.is_relative())
            target = current.parent_path() / target;
        current = target;
        if (!seen.insert(current).second)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace vn::platform
