#pragma once

#include "access/dbtypes.h"

#include <QtGlobal>

#include <functional>
#include <vector>

namespace vn::db {

// Connects data links (grids, detail datasets) to one dataset.
class TDataSource
{
public:
    TDataSource() = default;
    explicit TDataSource(TDataSet *dataSet) { SetDataSet(dataSet); }
    virtual ~TDataSource();
    TDataSource(const TDataSource &) = delete;
    TDataSource &operator=(const TDataSource &) = delete;

    TDataSet *DataSet() const { return m_dataSet; }
    // Raises "データ間の循環参照は許されません" when a link of this source
    // belongs to a dataset that the new dataset follows.
    void SetDataSet(TDataSet *dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    TDataSetState State() const { return m_state; }
    bool AutoEdit = true;
    // Puts the dataset into edit mode when AutoEdit allows it.
    void Edit();
    bool IsLinkedTo(const TDataSet *dataSet) const;

    std::function<void(TDataSource *, TField *)> OnDataChange;
    std::function<void(TDataSource *)> OnStateChange;
    std::function<void(TDataSource *)> OnUpdateData;

    const std::vector<TDataLink *> &Links() const { return m_links; }

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, qintptr info);
    void NotifyDataLinks(TDataEvent event, qintptr info);
    void AddDataLink(TDataLink *link);
    void RemoveDataLink(TDataLink *link);
    void UpdateState();

    TDataSet *m_dataSet = nullptr;
    bool m_enabled = true;
    TDataSetState m_state = dsInactive;
    std::vector<TDataLink *> m_links;
};

// A view of a window of the dataset's record buffers. A grid asks for as
// many buffers as it shows rows; ActiveRecord is relative to its window.
class TDataLink
{
public:
    TDataLink() = default;
    virtual ~TDataLink();
    TDataLink(const TDataLink &) = delete;
    TDataLink &operator=(const TDataLink &) = delete;

    TDataSource *DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource *source);
    TDataSet *DataSet() const;
    bool Active() const { return m_active; }
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value);

    int BufferCount() const { return m_bufferCount; }
    void SetBufferCount(int value);
    int ActiveRecord() const;
    void SetActiveRecord(int value);
    // Records in this link's window.
    int RecordCount() const;
    int FirstRecord() const { return m_firstRecord; }

    bool Edit();
    void UpdateRecord();
    int MoveBy(int distance);

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) { Q_UNUSED(distance); DataSetChanged(); }
    virtual void FocusControl(TField **field) { Q_UNUSED(field); }
    virtual void EditingChanged() {}
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField *field) { Q_UNUSED(field); }
    virtual void UpdateData() {}
    // A field of the dataset is about to be destroyed. Told at once, also
    // while the dataset's controls are disabled: whoever holds the field
    // must let go of it before it is gone.
    virtual void FieldRemoved(TField *field) { Q_UNUSED(field); }

private:
    friend class TDataSource;
    friend class TDataSet;
    void DataEvent(TDataEvent event, qintptr info);
    void SetActive(bool value);
    void UpdateState();
    void SetEditing(bool value);
    void UpdateRange();

    TDataSource *m_dataSource = nullptr;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
    int m_bufferCount = 1;
    int m_firstRecord = 0;
};

// Makes a dataset follow the current record of a master: every scroll or
// change of the master's record calls the detail's refresh hook.
class TDetailDataLink : public TDataLink
{
public:
    explicit TDetailDataLink(TDataSet *detail) : m_detail(detail) {}
    TDataSet *DetailDataSet() const { return m_detail; }
    std::function<void()> OnMasterChange;
    std::function<void()> OnMasterDisable;

protected:
    void ActiveChanged() override;
    void RecordChanged(TField *field) override;
    void DataSetChanged() override { RecordChanged(nullptr); }
    void DataSetScrolled(int) override { RecordChanged(nullptr); }

private:
    TDataSet *m_detail;
};

} // namespace vn::db
