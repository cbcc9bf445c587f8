#pragma once

// PGA advice: the server's estimate of the cache hit percentage and the
// over-allocations for each PGA target, the current target in blue.

#include <QDialog>

class QTableWidget;

namespace vn
{

class TfrmObject;

class TfrmPGAAdvice : public QDialog
{
    Q_OBJECT
public:
    TfrmPGAAdvice(TfrmObject *connection, qint64 currentTarget);
    static void Execute(TfrmObject *connection, qint64 currentTarget);

    QTableWidget *grdData = nullptr;
    // The current target in whole MB.
    qint64 CurrentMB = 0;
};

} // namespace vn
