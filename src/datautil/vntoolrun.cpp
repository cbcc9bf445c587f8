#include "datautil/vntoolrun.h"

#include "common/vnreg.h"

#include "platform/filewriter.h"
#include "platform/vnprocess.h"
#include "sqltext/vnmemo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QLockFile>
#include <QPointer>
#include <QStringConverter>
#include <QTemporaryDir>

#include <memory>

namespace vn
{

namespace
{

// Parameter files of background runs, still needed by their tools when the
// run returned.
QStringList &LeftParameterFiles()
{
    static QStringList files;
    return files;
}

void RegisterExitCleanup()
{
    static bool registered = false;
    if (!registered && QCoreApplication::instance()) {
        qAddPostRoutine(RemoveToolParameterFiles);
        registered = true;
    }
}

void AppendMemoLine(TvnMemo *memo, const QString &line, bool first)
{
    const bool readOnly = memo->isReadOnly();
    memo->setReadOnly(false);
    memo->append(first ? line : QStringLiteral("\n") + line);
    memo->setReadOnly(readOnly);
    const int last = memo->lines() - 1;
    memo->setCursorPosition(last, 0);
    memo->ensureLineVisible(last);
}

// Escape pressed anywhere in one window stops the run. An application filter
// rather than a shortcut, because the log editor takes Escape for itself.
class EscapeWatcher : public QObject
{
public:
    EscapeWatcher(QWidget *window, platform::ConsoleProcess *process)
        : m_window(window), m_process(process)
    {
        qApp->installEventFilter(this);
    }
    ~EscapeWatcher() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent *>(event)->key() != Qt::Key_Escape)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget || !m_window || widget->window() != m_window)
            return false;
        m_process->cancel();
        return true;
    }

private:
    QPointer<QWidget> m_window;
    platform::ConsoleProcess *m_process;
};

} // namespace

QString ToolConnectArgument(const QString &account)
{
    QString quoted = account;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    quoted = QLatin1Char('\'') + quoted + QLatin1Char('\'');
    quoted.remove(QStringLiteral("@<LOCAL>"));
    return quoted;
}

QString ToolChosenAccount(const QString &user, const QString &password, const QString &server)
{
    return user + QLatin1Char('/') + password + QLatin1Char('@') + server;
}

namespace
{

constexpr QFileDevice::Permissions kOwnerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
const char *const kLockName = ".lock";

QString privateBase()
{
    return DataDir() + u"private/"_qs;
}

bool makePrivate(const QString &folder)
{
    return QDir().mkpath(folder) && QFile::setPermissions(folder, kOwnerOnly);
}

// This process's folder and the lock that tells it is alive.
struct PrivateFolder
{
    QString path;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<QLockFile> lock;
};

PrivateFolder &ownFolder()
{
    static PrivateFolder folder;
    return folder;
}

} // namespace

QString ToolPrivateFolder(QString *error)
{
    PrivateFolder &own = ownFolder();
    if (!own.path.isEmpty() && QFileInfo(own.path).isDir())
        return own.path;
    const QString base = privateBase();
    if (!makePrivate(base)) {
        if (error)
            *error = QCoreApplication::translate("vntoolrun", "%1 を作成できません。").arg(base);
        return {};
    }
    // Made readable by its owner alone before anything is written into it.
    auto dir = std::make_unique<QTemporaryDir>(base + u"run-XXXXXX"_qs);
    if (!dir->isValid() || !QFile::setPermissions(dir->path(), kOwnerOnly)) {
        if (error)
            *error = QCoreApplication::translate("vntoolrun", "%1 を作成できません。").arg(base);
        return {};
    }
    auto lock = std::make_unique<QLockFile>(dir->filePath(QString::fromLatin1(kLockName)));
    lock->setStaleLockTime(0);
    lock->tryLock(0);
    own.lock = std::move(lock);
    own.dir = std::move(dir);
    own.path = own.dir->path() + u'/';
    return own.path;
}

void ClearToolPrivateFolders()
{
    const QString base = privateBase();
    QDir dir(base);
    if (!dir.exists())
        return;
    QFile::setPermissions(base, kOwnerOnly);
    const QString own = QDir::cleanPath(ownFolder().path);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (entry.absoluteFilePath() == own)
            continue;
        if (!entry.isDir() || entry.isSymLink()) {
            QFile::remove(entry.absoluteFilePath());
            continue;
        }
        const QString lockPath = entry.absoluteFilePath() + u'/' + QString::fromLatin1(kLockName);
        if (!QFileInfo::exists(lockPath) && entry.lastModified().secsTo(QDateTime::currentDateTime()) < 60)
            continue; // a folder being made this moment, before its lock
        // A lock whose process has ended can be taken: its folder is left over.
        QLockFile lock(lockPath);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            continue;
        lock.unlock();
        QDir(entry.absoluteFilePath()).removeRecursively();
    }
}

QString WriteToolParameterFile(const QString &folder, const QString &name, const QStringList &lines,
                               QString *error)
{
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QCoreApplication::translate("vntoolrun", "%1 を作成できません。").arg(folder);
        return {};
    }
    const QString path = QDir(folder).filePath(name);
    try {
        platform::FileWriter file(path);
        // Restricted before the first byte is written: the account is in it.
        file.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QStringEncoder encoder(QStringConverter::System);
        file.Device().write(encoder.encode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        file.Commit();
    } catch (const platform::FileWriteError &e) {
        if (error)
            *error = e.Reason();
        return {};
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

bool RunConsoleToMemo(const QString &program, const QStringList &arguments, TvnMemo *memo,
                      int *exitCode, QString *error)
{
    platform::ConsoleProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    QPointer<TvnMemo> target(memo);
    bool first = !memo || memo->length() == 0;
    QObject::connect(&process, &platform::ConsoleProcess::lineReady, &process,
                     [target, &first](const QString &line, bool) {
                         if (target)
                             AppendMemoLine(target, line, first);
                         first = false;
                     });
    if (exitCode)
        *exitCode = -1;
    if (!process.start()) {
        if (error)
            *error = process.errorString();
        return false;
    }
    {
        EscapeWatcher stop(memo ? memo->window() : nullptr, &process);
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.wasCancelled() ? -1 : process.exitCode();
    return true;
}

TToolRunResult RunOracleTool(const TToolRun &run, TvnMemo *memo, int *exitCode, QString *error)
{
    RegisterExitCleanup();
    RemoveToolParameterFiles();
    if (exitCode)
        *exitCode = -1;
    QStringList lines;
    lines << QStringLiteral("USERID=") + ToolConnectArgument(run.account);
    lines << run.parameters;
    // The file holds the account: it goes where only its owner reads, and
    // where the next start clears it should the program be killed first.
    const QString folder = run.folder.isEmpty() ? ToolPrivateFolder(error) : run.folder;
    if (folder.isEmpty())
        return TToolRunResult::NotStarted;
    const QString file = WriteToolParameterFile(folder, run.parameterFileName, lines, error);
    if (file.isEmpty())
        return TToolRunResult::NotStarted;
    const QStringList arguments{QStringLiteral("PARFILE=") + QDir::toNativeSeparators(file)};

    if (memo) {
        const bool readOnly = memo->isReadOnly();
        memo->setReadOnly(false);
        memo->clear();
        memo->setReadOnly(readOnly);
    }
    if (run.background) {
        if (!platform::StartDetachedProgram(run.program, arguments)) {
            QFile::remove(file);
            if (error)
                *error = QCoreApplication::translate("vntoolrun", "%1 を起動できません。").arg(run.program);
            return TToolRunResult::NotStarted;
        }
        LeftParameterFiles().append(file);
        return TToolRunResult::Started;
    }
    int code = -1;
    const bool started = RunConsoleToMemo(run.program, arguments, memo, &code, error);
    QFile::remove(file);
    if (!started)
        return TToolRunResult::NotStarted;
    if (exitCode)
        *exitCode = code;
    if (code < 0)
        return TToolRunResult::Stopped;
    return code == 0 ? TToolRunResult::Finished : TToolRunResult::Failed;
}

bool ToolEndedWithWarnings(const QString &output)
{
    return output.contains(u"terminated successfully with warnings"_qs, Qt::CaseInsensitive) ||
           output.contains(u"警告付きで正常終了"_qs);
}

void RemoveToolParameterFiles()
{
    for (const QString &file : std::as_const(LeftParameterFiles()))
        QFile::remove(file);
    LeftParameterFiles().clear();
}

} // namespace vn
