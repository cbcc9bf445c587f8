#include "options/optionwidgets_p.h"

#include "main/vnhhelp.h"

namespace vn::optionwidgets
{

QHBoxLayout *dialogButtons(QDialog *dialog, int helpContext, QPushButton *&ok,
                           QPushButton *&cancel, QPushButton *&help)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    ok = pushButton(dialog, "btnOk", "OK");
    cancel = pushButton(dialog, "btnCancel", "キャンセル");
    help = pushButton(dialog, "btnHelp", "ヘルプ");
    ok->setDefault(true);
    for (QPushButton *b : {ok, cancel, help})
        buttons->addWidget(b);
    dialog->setProperty("HelpContext", helpContext);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(help, &QPushButton::clicked, dialog, [helpContext] {
        if (THTMLHelp *h = THTMLHelp::Instance())
            h->HelpCommand(THTMLHelp::HELP_CONTEXT, helpContext);
    });
    return buttons;
}

} // namespace vn::optionwidgets
