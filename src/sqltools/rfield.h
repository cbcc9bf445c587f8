#pragma once

// The statements and clipboard texts of the table and column viewer: its
// dictionary queries by server version, the type text of a column, and the
// names and SELECT, INSERT and UPDATE skeletons it copies. No window here.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace vn::field
{

// The object-kind codes of the table list's items.
inline constexpr int KindTable = 45;
inline constexpr int KindView = 47;
inline constexpr int KindSynonym = 60;

// The tables, views and synonyms of :OWNER, for the kinds shown (at least
// one); empty when none is.
QString TableListSQL(bool tables, bool views, bool synonyms);
// The target of synonym :NAME of :OWNER.
QString SynonymSQL();
// The columns of :OWNER.:NAME with their comments, by server version.
QString ColumnSQL(int serverVersion);
// The primary-key columns of :OWNER.:NAME.
QString PrimaryKeySQL();

// The type text of a column: its type with the size in parentheses (the
// type alone without a size), or "VIRTUAL" for a virtual column.
QString ColumnTypeText(const QString &dataType, const QString &dataLength, const QString &precision,
                       const QString &scale, const QString &charLength, const QString &charUsed,
                       bool isVirtual);

// A column as it is written: a caption "TABLE.COLUMN" of a table with an
// alias becomes alias + "." + the column (the bare column for an empty
// alias); any other caption is quoted whole.
QString ColumnEntry(const QString &caption, const QMap<QString, QString> &aliases);

// The owner before a table name: quoted and with "." unless it is the login
// user's.
QString OwnerPrefix(const QString &owner, const QString &loginUser);

struct TFieldTable
{
    QString name;
    QString alias; // used when several tables are chosen
};

// "SELECT cols FROM tables": the columns (already written entries) or "*".
QString SelectSkeleton(const QString &ownerPrefix, const QList<TFieldTable> &tables,
                       const QStringList &columnEntries);
// "INSERT INTO table (cols) VALUES()"; no column list without columns.
QString InsertSkeleton(const QString &ownerPrefix, const QString &table, const QStringList &columns);
// "UPDATE table SET" and one "col= " a line.
QString UpdateSkeleton(const QString &ownerPrefix, const QString &table, const QStringList &columns);

} // namespace vn::field
