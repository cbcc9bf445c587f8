/*
 * Shows a built DDL statement list in a dialog before it runs, lets the user start, cancel or save
 * it as an .sql file, and keeps the dialog's geometry in the settings registry. Execute fills the
 * memo through SetLines with copies of the lines that have their passwords removed. SetLines keeps
 * both that list and the memo's text. Statements returns that list while the text is unchanged, or
 * cuts the edited text again through Lines. Execute writes back into the caller's list only when
 * the user started an edited text, so unedited statements run with their passwords and bounds.
 */
#include "main/fddlpreview.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsubtext.h"
#include "controls/vnedset.h"
#include "main/fddlexec.h"
#include "main/fmain.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "main/vnscript.h"
#include "platform/filewriter.h"
#include "sqltext/vnmemo.h"
#include "sqltext/vnsqlsplit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vn
{

// Each value is read with the dialog's current geometry as its default, so a missing value leaves
// that side as it is. A missing key leaves the dialog untouched.
void LoadDialogPosition(QWidget *dialog, const QString &key)
{
    TvnRegistry &reg = SettingsRegistry();
    const QString path = SettingsKey(u"GUI\\"_qs + key);
    if (!reg.KeyExists(path))
        return;
    reg.OpenKey(path);
    const QRect g = dialog->geometry();
    dialog->setGeometry(reg.ReadIntegerDef(u"Left"_qs, g.left()), reg.ReadIntegerDef(u"Top"_qs, g.top()),
                        reg.ReadIntegerDef(u"Width"_qs, g.width()),
                        reg.ReadIntegerDef(u"Height"_qs, g.height()));
    reg.CloseKey();
}

void SaveDialogPosition(const QWidget *dialog, const QString &key)
{
    TvnRegistry &reg = SettingsRegistry();
    const QString path = SettingsKey(u"GUI\\"_qs + key);
    try {
        // The key is created before it is opened, so the first save also works. An exception from
        // any step only logs a warning and skips the rest of the values.
        reg.createKey(path);
        reg.OpenKey(path);
        const QRect g = dialog->geometry();
        reg.WriteInteger(u"Left"_qs, g.left());
        reg.WriteInteger(u"Top"_qs, g.top());
        reg.WriteInteger(u"Width"_qs, g.width());
        reg.WriteInteger(u"Height"_qs, g.height());
        reg.CloseKey();
    } catch (const std::exception &e) {
        // The position is a convenience; the store refusing it is no error.
        qWarning("could not keep the position under %s: %s", qPrintable(path), e.what());
    }
}

TfrmDDLPreview::TfrmDDLPreview(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmDDLPreview"_qs);
    setProperty("HelpContext", 50800);
    setWindowIcon(MainImage(10));
    resize(640, 420);
    txtLog = new TvnMemo(this);
    txtLog->setObjectName(u"txtLog"_qs);
    txtLog->setReadOnly(true);
    txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    chkModifySource = new QCheckBox(u"ソースを変更可能にする"_qs, this);
    chkModifySource->setObjectName(u"chkModifySource"_qs);
    // The memo is editable only while this box is checked. Execute hides the box, so the compile
    // preview stays read-only.
    connect(chkModifySource, &QCheckBox::toggled, txtLog,
            [this](bool on) { txtLog->setReadOnly(!on); });
    btnSave = new QPushButton(u"&SQL出力"_qs, this);
    btnSave->setObjectName(u"btnSave"_qs);
    btnOK = new QPushButton(u"開始(&E)"_qs, this);
    btnOK->setObjectName(u"btnOK"_qs);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(u"キャンセル"_qs, this);
    btnCancel->setObjectName(u"btnCancel"_qs);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnSave, &QPushButton::clicked, this, [this] { Guarded([this] { btnSaveClick(); }); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(chkModifySource);
    buttons->addWidget(btnSave);
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtLog, 1);
    layout->addLayout(buttons);
}

QStringList TfrmDDLPreview::Lines() const
{
    return SplitCodeLines(txtLog->text());
}

void TfrmDDLPreview::SetLines(const QStringList &lines)
{
    // The list is kept element for element. m_shown is read back from the memo after setText, so
    // that Statements compares the memo's text with what the memo itself reported.
    m_statements = lines;
    txtLog->setText(lines.join(u'\n'));
    m_shown = txtLog->text();
}

QStringList TfrmDDLPreview::Statements() const
{
    // The list as built keeps each statement's bounds; its text cut again
    // would read a "/" line inside a name as the end of a statement.
    return txtLog->text() == m_shown ? m_statements : Lines();
}

bool TfrmDDLPreview::Execute(QStringList &statements, const QString &owner, const QString &name)
{
    // With ShowDDL off the list runs unseen and unchanged.
    if (!Settings().Option.ShowDDL)
        return true;
    TfrmDDLPreview dlg(TfrmMain::Instance());
    dlg.chkModifySource->hide();
    dlg.Owner = owner;
    dlg.Name = name;
    dlg.setWindowTitle((owner.isEmpty() ? name : owner + u'.' + name) + u" のコンパイル"_qs);
    dlg.loadPosition();
    ApplyEditorSettings(dlg.txtLog);
    dlg.txtLog->setReadOnly(true);
    // A password is neither shown nor saved: the preview holds the text
    // without it, and the statements run as they were built.
    QStringList shown;
    // Only the copies lose their passwords; the caller's list keeps them unless an edit replaces
    // it below.
    for (const QString &line : statements)
        shown << WithoutPasswords(line);
    dlg.SetLines(shown);
    const QString shownText = dlg.txtLog->text();
    const bool ok = dlg.exec() == QDialog::Accepted;
    // Unedited, the statements run as built (with their passwords and
    // their bounds); edited, as the user's text reads.
    if (ok && dlg.txtLog->text() != shownText)
        statements = dlg.Statements();
    // The position is kept whether the user started or cancelled.
    dlg.savePosition();
    return ok;
}

void TfrmDDLPreview::btnSaveClick()
{
    TvnSaveDialogRequest r;
    r.Title = u"SQL文の保存"_qs;
    // The default name joins the owner and the name with a dot, or uses the name alone when there
    // is no owner. For example, owner A and name B give "A.B.sql".
    r.FileName = (Owner.isEmpty() ? Name : Owner + u'.' + Name) + u".sql"_qs;
    r.DefaultExt = u"SQL"_qs;
    r.Filter = u"SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*"_qs;
    const std::optional<QString> file = PromptSaveFileName(this, r);
    if (!file)
        return;
    try {
        platform::FileWriter out(*file);
        // Statements gives the password-free list as shown, or the edited text. Commit is reached
        // only when every line was written. A runtime_error from opening, writing or committing
        // shows its message and skips the success box.
        WriteScriptLines(out.Device(), Statements());
        out.Commit();
    } catch (const std::runtime_error &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        return;
    }
    ShowMessageBox(u"SQL文の保存が完了しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmDDLPreview::loadPosition()
{
    // Loading and saving share the key "SQLPREVIEW" under "GUI\".
    LoadDialogPosition(this, u"SQLPREVIEW"_qs);
}

void TfrmDDLPreview::savePosition()
{
    SaveDialogPosition(this, u"SQLPREVIEW"_qs);
}

} // namespace vn
