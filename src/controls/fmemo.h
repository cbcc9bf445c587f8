#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace vn
{

class TvnMemo;

// The long-text dialog ("文字列の編集"): edits a comment or another long
// string in an SQL editor. Its position and size are kept under
// "GUI\COMMENT", shared with the comment window.
class TfrmMemo : public QDialog
{
    Q_OBJECT
public:
    // Modal results as the callers compare them.
    static constexpr int mrOk = 1;
    static constexpr int mrCancel = 2;

    explicit TfrmMemo(QWidget *owner = nullptr);

    // Shows the dialog with the text; mrOk replaces the text by the edited
    // one, mrCancel leaves it.
    static int Execute(QString &text, QWidget *owner = nullptr);

    TvnMemo *txtComment = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

} // namespace vn
