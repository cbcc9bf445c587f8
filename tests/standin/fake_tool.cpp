// A stand-in for the Oracle command-line tools in tests: one program that is
// installed under several names (exp, imp, sqlldr, tkprof, sqlplus) in a
// folder laid out like an Oracle home. Under each name it follows the script
// "<name>.script" from the folder named by VN_FAKE_TOOL_DIR and appends a
// record of the call to "<name>.record" there: its arguments, its working
// folder, the bytes of its standard input and a copy of every file that a
// PARFILE= argument names, so that a test can see exactly what reached the
// tool and what did not (a password on the command line, for one).
//
// Script lines (escapes in texts: \n \r \t \0 \\):
//   out TEXT / err TEXT        TEXT and LF to standard output / error
//   rawout TEXT / rawerr TEXT  TEXT alone
//   burst N                    N bytes "x" to standard output, no line end
//   sleep MS
//   await PATH                 until PATH exists; after two minutes without
//                              it the tool ends at once with code 98
//   write PATH TEXT            TEXT into a file
//   writearg N TEXT            TEXT into the file named by argument N
//   writeparam KEY TEXT        TEXT into the file that KEY=... names, on the
//                              command line or in the parameter file
//   later MS N TEXT            after the tool has ended: a background child
//                              writes TEXT into the file of argument N
//   stdin                      standard input copied to standard output
//   exit CODE
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <unistd.h>

namespace {

QByteArray unescape(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c = text.at(i);
        if (c != '\\' || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        char n = text.at(++i);
        switch (n) {
        case 'n': out.append('\n'); break;
        case 'r': out.append('\r'); break;
        case 't': out.append('\t'); break;
        case '0': out.append('\0'); break;
        default: out.append(n); break;
        }
    }
    return out;
}

void put(FILE *stream, const QByteArray &bytes)
{
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    fflush(stream);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

QString unquoted(QString value)
{
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

// KEY=value pairs of the command line and of the parameter file it names.
QString parameter(const QStringList &args, const QString &key)
{
    QString parfile;
    for (const QString &arg : args) {
        int eq = arg.indexOf('=');
        if (eq < 0)
            continue;
        QString name = arg.left(eq).trimmed().toUpper();
        if (name == key)
            return unquoted(arg.mid(eq + 1));
        if (name == QLatin1String("PARFILE"))
            parfile = unquoted(arg.mid(eq + 1));
    }
    if (parfile.isEmpty())
        return {};
    QFile file(parfile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &raw : file.readAll().split('\n')) {
        QString line = QString::fromLocal8Bit(raw).trimmed();
        int eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed().toUpper() == key)
            return unquoted(line.mid(eq + 1));
    }
    return {};
}

void record(const QString &folder, const QString &name, const QStringList &args,
            const QByteArray &input)
{
    QJsonObject call;
    call["argv"] = QJsonArray::fromStringList(args);
    call["cwd"] = QDir::currentPath();
    call["stdin"] = QString::fromLocal8Bit(input);
    QJsonObject files;
    for (const QString &arg : args) {
        int eq = arg.indexOf('=');
        if (eq < 0 || arg.left(eq).trimmed().toUpper() != QLatin1String("PARFILE"))
            continue;
        QString path = unquoted(arg.mid(eq + 1));
        QFile file(path);
        QJsonObject copy;
        copy["exists"] = file.exists();
        if (file.open(QIODevice::ReadOnly)) {
            copy["text"] = QString::fromLocal8Bit(file.readAll());
            copy["permissions"] = int(QFileInfo(path).permissions() & 0x7777);
        }
        files[path] = copy;
    }
    call["files"] = files;
    QFile out(QDir(folder).filePath(name + ".record"));
    if (out.open(QIODevice::WriteOnly | QIODevice::Append))
        out.write(QJsonDocument(call).toJson(QJsonDocument::Compact) + "\n");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString name = QFileInfo(args.front()).fileName();
    const QString folder = qEnvironmentVariable("VN_FAKE_TOOL_DIR");
    if (folder.isEmpty()) {
        put(stderr, "VN_FAKE_TOOL_DIR is not set\n");
        return 97;
    }

    QFile scriptFile(QDir(folder).filePath(name + ".script"));
    QByteArray script;
    if (scriptFile.open(QIODevice::ReadOnly))
        script = scriptFile.readAll();
    // Standard input is read before anything else only when the script asks
    // for it, or when it is a pipe the caller closes (a terminal would hang).
    QByteArray input;
    if (script.contains("stdin") || !isatty(STDIN_FILENO)) {
        QFile in;
        if (in.open(stdin, QIODevice::ReadOnly))
            input = in.readAll();
    }
    record(folder, name, args, input);

    for (const QByteArray &raw : script.split('\n')) {
        QByteArray line = raw;
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype blank = line.indexOf(' ');
        const QByteArray verb = blank < 0 ? line : line.left(blank);
        const QByteArray rest = blank < 0 ? QByteArray() : line.mid(blank + 1);
        auto split = [&rest](int parts) {
            QList<QByteArray> out = rest.split(' ');
            while (out.size() > parts) {
                out[parts - 1] += ' ' + out.takeAt(parts);
            }
            while (out.size() < parts)
                out.append(QByteArray());
            return out;
        };
        if (verb == "out") {
            put(stdout, unescape(rest) + '\n');
        } else if (verb == "err") {
            put(stderr, unescape(rest) + '\n');
        } else if (verb == "rawout") {
            put(stdout, unescape(rest));
        } else if (verb == "rawerr") {
            put(stderr, unescape(rest));
        } else if (verb == "burst") {
            put(stdout, QByteArray(rest.toInt(), 'x'));
        } else if (verb == "sleep") {
            QThread::msleep(rest.toULong());
        } else if (verb == "await") {
            // A guard, not a clock: the caller makes the file when it is ready.
            const QString path = QString::fromLocal8Bit(rest);
            for (int waited = 0; !QFileInfo::exists(path); waited += 20) {
                if (waited >= 120000)
                    return 98;
                QThread::msleep(20);
            }
        } else if (verb == "write") {
            QList<QByteArray> p = split(2);
            writeFile(QString::fromLocal8Bit(p[0]), unescape(p[1]));
        } else if (verb == "writearg") {
            QList<QByteArray> p = split(2);
            int index = p[0].toInt();
            if (index < args.size())
                writeFile(args.at(index), unescape(p[1]));
        } else if (verb == "writeparam") {
            QList<QByteArray> p = split(2);
            QString path = parameter(args.mid(1), QString::fromLatin1(p[0]).toUpper());
            if (!path.isEmpty())
                writeFile(path, unescape(p[1]));
        } else if (verb == "later") {
            QList<QByteArray> p = split(3);
            int index = p[1].toInt();
            if (index >= args.size())
                continue;
            const QString path = args.at(index);
            const QByteArray text = unescape(p[2]);
            const unsigned long ms = p[0].toULong();
            fflush(nullptr);
            if (fork() == 0) {
                // Detached from the caller's pipes, so that its wait ends now.
                setsid();
                freopen("/dev/null", "w", stdout);
                freopen("/dev/null", "w", stderr);
                QThread::msleep(ms);
                writeFile(path, text);
                _exit(0);
            }
        } else if (verb == "stdin") {
            put(stdout, input);
        } else if (verb == "exit") {
            return rest.toInt();
        }
    }
    return 0;
}
