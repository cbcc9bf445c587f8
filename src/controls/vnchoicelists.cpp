#include "controls/vnchoicelists.h"

#include <QKeyEvent>
#include <QListWidget>

namespace vn
{

void MoveListItems(QListWidget *from, QListWidget *to, bool all)
{
    for (int i = 0; i < from->count();) {
        if (!all && !from->item(i)->isSelected()) {
            ++i;
            continue;
        }
        QListWidgetItem *item = from->takeItem(i);
        item->setSelected(false);
        to->addItem(item);
    }
}

namespace
{

// The keys of the two lists, owned by the available one.
class ChoiceKeys : public QObject
{
public:
    ChoiceKeys(QListWidget *available, QListWidget *chosen)
        : QObject(available), m_available(available), m_chosen(chosen)
    {
        available->installEventFilter(this);
        chosen->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (watched == m_available && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            MoveListItems(m_available, m_chosen, false);
            return true;
        }
        if (watched == m_chosen && key == Qt::Key_Delete) {
            MoveListItems(m_chosen, m_available, false);
            return true;
        }
        return false;
    }

private:
    QListWidget *m_available;
    QListWidget *m_chosen;
};

} // namespace

void ConnectChoiceLists(QListWidget *available, QListWidget *chosen)
{
    new ChoiceKeys(available, chosen);
    QObject::connect(available, &QListWidget::itemDoubleClicked, available,
                     [available, chosen] { MoveListItems(available, chosen, false); });
    QObject::connect(chosen, &QListWidget::itemDoubleClicked, chosen,
                     [available, chosen] { MoveListItems(chosen, available, false); });
}

} // namespace vn
