/*
 * Scans SQL text for bind markers, the text after the first FROM and the first ORDER keyword, and
 * runs the query datasets built on that scan. A change of text or bind mode rescans into a fresh
 * parameter collection that inherits the old values. InternalPrepare then prepares the processed
 * text, binds the parameters and picks the result statement: the statement itself, or a cursor
 * that a block opened into a parameter. A master data link reopens the query with the master's
 * field values, and nested datasets registered by key read its cursor parameters. Provider
 * operations copy parameters in and out by name.
 */
#include "access/odoraQuery.h"

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoramsg.h"
#include "access/odoraNested.h"
#include "sqlscan/vnsqlscan.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace vn::access
{

namespace
{
// Only tab, LF, CR and space count as blanks; any other character is neither a blank nor a
// separator to the scan.
bool isSqlBlank(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\r' || c == u' ';
}

// Beyond ASCII, any letter or number is accepted, and so is every code point at or above U+3000,
// letter or not.
bool isSqlNameChar(QChar c)
{
    if (c == u'#' || c == u'$' || c == u'_')
        return true;
    if (c.unicode() < 0x80)
        return c.isLetterOrNumber();
    return c.isLetterOrNumber() || c.unicode() >= 0x3000;
}

// Near the end of the text, mid returns fewer characters than the word, so the comparison fails.
// No boundary on the left is checked here; callers test the preceding character.
bool keywordAt(const QString &t, qsizetype i, QLatin1StringView word)
{
    return t.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

TOCISQLScan OCIScanSQL(TOciParams *params, const QString &text, bool createParams, bool byName)
{
    TOCISQLScan r;
    QString out = text;
    const qsizetype n = text.size();
    int depth = 0;
    qsizetype tableStart = -1, tableEnd = -1;
    bool fromSeen = false;
    // Reads past the end as NUL, so look-ahead needs no bounds checks.
    auto at = [&](qsizetype i) { return i < n ? text[i] : QChar(u'\0'); };
    // The end is set once, only after a start was found, and never before that start.
    auto endTable = [&](qsizetype i) {
        if (tableStart >= 0 && tableEnd < 0 && i >= tableStart)
            tableEnd = i;
    };
    // Literals (q-quotes too), quoted names and comments as the server reads
    // them: nothing inside one is a bind, a keyword or a table's end.
    const QList<sqlscan::TPiece> pieces = sqlscan::Pieces(text);
    qsizetype next = 0;
    for (qsizetype i = 0; i < n; ++i) {
        while (next < pieces.size() && pieces[next].end <= i)
            ++next;
        // A whole literal, quoted name or comment is skipped in one step, and the loop resumes
        // after its end.
        if (next < pieces.size() && pieces[next].kind != sqlscan::TPieceKind::Code) {
            const sqlscan::TPiece &p = pieces[next];
            if (p.kind == sqlscan::TPieceKind::QuotedName) {
                // A quoted table name at depth 0 ends at its closing quote unless a "." follows.
                // For from "S"."T", "S" does not end the name, but "T" does.
                if (depth == 0 && tableStart >= 0 && tableEnd < 0 && text[tableStart] == u'"' &&
                    at(p.end) != u'.')
                    endTable(p.end - 1);
            } else if (p.kind != sqlscan::TPieceKind::Literal) {
                // CRs inside comments and other non-literal pieces become blanks; literals keep
                // theirs.
                for (qsizetype k = p.start; k < p.end; ++k)
                    if (text[k] == u'\r')
                        out[k] = u' ';
            }
            i = p.end - 1;
            continue;
        }
        const QChar c = text[i];
        if (c == u'\r')
            out[i] = u' ';
        // Depth counts parentheses, so keywords, commas and blanks inside a subquery or call are
        // ignored.
        if (c == u'(') {
            ++depth;
            continue;
        }
        if (c == u')') {
            --depth;
            // A table given as a parenthesized subquery ends at its matching close parenthesis.
            if (depth == 0 && tableStart >= 0 && tableEnd < 0 && text[tableStart] == u'(')
                endTable(i);
            continue;
        }
        // A blank or comma at depth 0 ends the table name. In "from emp e", the blank after "emp"
        // ends it, giving "emp".
        if (depth == 0 && (isSqlBlank(c) || c == u',')) {
            if (tableStart >= 0 && i > tableStart)
                endTable(i - 1);
            continue;
        }
        // Keywords are recognized only at depth 0, never at index 0, and only after a blank,
        // quote, ")", "*" or "/", so "xorder" or a name ending in "from" does not match.
        if (depth == 0 && i > 0) {
            const QChar p = text[i - 1];
            const bool after =
                isSqlBlank(p) || p == u'"' || p == u'\'' || p == u')' || p == u'*' || p == u'/';
            if (after) {
                // The position is 1-based. In "select * from t order by x", "order" starts at
                // index 16, so orderByPos is 17.
                if (r.orderByPos < 0 && keywordAt(text, i, QLatin1StringView("order"))) {
                    const QChar f = at(i + 5);
                    if (f == u'\0' || isSqlBlank(f))
                        r.orderByPos = int(i) + 1;
                }
                // Only the first FROM counts. The table starts at the first non-blank after it;
                // when nothing follows, there is no table. Adding 3 moves past the keyword.
                if (!fromSeen && keywordAt(text, i, QLatin1StringView("from"))) {
                    const QChar f = at(i + 4);
                    if (f == u'\0' || isSqlBlank(f) || f == u'"' || f == u'(') {
                        fromSeen = true;
                        qsizetype s = i + 4;
                        while (s < n && isSqlBlank(text[s]))
                            ++s;
                        if (s < n)
                            tableStart = s;
                        i += 3;
                        continue;
                    }
                }
            }
        }
        // A ":" followed by "=" is a PL/SQL assignment, not a marker.
        if (c == u':' && at(i + 1) != u'=') {
            QString name;
            bool caseSensitive = false;
            qsizetype j = i + 1;
            // A quoted name runs to the next quote and keeps its case; an unterminated quote takes
            // the rest of the text. An unquoted name is upper-cased, so ":emp_id" gives "EMP_ID".
            if (at(j) == u'"') {
                const qsizetype e = text.indexOf(u'"', j + 1);
                const qsizetype end = e < 0 ? n : e;
                name = text.mid(j + 1, end - j - 1);
                caseSensitive = true;
                j = e < 0 ? n : e + 1;
            } else {
                while (j < n && isSqlNameChar(text[j]))
                    ++j;
                name = text.mid(i + 1, j - i - 1).toUpper();
            }
            // A ":" with no name character after it yields an empty name and adds nothing.
            if (!name.isEmpty() && createParams && params) {
                bool exists = false;
                // By name, a marker repeating a name with the same case sensitivity adds nothing;
                // by number, every marker adds its own parameter.
                if (byName) {
                    for (int k = 0; k < params->Count(); ++k) {
                        TOciParam *p = params->Items(k);
                        if (p->Name() == name && p->IsCaseSensitive() == caseSensitive)
                            exists = true;
                    }
                }
                if (!exists) {
                    TOciParam *p = params->Add();
                    p->SetName(name);
                    p->SetIsCaseSensitive(caseSensitive);
                }
            }
            // Resumes after the name so that its characters are not scanned again.
            i = j - 1;
            continue;
        }
    }
    // A table name that no separator closed runs to the end of the text.
    if (tableStart >= 0 && tableEnd < 0)
        tableEnd = n - 1;
    if (tableStart >= 0)
        r.tableName = text.mid(tableStart, tableEnd - tableStart + 1);
    r.processed = out;
    return r;
}

// ---------------------------------------------------------------------------
// TOCICustomQuery

TOCICustomQuery::TOCICustomQuery()
    : m_params(std::make_unique<TOciParams>(this)), m_ownUpdate(std::make_unique<TOCIUpdateSQL>())
{
    // GetUpdateObject falls back to this own update object when the base gives none.
    m_ownUpdate->SetDataSet(this);
    m_dataLink = std::make_unique<TOCIQueryDataLink>(this);
}

TOCICustomQuery::~TOCICustomQuery()
{
    // Detaching from the master first stops master events from calling MasterChanged during
    // teardown.
    m_dataLink->SetDataSource(nullptr);
    // A destructor cannot raise, so a disconnect failure goes to the layer's exception handler.
    try {
        Disconnect();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    }
    // Nested datasets reading our cursors lose their source.
    while (!m_nested.empty())
        m_nested.begin()->second->SetParamDataSet(nullptr);
    m_ownUpdate->SetDataSet(nullptr);
}

// ---------------------------------------------------------------------------
// TOCIQueryDataLink

TOCIQueryDataLink::TOCIQueryDataLink(TOCICustomQuery *query)
    : db::TDetailDataLink(query), m_query(query)
{
}

void TOCIQueryDataLink::ActiveChanged()
{
    if (m_query->Active())
        m_query->MasterChanged();
}

void TOCIQueryDataLink::RecordChanged(db::TField *field)
{
    // An edit of one master field does not move the master.
    if (!field && m_query->Active())
        m_query->MasterChanged();
}

void TOCIQueryDataLink::CheckBrowseMode()
{
    if (m_query->Active())
        m_query->CheckBrowseMode();
}

QVariant TOCICustomQuery::booleanValue(bool value) const
{
    // The const_cast is needed because DataFormat() is only offered non-const.
    return const_cast<TOCICustomQuery *>(this)->DataFormat().GetOBoolValue(value);
}

TOCIUpdateObject *TOCICustomQuery::GetUpdateObject() const
{
    TOCIUpdateObject *u = TOCIStatementDataSet::GetUpdateObject();
    return u ? u : m_ownUpdate.get();
}

db::TUpdateMode TOCICustomQuery::UpdateMode() const
{
    return GetUpdateObject()->UpdateMode();
}

void TOCICustomQuery::SetUpdateMode(db::TUpdateMode mode)
{
    GetUpdateObject()->SetUpdateMode(mode);
}

void TOCICustomQuery::SetSQL(const QStringList &lines)
{
    // The same lines skip the rescan only once a processed text exists, so setting the text before
    // the first scan still scans it.
    if (lines == m_sql && !m_processedSQL.isEmpty())
        return;
    m_sql = lines;
    SQLChanged();
}

void TOCICustomQuery::SetSQLText(const QString &text)
{
    QString t = text;
    // CRLF becomes LF before splitting, so no line keeps a trailing CR; a lone CR stays in its
    // line.
    t.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    SetSQL(t.split(u'\n'));
}

void TOCICustomQuery::SetParamBindMode(TOCIParamBindMode mode)
{
    if (mode == m_params->ParamBindMode)
        return;
    m_params->ParamBindMode = mode;
    // Rescans because the bind mode decides whether repeated names share one parameter.
    SQLChanged();
}

void TOCICustomQuery::SQLChanged()
{
    // Loaded scans once, when the text and the bind mode are both known.
    if (m_parsing)
        return;
    // While loading, the scan is deferred and Loaded replays it once.
    if (Loading()) {
        m_sqlChangedWhileLoading = true;
        return;
    }
    // The prepared statement belongs to the old text, so it is dropped before the text changes.
    Disconnect();
    // m_parsing makes a nested SQLChanged call during the rescan return at once; the rollback
    // clears it even on an exception.
    const QScopedValueRollback parsing(m_parsing, true);
    if (ParamCheck) {
        auto fresh = std::make_unique<TOciParams>(this);
        fresh->ParamBindMode = m_params->ParamBindMode;
        const TOCISQLScan scan =
            OCIScanSQL(fresh.get(), GetSQLText(), true, m_params->ParamBindMode == pbByName);
        m_processedSQL = scan.processed;
        m_tableName = scan.tableName;
        m_orderByPos = scan.orderByPos;
        // Values of same-named parameters carry over from the old collection. m_masterParams is
        // cleared because it points into the collection being replaced.
        fresh->AssignValues(*m_params);
        m_masterParams.clear();
        m_params = std::move(fresh);
    } else {
        // Without ParamCheck, only CRs are removed; parameters, table name and ORDER position keep
        // their earlier values.
        m_processedSQL = GetSQLText().remove(u'\r');
    }
    DataEvent(db::dePropertyChange);
}

// The ORDER BY position is measured in the prepared text, so the text is cut
// in that same text.
int TOCICustomQuery::CountRecordsExact()
{
    // Counts through a separate forward-only query on the same database, leaving this query's
    // cursor untouched.
    TOCIQuery count;
    count.SetDatabaseName(DatabaseName());
    count.SetUnidirectional(true);
    QString body = m_processedSQL;
    // Cuts the text just before ORDER: with orderByPos 17, the first 16 characters are kept.
    if (m_orderByPos > 0)
        body = body.left(m_orderByPos - 1);
    count.SetParamBindMode(ParamBindMode());
    count.SetSQL({QStringLiteral("select count(*) from ("), body, QStringLiteral(")")});
    // Values are copied by name, or by position under pbByNumber, up to the shorter collection.
    for (int i = 0; i < count.Params().Count() && i < m_params->Count(); ++i) {
        TOciParam *p = count.Params().Items(i);
        TOciParam *src =
            ParamBindMode() == pbByName ? m_params->FindParam(p->Name()) : m_params->Items(i);
        if (src)
            p->Assign(*src);
    }
    count.FetchParams().SetFetchExact(1);
    count.Open();
    // The count query returns one row with one column.
    return count.Fields()[0]->AsInteger();
}

db::TDataSource *TOCICustomQuery::DataSource() const
{
    return m_dataLink->DataSource();
}

void TOCICustomQuery::SetDataSource(db::TDataSource *source)
{
    // Raises a database error when the new source links back to this query, which would make a
    // cycle.
    if (source && IsLinkedTo(source))
        db::DatabaseError(QStringLiteral("データ間の循環参照は許されません"), Name);
    m_dataLink->SetDataSource(source);
}

void TOCICustomQuery::SetMasterParams()
{
    db::TDataSet *master = m_dataLink->DataSet();
    if (!master || !master->Active())
        return;
    for (int i = 0; i < m_params->Count(); ++i) {
        TOciParam *p = m_params->Items(i);
        const bool follows =
            std::find(m_masterParams.begin(), m_masterParams.end(), p) != m_masterParams.end();
        // A parameter bound with its own value keeps it; one that already follows the master is
        // refreshed on every call.
        if (p->Bound() && !follows)
            continue;
        db::TField *f = master->FindField(p->Name());
        if (!f)
            continue;
        // Master values are input parameters, whatever direction the parameter had.
        p->SetOParamType(odIn);
        p->AssignFieldValue(*f, f->Value(), 0);
        if (!follows)
            m_masterParams.push_back(p);
    }
}

// Reopens only an active query, and not while the master is in dsSetKey; the controls stay
// disabled across Close and Open.
void TOCICustomQuery::MasterChanged()
{
    if (!Active())
        return;
    db::TDataSet *master = m_dataLink->DataSet();
    if (!master || !master->Active() || master->State() == db::dsSetKey)
        return;
    const TOCIControlsDisabled disabled(this);
    Close();
    Open();
}

// The first cursor parameter that no nested dataset reads.
TOciParam *TOCICustomQuery::cursorParam() const
{
    for (int i = 0; i < m_params->Count(); ++i)
        if (m_params->Items(i)->ODataType() == otCursor && !m_nested.count(ParamKey(i)))
            return m_params->Items(i);
    return nullptr;
}

QString TOCICustomQuery::ParamKey(int index) const
{
    // Under pbByNumber the key is the index as text, so parameter 2 has key "2".
    return ParamBindMode() == pbByName ? m_params->Items(index)->Name() : QString::number(index);
}

TOciParam *TOCICustomQuery::ParamOfKey(const QString &key) const
{
    for (int i = 0; i < m_params->Count(); ++i)
        if (ParamKey(i) == key)
            return m_params->Items(i);
    return nullptr;
}

TOCINestedDataSet *TOCICustomQuery::NestedDataSetOf(const QString &key) const
{
    const auto it = m_nested.find(key);
    return it == m_nested.end() ? nullptr : it->second;
}

void TOCICustomQuery::RegisterNested(const QString &key, TOCINestedDataSet *nested)
{
    // A new reader changes which cursor parameter is the query's own result, so the query is
    // disconnected.
    Disconnect();
    m_nested[key] = nested;
}

// Like a reader that comes, one that goes changes which cursor is the
// query's own result: the query is disconnected either way.
void TOCICustomQuery::UnregisterNested(TOCINestedDataSet *nested)
{
    // erase_if returns how many entries were removed; the query disconnects only when one was.
    if (std::erase_if(m_nested, [nested](const auto &item) { return item.second == nested; }))
        Disconnect();
}

// Nested datasets read cursor handles that the next run of the block
// replaces: they let go of them (unprepare) before it and take the new
// ones after it.
void TOCICustomQuery::SetNestedActive(bool value)
{
    if (m_nested.empty())
        return;
    // While busy, nested datasets opened here take their cursors without running the query again.
    const QScopedValueRollback busy(m_nestedBusy, true);
    // A copy is walked because nested datasets can register or unregister themselves, which
    // changes m_nested.
    std::vector<TOCINestedDataSet *> nested;
    for (const auto &item : m_nested)
        nested.push_back(item.second);
    for (TOCINestedDataSet *n : nested) {
        // One that is taking its cursor right now is left to finish.
        if (n->m_inPrepare)
            continue;
        if (value) {
            if (n->State() == db::dsInactive)
                n->Open();
        } else if (n->State() != db::dsOpening) {
            n->Disconnect();
        }
    }
}

void TOCICustomQuery::ExecuteForNested()
{
    // The busy mark keeps the nested datasets that this run fills from triggering another run.
    const QScopedValueRollback busy(m_nestedBusy, true);
    Close();
    Prepare();
    // A block with a cursor result of its own runs when it opens.
    if (Cursor())
        Open();
    else
        Execute(0, 0);
}

void TOCICustomQuery::GetDetailLinkFields(QList<db::TField *> &master,
                                          QList<db::TField *> &detail) const
{
    master.clear();
    detail.clear();
    db::TDataSet *m = m_dataLink->DataSet();
    if (!m)
        return;
    // A master field whose name has no field of this query is listed in master only, so the two
    // lists need not pair by index.
    for (int i = 0; i < m_params->Count(); ++i) {
        db::TField *f = m->FindField(m_params->Items(i)->Name());
        if (!f)
            continue;
        master << f;
        if (db::TField *own = FindField(f->FieldName))
            detail << own;
    }
}

void TOCICustomQuery::ParseParams(TOciParams &params, const QString &text)
{
    // Always by name, so each name gives one parameter.
    OCIScanSQL(&params, text, true, true);
}

void TOCICustomQuery::SetParams(TOciParams &params)
{
    // Copying a collection into itself would first clear it, so that case returns at once.
    if (&params == m_params.get())
        return;
    Close();
    m_params->Clear();
    m_masterParams.clear();
    // Parameters are copied by position into new entries, replacing all of the old ones.
    for (int i = 0; i < params.Count(); ++i)
        m_params->Add()->Assign(*params.Items(i));
}

void TOCICustomQuery::Loaded()
{
    EndLoading();
    // The flag is read and reset in one step, so the deferred scan runs once.
    const bool changed = std::exchange(m_sqlChangedWhileLoading, false);
    if (changed || (!m_sql.isEmpty() && m_processedSQL.isEmpty()))
        SQLChanged();
    TOCIStatementDataSet::Loaded();
}

void TOCICustomQuery::InternalPrepare()
{
    TOCICustomDatabase *d = Database();
    m_statement = std::make_unique<TOCIStatement>(d->Environment());
    m_statement->OwningComponent = ErrorSender();
    FetchParams().ApplyToStatement(m_statement.get());
    // Text set but never scanned, for example after a skipped SQLChanged, is scanned here before
    // preparing.
    if (!m_sql.isEmpty() && m_processedSQL.isEmpty())
        SQLChanged();
    m_statement->Prepare(m_processedSQL);
    BindParams(false);
    const int type = m_statement->StmtType();
    // For statement types 8 and 9, a block with a free cursor parameter runs once here, and the
    // cursor it opens becomes the result statement. Type 1 reads rows from the statement itself;
    // other types give no result handle.
    if (type == 8 || type == 9) {
        if (TOciParam *p = cursorParam()) {
            m_statement->Execute(d->Service(), 1, 0, false);
            m_cursorStatement = TOCIStatement::CreateUsingHandle(
                d->Environment(), static_cast<OCIStmt *>(p->AsHandle()));
            m_cursorStatement->OwningComponent = ErrorSender();
            FetchParams().ApplyToStatement(m_cursorStatement.get());
            m_resultHandle = m_cursorStatement.get();
        }
    } else if (type == 1) {
        m_resultHandle = m_statement.get();
    }
}

void TOCICustomQuery::InternalUnprepare()
{
    TOCIStatementDataSet::InternalUnprepare();
}

void TOCICustomQuery::BindParams(bool executeBlock)
{
    // Master values go into the parameters before they are bound.
    SetMasterParams();
    m_params->Bind(m_statement.get(), true);
    for (int i = 0; i < m_params->Count(); ++i) {
        TOciParam *p = m_params->Items(i);
        // Cursor elements are reset so that each run of the block opens its cursor into a fresh
        // handle.
        if (p->ODataType() == otCursor)
            for (int k = 0; k < p->ArrayLen(); ++k)
                p->Variable().ResetElement(k);
    }
    const int type = m_statement->StmtType();
    if (executeBlock && (type == 8 || type == 9)) {
        m_statement->Execute(Database()->Service(), 1, 0, false);
        // The block opened its cursor into a fresh handle: the result set is
        // that one, not the handle freed above.
        if (m_cursorStatement)
            if (TOciParam *p = cursorParam())
                m_cursorStatement->Handle = p->AsHandle();
    }
}

void TOCICustomQuery::UnbindParams()
{
    // Unbinding is skipped when no statement was prepared.
    if (m_statement)
        m_params->Bind(m_statement.get(), false);
}

// ---------------------------------------------------------------------------
// TvnOraQuery

std::unique_ptr<db::TParams> TOCICustomQuery::PSGetParams() const
{
    auto out = std::make_unique<db::TParams>();
    for (int i = 0; i < m_params->Count(); ++i) {
        TOciParam *p = m_params->Items(i);
        // Type and direction start unknown; AssignTo fills them from this parameter.
        p->AssignTo(out->CreateParam(db::ftUnknown, p->Name(), db::ptUnknown));
    }
    return out;
}

void TOCICustomQuery::PSSetParams(const db::TParams &params)
{
    // An empty list leaves the query open. Otherwise the query is closed, and names it does not
    // have are ignored.
    if (params.Count() == 0)
        return;
    Close();
    for (int i = 0; i < params.Count(); ++i) {
        const db::TParam &source = params.Items(i);
        if (TOciParam *target = FindParam(source.Name))
            target->Assign(source);
    }
}

void TOCICustomQuery::PSSetCommandText(const QString &text)
{
    // An empty text leaves the current SQL unchanged.
    if (!text.isEmpty())
        SetSQLText(text);
}

// Lives here because the result set of a provider's statement is a query.
int TOCIDataSet::PSExecuteStatement(const QString &sql, const db::TParams &params,
                                    std::unique_ptr<TOCIQuery> *resultSet)
{
    AttachConnection();
    // The local destructor detaches the connection on every exit, raised errors included.
    struct Detach {
        TOCIDataSet *ds;
        ~Detach() { ds->DetachConnection(); }
    } detach{this};
    auto q = std::make_unique<TOCIQuery>();
    q->SetDatabaseName(DatabaseName());
    q->SetTransactionManager(TransactionManager());
    q->SetSQLText(sql);
    for (int i = 0; i < params.Count(); ++i) {
        const db::TParam &param = params.Items(i);
        if (TOciParam *target = q->FindParam(param.Name))
            target->Assign(param);
    }
    // With a result set wanted, the open query is handed to the caller and -1 is returned;
    // otherwise the count of processed rows is returned.
    if (resultSet) {
        q->Open();
        *resultSet = std::move(q);
        return -1;
    }
    q->ExecSQL();
    return q->RowsProcessed;
}

TvnOraQuery::TvnOraQuery()
{
    DataFormat().SetStrsTrim(false);
    DataFormat().SetEnableLongString(true);
    DataFormat().SetEnableNumber(true);
    DataFormat().SetEnableFixedString(true);
    SetUpdateMode(db::upWhereAll);
    SetUnidirectional(true);
}

QString TvnOraQuery::GetSQLText()
{
    // Joined by LF as an editor holds them: a literal or a name that spans
    // lines must not gain a CR its text never had.
    return OCICleanSQLText(SQL().join(u'\n'));
}

} // namespace vn::access
