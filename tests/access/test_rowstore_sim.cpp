// The row store, field definitions and blob streams over statements run
// against the simulator.

#include "access/dberrors.h"
#include "access/dbfields.h"
#include "access/odora.h"
#include "access/odoraFields.h"
#include "access/odoraFormat.h"
#include "access/odoraRowStore.h"
#include "access/odoraStatement.h"
#include "access/odoraWrapper.h"

#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace vn::access;
namespace db = vn::db;

namespace
{

using SimControlFn = int (*)(const char *, char *, size_t);
SimControlFn g_control = nullptr;
const char *const kAlias = "VNROWS";

std::string control(const std::string &command)
{
    char reply[8192] = {};
    const int rc = g_control(command.c_str(), reply, sizeof reply);
    EXPECT_EQ(rc, 0) << command << ": " << reply;
    return reply;
}

struct Connection {
    std::unique_ptr<TOCIEnvironment> env;
    std::unique_ptr<TOCIService> svc;
    std::unique_ptr<TOCIServer> srv;
    std::unique_ptr<TOCISession> ses;

    Connection()
    {
        env = std::make_unique<TOCIEnvironment>(
            imThreaded | imObject, [](QObject *, std::unique_ptr<EOCIErrorBase> &) {}, nullptr);
        svc = std::make_unique<TOCIService>(env.get());
        svc->SetNonBlocking(false);
        srv = std::make_unique<TOCIServer>(svc.get());
        ses = std::make_unique<TOCISession>(svc.get());
        srv->Attach(QString::fromLatin1(kAlias));
        ses->Start("scott", "tiger", amDefault);
    }
    ~Connection()
    {
        ses.reset();
        srv.reset();
        svc.reset();
        env.reset();
    }
    int run(const QString &sql)
    {
        TOCIStatement st(env.get());
        st.Prepare(sql);
        st.Execute(svc.get(), 1, 0, false);
        return st.RowsProcessed;
    }
};

class RowStoreSim : public ::testing::Test
{
protected:
    static inline bool s_tried = false;
    static inline bool s_ready = false;

    void SetUp() override
    {
        if (!s_tried) {
            s_tried = true;
            prepare();
            s_ready = !HasFailure();
        }
        ASSERT_TRUE(s_ready) << "the simulator could not be prepared";
    }
    static void prepare()
    {
        FinalizeOCI();
        SetOCIOracleHome(QStringLiteral(SIM_HOME_DIR));
        InitOCI();
        void *h = dlopen(QFile::encodeName(OCIDllName()).constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(h, nullptr);
        g_control = reinterpret_cast<SimControlFn>(dlsym(h, "SimControl"));
        dlclose(h);
        ASSERT_NE(g_control, nullptr);
        control(std::string("instance.create alias=") + kAlias + " profile=10.2.0.4 file=:memory:");
        for (const char *sql : {"CREATE USER SCOTT IDENTIFIED BY tiger", "GRANT CONNECT TO SCOTT",
                                "GRANT RESOURCE TO SCOTT"})
            control(std::string("exec alias=") + kAlias + " user=SYS sql=\"" + sql + "\"");
    }
    static void TearDownTestSuite()
    {
        g_control = nullptr;
        FinalizeOCI();
    }
    void TearDown() override
    {
        if (s_ready)
            control("resources.check");
    }
};

// A described SELECT with one define variable per column, as a dataset
// makes them, added to a row store.
struct Opened {
    TOCIStatement st;
    std::vector<std::unique_ptr<TOCIVariable>> vars;
    TOCIDeadCursor cur;

    Opened(Connection &c, const QString &sql, const TOCIDataFormat *format = nullptr,
           int inrec = OCIDefaultInrecDataSize)
        : st(c.env.get())
    {
        st.Prepare(sql);
        st.Describe(c.svc.get());
        TOCIFieldDefs defs;
        defs.Describe(st, format);
        for (int i = 0; i < defs.Count(); ++i) {
            const TOCIFieldDef &d = defs.GetItems(i);
            auto v = std::make_unique<TOCIVariable>(&st);
            v->SetVarType(odDefine);
            v->SetInrecDataSize(inrec);
            v->SetDataType(d.DataType);
            v->SetDataSize(d.DataSize);
            v->Position = d.Position;
            cur.AddVariable(v.get());
            vars.push_back(std::move(v));
        }
    }
    ~Opened()
    {
        cur.Close();
        vars.clear();
    }
};

std::vector<int> walk(TOCIDeadCursor &cur)
{
    std::vector<int> out;
    cur.First(false);
    while (!cur.Eof) {
        out.push_back(cur.GetValue(nullptr, 1).toInt());
        cur.Move(1);
    }
    return out;
}

} // namespace

TEST_F(RowStoreSim, FetchTableOfResultSizesAndModes)
{
    Connection c;
    c.run("CREATE TABLE RS_N (N NUMBER(9))");
    constexpr int kRpb = 4;
    struct Mode {
        const char *name;
        int fetchExact;
        bool uni;
    };
    const Mode modes[] = {{"on demand", 0, false}, {"all at open", -1, false},
                          {"unidirectional", 0, true}, {"exact 1", 1, false}};
    int inserted = 0;
    for (int size : {0, 1, kRpb, kRpb + 1, 3 * kRpb + 2}) {
        while (inserted < size)
            c.run(QStringLiteral("INSERT INTO RS_N VALUES (%1)").arg(++inserted));
        for (const Mode &m : modes) {
            SCOPED_TRACE(std::string(m.name) + ", rows " + std::to_string(size));
            Opened o(c, "SELECT N FROM RS_N ORDER BY N");
            if (m.fetchExact == 1 && size == 0) {
                // An exact fetch that finds nothing fails, and the store stays closed.
                EXPECT_ANY_THROW(o.cur.Open(&o.st, c.svc.get(), kRpb, m.fetchExact, m.uni));
                EXPECT_FALSE(o.cur.GetActive());
                continue;
            }
            o.cur.Open(&o.st, c.svc.get(), kRpb, m.fetchExact, m.uni);
            if (m.fetchExact == -1) {
                EXPECT_TRUE(o.cur.AllFetched());
            }
            if (m.fetchExact == 1) {
                // The execute itself delivers the one row; the cursor is done.
                EXPECT_EQ(o.cur.RowsPerBlock(), 1);
                EXPECT_TRUE(o.cur.AllFetched());
                EXPECT_EQ(walk(o.cur), size ? std::vector<int>{1} : std::vector<int>{});
                continue;
            }
            std::vector<int> expected;
            for (int i = 1; i <= size; ++i)
                expected.push_back(i);
            EXPECT_EQ(walk(o.cur), expected);
            EXPECT_TRUE(o.cur.Eof);
            EXPECT_TRUE(o.cur.AllFetched());
            EXPECT_EQ(o.cur.GetRowCount(), size);
            if (m.uni) {
                EXPECT_EQ(o.cur.BlockCount(), 1);
                EXPECT_EQ(o.cur.GetRecNo(), size);
                o.cur.MarkStartPassed();
                EXPECT_THROW(o.cur.First(false), EOCIDBError);
            } else {
                // No empty block is left behind by the fetch that found the end.
                EXPECT_EQ(o.cur.BlockCount(), (size + kRpb - 1) / kRpb);
                if (size) {
                    o.cur.Last(false);
                    EXPECT_EQ(o.cur.GetRecNo(), size);
                    o.cur.SetRecNo(size / 2 + 1);
                    EXPECT_EQ(o.cur.GetValue(nullptr, 1).toInt(), size / 2 + 1);
                }
            }
        }
    }
    c.run("DROP TABLE RS_N");
}

TEST_F(RowStoreSim, LongAndLobColumnsKeepTheirValuesThroughBlocksAndEdits)
{
    Connection c;
    c.run("CREATE TABLE RS_L (ID NUMBER(9), TXT LONG, C CLOB)");
    auto text = [](int id) {
        return id % 3 == 2 ? QString() : QString(id * 3000 + 1, QChar(u'あ' + id));
    };
    for (int id = 1; id <= 7; ++id) {
        const QString t = text(id);
        c.run(QStringLiteral("INSERT INTO RS_L VALUES (%1, %2, EMPTY_CLOB())")
                  .arg(id)
                  .arg(t.isEmpty() ? QStringLiteral("NULL") : "'" + t + "'"));
    }
    TOCIDataFormat format;
    format.SetEnableInteger(true);
    Opened o(c, "SELECT ID, TXT, C FROM RS_L ORDER BY ID", &format, 100);
    ASSERT_EQ(o.vars[1]->DataType(), otLong);
    ASSERT_EQ(o.vars[2]->DataType(), otCLOB);
    o.cur.OnUpdateRow = [](TOCICursor *, TOCIUpdateAction &a) { a = uaApplied; };
    o.cur.Open(&o.st, c.svc.get(), 3, 0, false);
    o.cur.FetchAll();
    ASSERT_TRUE(o.vars[1]->Dynamic());
    ASSERT_EQ(o.cur.BlockCount(), 3);
    // Read in an order that moves the variables between blocks all the time.
    for (int id : {7, 1, 4, 2, 6, 3, 5}) {
        SCOPED_TRACE(id);
        o.cur.SetRecNo(id);
        ASSERT_EQ(o.cur.GetValue(nullptr, 1).toInt(), id);
        const QVariant v = o.cur.GetValue(nullptr, 2);
        if (text(id).isEmpty())
            EXPECT_TRUE(OCIIsNull(v));
        else
            EXPECT_EQ(v.toString(), text(id));
        const void *p = nullptr;
        int len = 0;
        EXPECT_TRUE(o.cur.GetDataAddress(nullptr, 3, len, p));
    }
    // An edit keeps the row's LOB locator and its LONG value.
    TOCIRowHeader *work = o.cur.AllocWorkRow();
    o.cur.SetRecNo(4);
    TOCIRowHeader *row = o.cur.GetCurrentRow();
    const void *before = nullptr;
    int len = 0;
    o.cur.GetDataAddress(row, 3, len, before);
    void *locator = *static_cast<void *const *>(before);
    o.cur.CopyRow(row, work);
    o.cur.SetValue(work, 1, 40);
    o.cur.EditRow(row, work);
    EXPECT_EQ(row->State, rsUnchanged);
    EXPECT_EQ(o.cur.GetValue(row, 1).toInt(), 40);
    EXPECT_EQ(o.cur.GetValue(row, 2).toString(), text(4));
    const void *after = nullptr;
    o.cur.GetDataAddress(row, 3, len, after);
    EXPECT_EQ(*static_cast<void *const *>(after), locator);
    o.cur.FreeRow(work);
    o.cur.DeleteRow(row);
    EXPECT_EQ(walk(o.cur), (std::vector<int>{1, 2, 3, 5, 6, 7}));
    c.run("DROP TABLE RS_L");
}

TEST_F(RowStoreSim, MappingTableOfColumnTypesUnderTheFormatSwitches)
{
    Connection c;
    c.run("CREATE TABLE RS_T (N3 NUMBER(3), N9 NUMBER(9), N152 NUMBER(15,2), N122 NUMBER(12,2), "
          "NN NUMBER NOT NULL, F FLOAT, V VARCHAR2(300), V20 VARCHAR2(20), CH CHAR(10), "
          "R RAW(16), D DATE, L LONG, CL CLOB, BL BLOB)");
    enum Sw { Plain, Int, Bcd, Num, Fixed, LongStr, NoRequired };
    struct Expect {
        db::TFieldType type;
        int size;
    };
    using db::ftBCD, db::ftSmallint, db::ftInteger, db::ftFloat, db::ftString, db::ftFixedChar,
        db::ftVarBytes, db::ftDateTime, db::ftMemo, db::ftOraClob, db::ftOraBlob;
    struct Row {
        const char *column;
        Expect under[7]; // Plain, Int, Bcd, Num, Fixed, LongStr, NoRequired
    };
    const Row rows[] = {
        {"N3", {{ftFloat, 0}, {ftSmallint, 0}, {ftBCD, 8}, {ftFloat, 0}, {ftFloat, 0},
                {ftFloat, 0}, {ftFloat, 0}}},
        {"N9", {{ftFloat, 0}, {ftInteger, 0}, {ftBCD, 8}, {ftFloat, 0}, {ftFloat, 0},
                {ftFloat, 0}, {ftFloat, 0}}},
        {"N152", {{ftFloat, 0}, {ftFloat, 0}, {ftBCD, 8}, {ftString, 40}, {ftFloat, 0},
                  {ftFloat, 0}, {ftFloat, 0}}},
        {"N122", {{ftFloat, 0}, {ftFloat, 0}, {ftBCD, 8}, {ftFloat, 0}, {ftFloat, 0},
                  {ftFloat, 0}, {ftFloat, 0}}},
        {"NN", {{ftFloat, 0}, {ftFloat, 0}, {ftFloat, 0}, {ftString, 40}, {ftFloat, 0},
                {ftFloat, 0}, {ftFloat, 0}}},
        {"F", {{ftFloat, 0}, {ftFloat, 0}, {ftFloat, 0}, {ftString, 40}, {ftFloat, 0},
               {ftFloat, 0}, {ftFloat, 0}}},
        {"V", {{ftMemo, 300}, {ftMemo, 300}, {ftMemo, 300}, {ftMemo, 300}, {ftMemo, 300},
               {ftString, 300}, {ftMemo, 300}}},
        {"V20", {{ftString, 20}, {ftString, 20}, {ftString, 20}, {ftString, 20},
                 {ftString, 20}, {ftString, 20}, {ftString, 20}}},
        {"CH", {{ftString, 10}, {ftString, 10}, {ftString, 10}, {ftString, 10},
                {ftFixedChar, 10}, {ftString, 10}, {ftString, 10}}},
        {"R", {{ftVarBytes, 16}, {ftVarBytes, 16}, {ftVarBytes, 16}, {ftVarBytes, 16},
               {ftVarBytes, 16}, {ftVarBytes, 16}, {ftVarBytes, 16}}},
        {"D", {{ftDateTime, 0}, {ftDateTime, 0}, {ftDateTime, 0}, {ftDateTime, 0},
               {ftDateTime, 0}, {ftDateTime, 0}, {ftDateTime, 0}}},
        {"L", {{ftMemo, -1}, {ftMemo, -1}, {ftMemo, -1}, {ftMemo, -1}, {ftMemo, -1},
               {ftMemo, -1}, {ftMemo, -1}}},
        {"CL", {{ftOraClob, -1}, {ftOraClob, -1}, {ftOraClob, -1}, {ftOraClob, -1},
                {ftOraClob, -1}, {ftOraClob, -1}, {ftOraClob, -1}}},
        {"BL", {{ftOraBlob, -1}, {ftOraBlob, -1}, {ftOraBlob, -1}, {ftOraBlob, -1},
                {ftOraBlob, -1}, {ftOraBlob, -1}, {ftOraBlob, -1}}},
        {"ROWID", {{ftString, 18}, {ftString, 18}, {ftString, 18}, {ftString, 18},
                   {ftString, 18}, {ftString, 18}, {ftString, 18}}},
    };
    for (int sw = Plain; sw <= NoRequired; ++sw) {
        TOCIDataFormat format;
        format.SetEnableInteger(sw == Int);
        format.SetEnableBCD(sw == Bcd);
        format.SetEnableNumber(sw == Num);
        format.SetEnableFixedString(sw == Fixed);
        format.SetEnableLongString(sw == LongStr);
        format.SetEnableRequired(sw != NoRequired);
        TOCIStatement st(c.env.get());
        st.Prepare("SELECT N3, N9, N152, N122, NN, F, V, V20, CH, R, D, L, CL, BL, ROWID "
                   "FROM RS_T");
        st.Describe(c.svc.get());
        TOCIFieldDefs defs;
        defs.Describe(st, &format);
        db::TFieldDefs fields;
        const TOCIFieldDefsInfo info = defs.BuildFieldDefs(fields);
        EXPECT_TRUE(info.HasLobs);
        EXPECT_EQ(info.RowIdPosition, 15);
        ASSERT_EQ(fields.Count(), int(std::size(rows)));
        for (int i = 0; i < fields.Count(); ++i) {
            SCOPED_TRACE(std::string(rows[i].column) + " under switch " + std::to_string(sw));
            const db::TFieldDef &f = fields.Items(i);
            EXPECT_EQ(f.Name, QString::fromLatin1(rows[i].column));
            EXPECT_EQ(f.DataType, rows[i].under[sw].type);
            if (rows[i].under[sw].size >= 0) {
                EXPECT_EQ(f.Size, rows[i].under[sw].size);
            }
            EXPECT_EQ(f.FieldNo, i + 1);
            EXPECT_EQ(f.Required, i == 4 && sw != NoRequired);
            EXPECT_EQ((f.Attributes & db::faFixed) != 0, f.DataType == ftFixedChar);
        }
    }
    c.run("DROP TABLE RS_T");
}
