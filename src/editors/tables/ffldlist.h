#pragma once

// The column chooser: a table's columns in two lists, the chosen ones in
// order and the available ones, moved between them with buttons, keys and
// double-clicks. Callers pass the current choice and get the new one back.

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QToolBar;
class QToolButton;
class QPushButton;

namespace vn
{

class TfrmObject;

// The two lists a choice opens with: the columns in table order, each
// chosen when the caller's list holds it plain or as QuoteIdentifier writes
// it; when nothing would be left to choose from, everything is available
// and nothing chosen.
struct TFieldChoice
{
    QStringList Selected;
    QStringList All;
};
TFieldChoice SplitFieldChoice(const QStringList &columns, const QStringList &current);

class TfrmFieldList : public QDialog
{
    Q_OBJECT
public:
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TfrmFieldList(QWidget *owner = nullptr);

    // Lists the table's columns on the window's main connection and lets
    // the user choose; on a confirmed, non-empty choice the list holds it
    // (plain dictionary names), else it stays as it was. Errors of the
    // column query propagate; the layout is saved in every case.
    static void Execute(TfrmObject *window, const QString &owner, QStringList &list,
                        const QString &table);

    // Fills both lists for the columns and the current choice.
    void SetColumns(const QStringList &columns, const QStringList &current);
    QStringList Selected() const;
    QStringList Available() const;

    void btnInsClick();
    void btnDelClick();
    void btnInsAllClick();
    void btnDelAllClick();
    void pnlSelectResize();
    void RestoreLayout();
    void SaveLayout() const;

    QWidget *pnlTop = nullptr;
    QLabel *lblSelect = nullptr;
    QLabel *lblAll = nullptr;
    QWidget *pnlSelect = nullptr;
    QListWidget *lstSelect = nullptr;
    QListWidget *lstAll = nullptr;
    QToolBar *tolInsDel = nullptr;
    QToolButton *btnInsAll = nullptr;
    QToolButton *btnIns = nullptr;
    QToolButton *btnDel = nullptr;
    QToolButton *btnDelAll = nullptr;
    QWidget *pnlBottom = nullptr;
    QPushButton *btnSelect = nullptr;
    QPushButton *btnExit = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

} // namespace vn
