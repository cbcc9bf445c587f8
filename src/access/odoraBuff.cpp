#include "access/odoraBuff.h"

#include <functional>

namespace vn::access
{

// Rows next to each other in a store hash next to each other: a commit
// walks the rows in their order and finds the buckets in that order too.
std::size_t TOCIUpdatesJournal::KeyHash::operator()(const Key &k) const noexcept
{
    const std::size_t row = (std::size_t(quint32(k.row.Block)) << 10) + std::size_t(k.row.Row);
    return std::hash<const void *>()(k.cursor) * 31 + row;
}

void TOCIUpdatesJournal::Add(TOCICursor *cursor, const TOCIBookmark &row)
{
    std::lock_guard lock(m_lock);
    Node node{{m_next, cursor, row}, {}, false};
    const auto [latest, fresh] = m_index.try_emplace({cursor, row});
    if (!fresh) {
        node.previous = latest->second;
        node.hasPrevious = true;
    }
    m_entries.push_back(node);
    latest->second = std::prev(m_entries.end());
    ++m_next;
}

void TOCIUpdatesJournal::RemoveCursor(TOCICursor *cursor)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_index, [cursor](const auto &e) { return e.first.cursor == cursor; });
    std::erase_if(m_entries, [cursor](const Node &n) { return n.entry.Cursor == cursor; });
}

void TOCIUpdatesJournal::RemoveRow(TOCICursor *cursor, const TOCIBookmark &row)
{
    std::lock_guard lock(m_lock);
    const auto latest = m_index.find({cursor, row});
    if (latest == m_index.end())
        return;
    for (List::iterator n = latest->second;;) {
        const bool more = n->hasPrevious;
        const List::iterator previous = n->previous;
        m_entries.erase(n);
        if (!more)
            break;
        n = previous;
    }
    m_index.erase(latest);
}

void TOCIUpdatesJournal::Clear()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
    m_index.clear();
    m_next = 0;
}

std::vector<TOCIUpdatesJournal::Entry> TOCIUpdatesJournal::Entries() const
{
    std::lock_guard lock(m_lock);
    std::vector<Entry> out;
    out.reserve(m_entries.size());
    for (const Node &n : m_entries)
        out.push_back(n.entry);
    return out;
}

int TOCIUpdatesJournal::Count() const
{
    std::lock_guard lock(m_lock);
    return int(m_entries.size());
}

quint32 TOCIUpdatesJournal::NextSequence() const
{
    std::lock_guard lock(m_lock);
    return m_next;
}

} // namespace vn::access
