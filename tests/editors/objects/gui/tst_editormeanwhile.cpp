// Another session changes the object between an editor's load and its
// compile: the home's sqlplus, in a process of its own over the same
// database file, replaces stored code, a view or a trigger, disables a
// trigger or alters a sequence. The editor, a DBA's window on another
// schema's object named with quotes, says what changed, compiles nothing
// and shows the server's state; a change of what the compile only adds to
// stops nothing. A third session reads what the server holds.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"
#include "../../othersession.h"

#include "controls/vnstdctl.h"
#include "editors/objects/fseq.h"
#include "editors/objects/fsource.h"
#include "editors/objects/ftrigger.h"
#include "editors/objects/fview.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QtTest>

#include <functional>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

// A database in a file, which the other process opens too.
const char *const MeanwhileAlias = "MEANWHILE";

const QString stopped = u"この画面に読み込んだ後でサーバー上で変更されました"_qs;

// One object the other session changes meanwhile.
struct MeanwhileCase
{
    const char *name;
    int kind;
    QString owner, object;
    // Made before the editor opens, "user|statement".
    QStringList fixture;
    // The other session's statements and its user ("user/password").
    QString other;
    QString otherUser;
    // The editor's change and what the message names as changed.
    std::function<void(TvnObjectEditor *)> change;
    QString changed;
    // What the third session reads, and what it must read afterwards: the
    // other session's change, whole.
    QString query;
    QStringList after;
    int page = TvnObjectEditor::pageSource;
    // The field the change types in, whose text the reload must keep aside.
    const char *typed = "txtSource";
};

// A field's text as the user typed it.
QString typedText(TvnObjectEditor *e, const char *field)
{
    QWidget *w = e->findChild<QWidget *>(QString::fromLatin1(field));
    if (auto *memo = qobject_cast<TvnMemo *>(w))
        return memo->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    qFatal("no field %s", field);
    return {};
}

// The text with its first `from` replaced by `to`, as the user edits it.
void editSource(TvnObjectEditor *e, const QString &from, const QString &to)
{
    QString text = e->txtSource->text();
    const qsizetype at = text.indexOf(from);
    if (at < 0)
        qFatal("not in the text: %s", qPrintable(from));
    text.replace(at, from.size(), to);
    e->txtSource->setText(text);
}

// The trigger's body on its definition page, as the user edits it.
void raiseTriggerBody(TvnObjectEditor *e)
{
    TvnMemo *body = e->findChild<TvnMemo *>(u"txtBody"_qs);
    body->setText(body->text().replace(u":NEW.N := "_qs, u":NEW.N := 10 + "_qs));
}

QList<MeanwhileCase> meanwhileCases()
{
    const QString source = u"SELECT TEXT FROM DBA_SOURCE WHERE OWNER = 'HR' AND NAME = :N AND TYPE = :T ORDER BY LINE"_qs;
    return {
        {"procedure",
         51,
         u"HR"_qs,
         u"Proc 名"_qs,
         {u"HR|CREATE PROCEDURE \"Proc 名\" (N OUT NUMBER) IS\nBEGIN\n  N := 1;\nEND;"_qs},
         u"CREATE OR REPLACE PROCEDURE \"Proc 名\" (N OUT NUMBER) IS\nBEGIN\n  N := 2;\nEND;\n/"_qs,
         u"hr/hr"_qs,
         [](TvnObjectEditor *e) { editSource(e, u"N := "_qs, u"N := 10 + "_qs); },
         u"ソース"_qs,
         source,
         {u"PROCEDURE \"Proc 名\" (N OUT NUMBER) IS\n"_qs, u"BEGIN\n"_qs, u"  N := 2;\n"_qs, u"END;"_qs}},
        {"function",
         52,
         u"HR"_qs,
         u"fn x"_qs,
         {u"HR|CREATE FUNCTION \"fn x\" RETURN NUMBER IS\nBEGIN\n  RETURN 1;\nEND;"_qs},
         u"CREATE OR REPLACE FUNCTION \"fn x\" RETURN NUMBER IS\nBEGIN\n  RETURN 2;\nEND;\n/"_qs,
         u"hr/hr"_qs,
         [](TvnObjectEditor *e) { editSource(e, u"  RETURN "_qs, u"  RETURN 10 + "_qs); },
         u"ソース"_qs,
         source,
         {u"FUNCTION \"fn x\" RETURN NUMBER IS\n"_qs, u"BEGIN\n"_qs, u"  RETURN 2;\n"_qs, u"END;"_qs}},
        {"package",
         53,
         u"HR"_qs,
         u"Pkg 名"_qs,
         {u"HR|CREATE PACKAGE \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER;\nEND;"_qs},
         u"CREATE OR REPLACE PACKAGE \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER;\n  FUNCTION G RETURN NUMBER;\nEND;\n/"_qs,
         u"hr/hr"_qs,
         [](TvnObjectEditor *e) {
             editSource(e, u"FUNCTION F RETURN NUMBER;"_qs, u"FUNCTION F RETURN NUMBER;\n  C CONSTANT NUMBER := 1;"_qs);
         },
         u"ソース"_qs,
         source,
         {u"PACKAGE \"Pkg 名\" IS\n"_qs, u"  FUNCTION F RETURN NUMBER;\n"_qs, u"  FUNCTION G RETURN NUMBER;\n"_qs,
          u"END;"_qs}},
        {"package body",
         54,
         u"HR"_qs,
         u"Pkg 名"_qs,
         {u"HR|CREATE PACKAGE \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER;\nEND;"_qs,
          u"HR|CREATE PACKAGE BODY \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER IS BEGIN RETURN 1; END;\nEND;"_qs},
         u"CREATE OR REPLACE PACKAGE BODY \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER IS BEGIN RETURN 2; END;\nEND;\n/"_qs,
         u"hr/hr"_qs,
         [](TvnObjectEditor *e) { editSource(e, u"BEGIN RETURN "_qs, u"BEGIN RETURN 10 + "_qs); },
         u"ソース"_qs,
         source,
         {u"PACKAGE BODY \"Pkg 名\" IS\n"_qs, u"  FUNCTION F RETURN NUMBER IS BEGIN RETURN 2; END;\n"_qs, u"END;"_qs}},
        {"type",
         55,
         u"HR"_qs,
         u"Typ x"_qs,
         {u"HR|CREATE TYPE \"Typ x\" AS OBJECT (A NUMBER)"_qs},
         u"CREATE OR REPLACE TYPE \"Typ x\" AS OBJECT (A NUMBER, B NUMBER)\n/"_qs,
         u"hr/hr"_qs,
         [](TvnObjectEditor *e) { editSource(e, u"(A NUMBER"_qs, u"(A NUMBER, C DATE"_qs); },
         u"ソース"_qs,
         source,
         {u"TYPE \"Typ x\" AS OBJECT (A NUMBER, B NUMBER)"_qs}},
        {"view's source page",
         47,
         u"HR"_qs,
         u"View 名"_qs,
         {u"HR|CREATE TABLE VT (ID NUMBER, V VARCHAR2(10))"_qs, u"HR|CREATE VIEW \"View 名\" AS SELECT ID, V FROM VT"_qs},
         u"CREATE OR REPLACE VIEW \"View 名\" (ID, \"Wert\") AS SELECT ID, V FROM VT WHERE ID > 5;"_qs,
         u"hr/hr"_qs,
         [](TvnObjectEditor *e) { editSource(e, u"SELECT ID,"_qs, u"SELECT ID + 1 ID,"_qs); },
         u"ソース、列"_qs,
         u"SELECT TEXT FROM DBA_VIEWS WHERE OWNER = 'HR' AND VIEW_NAME = :N UNION ALL SELECT COLUMN_NAME FROM "
         "DBA_TAB_COLUMNS WHERE OWNER = 'HR' AND TABLE_NAME = :N"_qs,
         {u"SELECT ID, V FROM VT WHERE ID > 5"_qs, u"ID"_qs, u"Wert"_qs}},
        {"trigger's body",
         57,
         u"HR"_qs,
         u"Trg 名"_qs,
         {u"HR|CREATE TABLE TT (N NUMBER)"_qs,
          u"HR|CREATE TRIGGER \"Trg 名\" BEFORE INSERT ON TT FOR EACH ROW BEGIN :NEW.N := 1; END;"_qs},
         u"CREATE OR REPLACE TRIGGER \"Trg 名\" BEFORE INSERT ON TT FOR EACH ROW BEGIN :NEW.N := 2; END;\n/"_qs,
         u"hr/hr"_qs,
         raiseTriggerBody,
         u"本文"_qs,
         u"SELECT STATUS, TRIGGER_BODY FROM DBA_TRIGGERS WHERE OWNER = 'HR' AND TRIGGER_NAME = :N"_qs,
         {u"ENABLED|BEGIN :NEW.N := 2; END;"_qs},
         TvnObjectEditor::pageDefine,
         "txtBody"},
        // Disabled meanwhile: a body change made from what was loaded would
        // enable it again.
        {"trigger disabled",
         57,
         u"HR"_qs,
         u"Trg 名"_qs,
         {u"HR|CREATE TABLE TT (N NUMBER)"_qs,
          u"HR|CREATE TRIGGER \"Trg 名\" BEFORE INSERT ON TT FOR EACH ROW BEGIN :NEW.N := 1; END;"_qs},
         u"ALTER TRIGGER \"Trg 名\" DISABLE;"_qs,
         u"hr/hr"_qs,
         raiseTriggerBody,
         u"状態"_qs,
         u"SELECT STATUS, TRIGGER_BODY FROM DBA_TRIGGERS WHERE OWNER = 'HR' AND TRIGGER_NAME = :N"_qs,
         {u"DISABLED|BEGIN :NEW.N := 1; END;"_qs},
         TvnObjectEditor::pageDefine,
         "txtBody"},
        {"trigger's WHEN on its source page",
         57,
         u"HR"_qs,
         u"Trg 名"_qs,
         {u"HR|CREATE TABLE TT (N NUMBER)"_qs,
          u"HR|CREATE TRIGGER \"Trg 名\" BEFORE INSERT ON TT FOR EACH ROW BEGIN :NEW.N := 1; END;"_qs},
         u"CREATE OR REPLACE TRIGGER \"Trg 名\" BEFORE INSERT ON TT FOR EACH ROW WHEN (NEW.N IS NULL) BEGIN :NEW.N "
         ":= 1; END;\n/"_qs,
         u"hr/hr"_qs,
         [](TvnObjectEditor *e) { editSource(e, u":NEW.N := "_qs, u":NEW.N := 10 + "_qs); },
         u"起動条件"_qs,
         u"SELECT STATUS, WHEN_CLAUSE, TRIGGER_BODY FROM DBA_TRIGGERS WHERE OWNER = 'HR' AND TRIGGER_NAME = :N"_qs,
         {u"ENABLED|NEW.N IS NULL|BEGIN :NEW.N := 1; END;"_qs}},
        // A move of the last number writes every setting.
        {"sequence moved",
         58,
         u"HR"_qs,
         u"Seq 名"_qs,
         {u"HR|CREATE SEQUENCE \"Seq 名\" START WITH 5 INCREMENT BY 3 NOCACHE"_qs},
         u"ALTER SEQUENCE \"Seq 名\" INCREMENT BY 7;"_qs,
         u"hr/hr"_qs,
         [](TvnObjectEditor *e) { qobject_cast<TfrmSeq *>(e)->txtLastNo->setText(u"100"_qs); },
         u"設定"_qs,
         u"SELECT TO_CHAR(INCREMENT_BY) || ' ' || TO_CHAR(LAST_NUMBER) FROM DBA_SEQUENCES WHERE SEQUENCE_OWNER = "
         "'HR' AND SEQUENCE_NAME = :N"_qs,
         {u"7 5"_qs},
         TvnObjectEditor::pageDefine,
         "txtLastNo"},
    };
}

} // namespace

class TestEditorMeanwhile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aChangeMeanwhileStopsTheCompile_data();
    void aChangeMeanwhileStopsTheCompile();
    void aBodyChangeKeepsTheTriggerDisabledAsTheServerHoldsIt();
    void aMoveAfterTheReloadKeepsTheOtherIncrement();
    void aChangeTheCompileLeavesAloneStopsNothing();
    void aPackageBodyInItsDeclaredPartsTextIsCompared();
    void thePageChangesCompileIsCheckedToo();
    void aCompileOfItsOwnIsNoChangeMeanwhile();
    void theStateIsReadOnEveryRelease_data();
    void theStateIsReadOnEveryRelease();

private:
    void sql(const QString &userAndStatement)
    {
        Exec(sim, MeanwhileAlias, userAndStatement.section(u'|', 0, 0).toStdString(),
             userAndStatement.section(u'|', 1).replace(u"\""_qs, u"\\\""_qs).toStdString());
    }
    // The other process's run; fails the test when it did not go through.
    void otherSession(const QString &user, const QString &statements)
    {
        const QString out = othersession::RunSqlPlus(user + u'@' + QLatin1String(MeanwhileAlias), statements);
        QVERIFY2(othersession::RanCleanly(out), qPrintable(out));
    }
    TvnObjectEditor *openAsDba(int kind, const QString &owner, const QString &name, int page)
    {
        TfrmObject *w = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs,
                                           QString::fromLatin1(MeanwhileAlias));
        return qobject_cast<TvnObjectEditor *>(w->OpenEditor(kind, owner, name, page, false, 0));
    }
    // The third session.
    QStringList third(const QString &query, const QStringList &binds = {})
    {
        return rowsOf(reader, query, binds);
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *reader = nullptr;
};

void TestEditorMeanwhile::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    Control(sim, std::string("instance.create alias=") + MeanwhileAlias + " profile=10.2.0.4");
    for (const char *s : {"CREATE USER scott IDENTIFIED BY tiger", "GRANT CONNECT, RESOURCE TO scott",
                          "CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx",
                          "CREATE USER hr IDENTIFIED BY hr", "GRANT CONNECT, RESOURCE, CREATE VIEW TO hr"})
        Exec(sim, MeanwhileAlias, "SYS", s);
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
}

void TestEditorMeanwhile::init()
{
    Settings().Option = TvnOption{};
    Settings().Option.ShowDDL = false;
    Settings().ScriptOption = TScriptOption{};
    reader = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(MeanwhileAlias));
}

void TestEditorMeanwhile::cleanup()
{
    closeAllWindows(main.get());
    for (const char *s : {"DROP PROCEDURE \"Proc 名\"", "DROP FUNCTION \"fn x\"", "DROP PACKAGE \"Pkg 名\"",
                          "DROP TYPE \"Typ x\"", "DROP VIEW \"View 名\"", "DROP TABLE VT PURGE", "DROP TABLE TT PURGE",
                          "DROP SEQUENCE \"Seq 名\""})
        ExecQuietly(sim, MeanwhileAlias, "HR", QString::fromUtf8(s).replace(u"\""_qs, u"\\\""_qs).toStdString());
}

void TestEditorMeanwhile::aChangeMeanwhileStopsTheCompile_data()
{
    QTest::addColumn<int>("index");
    const QList<MeanwhileCase> cases = meanwhileCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void TestEditorMeanwhile::aChangeMeanwhileStopsTheCompile()
{
    QFETCH(int, index);
    const MeanwhileCase c = meanwhileCases()[index];
    for (const QString &f : c.fixture)
        sql(f);
    TvnObjectEditor *e = openAsDba(c.kind, c.owner, c.object, c.page);
    QVERIFY(e);
    otherSession(c.otherUser, c.other);
    if (QTest::currentTestFailed())
        return;
    const QStringList binds{c.object, KindToObjectType(c.kind)};
    const QStringList meanwhile = third(c.query, binds);
    QCOMPARE(meanwhile, c.after);
    c.change(e);
    e->SetChanged(true);
    const QString typed = typedText(e, c.typed);
    const QStringList shown = CompileEditor(e);
    // Told what changed, and that nothing ran.
    QVERIFY2(shown.size() == 1 && shown[0].contains(stopped) &&
                 shown[0].contains(u"変わったもの: "_qs + c.changed + u'）') &&
                 shown[0].contains(QuoteQualified(c.owner, c.object)),
             qPrintable(shown.join(u'\n')));
    QCOMPARE(third(c.query, binds), c.after);
    // The window shows the server's state now, the user's text kept aside.
    QVERIFY(!e->Changed());
    QVERIFY(typedText(e, c.typed) != typed);
    QVERIFY(shown[0].contains(u"クリップボードにコピーしてあります"_qs));
    QCOMPARE(QGuiApplication::clipboard()->text(), typed);
    // The compile that follows acts on that state.
    c.change(e);
    e->SetChanged(true);
    const QStringList again = CompileEditor(e);
    QVERIFY2(again.filter(stopped).isEmpty(), qPrintable(again.join(u'\n')));
    QVERIFY2(third(c.query, binds) != c.after, qPrintable(third(c.query, binds).join(u'\n')));
}

void TestEditorMeanwhile::aBodyChangeKeepsTheTriggerDisabledAsTheServerHoldsIt()
{
    sql(u"HR|CREATE TABLE TT (N NUMBER)"_qs);
    sql(u"HR|CREATE TRIGGER \"Trg 名\" BEFORE INSERT ON TT FOR EACH ROW BEGIN :NEW.N := 1; END;"_qs);
    auto *e = qobject_cast<TfrmTrigger *>(openAsDba(57, u"HR"_qs, u"Trg 名"_qs, TvnObjectEditor::pageDefine));
    QVERIFY(e);
    otherSession(u"hr/hr"_qs, u"ALTER TRIGGER \"Trg 名\" DISABLE;"_qs);
    e->txtBody->setText(e->txtBody->text().replace(u":= 1"_qs, u":= 3"_qs));
    QVERIFY(CompileEditor(e).value(0).contains(u"変わったもの: 状態"_qs));
    QCOMPARE(e->LoadedStatus(), u"DISABLED"_qs);
    // Made again on what the server holds: the body changes, the trigger
    // stays disabled and does not fire.
    e->txtBody->setText(e->txtBody->text().replace(u":= 1"_qs, u":= 3"_qs));
    QCOMPARE(CompileEditor(e), QStringList{u"コンパイルは正常に終了しました。"_qs});
    QCOMPARE(third(u"SELECT STATUS, TRIGGER_BODY FROM DBA_TRIGGERS WHERE OWNER = 'HR' AND TRIGGER_NAME = 'Trg 名'"_qs),
             QStringList{u"DISABLED|BEGIN :NEW.N := 3; END;"_qs});
    reader->ExecSQL(u"INSERT INTO HR.TT VALUES (NULL)"_qs);
    QCOMPARE(third(u"SELECT NVL(TO_CHAR(N), 'null') FROM HR.TT"_qs), QStringList{u"null"_qs});
    reader->ExecSQL(u"ROLLBACK"_qs);
}

void TestEditorMeanwhile::aMoveAfterTheReloadKeepsTheOtherIncrement()
{
    sql(u"HR|CREATE SEQUENCE \"Seq 名\" START WITH 5 INCREMENT BY 3 NOCACHE"_qs);
    auto *e = qobject_cast<TfrmSeq *>(openAsDba(58, u"HR"_qs, u"Seq 名"_qs, TvnObjectEditor::pageDefine));
    QVERIFY(e);
    otherSession(u"hr/hr"_qs, u"ALTER SEQUENCE \"Seq 名\" INCREMENT BY 7;"_qs);
    e->txtLastNo->setText(u"100"_qs);
    QVERIFY(CompileEditor(e).value(0).contains(u"変わったもの: 設定"_qs));
    QCOMPARE(e->txtInc->text(), u"7"_qs);
    e->txtLastNo->setText(u"100"_qs);
    QCOMPARE(CompileEditor(e), QStringList());
    QCOMPARE(third(u"SELECT TO_CHAR(INCREMENT_BY) || ' ' || TO_CHAR(LAST_NUMBER) FROM DBA_SEQUENCES WHERE "
                   "SEQUENCE_OWNER = 'HR' AND SEQUENCE_NAME = 'Seq 名'"_qs),
             QStringList{u"7 100"_qs});
    QCOMPARE(third(u"SELECT HR.\"Seq 名\".NEXTVAL FROM DUAL"_qs), QStringList{u"100"_qs});
}

void TestEditorMeanwhile::aChangeTheCompileLeavesAloneStopsNothing()
{
    // The cache alone is altered: another session's increment stays.
    sql(u"HR|CREATE SEQUENCE \"Seq 名\" START WITH 5 INCREMENT BY 3 NOCACHE"_qs);
    auto *seq = qobject_cast<TfrmSeq *>(openAsDba(58, u"HR"_qs, u"Seq 名"_qs, TvnObjectEditor::pageDefine));
    QVERIFY(seq);
    otherSession(u"hr/hr"_qs, u"ALTER SEQUENCE \"Seq 名\" INCREMENT BY 7;"_qs);
    seq->txtCache->setText(u"30"_qs);
    QCOMPARE(CompileEditor(seq), QStringList());
    QCOMPARE(third(u"SELECT TO_CHAR(INCREMENT_BY) || ' ' || TO_CHAR(CACHE_SIZE) FROM DBA_SEQUENCES WHERE "
                   "SEQUENCE_OWNER = 'HR' AND SEQUENCE_NAME = 'Seq 名'"_qs),
             QStringList{u"7 30"_qs});
    // A view's comment is changed where it stands, whatever became of its
    // query.
    sql(u"HR|CREATE TABLE VT (ID NUMBER, V VARCHAR2(10))"_qs);
    sql(u"HR|CREATE VIEW \"View 名\" AS SELECT ID, V FROM VT"_qs);
    auto *view = qobject_cast<TfrmView *>(openAsDba(47, u"HR"_qs, u"View 名"_qs, TvnObjectEditor::pageDefine));
    QVERIFY(view);
    otherSession(u"hr/hr"_qs, u"CREATE OR REPLACE VIEW \"View 名\" AS SELECT ID, V FROM VT WHERE ID > 5;"_qs);
    view->txtComment->setText(u"見る"_qs);
    QCOMPARE(CompileEditor(view), QStringList());
    QCOMPARE(third(u"SELECT V.TEXT || ' ' || C.COMMENTS FROM DBA_VIEWS V, DBA_TAB_COMMENTS C WHERE V.OWNER = 'HR' "
                   "AND V.VIEW_NAME = 'View 名' AND C.OWNER = V.OWNER AND C.TABLE_NAME = V.VIEW_NAME"_qs),
             QStringList{u"SELECT ID, V FROM VT WHERE ID > 5 見る"_qs});
}

void TestEditorMeanwhile::aPackageBodyInItsDeclaredPartsTextIsCompared()
{
    sql(u"HR|CREATE PACKAGE \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER;\nEND;"_qs);
    sql(u"HR|CREATE PACKAGE BODY \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER IS BEGIN RETURN 1; END;\nEND;"_qs);
    TvnObjectEditor *e = openAsDba(53, u"HR"_qs, u"Pkg 名"_qs, TvnObjectEditor::pageSource);
    QVERIFY(e);
    otherSession(u"hr/hr"_qs, u"CREATE OR REPLACE PACKAGE BODY \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER IS BEGIN "
                              "RETURN 2; END;\nEND;\n/"_qs);
    // The declared part alone: the body replaced meanwhile is none of its
    // business.
    editSource(e, u"FUNCTION F RETURN NUMBER;"_qs, u"FUNCTION F RETURN NUMBER;\n  C CONSTANT NUMBER := 1;"_qs);
    QCOMPARE(CompileEditor(e), QStringList{u"コンパイルは正常に終了しました。"_qs});
    // With a body after it, the text replaces the body too.
    otherSession(u"hr/hr"_qs, u"CREATE OR REPLACE PACKAGE BODY \"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER IS BEGIN "
                              "RETURN 4; END;\nEND;\n/"_qs);
    e->txtSource->setText(e->txtSource->text() +
                          u"\nCREATE OR REPLACE PACKAGE BODY HR.\"Pkg 名\" IS\n  FUNCTION F RETURN NUMBER IS BEGIN "
                          "RETURN 5; END;\nEND;\n/"_qs);
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.value(0).contains(u"変わったもの: PACKAGE BODY のソース"_qs), qPrintable(shown.join(u'\n')));
    QCOMPARE(third(u"SELECT HR.\"Pkg 名\".F FROM DUAL"_qs), QStringList{u"4"_qs});
}

void TestEditorMeanwhile::thePageChangesCompileIsCheckedToo()
{
    sql(u"HR|CREATE PROCEDURE \"Proc 名\" (N OUT NUMBER) IS\nBEGIN\n  N := 1;\nEND;"_qs);
    auto *e = qobject_cast<TfrmSource *>(openAsDba(51, u"HR"_qs, u"Proc 名"_qs, TvnObjectEditor::pageSource));
    QVERIFY(e);
    otherSession(u"hr/hr"_qs, u"CREATE OR REPLACE PROCEDURE \"Proc 名\" (N OUT NUMBER) IS\nBEGIN\n  N := 2;\nEND;\n/"_qs);
    editSource(e, u"N := 1"_qs, u"N := 3"_qs);
    RecordedMessages answers;
    answers.button = IDYES;
    // Leaving the page asks to compile first.
    e->pagObject->setCurrentWidget(e->tabCross);
    QCOMPARE(answers.texts.size(), 2);
    QVERIFY2(answers.texts[1].contains(u"変わったもの: ソース"_qs), qPrintable(answers.texts.join(u'\n')));
    QCOMPARE(third(u"SELECT TEXT FROM DBA_SOURCE WHERE OWNER = 'HR' AND NAME = 'Proc 名' AND LINE = 3"_qs),
             QStringList{u"  N := 2;\n"_qs});
}

void TestEditorMeanwhile::aCompileOfItsOwnIsNoChangeMeanwhile()
{
    // Two compiles in a row, the first with an error the second mends: the
    // first one's text is the state the second starts from.
    sql(u"HR|CREATE PROCEDURE \"Proc 名\" (N OUT NUMBER) IS\nBEGIN\n  N := 1;\nEND;"_qs);
    auto *e = qobject_cast<TfrmSource *>(openAsDba(51, u"HR"_qs, u"Proc 名"_qs, TvnObjectEditor::pageSource));
    QVERIFY(e);
    editSource(e, u"N := 1"_qs, u"N := NO_SUCH_NAME"_qs);
    QCOMPARE(CompileEditor(e), QStringList{u"コンパイルエラーが発生しました。"_qs});
    editSource(e, u"NO_SUCH_NAME"_qs, u"4"_qs);
    QCOMPARE(CompileEditor(e), QStringList{u"コンパイルは正常に終了しました。"_qs});
    // And a trigger's compile with an error, mended.
    sql(u"HR|CREATE TABLE TT (N NUMBER)"_qs);
    sql(u"HR|CREATE TRIGGER \"Trg 名\" BEFORE INSERT ON TT FOR EACH ROW BEGIN :NEW.N := 1; END;"_qs);
    auto *t = qobject_cast<TfrmTrigger *>(openAsDba(57, u"HR"_qs, u"Trg 名"_qs, TvnObjectEditor::pageDefine));
    QVERIFY(t);
    t->txtBody->setText(t->txtBody->text().replace(u":= 1"_qs, u":= NO_SUCH_NAME"_qs));
    QCOMPARE(CompileEditor(t), QStringList{u"コンパイルエラーが発生しました。"_qs});
    t->txtBody->setText(t->txtBody->text().replace(u"NO_SUCH_NAME"_qs, u"5"_qs));
    QCOMPARE(CompileEditor(t), QStringList{u"コンパイルは正常に終了しました。"_qs});
    QCOMPARE(third(u"SELECT TRIGGER_BODY FROM DBA_TRIGGERS WHERE OWNER = 'HR' AND TRIGGER_NAME = 'Trg 名'"_qs),
             QStringList{u"BEGIN :NEW.N := 5; END;"_qs});
}

void TestEditorMeanwhile::theStateIsReadOnEveryRelease_data()
{
    QTest::addColumn<QString>("profile");
    for (const char *p : {"7.3.4", "8.0.6", "8.1.7", "9.2.0.4", "11.1.0.7"})
        QTest::newRow(p) << QString::fromLatin1(p);
}

void TestEditorMeanwhile::theStateIsReadOnEveryRelease()
{
    // What each editor reads of the state is there on the release: the
    // editors open and compile as before.
    QFETCH(QString, profile);
    const std::string alias = "MW" + profile.toStdString();
    CreateInstance(sim, alias, profile.toStdString());
    Exec(sim, alias, "SYS", "GRANT CREATE VIEW TO scott");
    for (const char *s : {"CREATE TABLE TT (N NUMBER)", "CREATE VIEW \\\"View 名\\\" AS SELECT N FROM SCOTT.TT",
                          "CREATE SEQUENCE \\\"Seq 名\\\"",
                          "CREATE PROCEDURE \\\"Proc 名\\\" IS BEGIN NULL; END;",
                          "CREATE PACKAGE PK IS PROCEDURE P; END;",
                          "CREATE PACKAGE BODY PK IS PROCEDURE P IS BEGIN NULL; END; END;",
                          "CREATE TRIGGER \\\"Trg 名\\\" BEFORE UPDATE OF N ON TT FOR EACH ROW BEGIN NULL; END;"})
        Exec(sim, alias, "SCOTT", s);
    TfrmObject *w = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QString::fromStdString(alias));
    struct
    {
        int kind;
        const char *name;
        int page;
        const char *told;
    } editors[] = {
        {51, "Proc 名", TvnObjectEditor::pageSource, "コンパイルは正常に終了しました。"},
        {53, "PK", TvnObjectEditor::pageSource, "コンパイルは正常に終了しました。"},
        {54, "PK", TvnObjectEditor::pageSource, "コンパイルは正常に終了しました。"},
        {47, "View 名", TvnObjectEditor::pageSource, nullptr},
        {57, "Trg 名", TvnObjectEditor::pageDefine, "コンパイルは正常に終了しました。"},
        {58, "Seq 名", TvnObjectEditor::pageDefine, "変更箇所が見つかりませんでした。"},
    };
    for (const auto &x : editors) {
        RecordedMessages told;
        auto *e = qobject_cast<TvnObjectEditor *>(
            w->OpenEditor(x.kind, u"SCOTT"_qs, QString::fromUtf8(x.name), x.page, false, 0));
        QVERIFY2(e, qPrintable(QString::fromUtf8(x.name) + u": "_qs + told.texts.join(u'\n')));
        e->SetChanged(true);
        e->UpdateActions();
        const QStringList shown = CompileEditor(e);
        QCOMPARE(told.texts, QStringList());
        QVERIFY2(shown == (x.told ? QStringList{QString::fromUtf8(x.told)} : QStringList()),
                 qPrintable(QString::fromUtf8(x.name) + u": "_qs + shown.join(u'\n')));
        QCOMPARE(shown, x.told ? QStringList{QString::fromUtf8(x.told)} : QStringList());
    }
}

QTEST_MAIN(TestEditorMeanwhile)
#include "tst_editormeanwhile.moc"
