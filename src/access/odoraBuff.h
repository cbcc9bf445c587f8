#pragma once

#include "access/odoraRowStore.h"

#include <QtGlobal>

#include <cstddef>
#include <list>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vn::access
{

// The rows that the datasets of one connection changed in cached-updates
// mode, in the order of the changes. Shared by those datasets, so every
// operation holds the journal's own lock.
class TOCIUpdatesJournal
{
public:
    struct Entry {
        quint32 Sequence = 0;
        TOCICursor *Cursor = nullptr;
        TOCIBookmark Row;
    };

    TOCIUpdatesJournal() = default;
    TOCIUpdatesJournal(const TOCIUpdatesJournal &) = delete;
    TOCIUpdatesJournal &operator=(const TOCIUpdatesJournal &) = delete;

    void Add(TOCICursor *cursor, const TOCIBookmark &row);
    void RemoveCursor(TOCICursor *cursor);
    // Removes the cursor's entries for the row.
    void RemoveRow(TOCICursor *cursor, const TOCIBookmark &row);
    void Clear();

    // A copy of the entries in sequence order (for a consumer and tests).
    std::vector<Entry> Entries() const;
    int Count() const;
    quint32 NextSequence() const;

private:
    // The entries of one row of one cursor are found without a search: a
    // commit or cancel removes every row it walks, and the journal may hold
    // many.
    struct Key {
        TOCICursor *cursor;
        TOCIBookmark row;
        friend bool operator==(const Key &, const Key &) = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key &k) const noexcept;
    };
    // An entry with the entry of the same row before it, if any.
    struct Node {
        Entry entry;
        std::list<Node>::iterator previous;
        bool hasPrevious = false;
    };
    using List = std::list<Node>;

    mutable std::mutex m_lock;
    quint32 m_next = 0;
    List m_entries;
    // The latest entry of each row.
    std::unordered_map<Key, List::iterator, KeyHash> m_index;
};

} // namespace vn::access
