#pragma once

// The read-only grids of the advice dialogs: a header row, one row per
// record, the row of the current size in blue.

#include <QStringList>

class QDialog;
class QTableWidget;
class QVBoxLayout;
class QWidget;

namespace vn::internal
{

QTableWidget *AdviceGrid(QWidget *parent, const char *name, const QStringList &headers);
void AddAdviceRow(QTableWidget *grid, const QStringList &cells);
// Rows whose cell in `column`, trimmed and read as a number (0 when not a
// number), equals `reference` are drawn in blue.
void MarkCurrentRows(QTableWidget *grid, int column, double reference);
// The dialog's frame: centred on its owner, a layout and an OK button.
QVBoxLayout *AdviceLayout(QDialog *dialog, const QString &caption);
void AddOkButton(QDialog *dialog, QVBoxLayout *layout);

} // namespace vn::internal
