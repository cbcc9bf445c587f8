#pragma once

// Helpers the editors of this folder share.

#include "access/odoraQuery.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>
#include <QTabWidget>

namespace vn::internal
{

// Runs one of the editor's queries with its parameters in order (a name
// used twice is one parameter).
inline access::TvnOraQuery &OpenWith(access::TvnOraQuery &query, const QStringList &values)
{
    query.Close();
    for (int i = 0; i < values.size(); ++i)
        query.Params().Items(i)->SetAsString(values[i]);
    query.Open();
    return query;
}

// Appends to `to` the items of `from` (the selected ones, or all) that it
// does not hold yet, in `from`'s order; the number appended.
inline int AddColumns(const QListWidget *from, QListWidget *to, bool all = false)
{
    int added = 0;
    for (int i = 0; i < from->count(); ++i) {
        const QListWidgetItem *item = from->item(i);
        if ((all || item->isSelected()) && to->findItems(item->text(), Qt::MatchExactly).isEmpty()) {
            to->addItem(item->text());
            ++added;
        }
    }
    return added;
}

// Removes the selected items, last to first; the number removed.
inline int RemoveColumns(QListWidget *list)
{
    int removed = 0;
    for (int i = list->count() - 1; i >= 0; --i)
        if (list->item(i)->isSelected()) {
            delete list->takeItem(i);
            ++removed;
        }
    return removed;
}

// Enter in the table's columns adds, Delete in the chosen ones removes;
// true when the key was one of them.
template <class Add, class Remove>
bool ColumnListKey(QObject *watched, QEvent *event, const QListWidget *columns, const QListWidget *chosen,
                   Add &&add, Remove &&remove)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (watched == columns && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        add();
        return true;
    }
    if (watched == chosen && key == Qt::Key_Delete) {
        remove();
        return true;
    }
    return false;
}

// The storage page of the index and constraint editors builds what their
// definition page builds: the compile runs as from that page and the
// storage page stays shown.
template <class F>
void RunAsPage(QTabWidget *pages, QWidget *page, F &&work)
{
    const int shown = pages->currentIndex();
    {
        const QSignalBlocker block(pages);
        pages->setCurrentWidget(page);
    }
    struct Back
    {
        QTabWidget *pages;
        int index;
        ~Back()
        {
            const QSignalBlocker block(pages);
            pages->setCurrentIndex(index);
        }
    } back{pages, shown};
    work();
}

// The compile of an editor with a storage page. From that page: the
// frame's checks, then the statements the definition page builds without
// that page's checks (`fromStorage` set meanwhile); from any other page the
// compile as it stands.
template <class Frame, class F>
void CompileWithStorage(QTabWidget *pages, QWidget *define, QWidget *storage, Frame *frame,
                        bool &fromStorage, F &&compile)
{
    if (pages->currentWidget() != storage) {
        compile();
        return;
    }
    frame->CheckInput();
    fromStorage = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{fromStorage};
    RunAsPage(pages, define, compile);
}

// Text typed into the box turns upper case, the caret staying where it was.
inline void KeepUpperCase(QLineEdit *edit)
{
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        if (text == text.toUpper())
            return;
        const int pos = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(pos);
    });
}

} // namespace vn::internal
