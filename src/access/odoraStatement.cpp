#include "access/odoraStatement.h"

#include "access/odoramsg.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vn::access
{

namespace
{

constexpr int kMaxDescribeRepeats = 1000;
constexpr ub4 kLobChunk = 65536;

std::size_t align8(std::size_t n)
{
    return (n + 7) & ~std::size_t(7);
}

struct Layout {
    std::size_t indicators, lengths, returnCodes, ownFlags, data, total;
};

// The sections in block order: indicators, lengths, return codes, ownership
// flags, data. A section left out has offset 0 (the indicators, always
// there, come first at 0 too).
Layout layoutFor(std::size_t elementSize, std::size_t count, bool lengths, bool returnCodes,
                 bool ownFlags)
{
    Layout l{};
    std::size_t off = 0;
    l.indicators = off;
    off += align8(2 * count);
    if (lengths) {
        l.lengths = off;
        off += align8(2 * count);
    }
    if (returnCodes) {
        l.returnCodes = off;
        off += align8(2 * count);
    }
    if (ownFlags) {
        l.ownFlags = off;
        off += align8(count);
    }
    l.data = off;
    off += elementSize * count;
    l.total = align8(off);
    return l;
}

// Values whose length their type fixes: a compact block, which keeps rows
// for long, does without their lengths.
bool fixedLength(TOCIVarDataType type)
{
    return type == otSmallInt || type == otInteger || type == otFloat || type == otBCD ||
           type == otDateTime;
}

Layout layoutOf(const TOCIVariable &v, std::size_t elementSize)
{
    const bool compact = v.CompactBlock();
    return layoutFor(elementSize, std::size_t(v.ArrayLen()),
                     !compact || v.Dynamic() || !fixedLength(v.DataType()), !compact,
                     !compact || OCIIsHandleType(v.DataType()));
}

Layout layoutOf(const TOCIVariable &v)
{
    return layoutOf(v, std::size_t(v.elementSize()));
}

bool isTrimmed(char c)
{
    return c == 7 || c == 10 || c == 13 || c == 32;
}

int trimmedLength(const char *p, int length)
{
    while (length > 0 && isTrimmed(p[length - 1]))
        --length;
    return length;
}

} // namespace

// ---------------------------------------------------------------------------
// TOCIStatement

TOCIStatement::TOCIStatement(TOCIEnvironment *env) : m_env(env)
{
    setOwner(env);
    AllocHandle(env, OCI_HTYPE_STMT);
}

TOCIStatement::TOCIStatement(Wrap, TOCIEnvironment *env) : m_env(env)
{
    setOwner(env);
}

std::unique_ptr<TOCIStatement> TOCIStatement::CreateUsingHandle(TOCIEnvironment *env,
                                                                OCIStmt *handle)
{
    std::unique_ptr<TOCIStatement> st(new TOCIStatement(Wrap{}, env));
    st->Handle = handle;
    st->HandleType = OCI_HTYPE_STMT;
    st->OwnHandle = false;
    st->IsExternal = true;
    return st;
}

TOCIStatement::~TOCIStatement()
{
    // Variables still bound here let go of their element resources while the
    // statement's environment is alive.
    const std::vector<TOCIVariable *> bound = m_bound;
    for (TOCIVariable *v : bound)
        v->Unbind();
    const std::vector<TOCIVariable *> pieces = m_piecewise;
    for (TOCIVariable *v : pieces)
        v->Unbind();
    releasePieceBuffer();
}

void TOCIStatement::SetPieceBuffOwn(bool value)
{
    if (value == m_pieceBuffOwn)
        return;
    releasePieceBuffer();
    m_pieceBuffOwn = value;
}

void TOCIStatement::SetPieceBuffSize(int value)
{
    if (value == m_pieceBuffSize)
        return;
    releasePieceBuffer();
    m_pieceBuffSize = std::max(1, value);
}

// Every statement keeps a piece buffer of its own, shared or not: pieces of
// two statements (on two threads, or one growing the buffer under the other)
// can then never meet in one block.
char *TOCIStatement::pieceBuffer()
{
    if (m_pieceBuffer.size() < std::size_t(m_pieceBuffSize))
        m_pieceBuffer.resize(std::size_t(m_pieceBuffSize));
    return m_pieceBuffer.data();
}

void TOCIStatement::releasePieceBuffer()
{
    std::vector<char>().swap(m_pieceBuffer);
}

void TOCIStatement::addPiecewise(TOCIVariable *v)
{
    if (std::find(m_piecewise.begin(), m_piecewise.end(), v) == m_piecewise.end())
        m_piecewise.push_back(v);
}

void TOCIStatement::removePiecewise(TOCIVariable *v)
{
    m_piecewise.erase(std::remove(m_piecewise.begin(), m_piecewise.end(), v), m_piecewise.end());
    if (m_piece.variable == v)
        clearPieceState();
}

void TOCIStatement::addBound(TOCIVariable *v)
{
    if (std::find(m_bound.begin(), m_bound.end(), v) == m_bound.end())
        m_bound.push_back(v);
}

void TOCIStatement::removeBound(TOCIVariable *v)
{
    m_bound.erase(std::remove(m_bound.begin(), m_bound.end(), v), m_bound.end());
}

void TOCIStatement::Prepare(const QString &sql)
{
    const QByteArray text = sql.toUtf8();
    Check(OCIEntry(api().OCIStmtPrepare)(stmtHandle(), errorHandle(),
                                         reinterpret_cast<const OraText *>(text.constData()),
                                         ub4(text.size()), OCI_NTV_SYNTAX, OCI_DEFAULT));
}

ub2 TOCIStatement::StmtType()
{
    return GetAttrUB2(OCI_ATTR_STMT_TYPE);
}

ub4 TOCIStatement::RowCount()
{
    return GetAttrUB4(OCI_ATTR_ROW_COUNT);
}

ub4 TOCIStatement::ParamCount()
{
    return GetAttrUB4(OCI_ATTR_PARAM_COUNT);
}

void TOCIStatement::Describe(TOCIService *service)
{
    m_service = service;
    service->RefreshNonBlocking();
    auto execute = OCIEntry(api().OCIStmtExecute);
    for (int repeat = 0;; ++repeat) {
        const sword status = service->Poll([&] {
            return execute(service->svcHandle(), stmtHandle(), errorHandle(), 0, 0, nullptr,
                           nullptr, OCI_DESCRIBE_ONLY);
        });
        if (status == OCI_NEED_DATA && repeat < kMaxDescribeRepeats)
            continue;
        if (status != OCI_NO_DATA)
            Check(status);
        return;
    }
}

void TOCIStatement::clearPieceState()
{
    m_piece.handle = nullptr;
    m_piece.variable = nullptr;
    m_piece.iteration = 0;
    m_piece.piece = 0;
    m_piece.direction = 0;
    m_piece.length = 0;
    m_piece.assembling = nullptr;
    m_piece.assemblingIndex = 0;
}

void TOCIStatement::completeAssembled()
{
    // A value is whole once the next one begins or the call ends.
    if (TOCIVariable *v = std::exchange(m_piece.assembling, nullptr))
        v->CompletePieces(m_piece.assemblingIndex);
}

void TOCIStatement::abandonPieces() noexcept
{
    clearPieceState();
    if (!m_piecewise.empty() && m_service)
        m_service->Abandon();
}

void TOCIStatement::pieceStep(sword status)
{
    PieceState &ps = m_piece;
    if (ps.variable && ps.direction != OCI_PARAM_IN) {
        const bool recent = api().clientVersion >= OCIVersion816;
        const std::size_t slot = recent ? ps.iteration : 0;
        const sb2 indicator = slot < ps.indicators.size() ? ps.indicators[slot] : 0;
        const int index = int(ps.iteration);
        if (ps.piece == OCI_ONE_PIECE || ps.piece == OCI_FIRST_PIECE) {
            completeAssembled();
            // Pieces go in untouched: trimming a piece would cut blanks and
            // line ends from the middle of the value.
            ps.variable->SetData(index, nullptr, 0);
            if (indicator != -1) {
                ps.variable->AppendPiece(index, m_pieceBuffer.data(), int(ps.length));
                ps.assembling = ps.variable;
                ps.assemblingIndex = index;
            }
        } else {
            ps.variable->AppendPiece(index, m_pieceBuffer.data(), int(ps.length));
        }
    }
    if (status != OCI_NEED_DATA) {
        completeAssembled();
        ps.variable = nullptr;
        ps.handle = nullptr;
        return;
    }

    void *handle = nullptr;
    ub4 type = 0, iteration = 0, idx = 0;
    ub1 direction = 0, piece = 0;
    Check(OCIEntry(api().OCIStmtGetPieceInfo)(stmtHandle(), errorHandle(), &handle, &type,
                                              &direction, &iteration, &idx, &piece));
    if (handle != ps.handle || !ps.variable) {
        TOCIVariable *found = nullptr;
        for (TOCIVariable *v : m_piecewise) {
            if (v->Handle == handle) {
                found = v;
                break;
            }
        }
        if (!found)
            layerError(msg::PieceUnknownVar);
        if (!found->Dynamic())
            layerError(msg::PieceNotDynamic);
        ps.variable = found;
        ps.handle = handle;
    }
    ps.iteration = iteration;
    ps.direction = direction;
    // OCI writes the indicator and return code of a recent client at the
    // iteration's place, of an older one at the first: give it room for both.
    ps.indicators.assign(std::size_t(iteration) + 1, 0);
    ps.returnCodes.assign(std::size_t(iteration) + 1, 0);
    auto setPiece = OCIEntry(api().OCIStmtSetPieceInfo);

    if (direction == OCI_PARAM_IN) {
        const void *value = nullptr;
        int length = 0;
        const bool has = ps.variable->GetDataAddress(int(iteration), value, length);
        std::fill(ps.indicators.begin(), ps.indicators.end(), sb2(has ? 1 : -1));
        ps.length = has ? ub4(length) : 0;
        ps.piece = OCI_LAST_PIECE;
        Check(setPiece(handle, type, errorHandle(), has ? value : nullptr, &ps.length,
                       OCI_LAST_PIECE, ps.indicators.data(), ps.returnCodes.data()));
    } else {
        char *buffer = pieceBuffer();
        ps.length = ub4(m_pieceBuffSize);
        ps.piece = piece;
        Check(setPiece(handle, type, errorHandle(), buffer, &ps.length, piece, ps.indicators.data(),
                       ps.returnCodes.data()));
    }
}

template <typename Call> void TOCIStatement::runCall(Call call, bool noDataIsError)
{
    for (;;) {
        const sword status = m_service ? m_service->Poll(call) : call();
        if (status == OCI_NO_DATA && noDataIsError)
            Check(status);
        if (status != OCI_SUCCESS && status != OCI_NEED_DATA && status != OCI_NO_DATA)
            Check(status); // raises, or keeps a warning and goes on
        pieceStep(status);
        if (status != OCI_NEED_DATA)
            return;
    }
}

void TOCIStatement::Execute(TOCIService *service, int iterations, int rowOffset, bool exactFetch,
                            bool scrollable)
{
    ub4 mode = OCI_DEFAULT;
    if (exactFetch)
        mode |= OCI_EXACT_FETCH;
    if (scrollable)
        mode |= OCI_SCROLLABLE_CURSOR;
    if (iterations <= 0) {
        iterations = 1;
        rowOffset = 0;
    }
    rowOffset = std::max(0, rowOffset);

    m_service = service;
    service->RefreshNonBlocking();
    RowsProcessed = 0;
    Finished = false;
    EndOfData = false;
    clearPieceState();
    if (TOCIError *e = GetError())
        e->ClearWarning();

    try {
        if (IsExternal) {
            auto fetch = OCIEntry(api().OCIStmtFetch);
            runCall(
                [&] {
                    return fetch(stmtHandle(), errorHandle(), ub4(iterations), OCI_FETCH_NEXT,
                                 OCI_DEFAULT);
                },
                exactFetch);
        } else {
            auto execute = OCIEntry(api().OCIStmtExecute);
            runCall(
                [&] {
                    return execute(service->svcHandle(), stmtHandle(), errorHandle(),
                                   ub4(iterations), ub4(rowOffset), nullptr, nullptr, mode);
                },
                exactFetch);
        }
    } catch (EOCINativeError &e) {
        if (api().clientVersion >= OCIVersion81) {
            ub2 offset = 0;
            if (api().OCIAttrGet &&
                api().OCIAttrGet(Handle, HandleType, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET,
                                 errorHandle()) == OCI_SUCCESS)
                e.ErrorOffset = offset;
        }
        abandonPieces();
        throw;
    } catch (...) {
        abandonPieces();
        throw;
    }

    RowsProcessed = int(RowCount());
    EndOfData = RowsProcessed != iterations && StmtType() == OCI_STMT_SELECT;
    if (EndOfData)
        Finished = true;
    checkDefines();
}

void TOCIStatement::Fetch(int rows)
{
    const ub4 before = RowCount();
    clearPieceState();
    if (TOCIError *e = GetError())
        e->ClearWarning();
    auto fetch = OCIEntry(api().OCIStmtFetch);
    try {
        runCall(
            [&] {
                return fetch(stmtHandle(), errorHandle(), ub4(rows), OCI_FETCH_NEXT, OCI_DEFAULT);
            },
            false);
    } catch (...) {
        abandonPieces();
        throw;
    }
    RowsProcessed = int(RowCount() - before);
    EndOfData = RowsProcessed != rows;
    if (EndOfData)
        Finished = true;
    checkDefines();
}

// A value cut to fit its define is never passed off as whole, whatever its
// type: the server marks it by its indicator (the full length, or -2 beyond
// 32767) and by its return code 1406 where the block keeps return codes.
void TOCIStatement::checkDefines()
{
    for (TOCIVariable *v : m_bound) {
        if (v->VarType() != odDefine || v->Dynamic())
            continue;
        const int rows = std::min(RowsProcessed, v->ArrayLen());
        const sb2 *indicators = v->indicators();
        const ub2 *returnCodes = v->returnCodes();
        for (int i = 0; i < rows; ++i)
            if (indicators[i] > 0 || indicators[i] < -1 || (returnCodes && returnCodes[i] == 1406))
                OCIDBErrorFmt(QString::fromUtf8(msg::DefineTruncated),
                              {v->Position, v->elementSize()});
    }
}

void TOCIStatement::CancelCursor()
{
    auto fetch = OCIEntry(api().OCIStmtFetch);
    auto cancel = [&] {
        return fetch(stmtHandle(), errorHandle(), 0, OCI_FETCH_NEXT, OCI_DEFAULT);
    };
    Check(m_service ? m_service->Poll(cancel) : cancel());
    Finished = true;
}

// ---------------------------------------------------------------------------
// TOCIVariable

TOCIVariable::TOCIVariable(TOCIStatement *statement) : m_statement(statement)
{
    if (statement)
        setOwner(statement);
}

TOCIVariable::~TOCIVariable()
{
    if (m_statement) {
        m_statement->removePiecewise(this);
        m_statement->removeBound(this);
    }
    releaseBlock();
    // The bind or define handle belongs to OCI.
    Handle = nullptr;
}

void TOCIVariable::changed()
{
    releaseBlock();
    m_dynamic = OCIIsDynamic(m_dataType, m_dataSize, m_inrecDataSize);
}

void TOCIVariable::SetDataType(TOCIVarDataType type)
{
    if (type == m_dataType)
        return;
    m_dataType = type;
    m_ociType = OCITypeCode(type);
    int size = OCIDefaultSize(type);
    if (size == 255 && m_longStrings)
        size = OCILongStringSize;
    m_dataSize = size;
    changed();
}

void TOCIVariable::SetDataSize(int size)
{
    if (size == m_dataSize)
        return;
    m_dataSize = std::max(0, size);
    changed();
}

void TOCIVariable::SetArrayLen(int len)
{
    if (len == m_arrayLen)
        return;
    m_arrayLen = std::max(0, len);
    CurLen = ub4(m_arrayLen);
    changed();
}

void TOCIVariable::SetVarType(TOCIVarType type)
{
    if (type == m_varType)
        return;
    m_varType = type;
    changed();
}

void TOCIVariable::SetInrecDataSize(int size)
{
    if (size == m_inrecDataSize)
        return;
    m_inrecDataSize = size;
    changed();
}

void TOCIVariable::SetLongStrings(bool value)
{
    m_longStrings = value;
}

int TOCIVariable::elementSize() const
{
    if (m_dynamic)
        return int(sizeof(PieceValue));
    if (OCIIsHandleType(m_dataType))
        return int(sizeof(void *));
    return m_dataSize;
}

void TOCIVariable::SetCompactBlock(bool value)
{
    if (value == m_compact)
        return;
    m_compact = value;
    changed();
}

std::size_t TOCIVariable::GetBufferSize() const
{
    return layoutOf(*this).total;
}

std::size_t TOCIVariable::GetBufferSize(int elementSize) const
{
    return layoutOf(*this, std::size_t(elementSize)).total;
}

TOCIVariable::AreaSections TOCIVariable::SectionsIn(char *block) const
{
    const Layout l = layoutOf(*this);
    auto at = [block](std::size_t offset) { return offset ? block + offset : nullptr; };
    return {reinterpret_cast<sb2 *>(block + l.indicators), reinterpret_cast<ub2 *>(at(l.lengths)),
            reinterpret_cast<ub2 *>(at(l.returnCodes)), reinterpret_cast<ub1 *>(at(l.ownFlags)),
            block + l.data};
}

void TOCIVariable::layOut(char *block, int elementSize)
{
    const AreaSections a = SectionsIn(block);
    // Kept for the element accessors, which the row store calls per value.
    m_sections = {a.indicators, a.lengths, a.returnCodes, a.ownFlags, a.data,
                  std::size_t(elementSize > 0 ? elementSize : this->elementSize())};
}

sb2 *TOCIVariable::indicators()
{
    return m_sections.indicators;
}

ub2 *TOCIVariable::lengths()
{
    return m_sections.lengths;
}

ub2 *TOCIVariable::returnCodes()
{
    return m_sections.returnCodes;
}

char *TOCIVariable::dataArea()
{
    return m_sections.data;
}

char *TOCIVariable::element(int index)
{
    return m_sections.data + std::size_t(index) * m_sections.elementSize;
}

void TOCIVariable::SetExternalBuffer(char *block, bool allocate, int elementSize)
{
    releaseBlock();
    m_block = block;
    layOut(block, elementSize);
    m_mode = allocate ? BlockMode::ExternalPending : BlockMode::ExternalReady;
}

TOCIStatement *TOCIVariable::requireStatement() const
{
    if (!m_statement)
        layerError(msg::VarNoStatement);
    return m_statement;
}

void TOCIVariable::checkIndex(int index) const
{
    if (index < 0 || index >= m_arrayLen)
        layerError(msg::VarIndexOutOfRange);
}

void TOCIVariable::ensureBlock(int index)
{
    checkIndex(index);
    if (m_mode == BlockMode::None)
        AllocElements(-1, true);
    else if (m_mode == BlockMode::ExternalPending)
        AllocElements(-1, true);
}

void TOCIVariable::AllocElements(int index, bool allocate)
{
    if (m_ociType == 0)
        OCIDBErrorFmt(QString::fromUtf8(msg::VarBadType), {Name, 0});
    if (m_dataSize == 0 && m_dataType != otNumber && m_dataType != otString &&
        m_dataType != otChar && !OCIIsLongType(m_dataType))
        layerError(msg::VarBadColumnSize);
    if (m_arrayLen == 0)
        layerError(msg::VarNoArray);
    if (index >= 0)
        checkIndex(index);
    if (m_mode == BlockMode::None) {
        const std::size_t words = (GetBufferSize() + 7) / 8;
        m_ownBlock.reset(new std::uint64_t[words]());
        m_block = reinterpret_cast<char *>(m_ownBlock.get());
        layOut(m_block);
        m_mode = BlockMode::Own;
        if (index >= 0) {
            // A fresh block: every element starts prepared.
            AllocElements(-1, allocate);
            return;
        }
    } else if (m_mode == BlockMode::ExternalPending) {
        m_mode = BlockMode::ExternalReady;
    }

    const int first = index < 0 ? 0 : index;
    const int last = index < 0 ? m_arrayLen - 1 : index;
    ub1 *own = m_sections.ownFlags;
    for (int i = first; i <= last; ++i) {
        indicators()[i] = -1;
        if (ub2 *len = lengths())
            len[i] = ub2(m_dataSize & 0xFFFF);
        if (ub2 *rc = returnCodes())
            rc[i] = 0;
        if (own)
            own[i] = allocate ? 1 : 0;
        char *e = element(i);
        if (m_dynamic) {
            const PieceValue empty;
            std::memcpy(e, &empty, sizeof empty);
            continue;
        }
        if (!OCIIsHandleType(m_dataType))
            continue;
        void *resource = nullptr;
        std::memcpy(e, &resource, sizeof resource);
        if (!allocate)
            continue;
        TOCIStatement *st = requireStatement();
        TOCIEnvironment *env = st->Environment();
        if (m_dataType == otCursor || m_dataType == otNestedDataSet) {
            Check(
                OCIEntry(api().OCIHandleAlloc)(env->Handle, &resource, OCI_HTYPE_STMT, 0, nullptr));
            indicators()[i] = 0;
        } else {
            const ub4 type =
                (m_dataType == otCLOB || m_dataType == otBLOB) ? OCI_DTYPE_LOB : OCI_DTYPE_FILE;
            Check(OCIEntry(api().OCIDescriptorAlloc)(env->Handle, &resource, type, 0, nullptr));
        }
        std::memcpy(e, &resource, sizeof resource);
    }
}

void TOCIVariable::freeElement(int i)
{
    char *e = element(i);
    if (m_dynamic) {
        PieceValue pv;
        std::memcpy(&pv, e, sizeof pv);
        std::free(pv.data);
        pv = PieceValue();
        std::memcpy(e, &pv, sizeof pv);
        return;
    }
    if (!OCIIsHandleType(m_dataType))
        return;
    ub1 *own = m_sections.ownFlags;
    void *resource = nullptr;
    std::memcpy(&resource, e, sizeof resource);
    if (!own[i] || !resource)
        return;
    requireStatement();
    void *none = nullptr;
    std::memcpy(e, &none, sizeof none);
    own[i] = 0;
    if (m_dataType == otCursor || m_dataType == otNestedDataSet) {
        Check(OCIEntry(api().OCIHandleFree)(resource, OCI_HTYPE_STMT));
    } else {
        const ub4 type =
            (m_dataType == otCLOB || m_dataType == otBLOB) ? OCI_DTYPE_LOB : OCI_DTYPE_FILE;
        Check(OCIEntry(api().OCIDescriptorFree)(resource, type));
    }
}

void TOCIVariable::FreeElements(int index)
{
    // Only piece values and handles hold anything to free; a row store moves
    // its variables between blocks for every value it touches.
    const bool holds = m_dynamic || OCIIsHandleType(m_dataType);
    if (holds && m_block && m_mode != BlockMode::ExternalPending) {
        const int first = index < 0 ? 0 : index;
        const int last = index < 0 ? m_arrayLen - 1 : index;
        for (int i = first; i <= last && i < m_arrayLen; ++i)
            freeElement(i);
    }
    // Only when all elements go: a variable that renews one element is still
    // the target of the pieces of its other rows.
    if (m_statement && index < 0)
        m_statement->removePiecewise(this);
}

void TOCIVariable::ResetElement(int index)
{
    checkIndex(index);
    FreeElements(index);
    AllocElements(index, true);
}

void TOCIVariable::releaseBlock() noexcept
{
    try {
        if (m_block && m_mode != BlockMode::ExternalPending)
            FreeElements(-1);
    } catch (...) {
        OCIHandleException();
    }
    m_ownBlock.reset();
    m_block = nullptr;
    m_sections = Sections();
    m_mode = BlockMode::None;
    m_lastBoundData = nullptr;
}

void TOCIVariable::Bind()
{
    TOCIStatement *st = requireStatement();
    ensureBlock(0);
    sb4 size = sb4(elementSize());
    ub2 type = m_ociType;
    if (m_dynamic)
        size = sb4(m_dataSize);
    if (OCIIsLongType(m_dataType)) {
        if (m_dataSize == 0) {
            size = INT_MAX;
        } else {
            type = m_dataType == otLong ? SQLT_CHR : SQLT_BIN;
            size = sb4(m_dataSize);
        }
    }
    char *data = dataArea();

    if (m_varType == odDefine) {
        OCIDefine *define = static_cast<OCIDefine *>(Handle);
        if (m_dynamic) {
            Check(OCIEntry(api().OCIDefineByPos)(st->stmtHandle(), &define, errorHandle(),
                                                 ub4(Position), nullptr, size, type, nullptr,
                                                 nullptr, nullptr, OCI_DYNAMIC_FETCH));
            st->addPiecewise(this);
        } else {
            Check(OCIEntry(api().OCIDefineByPos)(st->stmtHandle(), &define, errorHandle(),
                                                 ub4(Position), data, size, type, indicators(),
                                                 lengths(), returnCodes(), OCI_DEFAULT));
        }
        Handle = define;
        HandleType = OCI_HTYPE_DEFINE;
    } else {
        if (m_varType > odRet)
            layerError(msg::VarBadDirection);
        if (!Handle || data != m_lastBoundData) {
            ub4 maxArray = 0;
            ub4 *curLen = nullptr;
            if (IsPLSQLTable) {
                const ub2 st_type = st->StmtType();
                if (st_type == OCI_STMT_BEGIN || st_type == OCI_STMT_DECLARE) {
                    maxArray = ub4(m_arrayLen);
                    curLen = &CurLen;
                }
            }
            OCIBind *bind = static_cast<OCIBind *>(Handle);
            void *value = m_dynamic ? nullptr : data;
            void *ind = m_dynamic ? nullptr : indicators();
            ub2 *len = m_dynamic ? nullptr : lengths();
            ub2 *rc = m_dynamic ? nullptr : returnCodes();
            const ub4 mode = m_dynamic ? OCI_DATA_AT_EXEC : OCI_DEFAULT;
            if (Position > 0) {
                Check(OCIEntry(api().OCIBindByPos)(st->stmtHandle(), &bind, errorHandle(),
                                                   ub4(Position), value, size, type, ind, len, rc,
                                                   maxArray, curLen, mode));
            } else {
                QString name = Name;
                if (IsCaseSensitive && api().clientVersion >= OCIVersion816)
                    name = QStringLiteral(":\"") + Name.mid(1) + QLatin1Char('"');
                const QByteArray n = name.toUtf8();
                Check(OCIEntry(api().OCIBindByName)(
                    st->stmtHandle(), &bind, errorHandle(),
                    reinterpret_cast<const OraText *>(n.constData()), sb4(n.size()), value, size,
                    type, ind, len, rc, maxArray, curLen, mode));
            }
            if (m_dynamic)
                st->addPiecewise(this);
            Handle = bind;
            HandleType = OCI_HTYPE_BIND;
            m_lastBoundData = data;
        }
    }
    st->addBound(this);
}

void TOCIVariable::BindTo(TOCIStatement *statement)
{
    if (statement != m_statement) {
        if (m_statement)
            Unbind();
        m_statement = statement;
        m_error = nullptr;
        setOwner(statement);
    }
    Bind();
}

void TOCIVariable::Unbind()
{
    if (!m_statement)
        return;
    try {
        FreeElements(-1);
    } catch (...) {
        OCIHandleException();
    }
    m_statement->removePiecewise(this);
    m_statement->removeBound(this);
    m_statement = nullptr;
    Owner = nullptr;
    Handle = nullptr;
    m_error = nullptr;
    m_lastBoundData = nullptr;
}

void TOCIVariable::SetIsNull(int index, bool isNull)
{
    ensureBlock(index);
    indicators()[index] = isNull ? -1 : 0;
}

bool TOCIVariable::IsNullAt(int index)
{
    int length = 0;
    return !GetData(index, nullptr, length);
}

void TOCIVariable::recomputeLobIndicator(int index)
{
    void *locator = nullptr;
    std::memcpy(&locator, element(index), sizeof locator);
    if (!locator) {
        indicators()[index] = -1;
        return;
    }
    if (!m_statement)
        return;
    boolean init = 0;
    Check(OCIEntry(api().OCILobLocatorIsInit)(m_statement->Environment()->envHandle(),
                                              errorHandle(), static_cast<OCILobLocator *>(locator),
                                              &init));
    indicators()[index] = init ? 0 : -1;
}

bool TOCIVariable::trimsTrailing() const
{
    return m_dataType == otNumber ||
           (StrsTrim && (m_dataType == otString || m_dataType == otChar || m_dataType == otLong));
}

void TOCIVariable::CompletePieces(int index)
{
    if (!m_dynamic)
        return;
    ensureBlock(index);
    if (indicators()[index] == -1)
        return;
    char *e = element(index);
    PieceValue pv;
    std::memcpy(&pv, e, sizeof pv);
    const int length = int(pv.length);
    const int trimmed = trimsTrailing() ? trimmedLength(pv.data, length) : length;
    if (trimmed == 0 && StrsEmpty2Null) {
        freeElement(index);
        indicators()[index] = -1;
        return;
    }
    if (m_dataType != otChar) {
        pv.length = ub4(trimmed);
        std::memcpy(e, &pv, sizeof pv);
    }
}

bool TOCIVariable::GetDataAddress(int index, const void *&pointer, int &length)
{
    ensureBlock(index);
    pointer = nullptr;
    length = 0;
    // Handle types are the last ones but the ROWID.
    static_assert(otNestedDataSet == otCursor + 1 && otCLOB == otCursor + 2 &&
                  otBLOB == otCursor + 3 && otCFile == otCursor + 4 && otBFile == otCursor + 5);
    const bool handle = m_dataType >= otCursor && m_dataType <= otBFile;
    if (m_sections.indicators[index] == -1 && !handle)
        return false;
    char *e = element(index);
    switch (m_dataType) {
    case otSmallInt:
    case otInteger:
        length = 4;
        break;
    case otFloat:
    case otBCD:
        length = 8;
        break;
    case otDateTime:
        length = 7;
        break;
    case otROWID:
        length = lengths()[index];
        break;
    case otNumber:
    case otString:
    case otChar:
    case otRaw:
    case otLong:
    case otLongRaw:
        if (m_dynamic) {
            PieceValue pv;
            std::memcpy(&pv, e, sizeof pv);
            pointer = pv.data;
            length = int(pv.length);
            return true;
        }
        length = m_dataType == otChar ? m_dataSize : lengths()[index];
        break;
    case otCursor:
    case otNestedDataSet:
    case otCLOB:
    case otBLOB:
    case otCFile:
    case otBFile:
        if (OCIIsLobType(m_dataType))
            recomputeLobIndicator(index);
        pointer = e;
        length = int(sizeof(void *));
        return indicators()[index] != -1;
    default:
        layerError(msg::VarUnsupportedType);
    }
    pointer = e;
    return true;
}

bool TOCIVariable::GetData(int index, void *buffer, int &length)
{
    const void *p = nullptr;
    int len = 0;
    const bool has = GetDataAddress(index, p, len);
    length = len;
    if (!has && !OCIIsHandleType(m_dataType))
        return false;
    if (OCIIsTextLikeType(m_dataType)) {
        const char *bytes = static_cast<const char *>(p);
        const int trimmed = trimsTrailing() ? trimmedLength(bytes, len) : len;
        if (m_dataType != otChar)
            len = trimmed;
        if (trimmed == 0 && StrsEmpty2Null)
            return false;
        length = m_dataType == otChar ? std::max(len, m_dataSize) : len;
        if (buffer) {
            if (len > 0)
                std::memcpy(buffer, bytes, std::size_t(len));
            if (m_dataType == otChar && len < m_dataSize)
                std::memset(static_cast<char *>(buffer) + len, ' ', std::size_t(m_dataSize - len));
        }
        return true;
    }
    if (buffer && len > 0)
        std::memcpy(buffer, p, std::size_t(len));
    return has;
}

QVariant TOCIVariable::GetValue(int index, TOCIValueForm form)
{
    if (form == vfRecord) {
        QVariant v = GetValue(index, vfValue);
        if (OCIIsNull(v))
            return v;
        switch (m_dataType) {
        case otSmallInt:
        case otInteger:
            return QVariant::fromValue(qint64(v.toInt()));
        case otBCD:
            // The record keeps currency as a double of four decimals.
            return QVariant::fromValue(v.value<TCurrency>().toDouble());
        default:
            return v;
        }
    }
    int length = 0;
    if (OCIIsTextLikeType(m_dataType)) {
        const void *p = nullptr;
        int raw = 0;
        if (!GetDataAddress(index, p, raw))
            return OCINullVariant();
        QByteArray bytes(std::max(raw, m_dataSize) + 1, Qt::Uninitialized);
        if (!GetData(index, bytes.data(), length))
            return OCINullVariant();
        bytes.truncate(length);
        if (m_dataType == otRaw || m_dataType == otLongRaw)
            return bytes;
        return QString::fromUtf8(bytes);
    }
    if (OCIIsHandleType(m_dataType)) {
        void *h = nullptr;
        if (!GetData(index, &h, length))
            return OCINullVariant();
        return QVariant::fromValue(h);
    }
    unsigned char buffer[8] = {};
    if (!GetData(index, buffer, length))
        return OCINullVariant();
    switch (m_dataType) {
    case otSmallInt: {
        qint32 v;
        std::memcpy(&v, buffer, 4);
        return QVariant::fromValue(short(v));
    }
    case otInteger: {
        qint32 v;
        std::memcpy(&v, buffer, 4);
        return QVariant::fromValue(int(v));
    }
    case otFloat: {
        double d;
        std::memcpy(&d, buffer, 8);
        return d;
    }
    case otBCD: {
        double d;
        std::memcpy(&d, buffer, 8);
        return QVariant::fromValue(TCurrency::fromDouble(d));
    }
    case otDateTime: {
        // A stored date that makes no calendar date reads as null rather than
        // failing in the middle of a fetch.
        const QDateTime dt = OraDateToDateTime(buffer);
        return dt.isValid() ? QVariant(dt) : OCINullVariant();
    }
    default:
        layerError(msg::VarUnsupportedType);
    }
}

void TOCIVariable::SetData(int index, const void *value, int length)
{
    ensureBlock(index);
    char *e = element(index);
    if (m_dynamic)
        freeElement(index);
    if (!value) {
        indicators()[index] = -1;
        return;
    }
    indicators()[index] = 0;
    switch (m_dataType) {
    case otCursor:
    case otNestedDataSet:
    case otCLOB:
    case otBLOB:
    case otCFile:
    case otBFile: {
        void *h = nullptr;
        std::memcpy(&h, value, sizeof h);
        if (h) {
            std::memcpy(e, &h, sizeof h);
            lengths()[index] = ub2(sizeof h);
        }
        if (OCIIsLobType(m_dataType))
            recomputeLobIndicator(index);
        return;
    }
    case otSmallInt:
    case otInteger:
        std::memcpy(e, value, 4);
        if (ub2 *len = lengths())
            len[index] = 4;
        return;
    case otFloat:
    case otBCD:
        std::memcpy(e, value, 8);
        if (ub2 *len = lengths())
            len[index] = 8;
        return;
    case otDateTime:
        std::memcpy(e, value, 7);
        if (ub2 *len = lengths())
            len[index] = 7;
        // Bytes that make no calendar date (the zero date of a null
        // date-time above all) are no value: the server would refuse them,
        // and a null keeps IsNull and the value in agreement.
        if (!OraDateToDateTime(static_cast<const ub1 *>(value)).isValid())
            indicators()[index] = -1;
        return;
    default:
        if (!OCIIsTextLikeType(m_dataType))
            layerError(msg::VarUnsupportedType);
    }

    const char *bytes = static_cast<const char *>(value);
    if (length < 0)
        length = int(std::strlen(bytes));
    const int trimmed = trimsTrailing() ? trimmedLength(bytes, length) : length;
    if (m_dataType != otChar)
        length = trimmed;
    if (StrsEmpty2Null && trimmed == 0) {
        indicators()[index] = -1;
        return;
    }
    const bool sized = !OCIIsLongType(m_dataType) || m_dataSize != 0;
    if (sized && !m_dynamic && length > m_dataSize)
        layerError(msg::VarValueTooLong);
    if (m_dynamic) {
        PieceValue pv;
        pv.length = ub4(length);
        pv.data = static_cast<char *>(std::malloc(std::size_t(std::max(length, 1))));
        if (!pv.data)
            throw std::bad_alloc();
        if (length > 0)
            std::memcpy(pv.data, bytes, std::size_t(length));
        std::memcpy(e, &pv, sizeof pv);
        lengths()[index] = ub2(sizeof pv);
        return;
    }
    if (length > 0)
        std::memcpy(e, bytes, std::size_t(length));
    if (m_dataType == otChar) {
        if (length < m_dataSize)
            std::memset(e + length, ' ', std::size_t(m_dataSize - length));
        lengths()[index] = ub2(m_dataSize);
    } else {
        lengths()[index] = ub2(length);
    }
}

void TOCIVariable::SetDataOwned(int index, char *value, int length)
{
    if (!m_dynamic) {
        // Only a piecewise element can take a value over; copy it otherwise.
        SetData(index, value, length);
        std::free(value);
        return;
    }
    ensureBlock(index);
    freeElement(index);
    if (!value) {
        indicators()[index] = -1;
        return;
    }
    PieceValue pv;
    pv.length = ub4(length);
    pv.data = value;
    std::memcpy(element(index), &pv, sizeof pv);
    indicators()[index] = 0;
    lengths()[index] = ub2(sizeof pv);
}

void TOCIVariable::SetValue(int index, const QVariant &value)
{
    if (OCIIsEmpty(value) || OCIIsNull(value)) {
        SetData(index, nullptr, 0);
        return;
    }
    if (OCIIsHandleType(m_dataType)) {
        void *h = value.value<void *>();
        SetData(index, &h, int(sizeof h));
        return;
    }
    const QVariant v = OCIVarAsType(value, m_dataType);
    switch (m_dataType) {
    case otSmallInt:
    case otInteger: {
        const qint32 n = v.toInt();
        SetData(index, &n, 4);
        return;
    }
    case otFloat: {
        const double d = v.toDouble();
        SetData(index, &d, 8);
        return;
    }
    case otBCD: {
        const double d = v.value<TCurrency>().toDouble();
        SetData(index, &d, 8);
        return;
    }
    case otDateTime: {
        const OraDate b = DateTimeToOraDate(v.toDateTime());
        SetData(index, b.data(), 7);
        return;
    }
    case otRaw:
    case otLongRaw: {
        const QByteArray bytes = v.toByteArray();
        SetData(index, bytes.constData(), int(bytes.size()));
        return;
    }
    case otNumber:
    case otString:
    case otChar:
    case otLong:
    case otROWID: {
        const QByteArray bytes = v.toString().toUtf8();
        SetData(index, bytes.constData(), int(bytes.size()));
        return;
    }
    default:
        layerError(msg::VarUnsupportedType);
    }
}

bool TOCIVariable::IsTruncated(int index)
{
    ensureBlock(index);
    return !m_dynamic && returnCodes() && returnCodes()[index] == 1406;
}

void TOCIVariable::AppendPiece(int index, const void *data, int length)
{
    if (!m_dynamic)
        layerError(msg::VarUnsupportedType);
    ensureBlock(index);
    char *e = element(index);
    PieceValue pv;
    std::memcpy(&pv, e, sizeof pv);
    const std::size_t total = std::size_t(pv.length) + std::size_t(std::max(length, 0));
    char *grown = static_cast<char *>(std::realloc(pv.data, std::max<std::size_t>(total, 1)));
    if (!grown)
        throw std::bad_alloc();
    if (length > 0)
        std::memcpy(grown + pv.length, data, std::size_t(length));
    pv.data = grown;
    pv.length = ub4(total);
    std::memcpy(e, &pv, sizeof pv);
    indicators()[index] = 0;
    lengths()[index] = ub2(sizeof pv);
}

void TOCIVariable::SetDataExternal(int index, void *handle)
{
    ensureBlock(index);
    freeElement(index);
    SetData(index, &handle, int(sizeof handle));
    m_sections.ownFlags[index] = 0;
}

void *TOCIVariable::GetHandleAt(int index)
{
    if (!OCIIsHandleType(m_dataType))
        layerError(msg::VarUnsupportedType);
    ensureBlock(index);
    void *h = nullptr;
    std::memcpy(&h, element(index), sizeof h);
    return h;
}

// ---------------------------------------------------------------------------
// TOCISelectItem

TOCISelectItem::TOCISelectItem(TOCIStatement *statement, int position)
    : Position(position), m_statement(statement)
{
    setOwner(statement);
}

void TOCISelectItem::Describe()
{
    void *param = nullptr;
    Check(OCIEntry(api().OCIParamGet)(m_statement->Handle, OCI_HTYPE_STMT, errorHandle(), &param,
                                      ub4(Position)));
    Handle = param;
    HandleType = OCI_DTYPE_PARAM;
    OwnHandle = true;
}

TOCIColumnInfo TOCISelectItem::Info()
{
    TOCIColumnInfo c;
    GetAttrRaw(OCI_ATTR_DATA_TYPE, &c.dataType);
    GetAttrRaw(OCI_ATTR_DATA_SIZE, &c.dataSize);
    GetAttrRaw(OCI_ATTR_DISP_SIZE, &c.dispSize);
    GetAttrRaw(OCI_ATTR_PRECISION, &c.precision);
    GetAttrRaw(OCI_ATTR_SCALE, &c.scale);
    GetAttrRaw(OCI_ATTR_IS_NULL, &c.isNull);
    // Servers that do not know the attribute refuse it: that is no error here,
    // and it must not reach the connection's error hook.
    ub1 used = 0;
    if (api().OCIAttrGet && api().OCIAttrGet(Handle, HandleType, &used, nullptr, OCI_ATTR_CHAR_USED,
                                             errorHandle()) == OCI_SUCCESS)
        c.charUsed = used;
    return c;
}

QString TOCISelectItem::Name()
{
    return GetAttrStr(OCI_ATTR_NAME);
}

TOCIVarDataType TOCISelectItem::GetDataType()
{
    return OCIMapDataType(Info(), Switches);
}

int TOCISelectItem::GetDataSize()
{
    const TOCIColumnInfo c = Info();
    return OCIMapDataSize(OCIMapDataType(c, Switches), c);
}

bool TOCISelectItem::GetIsNull()
{
    return OCIMapIsNull(Info(), Switches);
}

// ---------------------------------------------------------------------------
// TOCILobLocator

TOCILobLocator::TOCILobLocator(TOCIService *service, OCILobLocator *locator, ub4 descriptorType)
    : m_service(service)
{
    setOwner(service);
    Handle = locator;
    HandleType = descriptorType;
    OwnHandle = false;
}

void TOCILobLocator::Open(bool readOnly)
{
    ub1 mode;
    if (api().clientVersion >= OCIVersion81)
        mode = readOnly ? OCI_LOB_READONLY : OCI_LOB_READWRITE;
    else if (IsFile())
        mode = OCI_FILE_READONLY; // below 8.1 the slot holds the file-only call
    else
        return;
    auto open = OCIEntry(api().OCILobOpen);
    Check(m_service->Poll(
        [&] { return open(m_service->svcHandle(), errorHandle(), locator(), mode); }));
}

void TOCILobLocator::Close()
{
    if (api().clientVersion >= OCIVersion81 || IsFile()) {
        auto close = OCIEntry(api().OCILobClose);
        Check(m_service->Poll(
            [&] { return close(m_service->svcHandle(), errorHandle(), locator()); }));
    }
}

bool TOCILobLocator::GetIsOpen()
{
    if (api().clientVersion < OCIVersion81 && !IsFile())
        return true;
    boolean flag = 0;
    auto isOpen = OCIEntry(api().OCILobIsOpen);
    Check(m_service->Poll(
        [&] { return isOpen(m_service->svcHandle(), errorHandle(), locator(), &flag); }));
    return flag != 0;
}

bool TOCILobLocator::GetIsInit()
{
    boolean flag = 0;
    Check(OCIEntry(api().OCILobLocatorIsInit)(m_service->Environment()->envHandle(), errorHandle(),
                                              locator(), &flag));
    return flag != 0;
}

qint64 TOCILobLocator::GetLength()
{
    ub4 length = 0;
    auto getLength = OCIEntry(api().OCILobGetLength);
    Check(m_service->Poll(
        [&] { return getLength(m_service->svcHandle(), errorHandle(), locator(), &length); }));
    if (length == 0)
        return 0;
    // The reported length counts characters for a CLOB; what the layer needs
    // is the bytes a read delivers, so read it through in fixed chunks.
    std::vector<char> chunk(kLobChunk);
    qint64 total = 0;
    auto read = OCIEntry(api().OCILobRead);
    ub4 amount = length;
    for (;;) {
        ub4 got = 0;
        const sword status = m_service->Poll([&] {
            got = amount;
            return read(m_service->svcHandle(), errorHandle(), locator(), &got, 1, chunk.data(),
                        kLobChunk, nullptr, nullptr, 0, SQLCS_IMPLICIT);
        });
        total += got;
        if (status == OCI_NEED_DATA) {
            if (got == 0) {
                m_service->Abandon();
                throw EOCISystemError(OCI_NEED_DATA);
            }
            continue;
        }
        if (status != OCI_SUCCESS)
            Check(status);
        return total;
    }
}

void TOCILobLocator::Read(void *buffer, ub4 bufferSize, ub4 &amount, ub4 offset)
{
    auto read = OCIEntry(api().OCILobRead);
    const ub4 requested = amount;
    ub4 delivered = 0;
    char *out = static_cast<char *>(buffer);
    for (;;) {
        ub4 got = 0;
        const sword status = m_service->Poll([&] {
            got = requested;
            return read(m_service->svcHandle(), errorHandle(), locator(), &got, offset,
                        out + delivered, bufferSize - delivered, nullptr, nullptr, 0,
                        SQLCS_IMPLICIT);
        });
        delivered += got;
        if (status == OCI_NEED_DATA) {
            // A server that neither delivers nor ends would loop for ever.
            if (got == 0) {
                m_service->Abandon();
                throw EOCISystemError(OCI_NEED_DATA);
            }
            // The buffer is full before the amount asked: the caller gets
            // what fits, and the rest of the stream is dropped so that the
            // next read on this locator starts afresh where it says.
            if (delivered >= bufferSize) {
                m_service->Abandon();
                break;
            }
            continue;
        }
        if (status != OCI_SUCCESS)
            Check(status);
        break;
    }
    amount = delivered;
}

void TOCILobLocator::Write(const void *buffer, ub4 size, ub4 &amount, ub4 offset)
{
    auto write = OCIEntry(api().OCILobWrite);
    const ub4 asked = amount;
    Check(m_service->Poll([&] {
        amount = asked;
        return write(m_service->svcHandle(), errorHandle(), locator(), &amount, offset,
                     const_cast<void *>(buffer), size, OCI_ONE_PIECE, nullptr, nullptr, 0,
                     SQLCS_IMPLICIT);
    }));
}

void TOCILobLocator::Trim(ub4 length)
{
    auto trim = OCIEntry(api().OCILobTrim);
    Check(m_service->Poll(
        [&] { return trim(m_service->svcHandle(), errorHandle(), locator(), length); }));
}

void TOCILobLocator::Assign(const TOCILobLocator &source)
{
    OCILobLocator *dst = locator();
    Check(OCIEntry(api().OCILobAssign)(m_service->Environment()->envHandle(), errorHandle(),
                                       source.locator(), &dst));
    Handle = dst;
}

} // namespace vn::access
