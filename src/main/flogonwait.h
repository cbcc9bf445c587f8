#pragma once

// The wait while a logon opens its connection. The open runs off the
// interface thread, so every window stays painted; when it takes more than a
// moment (a slow network, the demo database made at its first use) a small
// window says where the logon goes, shows that the work goes on and how long
// it has taken, and lets the user give up.

#include "access/dberrors.h"
#include "main/vnwaitwindow.h"

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace vn
{

namespace access
{
class TvnOraDatabase;
}

// The user gave up a logon in the wait window. Silent where a silent abort
// is, but the logon dialog says so and opens again.
class ELogonCancelled : public db::EAbort
{
};

class TfrmLogonWait : public TvnWaitWindow
{
    Q_OBJECT
public:
    // Opens the connection, set up for its logon, and returns once it is
    // open; throws what the open threw. Until the window shows, input waits
    // for the open as it would on this thread. Giving up throws
    // ELogonCancelled: an open under way cannot be broken off, so the
    // connection passes to the open's own thread, which closes it when the
    // open ends, and `db` holds a new, closed one.
    static void Open(std::unique_ptr<access::TvnOraDatabase> &db, QWidget *parent);
    // Waits for the opens given up on to end; before the client library is
    // let go.
    static void WaitForAbandoned();
    // Whether a logon waits for its open now: the main window does not
    // close under it.
    static bool Opening();

    // How long an open runs before the window shows (the program's 400 ms).
    static int &ShowAfterMsec();
    // Runs on the open's thread just before the open (tests hold it there).
    static std::function<void()> &BeforeOpen();

    TfrmLogonWait(const QString &server, QWidget *parent);

    QLabel *lblNote = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace vn
