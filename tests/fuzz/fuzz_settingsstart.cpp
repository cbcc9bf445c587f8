// libFuzzer target: the program's start over a settings store as a few runs
// leave it (every setting, saved connections, the workspace, window
// layouts), damaged before the start or behind a store that has read it,
// overwritten in its pages, cut short or given a garbage header. The start's
// readers run as the program runs them. No damage may end the start: the
// settings load and the last logon, the workspace and the layouts read
// without an exception; the saved list and the first connection fail, when
// they do, with the registry's own error naming the file, which the program
// shows. A file the start set aside holds the damaged bytes, untouched, and
// the run goes on in a new store that takes the first-start connection.
//
// Input: one byte of flags (bit 0: damage behind a store that has read the
// file; bit 1: the file cut short, at the length the next two bytes give
// as a fraction; bit 2: its header page overwritten), then groups of four
// bytes, each one damage as registrydamage.h reads them.

#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "main/vnconnlist.h"
#include "platform/registry.h"

#include "../platform/filebytes.h"
#include "registrydamage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using vn::platform::Registry;
using vn::platform::RegistryError;
using vn::test::readAll;
using vn::test::writeAll;
using namespace vn;
using namespace vn::fuzz;

namespace
{

TvnFolders folders()
{
    TvnFolders f;
    f.ProgramDir = QStringLiteral("/opt/varnolt/");
    f.DocumentsDir = QStringLiteral("/home/u/Documents/");
    f.DataDir = QStringLiteral("/home/u/.local/share/VN11R/");
    return f;
}

const RegistryFile &sound()
{
    static const RegistryFile *t = [] {
        const QString file = fuzzRegistryFile();
        {
            TvnRegistry reg;
            MemorySecretStore secrets;
            TvnSettings s = DefaultSettings(folders());
            s.Option.PlanTable = QStringLiteral("MY_PLANS");
            SaveSettings(reg, secrets, s, {QStringLiteral("MYWORD")});
            QList<TvnSavedConnection> listed;
            for (const char *user : {"scott", "hr", "system"}) {
                TvnLogonValues v;
                v.UserID = QString::fromLatin1(user);
                v.Password = QStringLiteral("pw");
                v.Database = QStringLiteral("ORCL");
                SaveConnectionList(reg, secrets, listed, v, true, true);
                listed = LoadConnectionList(reg, secrets);
            }
            QList<TvnWorkSpace> ws(3);
            for (int i = 0; i < ws.size(); ++i) {
                ws[i].Title = QStringLiteral("T%1").arg(i);
                ws[i].Connect = QStringLiteral("SCOTT @ ORCL");
            }
            SaveWorkSpace(reg, ws);
            for (int i = 0; i < 30; ++i) {
                reg.OpenKey(SettingsKey(QStringLiteral("GUI\\W%1").arg(i)));
                reg.WriteInteger(QStringLiteral("Width"), 600 + i);
                reg.WriteFloat(QStringLiteral("Ratio"), 0.5 + i);
            }
            reg.CloseKey();
        }
        return new RegistryFile(registryFile(file, readAll(file)));
    }();
    return *t;
}

// Only the registry's own error naming the file may come out.
template <class F> void mayFail(const QString &file, F f)
{
    try {
        f();
    } catch (const RegistryError &e) {
        if (e.fileName() != file)
            std::abort();
    }
}

// What the main window and the logon dialog read of the store at start.
void startReaders(TvnRegistry &reg, const QString &file)
{
    MemorySecretStore secrets;
    mayFail(file, [&] { SeedFirstStartConnection(reg); });
    (void)ReadLastLogon(reg);
    mayFail(file, [&] { (void)LoadConnectionList(reg, secrets); });
    (void)LoadWorkSpace(reg);
    for (int i = 0; i < 31; ++i) {
        const QString key = SettingsKey(QStringLiteral("GUI\\W%1").arg(i));
        if (!reg.KeyExists(key))
            continue;
        reg.OpenKey(key);
        (void)reg.ReadIntegerDef(QStringLiteral("Width"), 0);
        (void)reg.ReadFloatDef(QStringLiteral("Ratio"), 0);
        (void)reg.ReadBinaryOpt(QStringLiteral("Ratio"));
        (void)reg.ReadStringDef(QStringLiteral("Width"), QString());
    }
    reg.CloseKey();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const RegistryFile &t = sound();
    const int flags = size > 0 ? data[0] : 0;
    size_t skip = 1;
    QByteArray bytes = t.bytes;
    if ((flags & 2) && size >= 3) {
        const int fraction = (data[1] << 8) | data[2];
        bytes.truncate(qsizetype(qint64(bytes.size()) * fraction / 65536));
        skip = 3;
    }
    if (size > skip)
        bytes = damaged(RegistryFile{t.file, bytes, t.pageSize, t.pages}, data + skip,
                        size - skip);
    if ((flags & 4) && bytes.size() >= 100)
        bytes.replace(0, 100, QByteArray(100, char(0xA5 ^ flags)));
    const bool behind = flags & 1;
    if (behind)
        bytes = counterMoved(bytes);

    const QDir dir = QFileInfo(t.file).dir();
    for (const QString &name : dir.entryList(QDir::Files))
        QFile::remove(dir.filePath(name));
    if (!writeAll(t.file, behind ? t.bytes : bytes))
        std::abort();

    TvnRegistry reg;
    reg.setBusyTimeout(0);
    if (behind) {
        reg.OpenKey(SettingsKey(QString()));
        (void)reg.ReadIntegerDef(QStringLiteral("Version"), 0);
        reg.CloseKey();
        if (!writeAll(t.file, bytes))
            std::abort();
    }

    MemorySecretStore secrets;
    TvnSettings settings;
    QStringList words;
    const TvnSettingsStart start = LoadSettingsAtStart(reg, secrets, folders(), settings, words);
    if (!start.SetAsideAs.isEmpty()) {
        if (start.Error.isEmpty() || readAll(start.SetAsideAs) != bytes)
            std::abort();
        startReaders(reg, t.file);
        // The new store has the first start's connection, and it alone.
        const std::optional<TvnLastLogon> last = ReadLastLogon(reg);
        if (!last || last->Database != QString::fromLatin1(FirstStartServer) ||
            LoadConnectionList(reg, secrets).size() != 1)
            std::abort();
        return 0;
    }
    startReaders(reg, t.file);
    return 0;
}
