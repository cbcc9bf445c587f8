/*
 * Runs the general options dialog. The constructor builds eight tabs and ties each control to a
 * field of Settings().Option or FormatOption through a pair of closures in m_fields, one to load
 * the value and one to store it. Execute calls LoadControls, which runs every load, takes
 * snapshots for later comparison, builds the shortcut tree and draws the format preview. OK runs
 * btnOkClick; when its range, ORACLE_HOME and duplicate-key checks pass, StoreControls runs every
 * store and pushes the changes to the main window, to open connection windows and to data frames.
 * Shortcut rows are edited by key presses caught through the dialog's event filter.
 */
#include "options/foption.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "controls/vncomctrls.h"
#include "options/optionwidgets_p.h"
#include "sqltext/vnformat.h"
#include "sqltext/vnmemo.h"
#include "sqltools/rdata.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vn
{

using namespace optionwidgets;

namespace
{

// Shown in the font sample boxes, so that the chosen font can be seen with both Latin and Japanese
// text.
const char *const kFontSample = "ABCxzy\nあいう亜井宇";
// The fixed statement that the format tab runs through FormatSQL as a live preview.
const char *const kFormatSample =
    "/* 表示サンプル */\nBEGIN SELECT S01.COL01, S01.COL02 FROM SAMPLE01 S01, SMAPLE02 S02 WHERE "
    "S01.COL01 = S02.COL1 AND S01.COL2 IS NOT NULL GROUP BY COL1 HAVING COL1 > 1 AND COL2 IS NOT "
    "NULL ORDER BY COL1, COL2 DESC; END;";

// A row of the object-type bar: widget name, tooltip, icon index and a pointer to the bool setting
// that the button toggles.
struct TypeButton
{
    const char *name;
    const char *hint;
    int image;
    bool TvnOption::*setting;
};
// The order here is the order of objTypeButtons. The binding loop pairs button k with entry k, so
// the two must stay in step.
const TypeButton kTypeButtons[] = {
    {"btnTable", "テーブル", 45, &TvnOption::TypeTable},
    {"btnIndex", "インデックス", 46, &TvnOption::TypeIndex},
    {"btnView", "ビュー", 47, &TvnOption::TypeView},
    {"btnJavaS", "JAVAソース", 48, &TvnOption::TypeJavaS},
    {"btnJavaC", "JAVAクラス", 49, &TvnOption::TypeJavaC},
    {"btnJavaR", "JAVAリソース", 50, &TvnOption::TypeJavaR},
    {"btnProc", "プロシージャ", 51, &TvnOption::TypeProc},
    {"btnFunc", "ファンクション", 52, &TvnOption::TypeFunc},
    {"btnPack", "パッケージ", 53, &TvnOption::TypePack},
    {"btnPackB", "パッケージボディ", 54, &TvnOption::TypePackB},
    {"btnType", "タイプ", 55, &TvnOption::TypeType},
    {"btnTypeB", "タイプボディ", 56, &TvnOption::TypeTypeB},
    {"btnTrigger", "トリガー", 57, &TvnOption::TypeTrigger},
    {"btnSeq", "シーケンス", 58, &TvnOption::TypeSeq},
    {"btnCluster", "クラスタ", 59, &TvnOption::TypeCluster},
    {"btnSynonym", "シノニム", 60, &TvnOption::TypeSynonym},
    {"btnMView", "マテリアライズドビュー", 61, &TvnOption::TypeMView},
    {"btnMViewlog", "マテリアライズドビューログ", 62, &TvnOption::TypeMViewlog},
    {"btnRefresh", "リフレッシュグループ", 63, &TvnOption::TypeRefresh},
    {"btnDBLink", "データベースリンク", 64, &TvnOption::TypeDBLink},
    {"btnLibrary", "ライブラリ", 65, &TvnOption::TypeLibrary},
    {"btnConst", "制約", 66, &TvnOption::TypeConst},
};

// The menus of the shortcut tree and where their actions start in
// ShortcutDefs; the tool menu lists its actions in an order of its own.
struct ShortCutMenu
{
    const char *caption;
    std::vector<const char *> actions;
};
const std::vector<ShortCutMenu> &shortCutMenus()
{
    // Built once, on first use. Each shortcut definition goes to a menu by the prefix of its value
    // name: "DB" or FileExit to the file menu, then Edit, Object, View and Admin. Definitions that
    // match no prefix are not listed.
    static const std::vector<ShortCutMenu> menus = [] {
        std::vector<ShortCutMenu> m{
            {"ファイルメニュー", {}},   {"編集メニュー", {}}, {"オブジェクトリストメニュー", {}},
            {"表示メニュー", {}},       {"管理メニュー", {}},
            {"ツールメニュー",
             {"actToolCommandSetup", "actToolReportSetup", "actViewComp", "actToolIndexAdviser",
              "actToolDBTest", "actToolOption", "actToolEditorOption", "actToolScriptOption"}},
        };
        for (const TvnShortcutDef &d : ShortcutDefs) {
            const QString v = QString::fromLatin1(d.ValueName);
            int menu = -1;
            if (v.startsWith(u"DB"_qs) || v == u"FileExit"_qs)
                menu = 0;
            else if (v.startsWith(u"Edit"_qs))
                menu = 1;
            else if (v.startsWith(u"Object"_qs))
                menu = 2;
            else if (v.startsWith(u"View"_qs) && v != u"ViewComp"_qs)
                menu = 3;
            else if (v.startsWith(u"Admin"_qs))
                menu = 4;
            if (menu >= 0)
                m[size_t(menu)].actions.push_back(d.ActionName);
        }
        return m;
    }();
    return menus;
}

QString actionCaption(const char *actionName)
{
    // Uses the main window's action text without '&' and "..." (for example "&Open..." shows as
    // "Open"), and falls back to the raw action name when there is no such action.
    if (TfrmMain *main = TfrmMain::Instance())
        if (auto *a = main->findChild<QAction *>(QString::fromLatin1(actionName)))
            return a->text().remove(u'&').remove(u"..."_qs);
    return QString::fromLatin1(actionName);
}

// A box that accepts only digits, at most `digits` of them, within 0 to 999999999.
QLineEdit *numberBox(QWidget *parent, const char *name, int digits)
{
    auto *box = lineEdit(parent, name);
    box->setMaxLength(digits);
    box->setValidator(new QIntValidator(0, 999999999, box));
    return box;
}

int numberOf(const QLineEdit *box)
{
    // Text that does not parse (including an empty box) reads as 0.
    return box->text().trimmed().toInt();
}

QPlainTextEdit *fontSample(QWidget *parent, const char *name)
{
    auto *sample = new QPlainTextEdit(QString::fromUtf8(kFontSample), parent);
    sample->setObjectName(QString::fromLatin1(name));
    sample->setReadOnly(true);
    sample->setMaximumHeight(60);
    return sample;
}

QListWidget *fontList(QWidget *parent, const char *name, const QStringList &families)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->addItems(families);
    return list;
}

// Returns the row widget and hands the new box and "..." button back through the reference
// parameters.
QWidget *folderRow(QWidget *parent, QLineEdit *&box, const char *boxName, QPushButton *&button,
                   const char *buttonName)
{
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    box = lineEdit(row, boxName);
    button = pushButton(row, buttonName, "...");
    button->setFixedWidth(28);
    h->addWidget(box);
    h->addWidget(button);
    return row;
}

} // namespace

std::optional<QString> AssignableShortcutText(int key, Qt::KeyboardModifiers modifiers)
{
    // Only Shift, Ctrl and Alt count; other modifiers are dropped.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const bool letterOrDigit = (key >= Qt::Key_0 && key <= Qt::Key_9) ||
                               (key >= Qt::Key_A && key <= Qt::Key_Z);
    const bool function = key >= Qt::Key_F1 && key <= Qt::Key_F10;
    // The keys of virtual-key codes 186 to 190, 192 to 221 and 223 on the
    // Japanese layout.
    static const int punctuation[] = {Qt::Key_Colon,        Qt::Key_Semicolon, Qt::Key_Comma,
                                      Qt::Key_Minus,        Qt::Key_Period,    Qt::Key_At,
                                      Qt::Key_BracketLeft,  Qt::Key_Backslash, Qt::Key_yen,
                                      Qt::Key_BracketRight, Qt::Key_Underscore};
    const bool punct = std::find(std::begin(punctuation), std::end(punctuation), key) !=
                       std::end(punctuation);
    // F1 to F10 and the listed punctuation keys may be bound on their own. Letters and digits need
    // at least one modifier, so a plain "A" is refused while Ctrl+A gives "Ctrl+A".
    if (!(function || punct || (letterOrDigit && held != Qt::NoModifier)))
        return std::nullopt;
    // Modifiers are always written in the order Shift, Ctrl, Alt. Shift and Ctrl with S gives
    // "Shift+Ctrl+S".
    QString text;
    if (held & Qt::ShiftModifier)
        text += u"Shift+"_qs;
    if (held & Qt::ControlModifier)
        text += u"Ctrl+"_qs;
    if (held & Qt::AltModifier)
        text += u"Alt+"_qs;
    return text + QKeySequence(key).toString(QKeySequence::PortableText);
}

QString CompleteFolder(const QString &text)
{
    // Adds a trailing slash to a non-empty folder: "/tmp" becomes "/tmp/". Empty text stays empty.
    const QString t = text.trimmed();
    if (t.isEmpty() || t.endsWith(u'/'))
        return t;
    return t + u'/';
}

QString CheckOracleHome(const QString &home)
{
    // Returns an empty string when the folder holds the client library directly or under lib.
    // Otherwise it returns a message, which for a missing library names the lib path.
    const QString h = home.trimmed();
    if (!QFileInfo(h).isDir())
        return u"指定されたフォルダが見つかりません。"_qs;
    const QString dir = h.endsWith(u'/') ? h.chopped(1) : h;
    const QString inLib = dir + u"/lib/libclntsh.so"_qs;
    if (QFileInfo::exists(inLib) || QFileInfo::exists(dir + u"/libclntsh.so"_qs))
        return {};
    return u"libclntsh.soが見つかりません\n"_qs + inLib;
}

TfrmOption::TfrmOption(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmOption"_qs);
    setWindowTitle(u"オプション"_qs);
    // Read once and shared by all three font lists.
    const QStringList families = QFontDatabase::families();

    auto *outer = new QVBoxLayout(this);
    pagOption = new QTabWidget(this);
    pagOption->setObjectName(u"pagOption"_qs);
    outer->addWidget(pagOption);

    // --- オブジェクトリスト
    auto *tabObjectList = page(pagOption, "tabObjectList", "オブジェクトリスト");
    auto *v = new QVBoxLayout(tabObjectList);
    rdoSort = radioGroup(tabObjectList, "rdoSort", "ツリー順序",
                         {"ユーザー → オブジェクトタイプ 順", "オブジェクトタイプ → ユーザー 順"},
                         grpSort, 2);
    v->addWidget(rdoSort);
    grpObjType = new QGroupBox(u"表示するオブジェクトタイプ"_qs, tabObjectList);
    grpObjType->setObjectName(u"grpObjType"_qs);
    auto *typeGrid = new QGridLayout(grpObjType);
    int i = 0;
    for (const TypeButton &t : kTypeButtons) {
        auto *b = new QToolButton(grpObjType);
        b->setObjectName(QString::fromLatin1(t.name));
        b->setToolTip(QString::fromUtf8(t.hint));
        b->setIcon(MainImage(t.image));
        b->setCheckable(true);
        b->setAutoRaise(true);
        typeGrid->addWidget(b, 0, i++);
        objTypeButtons.push_back(b);
    }
    // The stretch after the last column keeps the buttons packed to the left.
    typeGrid->setColumnStretch(i, 1);
    v->addWidget(grpObjType);
    chkUserFirst = checkBox(tabObjectList, "chkUserFirst", "接続ユーザーを一番最初に表示する");
    chkData = checkBox(tabObjectList, "chkData", "オブジェクト固有の詳細情報を表示する");
    chkProgress = checkBox(tabObjectList, "chkProgress", "一覧表示中の途中経過を表示する");
    chkRowSelect = checkBox(tabObjectList, "chkRowSelect", "オブジェクト選択時、行全体を反転する");
    chkDelErr = checkBox(tabObjectList, "chkDelErr", "オブジェクト一括削除時のエラーを無視する");
    chkFind = checkBox(tabObjectList, "chkFind", "絞り込み検索機能を表示する");
    chkFindAuto = checkBox(tabObjectList, "chkFindAuto", "総称検索を行う ( LIKE '%検索値%' )");
    for (QWidget *w : {chkUserFirst, chkData, chkProgress, chkRowSelect, chkDelErr, chkFind})
        v->addWidget(w);
    v->addWidget(indented(tabObjectList, chkFindAuto));
    v->addStretch();

    // --- 定義情報
    auto *tabDefine = page(pagOption, "tabDefine", "定義情報");
    v = new QVBoxLayout(tabDefine);
    auto *lblDefine = label(tabDefine, "lblDefine", "各種オブジェクト定義画面の、共通設定を入力します。");
    v->addWidget(lblDefine);
    cmbOpenMode = dropDown(tabDefine, "cmbOpenMode", {"定義情報", "ソース情報", "データ"});
    v->addWidget(labelled(tabDefine, "初期表示タブ", cmbOpenMode));
    chkShowDDL = checkBox(tabDefine, "chkShowDDL", "定義変更時に実行される DDL 文を表示する");
    chkCloseDDL = checkBox(tabDefine, "chkCloseDDL",
                           "定義変更時にエラーが発生しなかった場合、自動で DDL 実行画面を閉じる");
    chkBackupData = checkBox(tabDefine, "chkBackupData", "テーブル再作成時に、データ退避テーブルを作成する");
    chkPurgeTable = checkBox(tabDefine, "chkPurgeTable",
                             "テーブル再作成時の DROP TABLE 文に PURGE オプションを付加する");
    chkDefaultAutoQuote =
        checkBox(tabDefine, "chkDefaultAutoQuote",
                 "省略時値に文字列を指定した際、シングルクォーテーョンを自動付加する(TABLE)");
    chkShowStorageSource = checkBox(tabDefine, "chkShowStorageSource", "SQL文に領域情報を含める");
    chkShowColumnSource = checkBox(tabDefine, "chkShowColumnSource", "SQL文に項目名を含める(VIEW)");
    for (QWidget *w : {chkShowDDL, chkCloseDDL, chkBackupData, chkPurgeTable, chkDefaultAutoQuote,
                       chkShowStorageSource, chkShowColumnSource})
        v->addWidget(w);
    // Builds one save-source section: the master check box, then a group holding three options and
    // a folder row. The option names are the prefix plus Dialog, Renum or Head, for example
    // "chkBeforeSrcDialog".
    auto sourceGroup = [&](const char *check, const char *checkCaption, const char *group,
                           const char *prefix, const char *box, const char *button,
                           const char *lbl, QCheckBox *&master, QGroupBox *&grp,
                           QCheckBox *&dlg, QCheckBox *&renum, QCheckBox *&head,
                           QLineEdit *&folder, QPushButton *&pick) {
        master = checkBox(tabDefine, check, checkCaption);
        v->addWidget(master);
        grp = new QGroupBox(tabDefine);
        grp->setObjectName(QString::fromLatin1(group));
        auto *g = new QGridLayout(grp);
        const QString p = QString::fromLatin1(prefix);
        dlg = checkBox(grp, (p + u"Dialog"_qs).toLatin1().constData(), "ダイアログ表示");
        renum = checkBox(grp, (p + u"Renum"_qs).toLatin1().constData(), "自動採番");
        head = checkBox(grp, (p + u"Head"_qs).toLatin1().constData(), "修正履歴");
        g->addWidget(dlg, 0, 0);
        g->addWidget(renum, 0, 1);
        g->addWidget(head, 0, 2);
        g->addWidget(label(grp, lbl, "出力先"), 1, 0);
        g->addWidget(folderRow(grp, folder, box, pick, button), 1, 1, 1, 2);
        v->addWidget(grp);
    };
    sourceGroup("chkBeforeSource", "変更前のソースを保存する", "grpBeforeSource", "chkBeforeSrc",
                "txtBeforeSource", "btnBeforeSource", "lblBeforeSource", chkBeforeSource,
                grpBeforeSource, chkBeforeSrcDialog, chkBeforeSrcRenum, chkBeforeSrcHead,
                txtBeforeSource, btnBeforeSource);
    sourceGroup("chkAfterSource", "変更後のソースを保存する", "grpAfterSource", "chkAfterSrc",
                "txtAfterSource", "btnAfterSource", "lblAfterSource", chkAfterSource,
                grpAfterSource, chkAfterSrcDialog, chkAfterSrcRenum, chkAfterSrcHead,
                txtAfterSource, btnAfterSource);
    v->addStretch();

    // --- SQL実行
    auto *tabSQL = page(pagOption, "tabSQL", "SQL実行");
    v = new QVBoxLayout(tabSQL);
    auto *grpSQL = new QGroupBox(u"SQL実行"_qs, tabSQL);
    auto *sqlRows = new QVBoxLayout(grpSQL);
    txtSQLBuf = numberBox(grpSQL, "txtSQLBuf", 3);
    sqlRows->addWidget(labelled(grpSQL, "SQL履歴数", txtSQLBuf));
    chkUsePartial = checkBox(grpSQL, "chkUsePartial", "文字選択された範囲のSQLのみを実行する");
    sqlRows->addWidget(chkUsePartial);
    v->addWidget(grpSQL);
    auto *grpBuilder = new QGroupBox(u"SQLビルダ"_qs, tabSQL);
    auto *builderRows = new QHBoxLayout(grpBuilder);
    // Builds a font group with a family list, a size box of at most three digits and a read-only
    // sample, and returns the group.
    auto fontGroup = [&](QWidget *parent, const char *group, const char *caption,
                         const char *list, const char *size, const char *sample, QListWidget *&l,
                         QLineEdit *&s, QPlainTextEdit *&sm) {
        auto *g = new QGroupBox(QString::fromUtf8(caption), parent);
        g->setObjectName(QString::fromLatin1(group));
        auto *gl = new QVBoxLayout(g);
        l = fontList(g, list, families);
        s = numberBox(g, size, 3);
        sm = fontSample(g, sample);
        gl->addWidget(l);
        gl->addWidget(labelled(g, "サイズ(pt)", s));
        gl->addWidget(sm);
        return g;
    };
    builderRows->addWidget(fontGroup(grpBuilder, "grpDiagram", " ダイアグラム部 ",
                                     "lstDiagramFontName", "txtDiagramFontSize",
                                     "txtDiagramFontSample", lstDiagramFontName,
                                     txtDiagramFontSize, txtDiagramFontSample));
    builderRows->addWidget(fontGroup(grpBuilder, "grpGrid", " グリッド部 ", "lstGridFontName",
                                     "txtGridFontSize", "txtGridFontSample", lstGridFontName,
                                     txtGridFontSize, txtGridFontSample));
    v->addWidget(grpBuilder, 1);

    // --- データ
    auto *tabQuery = page(pagOption, "tabQuery", "データ");
    auto *qg = new QGridLayout(tabQuery);
    qg->addWidget(fontGroup(tabQuery, "grpDataFont", " 結果表示 ", "lstDataFontName",
                            "txtDataFontSize", "txtDataFontSample", lstDataFontName,
                            txtDataFontSize, txtDataFontSample),
                  0, 0, 3, 1);
    rdoDataShowMode = radioGroup(tabQuery, "rdoDataShowMode", "横方向出力時の表示方法",
                                 {"標準", "左寄せ", "右寄せ"}, grpDataShowMode, 3);
    qg->addWidget(rdoDataShowMode, 0, 1);
    auto *widths = new QWidget(tabQuery);
    auto *wf = new QFormLayout(widths);
    txtDataColWidthH = numberBox(widths, "txtDataColWidthH", 3);
    txtDataColWidthV = numberBox(widths, "txtDataColWidthV", 3);
    wf->addRow(u"横方向出力時の列幅(字数)"_qs, txtDataColWidthH);
    wf->addRow(u"縦方向出力時の最大列幅(字数)"_qs, txtDataColWidthV);
    qg->addWidget(widths, 1, 1);
    auto *grpDates = new QGroupBox(u"日付型の表示書式"_qs, tabQuery);
    auto *df = new QFormLayout(grpDates);
    cmbDateFormat = dropDown(grpDates, "cmbDateFormat",
                             {"yy/MM/dd", "yyyy/MM/dd", "MM/dd/yy", "MM/dd/yyyy", "dd/MM/yy",
                              "dd/MM/yyyy"});
    cmbDateFormat->setEditable(true);
    cmbTimeFormat = dropDown(grpDates, "cmbTimeFormat", {"HH:mm:ss"});
    cmbTimeFormat->setEditable(true);
    cmbNLSDateFormat = dropDown(grpDates, "cmbNLSDateFormat",
                                {"設定しない", "前項で指定した日付と時刻両方の書式をセット",
                                 "前項で指定した日付書式のみをセット"});
    df->addRow(u"日付"_qs, cmbDateFormat);
    df->addRow(u"時刻"_qs, cmbTimeFormat);
    df->addRow(u"NLS_DATE_FORMAT 設定"_qs, cmbNLSDateFormat);
    qg->addWidget(grpDates, 2, 1);
    auto *grpTable = new QGroupBox(u" テーブル・ビュー・スナップショットデータ表示 "_qs, tabQuery);
    auto *tv = new QVBoxLayout(grpTable);
    chkShowWhereGrid = checkBox(grpTable, "chkShowWhereGrid", "抽出条件・ソート順設定画面を予め開いておく");
    chkWhereAutoQuote = checkBox(grpTable, "chkWhereAutoQuote",
                                 "抽出条件に文字列を指定した際、シングルクォーテーョンを自動付加する");
    chkUpdateToCommit = checkBox(grpTable, "chkUpdateToCommit", "データ編集時に自動的に COMMIT する");
    chkUpdateMode = checkBox(grpTable, "chkUpdateMode", "初期状態をデータ編集可能にする");
    chkShowNull = checkBox(grpTable, "chkShowNull", "NULL値を表示する");
    for (QWidget *w : {chkShowWhereGrid, chkWhereAutoQuote, chkUpdateToCommit, chkUpdateMode,
                       chkShowNull})
        tv->addWidget(w);
    txtDefTopRecord = numberBox(grpTable, "txtDefTopRecord", 9);
    tv->addWidget(labelled(grpTable, "件数を指定して開く場合の既定レコード件数", txtDefTopRecord));
    qg->addWidget(grpTable, 3, 0, 1, 2);

    // --- 整形出力
    auto *tabFormat = page(pagOption, "TabFormat", "整形出力");
    auto *fg = new QGridLayout(tabFormat);
    txtIndent = lineEdit(tabFormat, "txtIndent");
    txtIndent->setMaxLength(2);
    fg->addWidget(labelled(tabFormat, "インデント", txtIndent), 0, 0);
    rdoItemReturn = radioGroup(tabFormat, "rdoItemReturn", "項目の改行", {"1行ずつ", "なし"},
                               grpItemReturn, 2);
    rdoReservePos = radioGroup(tabFormat, "rdoReservePos", "予約語の位置", {"右揃え", "左揃え"},
                               grpReservePos, 2);
    rdoCommaPos = radioGroup(tabFormat, "rdoCommaPos", "カンマの位置", {"行頭", "行末"},
                             grpCommaPos, 2);
    rdoAndPos = radioGroup(tabFormat, "rdoAndPos", "AND(OR)の位置", {"行頭", "行末"}, grpAndPos, 2);
    rdoReserveTran = radioGroup(tabFormat, "rdoReserveTran", "予約語の変換",
                                {"大文字", "小文字", "変更しない"}, grpReserveTran, 3);
    rdoItemTran = radioGroup(tabFormat, "rdoItemTran", "項目の変換",
                             {"大文字", "小文字", "変更しない"}, grpItemTran, 3);
    int row = 1;
    for (QWidget *w :
         {rdoItemReturn, rdoReservePos, rdoCommaPos, rdoAndPos, rdoReserveTran, rdoItemTran})
        fg->addWidget(w, row++, 0);
    // The format preview is a read-only editor without scroll bars, spanning every row of radio
    // groups beside it.
    txtFormat = new TvnMemo(tabFormat);
    txtFormat->setObjectName(u"txtFormat"_qs);
    txtFormat->setReadOnly(true);
    txtFormat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtFormat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fg->addWidget(txtFormat, 0, 1, row, 1);
    fg->setColumnStretch(1, 1);

    // --- キー操作
    auto *tabKey = page(pagOption, "tabKey", "キー操作");
    v = new QVBoxLayout(tabKey);
    v->addWidget(label(tabKey, "lblShortCut",
                       "項目を選択し、割り当てたいショートカットキーを入力して下さい。(削除したい場合はSPACEキー)"));
    lstShortCut = new QTreeWidget(tabKey);
    lstShortCut->setObjectName(u"lstShortCut"_qs);
    lstShortCut->setColumnCount(2);
    lstShortCut->setHeaderLabels({u"機能"_qs, u"ショートカット"_qs});
    lstShortCut->header()->setObjectName(u"hedShortCut"_qs);
    lstShortCut->setColumnWidth(0, 342);
    lstShortCut->setColumnWidth(1, 180);
    lstShortCut->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstShortCut->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstShortCut->setStyleSheet(
        u"QTreeWidget::item:selected { color: white; background: palette(highlight); }"_qs);
    // Key presses in the tree go to eventFilter, which turns them into shortcut text.
    lstShortCut->installEventFilter(this);
    v->addWidget(lstShortCut);

    // --- 外部出力
    auto *tabOutput = page(pagOption, "tabOutput", "外部出力");
    auto *og = new QGridLayout(tabOutput);
    auto *grpExcelBox = new QGroupBox(u" EXCEL出力 "_qs, tabOutput);
    grpExcelBox->setObjectName(u"grpExcel"_qs);
    auto *eg = new QGridLayout(grpExcelBox);
    auto *excelDir = new QWidget(grpExcelBox);
    auto *edv = new QVBoxLayout(excelDir);
    edv->setContentsMargins(0, 0, 0, 0);
    edv->addWidget(new QLabel(u"デフォルトの出力先"_qs, excelDir));
    edv->addWidget(folderRow(excelDir, txtExcelDir, "txtExcelDir", btnExcelDir, "btnExcelDir"));
    eg->addWidget(excelDir, 0, 0, 1, 3);
    rdoExcel = radioGroup(grpExcelBox, "rdoExcel", " 出力方向 ", {"縦方向", "横方向"}, grpExcel, 2);
    rdoExcelTitle = radioGroup(grpExcelBox, "rdoExcelTitle", " 列タイトル出力 ",
                               {"項目名を使用", "コメントを使用", "出力しない"}, grpExcelTitle, 3);
    eg->addWidget(rdoExcel, 1, 0, 1, 3);
    eg->addWidget(rdoExcelTitle, 2, 0, 1, 3);
    chkExcelRefresh = checkBox(grpExcelBox, "chkExcelRefresh", "最新のデータを読み直してから出力する");
    chkExcelDialog = checkBox(grpExcelBox, "chkExcelDialog", "標準ダイアログを使用する");
    eg->addWidget(chkExcelRefresh, 3, 0, 1, 3);
    eg->addWidget(chkExcelDialog, 4, 0, 1, 3);
    auto *grpForm = new QGroupBox(u" フォームファイル名 "_qs, grpExcelBox);
    auto *ff = new QGridLayout(grpForm);
    ff->addWidget(new QLabel(u"ＳＱＬ結果"_qs, grpForm), 0, 0);
    ff->addWidget(folderRow(grpForm, txtFormSQL, "txtFormSQL", btnFormSQL, "btnFormSQL"), 0, 1, 1, 4);
    txtSQLTop = numberBox(grpForm, "txtSQLTop", 5);
    cmbSQLLeft = dropDown(grpForm, "cmbSQLLeft", {});
    // Fills the column box with spreadsheet column letters using a bijective base 26. Index 0 is
    // "A", 25 is "Z", 26 is "AA" and 255 is "IV", so a stored column index is also the item index.
    for (int c = 0; c < 256; ++c) {
        QString name;
        for (int n = c + 1; n > 0; n = (n - 1) / 26)
            name.prepend(QChar(u'A' + (n - 1) % 26));
        cmbSQLLeft->addItem(name);
    }
    ff->addWidget(new QLabel(u"開始行"_qs, grpForm), 1, 1);
    ff->addWidget(txtSQLTop, 1, 2);
    ff->addWidget(new QLabel(u"桁"_qs, grpForm), 1, 3);
    ff->addWidget(cmbSQLLeft, 1, 4);
    ff->addWidget(new QLabel(u"マトリックス表"_qs, grpForm), 2, 0);
    ff->addWidget(folderRow(grpForm, txtFormMatrix, "txtFormMatrix", btnFormMatrix,
                            "btnFormMatrix"),
                  2, 1, 1, 4);
    txtMatrixRow = numberBox(grpForm, "txtMatrixRow", 5);
    txtMatrixCol = numberBox(grpForm, "txtMatrixCol", 3);
    ff->addWidget(new QLabel(u"頁行数"_qs, grpForm), 3, 1);
    ff->addWidget(txtMatrixRow, 3, 2);
    ff->addWidget(new QLabel(u"桁数"_qs, grpForm), 3, 3);
    ff->addWidget(txtMatrixCol, 3, 4);
    eg->addWidget(grpForm, 5, 0, 1, 3);
    og->addWidget(grpExcelBox, 0, 0, 2, 1);
    auto *grpPaste = new QGroupBox(u" クリップボード出力 "_qs, tabOutput);
    auto *pv = new QVBoxLayout(grpPaste);
    rdoPasteColumn = radioGroup(grpPaste, "rdoPasteColumn", "項目区切り文字", {"タブ", "カンマ"},
                                grpPasteColumn, 2);
    rdoPasteTitle = radioGroup(grpPaste, "rdoPasteTitle", " 列タイトル出力 ",
                               {"項目名を使用", "コメントを使用", "出力しない"}, grpPasteTitle, 1);
    chkPasteDialog = checkBox(grpPaste, "chkPasteDialog", "出力時に確認ダイアログを表示する");
    pv->addWidget(rdoPasteColumn);
    pv->addWidget(rdoPasteTitle);
    pv->addWidget(chkPasteDialog);
    og->addWidget(grpPaste, 0, 1);
    auto *grpFile = new QGroupBox(u" ファイル出力 "_qs, tabOutput);
    auto *fv = new QVBoxLayout(grpFile);
    fv->addWidget(new QLabel(u"デフォルトの出力先"_qs, grpFile));
    fv->addWidget(folderRow(grpFile, txtFileDir, "txtFileDir", btnFileDir, "btnFileDir"));
    fv->addStretch();
    og->addWidget(grpFile, 1, 1);
    og->setColumnStretch(0, 3);
    og->setColumnStretch(1, 2);

    // --- 詳細設定
    auto *tabOther = page(pagOption, "tabOther", "詳細設定");
    v = new QVBoxLayout(tabOther);
    auto *grpOther = new QGroupBox(u" その他設定 "_qs, tabOther);
    auto *of = new QFormLayout(grpOther);
    txtOutputBuf = numberBox(grpOther, "txtOutputBuf", 7);
    of->addRow(u"DBMS_OUTPUT バッファ"_qs, suffixed(grpOther, txtOutputBuf, "バイト"));
    txtPlanTable = lineEdit(grpOther, "txtPlanTable");
    of->addRow(u"実行計画用テーブル名"_qs, txtPlanTable);
    txtPlanTableID = lineEdit(grpOther, "txtPlanTableID");
    of->addRow(u"実行計画用ステートメントID"_qs, txtPlanTableID);
    txtCrossLevel = numberBox(grpOther, "txtCrossLevel", 3);
    of->addRow(u"クロスリファレンス 最大階層"_qs, txtCrossLevel);
    of->addRow(u"作業ファイル作成先"_qs,
               folderRow(grpOther, txtTempDir, "txtTempDir", btnTempDir, "btnTempDir"));
    of->addRow(u"ORACLE_HOME"_qs,
               folderRow(grpOther, txtOracleHome, "txtOracleHome", btnOracleHome, "btnOracleHome"));
    of->addRow(QString(), new QLabel(u"※次回起動時から有効になります。空白の場合、ORACLE_HOMEは自動検出されます。"_qs,
                                     grpOther));
    txtDataGenCommit = numberBox(grpOther, "txtDataGenCommit", 7);
    of->addRow(u"データ生成ツール コミット件数"_qs, suffixed(grpOther, txtDataGenCommit, "件ごと"));
    v->addWidget(grpOther);
    chkUseLowerName = checkBox(tabOther, "chkUseLowerName", "英小文字のオブジェクト名を使用可能にする");
    chkDebugDialog = checkBox(tabOther, "chkDebugDialog",
                              "デバッグ実行時に再コンパイルの確認ダイアログを表示する");
    chkDebugCompile = checkBox(tabOther, "chkDebugCompile",
                               "デバッグ実行時に再コンパイルを行いデバッグ情報を生成する");
    chkCodeAssist = checkBox(tabOther, "chkCodeAssist", "各種エディット時にコード補完を行う");
    for (QWidget *w : {chkUseLowerName, chkDebugDialog, chkDebugCompile, chkCodeAssist})
        v->addWidget(w);
    auto *grpPerform = new QGroupBox(u"パフォーマンス情報の自動保存設定"_qs, tabOther);
    auto *pf = new QVBoxLayout(grpPerform);
    rdoPerformMode = radioGroup(grpPerform, "rdoPerformMode", "自動保存",
                                {"DB接続終了時に自動保存を行う", "自動保存を行わない"},
                                grpPerformMode, 1);
    pf->addWidget(rdoPerformMode);
    spnPerformDay = new QSpinBox(grpPerform);
    spnPerformDay->setObjectName(u"spnPerformDay"_qs);
    spnPerformDay->setRange(0, 999);
    pf->addWidget(labelled(grpPerform, "自動保存間隔", suffixed(grpPerform, spnPerformDay, "日以上経過")));
    chkPerformDialog = checkBox(grpPerform, "chkPerformDialog", "保存時に確認ダイアログを表示する");
    pf->addWidget(chkPerformDialog);
    v->addWidget(grpPerform);
    v->addStretch();

    // --- buttons
    outer->addLayout(dialogButtons(this, 50100, btnOk, btnCancel, btnHelp));

    // --- bindings: each control and its setting
    TvnOption &o = Settings().Option;
    TFormatOption &f = Settings().FormatOption;
    bind(grpSort, o.TreeSort);
    // Each type button is tied through its table entry's member pointer into the live option set.
    // The closures hold a reference to the setting itself.
    for (size_t k = 0; k < objTypeButtons.size(); ++k) {
        QToolButton *b = objTypeButtons[k];
        bool &value = o.*(kTypeButtons[k].setting);
        m_fields.push_back({[b, &value] { b->setChecked(value); },
                            [b, &value] { value = b->isChecked(); }});
    }
    bind(chkUserFirst, o.UserFirst);
    bind(chkData, o.TreeData);
    bind(chkProgress, o.Progress);
    bind(chkRowSelect, o.RowSelect);
    bind(chkDelErr, o.DelErr);
    bind(chkFind, o.Find);
    bind(chkFindAuto, o.FindAuto);
    bind(cmbOpenMode, o.OpenMode);
    bind(chkShowDDL, o.ShowDDL);
    bind(chkCloseDDL, o.CloseDDL);
    bind(chkBackupData, o.BackupData);
    bind(chkPurgeTable, o.PurgeTable);
    bind(chkDefaultAutoQuote, o.DefaultAutoQuote);
    bind(chkShowStorageSource, o.ShowStorageSource);
    bind(chkShowColumnSource, o.ShowColumnSource);
    bind(chkBeforeSource, o.SaveBeforeSource);
    bind(chkBeforeSrcDialog, o.SaveBeforeSrcDialog);
    bind(chkBeforeSrcRenum, o.SaveBeforeSrcRenum);
    bind(chkBeforeSrcHead, o.SaveBeforeSrcHead);
    bind(txtBeforeSource, o.SaveBeforeSrcDir);
    bind(chkAfterSource, o.SaveAfterSource);
    bind(chkAfterSrcDialog, o.SaveAfterSrcDialog);
    bind(chkAfterSrcRenum, o.SaveAfterSrcRenum);
    bind(chkAfterSrcHead, o.SaveAfterSrcHead);
    bind(txtAfterSource, o.SaveAfterSrcDir);
    bind(txtSQLBuf, o.SQLBuf);
    bind(chkUsePartial, o.UsePartial);
    bindFont(lstDiagramFontName, txtDiagramFontSize, txtDiagramFontSample, o.DiagramFontName,
             o.DiagramFontSize);
    bindFont(lstGridFontName, txtGridFontSize, txtGridFontSample, o.GridFontName, o.GridFontSize);
    bindFont(lstDataFontName, txtDataFontSize, txtDataFontSample, o.DataFontName, o.DataFontSize);
    bind(grpDataShowMode, o.DataShowMode);
    bind(txtDataColWidthH, o.DataColWidthH);
    bind(txtDataColWidthV, o.DataColWidthV);
    bind(chkShowWhereGrid, o.ShowWhereGrid);
    bind(chkWhereAutoQuote, o.WhereAutoQuote);
    bind(chkUpdateToCommit, o.UpdateToCommit);
    bind(chkUpdateMode, o.UpdateMode);
    bind(chkShowNull, o.ShowNull);
    bind(txtDefTopRecord, o.DefTopRecord);
    // Date and time formats are editable combo boxes, so the text is kept rather than an index.
    m_fields.push_back({[this, &o] { cmbDateFormat->setEditText(o.DateFormat); },
                        [this, &o] { o.DateFormat = cmbDateFormat->currentText(); }});
    m_fields.push_back({[this, &o] { cmbTimeFormat->setEditText(o.TimeFormat); },
                        [this, &o] {
                            // The Oracle form of the time format is worked out from the new text
                            // on store, so the two never disagree.
                            o.TimeFormat = cmbTimeFormat->currentText();
                            o.TimeFormatOracle = OracleTimeFormat(o.TimeFormat);
                        }});
    bind(cmbNLSDateFormat, o.DefaultDateFormat);
    bind(txtIndent, f.Indent);
    bind(grpItemReturn, f.ItemReturn);
    bind(grpReservePos, f.ReservePos);
    bind(grpCommaPos, f.CommaPos);
    bind(grpAndPos, f.AndPos);
    bind(grpReserveTran, f.ReserveTrans);
    bind(grpItemTran, f.ItemTrans);
    bind(txtExcelDir, o.ExcelDir);
    bind(grpExcel, o.ExcelMode);
    bind(grpExcelTitle, o.ExcelTitle);
    bind(chkExcelRefresh, o.ExcelRefresh);
    bind(chkExcelDialog, o.ExcelDialog);
    bind(txtFormSQL, o.ExcelForm);
    // The start row is stored from 0 and shown from 1: a stored 0 appears as 1, and 5 typed in is
    // kept as 4.
    m_fields.push_back({[this, &o] { txtSQLTop->setText(QString::number(o.ExcelTop + 1)); },
                        [this, &o] { o.ExcelTop = numberOf(txtSQLTop) - 1; }});
    bind(cmbSQLLeft, o.ExcelLeft);
    bind(txtFormMatrix, o.ExcelFormMatrix);
    bind(txtMatrixRow, o.ExcelMatrixRow);
    bind(txtMatrixCol, o.ExcelMatrixCol);
    bind(grpPasteColumn, o.PasteColumn);
    bind(grpPasteTitle, o.PasteTitle);
    bind(chkPasteDialog, o.PasteDialog);
    bind(txtFileDir, o.FileDir);
    bind(txtOutputBuf, o.OutputBuf);
    bind(txtPlanTable, o.PlanTable);
    bind(txtPlanTableID, o.PlanTableID);
    bind(txtCrossLevel, o.CrossLevel);
    bind(txtTempDir, o.TempDir);
    bind(txtOracleHome, o.OracleHome);
    bind(txtDataGenCommit, o.DataGenCommit);
    bind(chkUseLowerName, o.UserLowerName);
    bind(chkDebugDialog, o.DebugDialog);
    bind(chkDebugCompile, o.DebugCompile);
    bind(chkCodeAssist, o.CodeAssist);
    bind(grpPerformMode, o.PerformMode);
    m_fields.push_back({[this, &o] { spnPerformDay->setValue(o.PerformDay); },
                        [this, &o] { o.PerformDay = spnPerformDay->value(); }});
    bind(chkPerformDialog, o.PerformDialog);

    // --- handlers
    connect(btnOk, &QPushButton::clicked, this, &TfrmOption::btnOkClick);
    // These controls enable or disable their dependants as soon as they change.
    for (QCheckBox *b : {chkFind, chkBeforeSource, chkAfterSource})
        connect(b, &QAbstractButton::toggled, this, &TfrmOption::updateEnabling);
    connect(grpPerformMode, &QButtonGroup::idToggled, this, &TfrmOption::updateEnabling);
    // Any format choice redraws the preview at once. The indent box does so through
    // txtIndentChange.
    for (QButtonGroup *g :
         {grpItemReturn, grpReservePos, grpCommaPos, grpAndPos, grpReserveTran, grpItemTran})
        connect(g, &QButtonGroup::idClicked, this, &TfrmOption::FormatChange);
    connect(txtIndent, &QLineEdit::textChanged, this, &TfrmOption::txtIndentChange);
    const std::pair<QListWidget *, QPlainTextEdit *> lists[] = {
        {lstDataFontName, txtDataFontSample},
        {lstDiagramFontName, txtDiagramFontSample},
        {lstGridFontName, txtGridFontSample}};
    // Clicking a family changes only the sample's family and keeps its size.
    for (const auto &[list, sample] : lists)
        connect(list, &QListWidget::itemClicked, this, [sample](QListWidgetItem *item) {
            QFont font = sample->font();
            font.setFamily(item->text());
            sample->setFont(font);
        });
    const std::pair<QLineEdit *, QPlainTextEdit *> sizes[] = {
        {txtDataFontSize, txtDataFontSample},
        {txtDiagramFontSize, txtDiagramFontSample},
        {txtGridFontSize, txtGridFontSample}};
    for (const auto &[size, sample] : sizes)
        connect(size, &QLineEdit::editingFinished, this,
                [this, size, sample] { fontSizeExit(size, sample); });
    for (QLineEdit *box : {txtSQLBuf, txtDataColWidthH, txtDataColWidthV, txtOutputBuf,
                           txtCrossLevel, txtDataGenCommit})
        connect(box, &QLineEdit::editingFinished, this,
                [this] { fontSizeExit(txtDataFontSize, txtDataFontSample); });
    // The four output folders share a single prompt caption.
    const std::pair<QPushButton *, QLineEdit *> folders[] = {
        {btnBeforeSource, txtBeforeSource}, {btnAfterSource, txtAfterSource},
        {btnFileDir, txtFileDir}, {btnExcelDir, txtExcelDir}};
    for (const auto &[button, box] : folders)
        connect(button, &QPushButton::clicked, this,
                [this, box] { pickFolder(box, u"出力先を選択して下さい。"_qs); });
    connect(btnTempDir, &QPushButton::clicked, this,
            [this] { pickFolder(txtTempDir, u"作業ファイル作成先を選択して下さい。"_qs); });
    connect(btnOracleHome, &QPushButton::clicked, this,
            [this] { pickFolder(txtOracleHome, u"ORACLE_HOME を選択して下さい。"_qs); });
    connect(btnFormSQL, &QPushButton::clicked, this, [this] { pickWorkbook(txtFormSQL); });
    connect(btnFormMatrix, &QPushButton::clicked, this, [this] { pickWorkbook(txtFormMatrix); });
    resize(720, 600);
}

TfrmOption::~TfrmOption() = default;

void TfrmOption::bind(QCheckBox *box, bool &value)
{
    // Each bind appends a pair of closures that hold references into the settings object, so load
    // and store always touch the live values.
    m_fields.push_back({[box, &value] { box->setChecked(value); },
                        [box, &value] { value = box->isChecked(); }});
}

void TfrmOption::bind(QButtonGroup *group, qint32 &value)
{
    // With no button checked, checkedId gives -1, which is stored as 0.
    m_fields.push_back({[group, &value] { checkId(group, value); },
                        [group, &value] { value = qMax(0, group->checkedId()); }});
}

void TfrmOption::bind(QButtonGroup *group, quint8 &value)
{
    m_fields.push_back({[group, &value] { checkId(group, value); },
                        [group, &value] { value = quint8(qMax(0, group->checkedId())); }});
}

void TfrmOption::bind(QComboBox *list, qint32 &value)
{
    m_fields.push_back({[list, &value] { list->setCurrentIndex(value); },
                        [list, &value] { value = qMax(0, list->currentIndex()); }});
}

void TfrmOption::bind(QComboBox *list, quint8 &value)
{
    m_fields.push_back({[list, &value] { list->setCurrentIndex(value); },
                        [list, &value] { value = quint8(qMax(0, list->currentIndex())); }});
}

void TfrmOption::bind(QLineEdit *box, QString &value)
{
    m_fields.push_back({[box, &value] { box->setText(value); },
                        [this, box, &value] {
                            // The folder boxes get a trailing slash on store, and the box shows
                            // the completed text as well.
                            for (QLineEdit *folder :
                                 {txtBeforeSource, txtAfterSource, txtFileDir, txtExcelDir,
                                  txtTempDir})
                                if (box == folder)
                                    box->setText(CompleteFolder(box->text()));
                            value = box->text();
                        }});
}

void TfrmOption::bind(QLineEdit *box, qint32 &value)
{
    m_fields.push_back({[box, &value] { box->setText(QString::number(value)); },
                        [box, &value] { value = numberOf(box); }});
}

void TfrmOption::bindFont(QListWidget *list, QLineEdit *size, QPlainTextEdit *sample,
                          QString &name, qint32 &pointSize)
{
    m_fields.push_back({[=, &name, &pointSize] {
                            const QList<QListWidgetItem *> found =
                                list->findItems(name, Qt::MatchExactly);
                            // The family is selected only on an exact match; otherwise nothing is
                            // selected, so that store can tell that no family was chosen.
                            list->setCurrentItem(found.isEmpty() ? nullptr : found.first());
                            if (found.isEmpty())
                                list->clearSelection();
                            size->setText(QString::number(pointSize));
                            sample->setFont(EditorFont(name, pointSize));
                        },
                        [=, &name, &pointSize] {
                            // The stored family changes only when an item is both current and
                            // selected, so an unmatched stored name survives a store.
                            if (QListWidgetItem *item = list->currentItem();
                                item && item->isSelected())
                                name = item->text();
                            pointSize = numberOf(size);
                        }});
}

bool TfrmOption::Execute()
{
    // btnOkClick has already stored everything by the time exec returns Accepted.
    TfrmOption dialog(TfrmMain::Instance());
    dialog.LoadControls();
    if (dialog.exec() == QDialog::Accepted)
        return true;
    // On cancel, the format options go back to the copy taken when the controls were loaded.
    Settings().FormatOption = dialog.m_savedFormat;
    return false;
}

void TfrmOption::LoadControls()
{
    pagOption->setCurrentIndex(0);
    // Loading a value can fire change handlers, so the snapshots and the preview that follow are
    // taken after every field is loaded.
    for (const Field &f : m_fields)
        f.load();
    // Kept so that StoreControls rebuilds object trees only when the sort order actually changed.
    m_treeSortAtOpen = Settings().Option.TreeSort;
    m_savedFormat = Settings().FormatOption;
    // The indent the preview was last drawn with; txtIndentChange redraws only when the number
    // differs.
    m_previewIndent = Settings().FormatOption.Indent;
    buildShortCutTree();
    updateEnabling();
    FormatChange();
}

void TfrmOption::buildShortCutTree()
{
    lstShortCut->setUpdatesEnabled(false);
    lstShortCut->clear();
    for (const ShortCutMenu &menu : shortCutMenus()) {
        // A top row per menu has no action in UserRole, which is how the key handler, the
        // duplicate check and the store all tell menus from actions.
        auto *top = new QTreeWidgetItem(lstShortCut, {QString::fromUtf8(menu.caption)});
        for (const char *action : menu.actions) {
            auto *item = new QTreeWidgetItem(
                top, {actionCaption(action), Settings().Shortcuts.value(QString::fromLatin1(action))});
            item->setData(0, Qt::UserRole, QString::fromLatin1(action));
        }
    }
    lstShortCut->expandAll();
    lstShortCut->scrollToTop();
    lstShortCut->setUpdatesEnabled(true);
}

void TfrmOption::updateEnabling()
{
    chkFindAuto->setEnabled(chkFind->isChecked());
    grpBeforeSource->setEnabled(chkBeforeSource->isChecked());
    grpAfterSource->setEnabled(chkAfterSource->isChecked());
    // The day count and confirmation apply only when the first choice, auto-save on disconnect, is
    // checked.
    const bool autoSave = grpPerformMode->checkedId() == 0;
    spnPerformDay->setEnabled(autoSave);
    chkPerformDialog->setEnabled(autoSave);
}

TFormatOption TfrmOption::formatFromControls() const
{
    TFormatOption f;
    f.Indent = numberOf(txtIndent);
    // Reads the controls, not the settings, so the preview shows choices that have not been
    // stored.
    f.ItemReturn = qMax(0, grpItemReturn->checkedId());
    f.ReservePos = qMax(0, grpReservePos->checkedId());
    f.CommaPos = qMax(0, grpCommaPos->checkedId());
    f.AndPos = qMax(0, grpAndPos->checkedId());
    f.ReserveTrans = qMax(0, grpReserveTran->checkedId());
    f.ItemTrans = qMax(0, grpItemTran->checkedId());
    return f;
}

void TfrmOption::FormatChange()
{
    const TFormatOption f = formatFromControls();
    // Comma and AND placement are offered only when items are put one to a line (choice 0).
    rdoCommaPos->setEnabled(f.ItemReturn == 0);
    rdoAndPos->setEnabled(f.ItemReturn == 0);
    QString text;
    // If formatting throws, the preview shows the sample unformatted rather than failing.
    try {
        text = FormatSQL(QString::fromUtf8(kFormatSample), f);
    } catch (const std::exception &) {
        text = QString::fromUtf8(kFormatSample);
    }
    // The preview is made writable only for the moment its text is replaced.
    txtFormat->setReadOnly(false);
    txtFormat->setText(text);
    txtFormat->setReadOnly(true);
}

void TfrmOption::txtIndentChange()
{
    // "2." becomes "2". Setting the text calls this handler again, and that pass redraws.
    if (txtIndent->text().contains(u'.')) {
        // Changes the box again, which comes back here.
        txtIndent->setText(txtIndent->text().remove(u'.'));
        return;
    }
    const int indent = numberOf(txtIndent);
    if (indent != m_previewIndent) {
        m_previewIndent = indent;
        FormatChange();
    }
}

void TfrmOption::fontSizeExit(QLineEdit *size, QPlainTextEdit *sample)
{
    QFont font = sample->font();
    // An empty box gets back the size the sample has now, and the sample keeps its font.
    if (size->text().trimmed().isEmpty()) {
        size->setText(QString::number(font.pointSize()));
        return;
    }
    bool ok = false;
    const int points = size->text().trimmed().toInt(&ok);
    // Text that fails to parse or is not positive shows the sample at 10 points; the box keeps the
    // typed text.
    font.setPointSize(ok && points > 0 ? points : 10);
    sample->setFont(font);
}

// Shows the tab, focuses the control, warns, and returns false so that a caller can return it
// directly.
bool TfrmOption::refuse(QWidget *page, QWidget *control, const QString &message)
{
    pagOption->setCurrentWidget(page);
    control->setFocus();
    ShowMessageBox(message, MB_OK | MB_ICONWARNING);
    return false;
}

void TfrmOption::btnOkClick()
{
    QWidget *tabQuery = pagOption->widget(3), *tabSQL = pagOption->widget(2),
            *tabKey = pagOption->widget(5), *tabOutput = pagOption->widget(6),
            *tabOther = pagOption->widget(7);
    // Empty or non-numeric text fails, as does a number outside low to high inclusive.
    auto inRange = [](QLineEdit *box, int low, int high) {
        bool ok = false;
        const int n = box->text().trimmed().toInt(&ok);
        return ok && n >= low && n <= high;
    };
    struct Check
    {
        QWidget *page;
        QLineEdit *box;
        int low, high;
        const char *message;
    };
    const Check checks[] = {
        {tabQuery, txtDataFontSize, 1, INT_MAX, "サイズ(pt)は1以上の整数で入力して下さい。"},
        {tabSQL, txtDiagramFontSize, 1, INT_MAX,
         "ダイアグラム部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {tabSQL, txtGridFontSize, 1, INT_MAX, "グリッド部 サイズ(pt)は1以上の整数で入力して下さい。"},
        {tabQuery, txtDefTopRecord, 1, INT_MAX,
         "件数を指定して開く場合の既定レコード件数は1以上の整数で入力して下さい。"},
        {tabOutput, txtSQLTop, 1, 65535, "開始行は1から65535までの整数で入力して下さい。"},
        {tabOutput, txtMatrixRow, 1, 65535, "頁行数は1から65535までの整数で入力して下さい。"},
        {tabOutput, txtMatrixCol, 1, 255, "桁数は1から255までの整数で入力して下さい。"},
        {tabOther, txtOutputBuf, 1, INT_MAX, "DBMS_OUTPUT バッファは1以上の整数で入力して下さい。"},
    };
    // The checks run in table order and stop at the first failure, which leaves the dialog open on
    // that control.
    for (const Check &c : checks)
        if (!inRange(c.box, c.low, c.high)) {
            refuse(c.page, c.box, QString::fromUtf8(c.message));
            return;
        }
    // An empty ORACLE_HOME is allowed.
    if (!txtOracleHome->text().trimmed().isEmpty()) {
        const QString problem = CheckOracleHome(txtOracleHome->text());
        if (!problem.isEmpty()) {
            refuse(tabOther, txtOracleHome, problem);
            return;
        }
    }
    // Rows typed one by one cannot collide, but a store edited by hand can.
    QStringList seen;
    for (QTreeWidgetItemIterator it(lstShortCut); *it; ++it) {
        const QString text = (*it)->text(1);
        // Menu rows and unassigned actions are skipped, so only the key text of action rows is
        // compared.
        if (text.isEmpty() || (*it)->data(0, Qt::UserRole).isNull())
            continue;
        if (seen.contains(text)) {
            lstShortCut->setCurrentItem(*it);
            refuse(tabKey, lstShortCut, u"ショートカットキーが重複しています。"_qs);
            return;
        }
        seen << text;
    }
    StoreControls();
    accept();
}

void TfrmOption::StoreControls()
{
    for (const Field &f : m_fields)
        f.store();
    TvnSettings &s = Settings();
    // Only action rows are written. An empty key text is written too, which removes that action's
    // binding.
    for (QTreeWidgetItemIterator it(lstShortCut); *it; ++it) {
        const QString action = (*it)->data(0, Qt::UserRole).toString();
        if (!action.isEmpty())
            s.Shortcuts.setValue(action, (*it)->text(1));
    }
    TfrmMain *main = TfrmMain::Instance();
    if (main)
        main->ApplyShortcutSettings();
    // Compared with the order at open, so an unchanged sort does not rebuild any tree.
    const bool resort = s.Option.TreeSort != m_treeSortAtOpen;
    if (main)
        for (TfrmObject *form : main->ConnectionWindows()) {
            if (resort) {
                // The tree button matching the new order is checked before the rebuild, so the
                // buttons agree with the tree.
                QToolButton *button = s.Option.TreeSort == 0 ? form->btnTree1 : form->btnTree2;
                if (button)
                    button->setChecked(true);
                form->BuildTree();
            }
            if (form->pnlFind)
                form->pnlFind->setVisible(s.Option.Find);
            if (form->lstObject)
                form->lstObject->setSelectionBehavior(s.Option.RowSelect
                                                          ? QAbstractItemView::SelectRows
                                                          : QAbstractItemView::SelectItems);
        }
    // Pushes the auto-commit option to data frames that are already open.
    ApplyUpdateToCommit();
}

bool TfrmOption::lstShortCutKey(int key, Qt::KeyboardModifiers modifiers)
{
    QTreeWidgetItem *row = lstShortCut->currentItem();
    // Returning false for menu rows and for keys that cannot be bound lets the tree handle them
    // itself, for example for arrow navigation.
    if (!row || row->data(0, Qt::UserRole).isNull())
        return false;
    // Space clears the row, also with Shift. Space with Ctrl or Alt goes on to the check for an
    // assignable key instead.
    if (key == Qt::Key_Space && !(modifiers & (Qt::ControlModifier | Qt::AltModifier))) {
        row->setText(1, QString());
        return true;
    }
    const std::optional<QString> text = AssignableShortcutText(key, modifiers);
    if (!text)
        return false;
    // A key already held by another row is refused with a warning. The press is still consumed and
    // the row is left unchanged.
    for (QTreeWidgetItemIterator it(lstShortCut); *it; ++it)
        if (*it != row && (*it)->text(1) == *text) {
            ShowMessageBoxFmt(u"同じ%sが既に存在しています。"_qs, {u"ショートカット"_qs},
                              MB_OK | MB_ICONWARNING);
            return true;
        }
    row->setText(1, *text);
    return true;
}

bool TfrmOption::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstShortCut && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Any exception from the handler is swallowed and the key is still consumed.
        try {
            if (lstShortCutKey(key->key(), key->modifiers()))
                return true;
        } catch (...) {
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmOption::pickFolder(QLineEdit *box, const QString &caption)
{
    // The box changes only when the user picks a folder.
    if (std::optional<QString> folder = PromptFolder(this, caption, box->text()))
        box->setText(*folder);
}

void TfrmOption::pickWorkbook(QLineEdit *box)
{
    QString name = box->text();
    // A folder-style trailing slash is removed before the text is offered to the file dialog.
    if (name.endsWith(u'/'))
        name.chop(1);
    box->setText(name);
    // The filter is written in the pipe-separated form that QtFileFilter converts. It offers .xlsx
    // or .xls according to the configured extension, compared without regard to case.
    const QString filter = Settings().Option.ExcelExt.compare(u".XLSX"_qs, Qt::CaseInsensitive) == 0
                               ? u"Excelファイル(*.xlsx)|*.xlsx|すべてのファイル(*.*)|*"_qs
                               : u"Excelファイル(*.xls)|*.xls|すべてのファイル(*.*)|*"_qs;
    const QString chosen = QFileDialog::getOpenFileName(this, QString(), name, QtFileFilter(filter));
    if (!chosen.isEmpty())
        box->setText(chosen);
}

void ApplyUpdateToCommit()
{
    // Covers every data frame alive in the application, not only those of the connection windows.
    for (QWidget *w : QApplication::allWidgets())
        if (auto *frame = qobject_cast<TfraData *>(w); frame && frame->qryData)
            frame->qryData->UpdateToCommitFlag = Settings().Option.UpdateToCommit;
}

void RegisterOptionDialog()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmOption"_qs;
    // The factory runs the dialog modally and returns no window, so the registry only opens and
    // closes it.
    c.Create = [](TfrmObject *, const TvnWindowArgs &) -> QWidget * {
        TfrmOption::Execute();
        return nullptr;
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
