/*
 * Gathers facts about the program, its Oracle client and the system, turns them into labelled
 * report lines and shows them in a read-only dialog. CollectSupportFacts feeds SupportReportLines
 * through SetReport, which keeps the lines in m_lines. Copying joins those lines with CR LF, and
 * printing splits that text again. Execute builds and runs the dialog modally, and
 * InstallHelpAndSupport binds it and the help contents to the main window's menu actions.
 */
#include "main/fsupport.h"

#include "access/odora.h"
#include "common/vnmsg.h"
#include "controls/fprint.h"
#include "main/vnhhelp.h"
#include "main/vnicons.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

#ifndef VN_VERSION
#define VN_VERSION ""
#endif

namespace vn
{

namespace
{

// Each label is indented by two blanks and padded so that the values line
// up; continuation lines of PATH start under the values.
const QString Indent(23, u' ');

// Reads the effective user's name with the reentrant getpwuid_r into a stack buffer. When the call
// fails, finds no entry or has too small a buffer, the USER variable is used instead, and that may
// be empty.
QString userName()
{
    struct passwd pw{}, *found = nullptr;
    char buf[16384];
    if (getpwuid_r(geteuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::fromLocal8Bit(qgetenv("USER"));
}

} // namespace

// Type and version are joined with a blank and trimmed, so either may be empty. For example,
// kernelType "linux" with an empty version gives "linux", and distribution "D" with it gives "D
// (kernel: linux)".
QString OperatingSystemText(const QString &distribution, const QString &kernelType,
                            const QString &kernelVersion)
{
    const QString kernel = (kernelType + u' ' + kernelVersion).trimmed();
    if (distribution.isEmpty() && kernel.isEmpty())
        return u"Unknown"_qs;
    if (kernel.isEmpty())
        return distribution;
    if (distribution.isEmpty())
        return kernel;
    return distribution + u" (kernel: "_qs + kernel + u')';
}

// An empty name yields "Unknown" whatever root says, as when the lookup failed and USER is unset.
QString UserRightsText(const QString &name, bool root)
{
    if (name.isEmpty())
        return u"Unknown"_qs;
    return name + (root ? u" (root)"_qs : u" (root以外)"_qs);
}

TvnSupportFacts CollectSupportFacts()
{
    TvnSupportFacts f;
    f.Version = QCoreApplication::applicationVersion();
    // The build-time VN_VERSION is only a fallback for an empty application version.
    if (f.Version.isEmpty())
        f.Version = QString::fromLatin1(VN_VERSION);
    f.ProgramPath = QCoreApplication::applicationFilePath();
    f.OracleHome = access::OCIOracleHome();
    f.ClientLibrary = access::OCIDllName();
    f.TNSNames = access::OCITNSNames();
    f.OperatingSystem = OperatingSystemText(QSysInfo::prettyProductName(), QSysInfo::kernelType(),
                                            QSysInfo::kernelVersion());
    // Root is judged by effective user id 0, the same id whose name is looked up.
    f.UserRights = UserRightsText(userName(), geteuid() == 0);
    f.Path = QString::fromLocal8Bit(qgetenv("PATH"));
    return f;
}

QStringList SupportReportLines(const TvnSupportFacts &f)
{
    // File names stay as they are: on this system case tells files apart.
    const bool oracle = !f.OracleHome.isEmpty() && !f.ClientLibrary.isEmpty();
    QStringList lines;
    lines << u"【Varnolt情報】"_qs;
    lines << u"  バージョン         : "_qs + f.Version;
    lines << u"  プログラムのパス   : "_qs + f.ProgramPath;
    // The leading CR LF is part of the entry, so an empty line comes before the heading in every
    // output.
    lines << u"\r\n【Oracle情報】"_qs;
    lines << u"  Oracleホーム       : "_qs + f.OracleHome;
#ifdef Q_OS_WIN
    // The library and tnsnames paths are blanked unless both home and library are known.
    lines << u"  OCI.DLLのパス      : "_qs + (oracle ? f.ClientLibrary : QString());
#else
    lines << u"  libclntsh.soのパス : "_qs + (oracle ? f.ClientLibrary : QString());
#endif
    lines << u"  tnsnames.oraのパス : "_qs + (oracle ? f.TNSNames : QString());
    lines << u"\r\n【OS情報】"_qs;
    lines << u"  OS                 : "_qs + f.OperatingSystem;
    lines << u"  ユーザ権限         : "_qs + f.UserRights;
    // The first PATH entry follows the label, and each later one gets its own line under Indent.
    // For example, "/usr/bin:/bin" gives a label line ending in /usr/bin, then a line of 23 blanks
    // and /bin. An empty PATH still yields the bare label line.
    const QStringList parts = f.Path.split(QDir::listSeparator());
    lines << u"  PATH環境変数       : "_qs + parts.value(0);
    for (int i = 1; i < parts.size(); ++i)
        lines << Indent + parts[i];
    return lines;
}

TfrmSupport::TfrmSupport(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmSupport"_qs);
    setWindowTitle(u"サポート情報"_qs);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(560, 420);
    auto *layout = new QVBoxLayout(this);

    actCopy = new QAction(MainImage(21), u"クリップボード出力(&C)"_qs, this);
    actCopy->setObjectName(u"actCopy"_qs);
    actPrint = new QAction(MainImage(38), u"印刷(&P)"_qs, this);
    actPrint->setObjectName(u"actPrint"_qs);
    auto *bar = new QToolBar(this);
    bar->setObjectName(u"tolSupport"_qs);
    bar->setIconSize(QSize(16, 16));
    btnOutput = new QToolButton(bar);
    btnOutput->setObjectName(u"btnOutput"_qs);
    btnOutput->setText(u"出力(&P)"_qs);
    btnOutput->setIcon(MainImage(36));
    btnOutput->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnOutput->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(btnOutput);
    menu->addAction(actCopy);
    menu->addAction(actPrint);
    btnOutput->setMenu(menu);
    bar->addWidget(btnOutput);
    layout->addWidget(bar);

    txtSupport = new QPlainTextEdit(this);
    txtSupport->setObjectName(u"txtSupport"_qs);
    txtSupport->setReadOnly(true);
    txtSupport->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtSupport->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtSupport->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The labels line up only where a Japanese character is twice as wide
    // as a Latin one, as in a CJK monospaced face.
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({u"Noto Sans Mono CJK JP"_qs, mono.family()});
    mono.setStyleHint(QFont::Monospace);
    txtSupport->setFont(mono);
    layout->addWidget(txtSupport, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new QPushButton(u"OK"_qs, this);
    btnOK->setObjectName(u"btnOK"_qs);
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(actCopy, &QAction::triggered, this, [this] { actCopyExecute(); });
    // A print failure thrown as std::exception is shown in an error box instead of leaving the
    // slot.
    connect(actPrint, &QAction::triggered, this, [this] {
        try {
            actPrintExecute();
        } catch (const std::exception &e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        }
    });
}

// The display turns the CR LF inside heading entries into \n, while m_lines keeps them for copying
// and printing.
void TfrmSupport::SetReport(const TvnSupportFacts &facts)
{
    m_lines = SupportReportLines(facts);
    QString shown = m_lines.join(u'\n');
    shown.replace(u"\r\n"_qs, u"\n"_qs);
    txtSupport->setPlainText(shown);
}

QString TfrmSupport::ReportText() const
{
    return m_lines.join(u"\r\n"_qs);
}

int TfrmSupport::Execute(QWidget *parent)
{
    // The dialog lives on the stack, so every call collects fresh facts and it is destroyed when
    // exec returns.
    TfrmSupport dialog(parent);
    dialog.SetReport(CollectSupportFacts());
    return dialog.exec();
}

void TfrmSupport::actCopyExecute()
{
    QApplication::clipboard()->setText(ReportText());
    ShowMessageBox(u"クリップボードに出力しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmSupport::actPrintExecute()
{
    // Splitting on CR LF also splits the heading entries, so each blank line before a heading
    // prints as a line of its own.
    const QStringList lines = ReportText().split(u"\r\n"_qs);
    TfrmPrint::Execute(
        u"サポート情報"_qs,
        [lines](QWidget *) {
            TfrmPrint::BeginPages();
            // End calls EndPages on scope exit, so the pages are ended even when PrintLines
            // throws.
            struct End
            {
                ~End() { TfrmPrint::EndPages(); }
            } end;
            TfrmPrint::PrintLines(u"サポート情報"_qs, lines, false);
        },
        this);
    activateWindow();
}

// The help router is parented to the main window. Each action is looked up by object name and, if
// found, enabled and bound; a missing one is skipped.
void InstallHelpAndSupport(QMainWindow *main)
{
    auto *help = new THTMLHelp(main);
    if (QAction *contents = main->findChild<QAction *>(u"actHelp"_qs)) {
        contents->setEnabled(true);
        QObject::connect(contents, &QAction::triggered, help,
                         [help] { help->HelpCommand(THTMLHelp::HELP_CONTENTS, 0); });
    }
    if (QAction *support = main->findChild<QAction *>(u"actHelpSupport"_qs)) {
        support->setEnabled(true);
        QObject::connect(support, &QAction::triggered, main, [main] { TfrmSupport::Execute(main); });
    }
}

} // namespace vn
