#pragma once

// What the tests of a save that waits for another process's lock share: a
// database file that the home's sqlplus opens too, a sqlplus that holds
// rows, a third session that reads what the server holds, and the wait's
// window while it shows.

#include "actionfixture.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "main/fsavewait.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <memory>

namespace maintest
{

// A database file under `Alias` with SCOTT (tiger), who may read the
// dynamic views that name a row's holder, and a third session as SCOTT.
struct LockWaitServer
{
    ControlFn sim = nullptr;
    std::string alias;
    std::unique_ptr<vn::access::TvnOraDatabase> third;

    void start(const char *name)
    {
        alias = name;
        const QString folder = PrepareFolders().path() + QStringLiteral("/sim");
        QDir().mkpath(folder);
        sim = LoadSimulator();
        // The file the home's programs find under the alias.
        Control(sim, "instance.create alias=" + alias + " profile=10.2.0.4 file=" +
                         (folder + u'/' + QString::fromStdString(alias).toLower() + QStringLiteral(".db"))
                             .toStdString());
        exec("SYS", "CREATE USER scott IDENTIFIED BY tiger");
        exec("SYS", "GRANT CONNECT, RESOURCE, SELECT ANY DICTIONARY TO scott");
        third = std::make_unique<vn::access::TvnOraDatabase>();
        third->SetDatabaseName(QString::fromStdString(alias) + QStringLiteral("THIRD"));
        third->SetServerName(QString::fromStdString(alias));
        third->SetUserName(QStringLiteral("SCOTT"));
        third->SetPassword(QStringLiteral("tiger"));
        third->SilentMode = true;
        third->Open();
    }
    void exec(const std::string &user, const std::string &sql)
    {
        Control(sim, "exec alias=" + alias + " user=" + user + " sql=\"" + sql + "\"");
    }
    // The first column of the rows as the third session reads them.
    QStringList column(const QString &sql)
    {
        vn::access::TvnOraQuery q;
        q.SetDatabaseName(third->DatabaseName());
        q.SetSQLText(sql);
        q.Open();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.Fields()[0]->AsString();
        return out;
    }
    QString account() const { return QStringLiteral("scott/tiger@") + QString::fromStdString(alias); }
};

// A case's start: results open for writing, each save committing, the
// wait's window shown at once.
inline void StartSaveCase()
{
    vn::Settings().Option.UpdateMode = true;
    vn::Settings().Option.UpdateToCommit = true;
    vn::TvnSaveWait::ShowAfterMsec() = 0;
}

// A case's end: its windows closed, the wait's window shown as the program
// shows it.
inline void EndSaveCase(vn::TfrmMain *main)
{
    closeAllWindows(main);
    vn::TvnSaveWait::ShowAfterMsec() = 400;
}

// The wait's window of a save while it shows.
inline vn::TfrmSaveWait *ShownSaveWait()
{
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *w = qobject_cast<vn::TfrmSaveWait *>(top); w && w->isVisible())
            return w;
    return nullptr;
}

// Another process on the database file: the home's sqlplus, logged on and
// driven through its standard input, one script of lines at a time. It
// holds what its statements lock until it commits, rolls back or ends. What
// it answers is read as it comes: each script ends with a query of a mark,
// and the answer is all that came before the mark.

class SqlPlusHolder
{
public:
    // `account` as sqlplus takes it: "user/password@alias".
    explicit SqlPlusHolder(const QString &account)
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QString::fromUtf8(SIM_HOME_DIR) + QStringLiteral("/bin/sqlplus"),
                        {QStringLiteral("-S"), account});
        m_started = m_process.waitForStarted(-1);
        if (m_started)
            run(QStringLiteral("SET HEADING OFF"));
    }
    ~SqlPlusHolder()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        send(QStringLiteral("ROLLBACK;\nEXIT"));
        m_process.closeWriteChannel();
        m_process.waitForFinished(-1);
    }
    SqlPlusHolder(const SqlPlusHolder &) = delete;
    SqlPlusHolder &operator=(const SqlPlusHolder &) = delete;

    bool Started() const { return m_started; }
    // Sends the lines and waits for their answer; empty when sqlplus ended.
    QString run(const QString &lines)
    {
        const QByteArray mark = "VNHOLDERMARK" + QByteArray::number(++m_marks);
        send(lines + QStringLiteral("\nSELECT '") + QString::fromLatin1(mark) + QStringLiteral("' FROM DUAL;"));
        while (!m_output.contains(mark)) {
            if (!m_process.waitForReadyRead(-1))
                return {};
            m_output += m_process.readAll();
        }
        const qsizetype at = m_output.indexOf(mark);
        const QString answer = QString::fromUtf8(m_output.left(at)).trimmed();
        m_output.remove(0, at + mark.size());
        return answer;
    }
    // Sends the lines without waiting for what sqlplus answers.
    void send(const QString &lines) { m_process.write((lines + u'\n').toUtf8()); }
    // The session's SID, as the dictionary names it.
    QString Sid()
    {
        const QString answer = run(QStringLiteral("SELECT 'SID ' || SYS_CONTEXT('USERENV', 'SID') FROM DUAL;"));
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("SID (\\d+)")).match(answer);
        return m.hasMatch() ? m.captured(1) : QString();
    }

private:
    QProcess m_process;
    QByteArray m_output;
    int m_marks = 0;
    bool m_started = false;
};

} // namespace maintest
