#include "main/flogon.h"

#include "access/dberror.h"
#include "access/odoraDatabase.h"
#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "common/vnsubtext.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/fconnection.h"
#include "main/fmain.h"
#include "main/flogonwait.h"
#include "main/fobject.h"
#include "main/fpassword.h"
#include "main/vnicons.h"
#include "main/vnforms.h"
#include "main/vnlogonrecovery.h"

#include <QAction>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vn
{

namespace
{

enum Column { ColUser, ColServer };
// The entry's fields that the list does not show.
constexpr int RoleMode = Qt::UserRole;
constexpr int RoleOS = Qt::UserRole + 1;
constexpr int RoleKey = Qt::UserRole + 2;
constexpr int RoleUser = Qt::UserRole + 3;

QString logonKey()
{
    return SettingsKey(u"GUI\\LOGON"_qs);
}

void showError(const std::exception &e)
{
    ShowMessageBox(QString::fromUtf8(e.what()).trimmed(), MB_OK | MB_ICONERROR);
}

// The first ORA code of a server's error, 0 for anything else.
int logonOraCode(const std::exception &e)
{
    const auto *native = dynamic_cast<const access::EOCINativeError *>(&e);
    return native && native->ErrorCount() > 0 ? int(native->GetErrors(0).ErrorCode) : 0;
}

} // namespace

TfrmLogon::TfrmLogon(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmLogon"_qs);
    setWindowTitle(u"ログオン"_qs);
    setWindowIcon(ActionIcon(u"network-connect"_qs, 100));

    auto *listLabel = new QLabel(u"接続先リスト"_qs);
    lstUserID = new TvnListView;
    lstUserID->setObjectName(u"lstUserID"_qs);
    lstUserID->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstUserID->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstUserID->AddColumn(u"ユーザーID"_qs, 120);
    lstUserID->AddColumn(u"データベース"_qs, 160);
    lstUserID->header()->setStretchLastSection(true);
    // The saved order is the user's: a column click must not re-sort it.
    lstUserID->SetSortState(0);
    lstUserID->header()->setSectionsClickable(false);

    auto makeAction = [this](const char *name, const QString &caption, const QIcon &icon) {
        auto *a = new QAction(icon, caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setToolTip(caption);
        return a;
    };
    actOk = makeAction("actOk", u"接続"_qs, ActionIcon(u"network-connect"_qs, 100));
    actCancel = makeAction("actCancel", u"キャンセル"_qs, ActionIcon(u"dialog-cancel"_qs, 127));
    actUp = makeAction("actUp", u"上へ移動"_qs, MainImage(35));
    actDown = makeAction("actDown", u"下へ移動"_qs, MainImage(36));
    actDel = makeAction("actDel", u"削除"_qs, MainImage(41));
    actImport = makeAction("actImport", u"接続先リストの取込"_qs, MainImage(8));

    // Two buttons in a column, not a tool bar: a tool bar makes its
    // overflow button's icon from image files as it is built, a twentieth
    // of the program's start before the dialog showed.
    auto smallBar = [](const char *name, QAction *first, QAction *second) {
        auto *bar = new QWidget;
        bar->setObjectName(QString::fromLatin1(name));
        auto *column = new QVBoxLayout(bar);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (QAction *a : {first, second}) {
            auto *button = new QToolButton;
            button->setDefaultAction(a);
            button->setAutoRaise(true);
            button->setIconSize(QSize(16, 16));
            column->addWidget(button);
        }
        return bar;
    };
    auto *moveBar = smallBar("tolMove", actUp, actDown);
    auto *editBar = smallBar("tolEdit", actDel, actImport);

    txtUserID = new TvnStrEdit;
    txtUserID->setObjectName(u"txtUserID"_qs);
    txtUserID->setMaxLength(255);
    txtPassword = new TvnStrEdit;
    txtPassword->setObjectName(u"txtPassword"_qs);
    txtPassword->setMaxLength(255);
    txtPassword->setEchoMode(QLineEdit::Password);
    cmbDatabase = new TvnComboBox;
    cmbDatabase->setObjectName(u"cmbDatabase"_qs);
    cmbDatabase->setEditable(true);
    cmbDatabase->setCharCase(TvnComboBox::ecUpperCase);
    cmbDatabase->setMaxVisibleItems(20);
    cmbDatabase->lineEdit()->setMaxLength(255);
    cmbMode = new TvnComboBox;
    cmbMode->setObjectName(u"cmbMode"_qs);
    cmbMode->addItems({u"NORMAL"_qs, u"SYSDBA"_qs, u"SYSOPER"_qs});
    chkOS = new TvnCheckBox(u"OS認証"_qs);
    chkOS->setObjectName(u"chkOS"_qs);
    chkSave = new TvnCheckBox(u"接続先リストに登録する"_qs);
    chkSave->setObjectName(u"chkSave"_qs);

    auto *form = new QGridLayout;
    int row = 0;
    auto addRow = [&](const QString &caption, QWidget *w) {
        auto *label = new QLabel(caption);
        label->setBuddy(w);
        form->addWidget(label, row, 0);
        form->addWidget(w, row++, 1);
    };
    // The same spelling as the connection list's column beside it.
    addRow(u"ユーザーID"_qs, txtUserID);
    addRow(u"パスワード"_qs, txtPassword);
    addRow(u"データベース"_qs, cmbDatabase);
    addRow(u"接続モード"_qs, cmbMode);
    form->addWidget(chkOS, row++, 1);
    form->addWidget(chkSave, row++, 1);

    auto *buttons = new QDialogButtonBox;
    auto *btnOk = buttons->addButton(actOk->text(), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(u"btnOk"_qs);
    btnOk->setIcon(actOk->icon());
    btnOk->setDefault(true);
    auto *btnCancel = buttons->addButton(actCancel->text(), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(u"btnCancel"_qs);
    connect(btnOk, &QPushButton::clicked, actOk, &QAction::trigger);
    connect(btnCancel, &QPushButton::clicked, actCancel, &QAction::trigger);
    connect(actOk, &QAction::changed, btnOk, [btnOk, this] { btnOk->setEnabled(actOk->isEnabled()); });

    auto *listRow = new QHBoxLayout;
    listRow->addWidget(lstUserID, 1);
    auto *bars = new QVBoxLayout;
    bars->addSpacing(6);
    bars->addWidget(moveBar);
    bars->addSpacing(8);
    bars->addWidget(editBar);
    bars->addStretch();
    listRow->addLayout(bars);

    lblNote = new QLabel;
    lblNote->setObjectName(u"lblNote"_qs);
    lblNote->setWordWrap(true);
    lblNote->hide();

    auto *main = new QVBoxLayout(this);
    main->addWidget(listLabel);
    main->addLayout(listRow, 1);
    main->addLayout(form);
    main->addWidget(lblNote);
    main->addWidget(buttons);
    resize(420, 400);

    connect(actOk, &QAction::triggered, this, &TfrmLogon::actOkExecute);
    connect(actCancel, &QAction::triggered, this, &QDialog::reject);
    connect(actUp, &QAction::triggered, this, [this] { moveItem(-1); });
    connect(actDown, &QAction::triggered, this, [this] { moveItem(1); });
    connect(actDel, &QAction::triggered, this, &TfrmLogon::deleteItem);
    connect(chkOS, &QCheckBox::clicked, this, &TfrmLogon::osClicked);
    connect(lstUserID, &QTreeWidget::currentItemChanged, this, [this] {
        itemSelected();
        updateActions();
    });
    // A double click or Enter on an entry connects, also while 接続 is
    // disabled (the password may then be empty).
    connect(lstUserID, &QTreeWidget::itemActivated, this, [this] { actOkExecute(); });
    connect(txtUserID, &QLineEdit::textChanged, this, &TfrmLogon::updateActions);
    connect(txtPassword, &QLineEdit::textChanged, this, &TfrmLogon::updateActions);
    connect(actImport, &QAction::triggered, this, [this] { actImportExecute(); });
    updateActions();
}

void TfrmLogon::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && lstUserID->hasFocus()) {
        if (actDel->isEnabled())
            actDel->trigger();
        return;
    }
    QDialog::keyPressEvent(event);
}

TvnSavedConnection TfrmLogon::Entry(QTreeWidgetItem *item) const
{
    TvnSavedConnection c;
    if (!item)
        return c;
    c.UserID = item->data(ColUser, RoleUser).toString();
    c.Database = item->text(ColServer);
    c.Mode = item->data(0, RoleMode).toString();
    c.OS = item->data(0, RoleOS).toString();
    c.KeyName = item->data(0, RoleKey).toString();
    return c;
}

QList<TvnSavedConnection> TfrmLogon::listEntries() const
{
    QList<TvnSavedConnection> list;
    for (int i = 0; i < lstUserID->topLevelItemCount(); ++i)
        list << Entry(lstUserID->topLevelItem(i));
    return list;
}

TvnLogonValues TfrmLogon::Values() const
{
    TvnLogonValues v;
    v.UserID = txtUserID->text();
    v.Password = txtPassword->text();
    v.Database = cmbDatabase->currentText();
    v.Mode = cmbMode->currentIndex();
    v.OS = chkOS->isChecked();
    return v;
}

void TfrmLogon::ShowNote(const QString &text)
{
    lblNote->setText(text);
    lblNote->setVisible(!text.isEmpty());
}

bool TfrmLogon::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        if (m_namesPending)
            QTimer::singleShot(0, this, &TfrmLogon::loadServiceNames);
    }
    return handled;
}

void TfrmLogon::loadServiceNames()
{
    m_namesPending = false;
    QStringList names;
    try {
        access::GetOCIServiceNames(names);
    } catch (const std::exception &) {
        // Without a client library there are no service names to offer.
    }
    // The first item added to an empty list would replace what was typed.
    QLineEdit *edit = cmbDatabase->lineEdit();
    const QString typed = edit->text();
    const int cursor = edit->cursorPosition();
    const int selStart = edit->selectionStart(), selLength = edit->selectionLength();
    cmbDatabase->clear();
    cmbDatabase->addItems(names);
    if (edit->text() != typed)
        edit->setText(typed);
    if (selLength > 0)
        edit->setSelection(selStart, selLength);
    else
        edit->setCursorPosition(cursor);
}

void TfrmLogon::LoadList()
{
    // The service names come from the client library, loaded for them: the
    // dialog shows first and offers them once it has painted.
    if (m_painted)
        loadServiceNames();
    else
        m_namesPending = true;

    QList<TvnSavedConnection> entries;
    try {
        entries = LoadConnectionList(SettingsRegistry(), DefaultSecretStore());
    } catch (const std::exception &e) {
        qWarning("could not read the saved connections: %s", e.what());
    }
    const QSignalBlocker block(lstUserID);
    lstUserID->clear();
    QTreeWidgetItem *match = nullptr;
    for (const TvnSavedConnection &c : entries) {
        QTreeWidgetItem *item = lstUserID->AddItem(c.ShownUser(), {c.Database});
        item->setData(ColUser, RoleUser, c.UserID);
        item->setData(0, RoleMode, c.Mode);
        item->setData(0, RoleOS, c.OS);
        item->setData(0, RoleKey, c.KeyName);
        if (c.UserID.compare(txtUserID->text(), Qt::CaseInsensitive) == 0 &&
            c.Database.compare(cmbDatabase->currentText(), Qt::CaseInsensitive) == 0) {
            // An operating-system entry keeps no password to look up.
            if (!c.UsesOS())
                txtPassword->setText(LoadPassword(DefaultSecretStore(), c.SecretKey()));
            if (cmbMode->isEnabled())
                cmbMode->setCurrentIndex(c.ModeIndex());
            if (!match)
                match = item;
        }
    }
    if (match) {
        lstUserID->setCurrentItem(match);
        match->setSelected(true);
    }
    // The list takes its first entry as current when it gets the focus, and
    // that would overwrite what was preset; so the focus starts on the first
    // field still to fill, on the list only when it holds the preset entry.
    if (match)
        lstUserID->setFocus();
    else if (!chkOS->isChecked() && txtUserID->text().isEmpty())
        txtUserID->setFocus();
    else if (cmbDatabase->currentText().isEmpty())
        cmbDatabase->setFocus();
    else if (!chkOS->isChecked())
        txtPassword->setFocus();
    else
        cmbDatabase->setFocus();
    updateActions();
}

void TfrmLogon::SaveList(bool recordLast)
{
    try {
        SaveConnectionList(SettingsRegistry(), DefaultSecretStore(), listEntries(), Values(),
                           recordLast, chkSave->isChecked());
    } catch (const std::exception &e) {
        ShowMessageBox(u"接続先リストを保存できませんでした。\n"_qs + QString::fromUtf8(e.what()),
                       MB_OK | MB_ICONWARNING);
    }
}

void TfrmLogon::preset(const QString &server, const QString &user, const QString &password,
                       int mode, bool os)
{
    // An operating-system logon names no user: what it was given still
    // stands against the last logon's values.
    if (!user.isEmpty() || os) {
        txtUserID->setText(TrimControls(user));
        cmbDatabase->setEditText(TrimControls(server));
        txtPassword->setText(TrimControls(password));
        chkOS->setChecked(os);
        cmbMode->setCurrentIndex(qBound(0, mode, 2));
    } else if (const auto last = ReadLastLogon(SettingsRegistry())) {
        txtUserID->setText(last->UserID);
        cmbDatabase->setEditText(last->Database);
        chkOS->setChecked(last->OS);
    }
    osClicked();
}

void TfrmLogon::readSize()
{
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(logonKey());
    resize(reg.ReadIntegerDef(u"Width"_qs, width()), reg.ReadIntegerDef(u"Height"_qs, height()));
    reg.CloseKey();
    auto *completer = new QCompleter(cmbDatabase->model(), cmbDatabase);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    cmbDatabase->lineEdit()->setCompleter(completer);
    cmbDatabase->lineEdit()->deselect();
}

void TfrmLogon::writeSize()
{
    try {
        TvnRegistry &reg = SettingsRegistry();
        reg.OpenKey(logonKey());
        reg.WriteInteger(u"Width"_qs, width());
        reg.WriteInteger(u"Height"_qs, height());
        reg.CloseKey();
    } catch (const std::exception &e) {
        qWarning("could not keep the logon dialog's size: %s", e.what());
    }
}

void TfrmLogon::osClicked()
{
    const bool os = chkOS->isChecked();
    if (os) {
        txtUserID->clear();
        txtPassword->clear();
    }
    txtUserID->setEnabled(!os);
    txtPassword->setEnabled(!os);
    updateActions();
}

void TfrmLogon::updateActions()
{
    actOk->setEnabled(chkOS->isChecked() ||
                      (!txtUserID->text().isEmpty() && !txtPassword->text().isEmpty()));
    QTreeWidgetItem *item = lstUserID->currentItem();
    const int at = item ? lstUserID->indexOfTopLevelItem(item) : -1;
    actUp->setEnabled(at > 0);
    actDown->setEnabled(at >= 0 && at < lstUserID->topLevelItemCount() - 1);
    actDel->setEnabled(at >= 0);
}

void TfrmLogon::actOkExecute()
{
    txtUserID->setText(TrimControls(txtUserID->text()));
    txtPassword->setText(TrimControls(txtPassword->text()));
    cmbDatabase->setEditText(TrimControls(cmbDatabase->currentText()));
    if (!chkOS->isChecked() && txtUserID->text().isEmpty()) {
        ShowMessageBoxFmt(u"%sを入力して下さい。"_qs, {u"ユーザー名"_qs}, MB_OK | MB_ICONWARNING);
        txtUserID->setFocus();
        return;
    }
    if (cmbDatabase->currentText().isEmpty()) {
        ShowMessageBoxFmt(u"%sを入力して下さい。"_qs, {u"データベース"_qs}, MB_OK | MB_ICONWARNING);
        cmbDatabase->setFocus();
        return;
    }
    accept();
}

void TfrmLogon::itemSelected()
{
    QTreeWidgetItem *item = lstUserID->currentItem();
    if (!item)
        return;
    const TvnSavedConnection c = Entry(item);
    chkOS->setChecked(c.UsesOS());
    osClicked();
    if (!c.UsesOS()) {
        txtUserID->setText(c.UserID);
        txtPassword->setText(LoadPassword(DefaultSecretStore(), c.SecretKey()));
    }
    cmbDatabase->setEditText(c.Database);
    if (cmbMode->isEnabled())
        cmbMode->setCurrentIndex(c.ModeIndex());
}

void TfrmLogon::moveItem(int delta)
{
    QTreeWidgetItem *item = lstUserID->currentItem();
    if (!item)
        return;
    const int at = lstUserID->indexOfTopLevelItem(item);
    const int to = at + delta;
    if (to < 0 || to >= lstUserID->topLevelItemCount())
        return;
    const QSignalBlocker block(lstUserID);
    lstUserID->takeTopLevelItem(at);
    lstUserID->insertTopLevelItem(to, item);
    lstUserID->setCurrentItem(item);
    item->setSelected(true);
    updateActions();
}

void TfrmLogon::deleteItem()
{
    QTreeWidgetItem *item = lstUserID->currentItem();
    if (!item)
        return;
    try {
        DeleteConnection(SettingsRegistry(), DefaultSecretStore(), Entry(item));
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    const QSignalBlocker block(lstUserID);
    delete item;
    updateActions();
}

bool TfrmLogon::Execute(TfrmMain *main, const QString &server, const QString &user,
                        const QString &password, int mode, bool os, bool connectNow)
{
    QString s = server, u = user, p = password;
    QString note;
    // The password the next logon changes to, once the user gave one for an
    // expired password.
    QString changeTo;
    // Each failed logon opens the dialog again with what was entered; a loop,
    // so that a user who keeps failing does not deepen the stack.
    for (;;) {
        TfrmLogon dlg(main);
        dlg.preset(s, u, p, mode, os);
        dlg.LoadList();
        dlg.ShowNote(note);
        if (connectNow)
            dlg.cmbMode->setCurrentIndex(qBound(0, mode, 2));
        // The old password as the user gave it for the change, not a saved one.
        if (!changeTo.isEmpty())
            dlg.txtPassword->setText(p);
        dlg.readSize();
        if (!connectNow && dlg.exec() != QDialog::Accepted)
            return false;
        dlg.writeSize();
        const TvnLogonValues v = dlg.Values();
        const QString fresh = v.OS ? QString() : std::exchange(changeTo, QString());
        QString old = v.Password;
        QPointer<TfrmObject> window;
        try {
            window = TfrmObject::Create(main, v.Mode, v.OS ? QString() : v.Password,
                                        v.OS ? QString() : v.UserID, v.Database, fresh);
            if (!fresh.isEmpty())
                dlg.keepChangedPassword(fresh);
            dlg.SaveList(true);
        } catch (const ELogonCancelled &) {
            // Given up while the connection opened: the dialog again, with
            // what was entered.
            note = u"ログオンをキャンセルしました。"_qs;
        } catch (const db::EAbort &) {
            return false;
        } catch (const std::exception &e) {
            window = nullptr;
            note.clear();
            if (!v.OS && logonOraCode(e) == 28001) {
                // The server keeps the account until its password changes:
                // asked for here, then the logon goes in with it.
                if (const auto answer = TfrmPassword::Ask(main, v.UserID, v.Database, v.Password,
                                                          QString::fromUtf8(e.what()))) {
                    changeTo = answer->New;
                    old = answer->Old;
                } else {
                    note = u"パスワードの有効期限が切れているため、ログオンできませんでした。"_qs;
                }
            } else {
                showError(e);
            }
        }
        if (window) {
            dlg.tellLogonWarning(window);
            // A change a killed run left cut short on this server is
            // answered now, on this connection; the logon stands whatever
            // happens there.
            RecoverAtLogon(window);
            return true;
        }
        s = v.Database;
        u = v.UserID;
        p = old;
        mode = v.Mode;
        os = v.OS;
        connectNow = !changeTo.isEmpty();
    }
}

void TfrmLogon::keepChangedPassword(const QString &password)
{
    txtPassword->setText(password);
    // A saved entry of this logon keeps the password that now logs on,
    // whether or not the box to save it is checked.
    try {
        SaveChangedPassword(SettingsRegistry(), DefaultSecretStore(), txtUserID->text(),
                            cmbDatabase->currentText(), password);
    } catch (const std::exception &e) {
        ShowMessageBox(u"変更したパスワードを接続先リストに保存できませんでした。\n"_qs + QString::fromUtf8(e.what()),
                       MB_OK | MB_ICONWARNING);
    }
}

void TfrmLogon::tellLogonWarning(TfrmObject *window)
{
    const QString warning = window->LogonWarning();
    if (warning.isEmpty())
        return;
    if (auto *main = qobject_cast<TfrmMain *>(parentWidget()))
        main->SetStatusText(2, warning);
    // Only a password about to expire has something to do about it now.
    if (!warning.startsWith(u"ORA-28002"_qs) || chkOS->isChecked()) {
        ShowMessageBox(warning, MB_OK | MB_ICONWARNING);
        return;
    }
    if (ShowMessageBox(warning + u"\r\n\r\nパスワードの有効期限が近づいています。期限が切れるとログオンできなくなります。"
                                 "\r\n今パスワードを変更しますか？"_qs,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        return;
    for (;;) {
        const auto answer = TfrmPassword::Ask(parentWidget(), txtUserID->text(), cmbDatabase->currentText(),
                                              txtPassword->text(), warning);
        if (!answer)
            return;
        try {
            window->ChangePassword(answer->Old, answer->New);
        } catch (const std::exception &e) {
            showError(e);
            continue;
        }
        keepChangedPassword(answer->New);
        ShowMessageBox(u"パスワードを変更しました。"_qs, MB_OK | MB_ICONINFORMATION);
        if (auto *main = qobject_cast<TfrmMain *>(parentWidget()))
            main->SetStatusText(2, u"パスワードを変更しました。"_qs);
        return;
    }
}

bool TfrmLogon::ExecuteAsSysdba(TfrmMain *main, access::TOCIDatabase *database, bool connectNow)
{
    for (;;) {
        TfrmLogon dlg(main);
        dlg.txtUserID->setText(database->UserName());
        dlg.cmbDatabase->setEditText(database->ServerName());
        dlg.txtPassword->setText(database->Password());
        dlg.cmbMode->setCurrentIndex(1);
        dlg.cmbMode->setEnabled(false);
        dlg.LoadList();
        dlg.readSize();
        if (!connectNow && dlg.exec() != QDialog::Accepted)
            return false;
        dlg.writeSize();
        const TvnLogonValues v = dlg.Values();
        try {
            database->Close();
            database->SetServerName(v.Database);
            database->SetUserName(v.OS ? QString() : v.UserID);
            database->SetPassword(v.OS ? QString() : v.Password);
            database->SetAuthentMode(access::amSysDba);
            database->Open();
            dlg.SaveList(true);
            return true;
        } catch (const db::EAbort &) {
            return false;
        } catch (const std::exception &e) {
            showError(e);
        }
        connectNow = false;
    }
}

void TfrmLogon::actImportExecute()
{
    Guarded([this] {
        // The order and the edits are kept before the older lists join them.
        SaveConnectionList(SettingsRegistry(), DefaultSecretStore(), listEntries(), Values(),
                           false, true);
        LoadList();
        const QString file = TfrmConnection::PromptRegistryFile(this);
        if (file.isEmpty())
            return;
        if (TfrmConnection::Execute(lstUserID, file, this))
            LoadList();
    });
}

} // namespace vn
