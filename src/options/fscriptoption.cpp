/*
 * Builds and runs the script output options dialog in two modes: with a connection window before a
 * run (button "開始", name table row usable) or without one to edit the stored options alone.
 * LoadControls copies a TScriptOption into the controls and StoreControls copies them back, while
 * UpdateEnabling keeps the dependent controls in step each time one of three check boxes or the
 * name table text changes. On OK, btnOkClick test-reads the typed name table through the
 * connection before accepting. SetScriptNameTable edits the "server=table" lines kept in the
 * settings, and RegisterOptionWindows hooks both modes into the window factories.
 */
#include "options/fscriptoption.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnforms.h"
#include "main/vnscript.h"
#include "options/feditoroption.h"
#include "options/fnametable.h"
#include "options/foption.h"
#include "options/ftemplate.h"
#include "options/fusercmd.h"
#include "options/optionwidgets_p.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vn
{

using optionwidgets::checkId;
using optionwidgets::radioGroup;

namespace
{
QCheckBox *check(QWidget *parent, const char *name, const char *caption)
{
    return optionwidgets::checkBox(parent, name, caption);
}
} // namespace

// Every line whose text before its first "=" equals the server, ignoring case, is dropped; lines
// without "=" are kept. Then one "server=table" line is appended when the trimmed table is not
// blank, so at most one entry for the server remains, always at the end. Example: {"ORCL=A.T",
// "dev=B"} with server "orcl" and table " X.N " gives {"dev=B", "orcl=X.N"}, and with table "  "
// gives {"dev=B"}.
QStringList SetScriptNameTable(const QStringList &lines, const QString &server,
                               const QString &table)
{
    QStringList out;
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && line.left(eq).compare(server, Qt::CaseInsensitive) == 0)
            continue;
        out << line;
    }
    if (!table.trimmed().isEmpty())
        out << server + u'=' + table.trimmed();
    return out;
}

// The connection decides the title and the OK caption. Without one, the name table row is disabled
// by UpdateEnabling and the name table is neither read nor written. m_connection is a QPointer, so
// it reads as null once that window is deleted.
TfrmScriptOption::TfrmScriptOption(QWidget *parent, TfrmObject *connection)
    : QDialog(parent), m_connection(connection)
{
    setObjectName(u"frmScriptOption"_qs);
    setWindowTitle(connection ? u"スクリプト出力"_qs : u"スクリプト出力オプション"_qs);
    chkOneScript = check(this, "chkOneScript", "同時に出力するスクリプトを一つにまとめる");
    chkDir = check(this, "chkDir", "タイプに応じたサブフォルダを作成する");
    chkSameName = check(this, "chkSameName", "すでに同じファイルが存在する場合は上書きする");
    auto *lblDir = new QLabel(u"出力先"_qs, this);
    txtDir = new QLineEdit(this);
    txtDir->setObjectName(u"txtDir"_qs);
    lblDir->setBuddy(txtDir);
    btnDialog = new QPushButton(u"…"_qs, this);
    btnDialog->setObjectName(u"btnDialog"_qs);
    btnDialog->setFixedWidth(32);
    lblNameTable = new QLabel(u"名前TBL"_qs, this);
    lblNameTable->setObjectName(u"lblNameTable"_qs);
    cmbNameTable = new QComboBox(this);
    cmbNameTable->setObjectName(u"cmbNameTable"_qs);
    cmbNameTable->setEditable(true);
    lblNameTable->setBuddy(cmbNameTable);
    btnNameTable = new QPushButton(u"設定"_qs, this);
    btnNameTable->setObjectName(u"btnNameTable"_qs);

    // The four choices reach o.Schema through the group's button ids: checkId sets them on load,
    // and checkedId reads them back on store.
    rdoOwner = radioGroup(this, "rdoOwner", " スキーマ名の出力 ",
                          {"常に出力する", "ログインユーザーと違うスキーマの場合に出力する",
                           "オブジェクト所有者と違うスキーマの場合に出力する", "出力しない"},
                          grpOwner);
    chkIndex = check(this, "chkIndex", "テーブルスクリプトに従属インデックスも追加する");
    chkInsert = check(this, "chkInsert", "テーブルスクリプト出力時、データも出力(INSERT文)");
    rdoInsert = radioGroup(this, "rdoInsert", "", {"自身のスクリプトに追加", "別フォルダに出力", "別ファイルに出力"},
                           grpInsert);
    auto *extents = new QGroupBox(u" エクステント情報の出力 "_qs, this);
    chkListPct = check(extents, "chkListPct", "PCTFREE/USED");
    chkListTrn = check(extents, "chkListTrn", "INI/MAXTRANS");
    chkListTBS = check(extents, "chkListTBS", "TABLESPACE");
    chkListStorage = check(extents, "chkListStorage", "STORAGE");
    chkListCacheLog = check(extents, "chkListCacheLog", "CACHE/LOG");
    auto *extentLayout = new QGridLayout(extents);
    extentLayout->addWidget(chkListPct, 0, 0);
    extentLayout->addWidget(chkListTrn, 0, 1);
    extentLayout->addWidget(chkListTBS, 0, 2);
    extentLayout->addWidget(chkListStorage, 1, 0);
    extentLayout->addWidget(chkListCacheLog, 1, 1);
    chkListViewCol = check(this, "chkListViewCol", "ビューのスクリプト出力時、項目名を出力する");
    chkListViewForce = check(this, "chkListViewForce", "ビューのスクリプト出力時、FORCE オプションを付加する");
    chkGrant = check(this, "chkGrant", "オブジェクト権限を出力する");
    rdoGrant = radioGroup(this, "rdoGrant", "", {"自身のスクリプトに追加", "別フォルダに出力", "別ファイルに出力"},
                          grpGrant);
    chkNullLine = check(this, "chkNullLine", "空白行を出力しない");

    btnOk = new QPushButton(connection ? u"開始"_qs : u"OK"_qs, this);
    btnOk->setObjectName(u"btnOk"_qs);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(u"キャンセル"_qs, this);
    btnCancel->setObjectName(u"btnCancel"_qs);

    // Only these three boxes and the name table text have dependent controls. The other check
    // boxes enable nothing.
    for (QCheckBox *c : {chkOneScript, chkInsert, chkGrant})
        connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabling(); });
    connect(cmbNameTable, &QComboBox::editTextChanged, this, [this] { UpdateEnabling(); });
    connect(btnDialog, &QPushButton::clicked, this, [this] { btnDialogClick(); });
    connect(btnNameTable, &QPushButton::clicked, this, &TfrmScriptOption::btnNameTableClick);
    connect(btnOk, &QPushButton::clicked, this, [this] { Guarded([this] { btnOkClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The folder and the name table across the whole dialog: a folder's
    // path wants more room than half of it.
    auto *grid = new QGridLayout;
    grid->addWidget(lblDir, 0, 0);
    grid->addWidget(txtDir, 0, 1);
    grid->addWidget(btnDialog, 0, 2);
    grid->addWidget(lblNameTable, 1, 0);
    grid->addWidget(cmbNameTable, 1, 1);
    grid->addWidget(btnNameTable, 1, 2);
    grid->setColumnStretch(1, 1);
    auto *insertRow = new QHBoxLayout;
    insertRow->addSpacing(20);
    insertRow->addWidget(rdoInsert);
    auto *grantRow = new QHBoxLayout;
    grantRow->addSpacing(20);
    grantRow->addWidget(rdoGrant);
    auto *left = new QVBoxLayout;
    left->addWidget(chkOneScript);
    left->addWidget(chkDir);
    left->addWidget(chkSameName);
    left->addWidget(rdoOwner);
    left->addStretch();
    auto *right = new QVBoxLayout;
    right->addWidget(chkIndex);
    right->addWidget(chkInsert);
    right->addLayout(insertRow);
    right->addWidget(extents);
    right->addWidget(chkListViewCol);
    right->addWidget(chkListViewForce);
    right->addWidget(chkGrant);
    right->addLayout(grantRow);
    right->addWidget(chkNullLine);
    right->addStretch();
    auto *columns = new QHBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(columns);
    layout->addLayout(buttons);
}

// An empty stored path shows the documents folder instead. The name table box is filled only with
// a connection, from that server's entry. The closing UpdateEnabling is needed because setChecked
// emits toggled only when the state changes, so a box loaded unchanged would otherwise leave its
// dependents as they were.
void TfrmScriptOption::LoadControls(const TScriptOption &o)
{
    chkOneScript->setChecked(o.OneScript);
    chkDir->setChecked(o.SubDir);
    chkSameName->setChecked(o.SameName);
    txtDir->setText(o.Path.isEmpty() ? DocumentsDir() : o.Path);
    if (m_connection)
        cmbNameTable->setEditText(ScriptNameTableFor(o.NameTable, m_connection->ServerName()));
    checkId(grpOwner, o.Schema);
    chkIndex->setChecked(o.Index);
    chkInsert->setChecked(o.Insert);
    checkId(grpInsert, o.InsertMode);
    chkListPct->setChecked(o.Pct);
    chkListTrn->setChecked(o.Trn);
    chkListTBS->setChecked(o.Tablespace);
    chkListStorage->setChecked(o.Storage);
    chkListCacheLog->setChecked(o.CacheLog);
    chkListViewCol->setChecked(o.ViewCol);
    chkListViewForce->setChecked(o.ViewForce);
    chkGrant->setChecked(o.Grant);
    checkId(grpGrant, o.GrantMode);
    chkNullLine->setChecked(o.NullLine);
    UpdateEnabling();
}

// Only this server's name table entry is replaced; the entries of other servers stay in
// o.NameTable.
void TfrmScriptOption::StoreControls(TScriptOption &o) const
{
    QString path = txtDir->text();
    // With separate scripts the box names a folder, so it gets a trailing "/" after trimming. For
    // example, " /tmp/out " is stored as "/tmp/out/", and a path that already ends with "/" is
    // kept as typed. With one script the box names a file and is kept as typed.
    if (!chkOneScript->isChecked() && !path.endsWith(u'/'))
        path = path.trimmed() + u'/';
    o.OneScript = chkOneScript->isChecked();
    o.SubDir = chkDir->isChecked();
    o.SameName = chkSameName->isChecked();
    o.Path = path;
    if (m_connection)
        o.NameTable = SetScriptNameTable(o.NameTable, m_connection->ServerName(),
                                         cmbNameTable->currentText());
    o.Schema = grpOwner->checkedId();
    o.Index = chkIndex->isChecked();
    o.Insert = chkInsert->isChecked();
    o.InsertMode = grpInsert->checkedId();
    o.Pct = chkListPct->isChecked();
    o.Trn = chkListTrn->isChecked();
    o.Tablespace = chkListTBS->isChecked();
    o.Storage = chkListStorage->isChecked();
    o.CacheLog = chkListCacheLog->isChecked();
    o.ViewCol = chkListViewCol->isChecked();
    o.ViewForce = chkListViewForce->isChecked();
    o.Grant = chkGrant->isChecked();
    o.GrantMode = grpGrant->checkedId();
    o.NullLine = chkNullLine->isChecked();
}

// Choosing one script clears and disables the subfolder box. The name table label follows only the
// connection; the box also needs one script to be off; the "設定" button needs a connection and
// non-blank text whatever one script is. Without a connection all three are disabled.
void TfrmScriptOption::UpdateEnabling()
{
    const bool one = chkOneScript->isChecked();
    if (one)
        chkDir->setChecked(false);
    chkDir->setEnabled(!one);
    const bool named = m_connection && !one;
    lblNameTable->setEnabled(bool(m_connection));
    cmbNameTable->setEnabled(named);
    btnNameTable->setEnabled(m_connection && !cmbNameTable->currentText().trimmed().isEmpty());
    rdoInsert->setEnabled(chkInsert->isChecked());
    rdoGrant->setEnabled(chkGrant->isChecked());
}

// The box's table is written straight into the stored settings before the editor runs, so that
// change stays even if this dialog is cancelled afterwards. The server's entry is then read back
// into the box.
void TfrmScriptOption::btnNameTableClick()
{
    if (!m_connection)
        return;
    TScriptOption &o = Settings().ScriptOption;
    o.NameTable = SetScriptNameTable(o.NameTable, m_connection->ServerName(),
                                     cmbNameTable->currentText());
    TfrmNameTable::Execute(m_connection);
    // The editor may have chosen another table.
    cmbNameTable->setEditText(ScriptNameTableFor(o.NameTable, m_connection->ServerName()));
}

// With one script the box holds a file, so a trailing "/" is chopped before it seeds the save
// dialog with its SQL filter. Otherwise a folder is chosen and "/" is appended to it. A cancelled
// dialog leaves the box unchanged.
void TfrmScriptOption::btnDialogClick()
{
    if (chkOneScript->isChecked()) {
        QString location = txtDir->text();
        if (location.endsWith(u'/'))
            location.chop(1);
        TvnSaveDialogRequest r;
        r.FileName = location;
        r.Filter = u"SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*"_qs;
        if (const std::optional<QString> chosen = PromptSaveFileName(this, r))
            txtDir->setText(*chosen);
        return;
    }
    const QString folder =
        QFileDialog::getExistingDirectory(this, u"出力先を選択して下さい。"_qs, txtDir->text());
    if (!folder.isEmpty())
        txtDir->setText(folder + u'/');
}

// The test runs only with a connection, an enabled box (one script off) and non-blank text;
// otherwise the dialog is accepted at once. Opening and closing the four-column query proves the
// server can read the table. Any std::exception raised there shows its text in a warning, focuses
// the box and keeps the dialog open.
void TfrmScriptOption::btnOkClick()
{
    const QString table = cmbNameTable->currentText().trimmed();
    if (m_connection && cmbNameTable->isEnabled() && !table.isEmpty()) {
        // The table name goes into SQL: only a plain [schema.]name is read.
        const std::optional<QString> quoted = QuotedScriptNameTable(table);
        try {
            // An unquotable name takes the same path as a server error, so both give the same
            // warning.
            if (!quoted)
                throw std::runtime_error("ORA-00903: invalid table name");
            access::TvnOraQuery *q = m_connection->OpenQuery(
                u"SELECT OWNER, OBJECT_NAME, OBJECT_TYPE, SCRIPT_NAME FROM "_qs + *quoted);
            q->Close();
        } catch (const std::exception &e) {
            ShowMessageBox(u"名前TBL名が無効です。\r\n"_qs + QString::fromUtf8(e.what()).trimmed(),
                           MB_OK | MB_ICONWARNING);
            cmbNameTable->setFocus();
            return;
        }
    }
    accept();
}

// The connection window is also the dialog's parent. The settings are stored only after
// acceptance. The returned path is the stored one, with the "/" StoreControls adds, and the name
// table is the box's trimmed text even when the box is disabled.
std::optional<TfrmScriptOption::Target> TfrmScriptOption::Execute(TfrmObject *connection)
{
    TfrmScriptOption dialog(connection, connection);
    dialog.LoadControls(Settings().ScriptOption);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    dialog.StoreControls(Settings().ScriptOption);
    return Target{Settings().ScriptOption.Path, dialog.cmbNameTable->currentText().trimmed()};
}

// Without a connection the stored name table lines are left untouched.
bool TfrmScriptOption::EditOptions()
{
    TfrmScriptOption dialog(TfrmMain::Instance(), nullptr);
    dialog.LoadControls(Settings().ScriptOption);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    dialog.StoreControls(Settings().ScriptOption);
    return true;
}

// Registers four other option windows, then the "TfrmScriptOption" class, whose Create shows the
// edit dialog modally and returns nullptr, so no window is kept. It also installs the dialog asked
// before a run; a cancel's nullopt passes through, and a Target is turned into a ScriptTarget
// field for field.
void RegisterOptionWindows()
{
    RegisterOptionDialog();
    RegisterEditorOptionDialog();
    RegisterTemplateWindow();
    RegisterUserCommandEditor();
    TvnWindowClass c;
    c.ClassName = u"TfrmScriptOption"_qs;
    c.Create = [](TfrmObject *, const TvnWindowArgs &) -> QWidget * {
        TfrmScriptOption::EditOptions();
        return nullptr;
    };
    TvnWindowFactories::Register(c);
    TvnWindowFactories::SetScriptOptionDialog(
        [](TfrmObject *connection) -> std::optional<TvnWindowFactories::ScriptTarget> {
            const std::optional<TfrmScriptOption::Target> t = TfrmScriptOption::Execute(connection);
            if (!t)
                return std::nullopt;
            return TvnWindowFactories::ScriptTarget{t->Path, t->NameTable};
        });
}

} // namespace vn
