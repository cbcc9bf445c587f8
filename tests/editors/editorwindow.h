#pragma once
// What the editor window tests share: a compile run to its end with the
// messages and the execution log it left, and the pictures of a window.
#include "../main/gui/objectfixture.h"

#include "editors/objects/vnobjedit.h"
#include "main/fddlexec.h"
#include "main/fmain.h"

#include <QListWidget>
#include <QtTest>

#include <memory>

namespace editortest
{

// The editor of `kind` opened from the window `w` on one of its pages, as
// its own class (null when another kind of window came up).
template <class T>
T *OpenEditorAs(vn::TfrmObject *w, int kind, const QString &owner, const QString &name,
                int page = 0)
{
    return qobject_cast<T *>(w->OpenEditor(kind, owner, name, page, false, 0));
}

// Compiles the editor; the execution window's log when it stopped at an
// error, then the messages shown (nothing after a clean run). Questions get
// `answer`.
inline QStringList CompileEditor(vn::TvnObjectEditor *e, int answer = vn::IDOK)
{
    auto log = std::make_shared<QStringList>();
    auto done = std::make_shared<bool>(false);
    maintest::WhenExecWindowStopped([log, done](vn::TfrmDDLExec *x) {
        if (*done)
            return;
        *log = x->LogLines();
        x->Finished = true;
        x->close();
    });
    maintest::RecordedMessages messages;
    messages.button = answer;
    e->actCompile->trigger();
    *done = true;
    return *log + messages.texts;
}

// The window's picture in the test's build folder, at 720 x `height`.
inline bool ShootEditor(vn::TfrmMain *main, QWidget *form, const char *file, int height = 460)
{
    QWidget *frame = form->parentWidget() ? form->parentWidget() : form;
    frame->resize(720, height);
    if (!QTest::qWaitForWindowExposed(main))
        return false;
    QTest::qWait(50);
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/") + QLatin1String(file);
    qInfo("picture written to %s", qPrintable(path));
    return form->grab().save(path);
}

// Selects exactly the items of these texts, as a user's clicks would.
inline void SelectItems(QListWidget *list, const QStringList &names)
{
    list->clearSelection();
    for (const QString &n : names) {
        const auto found = list->findItems(n, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(n));
        found.first()->setSelected(true);
    }
}

} // namespace editortest
