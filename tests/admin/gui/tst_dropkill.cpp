// The program killed (SIGKILL, as kill -9) before each statement of a
// change that puts an object at risk, each time in a process of its own
// over a database file: a sequence moved to a new start by ALTER (also
// another schema's, granted on through another user's option) or made again
// from one no ALTER reaches, a database link (also one whose password no
// secret store kept), a tablespace made again (also a read-only one), a view
// replaced with its INSTEAD OF trigger (also one granted on by another
// grantor), a key dropped with the other table's key to
// it, an index, a cluster with its index, a materialized view log, a
// synonym on a server that cannot replace it, a log moved to another
// table, a disabled trigger, a role's ADMIN OPTION taken away, another
// schema's package and its body compiled from one text (answered at the
// body's open too), a user's account and a role's way in changed with
// roles and a privilege taken and given. The next
// open of the object, in this process, tells what the server holds and,
// answered Yes, finishes the change, answered No, brings the object back
// whole: its position, its grants, its quotas, its trigger, its index, its
// options. The program started anew answers the same at its logon to the
// server, through its real message boxes, the table re-creation's
// cut-short swap included; Later leaves it for the open, a user who may
// not act is told so and nothing changes.
#include "../../editors/killchild.h"
#include "adminfixture.h"

#include "admin/frole.h"
#include "admin/ftbs.h"
#include "admin/fuser.h"
#include "controls/vnchklst.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/objects/fdblink.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsynonym.h"
#include "editors/objects/fview.h"
#include "editors/tables/fcluster.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/fmviewlog.h"
#include "editors/tables/ftable.h"
#include "editors/tables/vntablerecreate.h"
#include "main/flogonwait.h"
#include "main/fmain.h"
#include "main/vncmdline.h"
#include "admin/vnadminddl.h"
#include "main/vnrecovery.h"
#include "sqltext/vnmemo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSaveFile>
#include <QThread>
#include <QToolButton>
#include <QPushButton>
#include <QtTest>

#include <functional>
#include <utility>

using namespace vn;
using namespace maintest;
using namespace admintest;

namespace
{

// The child's task: "case<TAB>alias<TAB>fault rule"; with the rule
// DropKillTemplate it makes the case's database under the alias instead.
const char *const DropKillChild = "VN_TEST_DROP_KILL_CHILD";
const QString DropKillTemplate = QStringLiteral("template");

struct KillCase
{
    const char *name;
    // Fixture SQL, "user|statement".
    QStringList fixture;
    // Opens the object's editor in a DBA's window (null: it did not open).
    std::function<TvnObjectEditor *(TfrmMain *, TfrmObject *)> open;
    // The change, made on the open editor.
    std::function<void(TvnObjectEditor *)> change;
    // What the server holds of the object: queries, or with a leading "!"
    // statements run first (a refresh that proves a log still serves), or
    // with a leading "@" a logon ("@user|password|statement"): whether it
    // and the statement went through, or the ORA code.
    QStringList state;
    // What a run to its end must leave, when it is more than "changed".
    QStringList finished = {};
    const char *profile = "10.2.0.4";
    // The change takes the object to another name: the next open of the
    // old one finds nothing to load once the change is finished.
    bool moves = false;
    // A fault rule that kills the run after its last statement ran, before
    // the run is over (no statement follows to be killed before).
    const char *afterLast = nullptr;
    // The change runs where no secret store can be reached; the password
    // the next open asks for then.
    bool noSecretStore = false;
    const char *password = nullptr;
    // Who makes the change and opens the object after the kill
    // ("user/password"); a DBA when null.
    const char *logon = nullptr;
};

// A window of the case's user on the database.
TfrmObject *dropKillLogon(TfrmMain *main, const KillCase &c, const QString &alias)
{
    const QString logon = c.logon ? QString::fromLatin1(c.logon) : u"systemx/manager"_qs;
    return TfrmObject::Create(main, 0, logon.section(u'/', 1), logon.section(u'/', 0, 0), alias);
}

TvnObjectEditor *dropKillOpen(TfrmObject *w, int kind, const QString &owner, const QString &name, int page = 0)
{
    return qobject_cast<TvnObjectEditor *>(w->OpenEditor(kind, owner, name, page, false, 0));
}

// The view KV on its source page, its query narrowed to ID > 0.
TvnObjectEditor *openKillView(TfrmMain *, TfrmObject *w)
{
    return dropKillOpen(w, 47, u"SCOTT"_qs, u"KV"_qs, TvnObjectEditor::pageSource);
}

void narrowKillView(TvnObjectEditor *e)
{
    QString text = e->txtSource->text();
    const qsizetype at = text.lastIndexOf(u"KV_T"_qs);
    text.insert(at + 4, u" WHERE ID > 0"_qs);
    e->txtSource->setText(text);
}

// An empty tablespace with other users' quotas, made uniform: dropped and
// made again.
QStringList tablespaceFixture(bool readOnly)
{
    QStringList f{
        u"SYSTEMX|CREATE TABLESPACE KTS DATAFILE 'kts01.dbf' SIZE 10M EXTENT MANAGEMENT LOCAL AUTOALLOCATE"_qs,
        u"SYSTEMX|ALTER USER SCOTT QUOTA 5M ON KTS"_qs, u"SYSTEMX|ALTER USER HR QUOTA UNLIMITED ON KTS"_qs};
    if (readOnly)
        f << u"SYSTEMX|ALTER TABLESPACE KTS READ ONLY"_qs;
    return f;
}

TvnObjectEditor *openKillTablespace(TfrmMain *main, TfrmObject *w)
{
    return OpenAdmin<TfrmTBS>(main, u"TfrmTBS"_qs, w, u"KTS"_qs);
}

void makeKillTablespaceUniform(TvnObjectEditor *e)
{
    auto *t = qobject_cast<TfrmTBS *>(e);
    t->txtLocalSize->setText(u"1"_qs);
    t->cmbLocalSize->setCurrentIndex(t->cmbLocalSize->findText(u"MB"_qs));
    e->OnChange();
}

QStringList killTablespaceState()
{
    return {u"SELECT CONTENTS || ' ' || STATUS || ' ' || ALLOCATION_TYPE FROM DBA_TABLESPACES WHERE "
            "TABLESPACE_NAME = 'KTS'"_qs,
            u"SELECT USERNAME || ' ' || TO_CHAR(MAX_BYTES) FROM DBA_TS_QUOTAS WHERE TABLESPACE_NAME = 'KTS' "
            "ORDER BY 1"_qs,
            u"SELECT FILE_NAME || ' ' || STATUS || ' ' || ONLINE_STATUS FROM DBA_DATA_FILES WHERE "
            "TABLESPACE_NAME = 'KTS'"_qs};
}

const QList<KillCase> &dropKillCases()
{
    static const QList<KillCase> cases = {
        {"sequence",
         {u"SCOTT|CREATE SEQUENCE KS START WITH 5 INCREMENT BY 2 CACHE 3"_qs,
          u"SCOTT|SELECT KS.NEXTVAL FROM DUAL"_qs, u"SCOTT|GRANT SELECT ON KS TO HR WITH GRANT OPTION"_qs,
          u"SCOTT|GRANT ALTER ON KS TO U1"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 58, u"SCOTT"_qs, u"KS"_qs); },
         [](TvnObjectEditor *e) {
             auto *s = qobject_cast<TfrmSeq *>(e);
             s->txtLastNo->setText(u"101"_qs);
         },
         {u"SELECT TO_CHAR(LAST_NUMBER) || ' ' || TO_CHAR(INCREMENT_BY) || ' ' || TO_CHAR(CACHE_SIZE) FROM "
          "DBA_SEQUENCES WHERE SEQUENCE_OWNER = 'SCOTT' AND SEQUENCE_NAME = 'KS'"_qs,
          u"SELECT GRANTEE || ' ' || PRIVILEGE || ' ' || GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND "
          "TABLE_NAME = 'KS' ORDER BY 1"_qs}},
        {"database link",
         {u"SYSTEMX|CREATE DATABASE LINK KL USING 'remote_one'"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 64, u"SYSTEMX"_qs, u"KL"_qs); },
         [](TvnObjectEditor *e) {
             auto *l = qobject_cast<TfrmDBLink *>(e);
             l->txtUsing->setText(u"remote_two"_qs);
         },
         {u"SELECT DB_LINK || ' ' || HOST FROM DBA_DB_LINKS WHERE OWNER = 'SYSTEMX' ORDER BY 1"_qs}},
        {"tablespace", tablespaceFixture(false), openKillTablespace, makeKillTablespaceUniform,
         killTablespaceState()},
        // Taken offline before its drop: a restore brings it back online
        // and read-only.
        {"read-only tablespace", tablespaceFixture(true), openKillTablespace, makeKillTablespaceUniform,
         killTablespaceState()},
        {"view with an INSTEAD OF trigger",
         {u"SCOTT|CREATE TABLE KV_T (ID NUMBER, V VARCHAR2(10))"_qs,
          u"SCOTT|CREATE VIEW KV AS SELECT ID, V FROM KV_T"_qs,
          u"SCOTT|CREATE TRIGGER KV_IO INSTEAD OF INSERT ON KV FOR EACH ROW BEGIN INSERT INTO KV_T VALUES "
          "(:NEW.ID, 'io'); END;"_qs,
          u"SCOTT|GRANT SELECT ON KV TO HR"_qs},
         openKillView,
         narrowKillView,
         {u"SELECT TEXT FROM DBA_VIEWS WHERE OWNER = 'SCOTT' AND VIEW_NAME = 'KV'"_qs,
          u"SELECT TRIGGER_NAME || ' ' || TRIGGER_TYPE || ' ' || STATUS FROM DBA_TRIGGERS WHERE OWNER = 'SCOTT' AND "
          "TABLE_NAME = 'KV'"_qs,
          u"SELECT GRANTEE || ' ' || PRIVILEGE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'KV'"_qs}},
        {"primary key another table references",
         {u"SCOTT|CREATE TABLE KC_P (ID NUMBER CONSTRAINT KC_PK PRIMARY KEY)"_qs,
          u"SCOTT|CREATE TABLE KC_C (PID NUMBER CONSTRAINT KC_FK REFERENCES KC_P ON DELETE CASCADE)"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 66, u"SCOTT"_qs, u"KC_PK"_qs); },
         [](TvnObjectEditor *e) { qobject_cast<TfrmConst *>(e)->chkDeferrable->click(); },
         {u"SELECT CONSTRAINT_NAME || ' ' || TABLE_NAME || ' ' || STATUS || ' ' || DEFERRABLE || ' ' || "
          "NVL(DELETE_RULE, '-') FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' AND TABLE_NAME IN ('KC_P', 'KC_C') "
          "AND CONSTRAINT_TYPE IN ('P', 'R') ORDER BY 1"_qs}},
        // Its columns changed: the unique index is made again where it
        // stood, with its transaction slots.
        {"index",
         {u"SCOTT|CREATE TABLE KI_T (A NUMBER, B VARCHAR2(10), C NUMBER)"_qs,
          u"SCOTT|INSERT INTO KI_T VALUES (1, 'x', 2)"_qs, u"SCOTT|COMMIT"_qs,
          u"SCOTT|CREATE UNIQUE INDEX KI_IX ON KI_T (A) TABLESPACE TOOLS INITRANS 4"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 46, u"SCOTT"_qs, u"KI_IX"_qs); },
         [](TvnObjectEditor *e) {
             auto *i = qobject_cast<TfrmIndex *>(e);
             i->lstTabCol->clearSelection();
             i->lstTabCol->findItems(u"B"_qs, Qt::MatchExactly).value(0)->setSelected(true);
             i->btnIns->click();
         },
         {u"SELECT INDEX_NAME || ' ' || UNIQUENESS || ' ' || TABLESPACE_NAME || ' ' || TO_CHAR(INI_TRANS) FROM "
          "DBA_INDEXES WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'KI_T'"_qs,
          u"SELECT COLUMN_NAME FROM DBA_IND_COLUMNS WHERE INDEX_OWNER = 'SCOTT' AND INDEX_NAME = 'KI_IX' ORDER BY "
          "COLUMN_POSITION"_qs},
         {u"KI_IX UNIQUE TOOLS 4"_qs, u"A; B"_qs}},
        // A key made longer: the cluster is made again, and its index,
        // which its drop takes along.
        {"cluster with its index",
         {u"SCOTT|CREATE CLUSTER KCL (ID NUMBER(6)) SIZE 512"_qs,
          u"SCOTT|CREATE INDEX KCL_IX ON CLUSTER KCL TABLESPACE TOOLS INITRANS 3"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 59, u"SCOTT"_qs, u"KCL"_qs); },
         [](TvnObjectEditor *e) { qobject_cast<TfrmCluster *>(e)->grdColumn->SetEditText(2, 1, u"8"_qs); },
         {u"SELECT CLUSTER_TYPE || ' ' || TO_CHAR(KEY_SIZE) FROM DBA_CLUSTERS WHERE OWNER = 'SCOTT' AND "
          "CLUSTER_NAME = 'KCL'"_qs,
          u"SELECT COLUMN_NAME || ' ' || DATA_TYPE || ' ' || TO_CHAR(DATA_PRECISION) FROM DBA_TAB_COLUMNS WHERE "
          "OWNER = 'SCOTT' AND TABLE_NAME = 'KCL'"_qs,
          u"SELECT INDEX_NAME || ' ' || TABLE_TYPE || ' ' || TABLESPACE_NAME || ' ' || TO_CHAR(INI_TRANS) FROM "
          "DBA_INDEXES WHERE TABLE_OWNER = 'SCOTT' AND TABLE_NAME = 'KCL'"_qs},
         {u"INDEX 512"_qs, u"ID NUMBER 8"_qs, u"KCL_IX CLUSTER TOOLS 3"_qs}},
        // ROWID no longer recorded: the log is made again with what the
        // window does not show (its sequence, filter column and new
        // values), and the view's fast refresh reads it.
        {"materialized view log",
         {u"SCOTT|CREATE TABLE KM_T (ID NUMBER CONSTRAINT KM_PK PRIMARY KEY, V VARCHAR2(10))"_qs,
          u"SCOTT|INSERT INTO KM_T VALUES (1, 'a')"_qs, u"SCOTT|COMMIT"_qs,
          u"SCOTT|CREATE MATERIALIZED VIEW LOG ON KM_T WITH PRIMARY KEY, ROWID, SEQUENCE (V) INCLUDING NEW "
          "VALUES"_qs,
          u"SYSTEMX|CREATE MATERIALIZED VIEW SCOTT.KM_MV REFRESH FAST AS SELECT ID, V FROM SCOTT.KM_T"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 62, u"SCOTT"_qs, u"KM_T"_qs); },
         [](TvnObjectEditor *e) { qobject_cast<TfrmMViewlog *>(e)->cmbKey->setCurrentIndex(0); },
         {u"SELECT ROWIDS || ' ' || PRIMARY_KEY || ' ' || FILTER_COLUMNS || ' ' || SEQUENCE || ' ' || "
          "INCLUDE_NEW_VALUES FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' AND MASTER = 'KM_T'"_qs,
          u"!INSERT INTO SCOTT.KM_T VALUES (2, 'b')"_qs, u"!COMMIT"_qs,
          u"!BEGIN DBMS_MVIEW.REFRESH('SCOTT.KM_MV', '?'); END;"_qs,
          u"SELECT TO_CHAR(ID) || ' ' || V FROM SCOTT.KM_MV ORDER BY ID"_qs},
         // A log made anew, by the change or a restore, is younger than the
         // view's last refresh: the view's rows come whole by the complete
         // refresh the view may choose.
         {u"NO YES YES YES YES"_qs, u"1 a; 2 b"_qs}},
        // A server that cannot replace a synonym drops it first; the
        // grant made through it stays on its table.
        {"synonym",
         {u"SCOTT|CREATE TABLE KS_A (ID NUMBER)"_qs, u"SCOTT|CREATE TABLE KS_B (ID NUMBER)"_qs,
          u"SCOTT|CREATE SYNONYM KSYN FOR KS_A"_qs, u"SCOTT|GRANT SELECT ON KSYN TO HR"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 60, u"SCOTT"_qs, u"KSYN"_qs); },
         [](TvnObjectEditor *e) { qobject_cast<TfrmSynonym *>(e)->cmbTableName->setEditText(u"KS_B"_qs); },
         {u"SELECT TABLE_OWNER || '.' || TABLE_NAME FROM DBA_SYNONYMS WHERE OWNER = 'SCOTT' AND SYNONYM_NAME = "
          "'KSYN'"_qs,
          u"SELECT TABLE_NAME || ' ' || GRANTEE || ' ' || PRIVILEGE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' "
          "ORDER BY 1"_qs},
         {u"SCOTT.KS_B"_qs, u"KS_A HR SELECT"_qs},
         "8.1.7.4"},
        // A check's condition changed: dropped and added again, disabled
        // as it was.
        {"disabled check constraint",
         {u"SCOTT|CREATE TABLE KK_T (N NUMBER CONSTRAINT KK_CK CHECK (N > 0))"_qs,
          u"SCOTT|INSERT INTO KK_T VALUES (5)"_qs, u"SCOTT|COMMIT"_qs,
          u"SCOTT|ALTER TABLE KK_T DISABLE CONSTRAINT KK_CK"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 66, u"SCOTT"_qs, u"KK_CK"_qs); },
         [](TvnObjectEditor *e) { qobject_cast<TfrmConst *>(e)->txtCheck->setText(u"N > 1"_qs); },
         {u"SELECT CONSTRAINT_NAME, SEARCH_CONDITION, STATUS FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' AND "
          "TABLE_NAME = 'KK_T'"_qs},
         {u"KK_CK|N > 1|DISABLED"_qs}},
        {"public synonym",
         {u"SCOTT|CREATE TABLE KS_A (ID NUMBER)"_qs, u"SCOTT|CREATE TABLE KS_B (ID NUMBER)"_qs,
          u"SYSTEMX|CREATE PUBLIC SYNONYM KPS FOR SCOTT.KS_A"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 60, u"PUBLIC"_qs, u"KPS"_qs); },
         [](TvnObjectEditor *e) { qobject_cast<TfrmSynonym *>(e)->cmbTableName->setEditText(u"KS_B"_qs); },
         {u"SELECT OWNER || ' ' || TABLE_OWNER || '.' || TABLE_NAME FROM DBA_SYNONYMS WHERE SYNONYM_NAME = "
          "'KPS'"_qs},
         {u"PUBLIC SCOTT.KS_B"_qs},
         "8.1.7.4"},
        {"materialized view log moved to another table",
         {u"SCOTT|CREATE TABLE KM_A (ID NUMBER PRIMARY KEY)"_qs, u"SCOTT|CREATE TABLE KM_B (ID NUMBER PRIMARY KEY)"_qs,
          u"SCOTT|CREATE MATERIALIZED VIEW LOG ON KM_A WITH PRIMARY KEY"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 62, u"SCOTT"_qs, u"KM_A"_qs); },
         [](TvnObjectEditor *e) { qobject_cast<TfrmMViewlog *>(e)->cmbTableName->setEditText(u"KM_B"_qs); },
         {u"SELECT MASTER FROM DBA_MVIEW_LOGS WHERE LOG_OWNER = 'SCOTT' ORDER BY 1"_qs},
         {u"KM_B"_qs},
         "10.2.0.4",
         true,
         // The moved log stands; the run asks whether the log of the boxes
         // is there.
         "call=execute class=select match=\"COUNT(*) FROM DBA_MVIEW_LOGS\" kill=0"},
        // A disabled trigger is replaced, which enables it, and disabled
        // again: cut short between, it must not stay enabled.
        {"disabled trigger",
         {u"SCOTT|CREATE TABLE KT_T (N NUMBER)"_qs,
          u"SCOTT|CREATE TRIGGER KT_TR BEFORE INSERT ON KT_T FOR EACH ROW BEGIN :NEW.N := :NEW.N + 1; END;"_qs,
          u"SCOTT|ALTER TRIGGER KT_TR DISABLE"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 57, u"SCOTT"_qs, u"KT_TR"_qs); },
         [](TvnObjectEditor *e) {
             TvnMemo *body = e->findChild<TvnMemo *>(u"txtBody"_qs);
             body->setText(body->text().replace(u"+ 1"_qs, u"+ 2"_qs));
         },
         {u"SELECT STATUS FROM DBA_TRIGGERS WHERE OWNER = 'SCOTT' AND TRIGGER_NAME = 'KT_TR'"_qs,
          u"SELECT TRIGGER_BODY FROM DBA_TRIGGERS WHERE OWNER = 'SCOTT' AND TRIGGER_NAME = 'KT_TR'"_qs,
          u"!INSERT INTO SCOTT.KT_T VALUES (1)"_qs, u"SELECT TO_CHAR(N) FROM SCOTT.KT_T"_qs,
          u"!ROLLBACK"_qs},
         {u"DISABLED"_qs, u"BEGIN :NEW.N := :NEW.N + 2; END;"_qs, u"1"_qs}},
        // Another grantor's grant on the view: a restore makes no grant in
        // the owner's name beside it.
        {"view granted on by another grantor",
         {u"SCOTT|CREATE TABLE KV_T (ID NUMBER, V VARCHAR2(10))"_qs, u"SCOTT|INSERT INTO KV_T VALUES (0, 'a')"_qs,
          u"SCOTT|INSERT INTO KV_T VALUES (1, 'b')"_qs, u"SCOTT|COMMIT"_qs,
          u"SCOTT|CREATE VIEW KV AS SELECT ID, V FROM KV_T"_qs,
          u"SCOTT|GRANT SELECT ON KV TO HR WITH GRANT OPTION"_qs, u"HR|GRANT SELECT ON SCOTT.KV TO U1"_qs},
         openKillView,
         narrowKillView,
         {u"SELECT GRANTEE || ' ' || PRIVILEGE || ' ' || GRANTOR || ' ' || GRANTABLE FROM DBA_TAB_PRIVS WHERE "
          "OWNER = 'SCOTT' AND TABLE_NAME = 'KV' ORDER BY 1"_qs,
          u"SELECT COUNT(*) FROM SCOTT.KV"_qs},
         {u"HR SELECT SCOTT YES; U1 SELECT HR NO"_qs, u"1"_qs}},
        // Another schema's sequence moved by a DBA: it is not dropped, so a
        // grant made through another user's option keeps its grantor.
        {"sequence granted on by another grantor",
         {u"SYSTEMX|CREATE SEQUENCE HR.KQ START WITH 5 INCREMENT BY 2 CACHE 3"_qs,
          u"HR|SELECT KQ.NEXTVAL FROM DUAL"_qs, u"HR|GRANT SELECT ON KQ TO SCOTT WITH GRANT OPTION"_qs,
          u"SCOTT|GRANT SELECT ON HR.KQ TO U1"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 58, u"HR"_qs, u"KQ"_qs); },
         [](TvnObjectEditor *e) { qobject_cast<TfrmSeq *>(e)->txtLastNo->setText(u"101"_qs); },
         {u"SELECT TO_CHAR(LAST_NUMBER) || ' ' || TO_CHAR(INCREMENT_BY) || ' ' || TO_CHAR(CACHE_SIZE) FROM "
          "DBA_SEQUENCES WHERE SEQUENCE_OWNER = 'HR' AND SEQUENCE_NAME = 'KQ'"_qs,
          u"SELECT GRANTEE || ' ' || PRIVILEGE || ' ' || GRANTOR || ' ' || GRANTABLE FROM DBA_TAB_PRIVS WHERE "
          "OWNER = 'HR' AND TABLE_NAME = 'KQ' ORDER BY 1"_qs},
         {u"101 2 3"_qs, u"SCOTT SELECT HR YES; U1 SELECT SCOTT NO"_qs}},
        // A link that connects with a password, changed where no secret
        // store keeps it: the next open asks for the password rather than
        // sending what stands in for it.
        {"database link without a secret store",
         {u"SYSTEMX|CREATE DATABASE LINK KLP CONNECT TO hr IDENTIFIED BY hr USING 'remote_one'"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 64, u"SYSTEMX"_qs, u"KLP"_qs); },
         [](TvnObjectEditor *e) {
             auto *l = qobject_cast<TfrmDBLink *>(e);
             l->txtUsing->setText(u"remote_two"_qs);
             l->txtPassword->setText(u"hr"_qs);
         },
         {u"SELECT DB_LINK || ' ' || USERNAME || ' ' || HOST FROM DBA_DB_LINKS WHERE OWNER = 'SYSTEMX' ORDER BY 1"_qs},
         {u"KLP HR remote_two"_qs},
         "10.2.0.4",
         false,
         nullptr,
         true,
         "hr"},
        {"role held WITH ADMIN OPTION",
         {u"SYSTEMX|CREATE ROLE KR"_qs, u"SYSTEMX|GRANT KR TO HR WITH ADMIN OPTION"_qs},
         [](TfrmMain *main, TfrmObject *w) -> TvnObjectEditor * {
             return OpenAdmin<TfrmUser>(main, u"TfrmUser"_qs, w, u"HR"_qs);
         },
         [](TvnObjectEditor *e) { clickBox(qobject_cast<TfrmUser *>(e)->fraGrants->chkRole, u"KR"_qs, 1); },
         {u"SELECT GRANTEE || ' ' || GRANTED_ROLE || ' ' || ADMIN_OPTION FROM DBA_ROLE_PRIVS WHERE GRANTED_ROLE = "
          "'KR'"_qs}},
    };
    return cases;
}

// KR1 taken, KR2 and CREATE TABLE given: a REVOKE and two GRANTs.
void swapKillGrants(TfraAdminGrants *grants)
{
    clickBox(grants->chkRole, u"KR1"_qs, 0);
    clickBox(grants->chkRole, u"KR2"_qs, 0);
    clickBox(grants->chkSys, u"CREATE TABLE"_qs, 0);
}

// "Usr 名" with the password "Old pw", CONNECT and KR1 (KR2 made too).
QStringList passwordKillUser()
{
    return {u"SYSTEMX|CREATE ROLE KR1"_qs, u"SYSTEMX|CREATE ROLE KR2"_qs,
            u"SYSTEMX|CREATE USER \"Usr 名\" IDENTIFIED BY \"Old pw\" DEFAULT TABLESPACE USERS"_qs,
            u"SYSTEMX|GRANT CONNECT, KR1 TO \"Usr 名\""_qs};
}

// Its password set to NEWPW, its grants swapped.
void newKillPassword(TvnObjectEditor *e)
{
    auto *u = qobject_cast<TfrmUser *>(e);
    u->txtPassword1->setText(u"NEWPW"_qs);
    u->txtPassword2->setText(u"NEWPW"_qs);
    swapKillGrants(u->fraGrants);
}

// Which of its passwords logs on, `account` of it, its roles and privileges.
QStringList passwordKillState(const QString &account)
{
    return {u"@\"Usr 名\"|Old pw|"_qs, u"@\"Usr 名\"|NEWPW|"_qs, account,
            u"SELECT GRANTED_ROLE || ' ' || ADMIN_OPTION FROM DBA_ROLE_PRIVS WHERE GRANTEE = 'Usr 名' ORDER BY 1"_qs,
            u"SELECT PRIVILEGE FROM DBA_SYS_PRIVS WHERE GRANTEE = 'Usr 名' ORDER BY 1"_qs};
}

// Changes of several statements that drop nothing, each statement at risk
// of being the last: code, a user's and a role's grants.
const QList<KillCase> &journalKillCases()
{
    static const QList<KillCase> cases = {
        // Another schema's package and its body compiled from one text: cut
        // short between the two, the body must not stay invalid unasked.
        {"package and body from one text",
         {u"SCOTT|CREATE PACKAGE \"Pkg 名\" IS FUNCTION F RETURN NUMBER; END;"_qs,
          u"SCOTT|CREATE PACKAGE BODY \"Pkg 名\" IS FUNCTION F RETURN NUMBER IS BEGIN RETURN 1; END; END;"_qs},
         [](TfrmMain *, TfrmObject *w) {
             return dropKillOpen(w, 53, u"SCOTT"_qs, u"Pkg 名"_qs, TvnObjectEditor::pageSource);
         },
         [](TvnObjectEditor *e) {
             e->txtSource->setText(u"CREATE OR REPLACE PACKAGE \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER;\n  FUNCTION G "
                                   "RETURN NUMBER;\nEND;\n/\nCREATE OR REPLACE PACKAGE BODY \"Pkg 名\" IS\n  FUNCTION F "
                                   "RETURN NUMBER IS BEGIN RETURN 2; END;\n  FUNCTION G RETURN NUMBER IS BEGIN RETURN 3; "
                                   "END;\nEND;\n/"_qs);
         },
         {u"SELECT TEXT FROM DBA_SOURCE WHERE OWNER = 'SCOTT' AND NAME = 'Pkg 名' ORDER BY TYPE, LINE"_qs,
          u"SELECT OBJECT_TYPE || ' ' || STATUS FROM DBA_OBJECTS WHERE OWNER = 'SCOTT' AND OBJECT_NAME = 'Pkg 名' "
          "ORDER BY 1"_qs,
          u"SELECT SCOTT.\"Pkg 名\".F FROM DUAL"_qs},
         {u"PACKAGE \"Pkg 名\" IS\n;   FUNCTION F RETURN NUMBER;\n;   FUNCTION G RETURN NUMBER;\n; END;; PACKAGE BODY "
          "\"Pkg 名\" IS\n;   FUNCTION F RETURN NUMBER IS BEGIN RETURN 2; END;\n;   FUNCTION G RETURN NUMBER IS BEGIN "
          "RETURN 3; END;\n; END;"_qs,
          u"PACKAGE BODY VALID; PACKAGE VALID"_qs, u"2"_qs}},
        // A user's account changed with a role taken and a role and a
        // privilege given: cut short after the ALTER, the revoke must not
        // be lost unasked.
        {"user's account, roles and privilege",
         {u"SYSTEMX|CREATE ROLE KR1"_qs, u"SYSTEMX|CREATE ROLE KR2"_qs,
          u"SYSTEMX|CREATE USER \"Usr 名\" IDENTIFIED BY pw DEFAULT TABLESPACE USERS"_qs,
          u"SYSTEMX|GRANT CONNECT, KR1 TO \"Usr 名\""_qs},
         [](TfrmMain *main, TfrmObject *w) -> TvnObjectEditor * {
             return OpenAdmin<TfrmUser>(main, u"TfrmUser"_qs, w, u"Usr 名"_qs);
         },
         [](TvnObjectEditor *e) {
             auto *u = qobject_cast<TfrmUser *>(e);
             u->cmbDefault->setEditText(u"TOOLS"_qs);
             swapKillGrants(u->fraGrants);
         },
         {u"SELECT DEFAULT_TABLESPACE FROM DBA_USERS WHERE USERNAME = 'Usr 名'"_qs,
          u"SELECT GRANTED_ROLE || ' ' || ADMIN_OPTION FROM DBA_ROLE_PRIVS WHERE GRANTEE = 'Usr 名' ORDER BY 1"_qs,
          u"SELECT PRIVILEGE FROM DBA_SYS_PRIVS WHERE GRANTEE = 'Usr 名' ORDER BY 1"_qs},
         {u"TOOLS"_qs, u"CONNECT NO; KR2 NO"_qs, u"CREATE TABLE"_qs}},
        {"role's way in, roles and privilege",
         {u"SYSTEMX|CREATE ROLE KR1"_qs, u"SYSTEMX|CREATE ROLE KR2"_qs, u"SYSTEMX|CREATE ROLE \"Rol 名\""_qs,
          u"SYSTEMX|GRANT KR1 TO \"Rol 名\""_qs},
         [](TfrmMain *main, TfrmObject *w) -> TvnObjectEditor * {
             return OpenAdmin<TfrmRole>(main, u"TfrmRole"_qs, w, u"Rol 名"_qs);
         },
         [](TvnObjectEditor *e) {
             auto *r = qobject_cast<TfrmRole *>(e);
             r->rdoExternally->click();
             swapKillGrants(r->fraGrants);
         },
         {u"SELECT PASSWORD_REQUIRED FROM DBA_ROLES WHERE ROLE = 'Rol 名'"_qs,
          u"SELECT GRANTED_ROLE || ' ' || ADMIN_OPTION FROM DBA_ROLE_PRIVS WHERE GRANTEE = 'Rol 名' ORDER BY 1"_qs,
          u"SELECT PRIVILEGE FROM DBA_SYS_PRIVS WHERE GRANTEE = 'Rol 名' ORDER BY 1"_qs},
         {u"EXTERNAL"_qs, u"KR2 NO"_qs, u"CREATE TABLE"_qs}},
        // A new password with the grants: answered No, the old password
        // comes back from the verifier the dictionary held and logs on
        // again, the new one no longer does.
        {"user's password, roles and privilege",
         passwordKillUser(),
         [](TfrmMain *main, TfrmObject *w) -> TvnObjectEditor * {
             return OpenAdmin<TfrmUser>(main, u"TfrmUser"_qs, w, u"Usr 名"_qs);
         },
         newKillPassword,
         passwordKillState(u"SELECT ACCOUNT_STATUS FROM DBA_USERS WHERE USERNAME = 'Usr 名'"_qs),
         {},
         "10.2.0.4",
         false,
         nullptr,
         true,
         "NEWPW"},
        // The same on its source page, from 11.1 (both verifiers).
        {"user's source page",
         passwordKillUser(),
         [](TfrmMain *main, TfrmObject *w) -> TvnObjectEditor * {
             TvnWindowArgs args;
             args.Name = u"Usr 名"_qs;
             args.Page = TvnObjectEditor::pageSource;
             return qobject_cast<TvnObjectEditor *>(main->OpenWindow(u"TfrmUser"_qs, w, args));
         },
         [](TvnObjectEditor *e) {
             e->txtSource->setText(u"CREATE USER \"Usr 名\"\nIDENTIFIED BY NEWPW\nDEFAULT TABLESPACE TOOLS\n/\n"
                                   "REVOKE KR1 FROM \"Usr 名\"\n/\nGRANT KR2 TO \"Usr 名\"\n/\n"
                                   "GRANT CREATE TABLE TO \"Usr 名\"\n/\n"_qs);
         },
         passwordKillState(u"SELECT DEFAULT_TABLESPACE FROM DBA_USERS WHERE USERNAME = 'Usr 名'"_qs),
         {},
         "11.1.0.7",
         false,
         nullptr,
         true,
         "NEWPW"},
        {"role's password, roles and privilege",
         {u"SYSTEMX|CREATE ROLE KR1"_qs, u"SYSTEMX|CREATE ROLE KR2"_qs,
          u"SYSTEMX|CREATE ROLE \"Rol 名\" IDENTIFIED BY \"Role pw\""_qs, u"SYSTEMX|GRANT KR1 TO \"Rol 名\""_qs,
          u"SYSTEMX|GRANT \"Rol 名\" TO HR"_qs},
         [](TfrmMain *main, TfrmObject *w) -> TvnObjectEditor * {
             return OpenAdmin<TfrmRole>(main, u"TfrmRole"_qs, w, u"Rol 名"_qs);
         },
         [](TvnObjectEditor *e) {
             auto *r = qobject_cast<TfrmRole *>(e);
             r->txtPassword1->setText(u"NEWRPW"_qs);
             r->txtPassword2->setText(u"NEWRPW"_qs);
             swapKillGrants(r->fraGrants);
         },
         {u"@HR|hr|SET ROLE \"Rol 名\" IDENTIFIED BY \"Role pw\""_qs, u"@HR|hr|SET ROLE \"Rol 名\" IDENTIFIED BY NEWRPW"_qs,
          u"SELECT PASSWORD_REQUIRED FROM DBA_ROLES WHERE ROLE = 'Rol 名'"_qs,
          u"SELECT GRANTED_ROLE || ' ' || ADMIN_OPTION FROM DBA_ROLE_PRIVS WHERE GRANTEE = 'Rol 名' ORDER BY 1"_qs,
          u"SELECT PRIVILEGE FROM DBA_SYS_PRIVS WHERE GRANTEE = 'Rol 名' ORDER BY 1"_qs},
         {},
         "11.1.0.7",
         false,
         nullptr,
         true,
         "NEWRPW"},
    };
    return cases;
}

// A user administered by one who may not read SYS.USER$ (from 11.1
// DBA_USERS shows no verifier either): the old password cannot come back,
// and the restore says so.
const KillCase &unreadVerifierKillCase()
{
    static const KillCase c{
        "user's password without its verifier",
        passwordKillUser() + QStringList{u"SYSTEMX|CREATE USER UADM IDENTIFIED BY uadm"_qs,
         u"SYSTEMX|GRANT CREATE SESSION, ALTER USER, GRANT ANY ROLE, GRANT ANY PRIVILEGE, SELECT_CATALOG_ROLE TO "
         "UADM"_qs,
                                    u"SYS|GRANT SELECT ON SYS.TS$ TO UADM"_qs, u"SYS|GRANT SELECT ON SYS.TSQ$ TO UADM"_qs},
        [](TfrmMain *main, TfrmObject *w) -> TvnObjectEditor * {
            return OpenAdmin<TfrmUser>(main, u"TfrmUser"_qs, w, u"Usr 名"_qs);
        },
        newKillPassword,
        passwordKillState(u"SELECT USERNAME FROM DBA_USERS WHERE USERNAME = 'Usr 名'"_qs),
        {},
        "11.1.0.7",
        false,
        nullptr,
        true,
        "NEWPW",
        "uadm/uadm"};
    return c;
}

// The test function of each case of dropKillCases() and
// journalKillCases(), whose one row is the case. A case alone takes a
// minute on a busy machine: each is a function of its own, so that each
// stays well within QtTest's time for a function.
const QList<std::pair<QString, QString>> &dropKillFunctions()
{
    static const QList<std::pair<QString, QString>> functions = {
        {u"aSequenceSurvivesAKillAtEachStatement"_qs, u"sequence"_qs},
        {u"aLinkSurvivesAKillAtEachStatement"_qs, u"database link"_qs},
        {u"aTablespaceSurvivesAKillAtEachStatement"_qs, u"tablespace"_qs},
        {u"aReadOnlyTablespaceSurvivesAKillAtEachStatement"_qs, u"read-only tablespace"_qs},
        {u"aViewWithItsTriggerSurvivesAKillAtEachStatement"_qs, u"view with an INSTEAD OF trigger"_qs},
        {u"aReferencedKeySurvivesAKillAtEachStatement"_qs, u"primary key another table references"_qs},
        {u"anIndexSurvivesAKillAtEachStatement"_qs, u"index"_qs},
        {u"aClusterSurvivesAKillAtEachStatement"_qs, u"cluster with its index"_qs},
        {u"aLogSurvivesAKillAtEachStatement"_qs, u"materialized view log"_qs},
        {u"aSynonymSurvivesAKillAtEachStatement"_qs, u"synonym"_qs},
        {u"aDisabledCheckSurvivesAKillAtEachStatement"_qs, u"disabled check constraint"_qs},
        {u"aPublicSynonymSurvivesAKillAtEachStatement"_qs, u"public synonym"_qs},
        {u"aLogMovedSurvivesAKillAtEachStatement"_qs, u"materialized view log moved to another table"_qs},
        {u"aDisabledTriggerSurvivesAKillAtEachStatement"_qs, u"disabled trigger"_qs},
        {u"aViewOfAnotherGrantorSurvivesAKillAtEachStatement"_qs, u"view granted on by another grantor"_qs},
        {u"aSequenceOfAnotherGrantorSurvivesAKillAtEachStatement"_qs, u"sequence granted on by another grantor"_qs},
        {u"aLinkWithoutSecretStoreSurvivesAKillAtEachStatement"_qs, u"database link without a secret store"_qs},
        {u"anAdminOptionSurvivesAKillAtEachStatement"_qs, u"role held WITH ADMIN OPTION"_qs},
        {u"aPackageAndItsBodySurvivesAKillAtEachStatement"_qs, u"package and body from one text"_qs},
        {u"aUsersAccountSurvivesAKillAtEachStatement"_qs, u"user's account, roles and privilege"_qs},
        {u"aRolesWayInSurvivesAKillAtEachStatement"_qs, u"role's way in, roles and privilege"_qs},
        {u"aUsersPasswordSurvivesAKillAtEachStatement"_qs, u"user's password, roles and privilege"_qs},
        {u"aUsersSourcePageSurvivesAKillAtEachStatement"_qs, u"user's source page"_qs},
        {u"aRolesPasswordSurvivesAKillAtEachStatement"_qs, u"role's password, roles and privilege"_qs},
    };
    return functions;
}

// Cases killed once, at one statement, and answered at the next logon.
const QList<KillCase> &logonKillCases()
{
    static const QList<KillCase> cases = {
        {"mixed-case sequence",
         {u"SCOTT|CREATE SEQUENCE \"Kq\" START WITH 5 INCREMENT BY 2 CACHE 3"_qs,
          u"SCOTT|SELECT \"Kq\".NEXTVAL FROM DUAL"_qs, u"SCOTT|GRANT SELECT ON \"Kq\" TO HR WITH GRANT OPTION"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 58, u"SCOTT"_qs, u"Kq"_qs); },
         // Back to its first value, which only a new sequence gives.
         [](TvnObjectEditor *e) { qobject_cast<TfrmSeq *>(e)->txtLastNo->setText(u"1"_qs); },
         {u"SELECT TO_CHAR(LAST_NUMBER) || ' ' || TO_CHAR(INCREMENT_BY) || ' ' || TO_CHAR(CACHE_SIZE) FROM "
          "DBA_SEQUENCES WHERE SEQUENCE_OWNER = 'SCOTT' AND SEQUENCE_NAME = 'Kq'"_qs,
          u"SELECT GRANTEE || ' ' || PRIVILEGE || ' ' || GRANTABLE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND "
          "TABLE_NAME = 'Kq' ORDER BY 1"_qs}},
        {"table re-creation",
         {u"SCOTT|CREATE TABLE KT (ID NUMBER(8) CONSTRAINT KT_PK PRIMARY KEY, CODE VARCHAR2(12), AMOUNT "
          "NUMBER(9,2) NOT NULL)"_qs,
          u"SCOTT|INSERT INTO KT SELECT LEVEL, 'C' || LEVEL, LEVEL * 10 + 0.5 FROM DUAL CONNECT BY LEVEL <= 7"_qs,
          u"SCOTT|COMMIT"_qs, u"SCOTT|GRANT SELECT ON KT TO HR"_qs},
         [](TfrmMain *, TfrmObject *w) { return dropKillOpen(w, 45, u"SCOTT"_qs, u"KT"_qs); },
         [](TvnObjectEditor *e) {
             // AMOUNT above CODE.
             auto *t = qobject_cast<TfrmTable *>(e);
             t->grdColumn->SetCurrentCell(0, 3);
             t->actColUp->trigger();
         },
         {u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'KT' ORDER BY "
          "COLUMN_ID"_qs,
          u"SELECT COUNT(*) || ' ' || SUM(ID) || ' ' || SUM(AMOUNT) FROM SCOTT.KT"_qs,
          u"SELECT CONSTRAINT_NAME FROM DBA_CONSTRAINTS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'KT' AND "
          "CONSTRAINT_TYPE = 'P'"_qs,
          u"SELECT GRANTEE || ' ' || PRIVILEGE FROM DBA_TAB_PRIVS WHERE OWNER = 'SCOTT' AND TABLE_NAME = 'KT'"_qs,
          u"SELECT TABLE_NAME FROM DBA_TABLES WHERE OWNER = 'SCOTT' AND DROPPED = 'NO' ORDER BY 1"_qs}},
    };
    return cases;
}

// A change that takes the object to another name leaves nothing of the old
// name to load once it is finished: that is all the next open of the old
// name may add to what it tells.
QStringList dropKillTold(const KillCase &c, QStringList told)
{
    if (c.moves)
        told.removeAll(u"定義情報を読み込めませんでした。"_qs);
    return told;
}

const KillCase &dropKillCase(const QString &name)
{
    for (const QList<KillCase> *list : {&dropKillCases(), &journalKillCases(), &logonKillCases()})
        for (const KillCase &c : *list)
            if (QString::fromLatin1(c.name) == name)
                return c;
    if (QString::fromLatin1(unreadVerifierKillCase().name) == name)
        return unreadVerifierKillCase();
    throw std::runtime_error("no such case");
}

// Answers the real message boxes: the button named `answer` ("Yes", "No",
// "Cancel") of a question, OK of the rest; keeps their texts.
struct RealBoxAnswers
{
    QString answer;
    QStringList told;
    QTimer timer;
    QPointer<QDialog> last;
    explicit RealBoxAnswers(const QString &button) : answer(button)
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || d == last)
                return;
            // The logon's wait on a busy machine asks nothing: the logon
            // goes on under it.
            if (qobject_cast<TfrmLogonWait *>(d))
                return;
            auto *message = d->findChild<QLabel *>(u"Message"_qs);
            if (!message) {
                // Not a message box (the logon dialog after a failed logon).
                told << u"(dialog %1)"_qs.arg(d->objectName());
                d->reject();
                return;
            }
            last = d;
            // The box holds long Japanese lines together with word joiners.
            told << message->text().remove(QChar(0x2060));
            auto *button = d->findChild<QPushButton *>(d->findChild<QPushButton *>(u"Yes"_qs) ? answer : u"OK"_qs);
            if (!button)
                button = d->findChild<QPushButton *>(u"OK"_qs);
            button->click();
        });
        timer.start();
    }
};

void createKillDatabase(ControlFn sim, const std::string &alias, const KillCase &c)
{
    Control(sim, "instance.create alias=" + alias + " profile=" + c.profile);
    for (const char *sql : {"CREATE USER scott IDENTIFIED BY tiger", "GRANT CONNECT, RESOURCE, CREATE VIEW TO scott",
                            "CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx",
                            "CREATE USER hr IDENTIFIED BY hr", "GRANT CONNECT TO hr"})
        Exec(sim, alias, "SYS", sql);
    Exec(sim, alias, "SYS", "CREATE USER U1 IDENTIFIED BY p");
    // The control line quotes the statement: its own quotes are escaped.
    for (const QString &f : c.fixture)
        Exec(sim, alias, f.section(u'|', 0, 0).toStdString(),
             f.section(u'|', 1).replace(u"\""_qs, u"\\\""_qs).toStdString());
}

void dropKillOptions()
{
    Settings().Option = TvnOption{};
    Settings().Option.ShowDDL = false;
    Settings().Option.CloseDDL = true;
    Settings().ScriptOption = TScriptOption{};
    // Scripts written for files and the DDL shown leave out where objects
    // lie; what makes an object again never does.
    Settings().Option.ShowStorageSource = false;
    Settings().ScriptOption.Pct = Settings().ScriptOption.Trn = Settings().ScriptOption.Tablespace =
        Settings().ScriptOption.Storage = Settings().ScriptOption.CacheLog = false;
}

// Makes the change and compiles it, every question answered Yes; the run
// either ends or is killed.
void dropKillChange(TfrmMain *main, const QString &alias, const KillCase &c, ControlFn sim, const QString &rule)
{
    TfrmObject *w = dropKillLogon(main, c, alias);
    TvnObjectEditor *e = c.open(main, w);
    if (!e)
        qFatal("the editor of the case did not open");
    c.change(e);
    e->SetChanged(true);
    RecordedMessages answers;
    answers.button = IDYES;
    // A statement that fails stops the run here, and says why.
    WhenExecWindowStopped([](TfrmDDLExec *x) {
        qWarning("the change stopped: %s", qPrintable(x->LogLines().join(u'\n')));
        x->Finished = true;
        x->close();
    });
    if (!rule.isEmpty())
        Control(sim, "fault.add " + rule.toStdString());
    e->actCompile->trigger();
    TfrmDDLExec::WaitForAll();
}

[[noreturn]] void runDropKillChild(const QString &task)
{
    const QStringList parts = task.split(u'\t');
    const KillCase &c = dropKillCase(parts.value(0));
    auto store = std::make_unique<MemorySecretStore>();
    store->setUnavailable(c.noSecretStore);
    SetDefaultSecretStore(std::move(store));
    ControlFn sim = LoadSimulator();
    if (parts.value(2) == DropKillTemplate) {
        createKillDatabase(sim, parts.value(1).toStdString(), c);
        std::_Exit(0);
    }
    RegisterAdminWindows();
    RegisterObjectEditors();
    dropKillOptions();
    std::unique_ptr<TfrmMain> main = QuietMain();
    // Never shown: what a change runs does not hang on its paints, which
    // cost a kill's run more than its statements.
    dropKillChange(main.get(), parts.value(1), c, sim, parts.value(2));
    std::_Exit(0);
}

// QtTest 6.4 times a test function from the last end of one that its
// watchdog's thread saw. That thread wakes at each end and must run before
// the next function begins; on a busy machine it does not get there in that
// moment, and the time runs on across functions. Called between two (in a
// _data function), this waits until the thread has run and waits again.
void letTheWatchdogSeeTheEnd()
{
    const QDir tasks(u"/proc/self/task"_qs);
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + u"/comm"_qs));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "QtTest Watchdog")
            continue;
        // Woken by the end, it is runnable ("R") until it waits again.
        auto state = [&] {
            QFile stat(tasks.filePath(task + u"/stat"_qs));
            const QByteArray line = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
            const qsizetype name = line.lastIndexOf(')');
            return name >= 0 && name + 2 < line.size() ? line.at(name + 2) : '?';
        };
        while (state() == 'R')
            QThread::yieldCurrentThread();
        return;
    }
}

} // namespace

class TestDropKill : public QObject
{
    Q_OBJECT
public:
    TestDropKill() { killtest::RunChildIfAsked(DropKillChild, runDropKillChild); }

private slots:
    void initTestCase();
    void cleanup();
    void everyKillCaseHasAFunction();
    void aSequenceSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aSequenceSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aLinkSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aLinkSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aTablespaceSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aTablespaceSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aReadOnlyTablespaceSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aReadOnlyTablespaceSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aViewWithItsTriggerSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aViewWithItsTriggerSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aReferencedKeySurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aReferencedKeySurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void anIndexSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void anIndexSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aClusterSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aClusterSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aLogSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aLogSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aSynonymSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aSynonymSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aDisabledCheckSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aDisabledCheckSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aPublicSynonymSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aPublicSynonymSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aLogMovedSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aLogMovedSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aDisabledTriggerSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aDisabledTriggerSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aViewOfAnotherGrantorSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aViewOfAnotherGrantorSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aSequenceOfAnotherGrantorSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aSequenceOfAnotherGrantorSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aLinkWithoutSecretStoreSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aLinkWithoutSecretStoreSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void anAdminOptionSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void anAdminOptionSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aPackageAndItsBodySurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aPackageAndItsBodySurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aUsersAccountSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aUsersAccountSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aRolesWayInSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aRolesWayInSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aUsersPasswordSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aUsersPasswordSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aUsersSourcePageSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aUsersSourcePageSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aRolesPasswordSurvivesAKillAtEachStatement_data() { killCaseRow(); }
    void aRolesPasswordSurvivesAKillAtEachStatement() { everyStatementOfTheChangeSurvivesAKill(); }
    void aMoveFinishedAfterAKillIsNotAskedAgain();
    void theNextLogonAnswersAChangeCutShort_data();
    void theNextLogonAnswersAChangeCutShort();
    void aLogonWithoutTheRightTellsAndKeepsTheJournal();
    void aLogonToAServerWithoutJournalAsksNothing();
    void aChangeStillRunningIsNotOfferedForRecovery_data();
    void aChangeStillRunningIsNotOfferedForRecovery();
    void aPackageCutShortIsAnsweredAtItsBodysOpen_data();
    void aPackageCutShortIsAnsweredAtItsBodysOpen();
    void aPasswordWithoutItsVerifierIsSaidNotToComeBack();

private:
    // The object as a run without a kill leaves it, and as it was: a
    // database whose run ended, and a fresh one.
    struct References
    {
        QString ended;
        QStringList after;
        QStringList before;
    };
    const References &references(const KillCase &c);
    // The row of the running test function: its case.
    void killCaseRow();
    // The case of the row killed by the fault rule before each statement of
    // its change in turn, each kill answered Yes and No at the next open.
    void everyStatementOfTheChangeSurvivesAKill();
    // The case's database under `alias`, as its fixture leaves it: a copy of
    // the case's template, which a child makes once. Made anew for each run,
    // it cost most of the run, mostly waiting for the disk.
    void copyKillDatabase(const KillCase &c, const QString &alias);
    // The run of the change on a copy of the case's database under `alias`:
    // true when the rule killed it.
    bool killedAt(const KillCase &c, const QString &alias, const QString &rule);
    // What a kill left under `alias`, again under `copy`: the database's
    // files as the killed process left them (its lock file tells that it is
    // gone) and the journals of its changes. A kill at one instant leaves
    // the same each time: one kill serves both answers.
    void copyKilledState(const QString &alias, const QString &copy);
    // The program started anew: a main window that logs on from its command
    // line ("/U=user/password@alias") at its first paint, its real message
    // boxes answered `answer`. What the user was told.
    QStringList logonAfterKill(const QString &alias, const QString &answer, const QString &user = u"systemx/manager"_qs);
    QStringList stateOf(const KillCase &c, const QString &alias);
    // The next open after a kill: what the user is told; `answer` to the
    // question.
    QStringList openAfterKill(const KillCase &c, const QString &alias, int answer);
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    QHash<QString, References> m_references;
    // The alias of each case's template.
    QHash<QString, QString> m_templates;
    int runs = 0;
};

void TestDropKill::initTestCase()
{
    main = StartAdminTest(sim, "DROPKILLBASE");
    RegisterObjectEditors();
    dropKillOptions();
}

void TestDropKill::cleanup()
{
    closeAllWindows(main.get());
}

const TestDropKill::References &TestDropKill::references(const KillCase &c)
{
    const QString name = QString::fromLatin1(c.name);
    if (!m_references.contains(name)) {
        References r;
        r.ended = u"DKREF"_qs + QString::number(++runs);
        if (killedAt(c, r.ended, QString()))
            qWarning("the run without a fault was killed: %s", c.name);
        r.after = stateOf(c, r.ended);
        const QString fresh = u"DKNEW"_qs + QString::number(++runs);
        copyKillDatabase(c, fresh);
        r.before = stateOf(c, fresh);
        m_references.insert(name, r);
    }
    return m_references[name];
}

void TestDropKill::copyKillDatabase(const KillCase &c, const QString &alias)
{
    const QString name = QString::fromLatin1(c.name);
    const QString folder = qEnvironmentVariable("VARNOLT_SIM_DIR") + u'/';
    if (!m_templates.contains(name)) {
        const QString made = u"DKT"_qs + QString::number(++runs);
        killtest::ChildKilled(DropKillChild, u"tst_dropkill"_qs, name + u'\t' + made + u'\t' + DropKillTemplate,
                              180000, DropKillTemplate);
        if (QFileInfo(folder + made.toLower() + u".db"_qs).size() == 0)
            throw std::runtime_error("the database of the case was not made: " + name.toStdString());
        m_templates.insert(name, made.toLower());
    }
    // The child ended: its file and log, copied together, are the database
    // as it committed it; the index of the log is made again at the open.
    for (const QString &suffix : {u".db"_qs, u".db-wal"_qs, u".db.seq"_qs}) {
        const QString from = folder + m_templates[name] + suffix, to = folder + alias.toLower() + suffix;
        QFile::remove(to);
        if (QFile::exists(from) && !QFile::copy(from, to))
            throw std::runtime_error("the database of the case could not be copied to " + to.toStdString());
    }
}

void TestDropKill::copyKilledState(const QString &alias, const QString &copy)
{
    const QString folder = qEnvironmentVariable("VARNOLT_SIM_DIR") + u'/';
    for (const QString &suffix : {u".db"_qs, u".db-wal"_qs, u".db.seq"_qs, u".db.lck"_qs}) {
        const QString from = folder + alias.toLower() + suffix, to = folder + copy.toLower() + suffix;
        QFile::remove(to);
        if (QFile::exists(from) && !QFile::copy(from, to))
            throw std::runtime_error("what the kill left could not be copied to " + to.toStdString());
    }
    // The killed run's secret store went with it: the copy keeps the marks
    // of its passwords, as the journal read back does.
    for (TvnRecoveryJob job : RecoveryJournalsOf(alias)) {
        job.Server = copy;
        QSaveFile file(RecoveryJournalPath(copy, job.Kind, job.Owner, job.Name));
        QStringList secrets;
        if (!file.open(QIODevice::WriteOnly) || file.write(RecoveryJournalText(job, &secrets)) < 0 || !file.commit())
            throw std::runtime_error("the journal of the kill could not be copied");
    }
}

bool TestDropKill::killedAt(const KillCase &c, const QString &alias, const QString &rule)
{
    copyKillDatabase(c, alias);
    return killtest::ChildKilled(DropKillChild, u"tst_dropkill"_qs,
                                 QString::fromLatin1(c.name) + u'\t' + alias + u'\t' + rule, 180000, rule);
}

QStringList TestDropKill::stateOf(const KillCase &c, const QString &alias)
{
    TfrmObject *dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, alias);
    QStringList out;
    // A query of a table the kill left missing answers with its error; a
    // query marked "!" is run, not read.
    for (const QString &q : c.state) {
        if (q.startsWith(u'@')) {
            QString result = u"ok"_qs;
            try {
                TfrmObject *w =
                    TfrmObject::Create(main.get(), 0, q.section(u'|', 1, 1), q.mid(1).section(u'|', 0, 0), alias);
                try {
                    if (!q.section(u'|', 2).isEmpty())
                        w->ExecSQL(q.section(u'|', 2));
                } catch (const std::exception &e) {
                    result = QString::fromUtf8(e.what()).section(u':', 0, 0).trimmed();
                }
                delete w->parentWidget();
            } catch (const std::exception &e) {
                result = QString::fromUtf8(e.what()).section(u':', 0, 0).trimmed();
            }
            out << result;
            continue;
        }
        try {
            if (q.startsWith(u'!'))
                dba->ExecSQL(q.mid(1));
            else
                out << rowsOf(dba, q).join(u"; "_qs);
        } catch (const std::exception &e) {
            out << QString::fromUtf8(e.what()).trimmed();
        }
    }
    return out;
}

QStringList TestDropKill::openAfterKill(const KillCase &c, const QString &alias, int answer)
{
    TfrmObject *w = dropKillLogon(main.get(), c, alias);
    actiontest::Answers answers;
    answers.questionButton = answer;
    // Every password asked for is given.
    actiontest::InputAnswers passwords;
    if (c.password)
        for (int i = 0; i < 4; ++i)
            passwords.queue << actiontest::InputAnswers::Answer{QString::fromLatin1(c.password), {}};
    c.open(main.get(), w);
    const QStringList told = dropKillTold(c, answers.texts());
    closeAllWindows(main.get());
    return told;
}

void TestDropKill::everyKillCaseHasAFunction()
{
    QStringList named, all;
    for (const auto &[function, name] : dropKillFunctions()) {
        named << name;
        QVERIFY2(metaObject()->indexOfSlot(qPrintable(function + u"()"_qs)) >= 0, qPrintable(function));
    }
    for (const QList<KillCase> *list : {&dropKillCases(), &journalKillCases()})
        for (const KillCase &c : *list)
            all << QString::fromLatin1(c.name);
    named.sort();
    all.sort();
    QCOMPARE(named, all);
}

// Killed between the drop of the log and its creation on the other table,
// finished at the next open: the journal goes with the change, although
// the old table has no log left to show.
void TestDropKill::aMoveFinishedAfterAKillIsNotAskedAgain()
{
    const KillCase &c = dropKillCase(u"materialized view log moved to another table"_qs);
    const QString alias = u"DKMOVE"_qs;
    // The owner's schema is set first; the drop is the second statement.
    QVERIFY(killedAt(c, alias, killtest::KillBeforeStatement(2, u"ddl,dml,plsql"_qs)));
    QVERIFY(ReadRecoveryJournal(alias, 62, u"SCOTT"_qs, u"KM_A"_qs));
    const QStringList told = openAfterKill(c, alias, IDYES);
    QVERIFY2(told.size() >= 2 && told[0].contains(u"サーバーにはこのオブジェクトがありません。"_qs) &&
                 told[1] == u"変更を最後まで実行しました。"_qs,
             qPrintable(told.join(u" / "_qs)));
    QCOMPARE(stateOf(c, alias), c.finished);
    QVERIFY(!ReadRecoveryJournal(alias, 62, u"SCOTT"_qs, u"KM_A"_qs));
}

void TestDropKill::killCaseRow()
{
    letTheWatchdogSeeTheEnd();
    QTest::addColumn<QString>("name");
    const QString function = QString::fromLatin1(QTest::currentTestFunction());
    for (const auto &[f, name] : dropKillFunctions())
        if (f == function)
            QTest::newRow(qPrintable(name)) << name;
}

void TestDropKill::everyStatementOfTheChangeSurvivesAKill()
{
    QFETCH(QString, name);
    const KillCase &c = dropKillCase(name);
    // The two states a kill may leave after the next open: the object as it
    // was, and as a run without a kill makes it.
    const References &ref = references(c);
    const QStringList &after = ref.after;
    const QStringList &before = ref.before;
    if (!c.finished.isEmpty())
        QCOMPARE(after, c.finished);
    QVERIFY2(after != before, qPrintable(after.join(u'\n')));
    QVERIFY2(openAfterKill(c, ref.ended, IDYES).isEmpty(), "a run to its end leaves nothing to recover");

    int killed = 0;
    // Killed by `rule` (or not killed at all): what the kill left answered
    // Yes, and a copy of it answered No; what each next open tells and
    // leaves. Whether a kill came.
    auto killAndAnswer = [&](const QString &rule) -> bool {
        const QString alias = u"DK"_qs + QString::number(++runs);
        if (!killedAt(c, alias, rule)) {
            const QStringList told = openAfterKill(c, alias, IDYES);
            const QStringList state = stateOf(c, alias);
            const QString at = u"%1, not killed: %2\n%3"_qs.arg(rule, told.join(u" / "_qs), state.join(u'\n'));
            [&] {
                QVERIFY2(told.isEmpty(), qPrintable(at));
                QVERIFY2(state == after, qPrintable(at));
            }();
            return false;
        }
        ++killed;
        const QString copy = alias + u"B"_qs;
        copyKilledState(alias, copy);
        for (const auto &[where, answer] : {std::pair{alias, IDYES}, std::pair{copy, IDNO}}) {
            const QStringList told = openAfterKill(c, where, answer);
            const QStringList state = stateOf(c, where);
            const QString at = u"%1, answer %2: %3\n%4"_qs.arg(rule)
                                   .arg(answer == IDYES ? u"Yes"_qs : u"No"_qs)
                                   .arg(told.join(u" / "_qs), state.join(u'\n'));
            [&] {
                // Asked, and told what the server held and what was done.
                QVERIFY2(told.size() == 2, qPrintable(at));
                QVERIFY2(told[0].contains(u"変更が途中で止まっています"_qs) && told[0].contains(u"サーバーには"_qs),
                         qPrintable(at));
                // A restore that made the object again may say what that means.
                QVERIFY2(answer == IDYES ? told[1] == u"変更を最後まで実行しました。"_qs
                                         : told[1].startsWith(u"変更前の定義に戻しました。"_qs) &&
                                               !told[1].contains(u"付与し直していません"_qs),
                         qPrintable(at));
                QVERIFY2(state == (answer == IDYES ? after : before), qPrintable(at));
                // Nothing is asked again.
                QVERIFY2(openAfterKill(c, where, IDYES).isEmpty(), qPrintable(at));
            }();
            if (QTest::currentTestFailed())
                break;
        }
        return true;
    };
    for (int instant = 0;; ++instant) {
        QVERIFY2(instant < 40, "the run never ended");
        const bool wasKilled = killAndAnswer(killtest::KillBeforeStatement(instant, u"ddl,dml,plsql"_qs));
        if (QTest::currentTestFailed())
            return;
        if (!wasKilled)
            break;
    }
    if (c.afterLast) {
        QVERIFY2(killAndAnswer(QString::fromLatin1(c.afterLast)), c.afterLast);
        if (QTest::currentTestFailed())
            return;
    }
    // Killed before each statement of the change, at least the drop and
    // what follows it.
    QVERIFY2(killed >= 2, qPrintable(QString::number(killed)));
}

QStringList TestDropKill::logonAfterKill(const QString &alias, const QString &answer, const QString &user)
{
    TfrmMain::Options o;
    o.FirstPaintLogon = false;
    o.UseSettings = false;
    auto started = std::make_unique<TfrmMain>(ParseCommandLine({u"/U="_qs + user + u'@' + alias}), o);
    started->show();
    RealBoxAnswers answers(answer);
    // The logon's wait shows at once, as on a busy machine: the answers
    // are the same whether it shows or not.
    const int showAfter = std::exchange(TfrmLogonWait::ShowAfterMsec(), 0);
    started->FormPaint();
    TfrmLogonWait::ShowAfterMsec() = showAfter;
    QStringList told = answers.told;
    if (started->ConnectionWindows().size() != 1)
        told << u"(no logon)"_qs;
    closeAllWindows(started.get());
    return told;
}

void TestDropKill::theNextLogonAnswersAChangeCutShort_data()
{
    letTheWatchdogSeeTheEnd();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("answer");
    // The object as the question names it, and what the server holds.
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("holds");
    const QString sequence = u"mixed-case sequence"_qs;
    const QString beforeCreate = u"call=execute match=\"CREATE SEQUENCE\" kill=0"_qs;
    const QString missing = u"サーバーにはこのオブジェクトがありません。"_qs;
    const QString dba = u"systemx/manager"_qs;
    QTest::newRow("sequence dropped, Yes") << sequence << beforeCreate << dba << u"Yes"_qs << u"SCOTT.\"Kq\""_qs
                                           << missing;
    QTest::newRow("sequence dropped, No") << sequence << beforeCreate << dba << u"No"_qs << u"SCOTT.\"Kq\""_qs
                                          << missing;
    QTest::newRow("sequence dropped, No by its owner")
        << sequence << beforeCreate << u"scott/tiger"_qs << u"No"_qs << u"SCOTT.\"Kq\""_qs << missing;
    QTest::newRow("sequence dropped, Later") << sequence << beforeCreate << dba << u"Cancel"_qs
                                             << u"SCOTT.\"Kq\""_qs << missing;
    QTest::newRow("tablespace dropped, Yes")
        << u"tablespace"_qs << u"call=execute match=\"CREATE TABLESPACE\" kill=0"_qs << dba << u"Yes"_qs
        << u"KTS"_qs << missing;
    // No identity: the dictionary's constraint view tells the key missing.
    QTest::newRow("keys dropped, No") << u"primary key another table references"_qs
                                      << u"call=execute match=\"ADD CONSTRAINT\" kill=0"_qs << dba << u"No"_qs
                                      << u"SCOTT.KC_PK"_qs << missing;
    // Cut short after the ALTER USER: the revoke is asked about, not lost.
    const QString user = u"user's account, roles and privilege"_qs;
    const QString beforeRevoke = u"call=execute class=ddl match=\"REVOKE\" kill=0"_qs;
    const QString original = u"サーバーには変更前のオブジェクトが残っています。"_qs;
    QTest::newRow("user altered, Yes") << user << beforeRevoke << dba << u"Yes"_qs << u"\"Usr 名\""_qs << original;
    QTest::newRow("user altered, No") << user << beforeRevoke << dba << u"No"_qs << u"\"Usr 名\""_qs << original;
    const QString swap = u"call=execute match=\"RENAME TO KT\" kill=0"_qs;
    const QString copyHolds = u"表 SCOTT.KT はなく、行は全て表 SCOTT."_qs;
    QTest::newRow("table swap cut short, Yes") << u"table re-creation"_qs << swap << dba << u"Yes"_qs
                                               << u"表 SCOTT.KT"_qs << copyHolds;
    QTest::newRow("table swap cut short, No") << u"table re-creation"_qs << swap << dba << u"No"_qs
                                              << u"表 SCOTT.KT"_qs << copyHolds;
}

void TestDropKill::theNextLogonAnswersAChangeCutShort()
{
    QFETCH(QString, name);
    QFETCH(QString, rule);
    QFETCH(QString, user);
    QFETCH(QString, answer);
    QFETCH(QString, object);
    QFETCH(QString, holds);
    const KillCase &c = dropKillCase(name);
    const References &ref = references(c);
    const bool table = name == u"table re-creation"_qs;
    const QString alias = u"DKL"_qs + QString::number(++runs);
    QVERIFY(killedAt(c, alias, rule));
    const QStringList cut = stateOf(c, alias);
    QVERIFY2(cut != ref.before && cut != ref.after, qPrintable(cut.join(u'\n')));

    const QStringList told = logonAfterKill(alias, answer, user);
    const QStringList state = stateOf(c, alias);
    const QString at = told.join(u" / "_qs) + u"\n"_qs + state.join(u'\n');
    QVERIFY2(!told.isEmpty() && told[0].contains(object) && told[0].contains(holds), qPrintable(at));
    QVERIFY2(told[0].contains(table ? u"作り直しが途中で止まっています"_qs : u"の変更が途中で止まっています"_qs),
             qPrintable(at));
    if (answer == u"Yes"_qs) {
        QVERIFY2(told.size() == 2, qPrintable(at));
        QVERIFY2(told[1].contains(table ? u"作り直しを最後まで行いました"_qs : u"変更を最後まで実行しました"_qs),
                 qPrintable(at));
        QVERIFY2(state == ref.after, qPrintable(at));
    } else if (answer == u"No"_qs && !table) {
        QVERIFY2(told.size() == 2 && told[1] == u"変更前の定義に戻しました。"_qs, qPrintable(at));
        QVERIFY2(state == ref.before, qPrintable(at));
    } else {
        // Nothing done: the server as the kill left it, the journal kept
        // for the object's open, which asks and finishes.
        QVERIFY2(told.size() == 1, qPrintable(at));
        QVERIFY2(state == cut, qPrintable(at));
        const QStringList opened = openAfterKill(c, alias, IDYES);
        QVERIFY2(opened.size() == 2, qPrintable(opened.join(u" / "_qs)));
        QVERIFY2(stateOf(c, alias) == ref.after, qPrintable(stateOf(c, alias).join(u'\n')));
    }
    // Answered once: the next start asks nothing.
    QVERIFY2(logonAfterKill(alias, u"Yes"_qs).isEmpty(), qPrintable(at));
}

void TestDropKill::aLogonWithoutTheRightTellsAndKeepsTheJournal()
{
    const KillCase &c = dropKillCase(u"mixed-case sequence"_qs);
    const References &ref = references(c);
    const QString alias = u"DKL"_qs + QString::number(++runs);
    QVERIFY(killedAt(c, alias, u"call=execute match=\"CREATE SEQUENCE\" kill=0"_qs));
    const QStringList cut = stateOf(c, alias);
    // HR may not look at SCOTT's sequence, nor make it again.
    const QStringList told = logonAfterKill(alias, u"Yes"_qs, u"hr/hr"_qs);
    QVERIFY2(told.size() == 1, qPrintable(told.join(u" / "_qs)));
    QVERIFY2(told[0].contains(u"SCOTT.\"Kq\""_qs) && told[0].contains(u"所有者でも DBA でもない"_qs) &&
                 told[0].contains(u"記録は残してあります"_qs) && !told[0].contains(u"サーバーには"_qs),
             qPrintable(told[0]));
    QCOMPARE(stateOf(c, alias), cut);
    // A DBA's logon then finds it.
    const QStringList asked = logonAfterKill(alias, u"Yes"_qs);
    QVERIFY2(asked.size() == 2 && asked[1] == u"変更を最後まで実行しました。"_qs, qPrintable(asked.join(u" / "_qs)));
    QCOMPARE(stateOf(c, alias), ref.after);
}

void TestDropKill::aLogonToAServerWithoutJournalAsksNothing()
{
    const KillCase &c = dropKillCase(u"mixed-case sequence"_qs);
    const References &ref = references(c);
    const QString cutShort = u"DKL"_qs + QString::number(++runs);
    QVERIFY(killedAt(c, cutShort, u"call=execute match=\"CREATE SEQUENCE\" kill=0"_qs));
    QCOMPARE(RecoveryJournalsOf(cutShort).size(), 1);
    // Another server, whose name begins alike: nothing asked there, and the
    // journal of the first is left alone.
    const QString other = cutShort + u"X"_qs;
    copyKillDatabase(c, other);
    QCOMPARE(logonAfterKill(other, u"No"_qs), QStringList());
    QCOMPARE(RecoveryJournalsOf(other).size(), 0);
    QCOMPARE(RecoveryJournalsOf(cutShort).size(), 1);
    QCOMPARE(logonAfterKill(cutShort, u"No"_qs).size(), 2);
    QCOMPARE(stateOf(c, cutShort), ref.before);
    QCOMPARE(RecoveryJournalsOf(cutShort).size(), 0);
}

void TestDropKill::aChangeStillRunningIsNotOfferedForRecovery_data()
{
    letTheWatchdogSeeTheEnd();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("fault");
    QTest::newRow("sequence, its CREATE refused")
        << u"mixed-case sequence"_qs << u"call=execute match=\"CREATE SEQUENCE\" code=1031"_qs;
    QTest::newRow("table, the row copy refused")
        << u"table re-creation"_qs << u"call=execute match=\"INSERT INTO SCOTT.KT$\" code=1031"_qs;
}

void TestDropKill::aChangeStillRunningIsNotOfferedForRecovery()
{
    // A run stopped at an error waits for the user with its journal on
    // disk: a logon meanwhile, or the object's open on another connection,
    // finds the change running, not cut short.
    QFETCH(QString, name);
    QFETCH(QString, fault);
    const KillCase &c = dropKillCase(name);
    const References &ref = references(c);
    const QString alias = u"DKL"_qs + QString::number(++runs);
    auto journals = [&alias] { return RecoveryJournalsOf(alias).size() + RecreateJournalsOf(alias).size(); };
    copyKillDatabase(c, alias);
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, alias);
    TvnObjectEditor *e = c.open(main.get(), w);
    QVERIFY(e);
    c.change(e);
    e->SetChanged(true);
    // Whatever the logon might ask would come here too.
    RecordedMessages answers;
    answers.button = IDYES;
    qsizetype journalsMeanwhile = -1;
    QStringList toldMeanwhile, openedMeanwhile;
    WhenExecWindowStopped([&](TfrmDDLExec *x) {
        journalsMeanwhile = journals();
        const qsizetype asked = answers.texts.size();
        toldMeanwhile = logonAfterKill(alias, u"Yes"_qs);
        toldMeanwhile += answers.texts.mid(asked);
        const qsizetype opened = answers.texts.size();
        c.open(main.get(), TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, alias));
        openedMeanwhile = answers.texts.mid(opened).filter(u"途中で止ま"_qs);
        x->Finished = true;
        x->close();
    });
    Control(sim, "fault.add " + fault.toStdString());
    e->actCompile->trigger();
    TfrmDDLExec::WaitForAll();
    QCOMPARE(journalsMeanwhile, qsizetype(1));
    QCOMPARE(toldMeanwhile, QStringList());
    QCOMPARE(openedMeanwhile, QStringList());
    // The run's own end put the object back and took its journal along.
    QCOMPARE(stateOf(c, alias), ref.before);
    QCOMPARE(journals(), qsizetype(0));
}

void TestDropKill::aPackageCutShortIsAnsweredAtItsBodysOpen_data()
{
    letTheWatchdogSeeTheEnd();
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << int(IDYES);
    QTest::newRow("No") << int(IDNO);
}

void TestDropKill::aPackageCutShortIsAnsweredAtItsBodysOpen()
{
    // Killed between the package and the body of one text: the body's own
    // window asks about the change its declared part's window made.
    QFETCH(int, answer);
    const KillCase &c = dropKillCase(u"package and body from one text"_qs);
    const References &ref = references(c);
    const QString alias = u"DKB"_qs + QString::number(++runs);
    QVERIFY(killedAt(c, alias, u"call=execute class=ddl match=\"CREATE OR REPLACE PACKAGE BODY\" kill=0"_qs));
    const QStringList cut = stateOf(c, alias);
    QVERIFY2(cut != ref.before && cut != ref.after && cut.value(1).contains(u"PACKAGE BODY INVALID"_qs),
             qPrintable(cut.join(u'\n')));
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, alias);
    actiontest::Answers answers;
    answers.questionButton = answer;
    QVERIFY(dropKillOpen(w, 54, u"SCOTT"_qs, u"Pkg 名"_qs, TvnObjectEditor::pageSource));
    const QStringList told = answers.texts();
    closeAllWindows(main.get());
    const QString at = told.join(u" / "_qs);
    QVERIFY2(told.size() == 2 && told[0].startsWith(u"PACKAGE SCOTT.\"Pkg 名\" の変更が途中で止まっています"_qs),
             qPrintable(at));
    QVERIFY2(told[1] == (answer == IDYES ? u"変更を最後まで実行しました。"_qs : u"変更前の定義に戻しました。"_qs),
             qPrintable(at));
    QCOMPARE(stateOf(c, alias), answer == IDYES ? ref.after : ref.before);
    QVERIFY2(openAfterKill(c, alias, IDYES).isEmpty(), qPrintable(at));
}

void TestDropKill::aPasswordWithoutItsVerifierIsSaidNotToComeBack()
{
    const KillCase &c = unreadVerifierKillCase();
    const References &ref = references(c);
    const QString alias = u"DKV"_qs + QString::number(++runs);
    // Killed after the new password, before the roles are swapped.
    QVERIFY(killedAt(c, alias, u"call=execute class=ddl match=\"REVOKE\" kill=0"_qs));
    const QStringList cut = stateOf(c, alias);
    QVERIFY2(cut.mid(0, 2) == ref.after.mid(0, 2) && cut.mid(0, 2) != ref.before.mid(0, 2),
             qPrintable(cut.join(u'\n')));
    const QStringList told = openAfterKill(c, alias, IDNO);
    const QStringList state = stateOf(c, alias);
    const QString at = told.join(u" / "_qs) + u"\n"_qs + state.join(u'\n');
    // The grants come back; the password does not, and the user is told.
    QVERIFY2(told.size() == 2 && told[1].startsWith(u"変更前の定義に戻しました。"_qs) &&
                 told[1].contains(PasswordUndoNote()),
             qPrintable(at));
    QCOMPARE(state.mid(2), ref.before.mid(2));
    QCOMPARE(state.mid(0, 2), ref.after.mid(0, 2));
    QVERIFY2(openAfterKill(c, alias, IDYES).isEmpty(), qPrintable(at));
}

QTEST_MAIN(TestDropKill)
#include "tst_dropkill.moc"
