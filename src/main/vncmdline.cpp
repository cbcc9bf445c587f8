#include "main/vncmdline.h"

#include "common/vnsubtext.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vn
{

namespace
{

// Where the parts of a "/U=" value stand, as byte offsets into the value.
// A part's text lies between its begin and end; the password's span covers
// its quotes too, so that a wipe leaves nothing of it.
struct Span
{
    size_t begin = 0, end = 0;
};
struct LogonParts
{
    Span user, password, passwordText, server;
    bool passwordGiven = false;
};

// A part from `at` to `limit`: a double-quoted text (the quotes not part of
// it) when a quote opens it and another ends it, else all of it as it
// stands. `text` is the part without quotes.
Span part(std::string_view v, size_t at, size_t limit, Span &text)
{
    if (at < limit && v[at] == '"') {
        const size_t close = v.find('"', at + 1);
        if (close != std::string_view::npos && close + 1 == limit) {
            text = {at + 1, close};
            return {at, close + 1};
        }
    }
    text = {at, limit};
    return {at, limit};
}

// An easy-connect identifier ("//host/service", "host:port/service",
// "[::1]:1521/service") holds a "/" of its own; a net service name never
// does.
bool isEasyConnect(std::string_view server)
{
    if (server.starts_with("//") || server.starts_with('"'))
        return true;
    const size_t slash = server.find('/');
    return server.substr(0, slash).find(':') != std::string_view::npos;
}

// The logon forms of the server's own tools: user[/password][@server], each
// of user and password maybe in double quotes, the server a net service
// name or an easy-connect identifier. A user types "user@server/password"
// as well; the text after the "/" is the password then, unless the server
// is plainly an easy-connect identifier. A server name never holds "@":
// an unquoted password runs to the last "@", so that no part of one that
// holds an "@" lands in the server name.
LogonParts splitLogon(std::string_view v)
{
    LogonParts p;
    size_t at = 0;
    if (!v.empty() && v[0] == '"') {
        const size_t close = v.find('"', 1);
        if (close != std::string_view::npos) {
            p.user = {1, close};
            at = close + 1;
        }
    }
    if (at == 0) {
        at = std::min(v.find_first_of("/@"), v.size());
        p.user = {0, at};
    }
    if (at < v.size() && v[at] == '/') {
        p.passwordGiven = true;
        const size_t lastAt = v.rfind('@');
        const size_t limit = lastAt == std::string_view::npos || lastAt < at ? v.size() : lastAt;
        // A quoted password is one only when its closing quote ends it: at
        // the end, or at the "@" before the server, which is the last one.
        size_t close = std::string_view::npos;
        if (at + 1 < v.size() && v[at + 1] == '"')
            close = v.find('"', at + 2);
        if (close != std::string_view::npos && (close + 1 == v.size() || close + 1 == lastAt)) {
            p.password = {at + 1, close + 1};
            p.passwordText = {at + 2, close};
            at = close + 1;
        } else {
            p.password = p.passwordText = {at + 1, limit};
            at = limit;
        }
        if (at < v.size())
            p.server = {at + 1, v.size()};
    } else if (at < v.size()) {
        // An "@", or text after a quoted user that is no part of the form.
        const size_t server = v[at] == '@' ? at + 1 : at;
        const std::string_view rest = v.substr(server);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos || isEasyConnect(rest)) {
            p.server = {server, v.size()};
        } else {
            p.server = {server, server + slash};
            p.passwordGiven = true;
            p.password = part(v, server + slash + 1, v.size(), p.passwordText);
        }
    }
    // An easy-connect identifier may come in quotes.
    if (p.server.end - p.server.begin >= 2 && v[p.server.begin] == '"' &&
        v[p.server.end - 1] == '"')
        p.server = {p.server.begin + 1, p.server.end - 1};
    return p;
}

QString textOf(const QByteArray &bytes, Span s)
{
    return QString::fromUtf8(bytes.constData() + s.begin, qsizetype(s.end - s.begin));
}

bool isUserArgument(const char *a)
{
    return a && (a[0] == '/') && (a[1] == 'U' || a[1] == 'u') && a[2] == '=';
}

} // namespace

TvnCommandLine ParseCommandLine(const QStringList &arguments)
{
    TvnCommandLine cl;
    for (const QString &arg : arguments) {
        const QString s = AsciiUpper(arg);
        if (s.startsWith(u"/U=")) {
            const QByteArray value = arg.mid(3).toUtf8();
            const LogonParts p = splitLogon(std::string_view(value.constData(), value.size()));
            cl.User = textOf(value, p.user);
            cl.Password = textOf(value, p.passwordText);
            cl.Server = textOf(value, p.server);
            cl.PasswordGiven = p.passwordGiven;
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
        if (!isUserArgument(argv[i]))
            continue;
        char *value = argv[i] + 3;
        const Span s = splitLogon(value).password;
        std::memset(value + s.begin, '*', s.end - s.begin);
    }
}

} // namespace vn
