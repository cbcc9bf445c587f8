#pragma once

// The main window the window benchmarks open their windows in: no logon
// dialog at first paint and no saved settings, at one size for every run.

#include "main/fmain.h"
#include "main/vncmdline.h"

#include <memory>

namespace benchsim
{

inline std::unique_ptr<vn::TfrmMain> OpenMainWindow()
{
    vn::TfrmMain::Options o;
    o.FirstPaintLogon = false;
    o.UseSettings = false;
    auto main = std::make_unique<vn::TfrmMain>(vn::TvnCommandLine{}, o);
    main->resize(1100, 760);
    main->show();
    return main;
}

} // namespace benchsim
