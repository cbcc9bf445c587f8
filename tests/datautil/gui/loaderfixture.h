#pragma once

// What the loader window tests share: a database in a file, so that the
// home's loader, a process of its own, reaches it, with SCOTT and a DBA
// (SYSTEMX), the loader window registered and a quiet main window at the
// program's default size, shown.

#include "../../main/gui/actionfixture.h"

#include "datautil/floader.h"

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

} // namespace loadertest
