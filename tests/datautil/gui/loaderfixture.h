#pragma once

// What the loader window tests share: a database in a file, so that the
// home's loader, a process of its own, reaches it, with SCOTT and a DBA
// (SYSTEMX), the loader window registered and a quiet main window at the
// program's default size, shown.

#include "../../main/gui/actionfixture.h"

#include "datautil/floader.h"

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

} // namespace loadertest
