#pragma once

// What the export and import front ends share: a tool window with the pages
// "選択", "オプション" and "結果ログ", the options both tools take (buffer
// sizes, the four kinds of objects, who runs the tool, background run, log
// file, the program), and the run of the tool with its outcome told.

#include "admin/vntoolform.h"

#include <QGroupBox>
#include <QStringList>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolBar;

namespace vn
{

class TvnMemo;
class TvnNumEdit;
class TvnStrEdit;
struct TExpImpCommon;
struct TExpImpParameters;

// A push button with its object name.
QPushButton *NamedButton(const char *name, const QString &text, QWidget *parent);

// The texts of a list's rows in list order.
QStringList ListTexts(const QListWidget *list);

// A group of radio buttons in columns; no item chosen is index -1.
class TvnRadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    TvnRadioGroup(const QString &caption, const QStringList &items, int columns, QWidget *parent);
    int ItemIndex() const;
    void SetItemIndex(int index);
    QAbstractButton *Button(int index) const;

signals:
    // The user chose an item.
    void clicked(int index);

private:
    QButtonGroup *m_group;
};

class TfrmToolFront : public TvnToolForm
{
    Q_OBJECT
public:
    // The outcome texts of one tool: "エクスポート" or "インポート".
    QString ToolWord() const { return m_word; }

    QToolBar *tolCmd = nullptr;
    QAction *actExec = nullptr, *actExit = nullptr;
    QTabWidget *pag = nullptr;
    QWidget *tabSelect = nullptr, *tabOption = nullptr, *tabLog = nullptr;
    TvnNumEdit *txtBufSize = nullptr, *txtRecSize = nullptr;
    QGroupBox *grpObject = nullptr;
    QCheckBox *chkGrants = nullptr, *chkIndexes = nullptr, *chkRows = nullptr,
              *chkConstraints = nullptr;
    TvnRadioGroup *rdoUserID = nullptr;
    TvnStrEdit *txtUserID = nullptr, *txtPass = nullptr;
    QLabel *lblUserID = nullptr, *lblPass = nullptr;
    QCheckBox *chkBackground = nullptr, *chkLog = nullptr;
    TvnStrEdit *txtLogFile = nullptr;
    QPushButton *btnLogFile = nullptr;
    TvnStrEdit *txtPgm = nullptr;
    QPushButton *btnPgm = nullptr;
    TvnMemo *txtLog = nullptr;

    void rdoUserIDClick();
    void chkLogClick();
    void btnLogFileClick();
    void btnPgmClick();
    // The log page shown: the log file, when one is named, is loaded.
    void pagChange();
    // The program box named no existing file: the first of `names` in the
    // Oracle home's bin folder, when one exists.
    void FindTool(const QStringList &names);

    // True while a watched run goes on.
    bool Running() const { return m_running; }
    bool CloseQuery() override;

protected:
    // `word` is the tool's name in the messages; `pgmName` the object name
    // of the program box, `logFilter` and `logExt` the log picker's.
    TfrmToolFront(TfrmObject *connection, const char *className, const QString &title,
                  const QString &word, const char *pgmName, const char *pgmButtonName);

    // The option page's own rows go into this grid, below the shared ones.
    QGridLayout *OptionGrid() const { return m_optionGrid; }
    // Builds the frame; the subclass fills tabSelect and adds its options.
    void CreateFrame();

    void LoadCommon(const TExpImpCommon &o, const QString &program);
    void StoreCommon(TExpImpCommon &o) const;
    // The shared options as the parameter file takes them, with `file`.
    void CommonParameters(TExpImpParameters &p, const QString &file) const;

    // Shows `page`, focuses `control`, warns with `text` and ends the action.
    [[noreturn]] void Refuse(const QString &text, QWidget *page, QWidget *control);
    // The log check: a checked log with an empty box is refused.
    void CheckLog();

    // Writes the parameter file and runs the tool: unwatched, or watched
    // with its output in the log page, and tells the outcome. `trimUser`
    // and `trimServer` choose how the typed account is taken.
    void RunTool(const QString &parameterFile, const QStringList &lines, bool trimUser,
                 bool trimServer);

    // The window's account for the tool: the connection's own, or the one
    // typed in the option page.
    QString Account(bool trimUser, bool trimServer) const;

private:
    void loadLogFile();
    void setRunning(bool on);

    QString m_word;
    QGridLayout *m_optionGrid = nullptr;
    bool m_running = false;
};

} // namespace vn
