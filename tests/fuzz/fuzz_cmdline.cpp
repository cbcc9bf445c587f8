// libFuzzer target: any bytes as the program's arguments (split at NUL
// bytes). The wipe of the arguments must leave every byte of every
// password as "*" and change nothing else the parse reads: the user, the
// server and whether a password was given stay as they were.

#include "main/vncmdline.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using vn::ParseCommandLine;
using vn::TvnCommandLine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> args{"varnolt"};
    std::string current;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current += char(data[i]);
        }
    }
    args.push_back(current);
    const std::vector<std::string> original = args;
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    vn::WipeCommandLinePasswords(int(argv.size()), argv.data());

    QStringList before, after;
    for (size_t i = 1; i < args.size(); ++i) {
        // Only bytes of a "/U=" argument change, and only to "*".
        if (args[i].size() != original[i].size())
            std::abort();
        for (size_t k = 0; k < args[i].size(); ++k)
            if (args[i][k] != original[i][k] &&
                (args[i][k] != '*' || k < 3 || (original[i].compare(0, 3, "/U=") != 0 &&
                                                original[i].compare(0, 3, "/u=") != 0)))
                std::abort();
        before << QString::fromUtf8(original[i]);
        after << QString::fromUtf8(args[i]);
        const TvnCommandLine one = ParseCommandLine({before.last()});
        const TvnCommandLine wiped = ParseCommandLine({after.last()});
        if (one.User != wiped.User || one.Server != wiped.Server ||
            one.PasswordGiven != wiped.PasswordGiven)
            std::abort();
        // Nothing of the password is left: the parse of the wiped argument
        // finds stars only, at least as many as the password had bytes in
        // the argument. Those bytes are counted through a Latin-1 reading,
        // one character per byte: bytes that are no UTF-8 read as U+FFFD,
        // whose three bytes would count more than the argument held.
        const qsizetype bytes =
            ParseCommandLine({QString::fromLatin1(original[i])}).Password.size();
        if (wiped.Password.size() < bytes || wiped.Password.count(u'*') != wiped.Password.size())
            std::abort();
    }
    const TvnCommandLine all = ParseCommandLine(before);
    const TvnCommandLine wipedAll = ParseCommandLine(after);
    if (all.User != wipedAll.User || all.Server != wipedAll.Server || all.Mode != wipedAll.Mode ||
        all.ForcedServerVersion != wipedAll.ForcedServerVersion ||
        all.DebugAlwaysEnabled != wipedAll.DebugAlwaysEnabled)
        std::abort();
    return 0;
}
