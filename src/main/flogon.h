#pragma once

// The logon dialog: the saved connections, the net service names, user,
// password, connection mode and operating-system authentication. The only
// way a connection window comes into being.

#include "main/vnconnlist.h"

#include <QDialog>

class QAction;
class QLabel;
class QToolButton;
class QTreeWidgetItem;

namespace vn
{

namespace access
{
class TOCIDatabase;
}

class TfrmMain;
class TfrmObject;
class TvnCheckBox;
class TvnComboBox;
class TvnListView;
class TvnStrEdit;

class TfrmLogon : public QDialog
{
    Q_OBJECT
public:
    // Logs on and makes a connection window. With connectNow the dialog
    // shows only after a failed logon; a failure shows the error and the
    // dialog opens again with what was entered, until a logon succeeds or
    // the user cancels. A logon given up while its connection opened opens
    // the dialog again too, saying so. True when a connection window was
    // made.
    static bool Execute(TfrmMain *main, const QString &server, const QString &user,
                        const QString &password, int mode, bool os, bool connectNow);
    // Opens a connection component in SYSDBA mode (the trace tools), asking
    // for what is missing in the same way.
    static bool ExecuteAsSysdba(TfrmMain *main, access::TOCIDatabase *database, bool connectNow);

    explicit TfrmLogon(QWidget *parent = nullptr);

    TvnListView *lstUserID = nullptr;
    TvnStrEdit *txtUserID = nullptr;
    TvnStrEdit *txtPassword = nullptr;
    TvnComboBox *cmbDatabase = nullptr;
    TvnComboBox *cmbMode = nullptr;
    TvnCheckBox *chkOS = nullptr;
    TvnCheckBox *chkSave = nullptr;
    QAction *actOk = nullptr;
    QAction *actCancel = nullptr;
    QAction *actUp = nullptr;
    QAction *actDown = nullptr;
    QAction *actDel = nullptr;
    QAction *actImport = nullptr;
    // What the dialog has to say as it opens again (a logon given up);
    // hidden while empty.
    QLabel *lblNote = nullptr;

    // The entry shown by an item of lstUserID.
    TvnSavedConnection Entry(QTreeWidgetItem *item) const;

    void LoadList();
    void SaveList(bool recordLast);
    TvnLogonValues Values() const;
    // Shows `text` above the buttons; empty hides it.
    void ShowNote(const QString &text);
    // Saves the list, then imports the lists of older installations.
    void actImportExecute();
    // The password changed to at logon: the edit and a saved entry of this
    // logon take it.
    void keepChangedPassword(const QString &password);
    // What the server warned of at the logon that made `window`, told in
    // the status bar and a message; a password about to expire may be
    // changed at once.
    void tellLogonWarning(TfrmObject *window);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void preset(const QString &server, const QString &user, const QString &password, int mode,
                bool os);
    void readSize();
    void writeSize();
    void actOkExecute();
    void itemSelected();
    void moveItem(int delta);
    void deleteItem();
    void osClicked();
    void updateActions();
    QList<TvnSavedConnection> listEntries() const;
    void loadServiceNames();

    bool m_painted = false;
    bool m_namesPending = false;
};

} // namespace vn
