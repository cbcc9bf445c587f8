// The refresh group editor against the simulator, opened as the object
// list opens it: a group made from the member lists, changed in place, a
// refused change that leaves the group as it was, the refresh of its
// members, the source page, the delete, and a picture.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"

#include "controls/vnstdctl.h"
#include "editors/objects/frefresh.h"
#include "editors/objects/fseq.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QToolButton>
#include <QtTest>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

const char *const FrmrefreshAlias = "QREFGRP1";


QStringList itemsOf(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

class TestFrmRefresh : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void madeChangedAndRefreshed();
    void refusedChangeKeepsTheGroup();
    void sourcePageReplacesTheGroup();
    void deleted();
    void screenshots();

private:
    TfrmObject *logon() { return TfrmObject::Create(main.get(), 0, u"tiger"_qs, u"scott"_qs, QString::fromLatin1(FrmrefreshAlias)); }
    TfrmRefresh *open(TfrmObject *w, const QString &name, int page = 0)
    {
        return qobject_cast<TfrmRefresh *>(w->OpenEditor(63, u"SCOTT"_qs, name, page, false, 0));
    }
    TfrmRefresh *openNew(TfrmObject *w)
    {
        TvnWindowArgs a;
        a.Owner = u"SCOTT"_qs;
        return qobject_cast<TfrmRefresh *>(TvnWindowFactories::Find(u"TfrmRefresh"_qs)->Create(w, a));
    }
    void sql(const std::string &text) { Exec(sim, FrmrefreshAlias, "SCOTT", text); }
    // Members and interval of the group as a second session sees them.
    QStringList held(const QString &group)
    {
        return rowsOf(dba, u"SELECT C.NAME || '@' || R.INTERVAL FROM ALL_REFRESH R, "
                           "ALL_REFRESH_CHILDREN C WHERE R.ROWNER = 'SCOTT' AND R.RNAME = :G AND "
                           "C.ROWNER = R.ROWNER AND C.RNAME = R.RNAME ORDER BY C.NAME"_qs,
                      {group});
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *dba = nullptr;
};

void TestFrmRefresh::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, FrmrefreshAlias, "10.2.0.4");
    CreateSchema(sim, FrmrefreshAlias);
    Exec(sim, FrmrefreshAlias, "SYS", "GRANT CREATE MATERIALIZED VIEW TO scott");
    sql("CREATE TABLE rg_base (id NUMBER PRIMARY KEY)");
    for (const char *m : {"MA", "MB", "MC"})
        sql(std::string("CREATE MATERIALIZED VIEW ") + m +
            " REFRESH COMPLETE ON DEMAND AS SELECT * FROM rg_base");
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(900, 640);
    main->show();
}

void TestFrmRefresh::init()
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    dba = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(FrmrefreshAlias));
}

void TestFrmRefresh::cleanup()
{
    closeAllWindows(main.get());
    try {
        sql("BEGIN DBMS_REFRESH.DESTROY('SCOTT.G'); END;");
    } catch (const std::exception &) {
    }
}

void TestFrmRefresh::madeChangedAndRefreshed()
{
    TfrmObject *w = logon();
    TfrmRefresh *e = openNew(w);
    QVERIFY(e);
    QCOMPARE(e->windowTitle(), u"REFRESH GROUP - 新規"_qs);
    QVERIFY(!e->actUpdate->isEnabled());
    QVERIFY(e->chk1->isChecked());
    QCOMPARE(itemsOf(e->lstSnap), (QStringList{u"SCOTT.MA"_qs, u"SCOTT.MB"_qs, u"SCOTT.MC"_qs}));
    e->txtName->setText(u"G"_qs);
    SelectItems(e->lstSnap, {u"SCOTT.MB"_qs, u"SCOTT.MA"_qs});
    e->btnIns->click();
    QCOMPARE(itemsOf(e->lstChild), (QStringList{u"SCOTT.MA"_qs, u"SCOTT.MB"_qs}));
    QCOMPARE(itemsOf(e->lstSnap), QStringList{u"SCOTT.MC"_qs});
    e->txtStartDate->setText(u"SYSDATE + 1"_qs);
    e->txtNextDate->setText(u"SYSDATE + 1"_qs);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(held(u"G"_qs), (QStringList{u"MA@SYSDATE + 1"_qs, u"MB@SYSDATE + 1"_qs}));
    QCOMPARE(e->windowTitle(), u"REFRESH GROUP - SCOTT.G @ "_qs + w->ServerName());
    // The loaded next date comes back as an expression the server reads.
    QVERIFY2(e->txtStartDate->text().startsWith(u"TO_DATE('"_qs), qPrintable(e->txtStartDate->text()));
    QVERIFY(e->txtStartDate->text().endsWith(u"', 'yyyy/MM/dd hh24:mi:ss')"_qs));
    QCOMPARE(itemsOf(e->lstSnap), QStringList{u"SCOTT.MC"_qs});

    // The members refresh together.
    sql("INSERT INTO rg_base VALUES (1)");
    sql("COMMIT");
    QVERIFY(e->actUpdate->isEnabled());
    {
        RecordedMessages m;
        e->actUpdate->trigger();
        QCOMPARE(m.texts, QStringList{u"最新の情報に更新しました。"_qs});
    }
    QCOMPARE(rowsOf(dba, u"SELECT (SELECT COUNT(*) FROM SCOTT.MA) || (SELECT COUNT(*) FROM "
                         "SCOTT.MB) || (SELECT COUNT(*) FROM SCOTT.MC) FROM DUAL"_qs),
             QStringList{u"110"_qs});

    // Every member out, another in, a new interval: one change in place.
    e->btnDelAll->click();
    QVERIFY(e->lstChild->count() == 0);
    QVERIFY(e->actCompile->isEnabled());
    QVERIFY(!e->actUpdate->isEnabled());
    SelectItems(e->lstSnap, {u"SCOTT.MC"_qs});
    e->btnIns->click();
    e->txtNextDate->setText(u"SYSDATE + 7"_qs);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(held(u"G"_qs), QStringList{u"MC@SYSDATE + 7"_qs});
    QCOMPARE(itemsOf(e->lstChild), QStringList{u"SCOTT.MC"_qs});
}

void TestFrmRefresh::refusedChangeKeepsTheGroup()
{
    sql("BEGIN DBMS_REFRESH.MAKE('SCOTT.G', 'SCOTT.MA, SCOTT.MB', SYSDATE + 1, 'SYSDATE + 1'); "
        "END;");
    TfrmObject *w = logon();
    TfrmRefresh *e = open(w, u"G"_qs);
    QVERIFY(e);
    QCOMPARE(itemsOf(e->lstChild), (QStringList{u"SCOTT.MA"_qs, u"SCOTT.MB"_qs}));
    SelectItems(e->lstChild, {u"SCOTT.MA"_qs});
    e->btnDel->click();
    SelectItems(e->lstSnap, {u"SCOTT.MC"_qs});
    e->btnIns->click();
    // An interval that lies in the past: the server refuses it.
    e->txtNextDate->setText(u"SYSDATE - 1"_qs);
    const QStringList log = CompileEditor(e);
    QVERIFY2(log.join(u'\n').contains(u"ORA-23420"_qs), qPrintable(log.join(u'\n')));
    // Refused before anything moved: nothing had to be made again.
    QVERIFY2(!log.join(u'\n').contains(u"作成し直し"_qs), qPrintable(log.join(u'\n')));
    QCOMPARE(held(u"G"_qs), (QStringList{u"MA@SYSDATE + 1"_qs, u"MB@SYSDATE + 1"_qs}));
    // The edits stay for the user to correct.
    QCOMPARE(itemsOf(e->lstChild), (QStringList{u"SCOTT.MB"_qs, u"SCOTT.MC"_qs}));
    e->txtNextDate->setText(u"SYSDATE + 2"_qs);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(held(u"G"_qs), (QStringList{u"MB@SYSDATE + 2"_qs, u"MC@SYSDATE + 2"_qs}));
}

void TestFrmRefresh::sourcePageReplacesTheGroup()
{
    sql("BEGIN DBMS_REFRESH.MAKE('SCOTT.G', 'SCOTT.MA', NULL, 'SYSDATE + 1'); END;");
    TfrmObject *w = logon();
    TfrmRefresh *e = open(w, u"G"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    const QString source = e->txtSource->text();
    QVERIFY2(source.contains(u"    'SCOTT.MA',\n    NULL,\n    'SYSDATE + 1',"_qs), qPrintable(source));
    // A MAKE that fails after the DESTROY: the group comes back as it was.
    QString bad = source;
    bad.replace(u"'SCOTT.MA'"_qs, u"'SCOTT.NO_SUCH_VIEW'"_qs);
    e->txtSource->setText(bad);
    const QStringList log = CompileEditor(e);
    QVERIFY2(log.join(u'\n').contains(u"ORA-"_qs), qPrintable(log.join(u'\n')));
    QCOMPARE(held(u"G"_qs), QStringList{u"MA@SYSDATE + 1"_qs});
    // A good one replaces it.
    QString good = source;
    good.replace(u"'SCOTT.MA'"_qs, u"'SCOTT.MB, SCOTT.MC'"_qs);
    e->txtSource->setText(good);
    QCOMPARE(CompileEditor(e), QStringList{});
    QCOMPARE(held(u"G"_qs), (QStringList{u"MB@SYSDATE + 1"_qs, u"MC@SYSDATE + 1"_qs}));
}

void TestFrmRefresh::deleted()
{
    sql("BEGIN DBMS_REFRESH.MAKE('SCOTT.G', 'SCOTT.MA', NULL, NULL); END;");
    TfrmObject *w = logon();
    QPointer<TfrmRefresh> e = open(w, u"G"_qs);
    QVERIFY(e);
    actiontest::Answers answers;
    e->actDelete->trigger();
    QCOMPARE(answers.texts(), (QStringList{u"オブジェクトを削除しますか？"_qs,
                                           u"オブジェクトが削除されました。"_qs}));
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM ALL_REFRESH WHERE RNAME = 'G'"_qs),
             QStringList{u"0"_qs});
    // The views outlive their group.
    QCOMPARE(rowsOf(dba, u"SELECT COUNT(*) FROM ALL_MVIEWS WHERE OWNER = 'SCOTT'"_qs),
             QStringList{u"3"_qs});
    QTRY_VERIFY(!e);
}

void TestFrmRefresh::screenshots()
{
    sql("BEGIN DBMS_REFRESH.MAKE('SCOTT.G', 'SCOTT.MA, SCOTT.MB', SYSDATE + 1, 'SYSDATE + 1'); "
        "END;");
    TfrmObject *w = logon();
    TfrmRefresh *e = open(w, u"G"_qs);
    QVERIFY(e);
    QVERIFY(ShootEditor(main.get(), e, "tst_frmrefresh_define.png", 520));
}

QTEST_MAIN(TestFrmRefresh)
#include "tst_frmrefresh.moc"
