/*
 * Wraps an OCI statement handle and runs its prepare, describe, execute and fetch calls through
 * the service's polling, with piecewise transfer for dynamic variables. Execute and Fetch clear
 * the piece state and hand their OCI call to runCall, which repeats the call while OCI asks for
 * data. Between calls, pieceStep stores each out piece in the value being assembled or supplies an
 * in value whole. Describe and Execute set m_service, which runCall and CancelCursor poll through.
 * checkDefines walks the bound list after each call to reject truncated defines, and the
 * destructor unbinds both variable lists.
 */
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

} // namespace

// ---------------------------------------------------------------------------
// TOCIStatement

TOCIStatement::TOCIStatement(TOCIEnvironment *env) : m_env(env)
{
    // Only this constructor allocates a handle; the Wrap constructor leaves Handle for
    // CreateUsingHandle to fill.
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
    // The adopted handle is not owned by this object. IsExternal makes Execute fetch from it
    // instead of executing it.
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
    // Changing ownership or size drops the current buffer; pieceBuffer allocates it again at the
    // new size on next use.
    releasePieceBuffer();
    m_pieceBuffOwn = value;
}

void TOCIStatement::SetPieceBuffSize(int value)
{
    if (value == m_pieceBuffSize)
        return;
    releasePieceBuffer();
    // Clamped to at least one byte: a size of 0 or -5 becomes 1.
    m_pieceBuffSize = std::max(1, value);
}

// Every statement keeps a piece buffer of its own, shared or not: pieces of
// two statements (on two threads, or one growing the buffer under the other)
// can then never meet in one block.
char *TOCIStatement::pieceBuffer()
{
    // The buffer only grows here; it shrinks only through releasePieceBuffer.
    if (m_pieceBuffer.size() < std::size_t(m_pieceBuffSize))
        m_pieceBuffer.resize(std::size_t(m_pieceBuffSize));
    return m_pieceBuffer.data();
}

void TOCIStatement::releasePieceBuffer()
{
    // Swapping with an empty vector frees the memory, which clear would keep.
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
    // A variable removed in the middle of a transfer must not stay as the current piece target.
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
        // NEED_DATA is retried up to kMaxDescribeRepeats times; after that it goes to Check like
        // any other status. NO_DATA ends the describe without an error.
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
    // The service is abandoned only when piecewise variables exist and a service has been set.
    if (!m_piecewise.empty() && m_service)
        m_service->Abandon();
}

void TOCIStatement::pieceStep(sword status)
{
    PieceState &ps = m_piece;
    // The piece that OCI filled during the call just returned is stored first: ps still describes
    // the request made on the previous step.
    if (ps.variable && ps.direction != OCI_PARAM_IN) {
        const bool recent = api().clientVersion >= OCIVersion816;
        // A recent client writes the indicator at the iteration's slot and an older one at slot 0,
        // matching the sizing further down.
        const std::size_t slot = recent ? ps.iteration : 0;
        const sb2 indicator = slot < ps.indicators.size() ? ps.indicators[slot] : 0;
        const int index = int(ps.iteration);
        if (ps.piece == OCI_ONE_PIECE || ps.piece == OCI_FIRST_PIECE) {
            completeAssembled();
            // Pieces go in untouched: trimming a piece would cut blanks and
            // line ends from the middle of the value.
            ps.variable->SetData(index, nullptr, 0);
            // A null value (indicator -1) leaves the element cleared and starts no assembly.
            if (indicator != -1) {
                ps.variable->AppendPiece(index, m_pieceBuffer.data(), int(ps.length));
                ps.assembling = ps.variable;
                ps.assemblingIndex = index;
            }
        } else {
            ps.variable->AppendPiece(index, m_pieceBuffer.data(), int(ps.length));
        }
    }
    // Any status other than NEED_DATA ends the transfer: the last value is completed and the piece
    // target is forgotten.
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
    // The variable is looked up by OCI handle only when the handle changes. It must be in the
    // piecewise list and be dynamic, or a layer error is raised.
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

    // An in value goes over in a single call as the last piece. With no data, its indicators are
    // -1 and a null address is passed.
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
        // An out piece is read into the statement's own buffer. OCI writes the received length
        // into ps.length, which the next pieceStep appends.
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
        // Calls go through the service's Poll when a service is set, and directly otherwise.
        const sword status = m_service ? m_service->Poll(call) : call();
        // NO_DATA is raised only for an exact fetch; otherwise it ends the loop as a normal end of
        // rows.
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
    // Example: iterations 0 with rowOffset 5 runs one iteration from offset 0; a negative offset
    // becomes 0.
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
    // Cleared so that a warning left by an earlier call is not reported for this one.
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
        // On clients from OCIVersion81 on, the offset where parsing failed is attached to the
        // exception before it is rethrown.
        if (api().clientVersion >= OCIVersion81) {
            ub2 offset = 0;
            if (api().OCIAttrGet &&
                api().OCIAttrGet(Handle, HandleType, &offset, nullptr, OCI_ATTR_PARSE_ERROR_OFFSET,
                                 errorHandle()) == OCI_SUCCESS)
                e.ErrorOffset = offset;
        }
        // On any exception the piece state is dropped before rethrowing.
        abandonPieces();
        throw;
    } catch (...) {
        abandonPieces();
        throw;
    }

    RowsProcessed = int(RowCount());
    // Example: 100 iterations of a SELECT that returns 37 rows set EndOfData and Finished. For
    // other statement types EndOfData stays false.
    EndOfData = RowsProcessed != iterations && StmtType() == OCI_STMT_SELECT;
    if (EndOfData)
        Finished = true;
    checkDefines();
}

void TOCIStatement::Fetch(int rows)
{
    // The row count is cumulative for the cursor, so this fetch's rows are the difference. A count
    // of 150 after 100 before gives 50; with 100 asked for, that marks the end of data.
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
        // Out, in/out and returning variables have their number texts fixed over the whole array.
        // The checks below apply only to defines that are not dynamic.
        if (v->VarType() == odOut || v->VarType() == odInOut || v->VarType() == odRet)
            v->PointNumberTexts(v->ArrayLen());
        if (v->VarType() != odDefine || v->Dynamic())
            continue;
        // Only rows actually fetched are checked, and never more than the array holds.
        const int rows = std::min(RowsProcessed, v->ArrayLen());
        const sb2 *indicators = v->indicators();
        const ub2 *returnCodes = v->returnCodes();
        for (int i = 0; i < rows; ++i)
            if (indicators[i] > 0 || indicators[i] < -1 || (returnCodes && returnCodes[i] == 1406))
                OCIDBErrorFmt(QString::fromUtf8(msg::DefineTruncated),
                              {v->Position, v->elementSize()});
        // Year-sign blanks and number texts are fixed only after the truncation check passes.
        if (v->YearSignAt >= 0)
            v->DropYearSignBlanks(rows);
        v->PointNumberTexts(rows);
    }
}

void TOCIStatement::CancelCursor()
{
    auto fetch = OCIEntry(api().OCIStmtFetch);
    auto cancel = [&] {
        // In OCI, a fetch of zero rows cancels the cursor.
        return fetch(stmtHandle(), errorHandle(), 0, OCI_FETCH_NEXT, OCI_DEFAULT);
    };
    Check(m_service ? m_service->Poll(cancel) : cancel());
    // Set only after Check has let the status through.
    Finished = true;
}

} // namespace vn::access
