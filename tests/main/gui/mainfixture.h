#pragma once

// What the main window's widget tests share: a settings store, data folder
// and simulator folder of their own, the simulator as the client library
// with its control entry point, and scripted answers to message boxes.

#include "access/odora.h"
#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "main/fmain.h"
#include "main/vncmdline.h"

#include "../../access/simcontrol.h"
#include "../../controls/gui/modalscript.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace maintest
{

// Points every store of the process at a temporary folder. Call before the
// first use of the settings (the process-wide store is made once).
inline QTemporaryDir &PrepareFolders()
{
    static QTemporaryDir dir;
    const QByteArray p = dir.path().toLocal8Bit();
    qputenv("VARNOLT_REGISTRY_DIR", p + "/registry");
    qputenv("HOME", p + "/home");
    qputenv("XDG_DATA_HOME", p + "/data");
    qputenv("XDG_CONFIG_HOME", p + "/config");
    qputenv("VARNOLT_SIM_DIR", p + "/sim");
    vn::SetDefaultSecretStore(std::make_unique<vn::MemorySecretStore>());
    return dir;
}

// The process in another time zone for a scope, as a user's machine is set:
// the C library, and Qt's local time through it, read TZ afresh.
class ZoneScope
{
public:
    explicit ZoneScope(const QByteArray &zone)
        : m_wasSet(qEnvironmentVariableIsSet("TZ")), m_saved(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_wasSet)
            qputenv("TZ", m_saved);
        else
            qunsetenv("TZ");
        tzset();
    }
    ZoneScope(const ZoneScope &) = delete;
    ZoneScope &operator=(const ZoneScope &) = delete;

private:
    bool m_wasSet;
    QByteArray m_saved;
};

// The operating-system user that a "/" logon maps to: the process's real
// user, whatever $USER says.
inline std::string OsUserName()
{
    struct passwd pw {}, *found = nullptr;
    char buf[16384];
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return "tester";
}

using ControlFn = vn::test::SimControlFn;

// Loads the simulator as the client library and returns its control entry.
inline ControlFn LoadSimulator()
{
    if (ControlFn fn = vn::test::LoadSimControl(QString::fromUtf8(SIM_HOME_DIR)))
        return fn;
    throw std::runtime_error("the simulator is not the loaded client library");
}

// Runs one control command; a refusal throws with the reply.
inline std::string Control(ControlFn fn, const std::string &command)
{
    int rc = 0;
    std::string reply = vn::test::SimControl(fn, command, &rc);
    if (rc != 0)
        throw std::runtime_error(command + ": " + reply);
    return reply;
}

// A database alias with SCOTT (CONNECT, RESOURCE; password tiger) and
// SYSTEMX (DBA; password manager) on a release profile.
inline void CreateInstance(ControlFn fn, const std::string &alias, const std::string &profile)
{
    Control(fn, "instance.create alias=" + alias + " profile=" + profile + " file=:memory:");
    auto exec = [&](const std::string &sql) {
        Control(fn, "exec alias=" + alias + " user=SYS sql=\"" + sql + "\"");
    };
    exec("CREATE USER scott IDENTIFIED BY tiger");
    exec("GRANT CONNECT, RESOURCE TO scott");
    exec("CREATE USER systemx IDENTIFIED BY manager");
    exec("GRANT CONNECT, DBA TO systemx");
}

// The statements a database received since the last clear, one text each.
inline QStringList Journal(ControlFn fn, const std::string &alias, const char *kind = "execute")
{
    QStringList out;
    const QString text = QString::fromStdString(Control(fn, "journal.read alias=" + alias));
    for (const QString &line : text.split(u'\n')) {
        const QStringList f = line.split(u'\t');
        if (f.size() >= 6 && f[2] == QLatin1String(kind))
            out << f.mid(5).join(u'\t');
    }
    return out;
}

// Answers every message box with OK and keeps what was shown.
struct RecordedMessages
{
    QStringList texts;
    int button = vn::IDOK;
    vn::ScopedMessageBoxAnswers answers{[this](const vn::MessageBoxRequest &r) {
        texts << r.text;
        return vn::MessageBoxAnswer{button, {}};
    }};
};

// The picture of a message as the user sees it, in the test's build folder
// (`file`); the box then closes. Outside any scripted answers.
inline bool ShootMessageBox(const QString &text, unsigned flags, const char *file)
{
    bool saved = false;
    whenModal([&saved, file](QDialog *box) {
        const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QLatin1Char('/') + QLatin1String(file);
        saved = box->grab().save(path);
        qInfo("message written to %s", qPrintable(path));
        box->reject();
    });
    vn::ShowMessageBox(text, flags);
    return saved;
}

// A main window that runs no logon at its first paint and neither reads
// nor writes the settings store: what a window test starts from.
inline std::unique_ptr<vn::TfrmMain> QuietMain()
{
    vn::TfrmMain::Options o;
    o.FirstPaintLogon = false;
    o.UseSettings = false;
    return std::make_unique<vn::TfrmMain>(vn::TvnCommandLine{}, o);
}

} // namespace maintest
