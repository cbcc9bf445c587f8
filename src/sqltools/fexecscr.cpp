/*
 * Keeps an ordered list of script files and runs them, in that order, in the session of the
 * connection chosen in cmbDBName. Files come from a folder browser on the right, or are dropped
 * onto the window. The run itself belongs to execscript::TScriptRun, which is handed callbacks:
 * execStatement runs each statement on qryExec, compileErrors reads ALL_ERRORS through qryError,
 * and log writes to txtLog. m_running holds off a second run, and through UpdateActions and the
 * key filter it keeps the list from changing mid-run. After a run, the per-script RanCleanRole
 * marks decide which entries leave the list, and the browsed folder is saved to the settings.
 */
#include "sqltools/fexecscr.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsubui.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "platform/dirnames.h"
#include "sqltools/rexecscr.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

namespace vn
{

using namespace Qt::StringLiterals;

namespace
{
// The run mark of a list entry: its script started and no statement failed.
constexpr int RanCleanRole = Qt::UserRole + 1;

// The folder's files as the rest of the program speaks of them: Japanese
// headings and kinds, dates in the program's own form.
class ScriptFolderModel : public QFileSystemModel
{
public:
    using QFileSystemModel::QFileSystemModel;
    // Only the horizontal display headings of the four columns QFileSystemModel provides (name,
    // size, kind, modified) are replaced; every other section, role or orientation falls through
    // to the base model.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        static const QString names[] = {u"名前"_s, u"サイズ"_s, u"種類"_s, u"更新日時"_s};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
            return names[section];
        return QFileSystemModel::headerData(section, orientation, role);
    }
    // Column 2 shows one fixed word for folders, and for files the upper-cased suffix plus the
    // word for file, so "a.sql" shows "SQL" before it. Column 3 shows the modification time as
    // yyyy/MM/dd HH:mm.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == 2) {
            const QFileInfo info = fileInfo(index);
            return info.isDir() ? u"フォルダ"_s : info.suffix().toUpper() + u" ファイル"_s;
        }
        if (role == Qt::DisplayRole && index.column() == 3)
            return fileInfo(index).lastModified().toString(u"yyyy/MM/dd HH:mm"_s);
        return QFileSystemModel::data(index, role);
    }
};
} // namespace

// createControls must run first, because fillConnections and SelectConnection fill cmbDBName.
// cmbDBNameChange then applies the chosen connection to the title and task caption. A saved folder
// that no longer exists is skipped, and the home folder set in createControls stays.
TfrmExecScript::TfrmExecScript(TfrmObject *connection) : TvnForm(connection)
{
    setObjectName(u"frmExecScript"_s);
    setWindowTitle(u"スクリプト実行"_s);
    createControls();
    qryExec = CreateQuery(u"qryExec"_s);
    qryExec->ParamCheck = false;
    qryError = CreateQuery(u"qryError"_s);
    CreateTaskButton();
    // The image set has no drawing of its own for script runs yet: the SQL
    // image, as the DDL execution window shows.
    SetImageIndex(10);
    setAcceptDrops(true);
    fillConnections();
    SelectConnection(cmbDBName, connection);
    AfterConstruction();
    cmbDBNameChange();
    if (!Settings().Option.ScrExecDir.isEmpty() && QDir(Settings().Option.ScrExecDir).exists())
        setFolder(Settings().Option.ScrExecDir);
    UpdateActions();
}

void TfrmExecScript::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(u"tolCmd"_s);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Builds one toolbar action; an empty hint makes the tooltip repeat the action's text.
    auto action = [this](const char *name, const QString &text, const QString &hint) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint.isEmpty() ? text : hint);
        return a;
    };
    actExec = action("actExec", u"実行(&E)"_s, u"選択したスクリプトファイルを実行します。"_s);
    actExit = action("actExit", u"終了(&X)"_s, {});
    actUp = action("actUp", u"上に移動"_s, {});
    actDown = action("actDown", u"下に移動"_s, {});
    actDelete = action("actDelete", u"削除"_s, {});
    actSelect = action("actSelect", u"≪"_s, u"選択中のスクリプトを実行予定リストに追加します。"_s);
    tolCmd->addAction(actExec);
    tolCmd->addAction(actExit);
    tolCmd->addSeparator();
    tolCmd->addAction(actUp);
    tolCmd->addAction(actDown);
    tolCmd->addAction(actDelete);
    tolCmd->addSeparator();
    auto *name = new QLabel(u"　データベース "_s, tolCmd);
    name->setObjectName(u"pnlName"_s);
    tolCmd->addWidget(name);
    cmbDBName = new QComboBox(tolCmd);
    cmbDBName->setObjectName(u"cmbDBName"_s);
    cmbDBName->setMinimumWidth(220);
    tolCmd->addWidget(cmbDBName);
    layout->addWidget(tolCmd);

    // A vertical splitter holds a horizontal splitter on top, with the run list on the left and
    // the folder browser on the right, and the log below.
    spl1 = new QSplitter(Qt::Vertical, this);
    spl1->setObjectName(u"spl1"_s);
    spl2 = new QSplitter(Qt::Horizontal, spl1);
    spl2->setObjectName(u"pnlHeader"_s);
    spl2->setMinimumHeight(30);
    lstScript = new QListWidget(spl2);
    lstScript->setObjectName(u"lstScript"_s);
    lstScript->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstScript->setMinimumWidth(30);
    lstScript->installEventFilter(this);
    auto *pnlFile = new QWidget(spl2);
    pnlFile->setObjectName(u"pnlFile"_s);
    auto *fileLayout = new QVBoxLayout(pnlFile);
    fileLayout->setContentsMargins(2, 2, 2, 2);
    auto *top = new QHBoxLayout;
    auto *btnSelect = new QToolButton(pnlFile);
    btnSelect->setObjectName(u"btnSelect"_s);
    btnSelect->setDefaultAction(actSelect);
    top->addWidget(btnSelect);
    top->addWidget(new QLabel(u"ファイルの場所"_s, pnlFile));
    cmbFolder = new QLineEdit(pnlFile);
    cmbFolder->setObjectName(u"cmbFolder"_s);
    top->addWidget(cmbFolder, 1);
    fileLayout->addLayout(top);
    m_files = new ScriptFolderModel(this);
    // NoDot hides "." but keeps "..", so the parent folder can be entered by double-clicking it.
    m_files->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDot);
    lstFile = new QTreeView(pnlFile);
    lstFile->setObjectName(u"lstFile"_s);
    lstFile->setModel(m_files);
    lstFile->setRootIsDecorated(false);
    lstFile->setItemsExpandable(false);
    lstFile->setSortingEnabled(true);
    lstFile->sortByColumn(0, Qt::AscendingOrder);
    lstFile->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileLayout->addWidget(lstFile, 1);
    // Stays hidden until showLeftOut finds files whose names cannot be listed.
    lblLeftOut = new QLabel(pnlFile);
    lblLeftOut->setObjectName(u"lblLeftOut"_s);
    lblLeftOut->setWordWrap(true);
    lblLeftOut->setTextFormat(Qt::PlainText);
    lblLeftOut->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblLeftOut->hide();
    fileLayout->addWidget(lblLeftOut);
    txtLog = new QPlainTextEdit(spl1);
    txtLog->setObjectName(u"txtLog"_s);
    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont fixed(u"Monospace"_s);
    fixed.setStyleHint(QFont::TypeWriter);
    txtLog->setFont(fixed);
    layout->addWidget(spl1, 1);
    // Needs m_files and lstFile, so it comes after both are built; the browser starts at the home
    // folder.
    setFolder(QDir::homePath());

    // actExecExecute can end by throwing, for a script that could not be read, so it is the one
    // action run inside Guarded.
    connect(actExec, &QAction::triggered, this, [this] { Guarded([this] { actExecExecute(); }); });
    connect(actExit, &QAction::triggered, this, &TfrmExecScript::actExitExecute);
    connect(actUp, &QAction::triggered, this, &TfrmExecScript::actUpExecute);
    connect(actDown, &QAction::triggered, this, &TfrmExecScript::actDownExecute);
    connect(actDelete, &QAction::triggered, this, &TfrmExecScript::actDeleteExecute);
    connect(actSelect, &QAction::triggered, this, &TfrmExecScript::actSelectExecute);
    connect(cmbDBName, &QComboBox::activated, this, &TfrmExecScript::cmbDBNameChange);
    connect(cmbFolder, &QLineEdit::returnPressed, this, [this] { setFolder(cmbFolder->text()); });
    connect(lstScript, &QListWidget::itemSelectionChanged, this, &TfrmExecScript::UpdateActions);
    connect(lstFile->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmExecScript::UpdateActions);
    // Files come and go while the window is open.
    connect(m_files, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        if (QDir::cleanPath(path) == QDir::cleanPath(m_files->rootPath()))
            showLeftOut();
    });
    // A folder is entered; a file adds every selected file, not only the clicked one, to the run
    // list.
    connect(lstFile, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_files->isDir(index))
            setFolder(m_files->filePath(index));
        else
            actSelectExecute();
    });
    // An entry's text is a native path; it opens in the desktop's default application for that
    // file.
    connect(lstScript, &QListWidget::itemDoubleClicked, this, [](QListWidgetItem *item) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(item->text()));
    });
}

// cleanPath folds "a/../b" to "b". The line edit shows native separators, and the view's root
// becomes the index that setRootPath returns.
void TfrmExecScript::setFolder(const QString &folder)
{
    const QString clean = QDir::cleanPath(folder);
    cmbFolder->setText(QDir::toNativeSeparators(clean));
    lstFile->setRootIndex(m_files->setRootPath(clean));
    showLeftOut();
}

void TfrmExecScript::showLeftOut()
{
    // Recounted on each call, so the note follows the folder's current contents.
    const QStringList names = UnnamableFileNames(m_files->rootPath());
    lblLeftOut->setVisible(!names.isEmpty());
    lblLeftOut->setText(names.isEmpty()
                            ? QString()
                            : u"名前が UTF-8 でないため一覧に表示できないファイル (%1 件): "_s.arg(names.size()) +
                                  names.join(u"、"_s));
}

void TfrmExecScript::fillConnections()
{
    CopyConnectionList(cmbDBName);
}

// With no connection selected, the window keeps its current connection and title.
void TfrmExecScript::cmbDBNameChange()
{
    TfrmObject *window = SelectedConnection(cmbDBName);
    if (!window)
        return;
    SetObjectWindow(window);
    const QString key = window->UserName() + u" @ "_s + window->ServerName();
    setWindowTitle(u"スクリプト実行 - "_s + key);
    SetTaskCaption(key);
}

void TfrmExecScript::DBChange()
{
    FollowConnectionList(cmbDBName);
}

// Paths are sorted before they are appended, so several dropped or selected files enter
// alphabetically after the existing entries. Duplicates are not checked, and an empty list adds
// nothing.
void TfrmExecScript::AddScripts(QStringList paths)
{
    paths.sort();
    for (const QString &p : paths)
        lstScript->addItem(QDir::toNativeSeparators(p));
    UpdateActions();
}

// List order is run order.
QStringList TfrmExecScript::Scripts() const
{
    QStringList out;
    for (int i = 0; i < lstScript->count(); ++i)
        out << lstScript->item(i)->text();
    return out;
}

// Every action is off during a run. Moving needs exactly one selected entry, deleting at least
// one, and running a non-empty list.
void TfrmExecScript::UpdateActions()
{
    const int selected = int(lstScript->selectedItems().size());
    actExec->setEnabled(!m_running && lstScript->count() > 0);
    actUp->setEnabled(!m_running && selected == 1);
    actDown->setEnabled(!m_running && selected == 1);
    actDelete->setEnabled(!m_running && selected > 0);
    actSelect->setEnabled(!m_running && lstFile->selectionModel()->hasSelection());
    actExit->setEnabled(!m_running);
}

void TfrmExecScript::actSelectExecute()
{
    QStringList paths;
    for (const QModelIndex &index : lstFile->selectionModel()->selectedRows())
        if (!m_files->isDir(index))
            paths << m_files->filePath(index);
    AddScripts(paths);
}

// More than one selected entry is refused with a warning. A move past either end is ignored: the
// top row with step -1 gives to = -1. The moved entry is re-selected and made current, so repeated
// clicks keep moving the same entry.
void TfrmExecScript::moveSelected(int step)
{
    const QList<QListWidgetItem *> selected = lstScript->selectedItems();
    if (selected.size() > 1) {
        ShowMessageBox(u"同時に複数行を移動する事は出来ません。１行だけ選択して下さい。"_s, MB_ICONWARNING);
        return;
    }
    if (selected.isEmpty())
        return;
    const int row = lstScript->row(selected.first());
    const int to = row + step;
    if (to < 0 || to >= lstScript->count())
        return;
    QListWidgetItem *item = lstScript->takeItem(row);
    lstScript->insertItem(to, item);
    lstScript->clearSelection();
    item->setSelected(true);
    lstScript->setCurrentItem(item);
}

void TfrmExecScript::actUpExecute()
{
    moveSelected(-1);
}

void TfrmExecScript::actDownExecute()
{
    moveSelected(1);
}

void TfrmExecScript::actDeleteExecute()
{
    // Deleting a QListWidgetItem also removes it from the list.
    qDeleteAll(lstScript->selectedItems());
    UpdateActions();
}

void TfrmExecScript::actExitExecute()
{
    if (!m_running)
        CloseForm();
}

// After the append, blockCount() - 1 is the block just added. Its number goes into ErrorLines, and
// that line is coloured red.
void TfrmExecScript::log(const QString &line, bool error)
{
    txtLog->appendPlainText(line);
    if (error) {
        const int n = txtLog->document()->blockCount() - 1;
        ErrorLines << n;
        QTextCursor c(txtLog->document()->findBlockByNumber(n));
        QTextCharFormat red;
        red.setForeground(Qt::red);
        c.select(QTextCursor::LineUnderCursor);
        c.setCharFormat(red);
    }
    // Keeps the newest line in view.
    txtLog->verticalScrollBar()->setValue(txtLog->verticalScrollBar()->maximum());
}

// Returns 0, or the first error code the warning carried.
int TfrmExecScript::execStatement(const QString &sql)
{
    // Stored code created with compilation errors is a success with a
    // warning: the warning comes through the query, not as an exception.
    int warning = 0;
    // The handler holds a reference to the local warning, so it is cleared on both the success
    // path and the throwing path before the function leaves.
    qryExec->OnWarning = [&warning](access::TOCIDataSet *, std::unique_ptr<access::EOCIErrorBase> &e) {
        if (const auto *native = dynamic_cast<const access::EOCINativeError *>(e.get());
            native && native->ErrorCount() > 0)
            warning = native->GetErrors(0).ErrorCode;
    };
    qryExec->Close();
    // The same text again would not be prepared again: the query parses
    // only a text that changed.
    qryExec->SetSQLText(QString());
    qryExec->SetSQLText(sql);
    try {
        qryExec->ExecSQL();
    } catch (...) {
        qryExec->OnWarning = nullptr;
        qryExec->Close();
        throw;
    }
    qryExec->OnWarning = nullptr;
    qryExec->Close();
    return warning;
}

QStringList TfrmExecScript::compileErrors(const execscript::TCompiledObject &object)
{
    // As SHOW ERRORS lists them: of the object's owner, whoever runs the
    // script; an unqualified name belongs to the session's current schema.
    qryError->Close();
    // An empty Owner falls back to the session's current schema. Types gives the first and the
    // last type, so a one-type object binds the same type twice and an empty Types binds two empty
    // strings.
    qryError->SetSQLText(
        u"SELECT LINE, POSITION, TEXT FROM ALL_ERRORS WHERE OWNER = NVL(:OWNER, "
        "SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA')) AND NAME = :NAME AND TYPE IN (:TYPE1, :TYPE2) "
        "ORDER BY TYPE, SEQUENCE"_s);
    qryError->ParamByName(u"OWNER"_s)->SetAsString(object.Owner);
    qryError->ParamByName(u"NAME"_s)->SetAsString(object.Name);
    qryError->ParamByName(u"TYPE1"_s)->SetAsString(object.Types.value(0));
    qryError->ParamByName(u"TYPE2"_s)->SetAsString(object.Types.value(object.Types.size() - 1));
    qryError->Open();
    QStringList lines;
    for (; !qryError->Eof(); qryError->Next()) {
        const QString at = qryError->Fields()[0]->AsString() + u'/' + qryError->Fields()[1]->AsString();
        const QStringList text = qryError->Fields()[2]->AsString().split(u'\n');
        lines << at.leftJustified(8) + u' ' + text.value(0);
        for (qsizetype k = 1; k < text.size(); ++k)
            lines << QString(9, u' ') + text[k];
    }
    qryError->Close();
    return lines;
}

// Nothing runs while a run is active or the list is empty.
void TfrmExecScript::actExecExecute()
{
    if (m_running || lstScript->count() == 0)
        return;
    // The question comes only where there is a session to run in.
    TfrmObject *connection = ObjectWindowOrMessage();
    if (!connection)
        return;
    TvnOption &o = Settings().Option;
    // The two check boxes write straight into the options: whether clean scripts leave the list,
    // and whether the first error stops the run.
    if (ShowCheckMessageBox(u"スクリプトを実行しますか？"_s, MB_ICONQUESTION | MB_YESNO,
                            {{u"正常終了したスクリプトをリストから削除する"_s, &o.ScriptCompDel},
                             {u"エラーが発生した時点で処理を中断する"_s, &o.ScriptErrStop}}) != IDYES)
        return;
    const QStringList files = Scripts();
    TfrmMain *main = TfrmMain::Instance();
    execscript::TScriptRun run;
    run.StopOnError = o.ScriptErrStop;
    run.Session = connection->UserName() + u" @ "_s + connection->ServerName();
    // TScriptRun reaches this window only through these callbacks. Cancelled polls the Escape key,
    // and Progress reports script i of count to the main window when there is one.
    run.Execute = [this](const QString &sql) { return execStatement(sql); };
    run.CompileErrors = [this](const execscript::TCompiledObject &object) { return compileErrors(object); };
    run.Log = [this](const QString &line, bool error) { log(line, error); };
    run.Cancelled = [] { return EscapePressed(); };
    run.Progress = [main](int script, int count) {
        if (main)
            main->ShowProgress(script, count);
    };
    // Lines that would change who or what later statements act on are said
    // before anything runs, so that the user can stop.
    const QList<execscript::TScriptNotice> notices = run.Notices(files);
    if (!notices.isEmpty() &&
        ShowMessageBox(execscript::NoticeQuestion(notices), MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) != IDYES)
        return;
    txtLog->clear();
    ErrorLines.clear();
    // Marks from an earlier run are cleared, so they cannot remove entries after this one.
    for (int i = 0; i < lstScript->count(); ++i)
        lstScript->item(i)->setData(RanCleanRole, false);
    m_running = true;
    UpdateActions();
    execscript::TScriptRun::Result result;
    {
        // The wait cursor lasts only while Run executes and is gone before any message box.
        SQLWaitCursor wait;
        result = run.Run(files);
    }
    m_running = false;
    // result.Clean lines up with the list by row, since the list cannot change during the run. The
    // loop stops at the shorter of the two.
    for (int i = 0; i < result.Clean.size() && i < lstScript->count(); ++i)
        lstScript->item(i)->setData(RanCleanRole, result.Clean[i]);
    if (main) {
        main->ShowProgress(0, 0);
        main->ShowObjectCount();
    }
    // A run that skipped lines, stored code with errors or left by an exit
    // did not run its scripts as written: only the scripts that did leave
    // the list.
    const bool clean = result.Errors == 0 && result.Plain();
    if (o.ScriptCompDel) {
        // Going from the last row down keeps deletions from shifting rows not yet visited.
        for (int i = lstScript->count() - 1; i >= 0; --i)
            if (clean || lstScript->item(i)->data(RanCleanRole).toBool())
                delete lstScript->item(i);
    }
    // Saved before any read error is thrown, so the folder is kept even then.
    Settings().Option.ScrExecDir = QDir::fromNativeSeparators(cmbFolder->text());
    UpdateActions();
    // Thrown only after the list, the marks and the actions are updated; Guarded receives it.
    if (!result.ReadError.isEmpty())
        throw std::runtime_error(result.ReadError.toStdString());
    ShowMessageBox(execscript::ClosingMessage(result),
                   result.Plain() ? MB_ICONINFORMATION : MB_ICONWARNING);
}

// Only drags carrying URLs are accepted; on drop, URLs that are not local files are skipped.
void TfrmExecScript::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TfrmExecScript::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    AddScripts(paths);
    event->acceptProposedAction();
}

bool TfrmExecScript::eventFilter(QObject *watched, QEvent *event)
{
    // While a run lasts, these keys go to the base filter unchanged. Delete removes the selected
    // entries, and Enter opens each selected script in the default application.
    if (watched == lstScript && event->type() == QEvent::KeyPress && !m_running) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Delete) {
            actDeleteExecute();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (QListWidgetItem *item : lstScript->selectedItems())
                QDesktopServices::openUrl(QUrl::fromLocalFile(item->text()));
            return true;
        }
    }
    return TvnForm::eventFilter(watched, event);
}

void RegisterExecScriptWindow()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmExecScript"_s;
    c.Rule = TvnWindowRule::Several;
    // Several windows may be open at once; the window arguments are not used.
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmExecScript(connection);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
