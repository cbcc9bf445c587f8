#pragma once

// The table picker of the SQL builder: the tables, views and synonyms of one
// owner, filtered by kind and by a search text; the chosen ones come back as
// owner + "." + name.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QListWidget;
class QToolButton;

namespace vn
{

class TfrmObject;
class TvnRegistry;

namespace tablelist
{

// a.b.c... of a version text as a * 10000 + b * 100 + c; 999999 when the
// text does not start with three numbers each followed by ".".
int ServerVersionNumber(const QString &text);
// The list query for the kinds shown; from version 10 on, objects in the
// recycle bin are left out (the DBA's view of it with the DBA role).
QString TableListSQL(bool tables, bool views, bool synonyms, int version, bool dba);
// The search text is found anywhere in the name, with case.
bool MatchesSearch(const QString &name, const QString &search);

} // namespace tablelist

// The layout values a small tool window keeps under its key (the registry
// opened on it): "WindowState" 2 restores it maximised (true); otherwise it
// opens at the mouse, less the caption's height, at the stored "Width" and
// "Height" (a minimised window comes back normal).
bool RestoreWindowAtMouse(QWidget *window, const TvnRegistry &registry);
// Writes "WindowState" and, in the normal state only (true), "Left", "Top",
// "Width" and "Height".
bool StoreWindowState(const QWidget *window, TvnRegistry &registry);

class TfrmTableList : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmTableList(TfrmObject *connection);
    ~TfrmTableList() override;

    // Shows the picker modally; on a choice appends owner + "." + name (or
    // the name alone without an owner), quoted where the names need it,
    // per selected item, in list order.
    static bool Execute(TfrmObject *connection, QStringList &result);

    // Refills the list from the server.
    void FillList();
    // The chosen texts, in list order.
    QStringList Chosen() const;
    int ServerVersion() const { return m_version; }
    bool Dba() const { return m_dba; }

    QToolButton *btnOk = nullptr, *btnExit = nullptr;
    QToolButton *btnTable = nullptr, *btnView = nullptr, *btnSynonym = nullptr;
    QComboBox *cmbOwner = nullptr;
    QLineEdit *txtFindTable = nullptr;
    QListWidget *lstTable = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void typeClicked(QToolButton *button);
    void probeServer();
    void loadLayout();
    void saveLayout();
    void fillSafely();

    TfrmObject *m_connection;
    int m_version = 0;
    bool m_dba = false;
};

} // namespace vn
