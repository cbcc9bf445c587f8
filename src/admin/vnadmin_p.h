#pragma once

// Helpers the administration windows share among themselves.

#include "main/fmain.h"

namespace vn
{

// Sets the main window's status panel back to the object count when a
// loop over selected items ends, however it ends.
struct StatusBarBack
{
    TfrmMain *main = TfrmMain::Instance();
    ~StatusBarBack()
    {
        if (main)
            main->ShowObjectCount();
    }
};

} // namespace vn
