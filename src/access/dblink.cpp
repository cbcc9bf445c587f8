/*
 * Keeps a dataset, its data sources and their data links in step. A TDataSource registers itself
 * in its dataset's m_dataSources and holds the links attached to it. Dataset events reach the
 * source's DataEvent, which mirrors the state and passes each event to every link before the
 * source's own callbacks. Each TDataLink turns events into its virtual hooks and keeps a window of
 * m_bufferCount rows, starting at m_firstRecord, around the dataset's active buffer.
 * TDetailDataLink reduces all this to OnMasterChange and OnMasterDisable.
 */
#include "access/dblink.h"

#include "access/dbdataset.h"
#include "access/dberrors.h"

#include <algorithm>

namespace vn::db {

namespace {
const QString kCircularLink = QStringLiteral("データ間の循環参照は許されません");
}

// ---- TDataSource ----------------------------------------------------------

TDataSource::~TDataSource()
{
    // Links are detached directly rather than through RemoveDataLink, so none of them gets
    // ActiveChanged or EditingChanged, and the dataset is not asked to recount buffers for them.
    for (TDataLink *link : m_links) {
        link->m_dataSource = nullptr;
        link->m_active = false;
        link->m_editing = false;
    }
    m_links.clear();
    if (m_dataSet) {
        auto &sources = m_dataSet->m_dataSources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
}

// Walks the master chain from the given dataset to its DataSource, then to that source's dataset,
// and so on, answering true once this source appears; a dataset without a source ends the walk,
// and null input answers false.
bool TDataSource::IsLinkedTo(const TDataSet *dataSet) const
{
    while (dataSet) {
        const TDataSource *source = dataSet->DataSource();
        if (!source)
            break;
        if (source == this)
            return true;
        dataSet = source->DataSet();
    }
    return false;
}

void TDataSource::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // Binding to a dataset that already follows this source through its master chain would turn
    // the chain into a loop.
    if (IsLinkedTo(dataSet))
        DatabaseError(kCircularLink);
    if (m_dataSet) {
        auto &sources = m_dataSet->m_dataSources;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_dataSet->m_dataSources.push_back(this);
        m_dataSet->UpdateBufferCount();
    }
    UpdateState();
}

void TDataSource::SetEnabled(bool value)
{
    m_enabled = value;
    UpdateState();
}

void TDataSource::Edit()
{
    if (AutoEdit && m_state == dsBrowse && m_dataSet)
        m_dataSet->Edit();
}

void TDataSource::UpdateState()
{
    // A disabled source reports dsInactive whatever its dataset does. Only a real change notifies
    // the links and fires the callbacks, and leaving dsInactive also fires OnDataChange with a
    // null field, the form used for whole-record changes.
    const TDataSetState newState = (m_enabled && m_dataSet) ? m_dataSet->State() : dsInactive;
    if (newState == m_state)
        return;
    const TDataSetState prior = m_state;
    m_state = newState;
    NotifyDataLinks(deUpdateState, 0);
    if (OnStateChange)
        OnStateChange(this);
    if (prior == dsInactive && OnDataChange)
        OnDataChange(this, nullptr);
}

void TDataSource::NotifyDataLinks(TDataEvent event, qintptr info)
{
    // Iterates over a copy because a handler may attach or detach links; a link removed during the
    // loop fails the find and is skipped, and one added during the loop is not notified this time.
    const std::vector<TDataLink *> links = m_links;
    for (TDataLink *link : links)
        if (std::find(m_links.begin(), m_links.end(), link) != m_links.end())
            link->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, qintptr info)
{
    // deUpdateState is handled even while inactive, since it is what leaves dsInactive; every
    // other event is dropped until then.
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (m_state == dsInactive)
        return;
    NotifyDataLinks(event, info);
    switch (event) {
    case deFieldChange:
        if (OnDataChange)
            OnDataChange(this, reinterpret_cast<TField *>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange)
            OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        if (OnUpdateData)
            OnUpdateData(this);
        break;
    default:
        break;
    }
}

void TDataSource::AddDataLink(TDataLink *link)
{
    m_links.push_back(link);
    link->m_dataSource = this;
    if (m_dataSet)
        m_dataSet->UpdateBufferCount();
    link->UpdateState();
}

void TDataSource::RemoveDataLink(TDataLink *link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
    link->m_dataSource = nullptr;
    link->UpdateState();
    if (m_dataSet)
        m_dataSet->UpdateBufferCount();
}

// ---- TDataLink ------------------------------------------------------------

TDataLink::~TDataLink()
{
    if (m_dataSource) {
        auto &links = m_dataSource->m_links;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
        if (m_dataSource->m_dataSet)
            m_dataSource->m_dataSet->UpdateBufferCount();
    }
}

TDataSet *TDataLink::DataSet() const
{
    return m_dataSource ? m_dataSource->DataSet() : nullptr;
}

void TDataLink::SetDataSource(TDataSource *source)
{
    if (source == m_dataSource)
        return;
    // For a detail link, asks the detail dataset whether it is linked to the new source and raises
    // the circular-link error before anything changes.
    if (auto *detail = dynamic_cast<TDetailDataLink *>(this)) {
        if (source && detail->DetailDataSet() && detail->DetailDataSet()->IsLinkedTo(source))
            DatabaseError(kCircularLink);
    }
    if (m_dataSource)
        m_dataSource->RemoveDataLink(this);
    if (source)
        source->AddDataLink(this);
}

void TDataLink::SetReadOnly(bool value)
{
    if (m_readOnly == value)
        return;
    m_readOnly = value;
    UpdateState();
}

void TDataLink::SetBufferCount(int value)
{
    // Values below 1 become 1. While active, the window is clamped to the new size, the dataset
    // recounts its buffers, then the window is clamped again against the new count.
    value = std::max(value, 1);
    if (m_bufferCount == value)
        return;
    m_bufferCount = value;
    if (m_active) {
        UpdateRange();
        DataSet()->UpdateBufferCount();
        UpdateRange();
    }
}

int TDataLink::ActiveRecord() const
{
    // Position of the dataset's active buffer inside this link's window: m_activeRecord 7 with
    // m_firstRecord 4 answers 3. Without a dataset or in dsSetKey it answers 0.
    if (!m_dataSource || !m_dataSource->DataSet() || m_dataSource->State() == dsSetKey)
        return 0;
    return m_dataSource->DataSet()->m_activeRecord - m_firstRecord;
}

void TDataLink::SetActiveRecord(int value)
{
    if (m_dataSource && m_dataSource->DataSet() && m_dataSource->State() != dsSetKey)
        m_dataSource->DataSet()->SetActiveRecord(value + m_firstRecord);
}

int TDataLink::RecordCount() const
{
    if (!m_active)
        return 0;
    if (m_dataSource->State() == dsSetKey)
        return 1;
    // Buffers the dataset holds from the window start on, capped at the window size: 5 records,
    // first 3 and a window of 4 give 2.
    const int count = DataSet()->m_recordCount - m_firstRecord;
    return std::clamp(count, 0, m_bufferCount);
}

bool TDataLink::Edit()
{
    if (!m_readOnly && m_dataSource)
        m_dataSource->Edit();
    return m_editing;
}

void TDataLink::UpdateRecord()
{
    // m_updating makes DataEvent ignore the field and record changes that UpdateData itself
    // causes; it is reset on the exception path too.
    m_updating = true;
    try {
        UpdateData();
    } catch (...) {
        m_updating = false;
        throw;
    }
    m_updating = false;
}

int TDataLink::MoveBy(int distance)
{
    return DataSet() ? DataSet()->MoveBy(distance) : 0;
}

void TDataLink::SetActive(bool value)
{
    if (m_active == value)
        return;
    m_active = value;
    if (value)
        UpdateRange();
    else
        m_firstRecord = 0;
    ActiveChanged();
}

void TDataLink::SetEditing(bool value)
{
    if (m_editing == value)
        return;
    m_editing = value;
    EditingChanged();
}

void TDataLink::UpdateState()
{
    const bool active = m_dataSource && m_dataSource->State() != dsInactive;
    SetActive(active);
    SetEditing(active && IsEditState(m_dataSource->State()) && !m_readOnly);
}

void TDataLink::UpdateRange()
{
    const TDataSet *dataSet = DataSet();
    if (!dataSet)
        return;
    // Keeps the active record inside the window and the window inside the dataset's buffers. With
    // m_activeRecord 7, a dataset m_bufferCount of 10 and a window of 4, first may range from 4 to
    // 6; when the bounds cross, min wins.
    int min = dataSet->m_activeRecord - m_bufferCount + 1;
    if (min < 0)
        min = 0;
    int max = dataSet->m_bufferCount - m_bufferCount;
    if (max > dataSet->m_activeRecord)
        max = dataSet->m_activeRecord;
    if (max < 0)
        max = 0;
    if (m_firstRecord > max)
        m_firstRecord = max;
    if (m_firstRecord < min)
        m_firstRecord = min;
}

void TDataLink::DataEvent(TDataEvent event, qintptr info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!m_active)
        return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        if (!m_updating)
            RecordChanged(reinterpret_cast<TField *>(info));
        break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
        int count = 0;
        if (m_dataSource->State() != dsSetKey) {
            const int active = DataSet()->m_activeRecord;
            // info shifts the window with the dataset's buffers, then the window moves just enough
            // to hold the active record: first 0, window 5 and active 6 give last 4, count 2, new
            // first 2, and DataSetScrolled(2).
            const int first = m_firstRecord + int(info);
            const int last = first + m_bufferCount - 1;
            if (active > last)
                count = active - last;
            else if (active < first)
                count = active - first;
            m_firstRecord = first + count;
            UpdateRange();
        }
        if (event == deDataSetChange)
            DataSetChanged();
        else if (event == deDataSetScroll)
            DataSetScrolled(count);
        else
            LayoutChanged();
        break;
    }
    case deUpdateRecord:
        UpdateRecord();
        break;
    case deCheckBrowseMode:
        CheckBrowseMode();
        break;
    case deFocusControl:
        FocusControl(reinterpret_cast<TField **>(info));
        break;
    default:
        break;
    }
}

// ---- TDetailDataLink ------------------------------------------------------

void TDetailDataLink::ActiveChanged()
{
    if (Active()) {
        if (OnMasterChange)
            OnMasterChange();
    } else if (OnMasterDisable) {
        OnMasterDisable();
    }
}

void TDetailDataLink::RecordChanged(TField *field)
{
    // A field edit of the master does not move it to another record.
    if (field == nullptr && OnMasterChange)
        OnMasterChange();
}

} // namespace vn::db
