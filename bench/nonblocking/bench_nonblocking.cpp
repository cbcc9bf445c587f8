// What a non-blocking call costs over a blocking one where it matters most:
// many short round trips (a query on DUAL executed with its one row, then
// the same query executed and its row fetched in a second call). The same
// work runs in both modes, once through bare OCI calls and once through the
// layer's statements; the modes are taken in turns and both must read the
// same values.
#include "benchsim.h"

#include <cstdio>
#include <stdexcept>
#include <string>

using namespace vn::access;

namespace
{

constexpr int kTrips = 400;
const char *const kAlias = "VNBENCHNB";
const char *const kQuery = "SELECT 7 FROM DUAL";

struct Data : benchsim::Session {
    OCIError *err = nullptr;
    const OCIApi *api = nullptr;

    Data() : Session(kAlias)
    {
        api = &env->api();
        api->OCIHandleAlloc(env->Handle, reinterpret_cast<void **>(&err), OCI_HTYPE_ERROR, 0,
                            nullptr);
    }
    ~Data() { api->OCIHandleFree(err, OCI_HTYPE_ERROR); }

    void check(sword rc, const char *what)
    {
        if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO)
            return;
        OraText buf[512] = {0};
        sb4 code = 0;
        api->OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR);
        throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<char *>(buf));
    }
};

Data &data()
{
    static Data d;
    return d;
}

// A bare call, called again for as long as it answers OCI_STILL_EXECUTING,
// as a non-blocking client must.
template <class F> sword Call(F &&f)
{
    sword rc = f();
    while (rc == OCI_STILL_EXECUTING)
        rc = f();
    return rc;
}

// The round trips through bare OCI calls; answers the sum of the values read.
long long TripsRaw(Data &d, bool nonBlocking)
{
    d.svc->SetNonBlocking(nonBlocking);
    const OCIApi &api = *d.api;
    OCIStmt *st = nullptr;
    api.OCIHandleAlloc(d.env->Handle, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr);
    d.check(api.OCIStmtPrepare(st, d.err, reinterpret_cast<const OraText *>(kQuery),
                               ub4(std::strlen(kQuery)), OCI_NTV_SYNTAX, OCI_DEFAULT),
            "prepare");
    sb4 value = 0;
    OCIDefine *def = nullptr;
    d.check(api.OCIDefineByPos(st, &def, d.err, 1, &value, sizeof value, SQLT_INT, nullptr,
                               nullptr, nullptr, OCI_DEFAULT),
            "define");
    long long sum = 0;
    OCISvcCtx *svc = d.svc->svcHandle();
    for (int i = 0; i < kTrips; ++i) {
        value = 0;
        d.check(Call([&] {
                    return api.OCIStmtExecute(svc, st, d.err, 1, 0, nullptr, nullptr,
                                              OCI_DEFAULT);
                }),
                "execute with its row");
        sum += value;
        value = 0;
        d.check(Call([&] {
                    return api.OCIStmtExecute(svc, st, d.err, 0, 0, nullptr, nullptr,
                                              OCI_DEFAULT);
                }),
                "execute");
        d.check(Call([&] { return api.OCIStmtFetch(st, d.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT); }),
                "fetch");
        sum += value;
    }
    api.OCIHandleFree(st, OCI_HTYPE_STMT);
    d.svc->SetNonBlocking(false);
    return sum;
}

// The same round trips through the layer's statement and define variable.
long long TripsLayer(Data &d, bool nonBlocking)
{
    d.svc->SetNonBlocking(nonBlocking);
    TOCIStatement st(d.env.get());
    st.Prepare(QString::fromLatin1(kQuery));
    TOCIMappingSwitches sw;
    sw.EnableInteger = true;
    const auto vars = benchsim::Defines(st, d.svc.get(), sw, 1);
    benchsim::Sink sink;
    for (int i = 0; i < kTrips; ++i) {
        st.Execute(d.svc.get(), 1, 0, false);
        sink.takeBuffers(vars, 0);
        st.Execute(d.svc.get(), 0, 0, false);
        st.Fetch(1);
        sink.takeBuffers(vars, 0);
    }
    d.svc->SetNonBlocking(false);
    return sink.sum;
}

template <class F> void Compare(benchmark::State &state, const char *what, F &&trips)
{
    Data &d = data();
    long long blocking = 0, nonBlocking = 0;
    const auto t = benchsim::InTurns(
        state, [&] { blocking = trips(d, false); }, [&] { nonBlocking = trips(d, true); },
        [&] {
            if (blocking != nonBlocking || blocking == 0)
                state.SkipWithError("the two modes read other values");
        });
    std::printf("%s, %d x 3 calls: blocking min %.2f ms median %.2f ms; non-blocking min %.2f ms "
                "median %.2f ms; ratio min %.3f median %.3f\n",
                what, kTrips, t.minA, t.medianA, t.minB, t.medianB, t.minRatio(),
                t.medianRatio());
}

void BM_BareOci(benchmark::State &state)
{
    Compare(state, "bare OCI calls", TripsRaw);
}

void BM_Layer(benchmark::State &state)
{
    Compare(state, "layer statements", TripsLayer);
}

} // namespace

BENCHMARK(BM_BareOci)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
BENCHMARK(BM_Layer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);
