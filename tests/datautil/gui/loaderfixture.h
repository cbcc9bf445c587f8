#pragma once

// What the loader window tests share: a database in a file, so that the
// home's loader, a process of its own, reaches it, with SCOTT and a DBA
// (SYSTEMX), the loader window registered and a quiet main window at the
// program's default size, shown.

#include "../../main/gui/actionfixture.h"

#include "datautil/floader.h"
#include "main/vnfactory.h"
#include "platform/filebytes.h"

#include <QDir>
#include <QTabWidget>

#include <memory>
#include <string>

namespace loadertest
{

inline std::unique_ptr<vn::TfrmMain> StartLoaderTest(maintest::ControlFn &sim, const char *alias)
{
    maintest::PrepareFolders();
    sim = maintest::LoadSimulator();
    maintest::Control(sim, std::string("instance.create alias=") + alias + " profile=11.1.0.7");
    for (const char *sql : {"CREATE USER scott IDENTIFIED BY tiger", "GRANT CONNECT, RESOURCE TO scott",
                            "CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx"})
        maintest::Exec(sim, alias, "SYS", sql);
    vn::TfrmLoader::Register();
    std::unique_ptr<vn::TfrmMain> main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
    return main;
}

// Unloads the window's chosen tables into `folder` from the unload page,
// answering Yes: the messages the window showed.
inline QStringList UnloadInto(vn::TfrmLoader *l, const QString &folder)
{
    l->pagLoader->setCurrentWidget(l->tabUnload);
    l->txtSaveDir->setText(folder);
    maintest::RecordedMessages messages;
    messages.button = vn::IDYES;
    l->btnExec->trigger();
    return messages.texts;
}

// Loads `controlFile` with the home's loader from the load page, answering
// Yes: the messages the window showed.
inline QStringList LoadWithTheHomesLoader(vn::TfrmLoader *l, const QString &controlFile)
{
    l->pagLoader->setCurrentWidget(l->tabLoad);
    l->txtControlFile->setText(controlFile);
    l->txtControlFileExit();
    l->txtLoader->setText(QString::fromUtf8(SIM_HOME_DIR) + QStringLiteral("/bin/sqlldr"));
    maintest::RecordedMessages messages;
    messages.button = vn::IDYES;
    l->btnExec->trigger();
    return messages.texts;
}

// A table's way out and back through the window: SCOTT.<table> unloaded
// into `folder`, its rows kept in <table>_SAVED, the table emptied and the
// files loaded with the home's loader. The window's last message of each
// half and the data file written.
struct RoundTrip {
    QString unloaded;
    QString loaded;
    QByteArray data;
};

inline RoundTrip UnloadEmptyAndLoadBack(vn::TfrmMain *main, vn::TfrmObject *scott,
                                        const QString &table, const QString &folder)
{
    vn::TvnWindowArgs args;
    args.Text = QStringLiteral("SCOTT.") + table;
    auto *l = qobject_cast<vn::TfrmLoader *>(main->OpenWindow(QStringLiteral("TfrmLoader"), scott, args));
    if (!l)
        return {};
    QDir().mkpath(folder);
    RoundTrip trip;
    trip.unloaded = UnloadInto(l, folder).value(1);
    trip.data = vn::test::readAll(folder + QStringLiteral("/SCOTT.") + table + QStringLiteral(".DAT"));
    scott->ExecSQL(QStringLiteral("CREATE TABLE %1_SAVED AS SELECT * FROM %1").arg(table));
    scott->ExecSQL(QStringLiteral("DELETE FROM %1").arg(table));
    scott->ExecSQL(QStringLiteral("COMMIT"));
    trip.loaded =
        LoadWithTheHomesLoader(l, folder + QStringLiteral("/SCOTT.") + table + QStringLiteral(".CTL")).value(1);
    return trip;
}

} // namespace loadertest
