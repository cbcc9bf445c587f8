// The dataset's position: first, last, bookmarks, record numbers and counts.
#include "access/odoraDataSet.h"
#include "access/odoraDataSet_p.h"

namespace vn::access
{

void TOCIDataSet::InternalFirst()
{
    Busy busy(m_database);
    m_store->First(true);
}

void TOCIDataSet::InternalLast()
{
    Busy busy(m_database);
    m_store->Last(true);
}

void TOCIDataSet::InternalGotoBookmark(const db::TBookmark &bookmark)
{
    Busy busy(m_database);
    TOCIBookmark bm;
    if (bookmark.size() == sizeof bm)
        std::memcpy(&bm, bookmark.constData(), sizeof bm);
    m_store->GotoBookmark(&bm);
}

void TOCIDataSet::CheckBiDirectional() const
{
    if (m_unidirectional && m_store)
        m_store->CheckBidirectional();
}

int TOCIDataSet::RecordCount() const
{
    auto *self = const_cast<TOCIDataSet *>(this);
    if (BeforeRecordCount)
        BeforeRecordCount(self);
    CheckActive();
    int result = 0;
    switch (RecordCountMode) {
    case cmFetched:
        result = m_store->GetRowCount();
        break;
    case cmExactOnOpen:
        if (m_exactRecordCount == -1)
            m_exactRecordCount = IsSequenced() ? self->CountRecordsExact() : self->CountByWalking();
        result = m_exactRecordCount;
        break;
    case cmExactAllways:
        m_exactRecordCount = IsSequenced() ? self->CountRecordsExact() : self->CountByWalking();
        result = m_exactRecordCount;
        break;
    }
    if (AfterRecordCount)
        AfterRecordCount(self);
    return result;
}

int TOCIDataSet::CountRecordsExact()
{
    return CountByWalking();
}

// Counts the visible rows from the first; the position is restored also
// when the walk fails.
int TOCIDataSet::CountByWalking()
{
    int result = 0;
    if (!Active() || !m_store)
        return 0;
    if (HasFilter()) {
        // Filters judge records, not rows: walk the records.
        CheckBrowseMode();
        const db::TBookmark saved = Bookmark();
        DisableControls();
        struct Restore {
            TOCIDataSet *self;
            const db::TBookmark &saved;
            ~Restore()
            {
                try {
                    if (!saved.isEmpty())
                        self->GotoBookmark(saved);
                } catch (...) {
                }
                self->EnableControls();
            }
        } restore{this, saved};
        for (First(); !Eof(); Next())
            ++result;
        return result;
    }
    Busy busy(m_database);
    const TOCIBookmark saved = m_store->Position();
    try {
        m_store->First(false);
        while (!m_store->Eof) {
            ++result;
            m_store->Move(1);
        }
    } catch (...) {
        m_store->SetPosition(&saved, true);
        throw;
    }
    m_store->SetPosition(&saved, true);
    return result;
}

int TOCIDataSet::RecNo() const
{
    CheckActive();
    const db::TRecordBuffer *b = State() == db::dsCalcFields ? CalcBuffer() : ActiveBuffer();
    return b && !IsEmpty() ? b->recNo : -1;
}

void TOCIDataSet::SetRecNo(int value)
{
    CheckBrowseMode();
    if (value == RecNo())
        return;
    if (BeforeScroll)
        BeforeScroll(this);
    {
        Busy busy(m_database);
        try {
            m_store->SetRecNo(value);
        } catch (const EOCIDBError &) {
            // The store refused before it moved: past the last row, or back
            // on a forward-only result. A server error goes on: a lost
            // connection must not look like a move.
            return;
        }
    }
    Resync(db::rmCenter);
    if (AfterScroll)
        AfterScroll(this);
}

bool TOCIDataSet::IsSequenced() const
{
    return Active() && m_store && m_store->VisibleStates == OCINormalStates && !Filtered() &&
           !HasFilter();
}

void TOCIDataSet::Resync(db::TResyncMode mode)
{
    if (Active() && IsCursorOpen()) {
        Busy busy(m_database);
        m_store->Move(0);
    }
    db::TDataSet::Resync(mode);
}

bool TOCIDataSet::BookmarkValid(const db::TBookmark &bookmark) const
{
    if (!Active() || bookmark.size() != sizeof(TOCIBookmark))
        return false;
    return m_store->BookmarkValid(bookmark.constData());
}

int TOCIDataSet::CompareBookmarks(const db::TBookmark &a, const db::TBookmark &b) const
{
    if (a.isEmpty() && b.isEmpty())
        return 0;
    if (a.isEmpty())
        return 1;
    if (b.isEmpty())
        return -1;
    return m_store->CompareBookmarks(a.constData(), b.constData());
}

db::TUpdateStatus TOCIDataSet::UpdateStatus() const
{
    if (!m_store || !m_store->CachedUpdates())
        return db::usUnmodified;
    const db::TRecordBuffer *b = State() == db::dsCalcFields ? CalcBuffer() : ActiveBuffer();
    return b ? b->updateStatus : db::usUnmodified;
}

} // namespace vn::access
