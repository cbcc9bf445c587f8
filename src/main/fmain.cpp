#include "main/fmain.h"

#include "access/dberror.h"
#include "access/odora.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "controls/vncomctrls.h"
#include "controls/vnprinter.h"
#include "controls/vnstsbar.h"
#include "controls/vntoolrows.h"
#include "main/flogon.h"
#include "main/flogonwait.h"
#include "main/fobject.h"
#include "main/fsupport.h"
#include "main/vnenable.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "platform/vnevents.h"
#include "sqltext/vncodeassist.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSaveFile>
#include <QScreen>
#include <QScopedValueRollback>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtEndian>

#include <algorithm>
#include <functional>

namespace vn
{

namespace
{

QPointer<TfrmMain> g_main;
int g_forcedServerVersion = 0;
bool g_debugAlwaysEnabled = false;

// One action of the main window: object name, caption, category, icon.
struct ActionDef
{
    const char *name;
    const char *caption;
    const char *hint;
    const char *theme;
    int image;
};

const ActionDef kActions[] = {
    {"actDBCommit", "コミット(&C)", "COMMIT|現在継続中のトランザクション操作を確定します。",
     nullptr, 102},
    {"actDBRollback", "ロールバック(&R)",
     "ROLLBACK|現在継続中のトランザクション操作を取り消します。", nullptr, 103},
    {"actDBLogon", "データベース接続(&L)", "データベース接続|データベースに接続します。",
     "network-connect", 100},
    {"actDBLogoff", "データベース切断(&D)",
     "データベース切断|現行データベースとの接続を切断します。", "network-disconnect", 101},
    {"actFileExit", "終了(&X)", "終了|Varnolt を終了します。", "application-exit", 42},
    {"actEditUndo", "元に戻す(&U)", "元に戻す|直前の操作を取り消します。", "edit-undo", 130},
    {"actEditCut", "切り取り(&T)", "切り取り|選択範囲を切り取ります。", "edit-cut", 131},
    {"actEditCopy", "コピー(&C)", "コピー|選択範囲をコピーします。", "edit-copy", 132},
    {"actEditPaste", "貼り付け(&P)", "貼り付け|クリップボードの内容を貼り付けます。",
     "edit-paste", 133},
    {"actEditRedo", "やり直し(&R)", "やり直し|取り消した操作をやり直します。", "edit-redo", -1},
    {"actEditDelete", "削除(&D)", "削除|選択範囲を削除します。", "edit-delete", -1},
    {"actEditSelectAll", "すべて選択(&L)", "すべて選択|すべてを選択します。", "edit-select-all", -1},
    {"actEditSelectMode", "矩形選択モード(&B)", "矩形選択モード|矩形選択モードを切り替えます。",
     nullptr, -1},
    {"actEditFind", "検索(&F)", "検索|文字列を検索します。", "edit-find", -1},
    {"actEditFindNext", "次を検索(&S)", "次を検索|次の文字列を検索します。", nullptr, -1},
    {"actEditFindPrev", "前を検索(&P)", "前を検索|前の文字列を検索します。", nullptr, -1},
    {"actEditReplace", "置換(&E)...", "置換|文字列を置換します。", "edit-find-replace", -1},
    {"actEditJump", "行ジャンプ(&J)...", "行ジャンプ|指定行へ移動します。", "go-jump", -1},
    {"actEditFormat", "SQL整形(&O)", "SQL整形|SQLを整形します。", "format-justify-left", -1},
    {"actEditComment", "コメント挿入/削除", "コメント挿入/削除|選択行をコメントにします。", nullptr,
     -1},
    {"actEditUpperCase", "大文字に変更", "大文字に変更|選択範囲を大文字にします。", nullptr, -1},
    {"actEditLowerCase", "小文字に変更", "小文字に変更|選択範囲を小文字にします。", nullptr, -1},
    {"actEditIndentF", "インデント", "インデント|選択行をインデントします。", "format-indent-more",
     -1},
    {"actEditIndentR", "逆インデント", "逆インデント|選択行のインデントを戻します。",
     "format-indent-less", -1},
    {"actEditMacroSave", "マクロ記録開始", "マクロ記録開始|キーボードマクロの記録を開始します。",
     "media-record", -1},
    {"actEditMacroExec", "マクロ実行", "マクロ実行|記録したキーボードマクロを実行します。",
     "media-playback-start", -1},
    {"actEditOpen", "定義情報", "定義情報|選択した名前のオブジェクトの定義情報を開きます。", nullptr,
     -1},
    // The object-list actions only carry the captions and shortcuts that the
    // connection windows' own actions take over.
    {"actOpen", "開く(&O)", "開く|オブジェクトを開きます。", nullptr, -1},
    {"actOpenDefine", "定義情報を開く", "定義情報を開く|定義情報を開きます。", nullptr, -1},
    {"actOpenSource", "ソースを開く", "ソースを開く|ソースを開きます。", nullptr, -1},
    {"actOpenData", "データを開く", "データを開く|データを開きます。", nullptr, -1},
    {"actOpenDataTop", "データを開く(件数指定)", "データを開く(件数指定)|件数を指定してデータを開きます。",
     nullptr, -1},
    {"actExec", "実行(&E)", "実行|ストアドプログラムを実行します。", nullptr, -1},
    {"actCompile", "再コンパイル(&C)", "再コンパイル|オブジェクトを再コンパイルします。", nullptr, -1},
    {"actScript", "スクリプト出力(&S)", "スクリプト出力|スクリプトを出力します。", nullptr, -1},
    {"actPrint", "印刷(&P)", "印刷|定義を印刷します。", nullptr, -1},
    {"actSynonym", "シノニム作成(&Y)", "シノニム作成|シノニムを作成します。", nullptr, -1},
    {"actCross", "クロスリファレンス(&F)", "クロスリファレンス|依存関係を表示します。", nullptr, -1},
    {"actMatrix", "マトリックス表(&M)", "マトリックス表|依存関係の表を作成します。", nullptr, -1},
    {"actGrant", "権限(&G)", "権限|オブジェクト権限を設定します。", nullptr, -1},
    {"actAnalyze", "統計情報(&A)", "統計情報|統計情報を取得します。", nullptr, -1},
    {"actDelete", "削除(&D)", "削除|オブジェクトを削除します。", nullptr, -1},
    {"actGrep", "全文検索", "全文検索|定義を全文検索します。", nullptr, -1},
    {"actExport", "エクスポート(&R)", "エクスポート|オブジェクトをエクスポートします。", nullptr, -1},
    {"actLoad", "ロード(&L)", "ロード|テーブルにデータをロードします。", nullptr, -1},
    {"actConstEnable", "制約を有効にする", "制約を有効にする|制約を有効にします。", nullptr, -1},
    {"actConstDisable", "制約を無効にする", "制約を無効にする|制約を無効にします。", nullptr, -1},
    {"actNew", "新規作成(&N)", "新規作成|オブジェクトを新規作成します。", nullptr, -1},
    {"actViewSQL", "SQL実行(&S)", "SQL実行|SQL実行画面を開きます。", "utilities-terminal", 104},
    {"actViewScript", "スクリプト実行", "スクリプト実行|スクリプト実行画面を開きます。",
     "text-x-script", 105},
    {"actViewField", "表・列", "表・列|表・列の一覧を開きます。", "x-office-spreadsheet", 106},
    {"actViewTemplate", "SQLテンプレート", "SQLテンプレート|SQLテンプレートを開きます。",
     "text-x-generic-template", 107},
    {"actViewComp", "オブジェクト比較(&C)", "オブジェクト比較|スキーマ間でオブジェクトを比較します。",
     "edit-find-replace", 108},
    {"actViewSQLCatch", "SQLキャッチ(&C)", "SQLキャッチ|実行中のSQLを捕捉します。", "edit-find",
     109},
    {"actViewSQLCRUD", "テーブルアクセス表(&A)",
     "テーブルアクセス表|SQLトレースからテーブルアクセス表を作成します。", "x-office-spreadsheet",
     110},
    {"actToolIndexAdviser", "インデックスアドバイザ(&I)",
     "インデックスアドバイザ|インデックスの作成を助言します。", "dialog-information", 111},
    {"actToolDBTest", "DB負荷テスト(&D)", "DB負荷テスト|データベースに負荷をかけて測定します。",
     "utilities-system-monitor", 112},
    {"actToolCommandSetup", "ユーザー定義コマンドの登録(&M)",
     "ユーザー定義コマンドの登録|ユーザー定義コマンドを登録します。", "document-properties", 113},
    {"actToolReportSetup", "レポート定義の登録(&R)", "レポート定義の登録|レポート定義を登録します。",
     "document-properties", 113},
    {"actToolOption", "オプション(&P)...", "オプション|動作環境を設定します。",
     "preferences-system", 114},
    {"actToolEditorOption", "エディタオプション(&E)...", "エディタオプション|エディタの表示を設定します。",
     "preferences-system", 114},
    {"actToolScriptOption", "スクリプト出力オプション(&S)...",
     "スクリプト出力オプション|スクリプト出力の動作を設定します。", "preferences-system", 114},
    {"actAdminUser", "ユーザー情報(&U)", "ユーザー情報|ユーザーの一覧を開きます。", "system-users",
     115},
    {"actAdminStorage", "表領域情報(&T)", "表領域情報|表領域の使用状況を開きます。",
     "drive-harddisk", 116},
    {"actAdminSession", "セッション情報(&S)", "セッション情報|セッションの一覧を開きます。",
     "preferences-system-network", 117},
    {"actAdminLock", "ロック情報(&L)", "ロック情報|ロックの一覧を開きます。", "system-lock-screen",
     118},
    {"actAdminJob", "ジョブ情報(&J)", "ジョブ情報|ジョブの一覧を開きます。", "x-office-calendar",
     119},
    {"actAdminDatabase", "データベース情報(&D)", "データベース情報|データベースの情報を開きます。",
     "dialog-information", 120},
    {"actAdminPerform", "パフォーマンス情報(&Q)", "パフォーマンス情報|性能統計を開きます。",
     "utilities-system-monitor", 121},
    {"actAdminExport", "エクスポート(&E)", "エクスポート|エクスポートを実行します。",
     "document-export", 122},
    {"actAdminImport", "インポート(&I)", "インポート|インポートを実行します。", "document-import",
     123},
    {"actAdminLoad", "ロード(&O)", "ロード|データをロードします。", "document-open", 124},
    {"actAdminDustBox", "ごみ箱(&R)", "ごみ箱|ごみ箱の中身を開きます。", "user-trash", 125},
    {"actAdminStatsPack", "STATSPACK(&P)", "STATSPACK|STATSPACKを開きます。", "x-office-document",
     126},
    {"actWindowClose", "閉じる(&L)", "閉じる|選択中のウィンドウを閉じます。", "window-close", 127},
    {"actWindowCascade", "重ねて表示(&C)", "重ねて表示|ウィンドウを重ねて表示します。", nullptr, -1},
    {"actWindowTileH", "上下に並べて表示(&H)", "上下に並べて表示|ウィンドウを上下に並べます。",
     nullptr, -1},
    {"actWindowTileV", "左右に並べて表示(&V)", "左右に並べて表示|ウィンドウを左右に並べます。",
     nullptr, -1},
    {"actWindowMinimizeAll", "全てを最小化(&M)", "全てを最小化|全てのウィンドウを最小化します。",
     nullptr, -1},
    {"actWindowArrange", "アイコンの整列(&A)", "アイコンの整列|最小化したウィンドウを整列します。",
     nullptr, -1},
    {"actHelp", "Varnolt ヘルプ(&C)", "ヘルプ|ヘルプの目次を開きます。", "help-contents", 129},
    {"actHelpSupport", "サポート情報(&S)...", "サポート情報|サポート情報を表示します。", nullptr, -1},
};

// What the user learns when the start could not read the settings: that
// the defaults are in force, where the file went, and the store's own
// words last.
QString SettingsStartMessage(const TvnSettingsStart &start)
{
    QString text = u"設定を読み込めなかったため、既定値で起動します。\n"_qs;
    if (!start.SetAsideAs.isEmpty())
        text += u"読み込めなかった設定ファイルは、次の名前に変えて残してあります。\n"_qs +
                QDir::toNativeSeparators(start.SetAsideAs) + u'\n';
    else
        text += u"設定ファイルは元の場所にそのまま残してあります。"
                "この実行中に変えた設定は保存されません。\n"_qs;
    return text + u"詳細: "_qs + start.Error;
}

} // namespace

// --- Construction ----------------------------------------------------------------

TfrmMain::TfrmMain(const TvnCommandLine &commandLine) : TfrmMain(commandLine, Options{}) {}

TfrmMain::TfrmMain(const TvnCommandLine &commandLine, const Options &options)
    : m_commandLine(commandLine), m_options(options),
      m_prtData(std::make_unique<TvnPrintdata>())
{
    g_main = this;
    setObjectName(u"frmMain"_qs);
    // Code assistance shows object kinds with the main window's images.
    SetCodeAssistImages(MainImage);
    formCreate();
}

TfrmMain::~TfrmMain()
{
    // Focus and clipboard changes while the window comes down must not
    // reach its edit rules.
    qApp->disconnect(this);
    QApplication::clipboard()->disconnect(this);
    // Connection windows go first, while the main window they report to
    // still stands.
    for (TfrmObject *form : ConnectionWindows())
        delete form->parentWidget();
    if (g_main == this)
        g_main = nullptr;
}

TfrmMain *TfrmMain::Instance()
{
    return g_main;
}

int TfrmMain::ForcedServerVersion()
{
    return g_forcedServerVersion;
}

bool TfrmMain::DebugAlwaysEnabled()
{
    return g_debugAlwaysEnabled;
}

QString TfrmMain::SQLFileFilter()
{
    return u"SQLファイル(*.sql)|*.sql|テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*"_qs;
}

QString TfrmMain::ExcelFileFilter()
{
    // The workbook layer writes .xlsx only; the stored extension is compared
    // without regard to case.
    const QString ext = Settings().Option.ExcelExt;
    if (ext.isEmpty() || ext.compare(u".XLSX", Qt::CaseInsensitive) == 0)
        return u"Excelファイル(*.xlsx)|*.xlsx"_qs;
    return u"Excelファイル(*.xls)|*.xls"_qs;
}

void TfrmMain::formCreate()
{
    setWindowTitle(QString::fromLatin1(ApplicationTitle));
    setWindowIcon(MainImage(0));
    resize(1000, 700);

    g_forcedServerVersion = m_commandLine.ForcedServerVersion;
    g_debugAlwaysEnabled = m_commandLine.DebugAlwaysEnabled;

    if (m_options.UseSettings) {
        // The machine's Oracle home falls back to ORACLE_HOME.
        try {
            platform::Registry machine(platform::Registry::Root::LocalMachine);
            SetRegistryOracleHome(
                machine.readString(u"\\SOFTWARE\\ORACLE"_qs, u"ORACLE_HOME"_qs)
                    .value_or(qEnvironmentVariable("ORACLE_HOME")));
        } catch (const std::exception &) {
            SetRegistryOracleHome(qEnvironmentVariable("ORACLE_HOME"));
        }
        const TvnSettingsStart start = LoadSettingsAtStart();
        if (!start.Error.isEmpty())
            ShowMessageBox(SettingsStartMessage(start), MB_OK | MB_ICONWARNING);
        // Without a home of its own the program takes the machine's one
        // (ORACLE_HOME here): that is how a client home, or the simulator,
        // is chosen on this platform.
        const QString home = Settings().Option.OracleHome;
        access::SetOCIOracleHome(home.isEmpty() ? RegistryOracleHome() : home);
        try {
            loadPlacement(SettingsRegistry());
        } catch (const std::exception &) {
            // A layout that cannot be read leaves the window as designed.
        }
        try {
            SeedFirstStartConnection(SettingsRegistry());
        } catch (const std::exception &e) {
            qWarning("could not write the first connection: %s", e.what());
        }
    }
    // No spreadsheet program is probed: the workbook layer always writes
    // .xlsx, for this run only.
    if (Settings().Option.ExcelExt.isEmpty())
        Settings().Option.ExcelExt = u".XLSX"_qs;
    if (!m_options.FirstPaintLogon)
        EnsureCreated();
}

void TfrmMain::EnsureCreated()
{
    if (m_created)
        return;
    m_created = true;
    createActions();
    createToolBars();
    createWorkSpace();
    createTaskBar();
    createStatusBar();
    createMenus();
    if (m_options.UseSettings) {
        LoadSettingPasswords();
        loadHistory();
        try {
            loadPartsLayout(SettingsRegistry());
        } catch (const std::exception &) {
            // A layout that cannot be read leaves the window as designed.
        }
    }
    applyShortcuts();
    LoadUserCommands();
    LoadReportMenu();
    cmbDBNameChange();
    InstallHelpAndSupport(this);
}

QAction *TfrmMain::action(const char *name) const
{
    return findChild<QAction *>(QString::fromLatin1(name));
}

void TfrmMain::createActions()
{
    for (const ActionDef &d : kActions) {
        auto *a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        SetHint(a, QString::fromUtf8(d.hint));
        if (d.image >= 0)
            a->setIcon(ActionIcon(QString::fromLatin1(d.theme), d.image));
        const QString launcher = LauncherClass(a->objectName());
        if (!launcher.isEmpty())
            connect(a, &QAction::triggered, this, [this, name = a->objectName()] { launch(name); });
    }
    connect(action("actDBLogon"), &QAction::triggered, this, &TfrmMain::actDBLogonExecute);
    connect(action("actDBLogoff"), &QAction::triggered, this, &TfrmMain::actDBLogoffExecute);
    connect(action("actDBCommit"), &QAction::triggered, this, &TfrmMain::actDBCommitExecute);
    connect(action("actDBRollback"), &QAction::triggered, this, &TfrmMain::actDBRollbackExecute);
    connect(action("actFileExit"), &QAction::triggered, this, &QWidget::close);
    connect(action("actWindowClose"), &QAction::triggered, this, [this] {
        if (QMdiSubWindow *sw = mdiArea->activeSubWindow())
            sw->close();
    });
    connect(action("actWindowCascade"), &QAction::triggered, this,
            [this] { mdiArea->cascadeSubWindows(); });
    connect(action("actWindowTileH"), &QAction::triggered, this, &TfrmMain::actWindowTileHExecute);
    connect(action("actWindowTileV"), &QAction::triggered, this, &TfrmMain::actWindowTileVExecute);
    connect(action("actWindowMinimizeAll"), &QAction::triggered, this, [this] {
        for (QMdiSubWindow *sw : mdiArea->subWindowList())
            sw->showMinimized();
    });
    connect(action("actWindowArrange"), &QAction::triggered, this,
            &TfrmMain::actWindowArrangeExecute);
    // Help pages and the support report belong to windows not built yet.
    action("actHelp")->setEnabled(false);
    createEditCommands();
}

void TfrmMain::createToolBars()
{
    auto bar = [this](const char *name, const char *title) {
        auto *tb = new QToolBar(QString::fromUtf8(title), this);
        tb->setObjectName(QString::fromLatin1(name));
        tb->setIconSize(QSize(16, 16));
        addToolBar(Qt::TopToolBarArea, tb);
        return tb;
    };
    pnlDB = bar("pnlDB", "データベース");
    pnlDB->addAction(action("actDBLogon"));
    pnlDB->addAction(action("actDBLogoff"));
    cmbDBName = new QComboBox;
    cmbDBName->setObjectName(u"cmbDBName"_qs);
    cmbDBName->setToolTip(u"現行データベース"_qs);
    cmbDBName->setMinimumContentsLength(18);
    cmbDBName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(cmbDBName, &QComboBox::activated, this, [this] { cmbDBNameChange(); });
    pnlDB->addWidget(cmbDBName);
    pnlDB->addAction(action("actDBCommit"));
    pnlDB->addAction(action("actDBRollback"));

    pnlEdit = bar("pnlEdit", "編集");
    for (const char *a : {"actEditUndo", "actEditCut", "actEditCopy", "actEditPaste"})
        pnlEdit->addAction(action(a));

    pnlTool = bar("pnlTool", "ツール");
    for (const char *a :
         {"actViewSQL", "actViewScript", "actViewField", "actViewSQLCatch", "actViewSQLCRUD"})
        pnlTool->addAction(action(a));

    pnlAdmin = bar("pnlAdmin", "管理");
    for (const char *a : {"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock",
                          "actAdminDatabase", "actAdminPerform", "actAdminDustBox"})
        pnlAdmin->addAction(action(a));

    pnlNewObj = bar("pnlNewObj", "新規オブジェクト");
    for (const TvnNewObjectButton &b : NewObjectButtons()) {
        auto *btn = new QToolButton;
        btn->setObjectName(QString::fromLatin1(b.Name));
        btn->setToolTip(QString::fromUtf8(b.Hint));
        btn->setIcon(MainImage(b.Kind));
        btn->setAutoRaise(true);
        btn->setIconSize(QSize(16, 16));
        connect(btn, &QToolButton::clicked, this, [this, kind = b.Kind] {
            // The new-object buttons ask nothing and report nothing.
            if (!cmbDBName->currentData().isValid())
                return;
            try {
                if (TfrmObject *current = GetCurrentDB())
                    current->actNewExecute(kind);
            } catch (...) {
            }
        });
        pnlNewObj->addWidget(btn);
    }
    wrapToolBarRows();
}

void TfrmMain::wrapToolBarRows()
{
    const int spacing = style()->pixelMetric(QStyle::PM_ToolBarItemSpacing) + 4;
    const QList<QToolBar *> bars = ToolBars();
    QList<int> widths;
    for (QToolBar *tb : bars)
        widths << tb->sizeHint().width() + spacing;
    for (int start : ToolBarRowStarts(widths, width()))
        insertToolBarBreak(bars[start]);
}

void TfrmMain::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(u"mnuMain"_qs);
    auto add = [](QMenu *m, std::initializer_list<const char *> names, TfrmMain *self) {
        for (const char *n : names) {
            if (!n)
                m->addSeparator();
            else
                m->addAction(self->action(n));
        }
    };
    QMenu *file = bar->addMenu(u"ファイル(&F)"_qs);
    file->setObjectName(u"mnuFile"_qs);
    add(file, {"actDBCommit", "actDBRollback", "actDBLogon", "actDBLogoff", nullptr, "actFileExit"},
        this);
    QMenu *edit = bar->addMenu(u"編集(&E)"_qs);
    edit->setObjectName(u"mnuEdit"_qs);
    buildEditMenus(edit);

    QMenu *view = bar->addMenu(u"表示(&V)"_qs);
    view->setObjectName(u"mnuDisplay"_qs);
    add(view, {"actViewSQL", "actViewScript", "actViewField", "actViewTemplate",
               "actViewSQLCatch", "actViewSQLCRUD", nullptr},
        this);
    mnuToolbar = view->addMenu(u"ツールバー"_qs);
    mnuToolbar->setObjectName(u"mnuToolbar"_qs);
    const char *const barCaptions[] = {"標準", "編集", "ツール", "管理", "新規作成"};
    int tag = 1;
    for (QToolBar *tb : ToolBars()) {
        QAction *a = mnuToolbar->addAction(QString::fromUtf8(barCaptions[tag - 1]));
        a->setObjectName(u"mnuTool"_qs + QString::number(tag));
        a->setData(tag++);
        a->setCheckable(true);
        a->setChecked(true);
        connect(a, &QAction::triggered, tb, [tb, a] {
            tb->setVisible(tb->isHidden());
            a->setChecked(!tb->isHidden());
        });
    }
    auto toggle = [&](const char *name, const char *caption) {
        QAction *a = view->addAction(QString::fromUtf8(caption));
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(true);
        return a;
    };
    // Each item flips what it names and shows the result.
    auto flip = [this](QAction *a, QWidget *w, std::function<void(bool)> after = {}) {
        a->setChecked(true);
        connect(a, &QAction::triggered, this, [a, w, after] {
            const bool show = w->isHidden();
            w->setVisible(show);
            a->setChecked(show);
            if (after)
                after(show);
        });
    };
    flip(toggle("mnuWorkSpace", "ワークスペース"), lstWorkSpace, [this](bool shown) {
        if (shown)
            PlaceWorkSpace(m_workSpaceAlign);
    });
    flip(toggle("mnuTaskBar", "タスクバー"), tolTask);
    flip(toggle("mnuStsbar", "ステータスバー"), statusBar());
    view->addSeparator();
    m_listStyle = new QActionGroup(this);
    QAction *list = toggle("mnuDispList", "一覧(&L)");
    QAction *report = toggle("mnuDispReport", "詳細(&D)");
    m_listStyle->addAction(list);
    m_listStyle->addAction(report);
    report->setChecked(true);
    view->addSeparator();
    QAction *reload = view->addAction(u"最新の情報に更新(&R)"_qs);
    reload->setObjectName(u"mnuReload"_qs);
    reload->setShortcut(QKeySequence(Qt::Key_F5));
    reload->setIcon(ActionIcon(u"view-refresh"_qs, 128));
    connect(reload, &QAction::triggered, this, &TfrmMain::mnuReloadClick);
    connect(view, &QMenu::aboutToShow, this, [this, view, list, report, reload] {
        const bool exist = cmbDBName->count() > 0;
        list->setEnabled(exist);
        report->setEnabled(exist);
        reload->setEnabled(exist);
        const QList<QToolBar *> bars = ToolBars();
        for (QAction *a : mnuToolbar->actions())
            a->setChecked(bars.value(a->data().toInt() - 1)->isVisible());
        view->findChild<QAction *>(u"mnuWorkSpace"_qs)->setChecked(lstWorkSpace->isVisible());
        view->findChild<QAction *>(u"mnuTaskBar"_qs)->setChecked(tolTask->isVisible());
        view->findChild<QAction *>(u"mnuStsbar"_qs)->setChecked(statusBar()->isVisible());
    });

    QMenu *admin = bar->addMenu(u"管理(&A)"_qs);
    admin->setObjectName(u"mnuAdmin"_qs);
    add(admin, {"actAdminUser", "actAdminStorage", "actAdminSession", "actAdminLock", "actAdminJob",
                "actAdminDatabase", "actAdminPerform", "actAdminDustBox", nullptr,
                "actAdminExport", "actAdminImport", "actAdminLoad", "actAdminStatsPack"},
        this);
    QMenu *tool = bar->addMenu(u"ツール(&T)"_qs);
    tool->setObjectName(u"mnuTool"_qs);
    createCommandMenus(tool);
    add(tool, {"actViewComp", "actToolIndexAdviser", "actToolDBTest", nullptr, "actToolOption",
               "actToolEditorOption", "actToolScriptOption"},
        this);
    QMenu *window = bar->addMenu(u"ウィンドウ(&W)"_qs);
    window->setObjectName(u"mnuWindow"_qs);
    add(window, {"actWindowCascade", "actWindowTileH", "actWindowTileV", "actWindowMinimizeAll",
                 "actWindowArrange", nullptr, "actWindowClose"},
        this);
    // The list of open windows follows, rebuilt each time the menu opens.
    connect(window, &QMenu::aboutToShow, this, [this, window] {
        for (QAction *a : window->actions())
            if (a->property("vnWindowItem").toBool())
                delete a;
        const QList<QMdiSubWindow *> list = mdiArea->subWindowList(QMdiArea::CreationOrder);
        if (!list.isEmpty()) {
            QAction *sep = window->addSeparator();
            sep->setProperty("vnWindowItem", true);
        }
        int n = 1;
        for (QMdiSubWindow *sw : list) {
            if (sw->isHidden())
                continue;
            QAction *a = window->addAction(QStringLiteral("&%1 %2").arg(n++).arg(sw->windowTitle()));
            a->setProperty("vnWindowItem", true);
            a->setCheckable(true);
            a->setChecked(sw == mdiArea->activeSubWindow());
            connect(a, &QAction::triggered, this, [this, sw] { mdiArea->setActiveSubWindow(sw); });
        }
    });
    QMenu *help = bar->addMenu(u"ヘルプ(&H)"_qs);
    help->setObjectName(u"mnuHelp"_qs);
    add(help, {"actHelp", nullptr, "actHelpSupport"}, this);
}

void TfrmMain::createWorkSpace()
{
    mdiArea = new QMdiArea;
    mdiArea->setObjectName(u"mdiArea"_qs);
    mdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(mdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *sw) {
        if (!sw)
            return;
        if (auto *form = qobject_cast<TfrmObject *>(sw->widget()))
            form->FormActivate();
        else if (auto *form = qobject_cast<TvnForm *>(sw->widget()))
            form->FormActivate();
    });
    splWorkSpace = new QSplitter;
    splWorkSpace->setObjectName(u"splWorkSpace"_qs);
    splWorkSpace->setChildrenCollapsible(false);
    auto *list = new TvnListView;
    list->setToolTip(u"頻繁に利用するオブジェクトを登録する事で、すばやくオブジェクト情報を参照できます。"_qs);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->AddColumn(u"タイトル"_qs, 200);
    list->AddColumn(u"オブジェクト名"_qs, 160);
    list->AddColumn(u"スキーマ"_qs, 160);
    list->AddColumn(u"データベース"_qs, 160);
    lstWorkSpace = list;
    lstWorkSpace->setObjectName(u"lstWorkSpace"_qs);
    splWorkSpace->addWidget(mdiArea);
    splWorkSpace->addWidget(lstWorkSpace);
    setCentralWidget(splWorkSpace);
    PlaceWorkSpace(2);
    splWorkSpace->setSizes({500, 100});
    setupWorkSpace();
}

void TfrmMain::PlaceWorkSpace(int align)
{
    if (align < 1 || align > 4)
        align = 2;
    m_workSpaceAlign = align;
    const int size = (align <= 2) ? lstWorkSpace->height() : lstWorkSpace->width();
    splWorkSpace->setOrientation(align <= 2 ? Qt::Vertical : Qt::Horizontal);
    const bool first = align == 1 || align == 3;
    splWorkSpace->insertWidget(first ? 0 : 1, lstWorkSpace);
    const int total = align <= 2 ? splWorkSpace->height() : splWorkSpace->width();
    if (total > size)
        splWorkSpace->setSizes(first ? QList<int>{size, total - size}
                                     : QList<int>{total - size, size});
}

void TfrmMain::createTaskBar()
{
    tolTask = new QToolBar(u"タスクバー"_qs, this);
    tolTask->setObjectName(u"tolTask"_qs);
    tolTask->setMovable(false);
    tolTask->setFloatable(false);
    tolTask->setIconSize(QSize(16, 16));
    tolTask->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolTask->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tolTask, &QWidget::customContextMenuRequested, this, &TfrmMain::taskBarMenu);
    addToolBar(Qt::BottomToolBarArea, tolTask);
}

void TfrmMain::taskBarMenu(const QPoint &pos)
{
    // The window under the mouse becomes the active one first.
    if (auto *button = qobject_cast<QToolButton *>(tolTask->childAt(pos)))
        button->click();
    QMenu menu;
    QAction *close = menu.addAction(u"閉じる"_qs);
    close->setStatusTip(u"選択中のウィンドウを閉じます。"_qs);
    connect(close, &QAction::triggered, this, [this] {
        if (QMdiSubWindow *sw = mdiArea->activeSubWindow())
            sw->close();
    });
    menu.exec(tolTask->mapToGlobal(pos));
}

void TfrmMain::AddTaskButton(QToolButton *button)
{
    button->setFixedHeight(24);
    button->setMinimumWidth(104);
    for (QToolButton *other : tolTask->findChildren<QToolButton *>(u"btnTask"_qs))
        other->setChecked(false);
    button->setChecked(true);
    connect(button, &QToolButton::toggled, this, [this, button](bool on) {
        if (!on)
            return;
        for (QToolButton *other : tolTask->findChildren<QToolButton *>(u"btnTask"_qs))
            if (other != button)
                other->setChecked(false);
    });
    tolTask->addWidget(button);
}

QRect TfrmMain::WorkArea()
{
    // The task bar lays itself out first and asks the main window for its
    // new height after that: two rounds of pending layouts.
    for (int round = 0; round < 2; ++round)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (layout())
        layout()->activate();
    return mdiArea->viewport()->rect();
}

void TfrmMain::createStatusBar()
{
    stsMain = new TvnStatusBar;
    stsMain->setObjectName(u"stsMain"_qs);
    setStatusBar(stsMain);
    stsMain->AddPanel(100, Qt::AlignRight | Qt::AlignVCenter);
    stsMain->AddPanel(20, Qt::AlignCenter);
    stsMain->AddPanel(-1, Qt::AlignLeft | Qt::AlignVCenter);
    // Hints of the controls show in the message panel while the mouse is on
    // them; the message comes back afterwards.
    connect(stsMain, &TvnStatusBar::HintShown, this, [this](const QString &hint) {
        if (!hint.isEmpty()) {
            if (!m_hintShown)
                m_message = stsMain->PanelText(2);
            m_hintShown = true;
            stsMain->SetPanelText(2, hint);
        } else if (m_hintShown) {
            m_hintShown = false;
            stsMain->SetPanelText(2, m_message);
        }
    });
}

void TfrmMain::SetStatusText(int panel, const QString &text)
{
    if (!stsMain)
        return;
    if (panel == 2 && m_hintShown) {
        m_message = text;
        return;
    }
    if (panel >= 0 && panel < stsMain->PanelCount())
        stsMain->SetPanelText(panel, text);
}

QString TfrmMain::StatusText(int panel) const
{
    if (panel == 2 && m_hintShown)
        return m_message;
    return stsMain && panel >= 0 && panel < stsMain->PanelCount() ? stsMain->PanelText(panel)
                                                                  : QString();
}

void TfrmMain::applyShortcuts()
{
    const TvnShortcuts &shortcuts = Settings().Shortcuts;
    for (const TvnShortcutDef &def : ShortcutDefs) {
        if (QAction *a = action(def.ActionName))
            a->setShortcut(QKeySequence(shortcuts.value(QString::fromLatin1(def.ActionName)),
                                        QKeySequence::PortableText));
    }
}

QList<QToolBar *> TfrmMain::ToolBars() const
{
    return {pnlDB, pnlEdit, pnlTool, pnlAdmin, pnlNewObj};
}

QMenu *TfrmMain::createPopupMenu()
{
    // A right-button release on the tool bars pops up the tool-bar submenu.
    auto *menu = new QMenu(this);
    const QList<QToolBar *> bars = ToolBars();
    for (QAction *a : mnuToolbar->actions()) {
        QAction *copy = menu->addAction(a->text());
        copy->setCheckable(true);
        QToolBar *tb = bars.value(a->data().toInt() - 1);
        copy->setChecked(tb->isVisible());
        connect(copy, &QAction::triggered, tb, &QWidget::setVisible);
    }
    return menu;
}

// --- Services ----------------------------------------------------------------------

TfrmObject *TfrmMain::GetCurrentDB() const
{
    return cmbDBName ? SelectedConnection(cmbDBName) : nullptr;
}

QList<QWidget *> TfrmMain::ChildForms() const
{
    QList<QWidget *> out;
    if (!mdiArea)
        return out;
    for (QMdiSubWindow *sw : mdiArea->subWindowList(QMdiArea::StackingOrder))
        if (sw->widget() && !sw->isHidden())
            out << sw->widget();
    return out;
}

QList<QWidget *> TfrmMain::OwnedForms(const QObject *owner) const
{
    QList<QWidget *> out;
    for (QWidget *form : ChildForms())
        if (form->property("vnOwner").value<QObject *>() == owner && form != owner)
            out << form;
    return out;
}

QList<TfrmObject *> TfrmMain::ConnectionWindows() const
{
    QList<TfrmObject *> out;
    for (QWidget *form : ChildForms())
        if (auto *o = qobject_cast<TfrmObject *>(form))
            out << o;
    return out;
}

namespace
{

// The connection window a child window works on: a form's bound one, else
// the one it was adopted for.
const QObject *boundConnection(const QWidget *form)
{
    if (auto *f = qobject_cast<const TvnForm *>(form))
        return f->ObjectWindow();
    return form->property("vnConnection").value<QObject *>();
}

} // namespace

QWidget *TfrmMain::FindChildForm(const char *className, const QString &caption, bool show,
                                 const TfrmObject *connection) const
{
    for (QWidget *form : ChildForms()) {
        if (form->inherits(className) && form->windowTitle() == caption &&
            (!connection || boundConnection(form) == connection)) {
            if (show)
                const_cast<TfrmMain *>(this)->ShowChildForm(form);
            return form;
        }
    }
    return nullptr;
}

TfrmObject *TfrmMain::FindConnectionWindow(const QString &key) const
{
    if (TfrmObject *current = GetCurrentDB(); current && current->ConnectionKey() == key)
        return current;
    for (TfrmObject *form : ConnectionWindows())
        if (form->ConnectionKey() == key)
            return form;
    return nullptr;
}

void TfrmMain::ShowChildForm(QWidget *form)
{
    auto *sw = qobject_cast<QMdiSubWindow *>(form->parentWidget());
    if (!sw)
        return;
    if (sw->isMinimized())
        sw->showNormal();
    sw->show();
    mdiArea->setActiveSubWindow(sw);
    sw->raise();
}

void TfrmMain::ShowObjectCount()
{
    TfrmObject *current = GetCurrentDB();
    if (!current)
        return;
    // The object list is the view named lstObject in the connection window.
    int total = 0, selected = 0;
    if (auto *list = current->findChild<QAbstractItemView *>(u"lstObject"_qs)) {
        if (list->model())
            total = list->model()->rowCount(list->rootIndex());
        if (list->selectionModel())
            selected = int(list->selectionModel()->selectedRows().size());
    }
    if (selected == 0)
        SetStatusText(2, QString::number(total) + u"個のオブジェクトがあります。"_qs);
    else
        SetStatusText(2, QString::number(total) + u"個中 "_qs + QString::number(selected) +
                             u"個のオブジェクトを選択中。"_qs);
}

void TfrmMain::ShowProgress(int done, int total)
{
    const QString esc = u" [ESC]キーを押すと処理を中断"_qs;
    if (done == 0 && total == 0)
        SetStatusText(2, esc);
    else if (total <= 0)
        SetStatusText(2, QString::number(done) + u"件処理中..."_qs + esc);
    else
        SetStatusText(2, QString::number(done) + u" / "_qs + QString::number(total) + esc);
    stsMain->Panel(2)->repaint();
}

void TfrmMain::ApplyShortcutSettings()
{
    applyShortcuts();
    RefreshObjectWindows();
}

void TfrmMain::RefreshObjectWindows()
{
    for (TfrmObject *form : ConnectionWindows())
        form->SyncShortCuts();
}

bool TfrmMain::DetailsView() const
{
    return findChild<QAction *>(u"mnuDispReport"_qs)->isChecked();
}

void TfrmMain::cmbDBNameChange()
{
    TfrmObject *current = GetCurrentDB();
    TvnEnableContext c;
    c.ConnectionsExist = cmbDBName->count() > 0;
    c.Current = current != nullptr;
    c.Version = current ? current->ServerVersion : 0;
    c.HasFactory = [](const QString &cls) { return TvnWindowFactories::Has(cls); };
    for (const TvnControlState &s : EnablingPass(c)) {
        if (QAction *a = findChild<QAction *>(s.Name)) {
            a->setEnabled(s.Enabled);
            a->setVisible(s.Visible);
        } else if (auto *b = findChild<QToolButton *>(s.Name)) {
            b->setEnabled(s.Enabled);
            b->setVisible(s.Visible);
        }
    }
    if (current)
        ShowChildForm(current);
}

void TfrmMain::AddConnection(TfrmObject *form)
{
    AddChildForm(form, this, form);
    cmbDBName->addItem(form->ConnectionKey(), QVariant::fromValue<QObject *>(form));
    cmbDBName->setCurrentIndex(cmbDBName->count() - 1);
    cmbDBNameChange();
}

void TfrmMain::RemoveConnection(TfrmObject *form)
{
    for (int i = cmbDBName->count() - 1; i >= 0; --i) {
        if (cmbDBName->itemData(i).value<QObject *>() == form) {
            cmbDBName->removeItem(i);
            break;
        }
    }
    if (cmbDBName->count() > 0)
        cmbDBName->setCurrentIndex(cmbDBName->count() - 1);
    else
        cmbDBName->setCurrentIndex(-1);
    cmbDBNameChange();
}

void TfrmMain::ForgetConnection(TfrmObject *form)
{
    for (int i = cmbDBName->count() - 1; i >= 0; --i)
        if (cmbDBName->itemData(i).value<QObject *>() == form)
            RemoveConnection(form);
    if (auto *sw = qobject_cast<QMdiSubWindow *>(form->parentWidget())) {
        sw->setWidget(nullptr);
        form->setParent(nullptr);
        delete sw;
    }
}

void TfrmMain::SelectConnectionItem(const TfrmObject *form)
{
    const int i = ConnectionIndex(cmbDBName, form);
    if (i >= 0)
        cmbDBName->setCurrentIndex(i);
}

void TfrmMain::NoteWindowClosed(const QString &caption)
{
    m_closedWindows << caption;
}

void TfrmMain::ReportWindowsClosed(const QString &connectionKey)
{
    const QStringList closed = std::exchange(m_closedWindows, {});
    if (closed.isEmpty() || m_exiting)
        return;
    ShowMessageBox(u"データベース "_qs + connectionKey +
                       u" との接続を終了したため、その接続で開いていた次のウィンドウを閉じました。\n\n"_qs +
                       closed.join(u'\n'),
                   MB_OK | MB_ICONINFORMATION);
}

QMdiSubWindow *TfrmMain::AddChildForm(QWidget *form, QObject *owner, TfrmObject *connection)
{
    form->setProperty("vnOwner", QVariant::fromValue<QObject *>(owner));
    form->setProperty("vnConnection", QVariant::fromValue<QObject *>(connection));
    QMdiSubWindow *sw = mdiArea->addSubWindow(form);
    sw->setAttribute(Qt::WA_DeleteOnClose);
    // The area gives a new child its layout's hint, a strip for a window of
    // editors and grids; a form sized by its design or its saved layout opens
    // at that size, as much of it as the area holds.
    if (form->testAttribute(Qt::WA_Resized)) {
        QSize size = form->size() + (sw->sizeHint() - form->sizeHint());
        if (mdiArea->isVisible()) {
            const QRect area = WorkArea();
            size = size.boundedTo(area.size());
            const QPoint at(std::clamp(sw->x(), 0, area.width() - size.width()),
                            std::clamp(sw->y(), 0, area.height() - size.height()));
            sw->move(at);
        }
        sw->resize(size);
    }
    sw->setWindowIcon(form->windowIcon());
    sw->show();
    return sw;
}

void TfrmMain::FreeChildForm(QWidget *form)
{
    if (auto *sw = qobject_cast<QMdiSubWindow *>(form->parentWidget()))
        delete sw;
    else
        delete form;
}

bool TfrmMain::CanClose(QWidget *form)
{
    if (auto *q = dynamic_cast<TvnCloseQuery *>(form))
        return q->CloseQuery();
    return true;
}

void TfrmMain::SendToChildren(QEvent::Type type)
{
    for (QWidget *form : ChildForms())
        platform::sendMessage(form, type);
}

QWidget *TfrmMain::OpenWindow(const QString &className, TfrmObject *connection,
                              const TvnWindowArgs &args)
{
    const TvnWindowClass *cls = TvnWindowFactories::Find(className);
    if (!cls || !cls->Create)
        return nullptr;
    QString caption;
    if (cls->Rule == TvnWindowRule::OnePerConnection) {
        caption = cls->Title + (connection ? connection->ConnectionKey() : QString());
        if (FindChildForm(className.toLatin1().constData(), caption, true, connection))
            return nullptr;
    }
    QWidget *form = nullptr;
    try {
        form = cls->Create(connection, args);
    } catch (const db::EAbort &) {
        return nullptr;
    }
    if (!form)
        return nullptr;
    if (!caption.isEmpty())
        form->setWindowTitle(caption);
    QObject *owner = cls->OwnedByConnection && connection ? static_cast<QObject *>(connection)
                                                          : static_cast<QObject *>(this);
    ShowChildForm(AddChildForm(form, owner, connection)->widget());
    return form;
}

void TfrmMain::launch(const QString &actionName)
{
    TfrmObject *current = GetCurrentDB();
    if (!current && LauncherNeedsConnection(actionName))
        return;
    TvnWindowArgs args;
    // The export from the menu offers the connection's own user.
    if (actionName == u"actAdminExport"_qs && current) {
        args.Kind = 1;
        args.Text = current->UserName() + u"\r\n"_qs;
    }
    try {
        OpenWindow(LauncherClass(actionName), current, args);
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
}

// --- File and window actions -------------------------------------------------------

void TfrmMain::actDBLogonExecute()
{
    TfrmLogon::Execute(this, {}, {}, {}, 0, false, false);
}

void TfrmMain::actDBLogoffExecute()
{
    TfrmObject *current = GetCurrentDB();
    if (!current)
        return;
    try {
        if (const auto &autoSave = TvnWindowFactories::AutoSave())
            autoSave(current);
    } catch (const db::EAbort &) {
        return;
    }
    ShowChildForm(current);
    if (auto *sw = qobject_cast<QMdiSubWindow *>(current->parentWidget()))
        sw->close();
}

void TfrmMain::commitOrRollback(bool commit)
{
    TfrmObject *current = GetCurrentDB();
    if (!current)
        return;
    try {
        current->ExecSQL(commit ? u"COMMIT"_qs : u"ROLLBACK"_qs);
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        return;
    }
    SetStatusText(2, u"現行データベース [ "_qs + current->ConnectionKey() + u" ] のトランザクションを "_qs +
                         (commit ? u"COMMIT"_qs : u"ROLLBACK"_qs) + u" しました。"_qs);
}

void TfrmMain::actDBCommitExecute()
{
    commitOrRollback(true);
}

void TfrmMain::actDBRollbackExecute()
{
    commitOrRollback(false);
}

void TfrmMain::tileChildren(bool sideBySide)
{
    QList<QMdiSubWindow *> list;
    for (QMdiSubWindow *sw : mdiArea->subWindowList())
        if (!sw->isHidden() && !sw->isMinimized())
            list << sw;
    if (list.isEmpty())
        return;
    const QRect area = mdiArea->viewport()->rect();
    const int n = int(list.size());
    for (int i = 0; i < n; ++i) {
        list[i]->showNormal();
        if (sideBySide)
            list[i]->setGeometry(i * (area.width() / n), 0, area.width() / n, area.height());
        else
            list[i]->setGeometry(0, i * (area.height() / n), area.width(), area.height() / n);
    }
}

void TfrmMain::actWindowTileHExecute()
{
    tileChildren(false);
}

void TfrmMain::actWindowTileVExecute()
{
    tileChildren(true);
}

void TfrmMain::actWindowArrangeExecute()
{
    // Minimized windows line up along the bottom edge.
    const QRect area = mdiArea->viewport()->rect();
    int x = 0, y = area.height();
    for (QMdiSubWindow *sw : mdiArea->subWindowList()) {
        if (!sw->isMinimized() || sw->isHidden())
            continue;
        const QSize s = sw->size();
        if (x + s.width() > area.width() && x > 0) {
            x = 0;
            y -= s.height();
        }
        sw->move(x, y - s.height());
        x += s.width();
    }
}

void TfrmMain::mnuReloadClick()
{
    if (QMdiSubWindow *sw = mdiArea->activeSubWindow(); sw && sw->widget())
        platform::sendMessage(sw->widget(), platform::WM_RELOAD);
}

// --- History ---------------------------------------------------------------------------

void TfrmMain::loadHistory()
{
    SQLHistoryList() = ReadSQLHistoryIndex(Settings().Option.TempDir, Settings().Option.SQLBuf);
}


// --- First paint, shut-down -----------------------------------------------------------------

void TfrmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!m_painted && m_options.FirstPaintLogon) {
        m_painted = true;
        // Runs once the window has painted.
        QTimer::singleShot(0, this, &TfrmMain::FormPaint);
    }
}

namespace
{

// Builds the main window's parts once the logon dialog over it has painted:
// the user sees the dialog first, and the parts are ready by the time the
// first key reaches it (a logon before then builds them itself).
class TvnBuildAfterLogonPaint : public QObject
{
public:
    explicit TvnBuildAfterLogonPaint(TfrmMain *main) : QObject(main), m_main(main)
    {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (m_main->Created()) {
            qApp->removeEventFilter(this);
            deleteLater();
        } else if (e->type() == QEvent::Paint && o->isWidgetType()) {
            const QWidget *window = static_cast<QWidget *>(o)->window();
            if (window->objectName() == u"frmLogon"_qs && window->parentWidget() == m_main) {
                qApp->removeEventFilter(this);
                QTimer::singleShot(0, m_main, &TfrmMain::EnsureCreated);
                deleteLater();
            }
        }
        return false;
    }

private:
    TfrmMain *m_main;
};

} // namespace

void TfrmMain::FormPaint()
{
    m_painted = true;
    if (!m_created)
        new TvnBuildAfterLogonPaint(this);
    TvnCommandLine cl = m_commandLine;
    // The password has served its purpose once handed to the logon.
    m_commandLine.Password.fill(u'\0');
    m_commandLine.Password.clear();
    if (!cl.User.isEmpty()) {
        QApplication::processEvents();
        TfrmLogon::Execute(this, cl.Server, cl.User, cl.Password, cl.Mode, false,
                           cl.LogonAtOnce());
    } else {
        actDBLogonExecute();
    }
    cl.Password.fill(u'\0');
    // Cancelled before the dialog painted (or none was shown).
    EnsureCreated();
}

bool TfrmMain::formCloseQuery()
{
    if (TfrmObject *current = GetCurrentDB()) {
        try {
            if (const auto &autoSave = TvnWindowFactories::AutoSave())
                autoSave(current);
        } catch (const db::EAbort &) {
            return false;
        }
    }
    // Every window goes at the exit: no message names the ones that close
    // with their connection.
    const QScopedValueRollback quiet(m_exiting, true);
    for (TfrmObject *form : ConnectionWindows()) {
        auto *sw = qobject_cast<QMdiSubWindow *>(form->parentWidget());
        if (sw && !sw->close())
            return false;
    }
    return true;
}

void TfrmMain::formClose()
{
    if (!m_options.UseSettings)
        return;
    QStringList failures;
    try {
        SaveLayout(SettingsRegistry());
    } catch (const std::exception &e) {
        failures << QString::fromUtf8(e.what());
    }
    try {
        vn::SaveSettings();
    } catch (const std::exception &e) {
        failures << QString::fromUtf8(e.what());
    }
    // The SQL history is on the disk already: every recording and every
    // change of its list wrote it there under its lock, beside what another
    // copy of the program wrote.
    if (!failures.isEmpty()) {
        const QString text = u"設定を保存できませんでした。\n"_qs + failures.join(u'\n');
        qWarning("%s", qPrintable(text));
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
    }
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // The window the logon under way is made for must still be there.
    if (TfrmLogonWait::Opening()) {
        event->ignore();
        return;
    }
    // The layout it saves is the built window's.
    EnsureCreated();
    for (QWidget *form : ChildForms()) {
        if (!CanClose(form)) {
            event->ignore();
            return;
        }
    }
    if (!formCloseQuery()) {
        event->ignore();
        return;
    }
    m_closing = true;
    formClose();
    event->accept();
}

void CopyConnectionList(QComboBox *box)
{
    const QSignalBlocker block(box);
    box->clear();
    TfrmMain *main = TfrmMain::Instance();
    if (!main || !main->cmbDBName)
        return;
    for (int i = 0; i < main->cmbDBName->count(); ++i)
        box->addItem(main->cmbDBName->itemText(i), main->cmbDBName->itemData(i));
}

bool RefreshConnectionList(QComboBox *box)
{
    const TfrmObject *shown = SelectedConnection(box);
    CopyConnectionList(box);
    return shown && SelectConnection(box, shown);
}

int ConnectionIndex(const QComboBox *box, const TfrmObject *connection)
{
    if (!connection)
        return -1;
    for (int i = 0; i < box->count(); ++i)
        if (box->itemData(i).value<QObject *>() == connection)
            return i;
    return -1;
}

bool SelectConnection(QComboBox *box, const TfrmObject *connection)
{
    const int i = ConnectionIndex(box, connection);
    const QSignalBlocker block(box);
    box->setCurrentIndex(i);
    return i >= 0;
}

TfrmObject *SelectedConnection(const QComboBox *box)
{
    if (box->currentIndex() < 0)
        return nullptr;
    return qobject_cast<TfrmObject *>(box->currentData().value<QObject *>());
}

bool ConnectionListed(const TfrmObject *connection)
{
    TfrmMain *main = TfrmMain::Instance();
    if (!main || !main->cmbDBName)
        return connection != nullptr;
    return connection && ConnectionIndex(main->cmbDBName, connection) >= 0;
}

} // namespace vn
