// Opening a table of 1,000 columns with 50 constraints (a primary key, 20
// unique keys, 29 checks) and 20 indexes in the table editor, against the
// editor's dictionary queries run alone through the program's query (the
// table, its columns, its constraints and the columns of all of them, its
// indexes and the columns of all of them, its triggers), the sides in turns. Target: at most 1.3. Prints the
// minimum and the median of each side.
#include "benchapp.h"
#include "benchmain.h"
#include "benchsim.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "editors/tables/ftable.h"
#include "main/fmain.h"
#include "main/fobject.h"

#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace vn;
using namespace vn::access;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_table
{

constexpr int kColumns = 1000;
constexpr int kUnique = 20;
constexpr int kChecks = 29;
constexpr int kIndexes = 20;
const char *const kAlias = "VNBENCHTABLE";

QString column(int i)
{
    return QStringLiteral("C%1").arg(i, 4, 10, QLatin1Char('0'));
}

struct Data {
    QTemporaryDir folders;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *connection = nullptr;

    Data()
    {
        benchsim::BenchApp();
        const QByteArray p = folders.path().toLocal8Bit();
        qputenv("HOME", p + "/home");
        qputenv("XDG_DATA_HOME", p + "/data");
        qputenv("XDG_CONFIG_HOME", p + "/config");
        SetDefaultSecretStore(std::make_unique<MemorySecretStore>());
        Settings().Option.TempDir = folders.path() + QStringLiteral("/temp/");
        benchsim::StartInstance(kAlias);
        TvnOraDatabase setup;
        setup.SetDatabaseName(QStringLiteral("BENCHSETUP"));
        setup.SetServerName(QString::fromLatin1(kAlias));
        setup.SetUserName(QStringLiteral("BENCH"));
        setup.SetPassword(QStringLiteral("bench1"));
        setup.SilentMode = true;
        setup.Open();
        QString create = QStringLiteral("CREATE TABLE WIDE (C0001 NUMBER(9) CONSTRAINT WIDE_PK PRIMARY KEY");
        for (int i = 2; i <= kColumns; ++i)
            create += QStringLiteral(", %1 %2").arg(column(i), i % 3 ? QStringLiteral("NUMBER(8,2)")
                                                                     : QStringLiteral("VARCHAR2(30)"));
        setup.ExecSQL(create + u')');
        for (int k = 1; k <= kUnique; ++k)
            setup.ExecSQL(QStringLiteral("ALTER TABLE WIDE ADD CONSTRAINT WIDE_UK%1 UNIQUE (%2)")
                              .arg(k)
                              .arg(column(1 + k)));
        for (int k = 1; k <= kChecks; ++k)
            setup.ExecSQL(QStringLiteral("ALTER TABLE WIDE ADD CONSTRAINT WIDE_CK%1 CHECK (%2 >= 0)")
                              .arg(k)
                              .arg(column(100 + 3 * k + 1)));
        for (int k = 1; k <= kIndexes; ++k)
            setup.ExecSQL(QStringLiteral("CREATE INDEX WIDE_IX%1 ON WIDE (%2, %3)")
                              .arg(k)
                              .arg(column(300 + k), column(400 + k)));
        setup.Close();

        main = benchsim::OpenMainWindow();
        connection = TfrmObject::Create(main.get(), 0, QStringLiteral("bench1"), QStringLiteral("BENCH"),
                                        QString::fromLatin1(kAlias));
        RegisterTableEditor();
    }

    // The editor's statements alone: rows fetched, column lists read.
    struct Counts {
        int columns = 0, constraints = 0, indexes = 0, triggers = 0;
    };
    Counts runQueries()
    {
        Counts n;
        const QString v = connection->SelectByVersion(110000, QStringLiteral("ALL_TAB_COLS"),
                                                      QStringLiteral("ALL_TAB_COLUMNS"));
        TvnOraQuery q;
        q.SetDatabaseName(connection->dbsMain()->DatabaseName());
        auto open = [&](const QString &sql, const QStringList &binds) {
            q.Close();
            q.SetSQLText(sql);
            for (int i = 0; i < binds.size(); ++i)
                q.Params().Items(i)->SetAsString(binds[i]);
            q.Open();
        };
        const QStringList table{QStringLiteral("BENCH"), QStringLiteral("WIDE")};
        open(QStringLiteral("SELECT B.COMMENTS, A.CLUSTER_NAME, A.PCT_FREE, A.PCT_USED, A.INI_TRANS, A.MAX_TRANS, "
                            "A.TABLESPACE_NAME, A.INITIAL_EXTENT, A.NEXT_EXTENT, A.MIN_EXTENTS, A.MAX_EXTENTS, "
                            "A.PCT_INCREASE, A.FREELISTS, A.FREELIST_GROUPS, A.BUFFER_POOL, A.LOGGING, A.CACHE, "
                            "A.DURATION, A.TEMPORARY, A.ROW_MOVEMENT, A.IOT_TYPE , A.COMPRESSION FROM ALL_TABLES A, "
                            "ALL_TAB_COMMENTS B WHERE A.OWNER = :OWNER AND A.TABLE_NAME = :NAME AND A.OWNER = "
                            "B.OWNER AND A.TABLE_NAME = B.TABLE_NAME"),
             table);
        for (; !q.Eof(); q.Next())
            q.Fields()[0]->AsString();
        open(QStringLiteral("SELECT A.COLUMN_NAME, A.DATA_TYPE, A.DATA_TYPE_OWNER, A.DATA_LENGTH, A.DATA_PRECISION, "
                            "A.DATA_SCALE, DECODE(A.NULLABLE, 'Y', ' ', '1'), A.DATA_DEFAULT, B.COMMENTS, "
                            "A.CHAR_LENGTH,A.CHAR_USED, 'NO' VIRTUAL_COLUMN FROM ") +
                 v +
                 QStringLiteral(" A, ALL_COL_COMMENTS B WHERE A.OWNER = :OWNER AND A.TABLE_NAME = :TABLENAME AND "
                                "A.OWNER = B.OWNER AND A.TABLE_NAME = B.TABLE_NAME AND A.COLUMN_NAME = "
                                "B.COLUMN_NAME ORDER BY A.COLUMN_ID"),
             table);
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < 12; ++i)
                q.Fields()[i]->AsString();
            ++n.columns;
        }
        QList<QStringList> keys;
        open(QStringLiteral("SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, R_OWNER, R_CONSTRAINT_NAME, "
                            "DELETE_RULE, STATUS, GENERATED FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER AND "
                            "TABLE_NAME = :TABLENAME ORDER BY CONSTRAINT_NAME"),
             table);
        for (; !q.Eof(); q.Next()) {
            const QString type = q.Fields()[1]->AsString();
            if (type == u"C"_qs && q.Fields()[2]->AsString().contains(u"IS NOT NULL"_qs))
                continue;
            ++n.constraints;
            if (type != u"C"_qs)
                keys << QStringList{q.Fields()[0]->AsString()};
        }
        // The columns of all the constraints at once.
        if (!keys.isEmpty()) {
            open(QStringLiteral("SELECT CONSTRAINT_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER AND "
                                "TABLE_NAME = :NAME ORDER BY CONSTRAINT_NAME, POSITION"),
                 table);
            for (; !q.Eof(); q.Next())
                q.Fields()[1]->AsString();
        }
        QStringList indexes;
        open(QStringLiteral("SELECT OWNER, INDEX_NAME, UNIQUENESS, INDEX_TYPE ,' ' VISIBILITY FROM ALL_INDEXES WHERE "
                            "TABLE_OWNER = :OWNER AND TABLE_NAME = :TABLENAME ORDER BY INDEX_NAME"),
             table);
        for (; !q.Eof(); q.Next())
            if (!q.Fields()[1]->AsString().startsWith(u"WIDE_PK"_qs) &&
                !q.Fields()[1]->AsString().startsWith(u"WIDE_UK"_qs))
                indexes << q.Fields()[1]->AsString();
        // The columns of all the indexes at once.
        if (!indexes.isEmpty()) {
            open(QStringLiteral("SELECT INDEX_OWNER, INDEX_NAME, COLUMN_NAME, DESCEND, COLUMN_POSITION FROM "
                                "ALL_IND_COLUMNS WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :NAME ORDER BY "
                                "INDEX_OWNER, INDEX_NAME, COLUMN_POSITION"),
                 table);
            for (; !q.Eof(); q.Next())
                q.Fields()[2]->AsString();
            n.indexes = int(indexes.size());
        }
        open(QStringLiteral("SELECT OWNER, TRIGGER_NAME, STATUS FROM ALL_TRIGGERS WHERE TABLE_OWNER = :OWNER AND "
                            "TABLE_NAME = :TABLENAME ORDER BY TRIGGER_NAME"),
             table);
        for (; !q.Eof(); q.Next())
            ++n.triggers;
        q.Close();
        return n;
    }

    // The editor opened on the table, as the object list opens it.
    Counts openEditor()
    {
        Counts n;
        auto *e = qobject_cast<TfrmTable *>(
            connection->OpenEditor(45, QStringLiteral("BENCH"), QStringLiteral("WIDE"), 0, false, 0));
        if (!e)
            return n;
        n.columns = e->grdColumn->RowCount() - 2;
        n.constraints = e->lstConst->topLevelItem(0)->childCount();
        n.indexes = e->lstConst->topLevelItem(1)->childCount();
        n.triggers = e->lstConst->topLevelItem(2)->childCount();
        QPointer<TfrmTable> gone = e;
        e->CloseForm();
        for (int i = 0; gone && i < 100; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return n;
    }
};

Data &data()
{
    static auto *d = new Data;
    return *d;
}

void BM_OpenWideTable(benchmark::State &state)
{
    Data &d = data();
    Data::Counts bare, editor;
    std::vector<double> tq, te;
    bool queriesFirst = true;
    for (auto _ : state) {
        double q = 0, e = 0;
        if (queriesFirst) {
            q = benchsim::TimeMs([&] { bare = d.runQueries(); });
            e = benchsim::TimeMs([&] { editor = d.openEditor(); });
        } else {
            e = benchsim::TimeMs([&] { editor = d.openEditor(); });
            q = benchsim::TimeMs([&] { bare = d.runQueries(); });
        }
        queriesFirst = !queriesFirst;
        if (bare.columns != kColumns || editor.columns != kColumns ||
            bare.constraints != 1 + kUnique + kChecks || editor.constraints != bare.constraints ||
            bare.indexes != kIndexes || editor.indexes != bare.indexes || editor.triggers != bare.triggers) {
            std::printf("columns %d / %d, constraints %d / %d, indexes %d / %d\n", bare.columns, editor.columns,
                        bare.constraints, editor.constraints, bare.indexes, editor.indexes);
            state.SkipWithError("the editor and the queries read different tables");
        }
        tq.push_back(q);
        te.push_back(e);
        state.SetIterationTime((q + e) / 1000.0);
    }
    const double minQ = *std::min_element(tq.begin(), tq.end());
    const double minE = *std::min_element(te.begin(), te.end());
    const double medQ = benchsim::Median(tq), medE = benchsim::Median(te);
    state.counters["ratio_min"] = minE / minQ;
    state.counters["ratio_median"] = medE / medQ;
    std::printf("a table of %d columns, %d constraints, %d indexes: queries alone %.0f / %.0f ms, table editor "
                "%.0f / %.0f ms (min / median), ratio %.2f / %.2f (target <= 1.3)\n",
                kColumns, 1 + kUnique + kChecks, kIndexes, minQ, medQ, minE, medE, minE / minQ, medE / medQ);
}

BENCHMARK(BM_OpenWideTable)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(6);

} // namespace bench_table
