#pragma once

// The DDL preview: shows an editor's statement list before it runs, when
// the ShowDDL setting asks for it, and lets the user start, cancel or save
// it as a file.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QPushButton;

namespace vn
{

class TvnMemo;

class TfrmDDLPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmDDLPreview(QWidget *parent = nullptr);

    // True at once with ShowDDL off; else shows the list modally and answers
    // whether the user started it (an edited text then replaces the list).
    static bool Execute(QStringList &statements, const QString &owner, const QString &name);

    // The shown text cut into lines where its line breaks stand in code (a
    // name or literal that holds line breaks stays whole in its line).
    QStringList Lines() const;
    void SetLines(const QStringList &lines);
    // The list to run and to save: the one shown, element for element, as
    // long as its text is unchanged; an edited text cut by Lines.
    QStringList Statements() const;
    // "&SQL出力": saves the list; the preview stays open.
    void btnSaveClick();

    TvnMemo *txtLog = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnSave = nullptr;
    QCheckBox *chkModifySource = nullptr;
    QString Owner;
    QString Name;

private:
    void loadPosition();
    void savePosition();

    QStringList m_statements;
    QString m_shown;
};

// The layout values "Left", "Top", "Width", "Height" of a dialog under
// "GUI\" + key: read only when the key exists, written creating it.
void LoadDialogPosition(QWidget *dialog, const QString &key);
void SaveDialogPosition(const QWidget *dialog, const QString &key);

} // namespace vn
