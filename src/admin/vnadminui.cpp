#include "admin/vnadminui.h"

#include "main/fmain.h"
#include "main/vnicons.h"

#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

QToolBar *AddCommandBar(QWidget *form, QVBoxLayout *layout)
{
    auto *bar = new QToolBar(form);
    bar->setObjectName(u"tolCmd"_qs);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    layout->addWidget(bar);
    return bar;
}

QAction *AddFormAction(QWidget *form, const char *name, const QString &text, int image)
{
    auto *a = new QAction(image >= 0 ? MainImage(image) : QIcon(), text, form);
    a->setObjectName(QString::fromLatin1(name));
    form->addAction(a);
    return a;
}

StatusBarBack::StatusBarBack() : main(TfrmMain::Instance()) {}

StatusBarBack::~StatusBarBack()
{
    if (main)
        main->ShowObjectCount();
}

} // namespace vn
