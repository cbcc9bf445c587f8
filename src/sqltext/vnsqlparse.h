#pragma once

// A small, forgiving SQL splitter: a character scanner with a clause state,
// not a grammar. It takes one SELECT, INSERT, UPDATE, DELETE or CREATE VIEW
// statement apart into its clauses for the SQL builder, the index adviser,
// code assistance and the error locator.

#include "common/vnlisterror.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace vn {

// A statement the scanner cannot place. Carries the caller's message (empty
// for a lenient parse).
class ESQLParseError : public std::runtime_error
{
public:
    explicit ESQLParseError(const QString &message);
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

struct TvnParseItem
{
    QString name;
    QString value;
};

// A list of name/value pairs. The capacity grows by 4 while below 9, by 16
// from 9 to 64 and by a quarter above.
class TvnParseList
{
public:
    TvnParseList() = default;
    ~TvnParseList() { Clear(); }
    TvnParseList(const TvnParseList &) = default;
    TvnParseList &operator=(const TvnParseList &) = default;

    int Add(const QString &name, const QString &value);
    // Items from index on move up by one; index may be Count (appends).
    void Insert(int index, const QString &name, const QString &value);
    QString GetName(int i) const;
    QString GetValue(int i) const;
    void SetName(int i, const QString &text);
    void SetValue(int i, const QString &text);
    void Clear();

    int Count() const { return int(m_items.size()); }
    int Capacity() const { return m_capacity; }
    const QList<TvnParseItem> &items() const { return m_items; }

private:
    void check(int i) const;
    void grow();

    QList<TvnParseItem> m_items;
    int m_capacity = 0;
};

// Statement kinds of ParseSQL.
enum TvnSQLKind : int {
    sqlNone = 0,
    sqlSelect = 1,
    sqlInsert = 2,
    sqlUpdate = 3,
    sqlDelete = 4,
    sqlCreateView = 5,
};

// Removes REM and REMARK lines at both ends of the list and every comment;
// with cutAtSemicolon, the text from the first ";" outside quotes and
// comments on is dropped as well.
void StripSQLComments(QStringList &lines, bool cutAtSemicolon);

// Splits one statement into its clauses; the lists are appended to. An empty
// message makes the parse lenient: blanks and commas inside parentheses are
// read too (a parenthesised WHERE or HAVING token stays whole), and a
// following SELECT, INSERT, UPDATE or DELETE starts another statement that is
// read into the same lists, as does the text after a "/" line or after the
// ")" that closes a subquery cut off that way. Throws ESQLParseError with the
// message for what it cannot place (UNION, FOR, a comma directly in WHERE
// or HAVING, unbalanced quotes or parentheses, INSERT values not matching
// its columns). The view name is set for CREATE VIEW, else cleared.
int ParseSQL(const QString &sql, TvnParseList &selectItems, TvnParseList &tables,
             TvnParseList &orderBy, QStringList &whereTokens, QStringList &groupBy,
             QStringList &having, const QString &message, QString &viewName);

// A name as the dictionary stores it: a final ";" removed, then unquoted
// when it starts with a double quote, else upper-cased.
QString NormalizeIdentifier(const QString &text);

// Shows a strict parse's error the way the SQL builder reports it: the
// message in a warning box.
void ShowSQLParseError(const ESQLParseError &error);

} // namespace vn
