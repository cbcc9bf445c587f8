#pragma once

// The program's start: the application object, the command line (read and
// wiped), the main window and the message loop.

#include <functional>

class QApplication;

namespace vn
{

// beforeLoop runs once the main window exists, before the message loop.
int ProgramMain(int argc, char **argv, const std::function<void(QApplication &)> &beforeLoop = {});

} // namespace vn
