#pragma once

// The object comparison window: two places (an open connection and one of
// its schemas, or all of them), the kinds to compare, and the objects listed
// by whether their DDL, as the editors write it in script mode, is equal,
// differs, could not be written, or exists on one side only (tables of the
// common shapes written from their owners' dictionary rows read at once, the
// rest by their editors). The objects open in their editors; the list goes
// to a workbook or to the clipboard.

#include "datautil/vncompare.h"
#include "main/vnforms.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>

class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;

namespace vn
{

class TvnComboBox;
class TvnListView;

class TfrmComp : public TvnForm
{
    Q_OBJECT
public:
    // Side 1 and side 2 both start on the connection window `owner`.
    explicit TfrmComp(TfrmObject *owner);
    ~TfrmComp() override;

    // The registry entry "TfrmComp" (the main window's "オブジェクト比較(&C)").
    static void Register();

    QString WindowKey() const override { return QStringLiteral("COMP"); }
    void DBChange() override;

    // --- What the window does, callable from tests as from its controls.
    void btnExecClick();
    // The comparison itself, without the checks of btnExecClick.
    void Compare();
    // The object list of a side (1 or 2) over the kinds whose buttons are down.
    QString BuildObjectQuery(int side) const;
    void cmbDBName1Change();
    void cmbDBName2Change();
    void cmbSchema1DropDown();
    void cmbSchema2DropDown();
    void mnuOpenClick();
    void mnuOpen1Click();
    void mnuOpen2Click();
    void actExcelExecute();
    void actCopyExecute();

    TfrmObject *Side1() const { return ObjectWindow(); }
    TfrmObject *Side2() const { return m_side2; }

    QToolBar *tolCmd = nullptr;
    QToolButton *btnExec = nullptr, *btnOutput = nullptr, *btnExit = nullptr;
    QToolBar *pnlNewObj = nullptr;
    QList<QToolButton *> KindButtons;
    QWidget *pnlComp = nullptr;
    QGroupBox *grpComp1 = nullptr, *grpComp2 = nullptr, *grpOption = nullptr;
    TvnComboBox *cmbDBName1 = nullptr, *cmbDBName2 = nullptr;
    TvnComboBox *cmbSchema1 = nullptr, *cmbSchema2 = nullptr;
    QCheckBox *chkEqurl = nullptr, *chkNotEqurl = nullptr, *chkOnly1 = nullptr, *chkOnly2 = nullptr;
    TvnListView *lstComp = nullptr;
    QMenu *popObject = nullptr, *popOutput = nullptr;
    QAction *mnuOpen = nullptr, *mnuOpen1 = nullptr, *mnuOpen2 = nullptr;
    QAction *actOutput = nullptr, *actExcel = nullptr, *actCopy = nullptr;
    access::TvnOraQuery *qryObj1 = nullptr;
    std::unique_ptr<access::TvnOraQuery> qryObj2;

private:
    void buildWidgets();
    void updateActions();
    void popObjectPopup();
    // The connection window of a connection box's entry; nullptr for none.
    static TfrmObject *boxWindow(const TvnComboBox *box);
    void selectOwnerConnection(TvnComboBox *box, TfrmObject *owner);
    void fillSchemas(TvnComboBox *box, TfrmObject *window);
    QStringList readKeys(access::TvnOraQuery *query, TfrmObject *window, int side, bool withOwner,
                         bool &cancelled);
    std::optional<QByteArray> script(TfrmObject *window, int kind, const QString &owner,
                                     const QString &name);
    // The DDL followed by the object's grants when the script options ask
    // for them; nullopt when they cannot be written.
    static std::optional<QByteArray> withGrants(TfrmObject *window, int kind, const QString &owner,
                                                const QString &name, const QByteArray &ddl);
    void addItem(const TCompareItem &item);
    // Opens the item's object on side 1 and/or side 2, as its result allows.
    void openItems(bool side1, bool side2);
    // The owner of an item's object on a side.
    QString sideOwner(int side, const QTreeWidgetItem *item) const;

    QPointer<TfrmObject> m_side2;
    // Since the list last followed its new rows.
    QElapsedTimer m_scrolled;
};

} // namespace vn
