/*
 * An in-memory dataset that also serves as the update object's target, so TOCIUpdateSQL can build
 * statements without a server. Columns are described by Col records, and after Open the AfterOpen
 * handler copies each column's origin, provider flags, required flag and variable type onto the
 * created fields. Edit and Insert take a snapshot of old values, which GetStateBuffer hands out
 * for dsOldValue until Post or Cancel, so old and new values can be read apart. Tests steer what
 * the target reports through the public fields database, table, isSelect, toCommit and handles.
 */
#pragma once

// An in-memory dataset that keeps the old values of the record being edited
// and offers what the update object asks of a dataset, standing in for the
// statement datasets of the layer.

#include "access/odoraUpdateSQL.h"
#include "memdataset.h"

#include <map>

class UpdDataSet : public MemDataSet, public vn::access::TOCIUpdateSQLTarget
{
public:
    // Only the key column needs flags given; the defaults put a column into SET and WHERE.
    struct Col {
        QString name;
        vn::db::TFieldType type;
        vn::access::TOCIVarDataType otype;
        int size = 0;
        vn::db::TProviderFlags flags = vn::db::pfInUpdate | vn::db::pfInWhere;
        bool required = false;
    };

    explicit UpdDataSet(const std::vector<Col> &cols) : MemDataSet(columnsOf(cols)), m_cols(cols)
    {
        // Fields exist only once the dataset is open, so origin, flags, required flag and variable
        // types are applied here rather than in the constructor.
        AfterOpen = [this](vn::db::TDataSet *) {
            for (const Col &c : m_cols) {
                vn::db::TField *f = FieldByName(c.name);
                f->Origin = c.name;
                f->ProviderFlags = c.flags;
                f->Required = c.required;
                m_types[f] = c.otype;
            }
        };
    }
    ~UpdDataSet() override { Close(); }

    vn::access::TOCICustomDatabase *database = nullptr;
    QString table = QStringLiteral("T");
    bool isSelect = true;
    bool toCommit = false;
    // Field handles returned by UpdateFieldHandle; a field not in the map gets null.
    std::map<const vn::db::TField *, void *> handles;

    vn::db::TDataSet *UpdateDataSet() override { return this; }
    vn::access::TOCICustomDatabase *UpdateDatabase() override { return database; }
    // Reports the field's size and the type given in its Col, or otUnknown for a field the map
    // does not hold.
    vn::access::TOCIVarDataType UpdateFieldType(const vn::db::TField *field, int &size) override
    {
        size = field->Size();
        auto it = m_types.find(field);
        return it == m_types.end() ? vn::access::otUnknown : it->second;
    }
    QString UpdateTableName() override { return table; }
    bool UpdateIsSelectQuery() override { return isSelect; }
    bool UpdateToCommit() override { return toCommit; }
    void *UpdateFieldHandle(const vn::db::TField *field) override
    {
        auto it = handles.find(field);
        return it == handles.end() ? nullptr : it->second;
    }
    vn::access::TOCICursor *UpdateRowStore() override { return nullptr; }
    const void *UpdateBufferRow() override { return nullptr; }
    void CheckUpdateHandling() override {}
    void UpdateObjectGone(vn::access::TOCIUpdateObject *) override {}

protected:
    // Old values come from the snapshot only while an edit or insert is active; otherwise both
    // states read the active buffer.
    vn::db::TRecordBuffer *GetStateBuffer(vn::db::TDataSetState state) const override
    {
        if (state == vn::db::dsOldValue && m_hasOld)
            return m_old.get();
        return ActiveBuffer();
    }
    void InternalEdit() override
    {
        // Copies the current values so edits to the active buffer leave the old values intact.
        m_old = std::make_unique<vn::db::TRecordBuffer>();
        m_old->values = ActiveBuffer()->values;
        m_hasOld = true;
    }
    void InternalInsert() override
    {
        m_old = std::make_unique<vn::db::TRecordBuffer>();
        // An inserted row has no old values, so every old value is null.
        m_old->values.assign(m_cols.size(), QVariant());
        m_hasOld = true;
    }
    void InternalPost() override
    {
        MemDataSet::InternalPost();
        // After the post the old values no longer apply, and old-value reads fall back to the
        // active buffer.
        m_hasOld = false;
    }
    void InternalCancel() override { m_hasOld = false; }

private:
    // Gives MemDataSet each column's name, field type and size.
    static std::vector<Column> columnsOf(const std::vector<Col> &cols)
    {
        std::vector<Column> out;
        for (const Col &c : cols)
            out.push_back({c.name, c.type, c.size, false});
        return out;
    }
    std::vector<Col> m_cols;
    std::map<const vn::db::TField *, vn::access::TOCIVarDataType> m_types;
    std::unique_ptr<vn::db::TRecordBuffer> m_old;
    bool m_hasOld = false;
};
