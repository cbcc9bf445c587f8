#pragma once

// What the table editor's window tests do alike: type into the column grid,
// run a compile through the execution window, and run a script's
// statements on a connection.

#include "common/vnreg.h"
#include "controls/vngrid.h"
#include "editors/objects/fseq.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/ftable.h"
#include "main/fddlexec.h"
#include "main/fobject.h"
#include "sqltext/vnsqlsplit.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>

#include <exception>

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
