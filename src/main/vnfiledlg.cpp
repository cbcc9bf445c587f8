#include "main/vnfiledlg.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>

namespace vn
{

namespace
{

TvnSaveDialogProvider &provider()
{
    static TvnSaveDialogProvider p;
    return p;
}

} // namespace

QString QtFileFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        out << parts[i] + u" ("_qs + patterns + u')';
    }
    return out.join(u";;"_qs);
}

std::optional<QString> PromptSaveFileName(QWidget *parent, const TvnSaveDialogRequest &request)
{
    if (provider())
        return provider()(request);
    // On the heap: the window it belongs to may be deleted while it is up,
    // taking the dialog with it, which then counts as cancelled.
    QPointer<QFileDialog> dialog =
        new QFileDialog(parent, request.Title, request.FileName, QtFileFilter(request.Filter));
    const auto release = qScopeGuard([&dialog] { delete dialog.data(); });
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(request.DefaultExt);
    if (!request.OverwritePrompt)
        dialog->setOption(QFileDialog::DontConfirmOverwrite);
    const int result = dialog->exec();
    if (!dialog || result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    return dialog->selectedFiles().first();
}

std::optional<QString> PromptFolder(QWidget *parent, const QString &prompt, const QString &start)
{
    if (provider()) {
        TvnSaveDialogRequest r;
        r.Title = prompt;
        r.FileName = start;
        r.Folder = true;
        return provider()(r);
    }
    const QString dir = QFileDialog::getExistingDirectory(parent, prompt, start);
    if (dir.isEmpty())
        return std::nullopt;
    return dir;
}

ScopedSaveDialogAnswers::ScopedSaveDialogAnswers(TvnSaveDialogProvider p)
    : m_previous(std::exchange(provider(), std::move(p)))
{
}

ScopedSaveDialogAnswers::~ScopedSaveDialogAnswers()
{
    provider() = std::move(m_previous);
}

} // namespace vn
