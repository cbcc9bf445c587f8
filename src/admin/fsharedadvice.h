#pragma once

// Shared pool advice: the library cache's hit ratios per namespace and the
// server's estimate of the parse time a pool of each size saves, the
// current size in blue.

#include <QDialog>

class QTableWidget;

namespace vn
{

class TfrmObject;

class TfrmSharedAdvice : public QDialog
{
    Q_OBJECT
public:
    // Fills the grids; an error of the hit query propagates.
    TfrmSharedAdvice(TfrmObject *connection, qint64 currentSize);
    static void Execute(TfrmObject *connection, qint64 currentSize);

    QTableWidget *grdHits = nullptr;
    QTableWidget *grdData = nullptr;
};

} // namespace vn
