#pragma once

// The PL/SQL blocks of the job editor and job list, and the statements of
// the recycle bin window: every value they carry is quoted as a string
// literal or an identifier, never pasted in as it was typed.

#include <QString>
#include <QStringList>

#include <optional>

namespace vn
{

// The job's code as the editor submits it: trailing line breaks and blanks
// removed, ";" appended when it does not end in one, quoted as a literal.
QString JobCodeLiteral(const QString &what);

// The date and time formats in which the editor shows a next date: what
// is typed back is read with the same mask.
struct TvnJobDateFormat
{
    QString Date = QStringLiteral("yyyy/MM/dd");
    QString Time = QStringLiteral("HH:mm:ss");
};

// A new job: the submission block, which prints the job number through
// DBMS_OUTPUT. An empty next date or interval is NULL.
struct TvnJobSubmit
{
    QString What;
    QString NextDate;
    QString Interval;
    bool NoParse = false;
    TvnJobDateFormat Format;
};
QStringList JobSubmitBlock(const TvnJobSubmit &job);

// An existing job: one block per changed value, in the order broken, next
// date, interval, code. `number` is passed as the editor shows it.
struct TvnJobChange
{
    std::optional<bool> Broken;
    std::optional<QString> NextDate;
    std::optional<QString> Interval;
    std::optional<QString> What;
    TvnJobDateFormat Format;
};
QStringList JobChangeBlocks(const QString &number, const TvnJobChange &change);

// "BEGIN DBMS_JOB.<call>(<number><rest>); END;" for the list's commands.
QString JobCall(const QString &call, const QString &number, const QString &rest = {});

// The recycle bin's list query: the whole bin for a DBA, else the user's.
QString RecycleBinQuery(bool dba);
// FLASHBACK TABLE of one dropped table by its recycle-bin name, which is
// always quoted: of two dropped versions the one chosen comes back.
QString FlashbackTableStatement(const QString &owner, const QString &binName);
// PURGE TABLE or PURGE INDEX of one entry by its recycle-bin name, which is
// always quoted (BIN$ names hold characters that need it).
QString PurgeStatement(bool table, const QString &owner, const QString &binName);

} // namespace vn
