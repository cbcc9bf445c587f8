#pragma once

// A dataset over a cursor that another dataset holds: a cursor parameter of
// a query (the query runs, the dataset fetches the parameter's cursor) or a
// cursor column of a master dataset's current row.

#include "access/odoraQuery.h"

#include <memory>
#include <utility>

namespace vn::access
{

class TOCINestedDataSet : public TOCIStatementDataSet
{
public:
    TOCINestedDataSet();
    ~TOCINestedDataSet() override;

    // The query whose cursor parameter is read, and the parameter's key:
    // its name, or under pbByNumber its index in the query's parameters.
    TOCICustomQuery *ParamDataSet() const { return m_paramDataSet; }
    void SetParamDataSet(TOCICustomQuery *query);
    QString ParamName() const { return m_paramName; }
    void SetParamName(const QString &name);
    // The master's cursor column whose value in the current row is read:
    // the master's field of that name as the master now has it (a master
    // that closes and opens again makes its fields anew).
    db::TDataSetField *DataSetField() const;
    void SetDataSetField(db::TDataSetField *field);
    // Takes the source from a query's parameter or a master's field.
    void Assign(TOciParam &param);
    void Assign(db::TDataSetField &field);
    // Whether the dataset was last opened (true) or closed by its user; it
    // follows the master's scrolling in that state.
    bool WantedActive() const { return m_wantedActive; }

    // The master query's scalar input parameters as a provider sees them,
    // and new values for them.
    std::unique_ptr<db::TParams> PSGetParams() const;
    void PSSetParams(const db::TParams &params);

protected:
    void InternalPrepare() override;
    void UnbindParams() override;
    bool DescribesResult() const override { return false; }
    bool KeepsRowStore() const override { return m_reusing; }
    void InternalOpen() override;
    void InternalClose() override;

private:
    friend class TOCICustomQuery;
    class MasterLink;

    void SetSource(TOCICustomQuery *query, const QString &name, db::TDataSetField *field);
    void Reregister();
    void PrepareFromParam();
    void PrepareFromColumn();
    void Wrap(void *handle);
    // The master scrolled, changed or closed.
    void MasterChanged(bool scrolled = false);
    // The master's current row as (rows fetched, position): a unidirectional
    // master reuses positions, the count tells its rows apart.
    std::pair<int, TOCIBookmark> MasterRowKey() const;
    TOCIStatementDataSet *ColumnMaster() const;
    db::TDataSetField *CurrentField() const;
    [[noreturn]] void NoSource() const;

    TOCICustomQuery *m_paramDataSet = nullptr;
    QString m_paramName;
    // The field as assigned: only compared, never used once assigned, since
    // the master may have destroyed it; the master and the name find it.
    db::TDataSetField *m_dataSetField = nullptr;
    QString m_fieldName;
    std::unique_ptr<db::TDataSource> m_masterSource;
    std::unique_ptr<MasterLink> m_masterLink;
    // The master row whose object slot keeps this dataset's rows.
    TOCICursor *m_masterStore = nullptr;
    TOCIBookmark m_masterRow;
    std::pair<int, TOCIBookmark> m_openedOn{-1, {}};
    bool m_reusing = false;
    bool m_wantedActive = false;
    bool m_inParentScroll = false;
    bool m_inPrepare = false;
};

} // namespace vn::access
