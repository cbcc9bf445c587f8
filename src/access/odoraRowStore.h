#pragma once

// The row store of the datasets: fetched rows kept in memory blocks that the
// column variables fetch into, with row states, bookmarks and cached updates.

#include "access/odoraConstr.h"
#include "access/odoraStatement.h"

#include <QVariant>

#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace vn::access
{

class TOCIUpdatesJournal;

enum TOCIRowState : quint8 {
    rsFree = 0,
    rsUnchanged = 1,
    rsOldValues = 2,
    rsInserted = 3,
    rsModified = 4,
    rsDeleted = 5,
    rsInsertApplied = 6,
    rsModifyApplied = 7,
    rsDeleteApplied = 8,
    rsWork = 9,
    rsDiscarded = 10,
};

// A set of row states, one bit per state.
using TOCIRowStates = quint16;
constexpr TOCIRowStates OCIStates(std::initializer_list<int> states)
{
    TOCIRowStates s = 0;
    for (int st : states)
        s |= TOCIRowStates(1u << st);
    return s;
}
inline constexpr TOCIRowStates OCINormalStates = OCIStates({1, 3, 4, 6, 7});
inline constexpr TOCIRowStates OCIAllStates = 0x07FF;

// The 8-byte bookmark value: the block of a row and its row within the
// block. Every row of a store is named by it; as a position it may also name
// the crack before the rows (block -1) or after them (block = the number of
// blocks).
struct TOCIBookmark {
    qint32 Block = -1;
    qint32 Row = 0;
    friend bool operator==(const TOCIBookmark &, const TOCIBookmark &) = default;
};

// A row of a store, or none.
using TOCIRowRef = std::optional<TOCIBookmark>;

// An object kept per row for cursor and nested-dataset columns; the store
// frees it with the row.
class TOCIRowObject
{
public:
    virtual ~TOCIRowObject() = default;
};

class TOCICursor;
using TOCIFilterRowEvent = std::function<void(TOCICursor *, bool &accept)>;
using TOCIUpdateRowEvent = std::function<void(TOCICursor *, TOCIUpdateAction &action)>;
using TOCIUpdateRowErrorEvent =
    std::function<void(TOCICursor *, const std::exception &e, TOCIUpdateAction &action)>;

// The row source a dataset reads. Positions ("pos") point at bookmark
// values; null means the current row.
class TOCICursor
{
public:
    TOCICursor() = default;
    virtual ~TOCICursor();
    TOCICursor(const TOCICursor &) = delete;
    TOCICursor &operator=(const TOCICursor &) = delete;

    bool Eof = false;
    bool Bof = false;
    TOCIFilterRowEvent OnFilterRow;
    TOCIUpdateRowEvent OnUpdateRow;
    TOCIUpdateRowErrorEvent OnUpdateRowError;

    bool AllFetched() const { return m_allFetched; }
    bool CachedUpdates() const { return m_cachedUpdates; }
    bool Applying() const { return m_applying; }
    bool UpdatesPending() const { return m_updatesPending; }
    TOCIRowStates VisibleStates = OCINormalStates;
    TOCIUpdatesJournal *Journal() const { return m_journal; }

    virtual int GetRecNo() = 0;
    virtual void SetRecNo(int recNo) = 0;
    virtual bool GetActive() const = 0;
    virtual int GetRowCount() = 0;
    virtual quint8 GetRowState() = 0;
    virtual bool GetIsValidPos() const = 0;
    virtual TOCIRowRef GetCurrentRow() = 0;
    virtual void GotoBookmark(const void *pos) = 0;
    virtual int GetBookmarkSize() const { return 8; }
    virtual void SetPosition(const void *pos, bool resync) = 0;
    virtual void CheckBidirectional() = 0;
    virtual bool GetData(const void *pos, int column, int &length, void *buffer) = 0;
    virtual bool GetDataAddress(const void *pos, int column, int &length, const void *&ptr) = 0;
    virtual void SetData(const void *pos, int column, int length, const void *value) = 0;
    virtual void SetIsNull(const void *pos, int column, bool isNull) = 0;
    virtual TOCIRowObject *GetObject(const void *pos, int column) = 0;
    virtual void SetObject(const void *pos, int column, TOCIRowObject *object) = 0;
    virtual TOCIBookmark AllocWorkRow() = 0;
    virtual void FreeRow(const void *pos) = 0;
    virtual void ClearRow(const void *pos) = 0;
    virtual void LinkWorkRow(const void *work, TOCIBookmark &pos, quint8 &state, int &recNo) = 0;
    virtual void DeleteRow(const void *pos) = 0;
    virtual void EditRow(const void *pos, const void *source) = 0;
    // The new row.
    virtual TOCIBookmark InsertRow(const void *source) = 0;
    virtual int CompareBookmarks(const void *a, const void *b) const = 0;
    virtual bool BookmarkValid(const void *pos) const = 0;
    virtual void CopyRow(const void *source, const void *dest) = 0;
    virtual void ResetLobLocators(const void *pos) = 0;
    virtual bool GetRowLocked(const void *pos) = 0;
    virtual void SetRowLocked(const void *pos, bool value) = 0;
    virtual void MarkStartPassed() = 0;
    virtual void Close();
    virtual void Move(int n) = 0;
    virtual void First(bool stay) = 0;
    virtual void Last(bool stay) = 0;
    virtual void FetchAll() { Last(false); }
    virtual TOCIRowRef GetNewVersion(const void *pos) = 0;
    virtual TOCIRowRef GetOldVersion(const void *pos) = 0;
    // What the store keeps of a row besides its values.
    virtual quint8 RowState(const void *pos) = 0;
    virtual TOCIRowRef RowLink(const void *pos) = 0;
    virtual int RowRecNo(const void *pos) = 0;
    virtual void ApplyUpdates(const void *pos) = 0;
    virtual void CancelUpdates(const void *pos) = 0;
    virtual void CommitUpdates(const void *pos) = 0;

    // Columns by select-list position (1-based); not owned.
    void AddVariable(TOCIVariable *variable);
    int GetVarCount() const { return int(m_columns.size()); }
    TOCIVariable *GetVars(int position) const;
    void DeleteVar(int position);
    void SetCachedUpdates(bool value);
    void SetJournal(TOCIUpdatesJournal *journal);

protected:
    // True when the row went into the journal.
    bool RecordChange(TOCIBookmark row);
    static bool IsLobOrCursor(TOCIVarDataType type);

    std::vector<TOCIVariable *> m_columns;
    bool m_allFetched = false;
    bool m_cachedUpdates = false;
    bool m_applying = false;
    bool m_updatesPending = false;
    TOCIUpdatesJournal *m_journal = nullptr;
};

// The row store over one executed statement. A block holds one state byte
// per row, then the column areas the variables fetch into; what few rows
// need beyond that (a partner row, a record number of their own) is kept
// beside the blocks.
class TOCIDeadCursor : public TOCICursor
{
public:
    TOCIDeadCursor() = default;
    ~TOCIDeadCursor() override;

    // Opens over an executed statement (or none: an empty store that takes
    // inserted rows only).
    void Open(TOCIStatement *statement, TOCIService *service, int rowsetSize, int fetchExact,
              bool unidirectional);

    TOCIStatement *Statement() const { return m_statement; }
    int RowsPerBlock() const { return m_rowsPerBlock; }
    std::size_t BlockSize() const { return m_blockSize; }
    int BlockCount() const { return int(m_blocks.size()); }
    TOCIBookmark Position() const { return m_pos; }
    int InsertedCount() const { return m_insertedCount; }
    int DeletedCount() const { return m_deletedCount; }
    int FreeSlotHint() const { return m_freeSlotHint; }
    bool Unidirectional() const { return m_unidirectional; }
    bool StartPassed() const { return m_startPassed; }
    // Bytes the store holds: its blocks and what it keeps beside them.
    std::size_t MemoryUsed() const;

    // Typed access through the column variable (the record form of values).
    QVariant GetValue(const void *pos, int column, TOCIValueForm form = vfRecord);
    void SetValue(const void *pos, int column, const QVariant &value);
    // The row at (block, row); "内部エラー($127)" outside the store.
    TOCIBookmark RowAt(int block, int row) const;
    // The LOB and file locators of the row at source, lent to the row at
    // dest: reading and writing through dest reach source's LOBs, and dest
    // never frees them.
    void LendLobLocators(const void *source, const void *dest);

    int GetRecNo() override;
    void SetRecNo(int recNo) override;
    bool GetActive() const override { return m_active; }
    int GetRowCount() override;
    quint8 GetRowState() override;
    bool GetIsValidPos() const override;
    TOCIRowRef GetCurrentRow() override;
    void GotoBookmark(const void *pos) override;
    void SetPosition(const void *pos, bool resync) override;
    void CheckBidirectional() override;
    bool GetData(const void *pos, int column, int &length, void *buffer) override;
    bool GetDataAddress(const void *pos, int column, int &length, const void *&ptr) override;
    void SetData(const void *pos, int column, int length, const void *value) override;
    void SetIsNull(const void *pos, int column, bool isNull) override;
    TOCIRowObject *GetObject(const void *pos, int column) override;
    void SetObject(const void *pos, int column, TOCIRowObject *object) override;
    TOCIBookmark AllocWorkRow() override { return AllocRow(rsWork); }
    void FreeRow(const void *pos) override;
    void ClearRow(const void *pos) override;
    void LinkWorkRow(const void *work, TOCIBookmark &pos, quint8 &state, int &recNo) override;
    void DeleteRow(const void *pos) override;
    void EditRow(const void *pos, const void *source) override;
    TOCIBookmark InsertRow(const void *source) override;
    int CompareBookmarks(const void *a, const void *b) const override;
    bool BookmarkValid(const void *pos) const override;
    void CopyRow(const void *source, const void *dest) override;
    void ResetLobLocators(const void *pos) override;
    bool GetRowLocked(const void *pos) override;
    void SetRowLocked(const void *pos, bool value) override;
    void MarkStartPassed() override { m_startPassed = true; }
    void Close() override;
    void Move(int n) override;
    void First(bool stay) override;
    void Last(bool stay) override;
    void FetchAll() override;
    TOCIRowRef GetNewVersion(const void *pos) override;
    TOCIRowRef GetOldVersion(const void *pos) override;
    quint8 RowState(const void *pos) override { return stateOf(rowOf(pos)); }
    TOCIRowRef RowLink(const void *pos) override { return linkOf(rowOf(pos)); }
    int RowRecNo(const void *pos) override { return recNoOf(rowOf(pos)); }
    void ApplyUpdates(const void *pos) override;
    void CancelUpdates(const void *pos) override;
    void CommitUpdates(const void *pos) override;

private:
    using Row = TOCIBookmark;
    struct BlockDeleter {
        BlockDeleter() noexcept : heap(true) {}
        explicit BlockDeleter(bool onHeap) noexcept : heap(onHeap) {}
        bool heap; // false: the block is a piece of one of the store's slabs
        void operator()(char *p) const;
    };
    using Block = std::unique_ptr<char, BlockDeleter>;
    // What a block keeps beside its memory: per row, only once a row of the
    // block needs it, a partner row and a record number of its own.
    struct BlockInfo {
        qint32 recNoBase = 0; // the record number of row 0
        int linkCount = 0;
        int recNoCount = 0;
        bool narrow = false; // laid out at its own widths, after the state bytes
        std::unique_ptr<TOCIBookmark[]> links;
        std::unique_ptr<qint32[]> recNos;
    };

    quint8 &stateByte(Row r) const;
    quint8 stateOf(Row r) const;
    void putState(Row r, quint8 state);
    TOCIRowRef linkOf(Row r) const;
    void putLink(Row r, TOCIRowRef link);
    int recNoOf(Row r) const;
    void putRecNo(Row r, int recNo);
    void forgetRowsOf(int block);
    Row rowOf(const void *pos) const;
    // Where a narrow block keeps a column's area and its element width;
    // one more entry holds the block's size. A column without a null in the
    // block keeps no indicators there (kSharedIndicators in its width): the
    // store's zeros stand for them.
    struct AreaPlace {
        quint32 offset;
        quint32 width;
    };
    static constexpr quint32 kSharedIndicators = 0x80000000u;
    const AreaPlace *places(int block) const;
    char *area(int block, int column) const;
    int widthOf(int block, int column) const;
    // The indicators that stand for a column's own in a block, or none.
    const sb2 *sharedIndicators(int block, int column) const;
    std::size_t bytesOf(int block) const;
    void narrowBlock(int block, int rows);
    void widenBlock(int block);
    void relayBlock(int block, Block fresh, bool narrow);
    // pointAt for a write: the block at its declared widths first.
    TOCIVariable *writeAt(int column, int block);
    // Points the column's variable at a block's area without letting it
    // release the elements of the area it leaves.
    TOCIVariable *pointAt(int column, int block);
    // Points the column's variable at the parking area, which holds nothing.
    void park(int column);
    // The guarded move of pointAt and park.
    void repoint(int column, char *target, int width = 0, const sb2 *indicators = nullptr);
    TOCIRowObject **objectSlot(Row row, int column) const;
    void SetState(Row row, quint8 state);
    Row AllocRow(quint8 state);
    char *appendBlock();
    void removeLastBlock() noexcept;
    void releaseBlockRows(int block) noexcept;
    void prepareBlock(int block);
    void bindBlock(int block);
    void afterFetch(int block);
    void fetchNewBlock();
    void noteFreeBlock(int block);
    void moveHandles(Row from, Row to);
    void setNullRow(Row row);
    void checkCanModify();
    // RecordChange, marking the rows the journal takes.
    void noteChange(Row r);
    // The row an edit or delete at pos changes: an old-values copy stands for
    // its row; a free, work or discarded slot raises.
    Row rowToChange(const void *pos);
    void revertInPlace(Row row);
    void putBack(Row row, Row copy, quint8 state);
    void removeFromJournal(Row row);
    // Walks the row at pos, or every row, through settle and out of the journal.
    template <class Settle> void settleUpdatedRows(const void *pos, Settle settle);
    // Move(0) of a store that keeps one block: it must not refill the block.
    void settleInBlock();
    bool visibleHere();
    bool isVisible(quint8 state) const { return (VisibleStates >> state) & 1u; }

    TOCIStatement *m_statement = nullptr;
    int m_rowsPerBlock = 1;
    std::size_t m_blockSize = 0;
    std::size_t m_headerPart = 0;
    std::vector<Block> m_blocks;
    std::size_t m_blockBytes = 0;
    bool m_narrowing = false;
    // A block at the declared widths that narrowing left over, for the next
    // fetch to land in; let go once every row is fetched.
    Block m_spare;
    // The memory narrowed blocks are cut from: one allocation for many
    // blocks, all let go when the store closes.
    struct SlabDeleter {
        SlabDeleter() noexcept : mapped(0) {}
        explicit SlabDeleter(std::size_t bytes) noexcept : mapped(bytes) {}
        std::size_t mapped; // bytes of a mapping of its own; 0: from the heap
        void operator()(char *p) const;
    };
    using Slab = std::unique_ptr<char, SlabDeleter>;
    static Slab newSlab(std::size_t bytes);
    std::vector<Slab> m_slabs;
    // The next 2 MB slab, its pages taken by a thread of its own while this
    // one fetches; let go once every row is fetched.
    struct SlabAhead {
        Slab slab;
        std::future<void> touched; // goes first: its thread writes to the slab
    };
    SlabAhead m_slabAhead;
    bool m_slabAheadLate = false; // a slab readied ahead was not ready in time
    Slab takeSlab(std::size_t bytes);
    void dropSlabAhead();
    std::size_t m_slabSize = 0;    // of the last slab
    std::size_t m_slabLeft = 0;    // bytes not yet cut from it
    std::size_t m_slabDropped = 0; // bytes of pieces whose block has gone
    char *slabPiece(std::size_t bytes);
    std::vector<BlockInfo> m_blockInfo;
    TOCIBookmark m_pos;
    int m_insertedCount = 0;
    int m_deletedCount = 0;
    std::vector<std::size_t> m_columnOffsets;
    std::vector<std::size_t> m_objectOffsets; // 0 for columns without object slots
    std::vector<char *> m_pointed;            // the area each variable is pointed at
    std::vector<char> m_parking;              // an area without elements, for leaving a block
    std::vector<sb2> m_noNulls;               // a block's worth of indicators of values
    std::vector<char> m_guard;
    int m_fetchedRows = 0;
    int m_freeSlotHint = -1;
    bool m_unidirectional = false;
    bool m_startPassed = false;
    bool m_internalMove = false;
    bool m_active = false;
};

} // namespace vn::access
