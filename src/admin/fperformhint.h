#pragma once

// The SGA detail: names and values as a two-level tree, a group entry
// starting each branch.

#include <QDialog>
#include <QList>
#include <QStringList>

namespace vn
{

class TvnTreeView;

class TfrmPerformHint : public QDialog
{
    Q_OBJECT
public:
    // names[i] is a group when isChild[i] is false, else a child of the
    // latest group; values[i] is its value.
    struct Entry
    {
        QString Name;
        QString Value;
        bool Child = false;
    };
    TfrmPerformHint(QWidget *owner, const QList<Entry> &entries);
    static void Execute(QWidget *owner, const QList<Entry> &entries);

    TvnTreeView *lstValues = nullptr;
};

} // namespace vn
