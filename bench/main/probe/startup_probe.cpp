// The program's own start, ended when the logon dialog has been shown.
#include "exitonshow.h"

#include "main/vnprogram.h"

int main(int argc, char **argv)
{
    static ExitOnShow probe(QStringLiteral("frmLogon"));
    return vn::ProgramMain(argc, argv, [](QApplication &app) { app.installEventFilter(&probe); });
}
