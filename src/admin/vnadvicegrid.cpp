#include "admin/vnadvicegrid_p.h"

#include "main/vnicons.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vn::internal
{

QTableWidget *AdviceGrid(QWidget *parent, const char *name, const QStringList &headers)
{
    auto *grid = new QTableWidget(0, int(headers.size()), parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setHorizontalHeaderLabels(headers);
    grid->verticalHeader()->hide();
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setWordWrap(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

void AddAdviceRow(QTableWidget *grid, const QStringList &cells)
{
    const int row = grid->rowCount();
    grid->insertRow(row);
    for (int c = 0; c < cells.size(); ++c) {
        auto *item = new QTableWidgetItem(cells[c]);
        // Figures right, names (the namespaces) left.
        bool number = false;
        cells[c].trimmed().toDouble(&number);
        item->setTextAlignment((number || cells[c].isEmpty() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        grid->setItem(row, c, item);
    }
}

void MarkCurrentRows(QTableWidget *grid, int column, double reference)
{
    for (int r = 0; r < grid->rowCount(); ++r) {
        const QTableWidgetItem *cell = grid->item(r, column);
        bool ok = false;
        double v = cell ? cell->text().trimmed().toDouble(&ok) : 0;
        if (!ok)
            v = 0;
        if (v != reference)
            continue;
        for (int c = 0; c < grid->columnCount(); ++c)
            if (QTableWidgetItem *item = grid->item(r, c))
                item->setForeground(Qt::blue);
    }
}

QVBoxLayout *AdviceLayout(QDialog *dialog, const QString &caption)
{
    dialog->setWindowTitle(caption);
    dialog->setWindowIcon(MainImage(1));
    return new QVBoxLayout(dialog);
}

void AddOkButton(QDialog *dialog, QVBoxLayout *layout)
{
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *ok = buttons->addButton(u"OK"_qs, QDialogButtonBox::AcceptRole);
    ok->setObjectName(u"btnOk"_qs);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(buttons);
    if (QWidget *owner = dialog->parentWidget()) {
        dialog->resize(620, 460);
        dialog->move(owner->mapToGlobal(owner->rect().center()) - dialog->rect().center());
    }
}

} // namespace vn::internal
