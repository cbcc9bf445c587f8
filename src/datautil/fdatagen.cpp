/*
 * The window that fills one table with generated rows: it lists the table's columns, lets the user
 * give each column a rule (a set type, a NULL ratio and the parameters of that type), and then
 * runs a TDataGenRunner for real or as a test. Each rule is edited on one page of a stacked widget
 * and written back into m_columns.Rules by StoreRule whenever a control changes. m_loading is
 * raised while code fills the controls, so those changes are not stored as edits. The call order
 * is: construction and LoadColumns, then LoadSettingsDocument after the first show, then
 * InputCheck, SaveSettingsDocument and the run on Exec or Test.
 */
#include "datautil/fdatagen.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnusercmd.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

using namespace Qt::Literals::StringLiterals;

namespace
{

// The registry key of this window, used by Register as its class name.
const char *const kDataGenClassName = "TfrmDataGenerate";

// QList::value returns an empty string for an index outside the list, so -1 (no type chosen) gives
// an empty name.
QString setTypeName(int setType)
{
    return DataGenSetTypeNames().value(setType);
}

QLabel *label(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Sets the object name and returns the same pointer with its own type, so a new widget can be
// named and assigned in one expression.
template <class W> W *named(W *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

// A number box of at most 18 characters; `minus` says whether a leading minus sign is allowed.
TvnNumEdit *numberBox(const QString &name, QWidget *parent, bool minus)
{
    auto *e = named(new TvnNumEdit(parent), name);
    e->setAllowMinus(minus);
    e->setMaxLength(18);
    return e;
}

// The number in the box: empty is 0.
long double boxNumber(const QLineEdit *box)
{
    bool ok = false;
    const long double v = box->text().trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// The inverse of boxNumber: a stored 0 is shown as an empty box, and an empty box is read back as
// 0, so zero survives a round trip as a blank.
QString numberForBox(long double value)
{
    return value == 0 ? QString() : FormatGeneral(value);
}

} // namespace

// The widgets must exist before LoadColumns fills the column list and the schema boxes, so
// buildWidgets runs first and LoadColumns runs last.
TfrmDataGenerate::TfrmDataGenerate(TfrmObject *connection, const QString &schema,
                                   const QString &table)
    : TvnForm(connection), m_schema(schema), m_table(table)
{
    setObjectName(u"frmDataGenerate"_s);
    setWindowTitle(u"データ生成ツール"_s);
    resize(678, 440);
    // The seed given to every runner. btnExecClick renews it after a real run and btnTestClick
    // does not, so the tests before a run use the same seed as that run.
    Seed = QRandomGenerator::global()->generate64();
    buildWidgets();
    // The schema box gets only the given schema. pnlName is disabled, so schema and name are shown
    // and cannot be changed.
    cmbSchema->addItem(schema);
    txtName->setText(table);
    cmbMasterSchema->setEditText(schema);
    // The frame's two queries are registered with the form.
    AddQuery(fraData->qryData.get());
    AddQuery(fraData->qryLob.get());
    AfterConstruction();
    LoadColumns();
}

TfrmDataGenerate::~TfrmDataGenerate() = default;

// Several windows of this class may be open at once; the arguments' Owner and Name become the
// schema and the table.
void TfrmDataGenerate::Register()
{
    TvnWindowClass c;
    c.ClassName = QString::fromLatin1(kDataGenClassName);
    c.Rule = TvnWindowRule::Several;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmDataGenerate(connection, args.Owner, args.Name);
    };
    TvnWindowFactories::Register(c);
}

void TfrmDataGenerate::buildWidgets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = named(new QToolBar(this), u"tolCmd"_s);
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Every command button gets the same minimum width and is placed on the toolbar in the order
    // it is created.
    auto button = [this](const QString &name, const QString &text) {
        auto *b = named(new QToolButton(tolCmd), name);
        b->setText(text);
        b->setMinimumWidth(78);
        tolCmd->addWidget(b);
        return b;
    };
    btnExec = button(u"btnExec"_s, u"実行(&E)"_s);
    btnTest = button(u"btnTest"_s, u"テスト(&T)"_s);
    btnExit = button(u"btnExit"_s, u"終了(&X)"_s);
    tolCmd->addSeparator();
    auto *pnlName = named(new QWidget(tolCmd), u"pnlName"_s);
    auto *nameRow = new QHBoxLayout(pnlName);
    nameRow->setContentsMargins(6, 0, 6, 0);
    nameRow->addWidget(label(u"lblOwner"_s, u"スキーマ"_s, pnlName));
    cmbSchema = named(new TvnComboBox(pnlName), u"cmbSchema"_s);
    cmbSchema->setMinimumWidth(120);
    nameRow->addWidget(cmbSchema);
    nameRow->addWidget(label(u"lblName"_s, u"名前"_s, pnlName));
    txtName = named(new QLineEdit(pnlName), u"txtName"_s);
    txtName->setMinimumWidth(180);
    nameRow->addWidget(txtName);
    // The window stays tied to the table it was opened for, so the name panel is for display only.
    pnlName->setEnabled(false);
    tolCmd->addWidget(pnlName);
    layout->addWidget(tolCmd);

    pagGenerate = named(new QTabWidget(this), u"pagGenerate"_s);
    layout->addWidget(pagGenerate, 1);
    tabOption = named(new QWidget(pagGenerate), u"tabOption"_s);
    tabLog = named(new QWidget(pagGenerate), u"tabLog"_s);
    pagGenerate->addTab(tabOption, u"オプション"_s);
    pagGenerate->addTab(tabLog, u" 結果"_s);

    // The mode and the counts.
    auto *option = new QVBoxLayout(tabOption);
    grpOption = named(new QGroupBox(u" データ生成方法 "_s, tabOption), u"grpOption"_s);
    auto *grid = new QGridLayout(grpOption);
    rdoNormal = named(new QRadioButton(u"通常のデータ生成"_s, grpOption), u"rdoNormal"_s);
    rdoNormal->setChecked(true);
    lblCount = label(u"lblCount"_s, u"作成件数"_s, grpOption);
    // The counts are never negative; the handler connected further down also strips a typed
    // leading minus.
    txtCount = numberBox(u"txtCount"_s, grpOption, false);
    rdoMaster = named(new QRadioButton(u"親テーブルのデータに従属するデータを作成"_s, grpOption),
                      u"rdoMaster"_s);
    lblMaster = label(u"lblMaster"_s, u"親テーブル名"_s, grpOption);
    cmbMasterSchema = named(new TvnComboBox(grpOption), u"cmbMasterSchema"_s);
    cmbMasterTable = named(new TvnComboBox(grpOption), u"cmbMasterTable"_s);
    // The parent schema and table are typed or picked, and are shown in upper case.
    for (TvnComboBox *box : {cmbMasterSchema, cmbMasterTable}) {
        box->setEditable(true);
        box->setCharCase(TvnComboBox::ecUpperCase);
        box->setMaxVisibleItems(20);
        box->setMinimumWidth(130);
    }
    lblCount2 = label(u"lblCount2"_s, u"親テーブル１件あたりの子テーブルの件数"_s, grpOption);
    txtCountFrom = numberBox(u"txtCountFrom"_s, grpOption, false);
    lblCount3 = label(u"lblCount3"_s, u"～"_s, grpOption);
    txtCountTo = numberBox(u"txtCountTo"_s, grpOption, false);
    // Row 0 holds normal mode and its count, row 1 parent mode and the parent table, row 2 the
    // range of child rows per parent row; column 5 takes the spare width.
    grid->addWidget(rdoNormal, 0, 0);
    grid->addWidget(lblCount, 0, 1);
    grid->addWidget(txtCount, 0, 2);
    grid->addWidget(rdoMaster, 1, 0);
    grid->addWidget(lblMaster, 1, 1);
    grid->addWidget(cmbMasterSchema, 1, 2);
    grid->addWidget(cmbMasterTable, 1, 3, 1, 3);
    grid->addWidget(lblCount2, 2, 0, 1, 2, Qt::AlignRight);
    grid->addWidget(txtCountFrom, 2, 2);
    grid->addWidget(lblCount3, 2, 3, Qt::AlignCenter);
    grid->addWidget(txtCountTo, 2, 4);
    grid->setColumnStretch(5, 1);
    option->addWidget(grpOption);

    // The columns and the chosen column's rule.
    auto *split = new QSplitter(Qt::Horizontal, tabOption);
    // Column 3 shows the set type's name and column 4 the rule's summary; StoreRule rewrites both
    // each time it stores a rule.
    lstColumn = named(new TvnListView(split), u"lstColumn"_s);
    lstColumn->AddColumn(u"項目名"_s, 160);
    lstColumn->AddColumn(u"データ型"_s, 120);
    lstColumn->AddColumn(u"必須"_s, 40, Qt::AlignHCenter);
    lstColumn->AddColumn(u"設定値"_s, 140);
    lstColumn->AddColumn(u"パラメータ"_s, 160);
    // With single selection, selectedRule can rely on the current item alone, as long as that item
    // is also selected.
    lstColumn->setSelectionMode(QAbstractItemView::SingleSelection);
    lstColumn->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstColumn->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstColumn->setRootIsDecorated(false);
    auto *rule = new QWidget(split);
    auto *ruleLayout = new QVBoxLayout(rule);
    ruleLayout->setContentsMargins(4, 0, 0, 0);
    auto *typeRow = new QHBoxLayout;
    lblSetType = label(u"lblSetType"_s, u"設定値"_s, rule);
    cmbSetType = named(new TvnComboBox(rule), u"cmbSetType"_s);
    cmbSetType->setMinimumWidth(140);
    lblNull = label(u"lblNull"_s, u"NULL比率(%)"_s, rule);
    updNull = named(new QSpinBox(rule), u"updNull"_s);
    updNull->setRange(0, 100);
    typeRow->addWidget(lblSetType);
    typeRow->addWidget(cmbSetType, 1);
    typeRow->addWidget(lblNull);
    typeRow->addWidget(updNull);
    ruleLayout->addLayout(typeRow);
    ruleLayout->addWidget(buildRulePages(), 1);
    split->addWidget(lstColumn);
    split->addWidget(rule);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({480, 280});
    option->addWidget(split, 1);
    // The set type stays disabled until a column is chosen; lstColumnSelectItem enables it.
    lblSetType->setEnabled(false);
    cmbSetType->setEnabled(false);

    // The results.
    auto *logLayout = new QVBoxLayout(tabLog);
    logLayout->setContentsMargins(0, 0, 0, 0);
    txtLog = named(new QPlainTextEdit(tabLog), u"txtLog"_s);
    txtLog->setReadOnly(true);
    txtLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    logLayout->addWidget(txtLog, 1);
    // The data frame shows a test's generated rows. A real run shows txtLog in its place, and each
    // run hides one and shows the other.
    fraData = named(new TfraData(tabLog), u"fraData"_s);
    fraData->SetHost(this);
    // All of a test's rows (at most 100) come in one fetch.
    fraData->qryData->FetchParams().SetRowsetSize(100);
    // The frame's update, export, insert, delete and grid-type buttons are hidden; a null button
    // is skipped.
    for (QWidget *w : {fraData->btnUpdate, fraData->btnExcel, fraData->btnCopy, fraData->btnIns,
                       fraData->btnDel, fraData->btnGridType})
        if (w)
            w->hide();
    fraData->hide();
    logLayout->addWidget(fraData, 1);
    stsDatagen = named(new QStatusBar(tabLog), u"stsDatagen"_s);
    stsDatagen->addPermanentWidget(new QLabel(u"[ESC]キーを押すと処理を中断"_s, stsDatagen));
    logLayout->addWidget(stsDatagen);

    connect(btnExec, &QToolButton::clicked, this, [this] { Guarded([this] { btnExecClick(); }); });
    connect(btnTest, &QToolButton::clicked, this, [this] { Guarded([this] { btnTestClick(); }); });
    connect(btnExit, &QToolButton::clicked, this, [this] { CloseForm(); });
    // A switch between the radios toggles both of them, so only the one turned on calls
    // rdoNormalClick, and the call happens once per switch.
    for (QRadioButton *b : {rdoNormal, rdoMaster})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                Guarded([this] { rdoNormalClick(); });
        });
    connect(lstColumn, &QTreeWidget::itemSelectionChanged, this,
            [this] { Guarded([this] { lstColumnSelectItem(); }); });
    connect(cmbSetType, &QComboBox::activated, this,
            [this] { Guarded([this] { cmbSetTypeSelect(); }); });
    connect(updNull, &QSpinBox::valueChanged, this, [this] { Guarded([this] { StoreRule(); }); });
    // A change of parent schema refills the table list with that schema's names of kind 45. The
    // typed table is kept, because clear() would otherwise drop it.
    connect(cmbMasterSchema, &QComboBox::currentTextChanged, this, [this] {
        Guarded([this] {
            QStringList tables;
            if (!cmbMasterSchema->currentText().isEmpty() && ObjectWindow())
                ObjectWindow()->GetObjectNameList(tables, cmbMasterSchema->currentText(),
                                                  KindToObjectType(TvnObjectKind(45)));
            const QString keep = cmbMasterTable->currentText();
            cmbMasterTable->clear();
            cmbMasterTable->addItems(tables);
            cmbMasterTable->setEditText(keep);
        });
    });
    connect(cmbMasterTable, &QComboBox::currentTextChanged, this,
            [this] { Guarded([this] { cmbMasterTableSelect(); }); });
    // A typed "-12" becomes "12". setText does not emit textEdited, so the handler does not call
    // itself again.
    for (TvnNumEdit *box : {txtCount, txtCountFrom, txtCountTo})
        connect(box, &QLineEdit::textEdited, box, [box](const QString &text) {
            if (text.startsWith(u'-'))
                box->setText(text.mid(1));
        });
    // Sets the first enabled state of the count and parent controls. The column list is still
    // empty here, so no rule is touched.
    rdoNormalClick();
}

QWidget *TfrmDataGenerate::buildRulePages()
{
    // One page per group of set types; cmbSetTypeSelect decides which page is showing.
    pagSetType = named(new QStackedWidget(this), u"pagSetType"_s);
    auto page = [this](const QString &name) {
        auto *w = named(new QWidget(pagSetType), name);
        pagSetType->addWidget(w);
        return w;
    };
    // Shown for no set type and for any type without parameters.
    tabNone = page(u"tabNone"_s);

    // Used by serial and by random numbers. cmbSetTypeSelect relabels txtMarume as the increment
    // for serial, and enables txtNumTo only for random numbers.
    tabNumber = page(u"tabNumber"_s);
    {
        auto *g = new QGridLayout(tabNumber);
        g->addWidget(label(u"lblFromTo"_s, u"値範囲"_s, tabNumber), 0, 0);
        txtNumFrom = numberBox(u"txtNumFrom"_s, tabNumber, true);
        txtNumTo = numberBox(u"txtNumTo"_s, tabNumber, true);
        txtMarume = numberBox(u"txtMarume"_s, tabNumber, true);
        g->addWidget(txtNumFrom, 0, 1);
        g->addWidget(label(u"lblFromTo2"_s, u"～"_s, tabNumber), 0, 2);
        g->addWidget(txtNumTo, 0, 3);
        lblMarume = label(u"lblMarume"_s, u"丸め単位"_s, tabNumber);
        g->addWidget(lblMarume, 1, 0);
        g->addWidget(txtMarume, 1, 1);
        chkZeros = named(new QCheckBox(u"全桁埋める ( 前ゼロを追加 )"_s, tabNumber), u"chkZeros"_s);
        g->addWidget(chkZeros, 2, 0, 1, 4);
        chkPrefix = named(new QCheckBox(u"接頭句をつける"_s, tabNumber), u"chkPrefix"_s);
        txtPrefix = named(new QLineEdit(tabNumber), u"txtPrefix"_s);
        g->addWidget(chkPrefix, 3, 0, 1, 2);
        g->addWidget(txtPrefix, 3, 2, 1, 2);
        g->setRowStretch(4, 1);
    }
    // Used by serial and by random dates. For serial dates cmbSetTypeSelect fixes the date type
    // and hides the upper bound.
    tabDate = page(u"tabDate"_s);
    {
        auto *g = new QGridLayout(tabDate);
        g->addWidget(label(u"lblDateType"_s, u"設定内容"_s, tabDate), 0, 0);
        cmbDateType = named(new TvnComboBox(tabDate), u"cmbDateType"_s);
        cmbDateType->addItems(DataGenDateTypeNames());
        g->addWidget(cmbDateType, 0, 1, 1, 3);
        g->addWidget(label(u"lblDateRange"_s, u"値範囲"_s, tabDate), 1, 0);
        dtpDateFrom = named(new QDateTimeEdit(tabDate), u"dtpDateFrom"_s);
        dtpDateTo = named(new QDateTimeEdit(tabDate), u"dtpDateTo"_s);
        for (QDateTimeEdit *d : {dtpDateFrom, dtpDateTo}) {
            d->setDisplayFormat(u"yyyy/MM/dd"_s);
            d->setCalendarPopup(true);
        }
        g->addWidget(dtpDateFrom, 1, 1);
        g->addWidget(label(u"lblDateRange2"_s, u"～"_s, tabDate), 1, 2);
        g->addWidget(dtpDateTo, 1, 3);
        g->setRowStretch(2, 1);
    }
    tabStr = page(u"tabStr"_s);
    {
        auto *g = new QGridLayout(tabStr);
        g->addWidget(label(u"lblStrType"_s, u"設定内容"_s, tabStr), 0, 0);
        cmbStrType = named(new TvnComboBox(tabStr), u"cmbStrType"_s);
        cmbStrType->addItems(DataGenStrTypeNames());
        g->addWidget(cmbStrType, 0, 1);
        chkStrFull = named(new QCheckBox(u"全桁埋める"_s, tabStr), u"chkStrFull"_s);
        g->addWidget(chkStrFull, 1, 0, 1, 2);
        lblStrDigit = label(u"lblStrDigit"_s, u"最大桁数"_s, tabStr);
        txtStrDigit = named(new QLineEdit(tabStr), u"txtStrDigit"_s);
        g->addWidget(lblStrDigit, 2, 0);
        g->addWidget(txtStrDigit, 2, 1);
        g->setRowStretch(3, 1);
    }
    // One column of values to choose from. The cellChanged handler below always keeps one empty
    // row at the bottom for the next value.
    tabIn = page(u"tabIn"_s);
    {
        auto *v = new QVBoxLayout(tabIn);
        v->addWidget(label(u"lblIn"_s, u"項目にセットする値の一覧を作成して下さい。"_s, tabIn));
        grdIn = named(new TvnStringGrid(tabIn), u"grdIn"_s);
        grdIn->SetFixedRows(0);
        grdIn->SetFixedCols(0);
        grdIn->SetColCount(1);
        grdIn->SetRowCount(1);
        grdIn->horizontalHeader()->hide();
        grdIn->horizontalHeader()->setStretchLastSection(true);
        v->addWidget(grdIn, 1);
    }
    // Each line of the text is one value of the rule; fixedValueValid tries them as a SELECT list.
    tabVariable = page(u"tabVariable"_s);
    {
        auto *v = new QVBoxLayout(tabVariable);
        v->addWidget(label(u"lblVariable"_s, u"固定値・SELECT文・FUNCTION名を入力して下さい。"_s,
                           tabVariable));
        txtVariable = named(new QPlainTextEdit(tabVariable), u"txtVariable"_s);
        v->addWidget(txtVariable, 1);
        auto *note1 = label(
            u"lblVariable2"_s,
            u"※１ 文字型の固定値を指定する場合は、値をシングルクォーテーション(')で囲む必要があります"_s,
            tabVariable);
        auto *note2 =
            label(u"Label4"_s, u"※２ SELECT 文を指定する場合は、文を ( ) で囲む必要があります。"_s,
                  tabVariable);
        for (QLabel *l : {note1, note2}) {
            l->setWordWrap(true);
            v->addWidget(l);
        }
    }
    tabTemplate = page(u"tabTemplate"_s);
    {
        auto *g = new QGridLayout(tabTemplate);
        cmbTemplate1 = named(new TvnComboBox(tabTemplate), u"cmbTemplate1"_s);
        cmbTemplate2 = named(new TvnComboBox(tabTemplate), u"cmbTemplate2"_s);
        txtTemplateSep = named(new QLineEdit(tabTemplate), u"txtTemplateSep"_s);
        g->addWidget(label(u"lblTemplate1"_s, u"テンプレート1"_s, tabTemplate), 0, 0);
        g->addWidget(cmbTemplate1, 0, 1);
        g->addWidget(label(u"lblTemplate2"_s, u"テンプレート2"_s, tabTemplate), 1, 0);
        g->addWidget(cmbTemplate2, 1, 1);
        g->addWidget(label(u"Label3"_s, u"区切り文字"_s, tabTemplate), 2, 0);
        g->addWidget(txtTemplateSep, 2, 1);
        g->setRowStretch(3, 1);
    }
    tabLinkColumn = page(u"tabLinkColumn"_s);
    {
        auto *g = new QGridLayout(tabLinkColumn);
        cmbLinkOwner = named(new TvnComboBox(tabLinkColumn), u"cmbLinkOwner"_s);
        cmbLinkTable = named(new TvnComboBox(tabLinkColumn), u"cmbLinkTable"_s);
        cmbLinkColumn = named(new TvnComboBox(tabLinkColumn), u"cmbLinkColumn"_s);
        for (TvnComboBox *box : {cmbLinkOwner, cmbLinkTable, cmbLinkColumn}) {
            box->setEditable(true);
            box->setCharCase(TvnComboBox::ecUpperCase);
        }
        g->addWidget(label(u"lblLinkTable"_s, u"リンクテーブル名"_s, tabLinkColumn), 0, 0);
        g->addWidget(cmbLinkOwner, 0, 1);
        g->addWidget(cmbLinkTable, 0, 2);
        g->addWidget(label(u"lblLinkColumn"_s, u"項目名"_s, tabLinkColumn), 1, 0);
        g->addWidget(cmbLinkColumn, 1, 1, 1, 2);
        g->setRowStretch(2, 1);
    }
    tabMasterColumn = page(u"tabMasterColumn"_s);
    {
        auto *g = new QGridLayout(tabMasterColumn);
        cmbColumn = named(new TvnComboBox(tabMasterColumn), u"cmbColumn"_s);
        g->addWidget(label(u"lblColumn"_s, u"項目名"_s, tabMasterColumn), 0, 0);
        g->addWidget(cmbColumn, 0, 1);
        g->setColumnStretch(1, 1);
        g->setRowStretch(1, 1);
    }

    // Every control of the rule pages stores the rule when it changes.
    auto changed = [this] { Guarded([this] { controlChanged(); }); };
    for (QLineEdit *e :
         {static_cast<QLineEdit *>(txtNumFrom), static_cast<QLineEdit *>(txtNumTo),
          static_cast<QLineEdit *>(txtMarume), txtPrefix, txtStrDigit, txtTemplateSep})
        connect(e, &QLineEdit::textChanged, this, changed);
    for (QCheckBox *c : {chkZeros, chkPrefix, chkStrFull})
        connect(c, &QCheckBox::toggled, this, changed);
    for (TvnComboBox *c : {cmbDateType, cmbStrType, cmbTemplate1, cmbTemplate2, cmbColumn})
        connect(c, &QComboBox::currentIndexChanged, this, changed);
    for (TvnComboBox *c : {cmbLinkOwner, cmbLinkTable, cmbLinkColumn})
        connect(c, &QComboBox::currentTextChanged, this, changed);
    for (QDateTimeEdit *d : {dtpDateFrom, dtpDateTo})
        connect(d, &QDateTimeEdit::dateTimeChanged, this, changed);
    connect(txtVariable, &QPlainTextEdit::textChanged, this, changed);
    // Text typed in the last row adds a new empty row: with 3 rows, typing "X" in row 2 makes 4
    // rows. ShowRule fills the grid while m_loading is set, so its items add no rows.
    connect(grdIn, &QTableWidget::cellChanged, this, [this](int row, int) {
        Guarded([this, row] {
            if (m_loading)
                return;
            if (row == grdIn->rowCount() - 1 && grdIn->item(row, 0) &&
                !grdIn->item(row, 0)->text().isEmpty())
                grdIn->setRowCount(grdIn->rowCount() + 1);
            StoreRule();
        });
    });
    // A maximum of "0" is shown as an empty box, which StoreRule stores as an empty MaxLength.
    connect(txtStrDigit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text == u"0")
            txtStrDigit->clear();
    });
    // Skipped while loading, since ShowRule sets the owner text then and needs no list. m_loading
    // is raised during the refill so that clearing cmbLinkTable neither stores the rule nor
    // reloads its columns.
    connect(cmbLinkOwner, &QComboBox::currentTextChanged, this, [this] {
        Guarded([this] {
            if (m_loading || !ObjectWindow())
                return;
            // Tables first, then views: a view can be linked too.
            QStringList names, views;
            const QString owner = cmbLinkOwner->currentText();
            ObjectWindow()->GetObjectNameList(names, owner, KindToObjectType(TvnObjectKind(45)));
            ObjectWindow()->GetObjectNameList(views, owner, KindToObjectType(TvnObjectKind(47)));
            const QString keep = cmbLinkTable->currentText();
            const bool loading = m_loading;
            m_loading = true;
            cmbLinkTable->clear();
            cmbLinkTable->addItems(names + views);
            cmbLinkTable->setEditText(keep);
            m_loading = loading;
        });
    });
    // A new link table reloads the column names of that table; fillColumnNames keeps the typed
    // column.
    connect(cmbLinkTable, &QComboBox::currentTextChanged, this, [this] {
        Guarded([this] {
            if (!m_loading)
                fillColumnNames(cmbLinkColumn, cmbLinkOwner->currentText(),
                                cmbLinkTable->currentText());
        });
    });
    return pagSetType;
}

// The offer to load earlier settings waits for the event loop, so the window is on screen before
// the question is asked. The flag is checked again in the timer because several show events may
// each queue a timer; LoadSettingsDocument sets the flag first.
void TfrmDataGenerate::showEvent(QShowEvent *event)
{
    TvnForm::showEvent(event);
    if (!m_settingsOffered)
        QTimer::singleShot(0, this, [this] {
            Guarded([this] {
                if (!m_settingsOffered)
                    LoadSettingsDocument();
            });
        });
}

void TfrmDataGenerate::log(const QString &line)
{
    txtLog->appendPlainText(line);
}

// Does nothing when the connection window is gone.
void TfrmDataGenerate::ExecSQL(const QString &sql)
{
    if (ObjectWindow())
        ObjectWindow()->ExecSQL(sql);
}

// --- Columns and rules ---------------------------------------------------------------

void TfrmDataGenerate::LoadColumns()
{
    // Each list item keeps the index of its rule in Rules under Qt::UserRole, and every handler
    // reaches the rule through that index. m_loading is saved and restored, not cleared, so a
    // caller that has raised it keeps it.
    SQLWaitCursor wait;
    TfrmObject *w = ObjectWindow();
    m_columns = LoadDataGenColumns(*w->dbsMain(), w->ServerVersion, m_schema, m_table, true);
    const bool loading = m_loading;
    m_loading = true;
    lstColumn->clear();
    QStringList typeTexts;
    // The type texts come from a separate query and are matched to rules by position; a missing
    // row gives an empty type text.
    columnTypeTexts(typeTexts);
    for (std::size_t i = 0; i < m_columns.Rules.size(); ++i) {
        const TColParams &r = m_columns.Rules[i];
        QTreeWidgetItem *item =
            lstColumn->AddItem(r.Name, {typeTexts.value(int(i)), r.Mandatory ? u"Y"_s : QString(),
                                        QString(), QString()});
        item->setData(0, Qt::UserRole, int(i));
    }
    // The leading empty entry lets a template box mean "no template".
    const QStringList words = DataGenWordListNames(DataGenFolder(DataDir()));
    for (TvnComboBox *box : {cmbTemplate1, cmbTemplate2}) {
        box->clear();
        box->addItem(QString());
        box->addItems(words);
    }
    // The schemas of the parent and link boxes; the tables follow the schema.
    QStringList users;
    // The users fill the parent and link schema boxes. The typed text is put back after each
    // refill.
    w->GetUserList(users, false);
    for (TvnComboBox *box : {cmbMasterSchema, cmbLinkOwner}) {
        const QString keep = box->currentText();
        box->clear();
        box->addItems(users);
        box->setEditText(keep);
    }
    // When the loaded columns are in parent mode, the window switches to parent mode and reloads
    // the parent's columns for the parent-value page.
    if (m_columns.ParentMode()) {
        rdoMaster->setChecked(true);
        cmbMasterSchema->setEditText(m_columns.ParentOwner);
        cmbMasterTable->setEditText(m_columns.ParentTable);
        cmbMasterTableSelect();
    }
    m_loading = loading;
}

// One type text per row of the column query; a NULL field is passed to DataGenTypeText as an empty
// string.
void TfrmDataGenerate::columnTypeTexts(QStringList &out)
{
    TfrmObject *w = ObjectWindow();
    access::TvnOraQuery q;
    q.SetDatabaseName(w->dbsMain()->DatabaseName());
    q.SetSQLText(DataGenColumnSQL(w->ServerVersion));
    q.ParamByName(u"OWNER"_s)->SetAsString(m_schema);
    q.ParamByName(u"TABLENAME"_s)->SetAsString(m_table);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        QStringList fields;
        for (int i = 0; i < q.Fields().Count(); ++i)
            fields << (q.Fields()[i]->IsNull() ? QString() : q.Fields()[i]->AsString());
        out << DataGenTypeText(fields);
    }
}

// A column in the primary key or in a unique key; OfferedSetTypes gets this as one of its inputs.
bool TfrmDataGenerate::keyed(const TColParams &rule) const
{
    return m_columns.KeyColumns.contains(rule.Name) || m_columns.UniqueColumns.contains(rule.Name);
}

// An empty owner falls back to the window's schema; an empty table leaves the box empty. The
// earlier text is kept: an editable box shows it as typed, a fixed box selects it, or nothing when
// findText gives -1.
void TfrmDataGenerate::fillColumnNames(TvnComboBox *box, const QString &owner, const QString &table)
{
    const QString keep = box->currentText();
    box->clear();
    if (!table.trimmed().isEmpty() && ObjectWindow())
        box->addItems(LoadDataGenColumnNames(*ObjectWindow()->dbsMain(),
                                             ObjectWindow()->ServerVersion,
                                             owner.trimmed().isEmpty() ? m_schema : owner, table));
    const int at = box->findText(keep);
    if (box->isEditable())
        box->setEditText(keep);
    else
        box->setCurrentIndex(at);
}

// m_parentColumns serves both the parent-value column box and setDefaultRules. m_loading is raised
// while cmbColumn is refilled, so clearing it does not store the chosen rule's column as empty.
void TfrmDataGenerate::cmbMasterTableSelect()
{
    m_parentColumns.clear();
    if (ObjectWindow() && !cmbMasterTable->currentText().trimmed().isEmpty())
        m_parentColumns =
            LoadDataGenColumnNames(*ObjectWindow()->dbsMain(), ObjectWindow()->ServerVersion,
                                   cmbMasterSchema->currentText(), cmbMasterTable->currentText());
    const bool loading = m_loading;
    m_loading = true;
    const QString keep = cmbColumn->currentText();
    cmbColumn->clear();
    cmbColumn->addItems(m_parentColumns);
    cmbColumn->setCurrentIndex(cmbColumn->findText(keep));
    m_loading = loading;
}

// The defaults depend on the mode, on the parent's columns and on the current time.
void TfrmDataGenerate::setDefaultRules()
{
    SetDefaultRules(m_columns, rdoMaster->isChecked(), m_parentColumns,
                    QDateTime::currentDateTime());
}

// The flag is set first, so the deferred call in showEvent runs this at most once. The settings
// file is found through the table name; with no file, or when the user answers no, default rules
// are set instead.
void TfrmDataGenerate::LoadSettingsDocument()
{
    m_settingsOffered = true;
    const QString file = DataGenDocumentFile(DataDir(), m_table);
    if (QFile::exists(file) &&
        ShowMessageBox(u"前回の設定値を読み込みますか？"_s, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        // Reading starts from the current settings, so a field the document lacks keeps its value
        // on screen.
        TDataGenSettings s = CurrentSettings();
        try {
            ReadDataGenDocument(file, s, m_columns.Rules);
        } catch (const EDocumentError &) {
            // A foreign, later or damaged document is passed over in silence;
            // the rules keep what was read.
        }
        (s.Mode == 1 ? rdoMaster : rdoNormal)->setChecked(true);
        // The counts and the parent table read from the document go back into the controls, and
        // the parent's columns are reloaded for them.
        txtCount->SetInteger(s.Count);
        txtCountFrom->SetInteger(s.CountFrom);
        txtCountTo->SetInteger(s.CountTo);
        cmbMasterSchema->setEditText(s.MastOwner);
        cmbMasterTable->setEditText(s.MastTable);
        cmbMasterTableSelect();
    } else {
        setDefaultRules();
    }
    // Rules from either source pass through the editor, and then the enabled states and
    // parent-value rules follow the mode that was restored.
    passRulesThroughEditor();
    rdoNormalClick();
}

// Selects each row from the last to the first, shows its rule and stores it again. Each rule is
// thus rewritten as the editor would store it: a set type not offered for the column gives
// findData -1 and is stored as stNone, and a mandatory column's NULL ratio becomes 0. The first
// row is left selected.
void TfrmDataGenerate::passRulesThroughEditor()
{
    for (int i = lstColumn->topLevelItemCount() - 1; i >= 0; --i) {
        lstColumn->setCurrentItem(lstColumn->topLevelItem(i));
        lstColumnSelectItem();
        ShowRule();
        StoreRule();
    }
}

// Mode 1 is parent mode and 0 normal mode; the parent names are trimmed.
TDataGenSettings TfrmDataGenerate::CurrentSettings() const
{
    TDataGenSettings s;
    s.Mode = rdoMaster->isChecked() ? 1 : 0;
    s.Count = txtCount->AsInteger();
    s.MastOwner = cmbMasterSchema->currentText().trimmed();
    s.MastTable = cmbMasterTable->currentText().trimmed();
    s.CountFrom = txtCountFrom->AsInteger();
    s.CountTo = txtCountTo->AsInteger();
    return s;
}

// A failure to write is ignored, so Exec and Test go on without a saved document.
void TfrmDataGenerate::SaveSettingsDocument()
{
    try {
        WriteDataGenDocument(DataGenDocumentFile(DataDir(), m_table), CurrentSettings(),
                             m_columns.Rules);
    } catch (const std::exception &) {
        // The settings are a convenience: the run goes on without them.
    }
}

// Only the controls of the chosen mode are enabled. In normal mode there is no parent table, so
// each parent-value rule is cleared and its row's type and summary are blanked, and then the
// chosen column is shown again for the current mode.
void TfrmDataGenerate::rdoNormalClick()
{
    const bool normal = rdoNormal->isChecked();
    for (QWidget *w : QList<QWidget *>{lblCount, txtCount})
        w->setEnabled(normal);
    for (QWidget *w : QList<QWidget *>{lblMaster, cmbMasterSchema, cmbMasterTable, lblCount2,
                                       lblCount3, txtCountFrom, txtCountTo})
        w->setEnabled(!normal);
    if (!normal)
        return;
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstColumn->topLevelItem(i);
        TColParams &r = m_columns.Rules[std::size_t(item->data(0, Qt::UserRole).toInt())];
        if (r.SetType == stParentValue) {
            r.ClearRule();
            item->setText(3, QString());
            item->setText(4, QString());
        }
    }
    if (selectedRule() >= 0)
        lstColumnSelectItem();
}

// The index into Rules of the selected row, or -1 when no row is both current and selected.
int TfrmDataGenerate::selectedRule() const
{
    const QTreeWidgetItem *item = lstColumn->currentItem();
    return item && item->isSelected() ? item->data(0, Qt::UserRole).toInt() : -1;
}

// The set type is the item's data, not its position, because the offered list differs from column
// to column; -1 when nothing is chosen.
int TfrmDataGenerate::chosenSetType() const
{
    return cmbSetType->currentIndex() < 0 ? -1 : cmbSetType->currentData().toInt();
}

// The offered types depend on the column, on whether it is keyed and on the mode. The combo is
// refilled under m_loading so clearing it stores nothing, and then ShowRule shows the rule.
void TfrmDataGenerate::lstColumnSelectItem()
{
    const int index = selectedRule();
    if (index < 0)
        return;
    const TColParams &r = m_columns.Rules[std::size_t(index)];
    lblSetType->setEnabled(true);
    cmbSetType->setEnabled(true);
    const bool loading = m_loading;
    m_loading = true;
    cmbSetType->clear();
    for (int type : OfferedSetTypes(r, keyed(r), rdoMaster->isChecked()))
        cmbSetType->addItem(setTypeName(type), type);
    m_loading = loading;
    ShowRule();
}

// Every page's controls are first reset to blanks, with dates set to today at midnight and one
// empty grid row, so nothing of the previous column's rule remains. Only then are the rule's
// values filled in, still under m_loading. m_loading is then cleared outright, not restored, and
// cmbSetTypeSelect shows the page and stores the rule.
void TfrmDataGenerate::ShowRule()
{
    m_loading = true;
    for (QLineEdit *e :
         {static_cast<QLineEdit *>(txtNumFrom), static_cast<QLineEdit *>(txtNumTo),
          static_cast<QLineEdit *>(txtMarume), txtPrefix, txtStrDigit, txtTemplateSep})
        e->clear();
    for (QCheckBox *c : {chkZeros, chkPrefix, chkStrFull})
        c->setChecked(false);
    txtVariable->clear();
    cmbColumn->setCurrentIndex(-1);
    cmbStrType->setCurrentIndex(0);
    cmbDateType->setCurrentIndex(0);
    dtpDateFrom->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    dtpDateTo->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    grdIn->clearContents();
    grdIn->setRowCount(1);
    cmbTemplate1->setCurrentIndex(-1);
    cmbTemplate2->setCurrentIndex(-1);
    for (TvnComboBox *c : {cmbLinkOwner, cmbLinkTable, cmbLinkColumn})
        c->setEditText(QString());
    const int index = selectedRule();
    // With no row selected the set type and NULL ratio are cleared and the empty page is shown;
    // StoreRule then finds no rule and stores nothing.
    if (index < 0) {
        cmbSetType->setCurrentIndex(-1);
        updNull->setValue(0);
        m_loading = false;
        cmbSetTypeSelect();
        return;
    }
    const TColParams &r = m_columns.Rules[std::size_t(index)];
    switch (r.SetType) {
    case stSerial:
    case stRandomNumber:
        txtNumFrom->setText(numberForBox(r.NumFrom));
        txtNumTo->setText(numberForBox(r.NumTo));
        txtMarume->setText(numberForBox(r.Marume));
        chkPrefix->setChecked(r.PrefixOn);
        txtPrefix->setText(r.Prefix);
        chkZeros->setChecked(r.Fill);
        break;
    case stSerialDate:
    case stRandomDate:
        // Serial dates always use date type 1; random dates use the stored date type.
        cmbDateType->setCurrentIndex(r.SetType == stSerialDate ? 1 : r.DateType);
        if (r.DateFrom.isValid())
            dtpDateFrom->setDateTime(r.DateFrom);
        if (r.DateTo.isValid())
            dtpDateTo->setDateTime(r.DateTo);
        break;
    case stRandomString:
        cmbStrType->setCurrentIndex(r.StrType);
        chkStrFull->setChecked(r.Fill);
        txtStrDigit->setText(r.MaxLength);
        break;
    case stChoice:
        // The values plus one empty row to type the next value into.
        grdIn->setRowCount(int(r.Values.size()) + 1);
        for (int i = 0; i < r.Values.size(); ++i)
            grdIn->setItem(i, 0, new QTableWidgetItem(r.Values.at(i)));
        break;
    case stFixed:
        txtVariable->setPlainText(r.Values.join(u'\n'));
        break;
    case stTemplate:
        cmbTemplate1->setCurrentIndex(cmbTemplate1->findText(r.Template1Name));
        cmbTemplate2->setCurrentIndex(cmbTemplate2->findText(r.Template2Name));
        txtTemplateSep->setText(r.TemplateSep);
        break;
    case stLinkTable:
        // A link rule without an owner shows the window's schema.
        cmbLinkOwner->setEditText(r.LinkOwner.isEmpty() ? m_schema : r.LinkOwner);
        cmbLinkTable->setEditText(r.LinkTable);
        cmbLinkColumn->setEditText(r.LinkColumn);
        break;
    case stParentValue:
        cmbColumn->setCurrentIndex(cmbColumn->findText(r.LinkColumn));
        break;
    default:
        break;
    }
    // A type that is not offered for this column gives index -1, which chosenSetType reports as
    // -1.
    cmbSetType->setCurrentIndex(cmbSetType->findData(int(r.SetType)));
    updNull->setValue(r.NullRatio);
    m_loading = false;
    cmbSetTypeSelect();
}

// Chooses the page for the set type, sets which controls apply, and at the end stores the rule.
// m_loading is restored before StoreRule, so the store runs whenever the caller was not loading.
void TfrmDataGenerate::cmbSetTypeSelect()
{
    const int type = chosenSetType();
    const int index = selectedRule();
    const TColParams *r = index >= 0 ? &m_columns.Rules[std::size_t(index)] : nullptr;
    const bool loading = m_loading;
    m_loading = true;
    bool nullAllowed = true;
    QWidget *page = tabNone;
    switch (type) {
    case stSerial:
    case stRandomNumber:
        page = tabNumber;
        txtNumTo->setEnabled(type == stRandomNumber);
        lblMarume->setText(type == stSerial ? u"増分値"_s : u"丸め単位"_s);
        // Zero fill is offered only for a chosen column that is not numeric.
        chkZeros->setEnabled(r && !r->IsNumberType());
        break;
    case stSerialDate:
        page = tabDate;
        // Serial dates use date type 1 and have no upper bound.
        cmbDateType->setCurrentIndex(1);
        cmbDateType->setEnabled(false);
        dtpDateTo->hide();
        break;
    case stRandomDate:
        page = tabDate;
        cmbDateType->setEnabled(true);
        dtpDateTo->show();
        break;
    case stRandomString:
        page = tabStr;
        if (cmbStrType->currentIndex() < 0)
            cmbStrType->setCurrentIndex(0);
        break;
    case stChoice:
        page = tabIn;
        break;
    case stFixed:
        page = tabVariable;
        // Fixed values and unknown types take no NULLs, so the ratio is 0.
        updNull->setValue(0);
        nullAllowed = false;
        break;
    case stTemplate:
        page = tabTemplate;
        break;
    case stLinkTable:
        page = tabLinkColumn;
        if (cmbLinkOwner->currentText().isEmpty())
            cmbLinkOwner->setEditText(m_schema);
        break;
    case stParentValue:
        page = tabMasterColumn;
        break;
    default:
        updNull->setValue(0);
        nullAllowed = false;
        break;
    }
    pagSetType->setCurrentWidget(page);
    // A mandatory or unique column never gets NULLs, whatever its type.
    if (r && (r->Mandatory || m_columns.UniqueColumns.contains(r->Name)))
        nullAllowed = false;
    lblNull->setEnabled(nullAllowed);
    updNull->setEnabled(nullAllowed);
    if (!nullAllowed)
        updNull->setValue(0);
    // The maximum length counts only for the first four kinds and without
    // fill; the prefix only for text columns.
    const bool fewKinds = cmbStrType->currentIndex() >= 0 && cmbStrType->currentIndex() < 4;
    lblStrDigit->setVisible(fewKinds);
    txtStrDigit->setVisible(fewKinds);
    lblStrDigit->setEnabled(!chkStrFull->isChecked());
    txtStrDigit->setEnabled(!chkStrFull->isChecked());
    if (!txtStrDigit->isEnabled())
        txtStrDigit->clear();
    // The prefix is shown only for character columns, and is cleared while its check box is off.
    const bool prefix = r && r->IsCharType();
    chkPrefix->setVisible(prefix);
    txtPrefix->setVisible(prefix);
    txtPrefix->setEnabled(chkPrefix->isChecked());
    if (!txtPrefix->isEnabled())
        txtPrefix->clear();
    m_loading = loading;
    StoreRule();
}

// Keeps the fill and prefix enabling in step with the check boxes before storing, because
// cmbSetTypeSelect sets them only when the type changes.
void TfrmDataGenerate::controlChanged()
{
    if (m_loading)
        return;
    if (chkStrFull->isChecked())
        txtStrDigit->clear();
    txtStrDigit->setEnabled(!chkStrFull->isChecked());
    lblStrDigit->setEnabled(!chkStrFull->isChecked());
    txtPrefix->setEnabled(chkPrefix->isChecked());
    StoreRule();
}

// The rule is cleared and then rebuilt from the page of the chosen type, so nothing of an earlier
// type remains. For example, switching a column from choice to fixed drops the choice list.
void TfrmDataGenerate::StoreRule()
{
    if (m_loading)
        return;
    const int index = selectedRule();
    if (index < 0)
        return;
    QTreeWidgetItem *item = lstColumn->currentItem();
    TColParams &r = m_columns.Rules[std::size_t(index)];
    r.ClearRule();
    const int type = chosenSetType();
    switch (type) {
    case stSerial:
    case stRandomNumber:
        r.NumFrom = boxNumber(txtNumFrom);
        // A serial number has no upper bound, so NumTo is stored as 0 for it.
        r.NumTo = type == stRandomNumber ? boxNumber(txtNumTo) : 0;
        r.Marume = boxNumber(txtMarume);
        r.Fill = chkZeros->isChecked();
        // The prefix is stored only when its check box is on and the column holds characters.
        r.PrefixOn = chkPrefix->isChecked() && r.IsCharType();
        r.Prefix = r.PrefixOn ? txtPrefix->text() : QString();
        break;
    case stRandomString:
        r.StrType = cmbStrType->currentIndex();
        r.Fill = chkStrFull->isChecked();
        r.MaxLength = txtStrDigit->text();
        break;
    case stSerialDate:
    case stRandomDate:
        r.DateType = cmbDateType->currentIndex();
        r.DateFrom = dtpDateFrom->dateTime();
        r.DateTo = dtpDateTo->dateTime();
        break;
    case stChoice:
        // Trailing empty rows are dropped and inner ones kept: rows "A", "", "B", "" give ["A",
        // "", "B"].
        for (int i = 0; i < grdIn->rowCount(); ++i)
            r.Values << (grdIn->item(i, 0) ? grdIn->item(i, 0)->text() : QString());
        while (!r.Values.isEmpty() && r.Values.last().isEmpty())
            r.Values.removeLast();
        break;
    case stFixed:
        // One value per line of the text; trailing empty lines are dropped.
        r.Values = txtVariable->toPlainText().split(u'\n');
        while (!r.Values.isEmpty() && r.Values.last().isEmpty())
            r.Values.removeLast();
        break;
    case stTemplate:
        r.Template1Name = cmbTemplate1->currentText();
        r.Template2Name = cmbTemplate2->currentText();
        r.TemplateSep = txtTemplateSep->text();
        break;
    case stParentValue:
        r.LinkColumn = cmbColumn->currentText();
        break;
    case stLinkTable:
        r.LinkOwner = cmbLinkOwner->currentText().trimmed();
        r.LinkTable = cmbLinkTable->currentText().trimmed();
        r.LinkColumn = cmbLinkColumn->currentText().trimmed();
        break;
    default:
        break;
    }
    // No chosen type is stored as stNone.
    r.SetType = quint8(type < 0 ? stNone : type);
    // Fixed values and no type carry no NULLs, whatever the spin box shows.
    r.NullRatio = (type == stFixed || type <= stNone) ? 0 : updNull->value();
    item->setText(3, type < 0 ? QString() : setTypeName(type));
    item->setText(4, RuleSummary(r));
}

// --- Checks and runs ---------------------------------------------------------------------

bool TfrmDataGenerate::fixedValueValid(const QStringList &lines)
{
    TfrmObject *w = ObjectWindow();
    w->ExecSQL(u"SAVEPOINT SV1"_s);
    bool ok = true;
    try {
        QString sql = u"SELECT "_s;
        for (const QString &line : lines)
            sql += line + u"\r\n"_s;
        w->OpenQuery(sql + u" FROM DUAL"_s)->Close();
    } catch (const std::exception &) {
        ok = false;
    }
    w->ExecSQL(u"ROLLBACK WORK TO SV1"_s);
    return ok;
}

// The options tab is shown and focus goes to the control the refusal names, or to the column list.
// The row of the refused rule is found through its stored index, and focus to txtStrDigit is set
// only after that row has been made current.
void TfrmDataGenerate::focusRefusal(const TDataGenRefusal &refusal)
{
    pagGenerate->setCurrentWidget(tabOption);
    QWidget *focus = lstColumn;
    switch (refusal.Target) {
    case TDataGenRefusal::Count:
        focus = txtCount;
        break;
    case TDataGenRefusal::MasterSchema:
        focus = cmbMasterSchema;
        break;
    case TDataGenRefusal::MasterTable:
        focus = cmbMasterTable;
        break;
    case TDataGenRefusal::CountFrom:
        focus = txtCountFrom;
        break;
    case TDataGenRefusal::CountTo:
        focus = txtCountTo;
        break;
    default:
        break;
    }
    if (refusal.Rule >= 0)
        for (int i = 0; i < lstColumn->topLevelItemCount(); ++i)
            if (lstColumn->topLevelItem(i)->data(0, Qt::UserRole).toInt() == refusal.Rule) {
                lstColumn->setCurrentItem(lstColumn->topLevelItem(i));
                lstColumn->topLevelItem(i)->setSelected(true);
            }
    if (refusal.Target == TDataGenRefusal::StrDigit)
        focus = txtStrDigit;
    focus->setFocus();
}

// CheckDataGenInput returns the first refusal, or none when the input is accepted. It checks fixed
// values through fixedValueValid, so the check can run SQL on the connection.
bool TfrmDataGenerate::InputCheck()
{
    const auto refusal =
        CheckDataGenInput(CurrentSettings(), m_columns.Rules,
                          [this](const QStringList &lines) { return fixedValueValid(lines); });
    if (!refusal)
        return true;
    ShowMessageBox(refusal->Message, MB_OK | MB_ICONWARNING);
    focusRefusal(*refusal);
    return false;
}

// The callbacks the runner uses to log, to watch for Escape, to report progress to the main window
// (as int, so large counts are truncated) and to show a test's table read-only in the data frame.
TDataGenHost TfrmDataGenerate::host()
{
    TDataGenHost h;
    h.Log = [this](const QString &line) { log(line); };
    h.Escape = [] { return EscapePressed(); };
    h.Progress = [this](qint64 done, qint64 total) {
        if (ObjectWindow() && ObjectWindow()->MainForm())
            ObjectWindow()->MainForm()->ShowProgress(int(done), int(total));
    };
    h.ShowTest = [this](const QString &table) {
        fraData->SetSQL(u"SELECT * FROM "_s + table);
        fraData->PrepareQuery();
        fraData->SetUpdateMode(false);
        fraData->OpenQuery();
    };
    return h;
}

// Each run gets a new runner with the current rules and the window's Seed, with the commit
// interval from the options and the connection's character set.
std::unique_ptr<TDataGenRunner> TfrmDataGenerate::makeRunner()
{
    TfrmObject *w = ObjectWindow();
    auto runner = std::make_unique<TDataGenRunner>(*w->dbsMain(), w->ServerVersion, m_columns.Rules,
                                                   host(), Seed);
    runner->Schema = m_schema;
    runner->Table = m_table;
    runner->WordListFolder = DataGenFolder(DataDir());
    runner->CommitInterval = vn::Settings().Option.DataGenCommit;
    runner->Charset = TDbCharset::Of(*w->dbsMain());
    return runner;
}

// The order is: checks, confirmation, saving the settings, then the run. The log is cleared only
// in normal mode, so parent-mode runs append to it. StatusBack restores the main window's object
// count when the method leaves, also by an exception. The seed is renewed only after a run
// returns.
void TfrmDataGenerate::btnExecClick()
{
    ExitActiveControl();
    if (!InputCheck())
        return;
    if (ShowMessageBox(u"データを生成します。よろしいですか？"_s, MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    SaveSettingsDocument();
    pagGenerate->setCurrentWidget(tabLog);
    fraData->hide();
    txtLog->show();
    const TDataGenSettings s = CurrentSettings();
    struct StatusBack {
        TfrmDataGenerate *form;
        ~StatusBack()
        {
            if (form->ObjectWindow() && form->ObjectWindow()->MainForm())
                form->ObjectWindow()->MainForm()->ShowObjectCount();
        }
    } statusBack{this};
    SQLWaitCursor wait;
    auto runner = makeRunner();
    if (s.Mode == 0) {
        txtLog->clear();
        LastResult = runner->RunNormal(s.Count);
    } else {
        LastResult = runner->RunMaster(s.MastOwner, s.MastTable, s.CountFrom, s.CountTo);
    }
    Seed = QRandomGenerator::global()->generate64();
    // Scrolls the log to its last line after the run.
    txtLog->verticalScrollBar()->setValue(txtLog->verticalScrollBar()->maximum());
}

// The same checks and confirmation as Exec, but the data frame shows the generated rows in place
// of the log. Normal mode passes the count and empty parent arguments, parent mode a count of 0
// and the parent range. The seed is kept, so the next real run uses the same seed as this test.
void TfrmDataGenerate::btnTestClick()
{
    ExitActiveControl();
    if (!InputCheck())
        return;
    if (ShowMessageBox(u"データ生成のテストを行い、生成されるデータを表示します。\r\n(実際にテー"
                       u"ブルにはデータは生成されません。)よろしいですか？"_s,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    SaveSettingsDocument();
    txtLog->hide();
    fraData->show();
    const TDataGenSettings s = CurrentSettings();
    SQLWaitCursor wait;
    auto runner = makeRunner();
    if (s.Mode == 0)
        runner->RunTest(s.Count, {}, {}, 0, 0, QDateTime::currentDateTime());
    else
        runner->RunTest(0, s.MastOwner, s.MastTable, s.CountFrom, s.CountTo,
                        QDateTime::currentDateTime());
    pagGenerate->setCurrentWidget(tabLog);
}

} // namespace vn
