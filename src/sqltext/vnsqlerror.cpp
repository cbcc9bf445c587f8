/*
 * Finds where an Oracle error reported for a range of editor rows lies in the text and selects it.
 * FindSQLErrorPlace works only on plain row texts. For ORA-00904 it searches for the identifier
 * named in the message. For ORA-00942 it parses the statement, asks a TvnSQLDictionary which of
 * its tables exist and searches for the first missing one. Any other error selects the rows unless
 * something is already selected. LocateSQLError reads the editor's rows, applies the result as
 * caret and selection, and with an Oracle query runs the dictionary lookups through
 * OraQueryRunner.
 */
#include "sqltext/vnsqlerror.h"

#include "access/odoraQuery.h"
#include "common/vnsubtext.h"
#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlparse.h"

namespace vn {

const QString TvnQueryDictionary::TablesSQL = QStringLiteral(
    "SELECT TABLE_NAME FROM ALL_TABLES WHERE OWNER = :OWNER AND TABLE_NAME = :TABLE_NAME");
const QString TvnQueryDictionary::ObjectsSQL = QStringLiteral(
    "SELECT OBJECT_NAME FROM ALL_OBJECTS WHERE OWNER = :OWNER AND OBJECT_NAME = :OBJECT_NAME"
    " AND OBJECT_TYPE IN ('TABLE', 'VIEW', 'SYNONYM', 'MATERIALIZED VIEW')");
const QString TvnQueryDictionary::ObjectsOrPublicSQL = QStringLiteral(
    "SELECT OBJECT_NAME FROM ALL_OBJECTS WHERE OWNER IN (:OWNER, 'PUBLIC')"
    " AND OBJECT_NAME = :OBJECT_NAME"
    " AND OBJECT_TYPE IN ('TABLE', 'VIEW', 'SYNONYM', 'MATERIALIZED VIEW')");

// Tables are checked first and other readable objects second. Without an owner in the name,
// objects owned by PUBLIC count too, so public synonyms are found.
bool TvnQueryDictionary::ObjectExists(const QString &owner, const QString &name, bool ownerGiven)
{
    if (m_runner(TablesSQL, {{QStringLiteral("OWNER"), owner},
                             {QStringLiteral("TABLE_NAME"), name}}))
        return true;
    // A view or synonym is no missing table: the statement can read it.
    return m_runner(ownerGiven ? ObjectsSQL : ObjectsOrPublicSQL,
                    {{QStringLiteral("OWNER"), owner}, {QStringLiteral("OBJECT_NAME"), name}});
}

TvnQueryDictionary::Runner OraQueryRunner(access::TvnOraQuery &query)
{
    // The lambda holds the query by reference, so the query must outlive the runner. Each lookup
    // closes the query, sets its text and binds, opens it and reports whether at least one row
    // came back, then closes it again.
    return [&query](const QString &sql, const QList<TvnQueryDictionary::Bind> &binds) {
        query.Close();
        query.ParamCheck = true;
        query.SetSQLText(sql);
        for (const TvnQueryDictionary::Bind &bind : binds)
            query.ParamByName(bind.first)->SetAsString(bind.second);
        query.Open();
        const bool found = !query.Eof();
        query.Close();
        return found;
    };
}

namespace {

// The first whole-word occurrence of word in rows first..last, upper-cased
// or exactly as written.
bool findWord(const QStringList &lines, int first, int last, const QString &word, int &row,
              int &column, bool upper = true)
{
    if (word.isEmpty())
        return false;
    // A hit counts only when each neighbour is a line edge or a delimiter; otherwise the search
    // resumes one character later in the same row. With upper set, only the row is upper-cased, so
    // the word must already be upper case. The caller keeps first..last inside lines.
    for (int r = first; r <= last; ++r) {
        const QString line = upper ? AsciiUpper(lines[r]) : lines[r];
        qsizetype from = 0;
        while ((from = line.indexOf(word, from)) >= 0) {
            const qsizetype end = from + word.size();
            if ((from == 0 || IsMemoDelimiter(line[from - 1]))
                && (end == line.size() || IsMemoDelimiter(line[end]))) {
                row = r;
                column = int(from);
                return true;
            }
            ++from;
        }
    }
    return false;
}

TvnErrorPlace textPlace(int row, int column, qsizetype length)
{
    TvnErrorPlace place;
    place.kind = TvnErrorPlace::Text;
    place.row = row;
    place.column = column;
    place.length = int(length);
    return place;
}

TvnErrorPlace rowsPlace(TvnErrorPlace::Kind kind = TvnErrorPlace::Rows)
{
    TvnErrorPlace place;
    place.kind = kind;
    return place;
}

} // namespace

TvnErrorPlace FindSQLErrorPlace(const QStringList &lines, int first, int last,
                                const QString &errorText, const QString &defaultOwner,
                                TvnSQLDictionary &dictionary)
{
    // If clamping leaves last below first, both branches find nothing and fall back to their row
    // results.
    first = qMax(first, 0);
    last = qMin(last, int(lines.size()) - 1);
    int row = 0;
    int column = 0;

    if (errorText.contains(QLatin1StringView("ORA-00904"))) {
        // Older servers say "invalid column name" without the name: no
        // second ":" gives no identifier, and the rows are selected.
        QString ident;
        // For example, the message ORA-00904: "EMPNO": invalid identifier yields the text between
        // the first two colons. Dropping the quotes, trimming and upper-casing gives EMPNO, which
        // is selected as 5 characters.
        const qsizetype colon = errorText.indexOf(u':');
        const qsizetype colon2 = colon < 0 ? -1 : errorText.indexOf(u':', colon + 1);
        if (colon2 > colon)
            ident = errorText.mid(colon + 1, colon2 - colon - 1);
        ident = AsciiUpper(TrimBlanks(ident.remove(u'"')));
        if (findWord(lines, first, last, ident, row, column))
            return textPlace(row, column, ident.size());
        return rowsPlace();
    }

    if (errorText.contains(QLatin1StringView("ORA-00942"))) {
        TvnErrorPlace place;
        // qMax keeps the count at zero for an empty range instead of negative.
        QStringList statement = lines.mid(first, qMax(0, last - first + 1));
        // A name in a comment is no table of the statement.
        StripSQLComments(statement, false);
        TvnParseList selectItems, tables, orderBy;
        QStringList where, groupBy, having;
        QString viewName;
        // When parsing succeeds and no missing table is found, the default-constructed place is
        // returned. After a parse error it asks for the rows, and any tables gathered are still
        // checked.
        try {
            ParseSQL(statement.join(u'\n'), selectItems, tables, orderBy, where, groupBy, having,
                     QString(), viewName);
        } catch (const ESQLParseError &) {
            place = rowsPlace();
        }
        for (const TvnParseItem &table : tables.items()) {
            const QString &name = table.name;
            if (name.contains(u'@'))
                continue; // a remote name cannot be checked here
            // For example, SCOTT.EMP gives owner SCOTT and object EMP, and ObjectsSQL is used. A
            // bare EMP takes defaultOwner as given, without normalising it.
            const qsizetype dot = name.indexOf(u'.');
            const bool ownerGiven = dot >= 0;
            const QString owner = ownerGiven ? NormalizeIdentifier(name.left(dot)) : defaultOwner;
            const QString object = NormalizeIdentifier(ownerGiven ? name.mid(dot + 1) : name);
            if (dictionary.ObjectExists(owner, object, ownerGiven))
                continue;
            // Quoted names differ by case: the name as written comes first,
            // so that "Emp" does not select an earlier "EMP".
            if (findWord(lines, first, last, name, row, column, false)
                || findWord(lines, first, last, AsciiUpper(name), row, column))
                return textPlace(row, column, name.size());
        }
        return place;
    }

    return rowsPlace(TvnErrorPlace::RowsUnlessSelected);
}

// Editor rows become list indexes one to one, so firstRow and lastRow are editor rows. A Text
// place is applied by moving the caret and then selecting the hit's length forward from it.
void LocateSQLError(TvnMemo *editor, TvnSQLDictionary &dictionary, const QString &defaultOwner,
                    int firstRow, int lastRow, const QString &errorText)
{
    QStringList lines;
    const int count = editor->rowCount();
    for (int r = 0; r < count; ++r)
        lines.append(editor->rowText(r));
    const TvnErrorPlace place =
        FindSQLErrorPlace(lines, firstRow, lastRow, errorText, defaultOwner, dictionary);
    switch (place.kind) {
    case TvnErrorPlace::Keep:
        break;
    // An existing selection is kept, since the error may refer to the text the user selected.
    case TvnErrorPlace::RowsUnlessSelected:
        if (editor->hasAnySelection())
            break;
        [[fallthrough]];
    case TvnErrorPlace::Rows:
        editor->SelectRange(firstRow, lastRow);
        break;
    case TvnErrorPlace::Text:
        editor->SetCaretPos(place.row, place.column);
        editor->selectForward(place.length);
        break;
    }
}

void LocateSQLError(TvnMemo *editor, access::TvnOraQuery &query, const QString &defaultOwner,
                    int firstRow, int lastRow, const QString &errorText)
{
    TvnQueryDictionary dictionary(OraQueryRunner(query));
    LocateSQLError(editor, dictionary, defaultOwner, firstRow, lastRow, errorText);
    // Afterwards the query is left closed with TablesSQL as its text, whatever the last lookup
    // ran, unless its text already is TablesSQL.
    if (query.SQL().join(u'\n') != TvnQueryDictionary::TablesSQL) {
        query.Close();
        query.ParamCheck = true;
        query.SetSQLText(TvnQueryDictionary::TablesSQL);
    }
}

} // namespace vn
