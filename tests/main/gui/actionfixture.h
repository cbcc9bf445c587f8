#pragma once

// What the object-action tests share: a fresh database per test with
// SCOTT, HR and SYSTEMX, scripted answers to message boxes and input
// dialogs, script writers that stand in for the editors, and helpers that
// pick list items and read rows back.
#include "objectfixture.h"

#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/fanalyze.h"
#include "main/fddlexec.h"
#include "main/fgrep.h"
#include "main/fmain.h"
#include "main/vnscript.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;
using namespace maintest;

namespace actiontest
{

// Answers every message box: Yes to questions (with the check boxes named
// in `checks` set), OK to the rest; keeps what was shown.
struct Answers
{
    QList<MessageBoxRequest> shown;
    QHash<QString, bool> checks;
    int questionButton = IDYES;
    ScopedMessageBoxAnswers scope{[this](const MessageBoxRequest &r) {
        shown << r;
        MessageBoxAnswer a;
        a.button = r.buttons.front() == IDYES ? questionButton : IDOK;
        for (int i = 0; i < r.checkCaptions.size(); ++i)
            a.checkStates.push_back(checks.value(r.checkCaptions[i], r.checkStates[size_t(i)]));
        return a;
    }};
    QStringList texts() const
    {
        QStringList out;
        for (const MessageBoxRequest &r : shown)
            out << r.text;
        return out;
    }
};

// Answers the input dialogs that open one after the other: each entry sets
// the value (and the check boxes) and presses OK; an empty optional
// presses Cancel. What was asked is kept.
struct InputAnswers
{
    struct Answer
    {
        std::optional<QString> Value;
        QList<bool> Checks;
    };
    QList<Answer> queue;
    QStringList prompts;
    QStringList initial;
    QTimer timer;
    QPointer<QDialog> last;
    // The logs of execution windows a failed statement kept open: closed
    // here so that the paste goes on, kept for the failure message.
    QStringList failedRuns;
    InputAnswers()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            // A run still going (its log repaints) is left alone.
            for (TfrmDDLExec *run : TfrmDDLExec::Windows())
                if (run->isVisible() && (run->Finished || run->btnOK->isEnabled()) &&
                    !QApplication::activeModalWidget()) {
                    failedRuns << run->LogLines().join(u'\n');
                    run->close();
                }
            auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!d || !d->isVisible() || d == last)
                return;
            auto *edit = d->findChild<QLineEdit *>(u"edtValue"_qs);
            if (!edit)
                return;
            last = d;
            if (auto *label = d->findChild<QLabel *>(u"lblPrompt"_qs))
                prompts << label->text();
            initial << edit->text();
            const Answer a = queue.isEmpty() ? Answer{} : queue.takeFirst();
            if (!a.Value) {
                d->findChild<QPushButton *>(u"btnCancel"_qs)->click();
                return;
            }
            edit->setText(*a.Value);
            for (int i = 0; i < a.Checks.size(); ++i)
                if (auto *c = d->findChild<QCheckBox *>(u"Check"_qs + QString::number(i)))
                    c->setChecked(a.Checks[i]);
            d->findChild<QPushButton *>(u"btnOk"_qs)->click();
        });
        timer.start();
    }
};

inline QString qid(const QString &name)
{
    return QuoteIdentifier(name);
}

// Closes what a case left open: DDL runs, editors (their edits dropped
// without a question) and connection windows.
inline void closeAllWindows(TfrmMain *main)
{
    for (TfrmDDLExec *x : TfrmDDLExec::Windows()) {
        x->Finished = true;
        x->close();
    }
    RecordedMessages quiet;
    quiet.button = IDNO;
    for (QWidget *form : main->ChildForms())
        if (auto *e = qobject_cast<TvnForm *>(form))
            e->SetChanged(false);
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    for (QWidget *form : main->ChildForms())
        delete form->parentWidget();
    main->cmbDBName->clear();
}

// The rows of a query on the window's connection, fields joined by "|".
inline QStringList rowsOf(TfrmObject *w, const QString &sql, const QStringList &params = {})
{
    QStringList out;
    access::TvnOraQuery *q = w->OpenQueryParams(sql, params);
    for (; !q->Eof(); q->Next()) {
        QStringList fields;
        for (int i = 0; i < q->Fields().Count(); ++i)
            fields << q->Fields()[i]->AsString();
        out << fields.join(u'|');
    }
    q->Close();
    return out;
}

// The test's script writers: fixed definitions that name the copy as asked
// and keep what stands between CREATE and the name.
inline void writeScript(const QString &cls, const TvnWindowArgs &a, QIODevice &out)
{
    const bool copy = !a.TargetOwner.isEmpty() && !a.TargetName.isEmpty();
    const QString owner = copy ? a.TargetOwner : a.Owner;
    const QString name = copy ? a.TargetName : a.Name;
    const QString on = qid(owner) + u'.' + qid(name);
    QStringList lines;
    if (cls == u"TfrmTable"_qs && a.Name == u"GTT"_qs) {
        lines << u"CREATE GLOBAL TEMPORARY TABLE "_qs + on + u" (ID NUMBER) ON COMMIT PRESERVE ROWS"_qs
              << u"/"_qs;
    } else if (cls == u"TfrmTable"_qs) {
        lines << u"CREATE TABLE "_qs + on + u" ("_qs << u"  ID NUMBER,"_qs << u"  NAME VARCHAR2(20),"_qs
              << u"  CONSTRAINT PK_"_qs + a.Name + u" PRIMARY KEY (ID))"_qs << u"/"_qs;
        if (a.IncludeIndexes)
            lines << u"CREATE UNIQUE INDEX "_qs + qid(owner) + u".IX_"_qs + a.Name + u" ON "_qs + on +
                         u" (NAME)"_qs
                  << u"/"_qs;
    } else if (cls == u"TfrmIndex"_qs) {
        const bool bitmap = a.Name.startsWith(u"BM"_qs);
        lines << u"CREATE "_qs + (bitmap ? u"BITMAP"_qs : u"UNIQUE"_qs) + u" INDEX "_qs + on +
                     (bitmap ? u" ON SCOTT.PT (GRP, NAME)"_qs : u" ON SCOTT.PT (ID, NAME)"_qs)
              << u"/"_qs;
    } else if (cls == u"TfrmSynonym"_qs && a.Owner == u"PUBLIC"_qs) {
        lines << u"CREATE PUBLIC SYNONYM "_qs + qid(name) + u" FOR SCOTT.PT"_qs << u"/"_qs;
    } else if (cls == u"TfrmSource"_qs) {
        lines << u"CREATE OR REPLACE PACKAGE "_qs + on + u" AS"_qs << u"  PROCEDURE RUN;"_qs
              << u"END "_qs + qid(name) + u';' << u"/"_qs;
    } else if (cls == u"TfrmView"_qs) {
        lines << u"CREATE OR REPLACE VIEW "_qs + on +
                     (a.Name == u"PV"_qs ? u" AS SELECT ID, NAME FROM SCOTT.PT"_qs : u" AS SELECT 1 X FROM DUAL"_qs)
              << u"/"_qs;
    }
    WriteScriptLines(out, lines);
}

} // namespace actiontest

using namespace actiontest;

class ActionFixture
{
public:
    void setUpCase();
    void setUp();
    void tearDown();
    // A fresh database with SCOTT, HR and SYSTEMX.
    std::string newDatabase(const char *profile = "10.2.0.4");
    TfrmObject *logon(const QString &user, const QString &pw, const std::string &alias);
    void select(TfrmObject *w, const QStringList &path);
    void pick(TfrmObject *w, const QStringList &captions);
    // The first column of each row, "|"-joined per row for several columns.
    QStringList rows(TfrmObject *w, const QString &sql);
    // Drops the item `caption` under the tree path after the setup, then
    // checks it left the list and `check` finds nothing. In the setup,
    // "SYS:" runs a line as SYS and "!" names a check box of the
    // confirmation to tick.
    void dropOne(const QStringList &setup, const QStringList &path, const QString &caption,
                 const QString &check);
    ControlFn sim = nullptr;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<RecordingFactory> factory;
    int databases = 0;
};

inline void ActionFixture::setUpCase()
{
    PrepareFolders();
    sim = LoadSimulator();
    main = maintest::QuietMain();
}

inline void ActionFixture::setUp()
{
    Settings().Option = TvnOption{};
    Settings().Option.ShowDDL = false;
    Settings().Option.CloseDDL = true;
    Settings().Option.TempDir = QDir::tempPath() + u"/vn-objectactions-"_qs +
                                QString::number(QCoreApplication::applicationPid()) + u'/';
    Settings().ScriptOption = TScriptOption{};
    WorkSpaceList().clear();
    factory = std::make_unique<RecordingFactory>(
        QStringList{u"TfrmTable"_qs, u"TfrmIndex"_qs, u"TfrmView"_qs, u"TfrmSource"_qs,
                    u"TfrmSynonym"_qs},
        writeScript);
}

inline void ActionFixture::tearDown()
{
    for (TfrmObject *form : main->ConnectionWindows())
        delete form->parentWidget();
    for (QWidget *form : main->ChildForms())
        delete form->parentWidget();
    main->cmbDBName->clear();
    factory.reset();
    TvnWindowFactories::SetScriptOptionDialog({});
}

inline std::string ActionFixture::newDatabase(const char *profile)
{
    const std::string alias = "OA" + std::to_string(++databases);
    CreateInstance(sim, alias, profile);
    Exec(sim, alias, "SYS", "CREATE USER hr IDENTIFIED BY hr");
    Exec(sim, alias, "SYS", "GRANT CONNECT, RESOURCE TO hr");
    Exec(sim, alias, "SYS",
         "GRANT CREATE SYNONYM, CREATE VIEW, CREATE DATABASE LINK, CREATE PUBLIC SYNONYM, "
         "DROP PUBLIC SYNONYM TO scott");
    for (const char *user : {"hr", "scott"})
        Exec(sim, alias, "SYS",
             std::string("GRANT SELECT ANY TABLE, CREATE ANY TABLE, CREATE ANY INDEX, "
                         "INSERT ANY TABLE TO ") + user);
    return alias;
}

inline TfrmObject *ActionFixture::logon(const QString &user, const QString &pw, const std::string &alias)
{
    return TfrmObject::Create(main.get(), 0, pw, user, QString::fromStdString(alias));
}

inline void ActionFixture::select(TfrmObject *w, const QStringList &path)
{
    QTreeWidgetItem *node = Node(w->lstTree, path);
    QVERIFY2(node, qPrintable(path.join(u'/')));
    w->lstTree->setCurrentItem(node);
    w->RefreshList(false);
}

inline void ActionFixture::pick(TfrmObject *w, const QStringList &captions)
{
    w->lstObject->clearSelection();
    for (const QString &c : captions) {
        QTreeWidgetItem *item = Item(w->lstObject, c);
        QVERIFY2(item, qPrintable(c + u" not listed: "_qs + Captions(w->lstObject).join(u',')));
        item->setSelected(true);
    }
}

inline QStringList ActionFixture::rows(TfrmObject *w, const QString &sql)
{
    return rowsOf(w, sql);
}

inline void ActionFixture::dropOne(const QStringList &setup, const QStringList &path,
                                   const QString &caption, const QString &check)
{
    const std::string db = newDatabase();
    TfrmObject *w = logon(u"scott"_qs, u"tiger"_qs, db);
    Answers answers;
    for (const QString &sql : setup) {
        if (sql.startsWith(u"SYS:"_qs))
            Exec(sim, db, "SYS", sql.mid(4).toStdString());
        else if (sql.startsWith(u'!'))
            answers.checks[sql.mid(1)] = true;
        else
            w->ExecSQL(sql);
    }
    QVERIFY(!rows(w, check).isEmpty());
    select(w, path);
    pick(w, {caption});
    w->actDeleteExecute();
    QCOMPARE(answers.texts().last(), u"オブジェクトが削除されました。"_qs);
    QVERIFY(!Item(w->lstObject, caption));
    QCOMPARE(rows(w, check), QStringList());
}
