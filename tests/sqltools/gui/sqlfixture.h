#pragma once

// What the SQL window's tests share: the simulator with SCOTT's small
// table, the main window with its connection windows, a second session that
// reads what the server holds, scripted answers to the message boxes and
// helpers that type and run a text in a window.

#include "../../main/gui/mainfixture.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vncmdline.h"
#include "sqltext/vnmemo.h"
#include "sqltools/fsql.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace sqltest
{

using namespace vn;
using namespace vn::access;

inline const char *const kAlias = "VNSQLWIN";
inline const QString kOther = QStringLiteral("SQLWINOTHER");

// Every message box: its text, flags and check boxes; the answer sets the
// check boxes as `checks` says (by caption) and presses OK.
struct Messages
{
    struct Shown
    {
        QString text;
        unsigned flags = 0;
        QStringList checks;
    };
    QList<Shown> shown;
    QMap<QString, bool> checks;
    std::function<void()> onShow;
    ScopedMessageBoxAnswers answers{[this](const MessageBoxRequest &r) {
        shown.append({r.text, r.flags, r.checkCaptions});
        if (onShow)
            onShow();
        MessageBoxAnswer a{IDOK, {}};
        for (const QString &caption : r.checkCaptions)
            a.checkStates.push_back(checks.value(caption, false));
        return a;
    }};
    QStringList texts() const
    {
        QStringList out;
        for (const Shown &s : shown)
            out << s.text;
        return out;
    }
};

struct Server
{
    maintest::ControlFn control = nullptr;
    std::unique_ptr<TfrmMain> main;
    std::unique_ptr<TvnOraDatabase> other;

    void start()
    {
        QTemporaryDir &folders = maintest::PrepareFolders();
        Settings().Option.TempDir = folders.path() + u"/temp/"_qs;
        QDir().mkpath(Settings().Option.TempDir);
        control = maintest::LoadSimulator();
        maintest::CreateInstance(control, kAlias, "10.2.0.4");
        // The plan frame reads the session statistics from V$ views.
        exec("SYS", "GRANT SELECT ANY DICTIONARY TO scott");
        exec("SCOTT", "CREATE TABLE SW_ITEMS (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(40))");
        exec("SCOTT", "CREATE INDEX SW_ITEMS_NAME_IX ON SW_ITEMS (NAME)");
        main = maintest::QuietMain();
        main->resize(1100, 760);
        other = std::make_unique<TvnOraDatabase>();
        other->SetDatabaseName(kOther);
        other->SetServerName(QLatin1String(kAlias));
        other->SetUserName(u"SCOTT"_qs);
        other->SetPassword(u"tiger"_qs);
        other->SilentMode = true;
        other->Open();
    }
    void stop()
    {
        closeAll();
        main.reset();
        other.reset();
    }
    void exec(const std::string &user, const std::string &sql)
    {
        maintest::Control(control, "exec alias=" + std::string(kAlias) + " user=" + user +
                                       " sql=\"" + sql + "\"");
    }
    void resetItems()
    {
        exec("SCOTT", "DELETE FROM SW_ITEMS");
        exec("SCOTT", "INSERT INTO SW_ITEMS VALUES (1, 'one')");
        exec("SCOTT", "INSERT INTO SW_ITEMS VALUES (2, 'two')");
        exec("SCOTT", "COMMIT");
    }
    // One column as the other session reads it; NULL reads "<null>".
    QStringList column(const QString &sql) { return rowsOf(sql, 1); }
    // The rows as the other session reads them, the first `fields` fields
    // (all when negative) joined by "|"; NULL reads "<null>".
    QStringList rowsOf(const QString &sql, int fields = -1)
    {
        TvnOraQuery q;
        q.SetDatabaseName(kOther);
        q.SetSQLText(sql);
        q.Open();
        QStringList out;
        const int n = fields < 0 ? q.Fields().Count() : std::min(fields, q.Fields().Count());
        for (; !q.Eof(); q.Next()) {
            QStringList row;
            for (int i = 0; i < n; ++i) {
                const db::TField *f = q.Fields()[i];
                row << (f->IsNull() ? u"<null>"_qs : f->AsString());
            }
            out << row.join(u'|');
        }
        return out;
    }
    QStringList journal() { return maintest::Journal(control, kAlias); }
    void clearJournal()
    {
        maintest::Control(control, std::string("journal.clear alias=") + kAlias);
    }

    TfrmObject *logon(const QString &user = u"scott"_qs, const QString &password = u"tiger"_qs)
    {
        return TfrmObject::Create(main.get(), 0, password, user, QLatin1String(kAlias));
    }
    // An SQL window as the main window's action opens it.
    TfrmSQL *open(TfrmObject *connection)
    {
        return qobject_cast<TfrmSQL *>(main->OpenWindow(u"TfrmSQL"_qs, connection));
    }
    void closeAll()
    {
        if (!main)
            return;
        // A logoff names the windows it closed: the box is answered here.
        maintest::RecordedMessages quiet;
        for (QWidget *form : main->ChildForms())
            if (!qobject_cast<TfrmObject *>(form))
                delete form->parentWidget();
        for (TfrmObject *form : main->ConnectionWindows())
            form->parentWidget()->close();
        QApplication::processEvents();
        for (TfrmObject *form : main->ConnectionWindows())
            delete form->parentWidget();
        main->cmbDBName->clear();
    }
};

inline Server &server()
{
    static Server s;
    return s;
}

// The window's text replaced as typed (modified) and run.
inline void run(TfrmSQL *w, const QString &text)
{
    if (w->txtSQL->text() != text) {
        w->txtSQL->selectAll();
        w->txtSQL->insertAtCaret(text);
    }
    w->actExecExecute();
    QApplication::processEvents();
}

// Starts timer so that act runs once, in a yield of the first statement it
// finds running (from the statement with that 0-based index on); the timer
// is still active when it found none.
inline void onceWhileRunning(QTimer &timer, TfrmSQL *w, std::function<void()> act,
                             int fromStatement = 0)
{
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, w, [&timer, w, act = std::move(act), fromStatement] {
        if (!w->StatementRunning() || w->StatementCount < fromStatement)
            return;
        timer.stop();
        act();
    });
    timer.start();
}

// The rows of a frame's result, fields joined by "|".
inline QStringList rows(TfraData *frame)
{
    QStringList out;
    TvnOraQuery &q = *frame->qryData;
    if (!q.Active())
        return out;
    q.First();
    for (; !q.Eof(); q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.Fields().Count(); ++i)
            fields << q.Fields()[i]->AsString();
        out << fields.join(u'|');
    }
    return out;
}

// The captions of the visible result pages.
inline QStringList pages(TfrmSQL *w)
{
    QStringList out;
    for (int i = 0; i < w->pagData->count(); ++i)
        if (w->pagData->isTabVisible(i))
            out << w->pagData->tabText(i);
    return out;
}

} // namespace sqltest
