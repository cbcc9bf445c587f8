// The grant window against the simulator: the marks of a grantee over
// several objects, the statements the changed marks send and what the
// server holds afterwards (ALL_TAB_PRIVS), the grant option taken away on
// its own, an error in the middle of a run, revoking from the granted list,
// one window per connection; a picture of the window.
#include "actionfixture.h"

#include "controls/vnchklst.h"
#include "main/fgrant.h"

using State = TvnCheckListBox::TCheckBoxState;

// Each slot builds its own database through schema(), so grants made in one slot never reach
// another; the fixture's setUp and tearDown run around every slot.
class TestGrantWindow : public QObject, public ActionFixture
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        setUpCase();
        RegisterGrantWindow();
    }
    void init() { setUp(); }
    void cleanup() { tearDown(); }
    void marksOverTwoObjects();
    void executeSendsOnlyChangedApplicableRows();
    void optionOnlyUncheck();
    void errorMidRunReloads();
    void revokingAnotherUsersGrantIsSkipped();
    void revokeFromTheGrantedList();
    void oneWindowPerConnection();
    void screenshotGrantWindow();

private:
    // SCOTT owns EMP, the view EMP_V and EMP_SEQ and has granted SELECT on EMP to HR; HR owns
    // HR_T1, granted to SCOTT with the grant option, and HR_T2, granted without it, so SCOTT may
    // pass SELECT on only for the first. Returns the database name, used as the logon's server and
    // the journal's alias.
    std::string schema();
    // Selects the schema in the connection window's tree, picks the captions in its list and runs
    // the grant command, then returns the first grant window among the main window's child forms,
    // or nullptr, which callers check.
    TfrmGrant *open(TfrmObject *w, const QStringList &schemaPath, const QStringList &captions);
    // Leaves exactly one grantee selected; a failing QVERIFY2 returns from this helper only, so
    // the caller goes on and fails on later checks.
    static void chooseGrantee(TfrmGrant *g, const QString &name);
    // GRANTEE|PRIVILEGE|GRANTABLE of one object, sorted.
    QStringList privs(TfrmObject *w, const QString &owner, const QString &table);
    // right chooses the grant-option column (SetStateR with SetStateL yields WITH GRANT OPTION
    // below), otherwise the privilege column; one entry per row, where row 0 is ALTER, 4 INSERT, 7
    // SELECT and 8 UPDATE as the statements below show.
    static QList<int> states(TfrmGrant *g, bool right);
};

std::string TestGrantWindow::schema()
{
    const std::string db = newDatabase();
    for (const char *sql : {"CREATE TABLE EMP (ID NUMBER PRIMARY KEY, NAME VARCHAR2(20))",
                            "CREATE VIEW EMP_V AS SELECT ID, NAME FROM EMP",
                            "CREATE SEQUENCE EMP_SEQ", "GRANT SELECT ON EMP TO hr"})
        Exec(sim, db, "SCOTT", sql);
    for (const char *sql : {"CREATE TABLE HR_T1 (ID NUMBER)", "CREATE TABLE HR_T2 (ID NUMBER)",
                            "GRANT SELECT ON HR_T1 TO scott WITH GRANT OPTION",
                            "GRANT SELECT ON HR_T2 TO scott"})
        Exec(sim, db, "HR", sql);
    return db;
}

TfrmGrant *TestGrantWindow::open(TfrmObject *w, const QStringList &schemaPath,
                                 const QStringList &captions)
{
    select(w, schemaPath);
    pick(w, captions);
    w->actGrantExecute();
    for (QWidget *form : main->ChildForms())
        if (auto *g = qobject_cast<TfrmGrant *>(form))
            return g;
    return nullptr;
}

void TestGrantWindow::chooseGrantee(TfrmGrant *g, const QString &name)
{
    QTreeWidgetItem *item = Item(g->lstUser, name);
    QVERIFY2(item, qPrintable(name));
    g->lstUser->clearSelection();
    item->setSelected(true);
}

QStringList TestGrantWindow::privs(TfrmObject *w, const QString &owner, const QString &table)
{
    // rows yields one GRANTEE|PRIVILEGE|GRANTABLE string per row; sorting makes comparisons
    // independent of the server's row order.
    QStringList out = rows(w, u"SELECT GRANTEE, PRIVILEGE, GRANTABLE FROM ALL_TAB_PRIVS WHERE "
                              "TABLE_SCHEMA = '"_qs + owner + u"' AND TABLE_NAME = '"_qs + table +
                              u"'"_qs);
    out.sort();
    return out;
}

QList<int> TestGrantWindow::states(TfrmGrant *g, bool right)
{
    QList<int> out;
    for (int i = 0; i < GrantRowCount; ++i)
        out << (right ? g->chkGrant->GetStateR(i) : g->chkGrant->GetStateL(i));
    return out;
}

// Opens the window on a table and a view at once: rows enabled for either object are enabled, and
// a privilege held on only one of them shows grayed.
void TestGrantWindow::marksOverTwoObjects()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmGrant *g = open(w, {u"SCOTT"_qs}, {u"EMP"_qs, u"EMP_V"_qs});
    QVERIFY(g);
    QCOMPARE(g->windowTitle(), u"権限付与 - SCOTT @ "_qs + QString::fromStdString(db));
    // Users, PUBLIC, then (for a DBA only) roles; the logged-on user's image.
    QVERIFY(Item(g->lstUser, u"PUBLIC"_qs));
    // Each user item carries an integer in Qt::UserRole: 3 for the logged-on user, 2 for another
    // user.
    QCOMPARE(Item(g->lstUser, u"SCOTT"_qs)->data(0, Qt::UserRole).toInt(), 3);
    QCOMPARE(Item(g->lstUser, u"HR"_qs)->data(0, Qt::UserRole).toInt(), 2);
    // The union of the table's and the view's rows is enabled.
    QList<bool> enabled;
    for (int i = 0; i < GrantRowCount; ++i)
        enabled << g->chkGrant->GetEnabledL(i);
    // Rows 2 and 5 apply to neither the table nor the view.
    QCOMPARE(enabled, (QList<bool>{true, true, false, true, true, false, true, true, true}));
    QCOMPARE(Captions(g->lstGrant), QStringList{u"HR"_qs});
    QTreeWidgetItem *granted = g->lstGrant->topLevelItem(0);
    // The privilege column is padded to ten characters: SELECT plus four spaces.
    QCOMPARE(granted->text(1), u"SELECT    "_qs);
    QCOMPARE(granted->text(2), u"NO"_qs);
    QCOMPARE(granted->text(3), u"SCOTT.EMP"_qs);
    // HR holds SELECT on one of the two: grayed.
    chooseGrantee(g, u"HR"_qs);
    QCOMPARE(states(g, false), (QList<int>{0, 0, 0, 0, 0, 0, 0, State::cbGrayed, 0}));
    // HR's SELECT was granted without the option, so the right column is all unchecked.
    QCOMPARE(states(g, true), (QList<int>(GrantRowCount, 0)));
    QVERIFY(!g->Changed());
    QVERIFY(g->actExec->isEnabled());
}

// Only rows whose marks changed, and only for objects the row applies to, become statements: ALTER
// for EMP alone, INSERT for both with the option, while the grayed SELECT sends nothing.
void TestGrantWindow::executeSendsOnlyChangedApplicableRows()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmGrant *g = open(w, {u"SCOTT"_qs}, {u"EMP"_qs, u"EMP_V"_qs});
    QVERIFY(g);
    chooseGrantee(g, u"HR"_qs);
    g->chkGrant->SetStateL(0, State::cbChecked);  // ALTER: the table only
    g->chkGrant->SetStateL(4, State::cbChecked);  // INSERT: both
    g->chkGrant->SetStateR(4, State::cbChecked);
    Control(sim, "journal.clear alias=" + db);
    // Answers the confirmation Yes by default and records every message shown.
    Answers answers;
    g->actExec->trigger();
    QCOMPARE(answers.texts(), (QStringList{u"権限を付与しますか？"_qs, u"権限を付与しました。"_qs}));
    QCOMPARE(Statements(sim, db).filter(QRegularExpression(u"^GRANT "_qs)),
             (QStringList{u"GRANT ALTER ON SCOTT.EMP TO HR"_qs,
                          u"GRANT INSERT ON SCOTT.EMP TO HR WITH GRANT OPTION"_qs,
                          u"GRANT INSERT ON SCOTT.EMP_V TO HR WITH GRANT OPTION"_qs}));
    // The untouched grayed SELECT stayed as it was.
    QCOMPARE(privs(w, u"SCOTT"_qs, u"EMP"_qs),
             (QStringList{u"HR|ALTER|NO"_qs, u"HR|INSERT|YES"_qs, u"HR|SELECT|NO"_qs}));
    QCOMPARE(privs(w, u"SCOTT"_qs, u"EMP_V"_qs), QStringList{u"HR|INSERT|YES"_qs});
    // The marks are read again.
    QCOMPARE(states(g, false), (QList<int>{State::cbGrayed, 0, 0, 0, State::cbChecked, 0, 0,
                                          State::cbGrayed, 0}));
    QCOMPARE(g->lstGrant->topLevelItemCount(), 4);

    // Unchecking revokes; No to the question sends nothing.
    g->chkGrant->SetStateL(4, State::cbUnchecked);
    g->chkGrant->SetStateR(4, State::cbUnchecked);
    answers.questionButton = IDNO;
    Control(sim, "journal.clear alias=" + db);
    g->actExec->trigger();
    // The journal is not emptied between the No and Yes runs, so the exact REVOKE list below also
    // proves the declined run sent none.
    QVERIFY(Statements(sim, db).filter(u"REVOKE"_qs).isEmpty());
    // The marks set before the declined run are still there, so this run sends the two revokes.
    answers.questionButton = IDYES;
    g->actExec->trigger();
    QCOMPARE(Statements(sim, db).filter(u"REVOKE"_qs),
             (QStringList{u"REVOKE INSERT ON SCOTT.EMP FROM HR"_qs,
                          u"REVOKE INSERT ON SCOTT.EMP_V FROM HR"_qs}));
    QCOMPARE(privs(w, u"SCOTT"_qs, u"EMP_V"_qs), QStringList());

    // Without a grantee the run is refused.
    g->lstUser->clearSelection();
    answers.shown.clear();
    // Compile shows the message and throws db::EAbort when no grantee is selected; shown was
    // emptied so that message is the only one.
    QVERIFY_THROWS_EXCEPTION(db::EAbort, g->Compile(nullptr));
    QCOMPARE(answers.texts(), QStringList{u"ユーザーを選択して下さい。"_qs});
}

// Unchecking only the option of a privilege held with it is carried out as a revoke followed by a
// grant without the option, after a confirmation of its own.
void TestGrantWindow::optionOnlyUncheck()
{
    const std::string db = schema();
    Exec(sim, db, "SCOTT", "GRANT UPDATE ON EMP TO hr WITH GRANT OPTION");
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmGrant *g = open(w, {u"SCOTT"_qs}, {u"EMP"_qs});
    QVERIFY(g);
    chooseGrantee(g, u"HR"_qs);
    QCOMPARE(g->chkGrant->GetStateL(8), State::cbChecked);
    QCOMPARE(g->chkGrant->GetStateR(8), State::cbChecked);
    g->chkGrant->SetStateR(8, State::cbUnchecked);
    // Declining the confirmation changes nothing.
    {
        int asked = 0;
        // Says No only to the message mentioning the GRANT option and Yes to every other, counting
        // how often that one was shown.
        ScopedMessageBoxAnswers decline([&](const MessageBoxRequest &r) {
            const bool confirm = r.text.contains(u"GRANT オプション"_qs);
            asked += confirm;
            return MessageBoxAnswer{confirm ? IDNO : IDYES, {}};
        });
        Control(sim, "journal.clear alias=" + db);
        g->actExec->trigger();
        QCOMPARE(asked, 1);
        QVERIFY(Statements(sim, db).filter(u"UPDATE ON"_qs).isEmpty());
        QVERIFY(privs(w, u"SCOTT"_qs, u"EMP"_qs).contains(u"HR|UPDATE|YES"_qs));
    }
    // Agreeing takes the privilege away and gives it back without the option.
    Answers answers;
    Control(sim, "journal.clear alias=" + db);
    g->actExec->trigger();
    // The third message is the completion; the option's confirmation is among the first two.
    QCOMPARE(answers.shown.size(), 3);
    QCOMPARE(answers.shown[2].text, u"権限を付与しました。"_qs);
    QCOMPARE(Statements(sim, db).filter(u"UPDATE ON"_qs),
             (QStringList{u"REVOKE UPDATE ON SCOTT.EMP FROM HR"_qs,
                          u"GRANT UPDATE ON SCOTT.EMP TO HR"_qs}));
    QCOMPARE(privs(w, u"SCOTT"_qs, u"EMP"_qs),
             (QStringList{u"HR|SELECT|NO"_qs, u"HR|UPDATE|NO"_qs}));
    QCOMPARE(g->chkGrant->GetStateL(8), State::cbChecked);
    QCOMPARE(g->chkGrant->GetStateR(8), State::cbUnchecked);
    // Checking the option box alone grants it again.
    g->chkGrant->SetStateR(8, State::cbChecked);
    Control(sim, "journal.clear alias=" + db);
    g->actExec->trigger();
    QCOMPARE(Statements(sim, db).filter(u"UPDATE ON"_qs),
             QStringList{u"GRANT UPDATE ON SCOTT.EMP TO HR WITH GRANT OPTION"_qs});
    QVERIFY(privs(w, u"SCOTT"_qs, u"EMP"_qs).contains(u"HR|UPDATE|YES"_qs));
}

// SYSTEMX gets SELECT on both HR tables through SCOTT: HR_T1's grant succeeds through SCOTT's
// grant option and HR_T2's fails with ORA-01031 (insufficient privileges); the run stops at the
// error and reloads, so the row shows grayed, held on one of the two.
void TestGrantWindow::errorMidRunReloads()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmGrant *g = open(w, {u"HR"_qs}, {u"HR_T1"_qs, u"HR_T2"_qs});
    QVERIFY(g);
    chooseGrantee(g, u"SYSTEMX"_qs);
    QCOMPARE(g->chkGrant->GetStateL(7), State::cbUnchecked);
    g->chkGrant->SetStateL(7, State::cbChecked);
    Answers answers;
    g->actExec->trigger();
    // The first grant landed, the second was refused: the error is shown,
    // no completion, and the marks show what the server holds.
    QCOMPARE(answers.shown.size(), 2);
    QVERIFY2(answers.shown[1].text.contains(u"ORA-01031"_qs), qPrintable(answers.shown[1].text));
    QVERIFY(privs(w, u"HR"_qs, u"HR_T1"_qs).contains(u"SYSTEMX|SELECT|NO"_qs));
    QVERIFY(!privs(w, u"HR"_qs, u"HR_T2"_qs).join(u',').contains(u"SYSTEMX"_qs));
    QCOMPARE(g->chkGrant->GetStateL(7), State::cbGrayed);
    QVERIFY(!g->Changed());
    bool listed = false;
    // The granted list holds SYSTEMX on HR.HR_T1 after the reload.
    for (int i = 0; i < g->lstGrant->topLevelItemCount(); ++i)
        listed = listed || (g->lstGrant->topLevelItem(i)->text(0) == u"SYSTEMX"_qs &&
                            g->lstGrant->topLevelItem(i)->text(3) == u"HR.HR_T1"_qs);
    QVERIFY(listed);
}

// SCOTT unchecks HR's grant of SELECT on HR_T1 to PUBLIC: the REVOKE is sent, the run ends with
// the completion message and no error, and after the reload the mark is checked again since the
// server still holds the grant.
void TestGrantWindow::revokingAnotherUsersGrantIsSkipped()
{
    const std::string db = schema();
    // HR's own grant, which SCOTT sees (PUBLIC is the grantee) but did not make.
    Exec(sim, db, "HR", "GRANT SELECT ON HR_T1 TO PUBLIC");
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmGrant *g = open(w, {u"HR"_qs}, {u"HR_T1"_qs});
    QVERIFY(g);
    chooseGrantee(g, u"PUBLIC"_qs);
    QCOMPARE(g->chkGrant->GetStateL(7), State::cbChecked);
    g->chkGrant->SetStateL(7, State::cbUnchecked);
    Control(sim, "journal.clear alias=" + db);
    Answers answers;
    g->actExec->trigger();
    QCOMPARE(Statements(sim, db).filter(u"REVOKE"_qs),
             QStringList{u"REVOKE SELECT ON HR.HR_T1 FROM PUBLIC"_qs});
    QCOMPARE(answers.texts(), (QStringList{u"権限を付与しますか？"_qs, u"権限を付与しました。"_qs}));
    // HR's grant stands.
    QCOMPARE(g->chkGrant->GetStateL(7), State::cbChecked);
    QVERIFY(privs(w, u"HR"_qs, u"HR_T1"_qs).contains(u"PUBLIC|SELECT|NO"_qs));
}

void TestGrantWindow::revokeFromTheGrantedList()
{
    const std::string db = schema();
    Exec(sim, db, "SCOTT", "GRANT REFERENCES ON EMP TO hr");
    Exec(sim, db, "SCOTT", "GRANT SELECT ON EMP_SEQ TO PUBLIC");
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmGrant *g = open(w, {u"SCOTT"_qs}, {u"EMP"_qs, u"EMP_SEQ"_qs});
    QVERIFY(g);
    // Three granted rows: HR's SELECT and REFERENCES on EMP, PUBLIC's SELECT on EMP_SEQ; the loop
    // selects the REFERENCES row and the PUBLIC row, trimming the padded privilege column.
    QCOMPARE(g->lstGrant->topLevelItemCount(), 3);
    for (int i = 0; i < g->lstGrant->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = g->lstGrant->topLevelItem(i);
        item->setSelected(item->text(1).trimmed() == u"REFERENCES"_qs ||
                          item->text(0) == u"PUBLIC"_qs);
    }
    Answers answers;
    // Ticks the confirmation's CASCADE CONSTRAINTS check box, so both revokes carry the clause,
    // the sequence's included.
    answers.checks[u"CASCADE CONSTRAINTS オプション"_qs] = true;
    Control(sim, "journal.clear alias=" + db);
    g->mnuRevoke->trigger();
    QCOMPARE(answers.texts(), (QStringList{u"オブジェクト権限を取り消しますか？"_qs,
                                            u"権限を取り消しました。"_qs}));
    QCOMPARE(Statements(sim, db).filter(u"REVOKE"_qs),
             (QStringList{u"REVOKE REFERENCES ON SCOTT.EMP FROM HR CASCADE CONSTRAINTS"_qs,
                          u"REVOKE SELECT ON SCOTT.EMP_SEQ FROM PUBLIC CASCADE CONSTRAINTS"_qs}));
    QCOMPARE(privs(w, u"SCOTT"_qs, u"EMP"_qs), QStringList{u"HR|SELECT|NO"_qs});
    QCOMPARE(privs(w, u"SCOTT"_qs, u"EMP_SEQ"_qs), QStringList());
    // Only HR's SELECT on EMP is left.
    QCOMPARE(g->lstGrant->topLevelItemCount(), 1);
}

// A second grant command on the same connection reuses its grant window instead of opening
// another.
void TestGrantWindow::oneWindowPerConnection()
{
    const std::string db = schema();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmGrant *g = open(w, {u"SCOTT"_qs}, {u"EMP"_qs});
    QVERIFY(g);
    pick(w, {u"EMP_V"_qs});
    w->actGrantExecute();
    int windows = 0;
    for (QWidget *form : main->ChildForms())
        windows += qobject_cast<TfrmGrant *>(form) != nullptr;
    QCOMPARE(windows, 1);
    // Coming to the front follows the connection window's selection.
    g->Activate();
    QCOMPARE(g->Objects.size(), 1);
    QCOMPARE(g->Objects[0].Name, u"EMP_V"_qs);
    // No grants exist on EMP_V, so the granted list is empty.
    QCOMPARE(g->lstGrant->topLevelItemCount(), 0);
}

// Writes a picture of the window with HR chosen and an UPDATE held with the option, for a person
// to look at; none of its pixels are checked.
void TestGrantWindow::screenshotGrantWindow()
{
    const std::string db = schema();
    Exec(sim, db, "SCOTT", "GRANT UPDATE ON EMP TO hr WITH GRANT OPTION");
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    TfrmGrant *g = open(w, {u"SCOTT"_qs}, {u"EMP"_qs, u"EMP_V"_qs});
    QVERIFY(g);
    chooseGrantee(g, u"HR"_qs);
    main->resize(900, 640);
    main->show();
    QWidget *frame = g->parentWidget();
    frame->resize(720, 480);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.get()));
    // Runs the event loop for 50 ms more before the frame is grabbed.
    QTest::qWait(50);
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_grantwindow.png");
    QVERIFY(frame->grab().save(path));
    qInfo("grant window written to %s", qPrintable(path));
}

QTEST_MAIN(TestGrantWindow)
#include "tst_grantwindow.moc"
