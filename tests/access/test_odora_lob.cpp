/*
 * Tests LOB length, reads, open and close, and piecewise execute against a fake OCI client whose
 * functions log their calls into the FakeLob that g_lob points to. lobApi lays these functions
 * over the shared fake client's API. The fixture points g_lob and fakeapi::g_fake at its own
 * members in SetUp, and in TearDown it checks that every handle was freed before clearing both.
 * Each test builds the API first, then the environment that takes it, then a service, then the
 * locator or statement. Objects built later are destroyed earlier.
 */
#include "access/odoraStatement.h"
#include "fakeapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using namespace vn::access;

namespace
{

// A client whose LOB calls serve one value in pieces, and whose execute asks
// for a piece of a variable nobody bound.
struct FakeLob {
    std::string bytes;     // the value as the server sends it
    ub4 lengthInChars = 0; // what OCILobGetLength reports
    // With 3 bytes a call, a 20-byte value takes seven reads: six of 3 bytes, then one of 2.
    ub4 piece = 3;         // bytes per read call
    bool stall = false;    // answer NEED_DATA without delivering
    // Stays within 0..bytes.size(), because each read adds at most the bytes left. The final piece
    // and rst set it back to 0, so the next read starts again at the first byte.
    ub4 readOffset = 0;    // bytes already sent in the current read
    // Counts every lobRead call, stalled ones included. calls records the other fakes by name, in
    // order, but never the reads.
    int reads = 0;
    std::vector<std::string> calls;
    // Set by lobOpen, cleared by lobClose and reported by lobIsOpen, so GetIsOpen after Open shows
    // whether the locator really called the client.
    boolean isOpen = 0;
    ub1 openMode = 0;
};

// The fake functions get no user context from the API, so they reach the test's state through this
// pointer, which SetUp sets before any call.
FakeLob *g_lob = nullptr;

sword lobGetLength(OCISvcCtx *, OCIError *, OCILobLocator *, ub4 *len)
{
    g_lob->calls.push_back("GetLength");
    *len = g_lob->lengthInChars;
    return OCI_SUCCESS;
}
// Hands out min(bytes left, piece, bufl) bytes from readOffset and answers NEED_DATA until the
// value runs out. The requested amount and offset are ignored. Example: "abcdefgh" with a 16-byte
// buffer gives 3, 3 and 2 bytes, answering NEED_DATA, NEED_DATA, then SUCCESS.
sword lobRead(OCISvcCtx *, OCIError *, OCILobLocator *, ub4 *amt, ub4, void *buf, ub4 bufl, void *,
              OCICallbackLobRead, ub2, ub1)
{
    ++g_lob->reads;
    // Stalling returns no bytes and leaves readOffset alone, so a caller that keeps asking sees no
    // progress.
    if (g_lob->stall) {
        *amt = 0;
        return OCI_NEED_DATA;
    }
    const ub4 left = ub4(g_lob->bytes.size()) - g_lob->readOffset;
    const ub4 n = std::min({left, g_lob->piece, bufl});
    std::memcpy(buf, g_lob->bytes.data() + g_lob->readOffset, n);
    g_lob->readOffset += n;
    *amt = n;
    // For an empty value left and n are both 0, and the first call already returns SUCCESS.
    if (g_lob->readOffset < g_lob->bytes.size())
        return OCI_NEED_DATA;
    g_lob->readOffset = 0;
    return OCI_SUCCESS;
}
sword lobOpen(OCISvcCtx *, OCIError *, OCILobLocator *, ub1 mode)
{
    g_lob->calls.push_back("Open");
    g_lob->openMode = mode;
    g_lob->isOpen = 1;
    return OCI_SUCCESS;
}
sword lobClose(OCISvcCtx *, OCIError *, OCILobLocator *)
{
    g_lob->calls.push_back("Close");
    g_lob->isOpen = 0;
    return OCI_SUCCESS;
}
sword lobIsOpen(OCISvcCtx *, OCIError *, OCILobLocator *, boolean *flag)
{
    g_lob->calls.push_back("IsOpen");
    *flag = g_lob->isOpen;
    return OCI_SUCCESS;
}
// Always asks for data, so Execute goes straight into its piecewise loop.
sword stmtExecute(OCISvcCtx *, OCIStmt *, OCIError *, ub4, ub4, const OCISnapshot *, OCISnapshot *,
                  ub4)
{
    return OCI_NEED_DATA;
}
// Names as the piece's owner the address of a local static, which no bound variable uses. The
// statement therefore meets a define it cannot match.
sword getPieceInfo(OCIStmt *, OCIError *, void **h, ub4 *type, ub1 *inout, ub4 *iter, ub4 *idx,
                   ub1 *piece)
{
    static int stranger;
    *h = &stranger;
    *type = OCI_HTYPE_DEFINE;
    *inout = OCI_PARAM_OUT;
    *iter = 0;
    *idx = 0;
    *piece = OCI_FIRST_PIECE;
    return OCI_SUCCESS;
}
sword brk(void *, OCIError *)
{
    g_lob->calls.push_back("Break");
    return OCI_SUCCESS;
}
sword rst(void *, OCIError *)
{
    g_lob->calls.push_back("Reset");
    g_lob->readOffset = 0; // the read in progress is gone
    return OCI_SUCCESS;
}
// Gives every define the same static dummy handle, one distinct from the handle getPieceInfo
// reports.
sword defineByPos(OCIStmt *, OCIDefine **d, OCIError *, ub4, void *, sb4, ub2, void *, ub2 *, ub2 *,
                  ub4)
{
    static int define;
    *d = reinterpret_cast<OCIDefine *>(&define);
    return OCI_SUCCESS;
}
// The environment and handle calls of the shared fake client, with the LOB
// calls of this one.
OCIApi lobApi(qint64 version)
{
    OCIApi api = fakeapi::fakeApi(version);
    api.OCILobGetLength = lobGetLength;
    api.OCILobRead = lobRead;
    api.OCILobOpen = lobOpen;
    api.OCILobClose = lobClose;
    api.OCILobIsOpen = lobIsOpen;
    api.OCIStmtExecute = stmtExecute;
    api.OCIStmtGetPieceInfo = getPieceInfo;
    api.OCIBreak = brk;
    api.OCIReset = rst;
    api.OCIDefineByPos = defineByPos;
    return api;
}

class LobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_lob = &lob;
        fakeapi::g_fake = &client;
    }
    void TearDown() override
    {
        EXPECT_EQ(client.liveHandles, 0) << "a handle the test made was not freed";
        g_lob = nullptr;
        fakeapi::g_fake = nullptr;
    }
    FakeLob lob;
    fakeapi::FakeClient client;
    // The locator is only this int's address. The fakes never dereference it.
    int locatorTag = 0;
    OCILobLocator *locator() { return reinterpret_cast<OCILobLocator *>(&locatorTag); }
};

} // namespace

// GetLength is expected to report the bytes a full read delivers, not the 10 that OCI gives.
// Twenty bytes at 3 per call is seven reads.
TEST_F(LobTest, LengthCountsTheBytesAReadDelivers)
{
    // Ten characters of two bytes each: OCI reports 10, the read gives 20.
    lob.lengthInChars = 10;
    lob.bytes = std::string(20, 'x');
    const OCIApi api = lobApi(1101000000);
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    TOCIIntLocator loc(&svc, locator());
    EXPECT_EQ(loc.GetLength(), 20);
    EXPECT_EQ(lob.reads, 7); // 3 bytes a call

    // A reported length of 0 must return 0 without any read.
    lob.lengthInChars = 0;
    lob.reads = 0;
    EXPECT_EQ(loc.GetLength(), 0);
    EXPECT_EQ(lob.reads, 0);
}

// Eight bytes arrive in three pieces and are summed into amount. Then a stalled read must throw
// rather than loop. GetLength reads too, so it throws as well once the length is nonzero.
TEST_F(LobTest, ReadSumsThePiecesAndStopsWhenNothingMoves)
{
    lob.bytes = "abcdefgh";
    const OCIApi api = lobApi(1101000000);
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    TOCIIntLocator loc(&svc, locator());
    char buffer[16] = {};
    ub4 amount = 8;
    // The arguments are the buffer, its capacity, the requested amount in and delivered amount
    // out, and offset 1.
    loc.Read(buffer, sizeof buffer, amount, 1);
    EXPECT_EQ(amount, 8u);
    EXPECT_STREQ(buffer, "abcdefgh");

    lob.stall = true;
    amount = 8;
    EXPECT_THROW(loc.Read(buffer, sizeof buffer, amount, 1), EOCISystemError);
    lob.lengthInChars = 4;
    EXPECT_THROW(loc.GetLength(), EOCISystemError);
}

// The server holds 8 bytes but the buffer takes 5. Read stops at 5 and must end the rest of the
// server's stream with Break and then Reset, in that order.
TEST_F(LobTest, ReadIntoASmallerBufferEndsTheServersStream)
{
    lob.bytes = "abcdefgh";
    const OCIApi api = lobApi(1101000000);
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    TOCIIntLocator loc(&svc, locator());
    char buffer[5] = {};
    ub4 amount = 8;
    loc.Read(buffer, sizeof buffer, amount, 1);
    EXPECT_EQ(amount, 5u);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    EXPECT_EQ(lob.calls, (std::vector<std::string>{"Break", "Reset"}));

    // A stalled read is cancelled before it fails.
    lob.calls.clear();
    lob.stall = true;
    EXPECT_THROW(loc.Read(buffer, sizeof buffer, amount, 1), EOCISystemError);
    EXPECT_EQ(lob.calls, (std::vector<std::string>{"Break", "Reset"}));
}

// Each case is one client release and locator kind. The old client's internal locator makes no
// calls and sets no mode, yet GetIsOpen must still report true. The file locator uses the file
// read-only mode on the old client.
TEST_F(LobTest, OpenCloseAndIsOpenByClientRelease)
{
    struct Case {
        const char *name;
        qint64 client;
        bool file;
        std::vector<std::string> calls;
        ub1 mode;
    };
    const Case cases[] = {
        {"internal LOB, recent client",
         1101000000,
         false,
         {"Open", "IsOpen", "Close"},
         OCI_LOB_READONLY},
        {"file, recent client", 1101000000, true, {"Open", "IsOpen", "Close"}, OCI_LOB_READONLY},
        {"internal LOB, old client: nothing to open", 800060000, false, {}, 0},
        {"file, old client: the file calls",
         800060000,
         true,
         {"Open", "IsOpen", "Close"},
         OCI_FILE_READONLY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // lob outlives the loop, so the log, the mode and the open flag are cleared before each
        // case.
        lob.calls.clear();
        lob.openMode = 0;
        lob.isOpen = 0;
        const OCIApi api = lobApi(c.client);
        TOCIEnvironment env(api, 0, nullptr, nullptr);
        TOCIService svc(&env);
        // Held as the base locator, so Open, GetIsOpen and Close are reached through
        // TOCILobLocator.
        std::unique_ptr<TOCILobLocator> loc;
        if (c.file)
            loc = std::make_unique<TOCIExtLocator>(&svc, locator());
        else
            loc = std::make_unique<TOCIIntLocator>(&svc, locator());
        loc->Open(true);
        EXPECT_TRUE(loc->GetIsOpen());
        loc->Close();
        EXPECT_EQ(lob.calls, c.calls);
        EXPECT_EQ(lob.openMode, c.mode);
    }
}

// A long define is registered as a piece variable. Execute then meets a piece owned by an unknown
// handle, must throw EOCIDBError with this message, and must first cancel the call with Break and
// Reset.
TEST_F(LobTest, PieceForAnUnknownVariableAbandonsTheCall)
{
    const OCIApi api = lobApi(1101000000);
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIService svc(&env);
    TOCIStatement st(&env);
    TOCIVariable v(&st);
    v.SetVarType(odDefine);
    v.SetDataType(otLong);
    v.Position = 1;
    v.Bind();
    // ASSERT stops the test if binding did not register the variable, since Execute would then
    // never reach the piece lookup.
    ASSERT_EQ(st.PieceVariables().size(), 1u);
    try {
        st.Execute(&svc, 1, 0, false);
        FAIL();
    } catch (const EOCIDBError &e) {
        EXPECT_EQ(e.message(), "内部エラー($114)");
    }
    EXPECT_EQ(lob.calls, (std::vector<std::string>{"Break", "Reset"}));
}

// Resetting element 0 of a two-element long define must leave the variable registered and element
// 1 intact. Freeing all elements with -1 must unregister it.
TEST_F(LobTest, RenewingOneElementKeepsTheVariableReceivingPieces)
{
    const OCIApi api = lobApi(1101000000);
    TOCIEnvironment env(api, 0, nullptr, nullptr);
    TOCIStatement st(&env);
    TOCIVariable v(&st);
    v.SetVarType(odDefine);
    v.SetDataType(otLong);
    v.SetArrayLen(2);
    v.Position = 1;
    v.Bind();
    v.SetValue(1, QString("kept"));
    v.ResetElement(0);
    EXPECT_EQ(st.PieceVariables().size(), 1u);
    EXPECT_EQ(v.GetValue(1).toString(), "kept");
    v.FreeElements(-1);
    EXPECT_TRUE(st.PieceVariables().empty());
}
