// Re-creating a table through the table editor's window (a column moved in
// its grid, the compile run offscreen, every question answered as a user
// would) against the plainest way to reach the same end state with bare OCI
// calls: CREATE TABLE ... AS SELECT in the new column order, the old table
// dropped, the new one renamed, and the statements that make its keys,
// check, indexes, comment, grant, trigger and the other table's foreign key
// again. The table has a primary key, a unique key, a check, two indexes, a
// comment, a grant, a trigger, a LOB column and another table's foreign key
// to it, and 100,000 rows (VN_BENCH_ROWS). Each side works on a schema of
// its own; the sides go in pairs, the one that goes first changing each
// pair, and after each pair both schemas must hold the same table: its
// columns, the rows' count and checksum, its constraints and indexes with
// their columns, trigger, comment and grant read back. Aim: each pair's
// ratio at most 1.5 at the median, processor and wall time.
#include "benchapp.h"
#include "benchmain.h"
#include "benchsim.h"
#include "benchwindow.h"

#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "controls/vngrid.h"
#include "editors/objects/fseq.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "main/fmain.h"
#include "main/fobject.h"

#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <stdexcept>

using namespace vn;
using namespace vn::access;

// Named, not anonymous: the benchmarks of a folder share batches of the
// unity build.
namespace bench_recreate
{

const char *const kAlias = "VNBENCHRECREATE";
// The editor's schema and the yardstick's.
const char *const kEditorSchema = "BENCH";
const char *const kPlainSchema = "BENCHY";

int rowCount()
{
    return qEnvironmentVariableIsSet("VN_BENCH_ROWS") ? qEnvironmentVariableIntValue("VN_BENCH_ROWS") : 100000;
}

// The table and what hangs on it, the same in both schemas.
QStringList fixture(int rows)
{
    return {
        u"CREATE TABLE RT (ID NUMBER(9) CONSTRAINT RT_PK PRIMARY KEY, CODE VARCHAR2(12) NOT NULL CONSTRAINT RT_UK "
        "UNIQUE, NAME VARCHAR2(30), AMOUNT NUMBER(12,2) CONSTRAINT RT_CK CHECK (AMOUNT >= 0), CITY VARCHAR2(20), "
        "NOTE VARCHAR2(40), BODY CLOB)"_qs,
        u"COMMENT ON TABLE RT IS 'the re-created table'"_qs,
        u"CREATE INDEX RT_NAME_IX ON RT (NAME)"_qs,
        u"CREATE INDEX RT_CITY_IX ON RT (CITY, AMOUNT)"_qs,
        u"CREATE TABLE RT_CHILD (ID NUMBER(9), RT_ID NUMBER(9) CONSTRAINT RT_CHILD_FK REFERENCES RT (ID))"_qs,
        u"GRANT SELECT ON RT TO BENCHG"_qs,
        QStringLiteral("INSERT INTO RT SELECT LEVEL, 'C' || LEVEL, 'name ' || MOD(LEVEL, 997), LEVEL * 1.25, "
                       "'city ' || MOD(LEVEL, 7), 'a note of row ' || LEVEL, CASE WHEN MOD(LEVEL, 10) = 0 THEN "
                       "RPAD('body ' || LEVEL, 200, 'x') END FROM DUAL CONNECT BY LEVEL <= %1")
            .arg(rows),
        u"INSERT INTO RT_CHILD SELECT LEVEL, LEVEL * 3 FROM DUAL CONNECT BY LEVEL <= 100"_qs,
        u"COMMIT"_qs,
        u"CREATE TRIGGER RT_BI BEFORE INSERT ON RT FOR EACH ROW BEGIN :NEW.NOTE := NVL(:NEW.NOTE, 'none'); END;"_qs,
    };
}

// What a schema holds of the table, each query a fact, read back after the
// sides ran (not timed). A column's NOT NULL is read as its nullability:
// the server names its constraint.
const QStringList &stateQueries()
{
    static const QStringList q = {
        u"SELECT COLUMN_NAME || ' ' || DATA_TYPE || ' ' || DATA_LENGTH || ' ' || DATA_PRECISION || ' ' || "
        "DATA_SCALE || ' ' || NULLABLE FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'RT' ORDER BY COLUMN_ID"_qs,
        u"SELECT COUNT(*), SUM(ID), SUM(AMOUNT), SUM(LENGTH(CODE)), MIN(NAME), MAX(NAME), SUM(LENGTH(CITY)), "
        "SUM(LENGTH(NOTE)), SUM(DBMS_LOB.GETLENGTH(BODY)), MAX(DBMS_LOB.SUBSTR(BODY, 20, 1)) FROM RT"_qs,
        u"SELECT SUM(ID * LENGTH(NAME)), SUM(MOD(ID, 97) * AMOUNT), SUM(ID * LENGTH(NOTE)) FROM RT"_qs,
        u"SELECT TABLE_NAME, DECODE(GENERATED, 'GENERATED NAME', 'SYS', CONSTRAINT_NAME), CONSTRAINT_TYPE, "
        "SEARCH_CONDITION, STATUS, VALIDATED, INDEX_NAME FROM USER_CONSTRAINTS WHERE TABLE_NAME IN ('RT', "
        "'RT_CHILD') AND NOT (GENERATED = 'GENERATED NAME' AND CONSTRAINT_TYPE = 'C') ORDER BY 1, 2, 3, 4"_qs,
        u"SELECT C.TABLE_NAME, C.CONSTRAINT_NAME, K.COLUMN_NAME, K.POSITION FROM USER_CONSTRAINTS C, "
        "USER_CONS_COLUMNS K WHERE C.CONSTRAINT_NAME = K.CONSTRAINT_NAME AND C.TABLE_NAME IN ('RT', 'RT_CHILD') "
        "AND C.GENERATED <> 'GENERATED NAME' ORDER BY 1, 2, 4"_qs,
        u"SELECT INDEX_NAME, UNIQUENESS, STATUS FROM USER_INDEXES WHERE TABLE_NAME = 'RT' ORDER BY 1"_qs,
        u"SELECT INDEX_NAME, COLUMN_NAME, COLUMN_POSITION FROM USER_IND_COLUMNS WHERE TABLE_NAME = 'RT' ORDER BY "
        "1, 3"_qs,
        u"SELECT TRIGGER_NAME, STATUS, TRIGGERING_EVENT FROM USER_TRIGGERS WHERE TABLE_NAME = 'RT'"_qs,
        u"SELECT COMMENTS FROM USER_TAB_COMMENTS WHERE TABLE_NAME = 'RT'"_qs,
        u"SELECT GRANTEE, PRIVILEGE, GRANTABLE FROM USER_TAB_PRIVS WHERE TABLE_NAME = 'RT' ORDER BY 1, 2"_qs,
        u"SELECT TABLE_NAME FROM USER_TABLES ORDER BY 1"_qs,
    };
    return q;
}

std::unique_ptr<TvnOraDatabase> logon(const QString &user, const QString &databaseName)
{
    auto db = std::make_unique<TvnOraDatabase>();
    db->SetDatabaseName(databaseName);
    db->SetServerName(QString::fromLatin1(kAlias));
    db->SetUserName(user);
    db->SetPassword(u"bench1"_qs);
    db->SilentMode = true;
    db->LoginPrompt = false;
    db->Open();
    return db;
}

QStringList rowsOf(TvnOraDatabase &db, const QString &sql)
{
    TvnOraQuery q;
    q.SetDatabaseName(db.DatabaseName());
    q.SetSQLText(sql);
    try {
        q.Open();
    } catch (const std::exception &e) {
        throw std::runtime_error(sql.left(100).toStdString() + ": " + e.what());
    }
    QStringList out;
    for (; !q.Eof(); q.Next()) {
        QStringList f;
        for (int i = 0; i < q.Fields().Count(); ++i)
            f << q.Fields()[i]->AsString();
        out << f.join(u'|');
    }
    q.Close();
    return out;
}

QStringList stateOf(TvnOraDatabase &db)
{
    QStringList out;
    for (const QString &q : stateQueries())
        out << rowsOf(db, q).join(u"; "_qs);
    return out;
}

// The yardstick's statements through bare OCI calls on a session of its
// own: each prepared and executed once, nothing between.
class PlainSession
{
public:
    explicit PlainSession(TvnOraDatabase &db) : m_db(db), m_api(OCIGlobalApi())
    {
        m_api.OCIHandleAlloc(m_db.Environment()->Handle, reinterpret_cast<void **>(&m_error), OCI_HTYPE_ERROR, 0,
                             nullptr);
    }
    void run(const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        OCIStmt *st = nullptr;
        m_api.OCIHandleAlloc(m_db.Environment()->Handle, reinterpret_cast<void **>(&st), OCI_HTYPE_STMT, 0, nullptr);
        sword rc = m_api.OCIStmtPrepare(st, m_error, reinterpret_cast<const OraText *>(text.constData()),
                                        ub4(text.size()), OCI_NTV_SYNTAX, OCI_DEFAULT);
        if (rc == OCI_SUCCESS)
            rc = m_api.OCIStmtExecute(m_db.Service()->svcHandle(), st, m_error, 1, 0, nullptr, nullptr, OCI_DEFAULT);
        m_api.OCIHandleFree(st, OCI_HTYPE_STMT);
        if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) {
            OraText message[512] = {0};
            sb4 code = 0;
            m_api.OCIErrorGet(m_error, 1, nullptr, &code, message, sizeof message, OCI_HTYPE_ERROR);
            throw std::runtime_error(sql.left(80).toStdString() + ": " + reinterpret_cast<char *>(message));
        }
    }

private:
    TvnOraDatabase &m_db;
    const OCIApi &m_api;
    OCIError *m_error = nullptr;
};

struct Data {
    QTemporaryDir folders;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *connection = nullptr;
    TfrmTable *editor = nullptr;
    // The yardstick's session, and sessions that read each schema back.
    std::unique_ptr<TvnOraDatabase> plainDb, editorReader;
    std::unique_ptr<PlainSession> plain;
    int rows = rowCount();

    Data()
    {
        benchsim::BenchApp();
        // The re-creation's journal goes to the run's own data folder.
        benchsim::UsePrivateProfile();
        Settings().Option.TempDir = folders.path() + u"/temp/"_qs;
        const benchsim::ControlFn control = benchsim::StartInstance(kAlias);
        const std::string exec = std::string("exec alias=") + kAlias + " user=SYS sql=";
        benchsim::Control(control, exec + "\"CREATE USER " + kPlainSchema + " IDENTIFIED BY bench1\"");
        benchsim::Control(control, exec + "\"GRANT CONNECT, RESOURCE TO " + kPlainSchema + "\"");
        benchsim::Control(control, exec + "\"CREATE USER BENCHG IDENTIFIED BY bench1\"");
        for (const char *schema : {kEditorSchema, kPlainSchema}) {
            auto db = logon(QString::fromLatin1(schema), u"BENCHSETUP"_qs);
            for (const QString &s : fixture(rows))
                db->ExecSQL(s);
            db->Close();
        }
        plainDb = logon(QString::fromLatin1(kPlainSchema), u"BENCHPLAIN"_qs);
        plain = std::make_unique<PlainSession>(*plainDb);
        editorReader = logon(QString::fromLatin1(kEditorSchema), u"BENCHREADER"_qs);

        main = benchsim::OpenMainWindow();
        RegisterTableEditor();
        RegisterIndexEditors();
        RegisterConstraintEditor();
        RegisterObjectEditors();
        // As a user who keeps the rows and the recycle bin empty, without
        // the statements shown first.
        Settings().Option.ShowDDL = false;
        Settings().Option.CloseDDL = true;
        Settings().Option.BackupData = true;
        Settings().Option.PurgeTable = true;
        Settings().ScriptOption = TScriptOption{};
        connection = TfrmObject::Create(main.get(), 0, u"bench1"_qs, QString::fromLatin1(kEditorSchema),
                                        QString::fromLatin1(kAlias));
        editor = qobject_cast<TfrmTable *>(
            connection->OpenEditor(45, QString::fromLatin1(kEditorSchema), u"RT"_qs, 0, false, 0));
        if (!editor)
            throw std::runtime_error("the table editor did not open");
    }

    // The editor's side: the third column moved above the second in the
    // grid, and the compile. Messages are kept: none is expected.
    QStringList recreateInEditor()
    {
        QStringList shown;
        ScopedMessageBoxAnswers answers([&shown](const MessageBoxRequest &r) {
            shown << r.text;
            return MessageBoxAnswer{r.buttons.front() == IDYES ? IDYES : IDOK, {}};
        });
        editor->grdColumn->SetCurrentCell(0, 3);
        editor->actColUp->trigger();
        editor->actCompile->trigger();
        return shown;
    }

    // The yardstick's new column order, as the editor's move makes it: read
    // before the timing.
    QStringList plainNewOrder()
    {
        QStringList columns =
            rowsOf(*plainDb, u"SELECT COLUMN_NAME FROM USER_TAB_COLUMNS WHERE TABLE_NAME = 'RT' ORDER BY COLUMN_ID"_qs);
        columns.swapItemsAt(1, 2);
        return columns;
    }

    // The plainest form of the same work.
    void recreatePlain(const QStringList &order)
    {
        for (const QString &s : {
                 // CODE's NOT NULL comes over with the column.
                 u"CREATE TABLE RT_NEW AS SELECT "_qs + order.join(u", "_qs) + u" FROM RT"_qs,
                 u"DROP TABLE RT CASCADE CONSTRAINTS PURGE"_qs,
                 u"ALTER TABLE RT_NEW RENAME TO RT"_qs,
                 u"ALTER TABLE RT ADD CONSTRAINT RT_PK PRIMARY KEY (ID)"_qs,
                 u"ALTER TABLE RT ADD CONSTRAINT RT_UK UNIQUE (CODE)"_qs,
                 u"ALTER TABLE RT ADD CONSTRAINT RT_CK CHECK (AMOUNT >= 0)"_qs,
                 u"CREATE INDEX RT_NAME_IX ON RT (NAME)"_qs,
                 u"CREATE INDEX RT_CITY_IX ON RT (CITY, AMOUNT)"_qs,
                 u"COMMENT ON TABLE RT IS 'the re-created table'"_qs,
                 u"GRANT SELECT ON RT TO BENCHG"_qs,
                 u"CREATE TRIGGER RT_BI BEFORE INSERT ON RT FOR EACH ROW BEGIN :NEW.NOTE := NVL(:NEW.NOTE, 'none'); "
                 "END;"_qs,
                 u"ALTER TABLE RT_CHILD ADD CONSTRAINT RT_CHILD_FK FOREIGN KEY (RT_ID) REFERENCES RT (ID)"_qs,
             })
            plain->run(s);
    }
};

void BM_RecreateTableWithKeys(benchmark::State &state)
{
    static auto *d = new Data;
    const int turns = qEnvironmentVariableIsSet("VN_BENCH_TURNS") ? qEnvironmentVariableIntValue("VN_BENCH_TURNS") : 6;
    for (auto _ : state) {
        benchsim::Pairs pairs;
        QStringList before = stateOf(*d->editorReader);
        if (before != stateOf(*d->plainDb) || !before.value(1).startsWith(QString::number(d->rows) + u'|'))
            state.SkipWithError("the two schemas do not start alike");
        for (int i = 0; i < turns; ++i) {
            benchsim::RunTime plainTime, editorTime;
            QStringList messages;
            const QStringList order = d->plainNewOrder();
            benchsim::InTurnOrder(
                i, [&] { plainTime = benchsim::TimeRun([&] { d->recreatePlain(order); }); },
                [&] { editorTime = benchsim::TimeRun([&] { messages = d->recreateInEditor(); }); });
            const QStringList editorState = stateOf(*d->editorReader), plainState = stateOf(*d->plainDb);
            // Each pair moves a column: the table is another than before.
            if (!messages.isEmpty() || editorState != plainState || editorState.value(0) == before.value(0) ||
                !editorState.value(1).startsWith(QString::number(d->rows) + u'|')) {
                std::printf("messages: %s\n", qPrintable(messages.join(u'\n')));
                for (int k = 0; k < editorState.size(); ++k)
                    if (editorState.value(k) != plainState.value(k))
                        std::printf("editor: %s\nplain:  %s\n", qPrintable(editorState.value(k)),
                                    qPrintable(plainState.value(k)));
                state.SkipWithError("the editor's table and the yardstick's differ");
                break;
            }
            pairs.add(plainTime, editorTime);
            std::printf("  pair %d (%s first): bare OCI %.0f ms (processor %.0f), table editor %.0f ms (processor %.0f)\n",
                        i + 1, i % 2 ? "editor" : "bare OCI", plainTime.wallMs, plainTime.cpuMs, editorTime.wallMs,
                        editorTime.cpuMs);
            before = editorState;
        }
        pairs.report(state,
                     "re-creating a table of " + std::to_string(d->rows) +
                         " rows with keys, indexes, a trigger, a grant and another table's foreign key in the table "
                         "editor against CREATE TABLE AS SELECT and the statements of the same end state",
                     "bare OCI", "table editor", 1.5);
        state.SetIterationTime(1e-3);
    }
}

BENCHMARK(BM_RecreateTableWithKeys)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace bench_recreate
