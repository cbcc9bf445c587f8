#include "platform/filewriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <optional>

namespace vn::platform
{

namespace
{

// Writes reach the system in pieces of this size: few calls for a stream of
// short lines, and an error is seen while the caller still writes.
constexpr qsizetype FileWriterChunk = 64 * 1024;

QString fileWriterMessage(const QString &path, const QString &reason)
{
    return path + u" に書き込めません。"_qs + reason;
}

// Why an existing target cannot be replaced; empty when it can.
QString refusedTarget(const QFileInfo &target)
{
    if (!target.exists())
        return {};
    if (target.isDir())
        return u"同じ名前のフォルダーがあります。"_qs;
    const QFileDevice::Permissions writable =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (!(target.permissions() & writable))
        return u"読み取り専用のファイルです。"_qs;
    if (!target.isWritable())
        return u"書き込みの権限がありません。"_qs;
    return {};
}

} // namespace

FileWriteError::FileWriteError(const QString &path, const QString &reason)
    : std::runtime_error(fileWriterMessage(path, reason).toStdString()), m_path(path),
      m_reason(reason)
{
}

// The device callers write to: a buffer in front of the save file, which it
// reaches in whole pieces. The save file is unbuffered, so that every
// failure is seen here (a buffered one reports a failed last flush as a
// success) and a short write is carried on until the system says why.
class FileWriter::Sink : public QIODevice
{
public:
    explicit Sink(const QString &path) : File(path) {}

    QSaveFile File;
    QString Reason;

    bool isSequential() const override { return false; }
    qint64 size() const override { return std::max(m_end, pos()); }

    bool seek(qint64 to) override
    {
        if (!drain())
            return false;
        if (!File.seek(to)) {
            fail();
            return false;
        }
        return QIODevice::seek(to);
    }

    bool drain()
    {
        if (!Reason.isEmpty())
            return false;
        const char *at = m_buffer.constData();
        qint64 left = m_buffer.size();
        while (left > 0) {
            const qint64 n = File.write(at, left);
            if (n <= 0) {
                fail();
                return false;
            }
            at += n;
            left -= n;
        }
        m_buffer.clear();
        return true;
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 len) override
    {
        if (!Reason.isEmpty())
            return -1;
        m_buffer.append(data, len);
        if (m_buffer.size() >= FileWriterChunk && !drain())
            return -1;
        m_end = std::max(m_end, pos() + len);
        return len;
    }

private:
    void fail()
    {
        Reason = File.errorString();
        if (Reason.isEmpty())
            Reason = u"書き込みが途中で失敗しました。"_qs;
        // Said whole, for a caller that reports the device's error.
        setErrorString(fileWriterMessage(File.fileName(), Reason));
    }

    QByteArray m_buffer;
    qint64 m_end = 0;
};

FileWriter::FileWriter(const QString &path, Mode mode) : m_path(path), m_sink(std::make_unique<Sink>(path))
{
    const QFileInfo target(path);
    if (const QString refused = refusedTarget(target); !refused.isEmpty())
        throw FileWriteError(path, refused);
    // Never written in place: a failed write would leave the file cut.
    m_sink->File.setDirectWriteFallback(false);
    if (!m_sink->File.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileWriteError(path, m_sink->File.errorString());
    m_sink->open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    if (mode != Append || !target.exists())
        return;
    QFile old(path);
    if (!old.open(QIODevice::ReadOnly))
        throw FileWriteError(path, old.errorString());
    for (;;) {
        const QByteArray piece = old.read(FileWriterChunk);
        if (old.error() != QFileDevice::NoError)
            throw FileWriteError(path, old.errorString());
        if (piece.isEmpty())
            break;
        if (m_sink->write(piece) != piece.size())
            throw FileWriteError(path, m_sink->Reason);
    }
}

FileWriter::~FileWriter() = default;

QIODevice &FileWriter::Device()
{
    return *m_sink;
}

void FileWriter::SetPermissions(QFileDevice::Permissions permissions)
{
    if (!m_sink->File.setPermissions(permissions))
        throw FileWriteError(m_path, m_sink->File.errorString());
}

QString FileWriter::Reason() const
{
    return m_sink->Reason;
}

void FileWriter::Commit()
{
    if (!m_sink->drain())
        throw FileWriteError(m_path, m_sink->Reason);
    m_sink->close();
    if (!m_sink->File.commit())
        throw FileWriteError(m_path, m_sink->File.errorString());
}

void WriteFileWhole(const QString &path, const QByteArray &bytes)
{
    FileWriter out(path);
    out.Device().write(bytes);
    out.Commit();
}

FileWriterSet::FileWriterSet() = default;
FileWriterSet::~FileWriterSet() = default;

namespace
{

QString fileWriterKey(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QIODevice &FileWriterSet::Open(const QString &path, FileWriter::Mode mode)
{
    const QString key = fileWriterKey(path);
    for (const Entry &e : m_files)
        if (e.Key == key)
            return e.File->Device();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw FileWriteError(path, u"フォルダー %1 を作成できません。"_qs.arg(folder));
    m_files.push_back({key, std::make_unique<FileWriter>(path, mode)});
    return m_files.back().File->Device();
}

void FileWriterSet::Commit(const QString &path)
{
    const QString key = fileWriterKey(path);
    const auto it = std::find_if(m_files.begin(), m_files.end(), [&](const Entry &e) { return e.Key == key; });
    if (it == m_files.end())
        return;
    const std::unique_ptr<FileWriter> file = std::move(it->File);
    m_files.erase(it);
    file->Commit();
}

void FileWriterSet::CommitAll()
{
    std::vector<Entry> files = std::move(m_files);
    m_files.clear();
    std::optional<FileWriteError> first;
    for (const Entry &e : files) {
        try {
            e.File->Commit();
        } catch (const FileWriteError &error) {
            if (!first)
                first = error;
        }
    }
    if (first)
        throw *first;
}

} // namespace vn::platform
