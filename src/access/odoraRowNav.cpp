#include "access/odoraRowStore.h"

#include "access/odoraRowStore_p.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vn::access
{

using namespace rowstore;

// ---------------------------------------------------------------------------
// Position and navigation

int TOCIDeadCursor::GetRowCount()
{
    return m_fetchedRows + m_insertedCount - m_deletedCount;
}

int TOCIDeadCursor::GetRecNo()
{
    if (Eof || m_unidirectional)
        return GetRowCount();
    if (Bof || !GetIsValidPos())
        return 0;
    return recNoOf(m_pos);
}

bool TOCIDeadCursor::GetIsValidPos() const
{
    return m_active && m_pos.Block >= 0 && m_pos.Block < int(m_blocks.size()) && m_pos.Row >= 0 &&
           m_pos.Row < m_rowsPerBlock;
}

quint8 TOCIDeadCursor::GetRowState()
{
    if (Bof || Eof || !GetIsValidPos())
        return rsFree;
    return stateOf(m_pos);
}

TOCIRowRef TOCIDeadCursor::GetCurrentRow()
{
    if (!GetIsValidPos())
        return std::nullopt;
    return m_pos;
}

void TOCIDeadCursor::SetPosition(const void *pos, bool resync)
{
    TOCIBookmark bm = m_pos;
    if (pos)
        std::memcpy(&bm, pos, sizeof bm);
    m_pos = bm;
    Bof = bm.Block == -1;
    Eof = bm.Block == int(m_blocks.size());
    if (resync)
        Move(0);
}

void TOCIDeadCursor::GotoBookmark(const void *pos)
{
    TOCIBookmark bm = m_pos;
    if (pos)
        std::memcpy(&bm, pos, sizeof bm);
    if (bm.Block < -1 || bm.Block > int(m_blocks.size()) || bm.Row < 0 || bm.Row >= m_rowsPerBlock)
        storeError(kBadBookmark);
    if (bm.Block >= 0 && bm.Block < int(m_blocks.size()) && stateOf(bm) == rsWork)
        if (const TOCIRowRef shown = linkOf(bm))
            bm = *shown;
    SetPosition(&bm, true);
}

void TOCIDeadCursor::CheckBidirectional()
{
    if (m_unidirectional && m_startPassed)
        storeError(kUnidirectional);
}

// A visible row on which a move may stop.
bool TOCIDeadCursor::visibleHere()
{
    if (!GetIsValidPos() || !isVisible(stateOf(m_pos)))
        return false;
    bool accept = true;
    // The store's own passes see every row of the states they ask for: a
    // filter must not hide a pending change from cancel or commit. An apply
    // asks it: a filter may keep rows out of an apply.
    if (OnFilterRow && (!m_internalMove || m_applying))
        OnFilterRow(this, accept);
    return accept;
}

// The block of a forward-only store holds the rows not yet passed; refilling
// it would pass the rest unseen. So the nearest row before is sought in the
// block, then the nearest after it; with none, the store stands before the
// block's end and the next move fetches on.
void TOCIDeadCursor::settleInBlock()
{
    if (!GetIsValidPos()) {
        Move(1);
        Move(-1);
        return;
    }
    Bof = Eof = false;
    if (visibleHere())
        return;
    const TOCIBookmark start = m_pos;
    for (m_pos.Row = start.Row - 1; m_pos.Row >= 0; --m_pos.Row)
        if (visibleHere())
            return;
    for (m_pos.Row = start.Row + 1; m_pos.Row < m_rowsPerBlock; ++m_pos.Row)
        if (visibleHere())
            return;
    m_pos = {-1, m_rowsPerBlock - 1};
    Bof = true;
}

void TOCIDeadCursor::Move(int n)
{
    if (n == 0) {
        if (m_unidirectional && VisibleStates != OCIStates({0})) {
            settleInBlock();
            return;
        }
        Move(1);
        Move(-1);
        return;
    }
    int dir;
    if (n < 0) {
        dir = -1;
        Bof = m_pos.Block == -1;
        Eof = false;
        n = -n;
    } else {
        dir = 1;
        Bof = false;
        Eof = m_pos.Block == int(m_blocks.size()) && m_allFetched;
    }
    const TOCIRowStates onlyFree = OCIStates({0});
    const bool ring = m_unidirectional && VisibleStates != onlyFree;
    while (n > 0 && !Eof && !Bof) {
        m_pos.Row += dir;
        if (m_pos.Row == -1) {
            const bool first = m_pos.Block <= 0;
            m_pos.Block = std::max(m_pos.Block - 1, -1);
            m_pos.Row = m_rowsPerBlock - 1;
            if (first) {
                Bof = true;
                break;
            }
        } else if (m_pos.Row >= m_rowsPerBlock && ring) {
            if (m_pos.Block == -1) {
                // from the crack before the start
            } else if (m_allFetched || !m_statement) {
                Eof = true;
            } else {
                releaseBlockRows(0);
                prepareBlock(0);
                bindBlock(0);
                m_statement->Fetch(m_rowsPerBlock);
                afterFetch(0);
                if (m_allFetched && m_statement->RowsProcessed == 0)
                    Eof = true;
            }
            m_pos = {0, 0};
            if (Eof)
                break;
        } else if (m_pos.Row >= m_rowsPerBlock) {
            ++m_pos.Block;
            m_pos.Row = 0;
            if (m_pos.Block >= int(m_blocks.size())) {
                m_pos.Block = int(m_blocks.size());
                if (m_allFetched || VisibleStates == onlyFree || m_internalMove || !m_statement) {
                    Eof = true;
                    break;
                }
                fetchNewBlock();
                if (m_allFetched && m_pos.Block >= int(m_blocks.size())) {
                    Eof = true;
                    break;
                }
            }
        }
        if (visibleHere())
            --n;
    }
}

void TOCIDeadCursor::First(bool stay)
{
    CheckBidirectional();
    m_pos = {-1, m_rowsPerBlock - 1};
    if (!stay)
        Move(1);
    Bof = Eof;
}

void TOCIDeadCursor::Last(bool stay)
{
    CheckBidirectional();
    FetchAll();
    m_pos = {int(m_blocks.size()), 0};
    if (!stay)
        Move(-1);
    Eof = Bof;
}

void TOCIDeadCursor::FetchAll()
{
    CheckBidirectional();
    while (!m_allFetched && m_statement)
        fetchNewBlock();
}

void TOCIDeadCursor::SetRecNo(int recNo)
{
    CheckBidirectional();
    // Record numbers start at 1; lower ones name no row.
    if (recNo < 1)
        storeError(kBadRecNo);
    const int b = (recNo - 1) / m_rowsPerBlock;
    const int count = int(m_blocks.size());
    if (m_allFetched && b >= count)
        storeError(kBadRecNo);
    if (b < count)
        m_pos = {b, (recNo - 1) % m_rowsPerBlock};
    else
        m_pos = {count - 1, m_rowsPerBlock - 1};
    // The slot found is where the row would be, were no slot taken by a
    // work row or freed: the walk starts just before it and stops on
    // visible rows only.
    if (--m_pos.Row < 0)
        m_pos = {m_pos.Block - 1, m_rowsPerBlock - 1};
    Eof = Bof = false;
    do
        Move(1);
    while (!Eof && GetRecNo() < recNo);
}

int TOCIDeadCursor::CompareBookmarks(const void *a, const void *b) const
{
    TOCIBookmark x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x == y)
        return 0;
    if (x.Block < y.Block || (x.Block == y.Block && x.Row < y.Row))
        return -1;
    return 1;
}

bool TOCIDeadCursor::BookmarkValid(const void *pos) const
{
    if (!pos)
        return false;
    TOCIBookmark bm;
    std::memcpy(&bm, pos, sizeof bm);
    return bm.Block >= 0 && bm.Block < int(m_blocks.size()) && bm.Row >= 0 &&
           bm.Row < m_rowsPerBlock;
}

} // namespace vn::access
