#pragma once

// The support report: in one read-only text what a support desk asks for
// first (program version and path, Oracle home, client library and net
// service names file, operating system, the user and whether it is root,
// the PATH variable), to be copied or printed.

#include <QDialog>
#include <QStringList>

class QAction;
class QMainWindow;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace vn
{

// What the report is made of, gathered apart so that it can be given.
struct TvnSupportFacts
{
    QString Version;
    QString ProgramPath;
    QString OracleHome;
    QString ClientLibrary;
    QString TNSNames;
    QString OperatingSystem; // "Unknown" when it cannot be told
    QString UserRights;      // "Unknown" when it cannot be told
    QString Path;            // the PATH variable as it stands
};

// The facts of this process and machine.
TvnSupportFacts CollectSupportFacts();
// The operating-system line: distribution and kernel; "Unknown" when both
// are empty.
QString OperatingSystemText(const QString &distribution, const QString &kernelType,
                            const QString &kernelVersion);
// The user-rights line: the user's name and whether it is the superuser.
QString UserRightsText(const QString &userName, bool root);

// The report's lines; the entry of a heading after the first begins with a
// line break (an empty line before it).
QStringList SupportReportLines(const TvnSupportFacts &facts);

class TfrmSupport : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmSupport(QWidget *parent = nullptr);
    // Builds the report, shows the window modally and returns its result.
    static int Execute(QWidget *parent = nullptr);

    // Shows the report of the facts given.
    void SetReport(const TvnSupportFacts &facts);
    // The report with CR LF line ends, as copied.
    QString ReportText() const;

    void actCopyExecute();
    void actPrintExecute();

    QPlainTextEdit *txtSupport = nullptr;
    QPushButton *btnOK = nullptr;
    QToolButton *btnOutput = nullptr;
    QAction *actCopy = nullptr, *actPrint = nullptr;

private:
    QStringList m_lines;
};

// Puts the help router on the main window (as hlpMain) and binds the help
// menu's contents and support-report commands.
void InstallHelpAndSupport(QMainWindow *main);

} // namespace vn
