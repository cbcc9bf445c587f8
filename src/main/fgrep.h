#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vn
{

// The search dialog of the DDL search: the word, the scope and the case
// rule. On OK the word comes back upper-cased when the case is ignored.
class TfrmGrep : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmGrep(QWidget *parent = nullptr);
    static bool Execute(QString &word, int &scope, bool &caseSensitive);

    void btnOkClick();

    QLineEdit *txtGrepWord = nullptr;
    QGroupBox *rdoGrep = nullptr;
    QList<QRadioButton *> ScopeButtons;
    QCheckBox *chkCase = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
};

} // namespace vn
