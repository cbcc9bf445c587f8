#pragma once

// Another process on a test's database file: the home's sqlplus, logged on
// and driven through its standard input, one script of lines at a time. It
// holds what its statements lock until it commits, rolls back or ends. What
// it answers is read as it comes: each script ends with a query of a mark,
// and the answer is all that came before the mark.

#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace maintest
{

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
