#pragma once

// The table and column viewer: the tables, views and synonyms of one owner
// and the columns of the chosen ones; names and SELECT, INSERT and UPDATE
// skeletons go to the clipboard. One per connection window, hidden when
// closed and freed with its connection window.

#include <QString>
#include <QStringList>
#include <QWidget>

class QAction;
class QComboBox;
class QLineEdit;
class QListWidget;
class QSplitter;
class QToolButton;
class QTreeWidget;

namespace vn
{

class TfrmObject;

class TfrmField : public QWidget
{
    Q_OBJECT
public:
    // Shows the connection window's viewer (made on first use) on the owner
    // and table given (both may be empty).
    static TfrmField *Open(TfrmObject *connection, const QString &owner, const QString &table);
    // The layout goes under "GUI\FIELD" when the viewer is freed.
    ~TfrmField() override;

    void FillTableList();
    void ListColumns();
    void mnuCopyClick();
    void mnuCopySelectClick();
    void mnuCopyInsertClick();
    void mnuCopyUpdateClick();

    QToolButton *btnCopy = nullptr, *btnExit = nullptr;
    QToolButton *btnTable = nullptr, *btnView = nullptr, *btnSynonym = nullptr;
    QComboBox *cmbOwner = nullptr;
    QLineEdit *txtFindTable = nullptr, *txtFindColumn = nullptr;
    QListWidget *lstTable = nullptr;
    QSplitter *spl1 = nullptr;
    QTreeWidget *lstColumn = nullptr;
    QAction *mnuCopy = nullptr, *mnuCopySelect = nullptr, *mnuCopyInsert = nullptr,
            *mnuCopyUpdate = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit TfrmField(TfrmObject *connection);
    void createControls();
    void typeClicked(QToolButton *button);
    // The window's state, size (placed at the mouse) and the table list's
    // width, as the last viewer left them.
    void loadLayout();
    void saveLayout() const;
    // The aliases of the chosen tables, asked when several are chosen;
    // false when the user cancelled.
    bool askAliases(QMap<QString, QString> &aliases) const;
    QStringList selectedColumns() const;
    QString ownerPrefix() const;

    TfrmObject *m_connection;
    QString m_login;
};

void RegisterFieldWindow();

} // namespace vn
