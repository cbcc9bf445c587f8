#pragma once

// Builders of the plain controls the option dialogs are made of, each named
// after its component.

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <initializer_list>

namespace vn::optionwidgets
{

inline QCheckBox *checkBox(QWidget *parent, const char *name, const char *caption)
{
    auto *c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(QString::fromLatin1(name));
    return c;
}

// A group of radio buttons, ids from 0, laid out in `columns` columns; each
// button is named after the group with its index.
inline QGroupBox *radioGroup(QWidget *parent, const char *name, const char *caption,
                             std::initializer_list<const char *> items, QButtonGroup *&group,
                             int columns = 1)
{
    auto *box = new QGroupBox(QString::fromUtf8(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    group = new QButtonGroup(box);
    auto *layout = new QGridLayout(box);
    int id = 0;
    for (const char *item : items) {
        auto *r = new QRadioButton(QString::fromUtf8(item), box);
        r->setObjectName(QString::fromLatin1(name) + QString::number(id));
        group->addButton(r, id);
        layout->addWidget(r, id / columns, id % columns);
        ++id;
    }
    return box;
}

// Checks the button of an id; the first one when there is no such button.
inline void checkId(QButtonGroup *group, int id)
{
    if (QAbstractButton *b = group->button(id))
        b->setChecked(true);
    else if (QAbstractButton *first = group->button(0))
        first->setChecked(true);
}

inline QLabel *label(QWidget *parent, const char *name, const char *caption)
{
    auto *l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    return l;
}

inline QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

inline QPushButton *pushButton(QWidget *parent, const char *name, const char *caption)
{
    auto *b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

inline QComboBox *dropDown(QWidget *parent, const char *name, std::initializer_list<const char *> items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    for (const char *item : items)
        c->addItem(QString::fromUtf8(item));
    return c;
}

inline QWidget *page(QTabWidget *pages, const char *name, const char *caption)
{
    auto *w = new QWidget(pages);
    w->setObjectName(QString::fromLatin1(name));
    pages->addTab(w, QString::fromUtf8(caption));
    return w;
}

// A caption on the left of a control, on one row.
inline QWidget *labelled(QWidget *parent, const char *caption, QWidget *control)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    auto *l = new QLabel(QString::fromUtf8(caption), row);
    l->setBuddy(control);
    h->addWidget(l);
    h->addWidget(control);
    h->addStretch();
    control->setParent(row);
    return row;
}

// A control followed by its unit.
inline QWidget *suffixed(QWidget *parent, QWidget *control, const char *unit)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    control->setParent(row);
    h->addWidget(control);
    h->addWidget(new QLabel(QString::fromUtf8(unit), row));
    h->addStretch();
    return row;
}

inline QWidget *indented(QWidget *parent, QWidget *control)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(20, 0, 0, 0);
    control->setParent(row);
    h->addWidget(control);
    return row;
}

// The row of "OK", "キャンセル" and "ヘルプ" at the foot of an option dialog;
// help opens the dialog's topic, Cancel rejects, OK is left to the dialog.
QHBoxLayout *dialogButtons(QDialog *dialog, int helpContext, QPushButton *&ok,
                           QPushButton *&cancel, QPushButton *&help);

} // namespace vn::optionwidgets
