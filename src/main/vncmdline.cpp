#include "main/vncmdline.h"

#include "common/vnsubtext.h"

#include <cstring>

namespace vn
{

TvnCommandLine ParseCommandLine(const QStringList &arguments)
{
    TvnCommandLine cl;
    for (const QString &arg : arguments) {
        const QString s = AsciiUpper(arg);
        if (s.startsWith(u"/U=")) {
            const QString value = arg.mid(3);
            cl.User.clear();
            cl.Password.clear();
            cl.Server.clear();
            cl.PasswordGiven = false;
            const qsizetype slash = value.indexOf(u'/');
            const qsizetype at = value.indexOf(u'@');
            if (slash >= 0) {
                cl.User = value.left(slash);
                cl.Password = value.mid(slash + 1);
                cl.PasswordGiven = true;
                if (const qsizetype pat = cl.Password.indexOf(u'@'); pat >= 0)
                    cl.Password.truncate(pat);
            } else if (at >= 0) {
                cl.User = value.left(at);
            } else {
                cl.User = value;
            }
            if (at >= 0)
                cl.Server = value.mid(at + 1);
        } else if (s == u"/SYSDBA") {
            cl.Mode = 1;
        } else if (s == u"/SYSOPER") {
            cl.Mode = 2;
        } else if (s.startsWith(u"/V=")) {
            bool ok = false;
            const int v = s.mid(3).toInt(&ok);
            cl.ForcedServerVersion = ok ? v : 0;
        } else if (s == u"/D") {
            cl.DebugAlwaysEnabled = true;
        }
    }
    return cl;
}

void WipeCommandLinePasswords(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        char *a = argv[i];
        if (!a || std::strlen(a) < 3 || a[0] != '/' || (a[1] != 'U' && a[1] != 'u') || a[2] != '=')
            continue;
        char *slash = std::strchr(a + 3, '/');
        if (!slash)
            continue;
        // The password runs from after the "/" to the first "@" after it;
        // an "@" before the "/" belongs to the server and is kept.
        for (char *p = slash + 1; *p && *p != '@'; ++p)
            *p = '*';
    }
}

} // namespace vn
