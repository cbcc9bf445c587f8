#pragma once

// The dependency frame of the editors' page "相関": what the object refers
// to and what refers to it, as two trees followed to the depth of the
// CrossLevel setting.

#include <QWidget>

#include <QList>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vn
{

class TvnForm;

// The dependency reads, parameters bound in order owner, name, type. The
// DBA variant reads the SYS tables in place of ALL_DEPENDENCIES.
QString CrossReferencesQuery(bool isDBA);
// ALL_DEPENDENCIES, or for a DBA the same columns from the SYS tables.
QString DependencySource(bool isDBA);
QString CrossReferrersQuery(bool isDBA);

class TfraCross : public QWidget
{
    Q_OBJECT
public:
    explicit TfraCross(QWidget *parent = nullptr);

    // Fills both trees for the object of the owning editor's kind; nothing
    // when the frame does not sit on an editor form. Errors propagate and
    // leave the trees as far as they got.
    void LoadDependencies(const QString &owner, const QString &name);
    // Opens the selected node of the focused tree in its editor.
    void OpenSelected();

    QTreeWidget *lstTree1 = nullptr;
    QTreeWidget *lstTree2 = nullptr;
    QToolBar *tolKinds = nullptr;
    // The kind buttons in the order of their kinds; a button that is up
    // keeps its kinds out of both trees at the next load.
    QList<QToolButton *> KindButtons;
    // The pop-up menu of both trees.
    QMenu *popTree = nullptr;
    QAction *mnuOpenObject = nullptr, *mnuExpand = nullptr, *mnuCollapse = nullptr,
            *mnuExpandAll = nullptr, *mnuCollapseAll = nullptr;

private:
    // The tree the last pop-up, click or focus belongs to.
    QTreeWidget *popupTree() const;
    TvnForm *ownerForm() const;
    bool shows(int kind, bool referrers) const;
    void addReferences(TvnForm *form, QTreeWidgetItem *node, int depth);
    void addReferrers(TvnForm *form, QTreeWidgetItem *node, int depth);
    QTreeWidget *m_popupTree = nullptr;
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &owner, const QString &name,
                             int kind);
};

} // namespace vn
