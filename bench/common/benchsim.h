#pragma once

// What the access-layer benchmarks share: an in-memory instance of the
// simulator, loaded as the client library the way the program loads it; a
// session on it; the define variables of a described query and their fetch
// loop; and the sink that reads every value.

#include "benchtime.h"

#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraStatement.h"
#include "access/odoraWrapper.h"

#include <QFile>
#include <QVariant>

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace benchsim
{

using ControlFn = int (*)(const char *, char *, size_t);
using Variables = std::vector<std::unique_ptr<vn::access::TOCIVariable>>;

// Runs one control command of the simulator; a refusal throws with its reply.
inline void Control(ControlFn fn, const std::string &cmd)
{
    char reply[4096] = {};
    if (fn(cmd.c_str(), reply, sizeof reply) != 0)
        throw std::runtime_error(cmd + ": " + reply);
}

// Loads the built simulator through the layer's discovery; returns its
// control entry point.
inline ControlFn LoadSimulator()
{
    vn::access::SetOCIOracleHome(QString::fromUtf8(SIM_HOME_DIR));
    vn::access::InitOCI();
    void *h =
        dlopen(QFile::encodeName(vn::access::OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!h)
        throw std::runtime_error("simulator library not loaded");
    auto fn = reinterpret_cast<ControlFn>(dlsym(h, "vnsim_control"));
    dlclose(h);
    if (!fn)
        throw std::runtime_error("no vnsim_control");
    return fn;
}

// Loads the simulator and creates an in-memory instance under `alias` with
// the user BENCH (password bench1), who may connect and create tables.
// Returns the control entry point.
inline ControlFn StartInstance(const char *alias)
{
    const ControlFn fn = LoadSimulator();
    const std::string exec = std::string("exec alias=") + alias + " user=SYS sql=";
    Control(fn, std::string("instance.create alias=") + alias + " profile=10.2.0.4 file=:memory:");
    Control(fn, exec + "\"CREATE USER BENCH IDENTIFIED BY bench1\"");
    Control(fn, exec + "\"GRANT CONNECT, RESOURCE TO BENCH\"");
    return fn;
}

// The table BG of ten columns on `db`: `seed` rows doubled `doublings` times.
inline void FillWideTable(vn::access::TvnOraDatabase &db, int seed, int doublings)
{
    db.ExecSQL("CREATE TABLE BG (ID NUMBER(9), NAME VARCHAR2(20), CITY VARCHAR2(20), "
               "AMOUNT NUMBER(12,2), QTY NUMBER(9), CODE VARCHAR2(8), NOTE VARCHAR2(30), "
               "PRICE NUMBER(10,2), RANKNO NUMBER(4), TAG VARCHAR2(10))");
    for (int row = 0; row < seed; ++row)
        db.ExecSQL(QStringLiteral("INSERT INTO BG VALUES (%1, 'name %1', 'city %2', %1.25, "
                                  "%1, 'C%1', 'a note of row %1', %2.5, %2, 'tag')")
                       .arg(row)
                       .arg(row % 7));
    for (int k = 0; k < doublings; ++k)
        db.ExecSQL(QStringLiteral("INSERT INTO BG SELECT ID + %1, NAME, CITY, AMOUNT, QTY, "
                                  "CODE, NOTE, PRICE, RANKNO, TAG FROM BG")
                       .arg(seed << k));
    db.ExecSQL("COMMIT");
}

// A fresh instance under `alias` and BENCH's database on it holding the
// table BG (FillWideTable).
inline std::unique_ptr<vn::access::TvnOraDatabase> OpenWideTable(const char *alias,
                                                                 const QString &databaseName,
                                                                 int seed, int doublings)
{
    StartInstance(alias);
    auto db = std::make_unique<vn::access::TvnOraDatabase>();
    db->SetDatabaseName(databaseName);
    db->SetServerName(QString::fromLatin1(alias));
    db->SetUserName(QStringLiteral("BENCH"));
    db->SetPassword(QStringLiteral("bench1"));
    db->SilentMode = true;
    db->Open();
    FillWideTable(*db, seed, doublings);
    return db;
}

// The million rows both grid benchmarks walk: BG doubled to 1,048,576 rows
// and the query reading the first million of them.
constexpr int kMillionSeed = 16;
constexpr int kMillionDoublings = 16;
constexpr int kMillionRows = 1000000;
inline const char *const kMillionSelect =
    "SELECT ID, NAME, CITY, AMOUNT, QTY, CODE, NOTE, PRICE, RANKNO, TAG FROM BG "
    "WHERE ID < 1000000";

inline std::unique_ptr<vn::access::TvnOraDatabase> OpenMillionRows(const char *alias,
                                                                   const QString &databaseName)
{
    return OpenWideTable(alias, databaseName, kMillionSeed, kMillionDoublings);
}

// BENCH's session on a fresh instance, through the layer's own handles.
struct Session {
    ControlFn control;
    std::unique_ptr<vn::access::TOCIEnvironment> env;
    std::unique_ptr<vn::access::TOCIService> svc;
    std::unique_ptr<vn::access::TOCIServer> srv;
    std::unique_ptr<vn::access::TOCISession> ses;

    explicit Session(const char *alias) : control(StartInstance(alias))
    {
        using namespace vn::access;
        env = std::make_unique<TOCIEnvironment>(imThreaded | imObject, nullptr, nullptr);
        svc = std::make_unique<TOCIService>(env.get());
        svc->SetNonBlocking(false);
        srv = std::make_unique<TOCIServer>(svc.get());
        ses = std::make_unique<TOCISession>(svc.get());
        srv->Attach(QString::fromLatin1(alias));
        ses->Start(QStringLiteral("BENCH"), QStringLiteral("bench1"), amDefault);
    }

    // Runs one statement that returns no rows.
    void run(const std::string &sql)
    {
        vn::access::TOCIStatement st(env.get());
        st.Prepare(QString::fromStdString(sql));
        st.Execute(svc.get(), 1, 0, false);
    }
};

// The described columns of a prepared query as define variables under the
// given mapping switches. With `arrayLen` above 0 each is an array of that
// many entries and bound; otherwise whoever fetches sizes and binds them.
inline Variables Defines(vn::access::TOCIStatement &st, vn::access::TOCIService *svc,
                         const vn::access::TOCIMappingSwitches &sw, int arrayLen)
{
    using namespace vn::access;
    st.Describe(svc);
    Variables vars;
    const int n = int(st.ParamCount());
    for (int c = 0; c < n; ++c) {
        TOCISelectItem item(&st, c + 1);
        item.Switches = sw;
        item.Describe();
        auto v = std::make_unique<TOCIVariable>(&st);
        v->SetVarType(odDefine);
        v->SetDataType(item.GetDataType());
        v->SetDataSize(item.GetDataSize());
        v->Position = c + 1;
        if (arrayLen > 0) {
            v->SetArrayLen(arrayLen);
            v->Bind();
        }
        vars.push_back(std::move(v));
    }
    return vars;
}

// Executes the query and fetches it to the end `block` rows at a time,
// handing each fetched row's index in the block to `row`. Returns the rows.
template <class F>
long FetchAll(vn::access::TOCIStatement &st, vn::access::TOCIService *svc, int block, F &&row)
{
    long rows = 0;
    st.Execute(svc, block, 0, false);
    for (;;) {
        for (int i = 0; i < st.RowsProcessed; ++i)
            row(i);
        rows += st.RowsProcessed;
        if (st.EndOfData)
            return rows;
        st.Fetch(block);
    }
}

// What every side does with each value: enough to read every byte that
// counts, and the sum that shows two sides read the same values.
struct Sink {
    qint64 sum = 0;
    qint64 rawBytes = 0;
    void take(const void *p, int length)
    {
        if (length > 0)
            sum += static_cast<const unsigned char *>(p)[length - 1] + length;
        rawBytes += length;
    }
    void take(const QVariant &v) { sum += v.toString().size() + (v.isNull() ? 0 : 1); }
    // A value as the checksum of both sides of a fair comparison counts it:
    // a floating number by its hundredths, a text by its length and last
    // character (the benchmarks' texts are ASCII, so a buffer's bytes and a
    // string's characters agree). `values` counts the non-null values.
    qint64 values = 0;
    void takeNumber(double d)
    {
        sum += qint64(d * 100 + (d < 0 ? -0.5 : 0.5));
        ++values;
    }
    void takeText(const char *p, int length)
    {
        if (length > 0)
            sum += length + static_cast<unsigned char>(p[length - 1]);
        ++values;
    }
    void takeValue(const QVariant &v)
    {
        if (v.isNull())
            return;
        const int type = v.typeId();
        if (type == QMetaType::Double || type == QMetaType::Int || type == QMetaType::LongLong ||
            type == QMetaType::Float) {
            takeNumber(v.toDouble());
        } else {
            const QString s = v.toString();
            if (!s.isEmpty())
                sum += s.size() + s.back().unicode();
            ++values;
        }
    }
    // Row i of the fetched block straight from the define buffers: doubles
    // for floating columns, bytes for texts.
    void takeBuffers(const Variables &vars, int i)
    {
        for (const auto &v : vars) {
            const void *p = nullptr;
            int length = 0;
            if (!v->GetDataAddress(i, p, length))
                continue;
            if (v->DataType() == vn::access::otFloat) {
                double d = 0;
                std::memcpy(&d, p, sizeof d);
                takeNumber(d);
            } else {
                takeText(static_cast<const char *>(p), length);
            }
        }
    }
    // Every non-null value of row i of the fetched block, in buffer form.
    void takeRow(const Variables &vars, int i)
    {
        for (const auto &v : vars) {
            const void *p = nullptr;
            int length = 0;
            if (v->GetDataAddress(i, p, length))
                take(p, length);
        }
    }
};

} // namespace benchsim
