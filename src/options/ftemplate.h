#pragma once

// The SQL template window: the template files of the program folder, their
// groups and entries as a tree filtered by a search word, and the selected
// entry with the entries it includes in a read-only SQL viewer.

#include "options/rtemplate.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vn
{

class TvnMemo;

class TfrmTemplate : public QWidget
{
    Q_OBJECT
public:
    // Shown at once, on top of the other windows; freed when closed.
    static TfrmTemplate *Open(const QString &searchWord);
    ~TfrmTemplate() override;

    void LoadTemplateFile();
    void BuildTree();
    // The folder the ".tpl" files are read from (the program folder).
    static QString &TemplateFolder();

    QLineEdit *txtFind;
    QComboBox *cmbVersion;
    QTreeWidget *lstTemplate;
    TvnMemo *txtSQL;
    QLabel *lblNoTemplate;
    QPushButton *btnClose;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    TfrmTemplate();
    void showEntry();
    void LoadLayout();
    void SaveLayout();

    TvnTemplateFile m_file;
    QString m_builtFor;
};

void RegisterTemplateWindow();

} // namespace vn
