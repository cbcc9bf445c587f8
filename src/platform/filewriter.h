#pragma once

// The one way the program writes a file: whole or not at all.
//
// The new bytes go to a file beside the target, which takes the target's
// name only when every byte is in it. A write that fails (a full disk, a
// size limit) leaves the old file as it was, and the message says why in
// the system's words. A symbolic link is written through: the link stays a
// link and its target takes the new bytes. A read-only file is refused by
// its mode bits too, since the superuser's writes pass them by. An append
// writes the old bytes and then the new into the new file, so that an
// append that fails leaves the file as it was as well.

#include <QFileDevice>
#include <QString>

#include <memory>
#include <stdexcept>
#include <vector>

class QIODevice;

namespace vn::platform
{

// A file that could not be written: "<path> に書き込めません。<reason>".
class FileWriteError : public std::runtime_error
{
public:
    FileWriteError(const QString &path, const QString &reason);
    const QString &Path() const { return m_path; }
    // Why, as the system says it (or what was refused).
    const QString &Reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

class FileWriter
{
public:
    enum Mode { Replace, Append };

    // Opens the file for writing. Throws FileWriteError when it cannot be
    // written at all: read-only, a folder, a folder that is missing or
    // where no file can be made, an old file that cannot be read for an
    // append.
    explicit FileWriter(const QString &path, Mode mode = Replace);
    // Without a Commit nothing changes.
    ~FileWriter();
    FileWriter(const FileWriter &) = delete;
    FileWriter &operator=(const FileWriter &) = delete;

    const QString &Path() const { return m_path; }
    // What the caller writes. A write that fails answers -1, the device's
    // error naming the file and saying why, and every later one fails too.
    QIODevice &Device();
    // The permissions the file gets, set before the first byte lands: a
    // file that holds a secret is never readable by others, not even for
    // a moment.
    void SetPermissions(QFileDevice::Permissions permissions);
    // Why a write failed; empty while every write went well.
    QString Reason() const;
    // Puts the new file in place. Throws FileWriteError, the old file left
    // as it was, when any write failed or the new file cannot take the name.
    void Commit();

private:
    class Sink;
    QString m_path;
    std::unique_ptr<Sink> m_sink;
};

// The bytes as the whole new content of the file (FileWriter).
void WriteFileWhole(const QString &path, const QByteArray &bytes);

// The files one output run writes (a script of many objects, a grant file
// that each object adds to): each file is opened once, later writes of the
// run go on where the earlier ones ended, and nothing is in place before
// its Commit. Destroyed, the set drops what was not committed.
class FileWriterSet
{
public:
    FileWriterSet();
    ~FileWriterSet();
    FileWriterSet(const FileWriterSet &) = delete;
    FileWriterSet &operator=(const FileWriterSet &) = delete;

    // The file's device: opened in `mode` (its folder made where missing)
    // at the run's first call for the path, the same device at every later
    // one.
    QIODevice &Open(const QString &path, FileWriter::Mode mode);
    // Puts one file in place (when it is open) and closes it in the set.
    void Commit(const QString &path);
    // Puts every open file in place. One that fails does not keep the
    // others from theirs; the first failure is thrown after all.
    void CommitAll();

private:
    struct Entry
    {
        QString Key;
        std::unique_ptr<FileWriter> File;
    };
    std::vector<Entry> m_files;
};

} // namespace vn::platform
