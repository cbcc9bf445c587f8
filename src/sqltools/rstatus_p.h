#pragma once

// The main window's status bar as the frames of this folder use it during
// long loops: the progress, a loop's outcome, and the object count put back
// afterwards.

#include "main/fmain.h"

namespace vn::sqltools_internal
{

inline void ShowProgress(int done, int total)
{
    if (TfrmMain *main = TfrmMain::Instance())
        main->ShowProgress(done, total);
}

inline void ShowStatus(const QString &text)
{
    if (TfrmMain *main = TfrmMain::Instance())
        main->SetStatusText(2, text);
}

inline void ShowObjectCount()
{
    if (TfrmMain *main = TfrmMain::Instance())
        main->ShowObjectCount();
}

} // namespace vn::sqltools_internal
