#include "controls/vnedset.h"

#include "common/vnreg.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableWidget>
#include <QTextEdit>

namespace vn
{

namespace
{
QPointer<QMenu> &popupMenu()
{
    static QPointer<QMenu> menu;
    return menu;
}
} // namespace

void SetEditorPopupMenu(QMenu *menu)
{
    popupMenu() = menu;
}

QMenu *EditorPopupMenu()
{
    return popupMenu();
}

QFont DataFont(const TvnOption &option)
{
    return EditorFont(option.DataFontName, option.DataFontSize);
}

int DataColumnWidthH(const QFontMetrics &metrics, const TvnOption &option)
{
    return metrics.horizontalAdvance(QString(qMax(0, option.DataColWidthH), u'A'));
}

void ApplyEditorSettings(QWidget *control)
{
    if (!control)
        return;
    const TvnSettings &settings = Settings();
    if (qobject_cast<QPlainTextEdit *>(control) || qobject_cast<QTextEdit *>(control)) {
        control->setFont(EditorFont(settings.MemoProp.FontName, settings.MemoProp.FontSize));
    } else if (auto *memo = qobject_cast<TvnMemo *>(control)) {
        memo->AssignProp(settings.MemoProp);
        memo->setPopupMenu(EditorPopupMenu());
        memo->setMacroList(&SharedTvnMacroList());
    } else if (auto *client = dynamic_cast<TvnEditorSettingsClient *>(control)) {
        client->ApplyEditorSettings(settings);
    } else if (qobject_cast<QTableWidget *>(control)) {
        control->setFont(DataFont(settings.Option));
    }
}

void ApplyEditorSettingsToOpenEditors()
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *memo = qobject_cast<TvnMemo *>(w))
            ApplyEditorSettings(memo);
}

} // namespace vn
