#include "tuning/fstatspack.h"

#include "access/odora.h"
#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnadminui.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "controls/vncomctrls.h"
#include "controls/vninput.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "platform/filewriter.h"
#include "platform/vnprocess.h"
#include "sqltext/vnmemo.h"
#include "tuning/vnstatspack.h"

#include <Qsci/qsciscintilla.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const char *const kStatsPackTitle = "STATSPACK - ";
const char *const kSqlFilter = "SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*";
// The report's section titles are marked with this indicator of the log.
constexpr int kSectionIndicator = 10;
// How long a section's explanation stays up.
constexpr int kHintTime = 10000;

[[noreturn]] void refuse(QWidget *focus, const QString &text)
{
    ShowMessageBox(text, MB_OK | MB_ICONWARNING);
    if (focus)
        focus->setFocus();
    throw db::EAbort();
}

QString tempFile(const char *name)
{
    QString dir = Settings().Option.TempDir;
    if (dir.isEmpty())
        dir = DataDir() + u"temp/"_qs;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir + QString::fromLatin1(name);
}

} // namespace

TfrmStatsPack::TfrmStatsPack(TfrmObject *connection)
    : TvnToolForm(connection, "vn::TfrmStatsPack", QString::fromUtf8(kStatsPackTitle))
{
    setObjectName(u"frmStatsPack"_qs);
    setWindowIcon(MainImage(116));
    createControls();
    const TStatsOption &o = Settings().StatsOption;
    txtStatsPack->setText(o.STATSPACK);
    txtSQLPlusPgm->setText(o.SQLPLUS);
    txtReportFile->setText(o.REPORT);
    txtPurge->setText(o.PURGE);
    txtTruncate->setText(o.TRUNCATE);
    defaultPaths();
    // The opening form of the connection change refuses another user's
    // connection and a snapshot list that cannot be read (Reload).
    Bind(connection);
    // A clicked title stays as it is drawn: the selection shows nothing of
    // its own (the editor settings reach the log in Bind).
    txtLog->SendScintilla(QsciScintilla::SCI_SETSELALPHA, 0L);
    txtLog->resetSelectionForegroundColor();
    m_opening = false;
    updateActions();
}

void TfrmStatsPack::createControls()
{
    QMenu *menu = nullptr;
    QVBoxLayout *layout = CreateFrame("mnuStatspack", u"STATSPACK(&S)"_qs, menu, tolCmd);
    mnuStatspack = menu;
    actExec = CreateAction("actExec", u"取得(&G)"_qs, 28);
    actExec->setStatusTip(u"スナップショットを取得します。"_qs);
    actView = CreateAction("actView", u"表示(&V)"_qs, 86);
    actView->setStatusTip(u"STATSPACKを実行し、結果を表示します。"_qs);
    actDelete = CreateAction("actDelete", u"削除(&D)"_qs, 41);
    actDelete->setStatusTip(u"スナップショットを削除します。"_qs);
    actExit = CreateAction("actExit", u"終了(&X)"_qs, 42);
    actExit->setStatusTip(u"画面を終了します。"_qs);
    actPurge = CreateAction("actPurge", u"選択したスナップショットを削除(&P)"_qs, -1);
    actTruncate = CreateAction("actTruncate", u"すべてのスナップショットを削除(&T)"_qs, -1);
    for (QAction *a : {actExec, actView, actDelete, actExit}) {
        a->setToolTip(a->statusTip());
        tolCmd->addAction(a);
        menu->addAction(a);
    }
    tolCmd->addSeparator();
    tolCmd->addWidget(ConnectionPanel());
    auto guarded = [this](QAction *a, void (TfrmStatsPack::*work)()) {
        connect(a, &QAction::triggered, this,
                [this, work] { Guarded([this, work] { (this->*work)(); }); });
    };
    guarded(actExec, &TfrmStatsPack::actExecExecute);
    guarded(actView, &TfrmStatsPack::actViewExecute);
    guarded(actDelete, &TfrmStatsPack::actPurgeExecute);
    guarded(actPurge, &TfrmStatsPack::actPurgeExecute);
    guarded(actTruncate, &TfrmStatsPack::actTruncateExecute);
    connect(actExit, &QAction::triggered, this, [this] { CloseForm(); });

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(u"splLog"_qs);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

    pnlOption = new QWidget(split);
    pnlOption->setObjectName(u"pnlOption"_qs);
    auto *grid = new QGridLayout(pnlOption);
    grid->setContentsMargins(4, 4, 2, 2);
    auto pathBox = [](QWidget *parent, const char *name, const char *button, TvnStrEdit *&box,
                      QPushButton *&browse) {
        box = new TvnStrEdit(parent);
        box->setObjectName(QString::fromLatin1(name));
        browse = new QPushButton(u"..."_qs, parent);
        browse->setObjectName(QString::fromLatin1(button));
        browse->setFixedWidth(24);
    };
    auto addRow = [](QGridLayout *g, int row, const QString &caption, TvnStrEdit *box,
                     QPushButton *button) {
        auto *label = new QLabel(caption, box->parentWidget());
        label->setBuddy(box);
        g->addWidget(label, row, 0);
        g->addWidget(box, row, 1);
        g->addWidget(button, row, 2);
    };
    auto *plus = new QWidget(pnlOption);
    auto *plusRow = new QGridLayout(plus);
    plusRow->setContentsMargins(0, 0, 0, 0);
    pathBox(plus, "txtSQLPlusPgm", "btnSQLPlusPgm", txtSQLPlusPgm, btnSQLPlusPgm);
    addRow(plusRow, 0, u"使用するSQL*Plus"_qs, txtSQLPlusPgm, btnSQLPlusPgm);
    grid->addWidget(plus, 0, 0, 1, 2);

    grpSnapshot = new QGroupBox(u" スナップショットの選択 "_qs, pnlOption);
    grpSnapshot->setObjectName(u"grpSnapshot"_qs);
    auto *snapshots = new QVBoxLayout(grpSnapshot);
    lstSnapshot = new TvnListView(grpSnapshot);
    lstSnapshot->setObjectName(u"lstSnapshot"_qs);
    lstSnapshot->AddColumn(u"ID"_qs, 36);
    lstSnapshot->AddColumn(u"取得日"_qs, 140, Qt::AlignRight);
    lstSnapshot->AddColumn(u"取得レベル"_qs, 100, Qt::AlignRight);
    lstSnapshot->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstSnapshot->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstSnapshot->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstSnapshot->setRootIsDecorated(false);
    lstSnapshot->setContextMenuPolicy(Qt::CustomContextMenu);
    lstSnapshot->setMinimumWidth(300);
    snapshots->addWidget(lstSnapshot);
    grid->addWidget(grpSnapshot, 1, 0, 2, 1);
    popStatspack = new QMenu(this);
    popStatspack->setObjectName(u"popStatspack"_qs);
    popStatspack->addAction(actPurge);
    popStatspack->addAction(actTruncate);
    connect(lstSnapshot, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        popStatspack->popup(lstSnapshot->viewport()->mapToGlobal(at));
    });
    connect(lstSnapshot, &QTreeWidget::itemSelectionChanged, this, [this] { updateActions(); });

    grpStatspackView = new QGroupBox(u" レポート表示設定 "_qs, pnlOption);
    grpStatspackView->setObjectName(u"grpStatspackView"_qs);
    auto *view = new QGridLayout(grpStatspackView);
    pathBox(grpStatspackView, "txtReportFile", "btnReportFile", txtReportFile, btnReportFile);
    pathBox(grpStatspackView, "txtStatsPack", "btnStatsPack", txtStatsPack, btnStatsPack);
    addRow(view, 0, u"レポート出力場所"_qs, txtReportFile, btnReportFile);
    addRow(view, 1, u"レポート出力実行ファイル"_qs, txtStatsPack, btnStatsPack);
    grid->addWidget(grpStatspackView, 1, 1);

    grpSnapshotDel = new QGroupBox(u" スナップショット削除設定 "_qs, pnlOption);
    grpSnapshotDel->setObjectName(u"grpSnapshotDel"_qs);
    auto *del = new QGridLayout(grpSnapshotDel);
    pathBox(grpSnapshotDel, "txtPurge", "btnPurge", txtPurge, btnPurge);
    pathBox(grpSnapshotDel, "txtTruncate", "btnTruncate", txtTruncate, btnTruncate);
    addRow(del, 0, u"指定削除実行ファイル"_qs, txtPurge, btnPurge);
    addRow(del, 1, u"全件削除実行ファイル"_qs, txtTruncate, btnTruncate);
    grid->addWidget(grpSnapshotDel, 2, 1);
    grid->setColumnStretch(1, 1);

    const QString sql = QString::fromUtf8(kSqlFilter);
    connect(btnStatsPack, &QPushButton::clicked, this,
            [this, sql] { browse(txtStatsPack, sql, false); });
    connect(btnPurge, &QPushButton::clicked, this, [this, sql] { browse(txtPurge, sql, false); });
    connect(btnTruncate, &QPushButton::clicked, this,
            [this, sql] { browse(txtTruncate, sql, false); });
    connect(btnSQLPlusPgm, &QPushButton::clicked, this, [this] {
        browse(txtSQLPlusPgm, u"実行ファイル(sqlplus*)|sqlplus*|すべてのファイル(*)|*"_qs, false);
    });
    connect(btnReportFile, &QPushButton::clicked, this, [this] {
        browse(txtReportFile, u"レポートファイル(*.LST)|*.LST|すべてのファイル(*.*)|*.*"_qs, true);
    });

    pnlLog = new QWidget(split);
    pnlLog->setObjectName(u"pnlLog"_qs);
    auto *logLayout = new QVBoxLayout(pnlLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    txtLog = new TvnMemo(pnlLog);
    txtLog->setObjectName(u"txtLog"_qs);
    txtLog->setReadOnly(true);
    txtLog->setWordWrap(false);
    txtLog->setToolTipDuration(kHintTime);
    txtLog->SendScintilla(QsciScintilla::SCI_INDICSETSTYLE, long(kSectionIndicator),
                          long(QsciScintilla::INDIC_STRAIGHTBOX));
    txtLog->SendScintilla(QsciScintilla::SCI_INDICSETFORE, long(kSectionIndicator),
                          QColor(Qt::yellow));
    txtLog->SendScintilla(QsciScintilla::SCI_INDICSETALPHA, long(kSectionIndicator), 255L);
    txtLog->SendScintilla(QsciScintilla::SCI_INDICSETUNDER, long(kSectionIndicator), 1L);
    txtLog->viewport()->installEventFilter(this);
    logLayout->addWidget(txtLog);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    resize(860, 620);
}

void TfrmStatsPack::LoadWindowSettings()
{
    TvnToolForm::LoadWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\STATSPACK"_qs));
    const int widths[] = {36, 140, 100};
    for (int i = 0; i < 3; ++i)
        lstSnapshot->setColumnWidth(
            i, reg.ReadIntegerDef(u"COL"_qs + QString::number(i + 1), widths[i]));
    reg.CloseKey();
}

void TfrmStatsPack::SaveWindowSettings()
{
    TvnToolForm::SaveWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\STATSPACK"_qs));
    for (int i = 0; i < 3; ++i)
        reg.WriteInteger(u"COL"_qs + QString::number(i + 1), lstSnapshot->columnWidth(i));
    reg.CloseKey();
}

void TfrmStatsPack::defaultPaths()
{
    const QString home = access::OCIOracleHome();
    auto fill = [&home](TvnStrEdit *box, const QString &relative) {
        if (home.isEmpty() || QFileInfo::exists(box->text()))
            return;
        const QString path = QDir(home).filePath(relative);
        if (QFileInfo::exists(path))
            box->setText(path);
    };
    fill(txtStatsPack, u"rdbms/admin/spreport.sql"_qs);
    txtSQLPlusPgm->setText(platform::FindHomeProgram(txtSQLPlusPgm->text(), home, {u"sqlplus"_qs}));
    fill(txtPurge, u"rdbms/admin/sppurge.sql"_qs);
    fill(txtTruncate, u"rdbms/admin/sptrunc.sql"_qs);
    if (!QFileInfo(txtReportFile->text()).absoluteDir().exists() || txtReportFile->text().isEmpty())
        txtReportFile->setText(DocumentsDir() + u"REPORT.LST"_qs);
}

void TfrmStatsPack::browse(TvnStrEdit *box, const QString &filter, bool save)
{
    if (save) {
        TvnSaveDialogRequest request;
        request.FileName = box->text();
        request.Filter = filter;
        if (const std::optional<QString> chosen = PromptSaveFileName(this, request))
            box->setText(*chosen);
        return;
    }
    const QString chosen =
        QFileDialog::getOpenFileName(this, QString(), box->text(), QtFileFilter(filter));
    if (!chosen.isEmpty())
        box->setText(chosen);
}

bool TfrmStatsPack::HasStatspack()
{
    access::TvnOraQuery *q = ObjectWindow()->OpenQuery(
        u"SELECT * FROM (SELECT OBJECT_NAME A FROM USER_OBJECTS  WHERE (OBJECT_NAME = 'STATSPACK' "
        u"AND "
        "OBJECT_TYPE = 'PACKAGE')),(SELECT OBJECT_NAME B FROM USER_OBJECTS  WHERE (OBJECT_NAME = "
        "'STATS$SNAPSHOT' AND OBJECT_TYPE = 'TABLE'))"_qs);
    const bool has = !q->Eof() && q->Fields()[0]->AsString() == u"STATSPACK"_qs &&
                     q->Fields()[1]->AsString() == u"STATS$SNAPSHOT"_qs;
    q->Close();
    return has;
}

void TfrmStatsPack::LoadSnapshots()
{
    lstSnapshot->setUpdatesEnabled(false);
    struct End {
        TfrmStatsPack *form;
        ~End()
        {
            form->lstSnapshot->setUpdatesEnabled(true);
            form->updateActions();
        }
    } end{this};
    lstSnapshot->clear();
    access::TvnOraQuery *q = ObjectWindow()->OpenQuery(
        u"SELECT SNAP_ID, SNAP_TIME, SNAP_LEVEL FROM STATS$SNAPSHOT ORDER BY SNAP_ID"_qs);
    for (; !q->Eof(); q->Next())
        lstSnapshot->AddItem(
            q->Fields()[0]->AsString(),
            {q->Fields()[1]->AsString(), u"LEVEL"_qs + q->Fields()[2]->AsString()});
    q->Close();
}

void TfrmStatsPack::Reload(QObject *)
{
    if (!ObjectWindowOrMessage())
        return;
    if (!HasStatspack()) {
        if (m_opening) {
            ShowMessageBox(u"STATSPACK専用のユーザーで接続してください。"_qs,
                           MB_OK | MB_ICONINFORMATION);
            throw db::EAbort();
        }
        ShowMessageBox(u"STATSPACK専用のユーザーで接続している必要があります。"_qs,
                       MB_OK | MB_ICONINFORMATION);
        // Back to the connection the window showed.
        SelectConnection(cmbDBName, m_selection);
        cmbDBNameChange();
        return;
    }
    // A list that cannot be read is tried once more, then the window closes.
    for (int attempt = 0;; ++attempt) {
        try {
            LoadSnapshots();
            break;
        } catch (const db::EDatabaseError &) {
            if (attempt == 0)
                continue;
            ShowMessageBox(u"情報を取得できませんでした。\r\n画面を終了します。"_qs,
                           MB_OK | MB_ICONWARNING);
            if (!m_opening)
                CloseForm();
            throw db::EAbort();
        }
    }
    m_selection = SelectedConnection(cmbDBName);
}

void TfrmStatsPack::updateActions()
{
    const int selected = lstSnapshot->selectedItems().size();
    actView->setEnabled(selected == 2);
    actDelete->setEnabled(selected > 0);
    actPurge->setEnabled(selected > 0);
    actTruncate->setEnabled(lstSnapshot->topLevelItemCount() > 0);
}

void TfrmStatsPack::actExecExecute()
{
    const int version = ObjectWindow()->ServerVersion;
    const QStringList levels = statspack::SnapshotLevels(version);
    const int chosen = InputComboQuery(
        QGuiApplication::applicationDisplayName(),
        u"スナップショットを取得します。\r\n取得レベルを選択してください。"_qs, 1, levels);
    if (chosen < 0)
        return;
    try {
        SQLWaitCursor wait;
        ObjectWindow()->ExecSQL(
            statspack::SnapshotBlock(statspack::LevelOfItem(levels[chosen]), version));
    } catch (const db::EDatabaseError &) {
        refuse(nullptr, u"スナップショットの取得に失敗しました。"_qs);
    }
    LoadSnapshots();
    ShowMessageBox(u"スナップショットを取得しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmStatsPack::checkBoxes(TvnStrEdit *script, bool withReport)
{
    if (script->text().isEmpty())
        refuse(script, u"使用するSQLファイルを指定してください。"_qs);
    if (txtSQLPlusPgm->text().isEmpty())
        refuse(txtSQLPlusPgm, u"使用するSQL*Plusを指定してください。"_qs);
    if (withReport && txtReportFile->text().isEmpty())
        refuse(txtReportFile, u"レポートの出力場所を指定してください。"_qs);
    if (!QFileInfo(script->text()).isFile())
        refuse(script, u"指定したSQLファイルが存在していません。"_qs);
    if (!QFileInfo(txtSQLPlusPgm->text()).isFile())
        refuse(txtSQLPlusPgm, u"指定したSQL*Plusが存在していません。"_qs);
}

void TfrmStatsPack::confirmScript(TvnStrEdit *script, const QStringList &names,
                                  const QString &question)
{
    if (statspack::ScriptNamed(script->text(), names))
        return;
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        throw db::EAbort();
}

bool TfrmStatsPack::runScript(const QString &script, const QString &answerFile,
                              const QStringList &answers)
{
    statspack::WriteAnswerFile(answerFile, answers);
    const QString connect =
        statspack::ConnectArgument(ObjectWindow()->dbsMain()->GetConnectString());
    // No input reaches the window while SQL*Plus runs; it still paints.
    setEnabled(false);
    struct Enable {
        QWidget *w;
        ~Enable() { w->setEnabled(true); }
    } enable{this};
    return statspack::RunSqlPlus(txtSQLPlusPgm->text(),
                                 statspack::SqlPlusInput(connect, script, answers));
}

void TfrmStatsPack::actViewExecute()
{
    const QList<QTreeWidgetItem *> selected = lstSnapshot->selectedItems();
    if (selected.size() != 2)
        refuse(lstSnapshot, u"スナップショットを2つ選択する必要があります。"_qs);
    checkBoxes(txtStatsPack, true);
    confirmScript(txtStatsPack, {u"SPREPORT.SQL"_qs, u"STATSREP.SQL"_qs},
                  u"レポート出力用のSQLファイルでない可能性があります。\r\n\r\n続行しますか？"_qs);
    if (ShowMessageBox(u"STATSPACKのレポート出力を実行しますか？"_qs, MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    bool done = false;
    QString why;
    try {
        SQLWaitCursor wait;
        txtLog->clear();
        txtLog->setText(u"レポートファイルの生成中..."_qs);
        const QString report = txtReportFile->text();
        const auto range = statspack::SnapshotRange(selected[0]->text(0), selected[1]->text(0));
        if (!range)
            throw std::runtime_error("the snapshots are not two different IDs");
        TStatsOption &o = Settings().StatsOption;
        o.STATSPACK = txtStatsPack->text();
        o.SQLPLUS = txtSQLPlusPgm->text();
        o.REPORT = report;
        QDir().mkpath(QFileInfo(report).absolutePath());
        // SQL*Plus spools to a file of our own; the report takes its bytes
        // only once they are all there, so that a run that fails leaves the
        // old report whole. A report that cannot be written is known
        // before the run.
        platform::FileWriter out(report);
        const QString spooled = tempFile("SPREPORT.LST");
        QDir().mkpath(QFileInfo(spooled).absolutePath());
        // A report of an earlier run is never taken for this one's.
        QFile::remove(spooled);
        struct DropSpool {
            QString path;
            ~DropSpool() { QFile::remove(path); }
        } dropSpool{spooled};
        if (runScript(txtStatsPack->text(), tempFile("STATSPACK.TXT"),
                      statspack::ReportAnswers(range->first, range->second, spooled))) {
            QFile file(spooled);
            if (file.open(QIODevice::ReadOnly)) {
                const QByteArray bytes = file.readAll();
                if (file.error() == QFileDevice::NoError && statspack::ReportComplete(bytes)) {
                    out.Device().write(bytes);
                    out.Commit();
                    showReport(statspack::ReportText(bytes));
                    done = true;
                } else {
                    // What SQL*Plus said instead of a report.
                    txtLog->setText(statspack::ReportText(bytes));
                }
            }
        }
    } catch (const platform::FileWriteError &e) {
        why = QString::fromUtf8(e.what());
    } catch (const std::exception &) {
    }
    if (!done) {
        ShowMessageBox(u"STATSPACKの実行に失敗しました。"_qs + (why.isEmpty() ? QString() : u"\r\n"_qs + why),
                       MB_OK | MB_ICONERROR);
        throw db::EAbort();
    }
    ShowMessageBox(u"STATSPACKの実行が完了しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void TfrmStatsPack::showReport(const QString &text)
{
    txtLog->setText(text);
    txtLog->SendScintilla(QsciScintilla::SCI_SETINDICATORCURRENT, long(kSectionIndicator));
    txtLog->SendScintilla(QsciScintilla::SCI_INDICATORCLEARRANGE, 0L,
                          txtLog->SendScintilla(QsciScintilla::SCI_GETLENGTH));
    const QStringList lines = text.split(u'\n');
    for (const statspack::TStatsSectionHit &hit : statspack::FindSections(text)) {
        const long start =
            txtLog->SendScintilla(QsciScintilla::SCI_POSITIONFROMLINE, long(hit.Line)) +
            long(lines[hit.Line].left(hit.Column).toUtf8().size());
        const long bytes = long(lines[hit.Line].mid(hit.Column, hit.Length).toUtf8().size());
        txtLog->SendScintilla(QsciScintilla::SCI_INDICATORFILLRANGE, start, bytes);
    }
}

void TfrmStatsPack::txtLogClick()
{
    int line = 0, index = 0;
    txtLog->getCursorPosition(&line, &index);
    QString text = txtLog->text(line);
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    // The caret's character column in the line (QScintilla counts bytes).
    const int column = int(QString::fromUtf8(text.toUtf8().left(index)).size());
    const int section = statspack::SectionAt(text, column);
    if (section < 0) {
        txtLog->setToolTip(QString());
        QToolTip::hideText();
        return;
    }
    const statspack::TStatsSection &s = statspack::ItemDescTable()[section];
    const int from = int(text.toUpper().lastIndexOf(s.Title.toUpper(), column));
    const int fromBytes = int(text.left(from).toUtf8().size());
    txtLog->setSelection(line, fromBytes, line, fromBytes + int(s.Title.toUtf8().size()));
    txtLog->setToolTip(s.Explanation);
    if (txtLog->isVisible())
        QToolTip::showText(QCursor::pos(), s.Explanation, txtLog, {}, kHintTime);
}

bool TfrmStatsPack::eventFilter(QObject *watched, QEvent *event)
{
    // After the editor has placed the caret; a drag that selected text is no click.
    if (watched == txtLog->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
        QTimer::singleShot(0, this, [this] {
            if (!txtLog->hasSelectedText())
                Guarded([this] { txtLogClick(); });
        });
    return TvnToolForm::eventFilter(watched, event);
}

void TfrmStatsPack::runDeletion(TvnStrEdit *script, const QString &name, const QString &otherScript,
                                const QString &question, QString TStatsOption::*setting,
                                const std::function<bool()> &run)
{
    checkBoxes(script, false);
    confirmScript(script, {name}, otherScript);
    if (ShowMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    bool done = false;
    try {
        SQLWaitCursor wait;
        TStatsOption &o = Settings().StatsOption;
        o.SQLPLUS = txtSQLPlusPgm->text();
        o.*setting = script->text();
        done = run();
    } catch (const std::exception &) {
    }
    Guarded([this] { LoadSnapshots(); });
    ShowMessageBox(done ? u"スナップショットを削除しました。"_qs
                        : u"スナップショットの削除に失敗しました。"_qs,
                   MB_OK | (done ? MB_ICONINFORMATION : MB_ICONWARNING));
}

void TfrmStatsPack::actPurgeExecute()
{
    runDeletion(txtPurge, u"SPPURGE.SQL"_qs,
                u"指定削除用のSQLファイルでない可能性があります。\r\n\r\n続行しますか？"_qs,
                u"選択したスナップショットを削除しますか？"_qs, &TStatsOption::PURGE, [this] {
                    QStringList ids;
                    for (QTreeWidgetItem *row : SelectedRows(lstSnapshot))
                        ids << row->text(0);
                    for (const QString &id : ids) {
                        bool number = false;
                        const qint64 n = id.toLongLong(&number);
                        // One snapshot that cannot be purged leaves the others to go.
                        if (number)
                            runScript(txtPurge->text(), tempFile("SPPURGE.TXT"),
                                      statspack::PurgeAnswers(n));
                    }
                    return true;
                });
}

void TfrmStatsPack::actTruncateExecute()
{
    runDeletion(txtTruncate, u"SPTRUNC.SQL"_qs,
                u"全件削除用のSQLファイルでない可能性があります。\r\n\r\n続行しますか？"_qs,
                u"すべてのスナップショットを削除しますか？"_qs, &TStatsOption::TRUNCATE, [this] {
                    return runScript(txtTruncate->text(), tempFile("SPTRUNCATE.TXT"),
                                     statspack::TruncateAnswers());
                });
}

void RegisterStatsPackWindow()
{
    RegisterToolWindow<TfrmStatsPack>(u"TfrmStatsPack"_qs, QString::fromUtf8(kStatsPackTitle));
}

} // namespace vn
