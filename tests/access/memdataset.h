/*
 * Implements an in-memory TDataSet for exercising the base class: rows live in a vector, each
 * stamped with an id from a running counter, and one integer cursor marks the position, -1 before
 * the first row and RowCount() after the last. The base drives it through the Internal* overrides
 * and GetRecord, which copies a row into a record buffer with its id packed as an 8-byte bookmark;
 * InternalGotoBookmark unpacks it and searches linearly. Tests seed rows with AddRow, read them
 * back with RowAt, and steer posting and modification with failNextPost and readOnly.
 */
#pragma once

#include "access/dbdataset.h"
#include "access/dberrors.h"

#include <QtEndian>

#include <stdexcept>

// A dataset over an array of records, for testing the base machinery. Each
// record has a stable id that serves as its bookmark.
class MemDataSet : public vn::db::TDataSet
{
public:
    struct Row
    {
        qint64 id;
        std::vector<QVariant> values;
    };
    struct Column
    {
        QString name;
        vn::db::TFieldType type;
        int size = 0;
        bool required = false;
    };

    explicit MemDataSet(std::vector<Column> columns) : m_columns(std::move(columns)) {}
    ~MemDataSet() override { Close(); }

    // Ids come from a counter starting at 1 that never goes back, so a deleted row's id is never
    // reused and an old bookmark cannot match a new row.
    void AddRow(const std::vector<QVariant> &values) { m_rows.push_back({m_nextId++, values}); }
    int RowCount() const { return int(m_rows.size()); }
    const Row &RowAt(int i) const { return m_rows.at(size_t(i)); }
    // One-shot: InternalPost clears it before throwing, so only the next post fails.
    bool failNextPost = false;
    bool readOnly = false;

    static vn::db::TBookmark MakeBookmark(qint64 id)
    {
        // Eight bytes, most significant first: id 1 becomes seven zero bytes then 0x01, which IdOf
        // reads back.
        QByteArray b(8, '\0');
        qToBigEndian(id, b.data());
        return b;
    }
    static qint64 IdOf(const vn::db::TBookmark &b) { return qFromBigEndian<qint64>(b.constData()); }

    int RecNo() const override
    {
        const vn::db::TRecordBuffer *b = ActiveBuffer();
        return (b && !IsEmpty()) ? b->recNo : -1;
    }
    int RecordCount() const override { return RowCount(); }

protected:
    void InternalOpen() override
    {
        FieldDefs().Clear();
        for (const Column &c : m_columns)
            FieldDefs().Add(c.name, c.type, c.size, c.required);
        m_open = true;
        m_cursor = -1;
    }
    void InternalClose() override { m_open = false; }
    bool IsCursorOpen() const override { return m_open; }
    void InternalFirst() override { m_cursor = -1; }
    void InternalLast() override { m_cursor = RowCount(); }

    vn::db::TGetResult GetRecord(vn::db::TRecordBuffer *buffer, vn::db::TGetMode mode, bool) override
    {
        using namespace vn::db;
        switch (mode) {
        case gmNext:
            // From the last row or past it, gmNext parks the cursor at RowCount and reports EOF;
            // with 3 rows, cursor 2 becomes 3.
            if (m_cursor >= RowCount() - 1) {
                m_cursor = RowCount();
                return grEOF;
            }
            ++m_cursor;
            break;
        case gmPrior:
            if (m_cursor <= 0) {
                m_cursor = -1;
                return grBOF;
            }
            --m_cursor;
            break;
        case gmCurrent:
            // gmCurrent rereads without moving and fails when the cursor sits before the first row
            // or after the last.
            if (m_cursor < 0 || m_cursor >= RowCount())
                return grError;
            break;
        }
        const Row &row = m_rows[size_t(m_cursor)];
        buffer->values = row.values;
        buffer->bookmark = MakeBookmark(row.id);
        buffer->bookmarkFlag = bfCurrent;
        buffer->recNo = m_cursor + 1;
        buffer->updateStatus = usUnmodified;
        return grOK;
    }

    void InternalGotoBookmark(const vn::db::TBookmark &bookmark) override
    {
        const qint64 id = IdOf(bookmark);
        for (int i = 0; i < RowCount(); ++i)
            if (m_rows[size_t(i)].id == id) {
                m_cursor = i;
                return;
            }
        // An unknown id leaves the cursor where it was.
        vn::db::DatabaseError(QStringLiteral("bookmark not found"));
    }

    void InternalPost() override
    {
        using namespace vn::db;
        if (failNextPost) {
            failNextPost = false;
            throw EDatabaseError(QStringLiteral("post refused"));
        }
        TRecordBuffer *b = ActiveBuffer();
        if (State() == dsInsert) {
            int at = m_cursor;
            // An insert goes at the cursor unless the buffer is flagged EOF or the cursor is out
            // of range; then bfBOF puts it first and anything else at the end, so cursor -1 with
            // bfBOF gives 0.
            if (b->bookmarkFlag == bfEOF || at < 0 || at > RowCount())
                at = b->bookmarkFlag == bfBOF ? 0 : RowCount();
            m_rows.insert(m_rows.begin() + at, Row{m_nextId++, b->values});
            m_cursor = at;
        } else {
            // An edit keeps the row's id, so its bookmark still finds it.
            m_rows[size_t(m_cursor)].values = b->values;
        }
    }

    // The cursor stays put and now indexes the row that followed.
    void InternalDelete() override { m_rows.erase(m_rows.begin() + m_cursor); }
    bool GetCanModify() const override { return !readOnly; }

private:
    std::vector<Column> m_columns;
    std::vector<Row> m_rows;
    qint64 m_nextId = 1;
    int m_cursor = -1;
    bool m_open = false;
};
