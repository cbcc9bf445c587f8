#include "controls/fmemo.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "controls/vnedset.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QVBoxLayout>

namespace vn
{

namespace
{
const QString layoutKey()
{
    return SettingsKey(QStringLiteral("GUI\\COMMENT"));
}
} // namespace

TfrmMemo::TfrmMemo(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmMemo"));
    setWindowTitle(QStringLiteral("文字列の編集"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    txtComment = new TvnMemo(this);
    txtComment->setObjectName(QStringLiteral("txtComment"));
    layout->addWidget(txtComment, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    resize(420, 260);
    // Centred on the owner (normally the main window).
    if (owner) {
        const QRect o = owner->frameGeometry();
        move(o.center() - rect().center());
    }
}

void TfrmMemo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    txtComment->setFocus();
    txtComment->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
}

int TfrmMemo::Execute(QString &text, QWidget *owner)
{
    // On the heap: the window it belongs to may be deleted while it is up,
    // taking the dialog with it, which then counts as cancelled.
    QPointer<TfrmMemo> dialog = new TfrmMemo(owner ? owner : DialogOwner());
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    // A registry of its own: the shared one's open key must stay as it is.
    TvnRegistry registry;
    if (registry.KeyExists(layoutKey())) {
        registry.OpenKey(layoutKey());
        const QRect g = dialog->geometry();
        dialog->setGeometry(registry.ReadIntegerDef(QStringLiteral("Left"), g.left()),
                            registry.ReadIntegerDef(QStringLiteral("Top"), g.top()),
                            registry.ReadIntegerDef(QStringLiteral("Width"), g.width()),
                            registry.ReadIntegerDef(QStringLiteral("Height"), g.height()));
        registry.CloseKey();
    }
    ApplyEditorSettings(dialog->txtComment);
    dialog->txtComment->setText(text);

    const int result = dialog->exec();
    if (!dialog)
        return mrCancel;
    if (result == mrOk)
        text = dialog->txtComment->text();

    // The edited text is the caller's even when the layout cannot be kept.
    try {
        registry.OpenKey(layoutKey());
        const QRect g = dialog->geometry();
        registry.WriteInteger(QStringLiteral("Left"), g.left());
        registry.WriteInteger(QStringLiteral("Top"), g.top());
        registry.WriteInteger(QStringLiteral("Width"), g.width());
        registry.WriteInteger(QStringLiteral("Height"), g.height());
        registry.CloseKey();
    } catch (const platform::RegistryError &e) {
        qWarning("the long-text dialog's layout was not saved: %s", e.what());
    }
    return result == mrOk ? mrOk : mrCancel;
}

} // namespace vn
