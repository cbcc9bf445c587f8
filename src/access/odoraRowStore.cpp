#include "access/odoraRowStore.h"

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraBuff.h"
#include "access/odoraRowStore_p.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <system_error>
#include <thread>

namespace vn::access
{

using namespace rowstore;

namespace
{

// Rows in these states own the resources of their elements.
constexpr TOCIRowStates kOwning = OCIStates({1, 2, 3, 5, 6, 8});

// No partner row, no record number of its own.
constexpr qint32 kNoRow = std::numeric_limits<qint32>::min();

bool owns(quint8 state)
{
    return (kOwning >> state) & 1u;
}

bool hasObjectSlot(TOCIVarDataType t)
{
    return t == otCursor || t == otNestedDataSet;
}

void *handleAt(const TOCIVariable *v, char *area, int row)
{
    void *h = nullptr;
    std::memcpy(&h, v->SectionsIn(area).data + std::size_t(row) * sizeof(void *), sizeof h);
    return h;
}

void setHandleAt(const TOCIVariable *v, char *area, int row, void *h, bool own)
{
    const TOCIVariable::AreaSections a = v->SectionsIn(area);
    std::memcpy(a.data + std::size_t(row) * sizeof(void *), &h, sizeof h);
    a.ownFlags[row] = own ? 1 : 0;
    a.indicators[row] = h ? 0 : -1;
}

// Text columns, and numbers fetched as text, are kept at the width of their
// longest value in a block.
bool narrows(const TOCIVariable *v)
{
    return (v->DataType() == otString || v->DataType() == otNumber) && !v->Dynamic();
}

} // namespace

// ---------------------------------------------------------------------------
// TOCICursor

TOCICursor::~TOCICursor() = default;

bool TOCICursor::IsLobOrCursor(TOCIVarDataType type)
{
    return OCIIsHandleType(type);
}

void TOCICursor::Close()
{
    if (m_journal)
        m_journal->RemoveCursor(this);
}

void TOCICursor::AddVariable(TOCIVariable *variable)
{
    if (GetActive())
        storeError(kActive);
    const int position = variable->Position;
    if (position < 1)
        storeError(kBadColumn);
    if (int(m_columns.size()) < position)
        m_columns.resize(std::size_t(position), nullptr);
    m_columns[std::size_t(position - 1)] = variable;
}

TOCIVariable *TOCICursor::GetVars(int position) const
{
    if (position < 1 || position > int(m_columns.size()))
        storeError(kBadColumn);
    return m_columns[std::size_t(position - 1)];
}

void TOCICursor::DeleteVar(int position)
{
    if (GetActive())
        storeError(kActive);
    if (position < 1 || position > int(m_columns.size()))
        storeError(kBadColumn);
    m_columns[std::size_t(position - 1)] = nullptr;
}

void TOCICursor::SetCachedUpdates(bool value)
{
    if (value == m_cachedUpdates)
        return;
    if (value) {
        CheckBidirectional();
        for (TOCIVariable *v : m_columns)
            if (v && IsLobOrCursor(v->DataType()))
                storeError(kCachedLob);
    } else {
        if (m_journal)
            m_journal->RemoveCursor(this);
        if (m_updatesPending)
            CancelUpdates(nullptr);
    }
    m_cachedUpdates = value;
}

void TOCICursor::SetJournal(TOCIUpdatesJournal *journal)
{
    if (m_updatesPending)
        CancelUpdates(nullptr);
    m_journal = journal;
}

bool TOCICursor::RecordChange(TOCIBookmark row)
{
    m_updatesPending = true;
    if (m_cachedUpdates) {
        SetPosition(&row, true);
        if (m_journal) {
            m_journal->Add(this, row);
            return true;
        }
    } else {
        ApplyUpdates(&row);
        CommitUpdates(&row);
    }
    return false;
}

// ---------------------------------------------------------------------------
// TOCIDeadCursor: blocks and variables

void TOCIDeadCursor::BlockDeleter::operator()(char *p) const
{
    if (heap)
        std::free(p);
}

namespace
{
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}

void TOCIDeadCursor::SlabDeleter::operator()(char *p) const
{
#ifdef __linux__
    if (mapped) {
        munmap(p, mapped);
        return;
    }
#endif
    ::operator delete(p);
}

// Slabs of 2 MB and more are mappings of their own on 2 MB boundaries, asked
// to lie on huge pages: a million-row result taken 4 KB page by page spent
// as long in page faults as in its fetch.
TOCIDeadCursor::Slab TOCIDeadCursor::newSlab(std::size_t bytes)
{
#ifdef __linux__
    if (bytes >= kHugePage) {
        const std::size_t room = bytes + kHugePage;
        void *m = mmap(nullptr, room, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            throw std::bad_alloc();
        char *const base = static_cast<char *>(m);
        char *const aligned = reinterpret_cast<char *>(
            (reinterpret_cast<std::uintptr_t>(base) + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1));
        if (aligned > base)
            munmap(base, std::size_t(aligned - base));
        if (const std::size_t tail = std::size_t(base + room - (aligned + bytes)))
            munmap(aligned + bytes, tail);
        madvise(aligned, bytes, MADV_HUGEPAGE);
        return Slab(aligned, SlabDeleter{bytes});
    }
#endif
    return Slab(static_cast<char *>(::operator new(bytes)), SlabDeleter{});
}

// A large result takes slab after slab of 2 MB: the next is made ready on
// another thread, so the time the system takes to give and clear its pages
// is spent beside the fetch instead of in it.
TOCIDeadCursor::Slab TOCIDeadCursor::takeSlab(std::size_t bytes)
{
    if (m_slabAhead.touched.valid()) {
        // A slab not ready when it is wanted found no processor to spare:
        // its thread only added its own cost, and no more are readied for
        // this result.
        if (m_slabAhead.touched.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            m_slabAheadLate = true;
        m_slabAhead.touched.get();
    }
    Slab slab = m_slabAhead.slab && m_slabAhead.slab.get_deleter().mapped == bytes
                    ? std::move(m_slabAhead.slab)
                    : newSlab(bytes);
    m_slabAhead.slab.reset();
    if (bytes == kHugePage && slab.get_deleter().mapped && !m_slabAheadLate &&
        std::thread::hardware_concurrency() > 1) {
        m_slabAhead.slab = newSlab(kHugePage);
        try {
            m_slabAhead.touched = std::async(std::launch::async, [p = m_slabAhead.slab.get()] {
                for (std::size_t at = 0; at < kHugePage; at += 4096)
                    static_cast<volatile char *>(p)[at] = 0;
            });
        } catch (const std::system_error &) {
            // No thread to spare: its pages come as they are written.
        }
    }
    return slab;
}

void TOCIDeadCursor::dropSlabAhead()
{
    if (m_slabAhead.touched.valid())
        m_slabAhead.touched.get();
    m_slabAhead.slab.reset();
}

// Pieces of slabs that grow from 16 KB to 2 MB: an allocation of its own for
// each narrowed block cost more than its fetch once a result held many.
char *TOCIDeadCursor::slabPiece(std::size_t bytes)
{
    bytes = (bytes + 15) & ~std::size_t(15);
    if (bytes > m_slabLeft) {
        const std::size_t grown = std::size_t(16 * 1024) << std::min<std::size_t>(m_slabs.size(), 7);
        m_slabSize = std::max(bytes, grown);
        if (m_slabSize > kHugePage)
            m_slabSize = (m_slabSize + kHugePage - 1) & ~(kHugePage - 1);
        m_slabs.push_back(takeSlab(m_slabSize));
        m_slabLeft = m_slabSize;
    }
    char *p = m_slabs.back().get() + (m_slabSize - m_slabLeft);
    m_slabLeft -= bytes;
    // A mapped slab comes zeroed from the system and its pieces are never
    // handed out twice: clearing them again would pass over every byte of
    // the result once more.
    if (!m_slabs.back().get_deleter().mapped)
        std::memset(p, 0, bytes);
    return p;
}

TOCIDeadCursor::~TOCIDeadCursor()
{
    if (m_active) {
        try {
            Close();
        } catch (const std::exception &e) {
            OCIHandleException(e);
        }
    }
}

quint8 &TOCIDeadCursor::stateByte(Row r) const
{
    return reinterpret_cast<quint8 *>(m_blocks[std::size_t(r.Block)].get())[r.Row];
}

quint8 TOCIDeadCursor::stateOf(Row r) const
{
    return stateByte(r) & kStateBits;
}

void TOCIDeadCursor::putState(Row r, quint8 state)
{
    quint8 &b = stateByte(r);
    b = quint8((b & ~kStateBits) | state);
}

TOCIRowRef TOCIDeadCursor::linkOf(Row r) const
{
    const BlockInfo &info = m_blockInfo[std::size_t(r.Block)];
    if (!info.links || info.links[r.Row].Block == kNoRow)
        return std::nullopt;
    return info.links[r.Row];
}

void TOCIDeadCursor::putLink(Row r, TOCIRowRef link)
{
    BlockInfo &info = m_blockInfo[std::size_t(r.Block)];
    if (!link && !info.links)
        return;
    if (!info.links) {
        info.links = std::make_unique<TOCIBookmark[]>(std::size_t(m_rowsPerBlock));
        for (int i = 0; i < m_rowsPerBlock; ++i)
            info.links[i].Block = kNoRow;
    }
    TOCIBookmark &slot = info.links[r.Row];
    info.linkCount += (link ? 1 : 0) - (slot.Block != kNoRow ? 1 : 0);
    slot = link ? *link : TOCIBookmark{kNoRow, 0};
    if (info.linkCount == 0)
        info.links.reset();
}

// A fetched row's record number follows from its block's; only rows placed
// into a slot later keep one of their own.
int TOCIDeadCursor::recNoOf(Row r) const
{
    const BlockInfo &info = m_blockInfo[std::size_t(r.Block)];
    if (info.recNos && info.recNos[r.Row] != kNoRow)
        return info.recNos[r.Row];
    return info.recNoBase + r.Row;
}

void TOCIDeadCursor::putRecNo(Row r, int recNo)
{
    BlockInfo &info = m_blockInfo[std::size_t(r.Block)];
    const bool own = recNo != info.recNoBase + r.Row;
    if (!own && !info.recNos)
        return;
    if (!info.recNos) {
        info.recNos = std::make_unique<qint32[]>(std::size_t(m_rowsPerBlock));
        std::fill_n(info.recNos.get(), m_rowsPerBlock, kNoRow);
    }
    qint32 &slot = info.recNos[r.Row];
    info.recNoCount += (own ? 1 : 0) - (slot != kNoRow ? 1 : 0);
    slot = own ? recNo : kNoRow;
    if (info.recNoCount == 0)
        info.recNos.reset();
}

// The block's rows lose their partners and their own record numbers.
void TOCIDeadCursor::forgetRowsOf(int block)
{
    BlockInfo &info = m_blockInfo[std::size_t(block)];
    info.links.reset();
    info.recNos.reset();
    info.linkCount = info.recNoCount = 0;
}

TOCIBookmark TOCIDeadCursor::RowAt(int block, int row) const
{
    if (block < 0 || block >= int(m_blocks.size()) || row < 0 || row >= m_rowsPerBlock)
        storeError(kBadBookmark);
    return {block, row};
}

TOCIDeadCursor::Row TOCIDeadCursor::rowOf(const void *pos) const
{
    TOCIBookmark bm = m_pos;
    if (pos)
        std::memcpy(&bm, pos, sizeof bm);
    return RowAt(bm.Block, bm.Row);
}

const TOCIDeadCursor::AreaPlace *TOCIDeadCursor::places(int block) const
{
    return reinterpret_cast<const AreaPlace *>(m_blocks[std::size_t(block)].get() + m_headerPart);
}

char *TOCIDeadCursor::area(int block, int column) const
{
    const std::size_t offset = m_blockInfo[std::size_t(block)].narrow
                                   ? places(block)[column].offset
                                   : m_columnOffsets[std::size_t(column)];
    return m_blocks[std::size_t(block)].get() + offset;
}

int TOCIDeadCursor::widthOf(int block, int column) const
{
    if (m_blockInfo[std::size_t(block)].narrow)
        return int(places(block)[column].width & ~kSharedIndicators);
    return m_columns[std::size_t(column)]->elementSize();
}

const sb2 *TOCIDeadCursor::sharedIndicators(int block, int column) const
{
    if (m_blockInfo[std::size_t(block)].narrow &&
        (places(block)[column].width & kSharedIndicators))
        return m_noNulls.data();
    return nullptr;
}

std::size_t TOCIDeadCursor::bytesOf(int block) const
{
    if (m_blockInfo[std::size_t(block)].narrow)
        return places(block)[m_columns.size()].offset;
    return m_blockSize;
}

// A fetched block keeps its text columns at the width of their longest
// value: declared widths are mostly far above the values, and a result
// holds many blocks for long. A block goes back to the declared widths
// before any value of it is written.
void TOCIDeadCursor::narrowBlock(int block, int rows)
{
    const std::size_t n = m_columns.size();
    std::vector<AreaPlace> place(n + 1);
    std::size_t total = m_headerPart + (n + 1) * sizeof(AreaPlace);
    bool narrower = false;
    for (std::size_t c = 0; c < n; ++c) {
        TOCIVariable *v = m_columns[c];
        if (!v)
            continue;
        int width = v->elementSize();
        const TOCIVariable::AreaSections a = v->SectionsIn(area(block, int(c)));
        // The slots past the fetched rows are free and null; a column
        // without a null among the rows keeps no indicators.
        const bool nulls = std::any_of(a.indicators, a.indicators + rows,
                                       [](sb2 i) { return i == -1; });
        if (narrows(v)) {
            int longest = 1;
            for (int i = 0; i < rows; ++i)
                if (a.indicators[i] != -1)
                    longest = std::max<int>(longest, a.lengths[i]);
            width = std::min(width, longest);
        }
        narrower = narrower || width < v->elementSize() || !nulls;
        place[c] = {quint32(total), quint32(width) | (nulls ? 0 : kSharedIndicators)};
        total += (v->GetBufferSize(width, nulls) + 7) & ~std::size_t(7);
    }
    if (!narrower || total > std::numeric_limits<quint32>::max())
        return;
    place[n] = {quint32(total), 0};
    char *p = slabPiece(total);
    std::memcpy(p + m_headerPart, place.data(), place.size() * sizeof(AreaPlace));
    relayBlock(block, Block(p, BlockDeleter{false}), true);
}

void TOCIDeadCursor::widenBlock(int block)
{
    if (!m_blockInfo[std::size_t(block)].narrow)
        return;
    char *p = static_cast<char *>(std::calloc(1, m_blockSize));
    if (!p)
        throw std::bad_alloc();
    relayBlock(block, Block(p), false);
}

// Moves a block's rows into the memory at p, laid out narrow (its places
// already written) or at the declared widths.
void TOCIDeadCursor::relayBlock(int block, Block fresh, bool narrow)
{
    char *p = fresh.get();
    char *old = m_blocks[std::size_t(block)].get();
    const std::size_t oldBytes = bytesOf(block);
    std::memcpy(p, old, std::size_t(m_rowsPerBlock));
    const std::size_t rows = std::size_t(m_rowsPerBlock);
    for (int c = 0; c < int(m_columns.size()); ++c) {
        TOCIVariable *v = m_columns[std::size_t(c)];
        if (!v)
            continue;
        char *from = area(block, c);
        const std::size_t fromWidth = std::size_t(widthOf(block, c));
        const AreaPlace place =
            narrow ? reinterpret_cast<const AreaPlace *>(p + m_headerPart)[c] : AreaPlace{};
        char *to = p + (narrow ? place.offset : m_columnOffsets[std::size_t(c)]);
        const std::size_t toWidth =
            narrow ? place.width & ~kSharedIndicators : std::size_t(v->elementSize());
        // The sections before the data hold as many entries at every width;
        // only the indicators may be kept elsewhere.
        const TOCIVariable::AreaSections a = v->SectionsIn(from, sharedIndicators(block, c));
        const TOCIVariable::AreaSections b = v->SectionsIn(
            to, narrow && (place.width & kSharedIndicators) ? m_noNulls.data() : nullptr);
        if (b.indicators != m_noNulls.data())
            std::memcpy(b.indicators, a.indicators, rows * sizeof(sb2));
        if (a.lengths && b.lengths)
            std::memcpy(b.lengths, a.lengths, rows * sizeof(ub2));
        if (a.returnCodes && b.returnCodes)
            std::memcpy(b.returnCodes, a.returnCodes, rows * sizeof(ub2));
        if (a.ownFlags && b.ownFlags)
            std::memcpy(b.ownFlags, a.ownFlags, rows);
        char *fromData = a.data;
        char *toData = b.data;
        const std::size_t w = std::min(fromWidth, toWidth);
        for (int i = 0; i < m_rowsPerBlock; ++i)
            std::memcpy(toData + std::size_t(i) * toWidth, fromData + std::size_t(i) * fromWidth, w);
        // The variable must leave the old memory before it goes.
        char *cur = m_pointed[std::size_t(c)];
        if (cur && cur >= old && cur < old + oldBytes)
            park(c);
    }
    m_blocks[std::size_t(block)].swap(fresh);
    if (narrow && !m_allFetched && !m_spare)
        m_spare = std::move(fresh);
    else if (!fresh.get_deleter().heap)
        m_slabDropped += oldBytes;
    m_blockInfo[std::size_t(block)].narrow = narrow;
    m_blockBytes += bytesOf(block);
    m_blockBytes -= oldBytes;
}

TOCIVariable *TOCIDeadCursor::writeAt(int column, int block)
{
    widenBlock(block);
    return pointAt(column, block);
}

std::size_t TOCIDeadCursor::MemoryUsed() const
{
    std::size_t bytes = m_blockBytes + m_blocks.size() * (sizeof(BlockInfo) + sizeof(Block)) +
                        (m_spare ? m_blockSize : 0) + m_slabDropped;
    for (const BlockInfo &info : m_blockInfo)
        bytes += std::size_t(m_rowsPerBlock) *
                 ((info.links ? sizeof(TOCIBookmark) : 0) + (info.recNos ? sizeof(qint32) : 0));
    return bytes;
}

// The variable releases the elements of the area it leaves. The rows of a
// store keep theirs, so the sections that hold resources (ownership flags of
// handles, piece values) are hidden from it while it moves and put back.
void TOCIDeadCursor::repoint(int column, char *target, int width, const sb2 *indicators)
{
    TOCIVariable *v = m_columns[std::size_t(column)];
    char *&current = m_pointed[std::size_t(column)];
    const bool dynamic = v->Dynamic();
    const bool handle = OCIIsHandleType(v->DataType());
    if (!current || current == m_parking.data() || (!dynamic && !handle)) {
        v->SetExternalBuffer(target, false, width, indicators);
    } else {
        const TOCIVariable::AreaSections old = v->SectionsIn(current);
        char *region = dynamic ? old.data : reinterpret_cast<char *>(old.ownFlags);
        const std::size_t bytes =
            std::size_t(m_rowsPerBlock) * (dynamic ? sizeof(TOCIVariable::PieceValue) : 1);
        m_guard.assign(region, region + bytes);
        std::memset(region, 0, bytes);
        v->SetExternalBuffer(target, false, width);
        std::memcpy(region, m_guard.data(), bytes);
    }
    current = target;
}

TOCIVariable *TOCIDeadCursor::pointAt(int column, int block)
{
    char *target = area(block, column);
    // An area's place is never another's: a narrowed block's memory is not
    // handed out again while the store is open.
    if (m_pointed[std::size_t(column)] != target)
        repoint(column, target, widthOf(block, column), sharedIndicators(block, column));
    return m_columns[std::size_t(column)];
}

void TOCIDeadCursor::park(int column)
{
    char *current = m_pointed[std::size_t(column)];
    if (current && current != m_parking.data())
        repoint(column, m_parking.data());
}

char *TOCIDeadCursor::appendBlock()
{
    // A fetch lands in the block the last narrowing left: a fresh one for
    // every fetch cost more in the allocator than the fetch itself.
    char *p = nullptr;
    if (m_spare) {
        p = m_spare.release();
        std::memset(p, 0, m_blockSize);
    } else {
        p = static_cast<char *>(std::calloc(1, m_blockSize));
    }
    if (!p)
        throw std::bad_alloc();
    m_blocks.emplace_back(p);
    m_blockBytes += m_blockSize;
    const int b = int(m_blocks.size()) - 1;
    // The record numbers of rows placed into a block of their own; a fetch
    // gives its block the numbers of the rows it brought.
    m_blockInfo.emplace_back().recNoBase = b * m_rowsPerBlock + 1;
    // Every area gets its section header, which the store's own raw access
    // reads.
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[std::size_t(c)])
            pointAt(c, b);
    return p;
}

void TOCIDeadCursor::removeLastBlock() noexcept
{
    if (m_blocks.empty())
        return;
    char *p = m_blocks.back().get();
    const std::size_t bytes = bytesOf(int(m_blocks.size()) - 1);
    for (int c = 0; c < int(m_columns.size()); ++c) {
        char *cur = m_pointed[std::size_t(c)];
        if (cur && cur >= p && cur < p + bytes)
            park(c);
    }
    m_blockBytes -= bytes;
    if (!m_blocks.back().get_deleter().heap)
        m_slabDropped += bytes;
    forgetRowsOf(int(m_blocks.size()) - 1);
    m_blocks.pop_back();
    m_blockInfo.pop_back();
    if (m_freeSlotHint >= int(m_blocks.size()))
        m_freeSlotHint = -1;
}

void TOCIDeadCursor::releaseBlockRows(int block) noexcept
{
    for (int r = 0; r < m_rowsPerBlock; ++r) {
        const Row row{block, r};
        if (stateOf(row) == rsFree)
            continue;
        try {
            SetState(row, rsFree);
        } catch (const std::exception &e) {
            putState(row, rsFree);
            OCIHandleException(e);
        }
    }
    forgetRowsOf(block);
}

void TOCIDeadCursor::prepareBlock(int block)
{
    for (int r = 0; r < m_rowsPerBlock; ++r)
        SetState({block, r}, rsUnchanged);
}

void TOCIDeadCursor::bindBlock(int block)
{
    for (int c = 0; c < int(m_columns.size()); ++c)
        if (m_columns[std::size_t(c)])
            writeAt(c, block)->Bind();
}

void TOCIDeadCursor::afterFetch(int block)
{
    const int n = m_statement ? m_statement->RowsProcessed : 0;
    m_allFetched = m_statement ? m_statement->EndOfData : true;
    m_fetchedRows += n;
    if (n == 0 && !m_unidirectional) {
        releaseBlockRows(block);
        removeLastBlock();
        return;
    }
    forgetRowsOf(block);
    m_blockInfo[std::size_t(block)].recNoBase = GetRowCount() - n + 1;
    for (int i = 0; i < m_rowsPerBlock; ++i) {
        quint8 &b = stateByte({block, i});
        b &= kStateBits;
        if (i >= n)
            SetState({block, i}, rsFree);
    }
    if (n < m_rowsPerBlock)
        noteFreeBlock(block);
    if (m_narrowing)
        narrowBlock(block, n);
    if (m_allFetched)
        dropSlabAhead();
}

void TOCIDeadCursor::fetchNewBlock()
{
    appendBlock();
    const int b = int(m_blocks.size()) - 1;
    try {
        prepareBlock(b);
        bindBlock(b);
        m_statement->Fetch(m_rowsPerBlock);
    } catch (...) {
        releaseBlockRows(b);
        removeLastBlock();
        throw;
    }
    afterFetch(b);
}

void TOCIDeadCursor::noteFreeBlock(int block)
{
    if (m_rowsPerBlock > 1 && (m_freeSlotHint == -1 || m_freeSlotHint < block))
        m_freeSlotHint = block;
}

// ---------------------------------------------------------------------------
// Row states and their resources

void TOCIDeadCursor::SetState(Row row, quint8 state)
{
    const quint8 old = stateOf(row);
    const bool oldOwns = owns(old);
    const bool newOwns = owns(state);
    for (int c = 0; c < int(m_columns.size()); ++c) {
        TOCIVariable *v = m_columns[std::size_t(c)];
        if (!v)
            continue;
        const bool handle = OCIIsHandleType(v->DataType());
        const bool dynamic = v->Dynamic();
        if (!handle && !dynamic)
            continue;
        pointAt(c, row.Block);
        TOCIRowObject **slot = objectSlot(row, c);
        if (!oldOwns && newOwns) {
            if (handle)
                v->AllocElements(row.Row, true);
            if (slot)
                *slot = nullptr;
        } else if (oldOwns && !newOwns) {
            if (handle)
                v->FreeElements(row.Row);
            // A piece value belongs to its element whatever the state; it
            // goes only with the row.
            if (dynamic && state == rsFree)
                v->FreeElements(row.Row);
            if (slot) {
                delete *slot;
                *slot = nullptr;
            }
        } else if (old != rsFree && state == rsFree) {
            // The element only borrowed its handle: forget it unfreed.
            if (handle)
                setHandleAt(v, area(row.Block, c), row.Row, nullptr, false);
            if (dynamic)
                v->FreeElements(row.Row);
            if (slot)
                *slot = nullptr;
        }
    }
    putState(row, state);
}

TOCIRowObject **TOCIDeadCursor::objectSlot(Row row, int column) const
{
    const std::size_t off = m_objectOffsets[std::size_t(column)];
    if (!off)
        return nullptr;
    return reinterpret_cast<TOCIRowObject **>(m_blocks[std::size_t(row.Block)].get() + off) +
           row.Row;
}

// The element handles of `from` go over to `to`, which owns them from now
// on; `from` keeps them borrowed. Used where a row's values move to another
// slot, so that a locator is neither lost nor freed twice.
void TOCIDeadCursor::moveHandles(Row from, Row to)
{
    for (int c = 0; c < int(m_columns.size()); ++c) {
        TOCIVariable *v = m_columns[std::size_t(c)];
        if (!v || !OCIIsHandleType(v->DataType()))
            continue;
        pointAt(c, to.Block)->FreeElements(to.Row);
        char *src = area(from.Block, c);
        void *h = handleAt(v, src, from.Row);
        setHandleAt(v, src, from.Row, h, false);
        setHandleAt(v, area(to.Block, c), to.Row, h, h != nullptr);
    }
}

void TOCIDeadCursor::LendLobLocators(const void *source, const void *dest)
{
    const Row s = rowOf(source);
    const Row d = rowOf(dest);
    if (owns(stateOf(d)))
        storeError(kBadRow);
    for (int c = 0; c < int(m_columns.size()); ++c) {
        TOCIVariable *v = m_columns[std::size_t(c)];
        if (!v || !OCIIsLobType(v->DataType()))
            continue;
        char *from = area(s.Block, c);
        char *to = area(d.Block, c);
        setHandleAt(v, to, d.Row, handleAt(v, from, s.Row), false);
        // The borrower is null exactly when the lender is.
        v->SectionsIn(to).indicators[d.Row] = v->SectionsIn(from).indicators[s.Row];
    }
}

void TOCIDeadCursor::setNullRow(Row row)
{
    for (int c = 0; c < int(m_columns.size()); ++c) {
        TOCIVariable *v = m_columns[std::size_t(c)];
        if (v && !OCIIsHandleType(v->DataType()))
            writeAt(c, row.Block)->SetData(row.Row, nullptr, 0);
    }
}

// ---------------------------------------------------------------------------
// Open and close

void TOCIDeadCursor::Open(TOCIStatement *statement, TOCIService *service, int rowsetSize,
                          int fetchExact, bool unidirectional)
{
    if (m_active)
        storeError(kActive);
    m_rowsPerBlock = fetchExact > 0 ? fetchExact : (rowsetSize > 0 ? rowsetSize : 1);
    m_statement = statement;
    m_unidirectional = unidirectional;
    m_pos = {-1, m_rowsPerBlock - 1};
    Eof = Bof = false;
    m_allFetched = false;
    m_insertedCount = m_deletedCount = 0;
    m_fetchedRows = 0;
    m_freeSlotHint = -1;
    m_active = true;
    try {
        // One state byte per row, then the column areas.
        m_headerPart = (std::size_t(m_rowsPerBlock) + 7) & ~std::size_t(7);
        std::size_t total = m_headerPart;
        std::size_t largest = 0;
        const std::size_t n = m_columns.size();
        m_columnOffsets.assign(n, 0);
        m_objectOffsets.assign(n, 0);
        m_pointed.assign(n, nullptr);
        for (std::size_t c = 0; c < n; ++c) {
            TOCIVariable *v = m_columns[c];
            if (!v)
                continue;
            // A stored row needs no return codes, and only handles an
            // ownership flag.
            v->SetCompactBlock(true);
            v->SetArrayLen(m_rowsPerBlock);
            m_columnOffsets[c] = total;
            const std::size_t size = (v->GetBufferSize() + 7) & ~std::size_t(7);
            largest = std::max(largest, size);
            total += size;
            if (hasObjectSlot(v->DataType())) {
                m_objectOffsets[c] = total;
                total += std::size_t(m_rowsPerBlock) * sizeof(void *);
            }
        }
        m_blockSize = total;
        m_blockBytes = 0;
        m_parking.assign(largest + 64, 0);
        m_noNulls.assign(std::size_t(m_rowsPerBlock), 0);
        // Blocks of handles or piece values stay where they are: their
        // elements own what they point at. A forward-only store refills its
        // one block.
        m_narrowing = !unidirectional && std::any_of(m_columns.begin(), m_columns.end(),
                                                     [](TOCIVariable *v) { return v && narrows(v); }) &&
                      std::none_of(m_columns.begin(), m_columns.end(), [](TOCIVariable *v) {
                          return v && (v->Dynamic() || OCIIsHandleType(v->DataType()));
                      });
        if (m_statement) {
            appendBlock();
            prepareBlock(0);
            bindBlock(0);
            m_statement->Execute(service, m_rowsPerBlock, 0, fetchExact > 0, false);
        }
    } catch (...) {
        m_allFetched = true;
        try {
            Close();
        } catch (const std::exception &e) {
            OCIHandleException(e);
        }
        throw;
    }
    if (!m_statement) {
        m_allFetched = true;
        return;
    }
    afterFetch(0);
    // An exact fetch ends the server's cursor: nothing more can come.
    if (fetchExact > 0)
        m_allFetched = true;
    if (!m_unidirectional && fetchExact < 0)
        FetchAll();
}

void TOCIDeadCursor::Close()
{
    std::exception_ptr failure;
    try {
        for (int b = 0; b < int(m_blocks.size()); ++b)
            releaseBlockRows(b);
        if (!m_allFetched && m_statement) {
            m_allFetched = true;
            m_statement->CancelCursor();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The variables return to a state of their own: the blocks are going.
    for (int c = 0; c < int(m_columns.size()) && c < int(m_pointed.size()); ++c) {
        TOCIVariable *v = m_columns[std::size_t(c)];
        if (!v || !m_pointed[std::size_t(c)])
            continue;
        park(c);
        const int len = v->ArrayLen();
        v->SetArrayLen(len + 1);
        v->SetArrayLen(len);
    }
    for (TOCIVariable *v : m_columns)
        if (v)
            v->SetCompactBlock(false);
    m_pointed.clear();
    m_blocks.clear();
    m_spare.reset();
    dropSlabAhead();
    m_slabs.clear();
    m_slabSize = m_slabLeft = m_slabDropped = 0;
    m_slabAheadLate = false;
    m_blockBytes = 0;
    m_blockInfo.clear();
    m_columnOffsets.clear();
    m_objectOffsets.clear();
    m_parking.clear();
    m_noNulls.clear();
    m_statement = nullptr;
    m_active = false;
    m_startPassed = false;
    m_freeSlotHint = -1;
    TOCICursor::Close();
    if (failure)
        std::rethrow_exception(failure);
}

// ---------------------------------------------------------------------------
// Values

bool TOCIDeadCursor::GetData(const void *pos, int column, int &length, void *buffer)
{
    const Row r = rowOf(pos);
    GetVars(column);
    return pointAt(column - 1, r.Block)->GetData(r.Row, buffer, length);
}

bool TOCIDeadCursor::GetDataAddress(const void *pos, int column, int &length, const void *&ptr)
{
    const Row r = rowOf(pos);
    GetVars(column);
    return pointAt(column - 1, r.Block)->GetDataAddress(r.Row, ptr, length);
}

void TOCIDeadCursor::SetData(const void *pos, int column, int length, const void *value)
{
    const Row r = rowOf(pos);
    GetVars(column);
    writeAt(column - 1, r.Block)->SetData(r.Row, value, length);
}

void TOCIDeadCursor::SetIsNull(const void *pos, int column, bool isNull)
{
    const Row r = rowOf(pos);
    GetVars(column);
    writeAt(column - 1, r.Block)->SetIsNull(r.Row, isNull);
}

QVariant TOCIDeadCursor::GetValue(const void *pos, int column, TOCIValueForm form)
{
    const Row r = rowOf(pos);
    GetVars(column);
    return pointAt(column - 1, r.Block)->GetValue(r.Row, form);
}

void TOCIDeadCursor::SetValue(const void *pos, int column, const QVariant &value)
{
    const Row r = rowOf(pos);
    GetVars(column);
    writeAt(column - 1, r.Block)->SetValue(r.Row, value);
}

TOCIRowObject *TOCIDeadCursor::GetObject(const void *pos, int column)
{
    const Row r = rowOf(pos);
    GetVars(column);
    TOCIRowObject **slot = objectSlot(r, column - 1);
    return slot ? *slot : nullptr;
}

void TOCIDeadCursor::SetObject(const void *pos, int column, TOCIRowObject *object)
{
    const Row r = rowOf(pos);
    GetVars(column);
    TOCIRowObject **slot = objectSlot(r, column - 1);
    if (!slot)
        storeError(kBadColumn);
    *slot = object;
}

void TOCIDeadCursor::CopyRow(const void *source, const void *dest)
{
    const Row s = rowOf(source);
    const Row d = rowOf(dest);
    // Before the source is read: widening moves the block it may share.
    widenBlock(d.Block);
    for (int c = 0; c < int(m_columns.size()); ++c) {
        TOCIVariable *v = m_columns[std::size_t(c)];
        if (!v || OCIIsHandleType(v->DataType()))
            continue;
        const void *p = nullptr;
        int len = 0;
        const bool has = pointAt(c, s.Block)->GetDataAddress(s.Row, p, len);
        // The source stays where it is while the variable moves: a pointer
        // into its block or piece value remains good.
        pointAt(c, d.Block)->SetData(d.Row, has ? p : nullptr, len);
    }
}

void TOCIDeadCursor::ResetLobLocators(const void *pos)
{
    const Row r = rowOf(pos);
    for (int c = 0; c < int(m_columns.size()); ++c) {
        TOCIVariable *v = m_columns[std::size_t(c)];
        if (v && OCIIsLobType(v->DataType()))
            writeAt(c, r.Block)->ResetElement(r.Row);
    }
}

bool TOCIDeadCursor::GetRowLocked(const void *pos)
{
    return (stateByte(rowOf(pos)) & kLockedBit) != 0;
}

void TOCIDeadCursor::SetRowLocked(const void *pos, bool value)
{
    quint8 &b = stateByte(rowOf(pos));
    b = quint8(value ? (b | kLockedBit) : (b & ~kLockedBit));
}

// ---------------------------------------------------------------------------
// Rows

TOCIDeadCursor::Row TOCIDeadCursor::AllocRow(quint8 state)
{
    const TOCIBookmark savedPos = m_pos;
    const TOCIRowStates savedVisible = VisibleStates;
    const bool savedEof = Eof, savedBof = Bof;
    VisibleStates = OCIStates({0});
    m_internalMove = true;
    Row row;
    try {
        Eof = false;
        if (m_freeSlotHint != -1) {
            m_pos = {m_freeSlotHint - 1, m_rowsPerBlock - 1};
            Move(1);
        } else if (m_allFetched && !m_blocks.empty()) {
            m_pos = {int(m_blocks.size()) - 1, 0};
            Move(1);
        } else {
            Eof = true;
        }
        if (Eof) {
            appendBlock();
            m_pos = {int(m_blocks.size()) - 1, 0};
        }
        m_freeSlotHint = m_pos.Block;
        row = m_pos;
        // What the journal still holds of the slot's last row goes with it.
        removeFromJournal(row);
        SetState(row, state);
        stateByte(row) &= kStateBits;
        putLink(row, std::nullopt);
        putRecNo(row, row.Block * m_rowsPerBlock + row.Row + 1);
        // A slot keeps the values of the row that had it before.
        setNullRow(row);
    } catch (...) {
        m_pos = savedPos;
        VisibleStates = savedVisible;
        Eof = savedEof;
        Bof = savedBof;
        m_internalMove = false;
        throw;
    }
    m_pos = savedPos;
    VisibleStates = savedVisible;
    Eof = savedEof;
    Bof = savedBof;
    m_internalMove = false;
    return row;
}

void TOCIDeadCursor::FreeRow(const void *pos)
{
    const Row r = rowOf(pos);
    SetState(r, rsFree);
    // A work row links to the row it shows, whose own link (its old copy)
    // must stay.
    if (const TOCIRowRef partner = linkOf(r)) {
        const TOCIRowRef back = linkOf(*partner);
        if (back && *back == r)
            putLink(*partner, std::nullopt);
    }
    putLink(r, std::nullopt);
    // The lock mark stays: a deleted row is unlocked after it has gone.
    noteFreeBlock(r.Block);
}

void TOCIDeadCursor::ClearRow(const void *pos)
{
    const Row r = rowOf(pos);
    putLink(r, std::nullopt);
    const bool own = owns(stateOf(r));
    for (int c = 0; c < int(m_columns.size()); ++c) {
        TOCIVariable *v = m_columns[std::size_t(c)];
        if (!v)
            continue;
        // A locator lent to the row goes back to its lender.
        if (!own && OCIIsHandleType(v->DataType()))
            setHandleAt(v, area(r.Block, c), r.Row, nullptr, false);
        writeAt(c, r.Block)->SetIsNull(r.Row, true);
    }
}

void TOCIDeadCursor::LinkWorkRow(const void *work, TOCIBookmark &pos, quint8 &state, int &recNo)
{
    const Row w = rowOf(work);
    const TOCIRowRef cur = GetCurrentRow();
    putLink(w, cur);
    pos = m_pos;
    state = cur ? stateOf(*cur) : quint8(rsFree);
    recNo = m_unidirectional ? GetRowCount() : (cur ? recNoOf(*cur) : 0);
}

void TOCIDeadCursor::noteChange(Row r)
{
    if (RecordChange(r))
        stateByte(r) |= kJournalledBit;
}

void TOCIDeadCursor::checkCanModify()
{
    if (m_applying)
        storeError(kApplying);
    if (!OnUpdateRow)
        storeError(kNoUpdateHook);
}

TOCIBookmark TOCIDeadCursor::InsertRow(const void *source)
{
    checkCanModify();
    const Row n = AllocRow(rsInserted);
    ++m_insertedCount;
    try {
        CopyRow(source, &n);
        noteChange(n);
    } catch (...) {
        // A failed write may already have cancelled the insert.
        if (stateOf(n) != rsFree) {
            --m_insertedCount;
            FreeRow(&n);
        }
        throw;
    }
    return n;
}

TOCIDeadCursor::Row TOCIDeadCursor::rowToChange(const void *pos)
{
    checkCanModify();
    const Row r = rowOf(pos);
    switch (stateOf(r)) {
    case rsFree:
    case rsWork:
    case rsDiscarded:
        storeError(kBadRow);
    case rsOldValues: {
        const TOCIRowRef modified = linkOf(r);
        if (!modified)
            storeError(kBadRow);
        return rowToChange(&*modified);
    }
    default:
        return r;
    }
}

void TOCIDeadCursor::EditRow(const void *pos, const void *source)
{
    const Row r = rowToChange(pos);
    const quint8 state = stateOf(r);
    TOCIRowRef copy;
    try {
        if (state == rsModifyApplied) {
            SetState(r, rsModified);
            if (const TOCIRowRef old = linkOf(r))
                CopyRow(&r, &*old);
        } else if ((state == rsDeleted || state == rsDeleteApplied) && linkOf(r)) {
            // The old copy of an earlier edit stays the old copy.
            SetState(r, rsModified);
        } else if (state != rsInserted && state != rsModified) {
            copy = AllocRow(rsOldValues);
            putLink(*copy, r);
            putRecNo(*copy, recNoOf(r));
            moveHandles(r, *copy);
            SetState(r, rsModified);
            putLink(r, copy);
            CopyRow(&r, &*copy);
        }
        CopyRow(source, &r);
        noteChange(r);
    } catch (...) {
        // Unless a failed write has reverted the row already.
        if (stateOf(r) == rsModified) {
            if (copy && linkOf(r) == copy) {
                putBack(r, *copy, state);
            } else if (state == rsModifyApplied || state == rsDeleted || state == rsDeleteApplied) {
                SetState(r, state);
            }
        }
        throw;
    }
}

void TOCIDeadCursor::DeleteRow(const void *pos)
{
    const Row r = rowToChange(pos);
    const quint8 state = stateOf(r);
    switch (state) {
    case rsInserted:
        --m_insertedCount;
        FreeRow(&r);
        return;
    case rsDeleted:
    case rsDeleteApplied:
        return;
    default:
        break;
    }
    SetState(r, rsDeleted);
    ++m_deletedCount;
    try {
        noteChange(r);
    } catch (...) {
        if (stateOf(r) == rsDeleted) {
            --m_deletedCount;
            SetState(r, state);
        }
        throw;
    }
}

TOCIRowRef TOCIDeadCursor::GetNewVersion(const void *pos)
{
    const Row r = rowOf(pos);
    switch (stateOf(r)) {
    case rsUnchanged:
    case rsInserted:
    case rsInsertApplied:
    case rsModified:
    case rsModifyApplied:
        return r;
    case rsOldValues:
    case rsDeleted:
    case rsDeleteApplied:
        return linkOf(r);
    case rsWork: {
        const TOCIRowRef shown = linkOf(r);
        return shown ? GetNewVersion(&*shown) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

TOCIRowRef TOCIDeadCursor::GetOldVersion(const void *pos)
{
    const Row r = rowOf(pos);
    switch (stateOf(r)) {
    case rsUnchanged:
    case rsInserted:
    case rsInsertApplied:
    case rsOldValues:
    case rsDeleteApplied:
        return r;
    case rsModified:
    case rsModifyApplied:
        return linkOf(r);
    case rsDeleted: {
        const TOCIRowRef old = linkOf(r);
        return old ? old : TOCIRowRef(r);
    }
    case rsWork: {
        const TOCIRowRef shown = linkOf(r);
        return shown ? GetOldVersion(&*shown) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace vn::access
