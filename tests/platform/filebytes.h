#pragma once

// Whole-file reads and writes for tests that build or damage files byte by
// byte.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vn::test {

// Empty when the file cannot be read.
inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the file's contents in place (the same file, not a new one).
inline bool writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace vn::test
