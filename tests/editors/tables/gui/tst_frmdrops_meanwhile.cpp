// The editors that drop and create an object again, while another session
// works on it: a DBA edits HR's index, materialized view and log, the home's
// sqlplus changes the object in a process of its own between the load and
// the compile (the index moved to another tablespace, the view's refresh
// method, a filter column of the log), and the compile then drops nothing:
// it says what changed and shows the object as it is now; done again, it
// keeps the other session's work. A materialized view made again keeps its
// indexes and its refresh group, one that goes with its last member made
// again. The constraint editor shows the state the dictionary holds when it
// opens, after a namesake was dropped and made again, and changes that.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"
#include "../../othersession.h"
#include "tablegui.h"

#include "controls/vnstdctl.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/fmview.h"
#include "editors/tables/fmviewlog.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QtTest>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

const char *const DropsAlias = "DRMEANWHILE";
using tabletest::HrTableEscaped;
using tabletest::HrTableLiteral;
using tabletest::HrTableQuoted;

} // namespace

class TestFrmDropsMeanwhile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void indexMovedMeanwhileIsNotMovedBack();
    void viewsRefreshMethodChangedMeanwhileIsKept();
    void logsFilterColumnAddedMeanwhileIsKept();
    void viewsSourceTypedMeanwhileGoesToTheClipboard();
    void viewMadeAgainKeepsItsIndexesAndGroup_data();
    void viewMadeAgainKeepsItsIndexesAndGroup();
    void constraintOpenedAfterANamesakeWasMadeAgainShowsItsState_data();
    void constraintOpenedAfterANamesakeWasMadeAgainShowsItsState();

private:
    TfrmObject *logon(const QString &user = u"systemx"_qs, const QString &password = u"manager"_qs)
    {
        return TfrmObject::Create(main.get(), 0, password, user, QLatin1String(DropsAlias));
    }
    template <class T> T *open(int kind, const QString &name, TfrmObject *w = nullptr)
    {
        return OpenEditorAs<T>(w ? w : logon(), kind, u"HR"_qs, name);
    }
    // Fixture SQL; %T names HR's table.
    void sql(const std::string &user, const QString &text)
    {
        Exec(sim, DropsAlias, user, QString(text).replace(u"%T"_qs, HrTableEscaped).toStdString());
    }
    // The other session's script as HR; %T names HR's table.
    void elsewhere(const QString &script)
    {
        const QString out = othersession::RunSqlPlus(u"hr/hr@"_qs + QLatin1String(DropsAlias),
                                                     QString(script).replace(u"%T"_qs, HrTableQuoted));
        QVERIFY2(othersession::RanCleanly(out), qPrintable(out));
    }
    QStringList read(const QString &sql) { return rowsOf(reader, QString(sql).replace(u"%L"_qs, HrTableLiteral)); }
    // Compiles a change that another session's work has made stale: the
    // one message names `said`, nothing was dropped, the editor shows the
    // object as it is now.
    void refused(TvnObjectEditor *e, const QString &said)
    {
        Control(sim, std::string("journal.clear alias=") + DropsAlias);
        const QStringList shown = CompileEditor(e);
        QVERIFY2(shown.size() == 1 && shown[0].contains(u"\r\n"_qs + said + u"\r\n"_qs) &&
                     shown[0].contains(u"変更は実行していません。"_qs),
                 qPrintable(shown.join(u'\n')));
        QVERIFY2(Statements(sim, DropsAlias).filter(u"DROP"_qs).isEmpty(),
                 qPrintable(Statements(sim, DropsAlias).join(u'\n')));
        QVERIFY(!e->Changed());
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    // The third session, which reads what the others left.
    TfrmObject *reader = nullptr;
};

void TestFrmDropsMeanwhile::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    // In a file, which the home's sqlplus opens too.
    Control(sim, std::string("instance.create alias=") + DropsAlias + " profile=10.2.0.4");
    for (const char *s : {"CREATE USER hr IDENTIFIED BY hr", "GRANT CONNECT, RESOURCE TO hr",
                          "GRANT CREATE MATERIALIZED VIEW TO hr", "CREATE USER systemx IDENTIFIED BY manager",
                          "GRANT CONNECT, DBA TO systemx", "CREATE USER U1 IDENTIFIED BY p",
                          "CREATE TABLESPACE TS2 DATAFILE 'ts2_01.dbf' SIZE 10M",
                          "ALTER USER hr QUOTA UNLIMITED ON TS2"})
        sql("SYS", QString::fromLatin1(s));
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmDropsMeanwhile::init()
{
    tabletest::quietDdlOptions();
    for (const QString &s : {u"CREATE TABLE %T (ID NUMBER CONSTRAINT \\\"Tab_Pk\\\" PRIMARY KEY, B VARCHAR2(10), C "
                             "VARCHAR2(10))"_qs,
                             u"INSERT INTO %T VALUES (1, 'b1', 'c1')"_qs, u"INSERT INTO %T VALUES (2, 'b2', 'c2')"_qs,
                             u"COMMIT"_qs})
        sql("HR", s);
    reader = logon();
}

void TestFrmDropsMeanwhile::cleanup()
{
    closeAllWindows(main.get());
    for (const char *s : {"BEGIN DBMS_REFRESH.DESTROY('HR.\\\"Grp 1\\\"'); END;", "DROP MATERIALIZED VIEW HR.\\\"Mv '1' 名\\\"",
                          "DROP MATERIALIZED VIEW HR.OTHER_MV", "DROP TABLE HR.\\\"Tab '1' 名\\\" CASCADE CONSTRAINTS PURGE",
                          "DROP TABLE HR.\\\"Emp x\\\" PURGE", "DROP TABLE HR.\\\"Dept x\\\" PURGE"})
        ExecQuietly(sim, DropsAlias, "SYS", s);
}

void TestFrmDropsMeanwhile::indexMovedMeanwhileIsNotMovedBack()
{
    sql("HR", u"CREATE INDEX \\\"Ix '1' 名\\\" ON %T (B)"_qs);
    const QString index = u"SELECT TABLESPACE_NAME FROM DBA_INDEXES WHERE OWNER = 'HR' AND INDEX_NAME = 'Ix ''1'' 名'"_qs;
    const QString columns = u"SELECT COLUMN_NAME FROM DBA_IND_COLUMNS WHERE INDEX_OWNER = 'HR' AND INDEX_NAME = 'Ix "
                            "''1'' 名' ORDER BY COLUMN_POSITION"_qs;
    auto *e = open<TfrmIndex>(46, u"Ix '1' 名"_qs);
    QVERIFY(e);
    // A column more is a new index.
    SelectItems(e->lstTabCol, {u"C"_qs});
    e->btnIns->click();
    elsewhere(u"ALTER INDEX \"Ix '1' 名\" REBUILD TABLESPACE TS2;"_qs);
    refused(e, u"索引の表領域が変更されました（USERS → TS2）。"_qs);
    QCOMPARE(read(index), QStringList{u"TS2"_qs});
    QCOMPARE(read(columns), QStringList{u"B"_qs});
    QCOMPARE(e->lstIdxCol->count(), 1);
    SelectItems(e->lstTabCol, {u"C"_qs});
    e->btnIns->click();
    QCOMPARE(CompileEditor(e), QStringList());
    QCOMPARE(read(index), QStringList{u"TS2"_qs});
    QCOMPARE(read(columns), (QStringList{u"B"_qs, u"C"_qs}));
}

void TestFrmDropsMeanwhile::viewsRefreshMethodChangedMeanwhileIsKept()
{
    sql("HR", u"CREATE MATERIALIZED VIEW \\\"Mv '1' 名\\\" REFRESH FORCE ON DEMAND AS SELECT ID, B FROM %T"_qs);
    const QString view = u"SELECT REFRESH_METHOD, QUERY FROM DBA_MVIEWS WHERE OWNER = 'HR' AND MVIEW_NAME = 'Mv ''1'' 名'"_qs;
    auto *e = open<TfrmMView>(61, u"Mv '1' 名"_qs);
    QVERIFY(e);
    const QString query = u"SELECT ID, B FROM \"Tab '1' 名\" WHERE ID > 1"_qs;
    e->txtQuery->setText(query);
    elsewhere(u"ALTER MATERIALIZED VIEW \"Mv '1' 名\" REFRESH COMPLETE;"_qs);
    refused(e, u"マテリアライズド・ビューの更新方法が変更されました（FORCE → COMPLETE）。"_qs);
    QCOMPARE(read(view), QStringList{u"COMPLETE|SELECT ID, B FROM \"Tab '1' 名\""_qs});
    QCOMPARE(e->cmbType->currentIndex(), 0);
    e->txtQuery->setText(query);
    QCOMPARE(CompileEditor(e), QStringList());
    QCOMPARE(read(view), QStringList{u"COMPLETE|"_qs + query});
    QCOMPARE(read(u"SELECT ID FROM HR.\"Mv '1' 名\""_qs), QStringList{u"2"_qs});
}

void TestFrmDropsMeanwhile::viewsSourceTypedMeanwhileGoesToTheClipboard()
{
    sql("HR", u"CREATE MATERIALIZED VIEW \\\"Mv '1' 名\\\" REFRESH FORCE ON DEMAND AS SELECT ID, B FROM %T"_qs);
    auto *e = OpenEditorAs<TfrmMView>(logon(), 61, u"HR"_qs, u"Mv '1' 名"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    QVERIFY(e->IsPageActive(e->tabSource));
    const QString typed = e->txtSource->text().replace(u"SELECT ID, B FROM"_qs, u"SELECT ID FROM"_qs);
    e->txtSource->setText(typed);
    QVERIFY(e->Changed());
    elsewhere(u"ALTER MATERIALIZED VIEW \"Mv '1' 名\" REFRESH COMPLETE;"_qs);
    Control(sim, std::string("journal.clear alias=") + DropsAlias);
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.size() == 1 && shown[0].contains(u"（FORCE → COMPLETE）"_qs) &&
                 shown[0].endsWith(u"編集中のソースはクリップボードにコピーしてあります。"_qs),
             qPrintable(shown.join(u'\n')));
    QCOMPARE(QGuiApplication::clipboard()->text(), typed);
    QVERIFY(Statements(sim, DropsAlias).filter(u"DROP"_qs).isEmpty());
    QVERIFY(e->txtSource->text().contains(u"REFRESH COMPLETE"_qs));
    QCOMPARE(read(u"SELECT REFRESH_METHOD FROM DBA_MVIEWS WHERE OWNER = 'HR' AND MVIEW_NAME = 'Mv ''1'' 名'"_qs),
             QStringList{u"COMPLETE"_qs});
}

void TestFrmDropsMeanwhile::logsFilterColumnAddedMeanwhileIsKept()
{
    sql("HR", u"CREATE MATERIALIZED VIEW LOG ON %T WITH PRIMARY KEY, ROWID"_qs);
    const QString log = u"SELECT L.ROWIDS, L.PRIMARY_KEY, L.FILTER_COLUMNS FROM DBA_MVIEW_LOGS L WHERE L.LOG_OWNER = "
                        "'HR' AND L.MASTER = %L"_qs;
    const QString logColumns = u"SELECT C.COLUMN_NAME FROM DBA_MVIEW_LOGS L, DBA_TAB_COLUMNS C WHERE L.LOG_OWNER = "
                               "'HR' AND L.MASTER = %L AND C.OWNER = L.LOG_OWNER AND C.TABLE_NAME = L.LOG_TABLE AND "
                               "C.COLUMN_NAME NOT LIKE '%$$' ORDER BY C.COLUMN_ID"_qs;
    auto *e = open<TfrmMViewlog>(62, u"Tab '1' 名"_qs);
    QVERIFY(e);
    QCOMPARE(e->cmbKey->currentIndex(), 2);
    // Recording the primary key alone is a new log.
    e->cmbKey->setCurrentIndex(0);
    e->OnChange();
    elsewhere(u"ALTER MATERIALIZED VIEW LOG ON %T ADD (B);"_qs);
    refused(e, u"ログの列 B が追加されました。"_qs);
    QCOMPARE(read(log), QStringList{u"YES|YES|YES"_qs});
    QCOMPARE(read(logColumns), (QStringList{u"ID"_qs, u"B"_qs}));
    QCOMPARE(e->cmbKey->currentIndex(), 2);
    e->cmbKey->setCurrentIndex(0);
    e->OnChange();
    QCOMPARE(CompileEditor(e, IDYES), QStringList());
    QCOMPARE(read(log), QStringList{u"NO|YES|YES"_qs});
    QCOMPARE(read(logColumns), (QStringList{u"ID"_qs, u"B"_qs}));
}

void TestFrmDropsMeanwhile::viewMadeAgainKeepsItsIndexesAndGroup_data()
{
    QTest::addColumn<bool>("alone");
    // In a group with another view, and alone in a group that goes with its
    // last member.
    QTest::newRow("group of two") << false;
    QTest::newRow("alone in its group") << true;
}

void TestFrmDropsMeanwhile::viewMadeAgainKeepsItsIndexesAndGroup()
{
    QFETCH(bool, alone);
    sql("HR", u"CREATE MATERIALIZED VIEW \\\"Mv '1' 名\\\" REFRESH COMPLETE ON DEMAND AS SELECT ID, B, C FROM %T"_qs);
    sql("HR", u"CREATE MATERIALIZED VIEW OTHER_MV REFRESH COMPLETE ON DEMAND AS SELECT ID FROM %T"_qs);
    sql("HR", u"CREATE INDEX \\\"Mv_B_Ix\\\" ON \\\"Mv '1' 名\\\" (B, C) PCTFREE 30"_qs);
    sql("HR", u"GRANT SELECT ON \\\"Mv '1' 名\\\" TO U1"_qs);
    sql("HR", u"BEGIN DBMS_REFRESH.MAKE(name => 'HR.\\\"Grp 1\\\"', list => 'HR.\\\"Mv ''1'' 名\\\"%1', next_date => "
              "SYSDATE + 1, interval => 'SYSDATE + 2', implicit_destroy => %2); END;"_qs
                  .arg(alone ? QString() : u", HR.OTHER_MV"_qs, alone ? u"TRUE"_qs : u"FALSE"_qs));
    const QStringList kept{
        u"SELECT INDEX_NAME, PCT_FREE FROM DBA_INDEXES WHERE TABLE_OWNER = 'HR' AND TABLE_NAME = 'Mv ''1'' 名'"_qs,
        u"SELECT COLUMN_NAME, DESCEND FROM DBA_IND_COLUMNS WHERE INDEX_OWNER = 'HR' AND INDEX_NAME = 'Mv_B_Ix' ORDER "
        "BY COLUMN_POSITION"_qs,
        u"SELECT NAME, ROWNER, RNAME FROM DBA_REFRESH_CHILDREN WHERE ROWNER = 'HR' ORDER BY 1"_qs,
        u"SELECT RNAME, IMPLICIT_DESTROY, INTERVAL FROM DBA_REFRESH WHERE ROWNER = 'HR' ORDER BY 1"_qs,
        u"SELECT GRANTEE, PRIVILEGE, GRANTOR FROM DBA_TAB_PRIVS WHERE OWNER = 'HR' AND TABLE_NAME = 'Mv ''1'' 名'"_qs,
    };
    auto state = [&] {
        QStringList out;
        for (const QString &q : kept)
            out << read(q).join(u"; "_qs);
        return out;
    };
    const QStringList before = state();
    QCOMPARE(before[2], alone ? u"Mv '1' 名|HR|Grp 1"_qs : u"Mv '1' 名|HR|Grp 1; OTHER_MV|HR|Grp 1"_qs);
    auto *e = open<TfrmMView>(61, u"Mv '1' 名"_qs);
    QVERIFY(e);
    const QString query = u"SELECT ID, B, C FROM \"Tab '1' 名\" WHERE ID > 1"_qs;
    e->txtQuery->setText(query);
    QCOMPARE(CompileEditor(e), QStringList());
    QCOMPARE(read(u"SELECT QUERY FROM DBA_MVIEWS WHERE OWNER = 'HR' AND MVIEW_NAME = 'Mv ''1'' 名'"_qs),
             QStringList{query});
    QCOMPARE(state(), before);
}

void TestFrmDropsMeanwhile::constraintOpenedAfterANamesakeWasMadeAgainShowsItsState_data()
{
    QTest::addColumn<bool>("otherProcess");
    QTest::newRow("another connection of the program") << false;
    QTest::newRow("another process") << true;
}

void TestFrmDropsMeanwhile::constraintOpenedAfterANamesakeWasMadeAgainShowsItsState()
{
    QFETCH(bool, otherProcess);
    const QStringList make{u"CREATE TABLE \"Dept x\" (ID NUMBER CONSTRAINT \"Dept_Pk\" PRIMARY KEY)"_qs,
                           u"CREATE TABLE \"Emp x\" (ID NUMBER, DEPT_ID NUMBER CONSTRAINT \"Emp_Fk\" REFERENCES "
                           "\"Dept x\")"_qs};
    for (const QString &s : make)
        sql("HR", QString(s).replace(u"\""_qs, u"\\\""_qs));
    const QString status = u"SELECT STATUS FROM DBA_CONSTRAINTS WHERE OWNER = 'HR' AND CONSTRAINT_NAME = 'Emp_Fk'"_qs;
    {
        auto *e = open<TfrmConst>(66, u"Emp_Fk"_qs);
        QVERIFY(e);
        QVERIFY(e->chkEnabled->isChecked());
        e->chkEnabled->click();
        QCOMPARE(CompileEditor(e), QStringList());
        QCOMPARE(read(status), QStringList{u"DISABLED"_qs});
        e->actExit->trigger();
    }
    QTRY_VERIFY(main->ChildForms().isEmpty() || !qobject_cast<TfrmConst *>(main->ChildForms().last()));
    // Both tables dropped, the key with its parent, and made again, the
    // key enabled.
    const QStringList drop{u"DROP TABLE \"Dept x\" CASCADE CONSTRAINTS"_qs, u"DROP TABLE \"Emp x\""_qs};
    const QString again = (drop + make).join(u";\n"_qs) + u';';
    if (otherProcess) {
        elsewhere(again);
    } else {
        TfrmObject *hr = logon(u"hr"_qs, u"hr"_qs);
        for (const QString &s : drop + make)
            hr->ExecSQL(s);
    }
    QCOMPARE(read(status), QStringList{u"ENABLED"_qs});
    Control(sim, std::string("journal.clear alias=") + DropsAlias);
    auto *e = open<TfrmConst>(66, u"Emp_Fk"_qs);
    QVERIFY(e);
    QVERIFY(e->chkEnabled->isChecked());
    QVERIFY(e->chkValidate->isChecked());
    e->chkEnabled->click();
    QCOMPARE(CompileEditor(e), QStringList());
    QCOMPARE(Statements(sim, DropsAlias).filter(u"\"Emp_Fk\""_qs),
             QStringList{u"ALTER TABLE HR.\"Emp x\" DISABLE NOVALIDATE CONSTRAINT \"Emp_Fk\""_qs});
    QCOMPARE(read(status), QStringList{u"DISABLED"_qs});
}

QTEST_MAIN(TestFrmDropsMeanwhile)
#include "tst_frmdrops_meanwhile.moc"
