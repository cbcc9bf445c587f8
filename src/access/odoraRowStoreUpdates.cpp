// The row store's pending changes: applied to the server, cancelled, or
// committed as the server now holds them.
#include "access/odoraRowStore.h"

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraRowStore_p.h"

#include <cstring>
#include <exception>

namespace vn::access
{

using namespace rowstore;

// ---------------------------------------------------------------------------
// Apply, cancel and commit

void TOCIDeadCursor::ApplyUpdates(const void *pos)
{
    // Raises before anything is changed when the store may not be modified, so nothing needs
    // restoring on that path.
    checkCanModify();
    const TOCIRowStates savedVisible = VisibleStates;
    const TOCIBookmark savedPos = m_pos;
    TOCIBookmark target{};
    if (pos)
        std::memcpy(&target, pos, sizeof target);
    // During the walk only rows in this state set are visited; restore puts back the visible
    // states, the flags and the saved position on every way out.
    VisibleStates = OCIStates({3, 4, 5});
    m_applying = true;
    m_internalMove = true;
    bool allApplied = true;
    bool reraised = false;
    // The resync flag is passed through to SetPosition for the saved bookmark.
    auto restore = [&](bool resync) {
        VisibleStates = savedVisible;
        m_applying = false;
        m_internalMove = false;
        SetPosition(&savedPos, resync);
    };
    try {
        if (pos)
            SetPosition(&target, false);
        else
            First(false);
        // With pos only the row it names is handled: the loop breaks after one pass.
        while (!Eof) {
            TOCIUpdateAction action;
            // Each try starts from uaFail, so a hook that sets no action fails the row; the hook
            // runs again for as long as it or the error handler leaves uaRetry.
            do {
                action = uaFail;
                try {
                    OnUpdateRow(this, action);
                } catch (const std::exception &e) {
                    // With no error handler the hook's exception propagates unchanged. A uaReRaise
                    // is recorded so the cleanup can skip the resync when only one row was being
                    // applied.
                    if (!OnUpdateRowError)
                        throw;
                    OnUpdateRowError(this, e, action);
                    if (action == uaReRaise) {
                        reraised = true;
                        throw;
                    }
                }
            } while (action == uaRetry);
            switch (action) {
            // A failed row cancels the pending changes in the same scope (one row or all) and then
            // raises the store error, which does not return. uaAbort cancels the same way but
            // raises EAbort.
            case uaFail:
                CancelUpdates(pos ? &target : nullptr);
                storeError(kUpdateFailed);
            case uaAbort:
                CancelUpdates(pos ? &target : nullptr);
                throw db::EAbort();
            // A skipped row keeps its pending state, so the store still has updates pending after
            // the walk.
            case uaSkip:
                allApplied = false;
                break;
            case uaApplied: {
                // An applied row moves from its pending state to the matching applied state, which
                // CommitUpdates later settles; any other state is left as it is.
                const Row r = m_pos;
                const quint8 s = stateOf(r);
                if (s == rsInserted)
                    SetState(r, rsInsertApplied);
                else if (s == rsModified)
                    SetState(r, rsModifyApplied);
                else if (s == rsDeleted)
                    SetState(r, rsDeleteApplied);
                break;
            }
            default:
                break;
            }
            if (pos)
                break;
            Move(1);
        }
        // Example: three rows applied and one skipped leave m_updatesPending true.
        m_updatesPending = !allApplied;
    } catch (...) {
        try {
            // A failure inside restore goes to OCIHandleException, so the exception that is
            // rethrown is always the first one.
            restore(!(pos && reraised));
        } catch (const std::exception &e) {
            OCIHandleException(e);
        }
        throw;
    }
    restore(true);
}

void TOCIDeadCursor::revertInPlace(Row r)
{
    // A row with a linked old copy takes its values back from that copy; a row without one only
    // has its state reset.
    const TOCIRowRef copy = linkOf(r);
    if (copy)
        putBack(r, *copy, rsUnchanged);
    else
        SetState(r, rsUnchanged);
}

// The row takes back the values and handles of its old copy and the state
// it had. It keeps its slot, so every bookmark of it stays good; the old
// copy's slot is what goes.
void TOCIDeadCursor::putBack(Row r, Row copy, quint8 state)
{
    CopyRow(&copy, &r);
    moveHandles(copy, r);
    putState(r, state);
    putLink(r, std::nullopt);
    putLink(copy, std::nullopt);
    FreeRow(&copy);
}

// Only rows the journal was given are looked up in it: a commit or cancel
// walks every row, and the journal may hold many.
void TOCIDeadCursor::removeFromJournal(Row r)
{
    // Holds a reference, so the bit changes below are written into the row's own state byte.
    quint8 &b = stateByte(r);
    if (m_journal && (b & kJournalledBit))
        m_journal->RemoveRow(this, r);
    b &= quint8(~kJournalledBit);
    // In cached-updates mode the server-lock mark is cleared as well.
    if (m_cachedUpdates)
        b &= quint8(~kLockedBit);
}

template <class Settle> void TOCIDeadCursor::settleUpdatedRows(const void *pos, Settle settle)
{
    // The walk sees every state, fetches no more rows and filters none; both
    // settings come back as they were, also when a row fails.
    const TOCIRowStates savedVisible = VisibleStates;
    VisibleStates = OCIAllStates;
    const bool savedInternal = m_internalMove;
    m_internalMove = true;
    TOCIBookmark target{};
    if (pos)
        std::memcpy(&target, pos, sizeof target);
    try {
        if (pos)
            SetPosition(&target, false);
        else
            First(false);
        while (!Eof) {
            // Positions that are not valid rows are passed over without being settled.
            if (GetIsValidPos()) {
                const Row r = m_pos;
                settle(r);
                removeFromJournal(r);
            }
            if (pos)
                break;
            Move(1);
        }
    } catch (...) {
        VisibleStates = savedVisible;
        m_internalMove = savedInternal;
        throw;
    }
    // Pending updates are cleared only after the walk ends without an exception.
    m_updatesPending = false;
    VisibleStates = savedVisible;
    m_internalMove = savedInternal;
}

void TOCIDeadCursor::CancelUpdates(const void *pos)
{
    // Holds the last modified or deleted row that was reverted. Inserted rows are freed, so there
    // is no slot left to return to.
    TOCIRowRef remembered;
    settleUpdatedRows(pos, [&](Row r) {
        switch (stateOf(r)) {
        case rsInserted:
            // The inserted and deleted counters drop by one for each row cancelled.
            --m_insertedCount;
            FreeRow(&r);
            break;
        case rsModified:
            revertInPlace(r);
            remembered = r;
            break;
        case rsDeleted:
            --m_deletedCount;
            revertInPlace(r);
            remembered = r;
            break;
        default:
            break;
        }
    });
    // For one row, the cursor returns to that row if it was reverted. For all rows, it goes back
    // to the first row unless a unidirectional store has already passed its start.
    if (pos) {
        if (remembered)
            SetPosition(&*remembered, false);
    } else if (!m_unidirectional || !m_startPassed) {
        First(false);
    }
}

void TOCIDeadCursor::CommitUpdates(const void *pos)
{
    // Saved before the walk so that a commit of all rows can return to where the cursor stood.
    const TOCIBookmark savedPos = m_pos;
    settleUpdatedRows(pos, [&](Row r) {
        switch (stateOf(r)) {
        case rsInsertApplied:
            SetState(r, rsUnchanged);
            break;
        // The row keeps its new values but takes the handles of its old copy; the copy is then
        // marked discarded and freed.
        case rsModifyApplied: {
            const TOCIRowRef copy = linkOf(r);
            if (copy)
                moveHandles(*copy, r);
            putState(r, rsUnchanged);
            putLink(r, std::nullopt);
            if (copy) {
                putState(*copy, rsDiscarded);
                putLink(*copy, std::nullopt);
                FreeRow(&*copy);
            }
            break;
        }
        // A deleted row is removed for good: its old copy and the row itself are both freed.
        case rsDeleteApplied:
            if (const TOCIRowRef copy = linkOf(r)) {
                putLink(r, std::nullopt);
                putLink(*copy, std::nullopt);
                FreeRow(&*copy);
            }
            FreeRow(&r);
            break;
        default:
            break;
        }
    });
    // The saved position is resynced only when no ApplyUpdates walk is running.
    if (!pos)
        SetPosition(&savedPos, !m_applying);
}

} // namespace vn::access
