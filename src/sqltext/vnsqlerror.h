#pragma once

// Places an Oracle error in the editor text of the statement that caused it.
// Dictionary questions go through TvnSQLDictionary, so that the placement can
// be decided without a server and the questions run on any query component.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace vn {

namespace access {
class TvnOraQuery;
}

class TvnMemo;

// What the locator asks of the data dictionary.
class TvnSQLDictionary
{
public:
    virtual ~TvnSQLDictionary() = default;
    // Whether name is a table, view or synonym of owner that the user can
    // see. For a name written without an owner (ownerGiven false) a public
    // synonym counts as well. Dictionary errors are thrown to the caller.
    virtual bool ObjectExists(const QString &owner, const QString &name, bool ownerGiven) = 0;
};

// The dictionary through a query: runner(sql, bind name/value pairs) runs the
// statement with the values bound and answers whether it returned a row.
class TvnQueryDictionary : public TvnSQLDictionary
{
public:
    using Bind = QPair<QString, QString>;
    using Runner = std::function<bool(const QString &sql, const QList<Bind> &binds)>;

    // Tables first, as the error's own wording suggests.
    static const QString TablesSQL;
    // Then views, synonyms and materialized views of the owner ...
    static const QString ObjectsSQL;
    // ... or, for a name without an owner, also public synonyms.
    static const QString ObjectsOrPublicSQL;

    explicit TvnQueryDictionary(Runner runner) : m_runner(std::move(runner)) {}
    bool ObjectExists(const QString &owner, const QString &name, bool ownerGiven) override;

private:
    Runner m_runner;
};

// A runner on a query component of an open connection: the statement text is
// replaced, the values are bound by name as strings with parameter checking
// on, and the query is closed again after the first fetch. Errors of the
// server are thrown to the caller.
TvnQueryDictionary::Runner OraQueryRunner(access::TvnOraQuery &query);

// Where the error goes in the editor.
struct TvnErrorPlace
{
    enum Kind {
        Keep,              // the selection stays as it is
        Rows,              // rows first..last are selected
        RowsUnlessSelected, // the rows, unless text is selected already
        Text,              // length characters from (row, column)
    };
    Kind kind = Keep;
    int row = -1;
    int column = -1;
    int length = 0;
};

// The decision alone: lines holds every row of the editor (rows beyond it are
// ignored), first..last the statement's rows.
//  - ORA-00904: the identifier between the first two ":" (quotes removed) as
//    a whole word in the rows, else the rows.
//  - ORA-00942: the first table of the statement (parsed leniently, comments
//    left out) that the dictionary does not know, as written, as a whole
//    word; names over a database link ("@") are not asked. A statement the
//    parser refuses selects the rows unless a missing table is found.
//  - anything else: the rows unless text is selected.
TvnErrorPlace FindSQLErrorPlace(const QStringList &lines, int first, int last,
                                const QString &errorText, const QString &defaultOwner,
                                TvnSQLDictionary &dictionary);

// Selects in the editor what FindSQLErrorPlace decides for its rows.
void LocateSQLError(TvnMemo *editor, TvnSQLDictionary &dictionary, const QString &defaultOwner,
                    int firstRow, int lastRow, const QString &errorText);

// The same with the dictionary read through query, which is left holding the
// tables query so that its parameters read as the locator's own.
void LocateSQLError(TvnMemo *editor, access::TvnOraQuery &query, const QString &defaultOwner,
                    int firstRow, int lastRow, const QString &errorText);

} // namespace vn
