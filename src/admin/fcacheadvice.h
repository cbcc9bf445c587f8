#pragma once

// Buffer cache advice: the current hit ratio from the instance's reads,
// whether the server computes cache advice, and its estimate of the
// physical reads a cache of each size would make, the current size in blue.

#include <QDialog>

class QLabel;
class QTableWidget;

namespace vn
{

class TfrmObject;
class TvnCheckBox;

class TfrmCacheAdvice : public QDialog
{
    Q_OBJECT
public:
    // Fills the dialog; an error of the statistics query propagates.
    TfrmCacheAdvice(TfrmObject *connection, qint64 currentSize);
    static void Execute(TfrmObject *connection, qint64 currentSize);
    void ShowAdviceState();

    QLabel *pnlLogicalReads2 = nullptr;
    QLabel *pnlPhysicalReads2 = nullptr;
    QLabel *pnlHitRate2 = nullptr;
    TvnCheckBox *chkCacheAdvice = nullptr;
    QTableWidget *grdData = nullptr;

private:
    TfrmObject *m_connection;
};

} // namespace vn
