#pragma once

// The files a save meets that it must not spoil: one on a disk that fills
// up half-way through the new content, a read-only one, and a symbolic link
// to the real file. Each is made holding old bytes; after the save, the
// test checks the old bytes stayed (the first two) or the link's target
// holds the new ones and the link is still a link.

#ifndef _WIN32
#include "filebytes.h"
#include "filesizelimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace vn::test
{

enum class SaveTarget { FullDisk, ReadOnly, Link };

// The three, named for a test's rows.
inline const std::vector<std::pair<const char *, SaveTarget>> &saveTargets()
{
    static const std::vector<std::pair<const char *, SaveTarget>> all{
        {"full disk", SaveTarget::FullDisk}, {"read-only", SaveTarget::ReadOnly}, {"link", SaveTarget::Link}};
    return all;
}

class SaveTargetFile
{
public:
    // `name` in `folder`; a link's target lies in a folder of its own.
    SaveTargetFile(SaveTarget kind, const QString &folder, const QString &name, const QByteArray &old)
        : m_kind(kind), m_path(QDir(folder).filePath(name)), m_target(m_path), m_old(old)
    {
        QFile::remove(m_path);
        if (kind == SaveTarget::Link) {
            QDir(folder).mkpath(QStringLiteral("real"));
            m_target = QDir(folder).filePath(QStringLiteral("real/") + name);
            QFile::setPermissions(m_target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            QFile::remove(m_target);
        }
        m_made = writeAll(m_target, old);
        if (kind == SaveTarget::Link)
            m_made = m_made && QFile::link(m_target, m_path);
        if (kind == SaveTarget::ReadOnly)
            m_made = m_made && QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                                                 QFileDevice::ReadOther);
    }
    ~SaveTargetFile()
    {
        QFile::setPermissions(m_target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    SaveTargetFile(const SaveTargetFile &) = delete;
    SaveTargetFile &operator=(const SaveTargetFile &) = delete;

    bool made() const { return m_made; }
    // What the save dialog answers.
    const QString &path() const { return m_path; }
    // The file that holds the bytes.
    const QString &target() const { return m_target; }
    const QByteArray &old() const { return m_old; }
    // Whether the save must fail, leaving the old bytes.
    bool refused() const { return m_kind != SaveTarget::Link; }
    // What the message of a failed save must say besides the file.
    QString reason() const
    {
        return m_kind == SaveTarget::FullDisk ? QString::fromLocal8Bit(std::strerror(EFBIG))
                                              : QStringLiteral("読み取り専用のファイルです。");
    }
    // While `limit` lives, a full disk takes no byte past `room`.
    void fill(std::optional<FileSizeLimit> &limit, rlim_t room) const
    {
        if (m_kind == SaveTarget::FullDisk)
            limit.emplace(room);
    }
    QByteArray bytes() const { return readAll(m_target); }
    // What is wrong after a save that showed `shown`: one message; a
    // refused save named the file and said why, and left the old bytes; one
    // that went through said `done`; the link still a link, no save file
    // left. Empty when nothing is; the caller checks a written file's bytes.
    QString problemAfter(const QStringList &shown, const QString &done) const
    {
        if (shown.size() != 1)
            return QStringLiteral("messages: ") + shown.join(u" | ");
        if (!intact())
            return QStringLiteral("the link or the folder changed");
        if (!refused())
            return shown[0] == done ? QString() : QStringLiteral("not done: ") + shown[0];
        if (!shown[0].contains(m_path) || !shown[0].contains(reason()))
            return QStringLiteral("no file or reason: ") + shown[0];
        return bytes() == m_old ? QString() : QStringLiteral("the old bytes changed");
    }
    // The link still a link to the same file, the folders free of save files.
    bool intact() const
    {
        if (m_kind == SaveTarget::Link &&
            (!QFileInfo(m_path).isSymLink() || QFile::symLinkTarget(m_path) != QFileInfo(m_target).absoluteFilePath()))
            return false;
        const QFileInfo t(m_target);
        for (const QString &n : t.dir().entryList(QDir::Files | QDir::Hidden))
            if (n.startsWith(t.fileName() + u'.'))
                return false;
        return true;
    }

private:
    SaveTarget m_kind;
    QString m_path;
    QString m_target;
    QByteArray m_old;
    bool m_made = false;
};

} // namespace vn::test
#endif
