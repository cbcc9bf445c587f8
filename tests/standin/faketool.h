#pragma once

// A throw-away Oracle home whose bin folder holds the stand-in tool under the
// names a test asks for. Name the test in vn_use_fake_tool(<target>) in
// CMake, so that the stand-in is built first.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#ifndef VN_FAKE_TOOL_PATH
#define VN_FAKE_TOOL_PATH (::vn::testpaths::InBuild("tests/standin/fake-tool"))
#endif

namespace vn::testing {

class FakeToolHome
{
public:
    // Installs the stand-in as bin/<name> for each name and points the
    // stand-in at this home's folder through the environment.
    explicit FakeToolHome(const QStringList &names)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        for (const QString &name : names)
            QFile::link(QString::fromUtf8(VN_FAKE_TOOL_PATH), program(name));
        qputenv("VN_FAKE_TOOL_DIR", m_dir.path().toLocal8Bit());
    }
    ~FakeToolHome() { qunsetenv("VN_FAKE_TOOL_DIR"); }
    FakeToolHome(const FakeToolHome &) = delete;
    FakeToolHome &operator=(const FakeToolHome &) = delete;

    QString home() const { return m_dir.path(); }
    QString program(const QString &name) const { return m_dir.filePath("bin/" + name); }

    // The script the tool follows under `name` (see fake_tool.cpp for its verbs).
    void setScript(const QString &name, const QString &script) const
    {
        QFile file(m_dir.filePath(name + ".script"));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(script.toUtf8());
    }

    // One object per call of the tool under `name`: "argv", "cwd", "stdin"
    // and "files" (path -> {"exists", "text", "permissions"}).
    QList<QJsonObject> calls(const QString &name) const
    {
        QList<QJsonObject> out;
        QFile file(m_dir.filePath(name + ".record"));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        }
        return out;
    }

    static QStringList argv(const QJsonObject &call)
    {
        QStringList out;
        for (const QJsonValue &v : call.value("argv").toArray())
            out.append(v.toString());
        return out;
    }

private:
    QTemporaryDir m_dir;
};

} // namespace vn::testing
