// Fetching 1,000,000 rows of 10 mixed columns through the layer's statements
// and variables, against the same fetch made with bare OCI calls into buffers
// of the same types. Both read every value once. Prints both and the ratio
// (target: at most 1.15).
#include "benchsim.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vn::access;
using benchsim::Sink;

namespace
{

constexpr int kRows = 1000000;
constexpr int kBlock = 500;
constexpr int kCols = 10;
const char *const kAlias = "VNBENCHACC";

// Integer, text, floating, date and fixed-width text, twice.
const char *const kCreate = "CREATE TABLE BA (C1 NUMBER(9), C2 VARCHAR2(20), C3 NUMBER(12,2), "
                            "C4 DATE, C5 CHAR(6), C6 NUMBER(9), C7 VARCHAR2(20), "
                            "C8 NUMBER(12,2), C9 DATE, C10 CHAR(6))";
const char *const kSelect = "SELECT C1, C2, C3, C4, C5, C6, C7, C8, C9, C10 FROM BA";

struct Column {
    ub2 type;
    sb4 size;
};
// The external types the layer's mapping gives these columns under integer
// mapping and fixed strings.
const Column kColumns[kCols] = {{SQLT_INT, 4}, {SQLT_CHR, 20}, {SQLT_FLT, 8},  {SQLT_DAT, 7},
                                {SQLT_AFC, 6}, {SQLT_INT, 4},  {SQLT_CHR, 20}, {SQLT_FLT, 8},
                                {SQLT_DAT, 7}, {SQLT_AFC, 6}};

struct Data : benchsim::Session {
    OCIError *err = nullptr;
    const OCIApi *api = nullptr;
    // The bare calls' runs alone: their mean time and what the last one read.
    double rawMs = 0;
    qint64 rawSum = 0;

    void check(sword rc, const char *what)
    {
        if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO || rc == OCI_NO_DATA)
            return;
        OraText buf[512] = {0};
        sb4 code = 0;
        api->OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
        throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<char *>(buf));
    }

    Data() : Session(kAlias)
    {
        api = &env->api();
        api->OCIHandleAlloc(env->Handle, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0,
                            nullptr);
        run(kCreate);
        fill();
    }

    ~Data() { api->OCIHandleFree(err, OCI_HTYPE_ERROR); }

    OCIStmt *prepare(const char *sql)
    {
        OCIStmt *st = nullptr;
        api->OCIHandleAlloc(env->Handle, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0,
                            nullptr);
        check(api->OCIStmtPrepare(st, err, reinterpret_cast<const OraText *>(sql),
                                  ub4(std::strlen(sql)), OCI_NTV_SYNTAX, OCI_DEFAULT),
              "prepare");
        return st;
    }

    void fill()
    {
        const ub4 batch = 5000;
        std::vector<std::vector<char>> cols(kCols);
        std::vector<std::vector<ub2>> lens(kCols, std::vector<ub2>(batch));
        for (int c = 0; c < kCols; ++c)
            cols[std::size_t(c)].resize(std::size_t(kColumns[c].size) * batch);
        OCIStmt *ins = prepare("INSERT INTO BA VALUES (:1, :2, :3, :4, :5, :6, :7, :8, :9, :10)");
        for (int c = 0; c < kCols; ++c) {
            OCIBind *b = nullptr;
            check(api->OCIBindByPos(ins, &b, err, ub4(c + 1), cols[std::size_t(c)].data(),
                                    kColumns[c].size, kColumns[c].type, nullptr,
                                    lens[std::size_t(c)].data(), nullptr, 0, nullptr, OCI_DEFAULT),
                  "bind");
        }
        for (int start = 0; start < kRows; start += int(batch)) {
            for (ub4 i = 0; i < batch; ++i) {
                const int row = start + int(i);
                for (int c = 0; c < kCols; ++c) {
                    char *e = cols[std::size_t(c)].data() + std::size_t(kColumns[c].size) * i;
                    ub2 &len = lens[std::size_t(c)][i];
                    switch (kColumns[c].type) {
                    case SQLT_INT: {
                        const qint32 v = row * (c + 1);
                        std::memcpy(e, &v, 4);
                        len = 4;
                        break;
                    }
                    case SQLT_FLT: {
                        const double v = row / 4.0;
                        std::memcpy(e, &v, 8);
                        len = 8;
                        break;
                    }
                    case SQLT_DAT: {
                        const ub1 d[7] = {120,
                                          ub1(100 + row % 50),
                                          ub1(1 + row % 12),
                                          ub1(1 + row % 28),
                                          ub1(1 + row % 24),
                                          1,
                                          1};
                        std::memcpy(e, d, 7);
                        len = 7;
                        break;
                    }
                    default: {
                        const std::string t = (c == 4 || c == 9) ? std::to_string(row % 1000)
                                                                 : "r" + std::to_string(row) + "c" +
                                                                       std::to_string(c);
                        std::memcpy(e, t.data(), t.size());
                        len = ub2(t.size());
                    }
                    }
                }
            }
            check(api->OCIStmtExecute(svc->svcHandle(), ins, err, batch, 0, nullptr, nullptr,
                                      OCI_DEFAULT),
                  "insert");
        }
        api->OCIHandleFree(ins, OCI_HTYPE_STMT);
        check(api->OCITransCommit(svc->svcHandle(), err, 0), "commit");
    }
};

Data &data()
{
    static Data d;
    return d;
}

long fetchLayer(Data &d, Sink &sink)
{
    TOCIStatement st(d.env.get());
    st.Prepare(QString::fromLatin1(kSelect));
    TOCIMappingSwitches sw;
    sw.EnableInteger = true;
    sw.EnableFixedString = true;
    const auto vars = benchsim::Defines(st, d.svc.get(), sw, kBlock);
    return benchsim::FetchAll(st, d.svc.get(), kBlock, [&](int i) { sink.takeRow(vars, i); });
}

long fetchRaw(Data &d, Sink &sink)
{
    const OCIApi &api = *d.api;
    OCIStmt *st = d.prepare(kSelect);
    std::vector<std::vector<char>> cols(kCols);
    std::vector<std::vector<sb2>> inds(kCols, std::vector<sb2>(kBlock));
    std::vector<std::vector<ub2>> lens(kCols, std::vector<ub2>(kBlock));
    for (int c = 0; c < kCols; ++c) {
        cols[std::size_t(c)].resize(std::size_t(kColumns[c].size) * kBlock);
        OCIDefine *def = nullptr;
        d.check(api.OCIDefineByPos(st, &def, d.err, ub4(c + 1), cols[std::size_t(c)].data(),
                                   kColumns[c].size, kColumns[c].type, inds[std::size_t(c)].data(),
                                   lens[std::size_t(c)].data(), nullptr, OCI_DEFAULT),
                "define");
    }
    long rows = 0;
    ub4 before = 0;
    sword rc =
        api.OCIStmtExecute(d.svc->svcHandle(), st, d.err, kBlock, 0, nullptr, nullptr, OCI_DEFAULT);
    for (;;) {
        d.check(rc, "fetch");
        ub4 count = 0;
        api.OCIAttrGet(st, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_ROW_COUNT, d.err);
        const ub4 got = count - before;
        before = count;
        for (ub4 i = 0; i < got; ++i) {
            for (int c = 0; c < kCols; ++c) {
                if (inds[std::size_t(c)][i] == -1)
                    continue;
                const int length =
                    kColumns[c].type == SQLT_CHR ? lens[std::size_t(c)][i] : kColumns[c].size;
                sink.take(cols[std::size_t(c)].data() + std::size_t(kColumns[c].size) * i, length);
            }
        }
        rows += long(got);
        if (rc != OCI_SUCCESS || got != ub4(kBlock))
            break;
        rc = api.OCIStmtFetch(st, d.err, kBlock, OCI_FETCH_NEXT, OCI_DEFAULT);
    }
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    return rows;
}

void BM_RawOciFetch(benchmark::State &state)
{
    Data &d = data();
    d.rawMs = benchsim::TimeAlone(state, kRows, [&] {
        Sink sink;
        const long rows = fetchRaw(d, sink);
        d.rawSum = sink.sum;
        return rows;
    });
}

void BM_LayerFetch(benchmark::State &state)
{
    Data &d = data();
    const double layer = benchsim::TimeAlone(state, kRows, [&] {
        Sink sink;
        const long rows = fetchLayer(d, sink);
        if (sink.sum != d.rawSum)
            state.SkipWithError("the layer read other values than the bare calls");
        return rows;
    });
    const double raw = d.rawMs;
    const double ratio = raw > 0 ? layer / raw : 0;
    state.counters["ratio_to_raw"] = ratio;
    std::printf("1,000,000 rows x 10 columns (mean of the runs): bare OCI calls %.0f ms, layer "
                "statements %.0f ms, ratio %.3f (target <= 1.15)\n",
                raw, layer, ratio);
}

// The two fetches taken in turns; the fastest run of each side is compared.
void BM_InTurns(benchmark::State &state)
{
    Data &d = data();
    Sink raw, layer;
    const auto [bestRaw, bestLayer] = benchsim::FastestInTurns(
        state, [&] { fetchRaw(d, raw = {}); }, [&] { fetchLayer(d, layer = {}); },
        [&] {
            if (raw.sum != layer.sum)
                state.SkipWithError("the layer read other values than the bare calls");
        });
    const double ratio = bestRaw > 0 ? bestLayer / bestRaw : 0;
    state.counters["ratio_to_raw"] = ratio;
    std::printf("1,000,000 rows x 10 columns, in turns (fastest run of each): bare OCI calls "
                "%.0f ms, layer statements %.0f ms, ratio %.3f (target <= 1.15)\n",
                bestRaw, bestLayer, ratio);
}

} // namespace

BENCHMARK(BM_RawOciFetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LayerFetch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_InTurns)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
