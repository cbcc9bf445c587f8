#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>
#include <vector>

namespace vn::access
{

class TOCICursor;

// The rows that the datasets of one connection changed in cached-updates
// mode, in the order of the changes. Shared by those datasets, so every
// operation holds the journal's own lock.
class TOCIUpdatesJournal
{
public:
    // A row is identified by its row header, which is also its bookmark.
    using Row = const void *;
    // Orders two bookmarks of one cursor: 0 when they name the same row.
    using CompareRows = std::function<int(Row, Row)>;

    struct Entry {
        quint32 Sequence = 0;
        TOCICursor *Cursor = nullptr;
        Row RowHeader = nullptr;
    };

    TOCIUpdatesJournal() = default;
    TOCIUpdatesJournal(const TOCIUpdatesJournal &) = delete;
    TOCIUpdatesJournal &operator=(const TOCIUpdatesJournal &) = delete;

    void Add(TOCICursor *cursor, Row row);
    void RemoveCursor(TOCICursor *cursor);
    // Removes the cursor's entries for the row; without a comparison the
    // row headers are compared by identity.
    void RemoveRow(TOCICursor *cursor, Row row, const CompareRows &compare = {});
    void Clear();

    // A copy of the entries in sequence order (for a consumer and tests).
    std::vector<Entry> Entries() const;
    int Count() const;
    quint32 NextSequence() const;

private:
    mutable std::mutex m_lock;
    quint32 m_next = 0;
    std::vector<Entry> m_entries;
};

} // namespace vn::access
