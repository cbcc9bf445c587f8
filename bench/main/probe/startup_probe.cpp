// The program itself (its own main, compiled into this probe) ended once its
// logon dialog has been shown: the hook is installed as the application is
// made, so nothing of the program's start differs.
#include "exitonshow.h"

#include <QCoreApplication>

namespace
{

void exitOnLogonShown()
{
    static ExitOnShow probe(QStringLiteral("frmLogon"));
    QCoreApplication::instance()->installEventFilter(&probe);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(exitOnLogonShown)
