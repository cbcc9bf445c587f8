#include "common/vnsubsettings.h"

#include <QSet>

#include <mutex>

namespace vn {

namespace {

std::mutex &readersMutex()
{
    static std::mutex m;
    return m;
}

SubSettingsReaders &readers()
{
    static SubSettingsReaders r;
    return r;
}

// Words that the SQL language itself reserves: an identifier spelled like one
// of them only works quoted. Used until the settings unit installs its table.
bool isLanguageReservedWord(const QString &word)
{
    static const QSet<QString> words = {
        u"ACCESS"_qs,    u"ADD"_qs,        u"ALL"_qs,       u"ALTER"_qs,     u"AND"_qs,
        u"ANY"_qs,       u"AS"_qs,         u"ASC"_qs,       u"AUDIT"_qs,     u"BETWEEN"_qs,
        u"BY"_qs,        u"CHAR"_qs,       u"CHECK"_qs,     u"CLUSTER"_qs,   u"COLUMN"_qs,
        u"COMMENT"_qs,   u"COMPRESS"_qs,   u"CONNECT"_qs,   u"CREATE"_qs,    u"CURRENT"_qs,
        u"DATE"_qs,      u"DECIMAL"_qs,    u"DEFAULT"_qs,   u"DELETE"_qs,    u"DESC"_qs,
        u"DISTINCT"_qs,  u"DROP"_qs,       u"ELSE"_qs,      u"EXCLUSIVE"_qs, u"EXISTS"_qs,
        u"FILE"_qs,      u"FLOAT"_qs,      u"FOR"_qs,       u"FROM"_qs,      u"GRANT"_qs,
        u"GROUP"_qs,     u"HAVING"_qs,     u"IDENTIFIED"_qs, u"IMMEDIATE"_qs, u"IN"_qs,
        u"INCREMENT"_qs, u"INDEX"_qs,      u"INITIAL"_qs,   u"INSERT"_qs,    u"INTEGER"_qs,
        u"INTERSECT"_qs, u"INTO"_qs,       u"IS"_qs,        u"LEVEL"_qs,     u"LIKE"_qs,
        u"LOCK"_qs,      u"LONG"_qs,       u"MAXEXTENTS"_qs, u"MINUS"_qs,    u"MLSLABEL"_qs,
        u"MODE"_qs,      u"MODIFY"_qs,     u"NOAUDIT"_qs,   u"NOCOMPRESS"_qs, u"NOT"_qs,
        u"NOWAIT"_qs,    u"NULL"_qs,       u"NUMBER"_qs,    u"OF"_qs,        u"OFFLINE"_qs,
        u"ON"_qs,        u"ONLINE"_qs,     u"OPTION"_qs,    u"OR"_qs,        u"ORDER"_qs,
        u"PCTFREE"_qs,   u"PRIOR"_qs,      u"PRIVILEGES"_qs, u"PUBLIC"_qs,   u"RAW"_qs,
        u"RENAME"_qs,    u"RESOURCE"_qs,   u"REVOKE"_qs,    u"ROW"_qs,       u"ROWID"_qs,
        u"ROWNUM"_qs,    u"ROWS"_qs,       u"SELECT"_qs,    u"SESSION"_qs,   u"SET"_qs,
        u"SHARE"_qs,     u"SIZE"_qs,       u"SMALLINT"_qs,  u"START"_qs,     u"SUCCESSFUL"_qs,
        u"SYNONYM"_qs,   u"SYSDATE"_qs,    u"TABLE"_qs,     u"THEN"_qs,      u"TO"_qs,
        u"TRIGGER"_qs,   u"UID"_qs,        u"UNION"_qs,     u"UNIQUE"_qs,    u"UPDATE"_qs,
        u"USER"_qs,      u"VALIDATE"_qs,   u"VALUES"_qs,    u"VARCHAR"_qs,   u"VARCHAR2"_qs,
        u"VIEW"_qs,      u"WHENEVER"_qs,   u"WHERE"_qs,     u"WITH"_qs,
    };
    return words.contains(word);
}

template <typename T> T copyReader(T SubSettingsReaders::*member)
{
    std::lock_guard lock(readersMutex());
    return readers().*member;
}

} // namespace

bool SubSettings::userLowerName()
{
    auto reader = copyReader(&SubSettingsReaders::userLowerName);
    return reader ? reader() : false;
}

QString SubSettings::tempDir()
{
    auto reader = copyReader(&SubSettingsReaders::tempDir);
    return reader ? reader() : QString();
}

bool SubSettings::nullLine()
{
    auto reader = copyReader(&SubSettingsReaders::nullLine);
    return reader ? reader() : false;
}

bool SubSettings::isReservedWord(const QString &upperWord)
{
    auto reader = copyReader(&SubSettingsReaders::isReserved);
    return reader ? reader(upperWord) : isLanguageReservedWord(upperWord);
}

SubSettingsReaders SubSettings::install(SubSettingsReaders newReaders)
{
    std::lock_guard lock(readersMutex());
    SubSettingsReaders old = std::move(readers());
    readers() = std::move(newReaders);
    return old;
}

} // namespace vn
