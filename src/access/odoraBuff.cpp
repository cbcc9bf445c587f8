#include "access/odoraBuff.h"

#include <algorithm>

namespace vn::access
{

void TOCIUpdatesJournal::Add(TOCICursor *cursor, Row row)
{
    std::lock_guard lock(m_lock);
    m_entries.push_back({m_next, cursor, row});
    ++m_next;
}

void TOCIUpdatesJournal::RemoveCursor(TOCICursor *cursor)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_entries, [cursor](const Entry &e) { return e.Cursor == cursor; });
}

void TOCIUpdatesJournal::RemoveRow(TOCICursor *cursor, Row row, const CompareRows &compare)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_entries, [&](const Entry &e) {
        if (e.Cursor != cursor)
            return false;
        return compare ? compare(e.RowHeader, row) == 0 : e.RowHeader == row;
    });
}

void TOCIUpdatesJournal::Clear()
{
    std::lock_guard lock(m_lock);
    m_entries.clear();
    m_next = 0;
}

std::vector<TOCIUpdatesJournal::Entry> TOCIUpdatesJournal::Entries() const
{
    std::lock_guard lock(m_lock);
    return m_entries;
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
