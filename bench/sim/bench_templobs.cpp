// A temporary LOB built piece by piece, M megabytes against 2M, at every
// doubling from VN_TEMPLOB_MB (4 by default) to VN_TEMPLOB_TOP_MB (64 by
// default), the two sizes taken in turns (VN_TEMPLOB_TURNS pairs, 3 by
// default, after one untimed pair), through bare OCI calls, as clients
// build one:
// - one block of DBMS_LOB.WRITEAPPEND per piece of a CLOB, of an NCLOB
//   (then handed out), of a BLOB; one of DBMS_LOB.WRITE at the next offset;
//   one of DBMS_LOB.APPEND of a LOB of the piece;
// - the locator's calls: OCILobWriteAppend, OCILobWrite at the next offset;
// - one anonymous block of WRITEAPPEND per piece over the locator bound to it.
// Pieces of 32,000 characters (a two-byte one among them: offsets in
// characters are not offsets in bytes), 32,000 bytes for the BLOB.
// Untimed, each LOB is checked whole: its length through the locator and
// through SQL, every piece read back through the locator, a spot read by
// DBMS_LOB.SUBSTR and DBMS_LOB.COMPARE against the same content written in
// one call. Work linear in the size doubles: each pair's ratio (processor
// and wall time) is aimed at 2.2 or less.
// A form that copies the whole LOB once per build (the NCLOB's hand-out to
// the locator goes through SQL) makes blocks of the LOB's size; the C
// library maps a block above 32 MB afresh each time and the kernel zeroes
// its pages, a block below it is mostly reused, so the 64 MB side pays for
// pages the 32 MB side does not. Running with
// GLIBC_TUNABLES=glibc.malloc.mmap_threshold=4294967295:glibc.malloc.trim_threshold=4294967295
// keeps what is freed, to look at the engine apart from the pages.
#include "benchtime.h"

#include "plainoci.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" sword OCILobWriteAppend(OCISvcCtx *svchp, OCIError *errhp, OCILobLocator *locp, ub4 *amtp, void *bufp,
                                   ub4 buflen, ub1 piece, void *ctxp, OCICallbackLobWrite cbfp, ub2 csid,
                                   ub1 csfrm);

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_templobs
{

using plainoci::control;
using plainoci::Oci;

using plainoci::envSetting;

enum class Form { AppendBlock, WriteBlock, AppendLobBlock, NclobBlock, BlobBlock, LocatorAppend, LocatorWrite, BlockPerPiece };

struct FormInfo {
    Form form;
    const char *title;
};

const FormInfo kForms[] = {
    {Form::AppendBlock, "a block of DBMS_LOB.WRITEAPPEND per piece (CLOB)"},
    {Form::WriteBlock, "a block of DBMS_LOB.WRITE at the next offset (CLOB)"},
    {Form::AppendLobBlock, "a block of DBMS_LOB.APPEND of the piece (CLOB)"},
    {Form::NclobBlock, "a block of DBMS_LOB.WRITEAPPEND (NCLOB)"},
    {Form::BlobBlock, "a block of DBMS_LOB.WRITEAPPEND (BLOB)"},
    {Form::LocatorAppend, "OCILobWriteAppend per piece (CLOB)"},
    {Form::LocatorWrite, "OCILobWrite at the next offset per piece (CLOB)"},
    {Form::BlockPerPiece, "an anonymous block of WRITEAPPEND per piece over the bound locator (CLOB)"},
};

const std::string kClobPiece = std::string(31999, 'x') + "\xC3\xA9"; // 32,000 characters
constexpr ub4 kPieceUnits = 32000;

std::string blobPiece()
{
    std::string p(kPieceUnits, '\0');
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = char(i * 31 + 7);
    return p;
}

struct Locator {
    Oci &oci;
    OCILobLocator *loc = nullptr;
    explicit Locator(Oci &o) : oci(o)
    {
        OCIDescriptorAlloc(oci.env, reinterpret_cast<void **>(&loc), OCI_DTYPE_LOB, 0, nullptr);
    }
    ~Locator() { OCIDescriptorFree(loc, OCI_DTYPE_LOB); }
    Locator(const Locator &) = delete;
    Locator &operator=(const Locator &) = delete;
};

// Executes sql with the locator bound as :L (dty) and a text or RAW value,
// when given, as :P.
void runWith(Oci &oci, const std::string &sql, Locator *l, ub2 dty, std::vector<std::pair<std::string, ub2>> values)
{
    OCIStmt *st = oci.prepare(sql);
    OCIBind *b = nullptr;
    if (l)
        oci.check(OCIBindByName(st, &b, oci.err, reinterpret_cast<const OraText *>(":L"), 2, &l->loc, sizeof(void *),
                                dty, nullptr, nullptr, nullptr, 0, nullptr, 0),
                  "bind locator");
    for (auto &[value, type] : values)
        oci.check(OCIBindByName(st, &b, oci.err, reinterpret_cast<const OraText *>(":P"), 2, value.data(),
                                sb4(value.size()), type, nullptr, nullptr, nullptr, 0, nullptr, 0),
                  "bind value");
    const sword rc = OCIStmtExecute(oci.svc, st, oci.err, 1, 0, nullptr, nullptr, 0);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    oci.check(rc, sql.c_str());
}

// The first column of a query over the locators bound as :A and :B, as text.
std::string scalarWith(Oci &oci, const std::string &sql, Locator &a, Locator *b, ub2 dty)
{
    OCIStmt *st = oci.prepare(sql);
    OCIBind *bind = nullptr;
    oci.check(OCIBindByName(st, &bind, oci.err, reinterpret_cast<const OraText *>(":A"), 2, &a.loc, sizeof(void *),
                            dty, nullptr, nullptr, nullptr, 0, nullptr, 0),
              "bind");
    if (b)
        oci.check(OCIBindByName(st, &bind, oci.err, reinterpret_cast<const OraText *>(":B"), 2, &b->loc,
                                sizeof(void *), dty, nullptr, nullptr, nullptr, 0, nullptr, 0),
                  "bind");
    char buf[256] = {};
    ub2 len = 0;
    sb2 ind = 0;
    OCIDefine *d = nullptr;
    OCIDefineByPos(st, &d, oci.err, 1, buf, sizeof buf, SQLT_CHR, &ind, &len, nullptr, 0);
    const sword rc = OCIStmtExecute(oci.svc, st, oci.err, 1, 0, nullptr, nullptr, 0);
    OCIHandleFree(st, OCI_HTYPE_STMT);
    oci.check(rc, sql.c_str());
    return ind == -1 ? "<null>" : std::string(buf, len);
}

struct Builder {
    Oci &oci;

    static ub2 typeOf(Form f) { return f == Form::BlobBlock ? SQLT_BLOB : SQLT_CLOB; }

    // Builds `pieces` pieces into l by the form.
    void build(Form form, Locator &l, int pieces)
    {
        const std::string n = std::to_string(pieces);
        switch (form) {
        case Form::AppendBlock:
            runWith(oci, "BEGIN DBMS_LOB.CREATETEMPORARY(:L, TRUE); FOR i IN 1 .. " + n +
                             " LOOP DBMS_LOB.WRITEAPPEND(:L, 32000, :P); END LOOP; END;",
                    &l, SQLT_CLOB, {{kClobPiece, SQLT_CHR}});
            return;
        case Form::WriteBlock:
            runWith(oci, "DECLARE pos NUMBER := 1; BEGIN DBMS_LOB.CREATETEMPORARY(:L, TRUE); FOR i IN 1 .. " + n +
                             " LOOP DBMS_LOB.WRITE(:L, 32000, pos, :P); pos := pos + 32000; END LOOP; END;",
                    &l, SQLT_CLOB, {{kClobPiece, SQLT_CHR}});
            return;
        case Form::AppendLobBlock:
            runWith(oci, "DECLARE piece CLOB; BEGIN DBMS_LOB.CREATETEMPORARY(piece, TRUE); "
                         "DBMS_LOB.WRITEAPPEND(piece, 32000, :P); DBMS_LOB.CREATETEMPORARY(:L, TRUE); FOR i IN 1 .. " +
                             n + " LOOP DBMS_LOB.APPEND(:L, piece); END LOOP; END;",
                    &l, SQLT_CLOB, {{kClobPiece, SQLT_CHR}});
            return;
        case Form::NclobBlock:
            runWith(oci, "DECLARE t NCLOB; BEGIN DBMS_LOB.CREATETEMPORARY(t, TRUE); FOR i IN 1 .. " + n +
                             " LOOP DBMS_LOB.WRITEAPPEND(t, 32000, :P); END LOOP; :L := t; END;",
                    &l, SQLT_CLOB, {{kClobPiece, SQLT_CHR}});
            return;
        case Form::BlobBlock:
            runWith(oci, "BEGIN DBMS_LOB.CREATETEMPORARY(:L, TRUE); FOR i IN 1 .. " + n +
                             " LOOP DBMS_LOB.WRITEAPPEND(:L, 32000, :P); END LOOP; END;",
                    &l, SQLT_BLOB, {{blobPiece(), SQLT_BIN}});
            return;
        case Form::LocatorAppend:
        case Form::LocatorWrite:
        case Form::BlockPerPiece: {
            runWith(oci, "BEGIN DBMS_LOB.CREATETEMPORARY(:L, TRUE); END;", &l, SQLT_CLOB, {});
            std::string piece = kClobPiece;
            OCIStmt *perPiece = nullptr;
            if (form == Form::BlockPerPiece) {
                OCIBind *b = nullptr;
                perPiece = oci.prepare("BEGIN DBMS_LOB.WRITEAPPEND(:L, 32000, :P); END;");
                oci.check(OCIBindByName(perPiece, &b, oci.err, reinterpret_cast<const OraText *>(":L"), 2, &l.loc,
                                        sizeof(void *), SQLT_CLOB, nullptr, nullptr, nullptr, 0, nullptr, 0),
                          "bind");
                oci.check(OCIBindByName(perPiece, &b, oci.err, reinterpret_cast<const OraText *>(":P"), 2,
                                        piece.data(), sb4(piece.size()), SQLT_CHR, nullptr, nullptr, nullptr, 0,
                                        nullptr, 0),
                          "bind");
            }
            for (int i = 0; i < pieces; ++i) {
                ub4 amt = ub4(piece.size());
                if (form == Form::LocatorAppend)
                    oci.check(OCILobWriteAppend(oci.svc, oci.err, l.loc, &amt, piece.data(), amt, OCI_ONE_PIECE,
                                                nullptr, nullptr, 0, SQLCS_IMPLICIT),
                              "append");
                else if (form == Form::LocatorWrite)
                    oci.check(OCILobWrite(oci.svc, oci.err, l.loc, &amt, ub4(i) * kPieceUnits + 1, piece.data(),
                                          amt, OCI_ONE_PIECE, nullptr, nullptr, 0, SQLCS_IMPLICIT),
                              "write");
                else
                    oci.check(OCIStmtExecute(oci.svc, perPiece, oci.err, 1, 0, nullptr, nullptr, 0), "block");
            }
            if (perPiece)
                OCIHandleFree(perPiece, OCI_HTYPE_STMT);
            return;
        }
        }
    }

    // Whether l holds `pieces` pieces exactly, against `reference`, the same
    // content written in one call.
    bool exact(Form form, Locator &l, Locator &reference, int pieces)
    {
        const bool blob = form == Form::BlobBlock;
        const std::string piece = blob ? blobPiece() : kClobPiece;
        const ub2 dty = typeOf(form);
        ub4 length = 0;
        oci.check(OCILobGetLength(oci.svc, oci.err, l.loc, &length), "length");
        const uint64_t units = uint64_t(pieces) * kPieceUnits;
        if (length != units)
            return false;
        std::vector<char> buf(piece.size() + 8);
        for (int i = 0; i < pieces; ++i) {
            ub4 amt = kPieceUnits;
            oci.check(OCILobRead(oci.svc, oci.err, l.loc, &amt, ub4(i) * kPieceUnits + 1, buf.data(), ub4(buf.size()),
                                 nullptr, nullptr, 0, SQLCS_IMPLICIT),
                      "read");
            if (amt != piece.size() || std::memcmp(buf.data(), piece.data(), amt) != 0)
                return false;
        }
        const std::string at = std::to_string(units - 1);
        const std::string spot = blob ? "RAWTOHEX(DBMS_LOB.SUBSTR(:A, 2, " + at + "))" : "DBMS_LOB.SUBSTR(:A, 2, " + at + ")";
        const std::string want = blob ? "C9E8" : "x\xC3\xA9";
        return scalarWith(oci, "SELECT DBMS_LOB.GETLENGTH(:A) FROM DUAL", l, nullptr, dty) == std::to_string(units) &&
               scalarWith(oci, "SELECT " + spot + " FROM DUAL", l, nullptr, dty) == want &&
               scalarWith(oci, "SELECT DBMS_LOB.COMPARE(:A, :B) FROM DUAL", l, &reference, dty) == "0";
    }

    // The content written in one call, for the comparison.
    void reference(Form form, Locator &l, int pieces)
    {
        const bool blob = form == Form::BlobBlock;
        runWith(oci, "BEGIN DBMS_LOB.CREATETEMPORARY(:L, TRUE); END;", &l, typeOf(form), {});
        std::string all;
        const std::string piece = blob ? blobPiece() : kClobPiece;
        all.reserve(piece.size() * size_t(pieces));
        for (int i = 0; i < pieces; ++i)
            all += piece;
        ub4 amt = ub4(all.size());
        oci.check(OCILobWrite(oci.svc, oci.err, l.loc, &amt, 1, all.data(), amt, OCI_ONE_PIECE, nullptr, nullptr, 0,
                              SQLCS_IMPLICIT),
                  "reference");
    }
};

void TemporaryLobDoubled(benchmark::State &state, Form form, const char *title)
{
    const int from = envSetting("VN_TEMPLOB_MB", 4);
    const int top = std::max(envSetting("VN_TEMPLOB_TOP_MB", 64), 2 * from);
    const int turns = envSetting("VN_TEMPLOB_TURNS", 3);
    // The pieces' text as it is, in characters of one to two bytes.
    setenv("NLS_LANG", "AMERICAN_AMERICA.AL32UTF8", 0);
    const std::string alias = "VNTEMPLOB";
    control("instance.create alias=" + alias + " profile=10.2.0.4 file=:memory:");
    control("exec alias=" + alias + " user=SYS sql=\"CREATE USER BENCH IDENTIFIED BY bench1\"");
    control("exec alias=" + alias + " user=SYS sql=\"GRANT CONNECT, RESOURCE TO BENCH\"");
    Oci oci;
    oci.logon(alias);
    Builder builder{oci};
    bool exact = true;
    for (auto _ : state) {
        for (int megabytes = from; 2 * megabytes <= top; megabytes *= 2) {
            const int pieces = int((int64_t(megabytes) << 20) / kClobPiece.size());
            Locator refSmall(oci), refLarge(oci);
            builder.reference(form, refSmall, pieces);
            builder.reference(form, refLarge, 2 * pieces);
            benchsim::Pairs pairs;
            for (int turn = -1; turn < turns; ++turn) {
                Locator small(oci), large(oci);
                benchsim::RunTime rs, rl;
                benchsim::InTurnOrder(
                    turn + 1, [&] { rs = benchsim::TimeRun([&] { builder.build(form, small, pieces); }); },
                    [&] { rl = benchsim::TimeRun([&] { builder.build(form, large, 2 * pieces); }); });
                exact = exact && builder.exact(form, small, refSmall, pieces) &&
                        builder.exact(form, large, refLarge, 2 * pieces);
                if (turn >= 0)
                    pairs.add(rs, rl);
            }
            pairs.report(state,
                         std::string(title) + ", " + std::to_string(pieces) + " against " + std::to_string(2 * pieces) +
                             " pieces",
                         (std::to_string(megabytes) + " MB").c_str(), (std::to_string(2 * megabytes) + " MB").c_str(),
                         2.2);
        }
        state.SetIterationTime(1e-3);
    }
    if (!exact)
        state.SkipWithError("a LOB built piece by piece is not what was written");
    oci.logoff();
    control("instance.drop");
}

void TemporaryLob(benchmark::State &state)
{
    const FormInfo &f = kForms[state.range(0)];
    TemporaryLobDoubled(state, f.form, f.title);
}

} // namespace bench_templobs

BENCHMARK(bench_templobs::TemporaryLob)
    ->DenseRange(0, int(std::size(bench_templobs::kForms)) - 1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
