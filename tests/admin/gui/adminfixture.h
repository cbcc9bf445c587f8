#pragma once

// What the administration window tests share: one database per test file
// with SCOTT, HR and SYSTEMX, scripted answers to message boxes, a logon
// that answers the server's refusal as its ORA code, and clicks on the
// boxes of the grant lists.
#include "../../main/gui/actionfixture.h"

#include "admin/radmingrant.h"
#include "admin/vnadmin.h"
#include "controls/vnchklst.h"

#include <QListWidget>

namespace admintest
{

using namespace vn;
using namespace maintest;

// A test file's start: a 10.2 database with the shared schema, the
// administration windows registered, the main window shown and active (the
// loops read Escape from the active window).
inline std::unique_ptr<TfrmMain> StartAdminTest(ControlFn &sim, const char *alias)
{
    PrepareFolders();
    sim = LoadSimulator();
    CreateInstance(sim, alias, "10.2.0.4");
    CreateSchema(sim, alias);
    RegisterAdminWindows();
    auto main = maintest::QuietMain();
    main->resize(1000, 700);
    main->show();
    main->activateWindow();
    (void)QTest::qWaitForWindowActive(main.get());
    return main;
}

// A case's start: default options and SYSTEMX (a DBA) logged on.
inline TfrmObject *LogonDba(TfrmMain *main, const char *alias)
{
    Settings().Option = TvnOption{};
    Settings().ScriptOption = TScriptOption{};
    return TfrmObject::Create(main, 0, u"manager"_qs, u"systemx"_qs, QString::fromLatin1(alias));
}

// The window of a registered class for a name (empty: a new object).
template <class Window>
Window *OpenAdmin(TfrmMain *main, const QString &className, TfrmObject *w, const QString &name)
{
    TvnWindowArgs args;
    args.Name = name;
    return qobject_cast<Window *>(main->OpenWindow(className, w, args));
}

// The ORA code of a logon (0 when it succeeds; the window is closed again).
inline int logonCode(TfrmMain *main, const char *alias, const QString &user, const QString &password)
{
    try {
        TfrmObject *w = TfrmObject::Create(main, 0, password, user, QString::fromLatin1(alias));
        delete w->parentWidget();
        return 0;
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        const int at = text.indexOf(u"ORA-"_qs);
        return at < 0 ? -1 : text.mid(at + 4, 5).toInt();
    }
}

// Clicks the left (0) or right (1) box of the named entry.
inline void clickBox(TvnCheckListBox *list, const QString &name, int box)
{
    const auto found = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    list->scrollToItem(found.first());
    const QRect r = list->visualItemRect(found.first());
    const QPoint p(r.left() + list->boxWidth() * box + list->boxWidth() / 2, r.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p);
}

inline bool boxChecked(TvnCheckListBox *list, const QString &name, int box)
{
    const auto found = list->findItems(name, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    const int i = list->row(found.first());
    return box == 0 ? list->GetCheckedL(i) : list->GetCheckedR(i);
}

inline void typeInto(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &release);
    }
}

// The DDL the server received that names the object.
inline QStringList ddlOf(const QStringList &all, const QString &name)
{
    QStringList out;
    for (const QString &s : all)
        for (const char *verb : {"CREATE ", "ALTER ", "DROP ", "GRANT ", "REVOKE "})
            if (s.startsWith(QLatin1String(verb)) && s.contains(name))
                out << s;
    return out;
}

} // namespace admintest
