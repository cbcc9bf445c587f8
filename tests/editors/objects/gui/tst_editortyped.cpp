// What the user typed is kept when another session changed the object
// between the editor's load and its compile: the reload that shows the
// server's state puts every text it replaces (a trigger's body, its
// condition, a table's comment) on the clipboard, byte for byte, and the
// message names each. The other session is the home's sqlplus in a process
// of its own; the clipboard is read by another process on the same (virtual)
// display; a third session reads what the server holds.
#include "../../../main/gui/actionfixture.h"
#include "../../editorwindow.h"
#include "../../othersession.h"
#include "../../virtualdisplay.h"

#include "controls/vnstdctl.h"
#include "editors/objects/fseq.h"
#include "editors/objects/ftrigger.h"
#include "editors/tables/findex.h"
#include "editors/tables/fconst.h"
#include "editors/tables/ftable.h"
#include "main/fmain.h"
#include "sqltext/vnmemo.h"

#include <QtTest>

#include <functional>

using namespace vn;
using namespace maintest;
using namespace editortest;

namespace
{

// A database in a file, which the other process opens too.
const char *const TypedAlias = "TYPED";
const char *const ClipboardReader = "VN_TEST_TYPED_CLIPBOARD_READER";

// About 2,000 characters of a body as a user types it: Japanese, emoji,
// CR LF line ends, a tab.
QString typedBody()
{
    QString body = u"BEGIN\r\n"_qs;
    for (int i = 1; i <= 30; ++i)
        body += u"  -- 行 %1: 注文の合計を確かめる 🧾✨\tcheck\r\n"_qs.arg(i, 2, 10, QLatin1Char('0'));
    return body + u"  :NEW.N := 10 + NVL(:NEW.N, 0);\r\nEND;"_qs;
}

struct TypedCase
{
    const char *name;
    // Made before the editor opens, "user|statement".
    QStringList fixture;
    int kind;
    QString object;
    // The user's typing on the open editor.
    std::function<void(TvnObjectEditor *)> type;
    // What the clipboard must hold and what the message names.
    QString clipboard;
    QString named;
    // The other session's statements.
    QString other;
    // What the third session reads afterwards, and what the window shows
    // after the reload (its text of the field the user typed in).
    QString query;
    QStringList after;
    std::function<QString(TvnObjectEditor *)> shown;
};

const QStringList triggerFixture{u"HR|CREATE TABLE TT (N NUMBER)"_qs,
                                 u"HR|CREATE TRIGGER DTR BEFORE INSERT ON TT FOR EACH ROW BEGIN :NEW.N := 1; END;"_qs};
const QString triggerReplaced =
    u"CREATE OR REPLACE TRIGGER DTR BEFORE INSERT ON TT FOR EACH ROW BEGIN :NEW.N := 2; END;\n/"_qs;
const QString triggerState =
    u"SELECT NVL(WHEN_CLAUSE, '-'), TRIGGER_BODY FROM DBA_TRIGGERS WHERE OWNER = 'HR' AND TRIGGER_NAME = 'DTR'"_qs;

TfrmTrigger *trigger(TvnObjectEditor *e)
{
    return qobject_cast<TfrmTrigger *>(e);
}

QList<TypedCase> typedCases()
{
    return {
        {"trigger's body",
         triggerFixture,
         57,
         u"DTR"_qs,
         [](TvnObjectEditor *e) { trigger(e)->txtBody->setText(typedBody()); },
         typedBody(),
         u"編集中の本文は"_qs,
         triggerReplaced,
         triggerState,
         {u"-|BEGIN :NEW.N := 2; END;"_qs},
         [](TvnObjectEditor *e) { return trigger(e)->txtBody->text(); }},
        {"trigger's condition and body",
         triggerFixture,
         57,
         u"DTR"_qs,
         [](TvnObjectEditor *e) {
             trigger(e)->txtWhen->setText(u"NEW.N IS NULL OR NEW.N < 0"_qs);
             trigger(e)->txtBody->setText(typedBody());
         },
         u"-- 制限\nNEW.N IS NULL OR NEW.N < 0\n-- 本文\n"_qs + typedBody(),
         u"編集中の制限、本文は"_qs,
         triggerReplaced,
         triggerState,
         {u"-|BEGIN :NEW.N := 2; END;"_qs},
         [](TvnObjectEditor *e) { return trigger(e)->txtWhen->text() + u'|' + trigger(e)->txtBody->text(); }},
        {"table's comment",
         {u"HR|CREATE TABLE TC (ID NUMBER)"_qs},
         45,
         u"TC"_qs,
         [](TvnObjectEditor *e) {
             qobject_cast<TfrmTable *>(e)->txtComment->setText(u"注文の見出し ✨\tタブ"_qs);
             e->OnChange();
         },
         u"注文の見出し ✨\tタブ"_qs,
         u"編集中のコメントは"_qs,
         u"ALTER TABLE TC ADD (X NUMBER);"_qs,
         u"SELECT COLUMN_NAME FROM DBA_TAB_COLUMNS WHERE OWNER = 'HR' AND TABLE_NAME = 'TC' ORDER BY COLUMN_ID"_qs,
         {u"ID"_qs, u"X"_qs},
         [](TvnObjectEditor *e) { return qobject_cast<TfrmTable *>(e)->txtComment->text(); }},
    };
}

} // namespace

class TestEditorTyped : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void typedTextsGoToTheClipboardWhole_data();
    void typedTextsGoToTheClipboardWhole();
    void nothingTypedLeavesTheClipboardAlone();

private:
    TvnObjectEditor *openAsDba(int kind, const QString &name)
    {
        TfrmObject *w = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QLatin1String(TypedAlias));
        return qobject_cast<TvnObjectEditor *>(w->OpenEditor(kind, u"HR"_qs, name, 0, false, 0));
    }
    void otherSession(const QString &statements)
    {
        const QString out = othersession::RunSqlPlus(u"hr/hr@"_qs + QLatin1String(TypedAlias), statements);
        QVERIFY2(othersession::RanCleanly(out), qPrintable(out));
    }
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    TfrmObject *reader = nullptr;
};

void TestEditorTyped::initTestCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    Control(sim, std::string("instance.create alias=") + TypedAlias + " profile=10.2.0.4");
    for (const char *s : {"CREATE USER systemx IDENTIFIED BY manager", "GRANT CONNECT, DBA TO systemx",
                          "CREATE USER hr IDENTIFIED BY hr", "GRANT CONNECT, RESOURCE TO hr"})
        Exec(sim, TypedAlias, "SYS", s);
    RegisterTableEditor();
    RegisterIndexEditors();
    RegisterConstraintEditor();
    RegisterObjectEditors();
    main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
}

void TestEditorTyped::init()
{
    Settings().Option = TvnOption{};
    Settings().Option.ShowDDL = false;
    Settings().ScriptOption = TScriptOption{};
    reader = TfrmObject::Create(main.get(), 0, u"manager"_qs, u"systemx"_qs, QLatin1String(TypedAlias));
}

void TestEditorTyped::cleanup()
{
    closeAllWindows(main.get());
    for (const char *s : {"DROP TABLE TT PURGE", "DROP TABLE TC PURGE"})
        ExecQuietly(sim, TypedAlias, "HR", s);
}

void TestEditorTyped::typedTextsGoToTheClipboardWhole_data()
{
    QTest::addColumn<int>("index");
    const QList<TypedCase> cases = typedCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(cases[i].name) << i;
}

void TestEditorTyped::typedTextsGoToTheClipboardWhole()
{
    QFETCH(int, index);
    const TypedCase c = typedCases()[index];
    for (const QString &f : c.fixture)
        Exec(sim, TypedAlias, f.section(u'|', 0, 0).toStdString(), f.section(u'|', 1).toStdString());
    TvnObjectEditor *e = openAsDba(c.kind, c.object);
    QVERIFY(e);
    QVERIFY(e->IsPageActive(e->tabDefine));
    QGuiApplication::clipboard()->setText(u"before"_qs);
    c.type(e);
    otherSession(c.other);
    if (QTest::currentTestFailed())
        return;
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.size() == 1 && shown[0].contains(c.named + u"クリップボードにコピーしてあります"_qs),
             qPrintable(shown.join(u'\n')));
    if (index == 1)
        QVERIFY(ShootMessageBox(shown[0], MB_OK | MB_ICONWARNING, "tst_editortyped_clipboard.png"));
    // The other session's work stands, and the window shows it.
    QCOMPARE(rowsOf(reader, c.query), c.after);
    QVERIFY(!e->Changed());
    QVERIFY2(!c.shown(e).contains(u"注文"_qs) && !c.shown(e).contains(u"NEW.N IS NULL"_qs), qPrintable(c.shown(e)));
    // What was typed, as another program pastes it.
    QCOMPARE(virtualdisplay::ClipboardOfAnotherProcess(ClipboardReader, "tst_editortyped"), c.clipboard.toUtf8());
}

void TestEditorTyped::nothingTypedLeavesTheClipboardAlone()
{
    // Changed meanwhile with nothing typed but a tick: the reload takes no
    // text of the user's, and the clipboard keeps what the user put there.
    for (const QString &f : triggerFixture)
        Exec(sim, TypedAlias, f.section(u'|', 0, 0).toStdString(), f.section(u'|', 1).toStdString());
    TvnObjectEditor *e = openAsDba(57, u"DTR"_qs);
    QVERIFY(e);
    QGuiApplication::clipboard()->setText(u"the user's own 📋"_qs);
    trigger(e)->chkDelete->setChecked(true);
    otherSession(triggerReplaced);
    if (QTest::currentTestFailed())
        return;
    const QStringList shown = CompileEditor(e);
    QVERIFY2(shown.size() == 1 && shown[0].contains(u"変わったもの: 本文"_qs) && !shown[0].contains(u"クリップボード"_qs),
             qPrintable(shown.join(u'\n')));
    QCOMPARE(virtualdisplay::ClipboardOfAnotherProcess(ClipboardReader, "tst_editortyped"),
             u"the user's own 📋"_qs.toUtf8());
}

VN_QTEST_ON_VIRTUAL_DISPLAY(TestEditorTyped, ClipboardReader)
#include "tst_editortyped.moc"
