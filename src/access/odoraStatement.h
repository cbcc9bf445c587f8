#pragma once

// Statements, bind and define variables, select-list items and LOB locators:
// the wrappers that move data between the server and the layer.

#include "access/odoraTypes.h"
#include "access/odoraWrapper.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace vn::access
{

class TOCIVariable;

// How a value is held outside a variable: the OCI form itself; the form a
// dataset record keeps (the field storage form: qint64, double, QDateTime,
// QString, QByteArray); the plain value form of Variants (short, int,
// double, TCurrency, QDateTime, QString, QByteArray).
enum TOCIValueForm { vfOCI, vfRecord, vfValue };

class TOCIStatement : public TOCIHandle
{
public:
    explicit TOCIStatement(TOCIEnvironment *env);
    // Wraps a statement handle taken from a cursor variable: not freed, and
    // executing it means fetching from it.
    static std::unique_ptr<TOCIStatement> CreateUsingHandle(TOCIEnvironment *env, OCIStmt *handle);
    ~TOCIStatement() override;

    OCIStmt *stmtHandle() const { return static_cast<OCIStmt *>(Handle); }
    TOCIEnvironment *Environment() const { return m_env; }
    TOCIService *Service() const { return m_service; }

    void Prepare(const QString &sql);
    void Describe(TOCIService *service);
    void Execute(TOCIService *service, int iterations, int rowOffset, bool exactFetch,
                 bool scrollable = false);
    void Fetch(int rows);
    void CancelCursor();

    ub2 StmtType();
    ub4 RowCount();
    ub4 ParamCount();

    int RowsProcessed = 0;
    bool EndOfData = false;
    bool Finished = false;
    bool IsExternal = false;

    bool PieceBuffOwn() const { return m_pieceBuffOwn; }
    void SetPieceBuffOwn(bool value);
    int PieceBuffSize() const { return m_pieceBuffSize; }
    void SetPieceBuffSize(int value);

    const std::vector<TOCIVariable *> &BoundVariables() const { return m_bound; }
    const std::vector<TOCIVariable *> &PieceVariables() const { return m_piecewise; }

private:
    friend class TOCIVariable;
    struct Wrap {
    };
    TOCIStatement(Wrap, TOCIEnvironment *env);

    void addPiecewise(TOCIVariable *v);
    void removePiecewise(TOCIVariable *v);
    void addBound(TOCIVariable *v);
    void removeBound(TOCIVariable *v);
    void releasePieceBuffer();
    char *pieceBuffer();
    void clearPieceState();
    void pieceStep(sword status);
    void completeAssembled();
    void abandonPieces() noexcept;
    // Raises when the server cut a fetched value to fit its define; drops
    // the blank signed years of our era leave in timestamp texts.
    void checkDefines();
    // One execute or fetch call repeated while the server asks for pieces.
    template <typename Call> void runCall(Call call, bool noDataIsError);

    TOCIEnvironment *m_env;
    TOCIService *m_service = nullptr;
    bool m_pieceBuffOwn = false;
    int m_pieceBuffSize = 4000;
    std::vector<char> m_pieceBuffer;
    std::vector<TOCIVariable *> m_piecewise;
    std::vector<TOCIVariable *> m_bound;

    struct PieceState {
        void *handle = nullptr;
        TOCIVariable *variable = nullptr;
        ub4 iteration = 0;
        ub1 piece = 0;
        ub1 direction = 0;
        ub4 length = 0;
        // The element whose pieces are arriving, trimmed once it is whole.
        TOCIVariable *assembling = nullptr;
        int assemblingIndex = 0;
        std::vector<sb2> indicators;
        std::vector<ub2> returnCodes;
    } m_piece;
};

// One bind or define variable: an array of elements in one memory block.
class TOCIVariable : public TOCIHandle
{
public:
    // The value of a piecewise element, kept outside the block.
    struct PieceValue {
        ub4 length = 0;
        char *data = nullptr;
    };

    explicit TOCIVariable(TOCIStatement *statement = nullptr);
    ~TOCIVariable() override;

    QString Name; // with its leading ":"
    int Position = 0;
    bool IsPLSQLTable = false;
    bool IsCaseSensitive = false;
    bool StrsTrim = false;
    bool StrsEmpty2Null = false;
    ub4 CurLen = 1;
    // A define of a timestamp the session writes as text: where its signed
    // year's sign stands (OCIYearSignPlace), -1 for none. A fetch drops the
    // blank it finds there for a year of our era, so that the value shows,
    // copies and is typed back as its year reads.
    int YearSignAt = -1;

    TOCIStatement *Statement() const { return m_statement; }
    TOCIVarDataType DataType() const { return m_dataType; }
    void SetDataType(TOCIVarDataType type);
    ub2 OCIType() const { return m_ociType; }
    // Binds the elements as another external type than the layer type's own
    // (an otRaw element holding a NUMBER's bytes as SQLT_NUM); SetDataType
    // sets the type's own again.
    void SetOCIType(ub2 code);
    int DataSize() const { return m_dataSize; }
    void SetDataSize(int size);
    int ArrayLen() const { return m_arrayLen; }
    void SetArrayLen(int len);
    TOCIVarType VarType() const { return m_varType; }
    void SetVarType(TOCIVarType type);
    int InrecDataSize() const { return m_inrecDataSize; }
    void SetInrecDataSize(int size);
    bool LongStrings() const { return m_longStrings; }
    void SetLongStrings(bool value);
    // A compact block leaves out the return codes, and the ownership flags
    // of elements that own nothing: blocks that keep many rows for long.
    bool CompactBlock() const { return m_compact; }
    void SetCompactBlock(bool value);
    bool Dynamic() const { return m_dynamic; }

    // Bytes of the block for the current type, size and array length; with
    // an element size, for elements of that size instead.
    std::size_t GetBufferSize() const;
    // With `withIndicators` false, for a block without its indicators
    // (SetExternalBuffer with shared indicators).
    std::size_t GetBufferSize(int elementSize, bool withIndicators = true) const;
    // Uses a block owned by the caller (at least GetBufferSize() bytes,
    // 8-byte aligned). With allocate, its elements are prepared on first use.
    // A narrower element size (of a block laid out for it) holds values no
    // longer than that: the owner of the block sees that none is written.
    // With `sharedIndicators`, the block holds no indicators of its own and
    // these stand for them: elements that are read, never written, whose
    // indicators the owner keeps once for many blocks.
    void SetExternalBuffer(char *block, bool allocate = false, int elementSize = 0,
                           const sb2 *sharedIndicators = nullptr);
    // Where the sections of a block laid out for this variable lie; the
    // sections before the data do not depend on the element size.
    struct AreaSections {
        sb2 *indicators;
        ub2 *lengths;
        ub2 *returnCodes; // null in a compact block
        ub1 *ownFlags;    // null in a compact block of elements that own nothing
        char *data;
    };
    // With `sharedIndicators`, of a block laid out without its indicators.
    AreaSections SectionsIn(char *block, const sb2 *sharedIndicators = nullptr) const;

    void AllocElements(int index, bool allocate);
    void FreeElements(int index);
    void ResetElement(int index);

    void Bind();
    void BindTo(TOCIStatement *statement);
    void Unbind();

    void SetIsNull(int index, bool isNull);
    bool IsNullAt(int index);
    // The element's value in OCI form; false when it has none.
    bool GetDataAddress(int index, const void *&pointer, int &length);
    // Copies the element in OCI form into buffer (when given); false for null.
    bool GetData(int index, void *buffer, int &length);
    // The element as a value: null, or of the Variant type of DataType in the
    // plain value form, or of the field storage type in the record form.
    QVariant GetValue(int index, TOCIValueForm form = vfValue);
    // Stores a value in OCI form; a null pointer makes the element null.
    void SetData(int index, const void *value, int length);
    // Hands an allocated value (malloc) over to a piecewise element.
    void SetDataOwned(int index, char *value, int length);
    // Stores a value given as a Variant of any convertible type (values of
    // the record form and of the plain value form alike).
    void SetValue(int index, const QVariant &value);
    // The server cut the element's value to fit (column return code 1406);
    // the fetch that brought it raised.
    bool IsTruncated(int index);
    void AppendPiece(int index, const void *data, int length);
    // The element's pieces have all arrived: the whole value is trimmed
    // (and an empty one made null) as SetData would have done.
    void CompletePieces(int index);
    // Drops the blank of a signed year (YearSignAt) from the first rows
    // elements just fetched.
    void DropYearSignBlanks(int rows);
    // A number that came as text carries the session's decimal character,
    // which any SQL window may change (NLS_NUMERIC_CHARACTERS); the first
    // rows elements get the point the program reads numbers with.
    void PointNumberTexts(int rows);
    // Puts a handle taken from elsewhere into an element without owning it.
    void SetDataExternal(int index, void *handle);
    // The handle or descriptor of a handle-type element.
    void *GetHandleAt(int index);

    // Raw arrays of the block, for the row store and tests; a compact block
    // has no return codes.
    sb2 *indicators();
    ub2 *lengths();
    ub2 *returnCodes();
    char *dataArea();
    int elementSize() const;

private:
    enum class BlockMode { None, Own, ExternalPending, ExternalReady };

    void changed();
    // Whether trailing characters 7, 10, 13 and 32 are dropped from values.
    bool trimsTrailing() const;
    void releaseBlock() noexcept;
    void ensureBlock(int index);
    void layOut(char *block, int elementSize = 0, const sb2 *sharedIndicators = nullptr);
    char *element(int index);
    void freeElement(int index);
    void checkIndex(int index) const;
    // Writes go to blocks with indicators of their own.
    void checkWritable() const;
    void recomputeLobIndicator(int index);
    TOCIStatement *requireStatement() const;

    TOCIStatement *m_statement = nullptr;
    TOCIVarDataType m_dataType = otUnknown;
    ub2 m_ociType = 0;
    int m_dataSize = 0;
    int m_arrayLen = 1;
    TOCIVarType m_varType = odUnknown;
    int m_inrecDataSize = OCIDefaultInrecDataSize;
    bool m_longStrings = false;
    bool m_dynamic = false;
    bool m_compact = false;
    bool m_sharedIndicators = false; // the block's indicators stand elsewhere: no writes

    BlockMode m_mode = BlockMode::None;
    char *m_block = nullptr;
    struct Sections {
        sb2 *indicators = nullptr;
        ub2 *lengths = nullptr;
        ub2 *returnCodes = nullptr;
        ub1 *ownFlags = nullptr;
        char *data = nullptr;
        std::size_t elementSize = 0;
    } m_sections;
    std::unique_ptr<std::uint64_t[]> m_ownBlock;
    char *m_lastBoundData = nullptr;
};

// A handle the layer frees with OCIDescriptorFree.
class TOCIDescriptor : public TOCIHandle
{
public:
    TOCIDescriptor() { IsDescriptor = true; }
};

// The description of one select-list column.
class TOCISelectItem : public TOCIDescriptor
{
public:
    TOCISelectItem(TOCIStatement *statement, int position);

    int Position;
    TOCIMappingSwitches Switches;

    void Describe();
    TOCIColumnInfo Info();
    QString Name();
    TOCIVarDataType GetDataType();
    int GetDataSize();
    bool GetIsNull();

private:
    TOCIStatement *m_statement;
};

// A LOB or file locator held by a variable element (not freed here).
class TOCILobLocator : public TOCIDescriptor
{
public:
    TOCILobLocator(TOCIService *service, OCILobLocator *locator, ub4 descriptorType);

    OCILobLocator *locator() const { return static_cast<OCILobLocator *>(Handle); }
    bool IsFile() const { return HandleType == OCI_DTYPE_FILE; }

    void Open(bool readOnly);
    void Close();
    bool GetIsOpen();
    bool GetIsInit();
    // The number of bytes the LOB delivers when read whole.
    qint64 GetLength();
    // Reads from a 1-based offset into buffer; amount in: requested (characters
    // for a CLOB), out: bytes delivered. A buffer that fills up before the
    // amount is read ends the read there; the server's stream is cancelled.
    void Read(void *buffer, ub4 bufferSize, ub4 &amount, ub4 offset);
    void Write(const void *buffer, ub4 size, ub4 &amount, ub4 offset);
    void Trim(ub4 length);
    void Assign(const TOCILobLocator &source);

private:
    TOCIService *m_service;
};

class TOCIIntLocator : public TOCILobLocator
{
public:
    TOCIIntLocator(TOCIService *service, OCILobLocator *locator)
        : TOCILobLocator(service, locator, OCI_DTYPE_LOB)
    {
    }
};

class TOCIExtLocator : public TOCILobLocator
{
public:
    TOCIExtLocator(TOCIService *service, OCILobLocator *locator)
        : TOCILobLocator(service, locator, OCI_DTYPE_FILE)
    {
    }
};

} // namespace vn::access
