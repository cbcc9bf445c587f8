#pragma once

// The save dialog every window asks for a file name through. Filters are
// written as the windows keep them, "text|pattern|text|pattern". An answer
// provider can stand in for the dialog, so that tests script the user.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vn
{

struct TvnSaveDialogRequest
{
    QString Title;
    // The proposed file: a bare name (in the current folder) or a path.
    QString FileName;
    // Added when the name typed has no extension.
    QString DefaultExt;
    QString Filter;
    bool OverwritePrompt = true;
    // A folder is asked for instead (Title is the prompt, FileName the
    // folder to start in).
    bool Folder = false;
};

// The chosen file, or nothing on Cancel.
using TvnSaveDialogProvider = std::function<std::optional<QString>(const TvnSaveDialogRequest &)>;

std::optional<QString> PromptSaveFileName(QWidget *parent, const TvnSaveDialogRequest &request);
// The folder chosen (with the request's Folder set), or nothing on Cancel.
std::optional<QString> PromptFolder(QWidget *parent, const QString &prompt, const QString &start);

// Installs a provider for the lifetime of the object.
class ScopedSaveDialogAnswers
{
public:
    explicit ScopedSaveDialogAnswers(TvnSaveDialogProvider provider);
    ~ScopedSaveDialogAnswers();
    ScopedSaveDialogAnswers(const ScopedSaveDialogAnswers &) = delete;
    ScopedSaveDialogAnswers &operator=(const ScopedSaveDialogAnswers &) = delete;

private:
    TvnSaveDialogProvider m_previous;
};

// "text|pattern|..." as Qt's "text (pattern);;..." list.
QString QtFileFilter(const QString &filter);

} // namespace vn
