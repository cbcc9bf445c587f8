#pragma once

// What the table editor's window tests do alike: type into the column grid,
// run a compile through the execution window, run a script's statements on
// a connection, and be the child process of a kill test.

#include "../../../main/gui/mainfixture.h"

#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "controls/vngrid.h"
#include "editors/objects/fseq.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "sqltext/vnsqlsplit.h"
#include "access/odoraQuery.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <exception>
#include <memory>

namespace tabletest
{

// The table editor and the editors its pages open: indexes, constraints and
// the other objects (triggers, sequences, ...).
inline void registerTableEditors()
{
    vn::RegisterTableEditor();
    vn::RegisterIndexEditors();
    vn::RegisterConstraintEditor();
    vn::RegisterObjectEditors();
}

// The options each case starts from: the DDL runs without showing its text
// first, and its window closes when it ends.
inline void quietDdlOptions()
{
    vn::Settings().Option = vn::TvnOption{};
    vn::Settings().Option.ShowDDL = false;
    vn::Settings().Option.CloseDDL = true;
    vn::Settings().ScriptOption = vn::TScriptOption{};
}

// Types into a cell as the in-place editor hands the text over.
inline void typeCell(vn::TfrmTable *e, int col, int row, const QString &text)
{
    e->grdColumn->SetCurrentCell(col, row);
    e->grdColumn->SetEditText(col, row, text);
}

// Runs the editor's compile; the execution window stops at an error when
// `stop` and runs to its end otherwise, and is closed either way. Returns
// the logs of the runs that stopped at an error.
inline QStringList compileAndClose(vn::TfrmTable *e, bool stop = true)
{
    struct Box : QObject {
        bool stop = true;
        bool eventFilter(QObject *o, QEvent *ev) override
        {
            if (ev->type() == QEvent::Show)
                if (auto *x = qobject_cast<vn::TfrmDDLExec *>(o))
                    x->chkErrorStop->setChecked(stop);
            return false;
        }
    } box;
    box.stop = stop;
    qApp->installEventFilter(&box);
    QStringList failed;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&failed] {
        for (vn::TfrmDDLExec *x : vn::TfrmDDLExec::Windows())
            if (x->btnOK->isEnabled() || x->Finished) {
                if (!x->Finished)
                    failed << x->LogLines().join(u'\n');
                x->Finished = true;
                x->close();
            }
    });
    closer.start();
    e->actCompile->trigger();
    qApp->removeEventFilter(&box);
    return failed;
}

// The child process of a kill test, given its task "alias<TAB>fault
// rule<TAB>more": `create` makes the database in a file (alias, the task's
// fields), the editors are registered, the rule is armed, `change` runs
// (main window, alias); the process then ends, unless the fault ended it.
template <class Create, class Change>
[[noreturn]] void RunKillChild(const QString &task, Create create, Change change)
{
    const QStringList parts = task.split(u'\t');
    vn::SetDefaultSecretStore(std::make_unique<vn::MemorySecretStore>());
    maintest::ControlFn sim = maintest::LoadSimulator();
    create(sim, parts.value(0).toStdString(), parts);
    registerTableEditors();
    quietDdlOptions();
    std::unique_ptr<vn::TfrmMain> main = maintest::QuietMain();
    main->show();
    if (!parts.value(1).isEmpty())
        maintest::Control(sim, "fault.add " + parts.value(1).toStdString());
    change(main.get(), parts.value(0));
    std::_Exit(0);
}

// HR's table of the tests of another session's work: as fixture SQL
// through the control command takes it (double quotes escaped), as SQL
// names it, and as a literal.
inline const QString HrTableEscaped = QStringLiteral("\\\"Tab '1' 名\\\"");
inline const QString HrTableQuoted = QStringLiteral("\"Tab '1' 名\"");
inline const QString HrTableLiteral = QStringLiteral("'Tab ''1'' 名'");

// Each query's rows on the window's connection, fields joined by "|" and
// rows by "; "; a query that fails gives the server's message (an object a
// kill left missing).
inline QStringList StateOf(vn::TfrmObject *w, const QStringList &queries)
{
    QStringList out;
    for (const QString &sql : queries)
        try {
            QStringList rows;
            vn::access::TvnOraQuery *q = w->OpenQueryParams(sql, {});
            for (; !q->Eof(); q->Next()) {
                QStringList fields;
                for (int i = 0; i < q->Fields().Count(); ++i)
                    fields << q->Fields()[i]->AsString();
                rows << fields.join(u'|');
            }
            q->Close();
            out << rows.join(QStringLiteral("; "));
        } catch (const std::exception &e) {
            out << QString::fromUtf8(e.what()).trimmed();
        }
    return out;
}

// Runs a script's statements as the script window cuts them, its SQL*Plus
// lines (SET DEFINE OFF) left to the client; those that fail come back with
// the server's message.
inline QStringList runScript(vn::TfrmObject *w, const QString &text)
{
    QStringList failed;
    for (const vn::TvnScriptStatement &s : vn::SplitSQLScript(text)) {
        if (s.sqlplus)
            continue;
        const QString sql = vn::CleanStatementText(s.text);
        try {
            w->ExecSQL(sql);
        } catch (const std::exception &e) {
            failed << sql + QStringLiteral("\n=> ") + QString::fromUtf8(e.what());
        }
    }
    return failed;
}

} // namespace tabletest
