/*
 * A dataset that reads the rows of a cursor, taken either from a query's cursor parameter, by key,
 * or from a cursor column of a master dataset. Setting one source clears the other. With a
 * parameter it registers with the query, borrows its database settings and runs the query unless
 * the query is already running for its readers. With a column, a private data source and link
 * follow the master, and moves of the master reopen the rows for its new current row. Over a
 * bidirectional master the fetched rows go back into the master row on unbind and are picked up
 * again on the next prepare.
 */
#include "access/odoraNested.h"

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraWrapper.h"

#include <QScopedValueRollback>

namespace vn::access
{

namespace
{
// Message that NoSource reports whenever the cursor source is missing or unusable.
const char *const kNoSource = "内部エラー($186)";
// ORA-01002: the cursor was fetched out of sequence (its master moved on).
constexpr int kFetchOutOfSequence = 1002;
} // namespace

// Follows the master of a cursor column: every move of the master shows
// the nested rows of its new current row.
class TOCINestedDataSet::MasterLink : public db::TDataLink
{
public:
    explicit MasterLink(TOCINestedDataSet *nested) : m_nested(nested) {}

protected:
    // Activation and data changes always reopen. A scroll passes true, so MasterChanged can skip
    // the reopen when the master row has not moved.
    void ActiveChanged() override { m_nested->MasterChanged(); }
    void DataSetChanged() override { m_nested->MasterChanged(); }
    void DataSetScrolled(int) override { m_nested->MasterChanged(true); }

private:
    TOCINestedDataSet *m_nested;
};

TOCINestedDataSet::TOCINestedDataSet() = default;

TOCINestedDataSet::~TOCINestedDataSet()
{
    // Disconnect errors are passed to OCIHandleException rather than left to escape the
    // destructor. The dataset then detaches from its query and its master.
    try {
        Disconnect();
    } catch (const std::exception &e) {
        OCIHandleException(e);
    }
    if (m_paramDataSet)
        m_paramDataSet->UnregisterNested(this);
    if (m_masterLink)
        m_masterLink->SetDataSource(nullptr);
}

void TOCINestedDataSet::NoSource() const
{
    Error(kNoSource);
}

void TOCINestedDataSet::SetParamDataSet(TOCICustomQuery *query)
{
    SetSource(query, m_paramName, nullptr);
}

void TOCINestedDataSet::SetParamName(const QString &name)
{
    SetSource(m_paramDataSet, name, nullptr);
}

void TOCINestedDataSet::SetDataSetField(db::TDataSetField *field)
{
    SetSource(nullptr, QString(), field);
}

// Either source clears the other.
void TOCINestedDataSet::SetSource(TOCICustomQuery *query, const QString &name,
                                  db::TDataSetField *field)
{
    // Nothing changes when all three already match, which avoids a needless Close.
    if (query == m_paramDataSet && name == m_paramName && field == m_dataSetField)
        return;
    // Closed before switching, so rows of the old source are never shown under the new one.
    Close();
    if (m_paramDataSet)
        m_paramDataSet->UnregisterNested(this);
    m_paramDataSet = query;
    m_paramName = name;
    m_dataSetField = field;
    // The name is kept so that CurrentField can look the field up again in the master.
    m_fieldName = field ? field->FieldName : QString();
    Reregister();
}

void TOCINestedDataSet::Assign(TOciParam &param)
{
    TOCICustomQuery *query = nullptr;
    QString key;
    TOciParams *collection = param.Collection();
    // Only a parameter whose collection is owned by a TOCICustomQuery gives a source. Otherwise
    // the query is null and the key empty, which clears the parameter source.
    if (auto *q = collection ? dynamic_cast<TOCICustomQuery *>(collection->Owner()) : nullptr) {
        query = q;
        key = q->ParamKey(param.Index());
    }
    SetParamDataSet(query);
    SetParamName(key);
}

void TOCINestedDataSet::Assign(db::TDataSetField &field)
{
    SetDataSetField(&field);
}

// The query keeps its readers by key; a query that gains one lets go of
// its cursors (it is disconnected) and lends its connection settings.
void TOCINestedDataSet::Reregister()
{
    // The link is detached first so that master events during re-registration do not reach this
    // dataset.
    if (m_masterLink)
        m_masterLink->SetDataSource(nullptr);
    // A parameter source with an empty name is not registered.
    if (m_paramDataSet && !m_paramName.isEmpty()) {
        m_paramDataSet->RegisterNested(m_paramName, this);
        SetTransactionManager(m_paramDataSet->TransactionManager());
        SetDatabaseNameValue(m_paramDataSet->DatabaseName());
        SetDatabase(FindDatabase(m_paramDataSet->DatabaseName()));
    }
    if (m_dataSetField) {
        // Source and link are created once and then reused on each re-registration.
        if (!m_masterSource)
            m_masterSource = std::make_unique<db::TDataSource>();
        if (!m_masterLink)
            m_masterLink = std::make_unique<MasterLink>(this);
        m_masterSource->SetDataSet(m_dataSetField->DataSet());
        m_masterLink->SetDataSource(m_masterSource.get());
        // Connection settings are borrowed only when the master is a TOCIStatementDataSet.
        if (auto *master = ColumnMaster()) {
            SetTransactionManager(master->TransactionManager());
            SetDatabaseNameValue(master->DatabaseName());
            SetDatabase(FindDatabase(master->DatabaseName()));
        }
    }
}

TOCIStatementDataSet *TOCINestedDataSet::ColumnMaster() const
{
    return m_dataSetField && m_masterSource
               ? dynamic_cast<TOCIStatementDataSet *>(m_masterSource->DataSet())
               : nullptr;
}

db::TDataSetField *TOCINestedDataSet::CurrentField() const
{
    db::TDataSet *master = m_dataSetField && m_masterSource ? m_masterSource->DataSet() : nullptr;
    // The field is found by its saved name in the master, not through the stored pointer.
    return master ? dynamic_cast<db::TDataSetField *>(master->FindField(m_fieldName)) : nullptr;
}

db::TDataSetField *TOCINestedDataSet::DataSetField() const
{
    // A field of no dataset has no master to lose it.
    if (m_dataSetField && (!m_masterSource || !m_masterSource->DataSet()))
        return m_dataSetField;
    return CurrentField();
}

void TOCINestedDataSet::InternalPrepare()
{
    // m_inPrepare stays true for the whole prepare and is restored on exit, even when an exception
    // leaves.
    const QScopedValueRollback inPrepare(m_inPrepare, true);
    // Reuse is cleared here; only PrepareFromColumn turns it back on.
    m_reusing = false;
    if (m_paramDataSet)
        PrepareFromParam();
    else if (m_dataSetField)
        PrepareFromColumn();
    else
        NoSource();
}

void TOCINestedDataSet::Wrap(void *handle)
{
    if (!handle)
        NoSource();
    m_statement =
        TOCIStatement::CreateUsingHandle(Database()->Environment(), static_cast<OCIStmt *>(handle));
    // Errors of the wrapped statement are reported against this dataset's sender.
    m_statement->OwningComponent = ErrorSender();
    // The fetch settings are applied before the statement is used as the result source.
    FetchParams().ApplyToStatement(m_statement.get());
    m_resultHandle = m_statement.get();
}

void TOCINestedDataSet::PrepareFromParam()
{
    // The key is checked before the query runs, so an unknown key does not run it.
    if (!m_paramDataSet->ParamOfKey(m_paramName))
        NoSource();
    // While the query runs for its readers it opens them itself; a reader
    // opened on its own runs the query first.
    if (!m_paramDataSet->NestedBusy())
        m_paramDataSet->ExecuteForNested();
    // The parameter is looked up again after the run and must then hold a cursor.
    TOciParam *param = m_paramDataSet->ParamOfKey(m_paramName);
    if (!param || param->ODataType() != otCursor)
        NoSource();
    Wrap(param->AsHandle());
}

// The rows of a cursor column can be fetched once only: over a master that
// can go back to a row they are kept in that row and shown again from there.
void TOCINestedDataSet::PrepareFromColumn()
{
    TOCIStatementDataSet *master = ColumnMaster();
    const db::TDataSetField *field = CurrentField();
    // A field that is not found gives column 0, which counts as no source.
    const int column = field ? field->FieldNo : 0;
    auto *store = master ? dynamic_cast<TOCIDeadCursor *>(master->Cursor()) : nullptr;
    if (!store || column <= 0)
        NoSource();
    const TOCIVarDataType type = master->GetFieldODataType(column);
    if (type != otCursor && type != otNestedDataSet)
        NoSource();
    TOCIBookmark row;
    const void *pos = nullptr;
    // On a master with rows: an inserted work record is addressed directly, otherwise the row's
    // bookmark is used. On an inactive master with stored blocks, the first row {0,0} is used.
    if (master->Active() && !master->IsEmpty()) {
        const auto *b = static_cast<const TOCIRecordBuffer *>(master->ActiveBuffer());
        if (master->State() == db::dsInsert && b->work)
            pos = &*b->work;
        else
            row = b->row;
    } else if (store->BlockCount() > 0) {
        row = TOCIBookmark{0, 0};
    }
    if (!pos) {
        // A row with a negative block, or one the store no longer holds, has no cursor.
        if (row.Block < 0 || !store->BookmarkValid(&row))
            NoSource();
        pos = &row;
    }
    // The master row is remembered so that MasterChanged can recognise a scroll that did not move.
    m_openedOn = MasterRowKey();
    // Rows are kept only over a master that can go back and is not inserting.
    if (!master->Unidirectional() && master->State() != db::dsInsert) {
        m_reusing = true;
        m_masterStore = store;
        m_masterRow = row;
        auto *kept = dynamic_cast<TOCIResultSet *>(store->GetObject(&row, column));
        // Rows kept from an earlier open are taken over, and no handle is wrapped, because the
        // cursor cannot be fetched again. The definitions are copied; the store, columns and
        // statement are moved.
        if (kept && kept->store) {
            m_handedOverCursor = std::make_unique<TOCIResultSet>();
            m_handedOverCursor->statement = std::move(kept->statement);
            m_handedOverCursor->columns = std::move(kept->columns);
            m_handedOverCursor->store = std::move(kept->store);
            m_handedOverCursor->defs = kept->defs;
            return;
        }
    }
    const void *ptr = nullptr;
    int length = 0;
    // Otherwise the column's data holds the cursor handle, read through its address in the master
    // store.
    if (!store->GetDataAddress(pos, column, length, ptr) || !ptr)
        NoSource();
    Wrap(*static_cast<void *const *>(ptr));
}

// Over a master that keeps its rows, the fetched rows go back into the
// master's row instead of being freed.
void TOCINestedDataSet::UnbindParams()
{
    // Acts only when PrepareFromColumn chose reuse and rows were fetched.
    if (!m_reusing || !m_store)
        return;
    m_reusing = false;
    TOCIStatementDataSet *master = ColumnMaster();
    const db::TDataSetField *field = CurrentField();
    // When the master has changed, its store was replaced or the row is gone, the rows are not
    // kept.
    if (!master || !field || master->Cursor() != m_masterStore ||
        !m_masterStore->BookmarkValid(&m_masterRow))
        return;
    const int column = field->FieldNo;
    auto *kept = dynamic_cast<TOCIResultSet *>(m_masterStore->GetObject(&m_masterRow, column));
    // A slot holding some other object, or nothing, gets a fresh result set in its place.
    if (!kept) {
        delete m_masterStore->GetObject(&m_masterRow, column);
        kept = new TOCIResultSet;
        m_masterStore->SetObject(&m_masterRow, column, kept);
    }
    kept->store = std::move(m_store);
    kept->columns = std::move(m_columns);
    kept->statement = std::move(m_statement);
    kept->defs = m_fieldDefList;
    // Cleared because the statement it pointed to has just been moved away.
    m_resultHandle = nullptr;
}

void TOCINestedDataSet::InternalOpen()
{
    TOCIStatementDataSet::InternalOpen();
    // Opens and closes made while following the master leave m_wantedActive alone, so the user's
    // choice survives each reopen.
    if (!m_inParentScroll)
        m_wantedActive = true;
}

void TOCINestedDataSet::InternalClose()
{
    TOCIStatementDataSet::InternalClose();
    if (!m_inParentScroll)
        m_wantedActive = false;
}

std::pair<int, TOCIBookmark> TOCINestedDataSet::MasterRowKey() const
{
    TOCIStatementDataSet *master = ColumnMaster();
    auto *store = master ? dynamic_cast<TOCIDeadCursor *>(master->Cursor()) : nullptr;
    // The key is -1 unless the master is browsing a row, and -1 never counts as unmoved. For
    // example, opened on {10, {0,3}}: a Next at the end still gives {10, {0,3}}, so there is no
    // reopen, but a fetch that raises the count to 20 does reopen.
    if (!store || !master->Active() || master->IsEmpty() || master->State() != db::dsBrowse)
        return {-1, {}};
    const auto *b = static_cast<const TOCIRecordBuffer *>(master->ActiveBuffer());
    return {store->GetRowCount(), b->row};
}

void TOCINestedDataSet::MasterChanged(bool scrolled)
{
    if (m_inParentScroll || !m_dataSetField)
        return;
    // A Next at the end scrolls without moving; a unidirectional master has
    // already let go of that row's data, so its cursor cannot be read again.
    if (scrolled && Active()) {
        const auto now = MasterRowKey();
        if (now.first >= 0 && now.first == m_openedOn.first &&
            now.second.Block == m_openedOn.second.Block && now.second.Row == m_openedOn.second.Row)
            return;
    }
    const QScopedValueRollback inParentScroll(m_inParentScroll, true);
    TOCIStatementDataSet *master = ColumnMaster();
    try {
        // A master that is not browsing a row leaves nothing to show.
        if (!master || !master->Active() || master->IsEmpty() ||
            master->State() != db::dsBrowse) {
            Disconnect();
            return;
        }
        // A dataset the user closed stays closed, but its old cursor is still released.
        if (!m_wantedActive) {
            Disconnect();
            return;
        }
        // Controls stay disabled through the disconnect and reopen.
        const TOCIControlsDisabled disabled(this);
        Disconnect();
        Open();
    } catch (const EOCINativeError &e) {
        // Only ORA-01002 is absorbed: the dataset is quietly disconnected and left closed. Every
        // other error is rethrown.
        if (e.ErrorCount() == 0 || e.GetErrors(0).ErrorCode != kFetchOutOfSequence)
            throw;
        try {
            Disconnect();
        } catch (...) {
        }
    }
}

std::unique_ptr<db::TParams> TOCINestedDataSet::PSGetParams() const
{
    auto out = std::make_unique<db::TParams>();
    if (!m_paramDataSet)
        return out;
    TOciParams &params = m_paramDataSet->Params();
    for (int i = 0; i < params.Count(); ++i) {
        TOciParam *p = params.Items(i);
        // Out and return parameters, handles and long types are skipped, so only plain input
        // values are exported.
        if (p->OParamType() == odOut || p->OParamType() == odRet ||
            OCIIsHandleType(p->ODataType()) || OCIIsLongType(p->ODataType()))
            continue;
        // Each parameter is exported under its own name, with unknown field and parameter types.
        p->AssignTo(out->CreateParam(db::ftUnknown, p->Name(), db::ptUnknown));
    }
    return out;
}

void TOCINestedDataSet::PSSetParams(const db::TParams &params)
{
    if (!m_paramDataSet)
        return;
    for (int i = 0; i < params.Count(); ++i) {
        const db::TParam &source = params.Items(i);
        // Parameters are matched by name, and names the query lacks are ignored.
        if (TOciParam *target = m_paramDataSet->FindParam(source.Name))
            target->Assign(source);
    }
}

} // namespace vn::access
