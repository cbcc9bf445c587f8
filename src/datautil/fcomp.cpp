/*
 * Compares the objects of two database places, each a connection window plus a schema, and lists
 * which objects match, differ or exist on one side only. The constructor builds the widgets,
 * restores the result check boxes from the saved compare options and points both connection boxes
 * at the owning window. A run starts at btnExecClick, which validates the inputs and calls
 * Compare. Compare reads each side's object keys with its own query, then hands both key lists to
 * RunCompare through a host whose callbacks write scripts, poll Escape, report progress and add
 * rows. The listed rows then drive opening editors, workbook export and clipboard copy.
 */
#include "datautil/fcomp.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "datautil/vncomptable.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vncopyout.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "platform/workbook.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace vn
{

using namespace Qt::Literals::StringLiterals;

namespace
{

const char *const kCompClassName = "TfrmComp";

// A schema box that fills its list right before it drops down.
class SchemaBox : public TvnComboBox
{
public:
    SchemaBox(QWidget *parent, std::function<void()> fill) : TvnComboBox(parent), m_fill(std::move(fill))
    {
    }
    // The fill runs just before the list drops down, so the entries come from the connection
    // selected at that moment rather than at construction.
    void showPopup() override
    {
        Guarded(m_fill);
        TvnComboBox::showPopup();
    }

private:
    std::function<void()> m_fill;
};

// Naming the widget and returning the same pointer lets creation and naming happen in one
// expression.
template <class W> W *named(W *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// What a comparison changes for its run and puts back however it ends: the
// script options, the cursor and the status bar.
class CompareRunScope
{
public:
    // The whole script option set is copied on entry, but the destructor writes back only Schema,
    // Index and Insert, the three fields Compare overrides. The status text goes to panel 2, and
    // repaint draws it at once, before the run begins.
    CompareRunScope() : m_saved(Settings().ScriptOption)
    {
        if (TfrmMain *main = TfrmMain::Instance()) {
            main->SetStatusText(2, u" 比較中... [ESC]キーを押すと処理を中断"_s);
            main->repaint();
        }
    }
    ~CompareRunScope()
    {
        TScriptOption &so = Settings().ScriptOption;
        so.Schema = m_saved.Schema;
        so.Index = m_saved.Index;
        so.Insert = m_saved.Insert;
        if (TfrmMain *main = TfrmMain::Instance())
            main->ShowObjectCount();
    }
    CompareRunScope(const CompareRunScope &) = delete;
    CompareRunScope &operator=(const CompareRunScope &) = delete;

private:
    TScriptOption m_saved;
    SQLWaitCursor m_wait;
};

// Escape looked for a few dozen times a second, not at every object: each
// look runs the event loop and paints the window.
class EscapePoll
{
public:
    bool operator()()
    {
        // At most one look every 50 ms; between looks the poll answers false, so a press is seen
        // up to 50 ms late. The first call always looks, because the timer starts out invalid.
        if (m_polled.isValid() && m_polled.elapsed() < 50)
            return false;
        m_polled.start();
        return EscapePressed();
    }

private:
    QElapsedTimer m_polled;
};

void showProgress(int done, int total)
{
    if (TfrmMain *main = TfrmMain::Instance())
        main->ShowProgress(done, total);
}

void showObjectCount()
{
    if (TfrmMain *main = TfrmMain::Instance())
        main->ShowObjectCount();
}

} // namespace

// Several compare windows may be open at once, and each belongs to a connection. Create builds one
// for the connection window it receives and ignores the window arguments.
void TfrmComp::Register()
{
    TvnWindowClass c;
    c.ClassName = QString::fromLatin1(kCompClassName);
    c.Rule = TvnWindowRule::Several;
    c.OwnedByConnection = true;
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &) -> QWidget * {
        return new TfrmComp(connection);
    };
    TvnWindowFactories::Register(c);
}

// m_side2 starts as the owning window, so side 2 refers to the owner until its box selects another
// connection. qryObj1 comes from CreateQuery, while qryObj2 is owned by the form through
// unique_ptr. The connection lists must be copied before the owner can be selected in them. The
// change handlers are called directly afterwards because activated does not fire for programmatic
// selection.
TfrmComp::TfrmComp(TfrmObject *owner) : TvnForm(owner), m_side2(owner)
{
    setObjectName(u"frmComp"_s);
    setWindowTitle(u"オブジェクト比較"_s);
    setProperty("HelpContext", 50600);
    resize(672, 324);
    qryObj1 = CreateQuery(u"qryObj1"_s);
    qryObj2 = std::make_unique<access::TvnOraQuery>();
    qryObj2->Name = u"qryObj2"_s;
    buildWidgets();
    CreateTaskButton();
    SetImageIndex(1);
    SetTaskCaption(windowTitle());
    const TCompareOption &c = Settings().CompareOption;
    chkEqurl->setChecked(c.Equrl);
    chkNotEqurl->setChecked(c.NotEqurl);
    chkOnly1->setChecked(c.Only1);
    chkOnly2->setChecked(c.Only2);
    CopyConnectionList(cmbDBName1);
    CopyConnectionList(cmbDBName2);
    selectOwnerConnection(cmbDBName1, owner);
    selectOwnerConnection(cmbDBName2, owner);
    cmbDBName1Change();
    cmbDBName2Change();
    AfterConstruction();
    updateActions();
}

TfrmComp::~TfrmComp() = default;

void TfrmComp::buildWidgets()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // actOutput only opens its menu; the Excel and clipboard entries do the actual work.
    actOutput = named(new QAction(MainImage(36), u"出力(&P)"_s, this), "actOutput");
    actExcel = named(new QAction(MainImage(44), u"エクセル出力"_s, this), "actExcel");
    actCopy = named(new QAction(MainImage(21), u"クリップボード出力"_s, this), "actCopy");
    popOutput = named(new QMenu(this), "popOutput");
    popOutput->addAction(actExcel);
    popOutput->addAction(actCopy);
    actOutput->setMenu(popOutput);

    tolCmd = named(new QToolBar(this), "tolCmd");
    tolCmd->setIconSize(QSize(16, 16));
    tolCmd->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Every command button gets the same fixed width of 78 pixels and shows its text under the
    // icon.
    auto button = [this](const char *name, const QString &text, int image, const QString &hint) {
        auto *b = named(new QToolButton(tolCmd), name);
        b->setText(text);
        b->setIcon(MainImage(image));
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setFixedWidth(78);
        tolCmd->addWidget(b);
        return b;
    };
    btnExec = button("btnExec", u"実行(&E)"_s, 28, u"オブジェクト比較を実行します。"_s);
    btnOutput = named(new QToolButton(tolCmd), "btnOutput");
    btnOutput->setDefaultAction(actOutput);
    btnOutput->setPopupMode(QToolButton::InstantPopup);
    btnOutput->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnOutput->setFixedWidth(78);
    tolCmd->addWidget(btnOutput);
    btnExit = button("btnExit", u"終了(&X)"_s, 42, u"画面を閉じます。"_s);
    layout->addWidget(tolCmd);

    pnlNewObj = named(new QToolBar(u"オブジェクト"_s, this), "pnlNewObj");
    pnlNewObj->setIconSize(QSize(16, 16));
    // One checkable button per compare kind. The kind number is stored in the "kind" property,
    // which BuildObjectQuery reads back, and it also picks the icon.
    for (const TCompareKind &k : CompareKinds()) {
        auto *b = named(new QToolButton(pnlNewObj), k.Button);
        b->setCheckable(true);
        b->setIcon(MainImage(k.Kind));
        b->setToolTip(QString::fromUtf8(k.Hint));
        b->setProperty("kind", k.Kind);
        pnlNewObj->addWidget(b);
        KindButtons << b;
    }
    layout->addWidget(pnlNewObj);

    pnlComp = named(new QWidget(this), "pnlComp");
    auto *places = new QHBoxLayout(pnlComp);
    places->setContentsMargins(4, 2, 4, 2);
    // Builds one comparison side: a read-only connection box and an editable, upper-casing schema
    // box whose list is filled on drop-down by fill. db and schema are out-parameters that receive
    // the new boxes, which is how the members get assigned.
    auto side = [this](const char *groupName, const QString &caption, const char *dbName,
                       const char *schemaName, TvnComboBox *&db, TvnComboBox *&schema,
                       std::function<void()> fill) {
        auto *group = named(new QGroupBox(caption, pnlComp), groupName);
        auto *grid = new QGridLayout(group);
        grid->setContentsMargins(6, 4, 6, 4);
        db = named(new TvnComboBox(group), dbName);
        db->setEditable(false);
        schema = named(new SchemaBox(group, std::move(fill)), schemaName);
        schema->setEditable(true);
        schema->setCharCase(TvnComboBox::ecUpperCase);
        schema->setMaxVisibleItems(20);
        auto *dbLabel = new QLabel(u"DB"_s, group);
        dbLabel->setBuddy(db);
        auto *ownerLabel = new QLabel(u"所有者"_s, group);
        ownerLabel->setBuddy(schema);
        grid->addWidget(dbLabel, 0, 0);
        grid->addWidget(db, 0, 1);
        grid->addWidget(ownerLabel, 1, 0);
        grid->addWidget(schema, 1, 1);
        grid->setColumnStretch(1, 1);
        return group;
    };
    grpComp1 = side("grpComp1", u"比較先１"_s, "cmbDBName1", "cmbSchema1", cmbDBName1, cmbSchema1,
                    [this] { cmbSchema1DropDown(); });
    grpComp2 = side("grpComp2", u"比較先２"_s, "cmbDBName2", "cmbSchema2", cmbDBName2, cmbSchema2,
                    [this] { cmbSchema2DropDown(); });
    grpOption = named(new QGroupBox(u" 表示するオブジェクトの条件 "_s, pnlComp), "grpOption");
    auto *options = new QGridLayout(grpOption);
    options->setContentsMargins(6, 4, 6, 4);
    chkEqurl = named(new QCheckBox(u"内容一致"_s, grpOption), "chkEqurl");
    chkNotEqurl = named(new QCheckBox(u"内容不一致"_s, grpOption), "chkNotEqurl");
    chkOnly1 = named(new QCheckBox(u"比較先１にのみ存在する"_s, grpOption), "chkOnly1");
    chkOnly2 = named(new QCheckBox(u"比較先２にのみ存在する"_s, grpOption), "chkOnly2");
    options->addWidget(chkEqurl, 0, 0);
    options->addWidget(chkNotEqurl, 0, 1);
    options->addWidget(chkOnly1, 1, 0, 1, 2);
    options->addWidget(chkOnly2, 2, 0, 1, 2);
    // The two places share what the conditions leave of the width.
    places->addWidget(grpComp1, 1);
    places->addWidget(grpComp2, 1);
    places->addWidget(grpOption, 0);
    layout->addWidget(pnlComp);

    lstComp = named(new TvnListView(this), "lstComp");
    lstComp->AddColumn(u"オブジェクト名"_s, 200);
    lstComp->AddColumn(u"スキーマ"_s, 120);
    lstComp->AddColumn(u"タイプ"_s, 120);
    lstComp->AddColumn(u"比較結果"_s, 160);
    lstComp->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstComp->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstComp->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstComp->setRootIsDecorated(false);
    lstComp->setUniformRowHeights(true);
    lstComp->setContextMenuPolicy(Qt::CustomContextMenu);
    // The result column takes what the others leave.
    lstComp->header()->setSectionResizeMode(3, QHeaderView::Stretch);
    layout->addWidget(lstComp, 1);

    popObject = named(new QMenu(this), "popObject");
    mnuOpen = named(popObject->addAction(u"開く(&O)"_s), "mnuOpen");
    mnuOpen1 = named(popObject->addAction(u"比較先１のオブジェクトを開く"_s), "mnuOpen1");
    mnuOpen2 = named(popObject->addAction(u"比較先２のオブジェクトを開く"_s), "mnuOpen2");

    // Every handler wired here runs inside Guarded. The signal's arguments are dropped, which lets
    // itemDoubleClicked and activated share the same parameterless handlers.
    auto guarded = [this](auto *sender, auto signal, void (TfrmComp::*handler)()) {
        connect(sender, signal, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    guarded(btnExec, &QToolButton::clicked, &TfrmComp::btnExecClick);
    connect(btnExit, &QToolButton::clicked, this, [this] { CloseForm(); });
    connect(actOutput, &QAction::triggered, this, [this] { btnOutput->showMenu(); });
    guarded(actExcel, &QAction::triggered, &TfrmComp::actExcelExecute);
    guarded(actCopy, &QAction::triggered, &TfrmComp::actCopyExecute);
    guarded(mnuOpen, &QAction::triggered, &TfrmComp::mnuOpenClick);
    guarded(mnuOpen1, &QAction::triggered, &TfrmComp::mnuOpen1Click);
    guarded(mnuOpen2, &QAction::triggered, &TfrmComp::mnuOpen2Click);
    guarded(lstComp, &QTreeWidget::itemDoubleClicked, &TfrmComp::mnuOpenClick);
    guarded(cmbDBName1, &QComboBox::activated, &TfrmComp::cmbDBName1Change);
    guarded(cmbDBName2, &QComboBox::activated, &TfrmComp::cmbDBName2Change);
    // The menu entries are enabled from the current selection just before it pops up. The click
    // point arrives in viewport coordinates, so it is mapped from the viewport.
    connect(lstComp, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        popObjectPopup();
        popObject->popup(lstComp->viewport()->mapToGlobal(at));
    });
}

void TfrmComp::updateActions()
{
    // The output actions need at least one row; updateActions is called again after every compare
    // run.
    const bool items = lstComp->topLevelItemCount() > 0;
    actOutput->setEnabled(items);
    actExcel->setEnabled(items);
    actCopy->setEnabled(items);
}

void TfrmComp::popObjectPopup()
{
    const bool selected = !lstComp->selectedItems().isEmpty();
    mnuOpen->setEnabled(selected);
    mnuOpen1->setEnabled(selected);
    mnuOpen2->setEnabled(selected);
}

TfrmObject *TfrmComp::boxWindow(const TvnComboBox *box)
{
    return SelectedConnection(box);
}

void TfrmComp::selectOwnerConnection(TvnComboBox *box, TfrmObject *owner)
{
    SelectConnection(box, owner);
}

void TfrmComp::cmbDBName1Change()
{
    // With no connection selected nothing changes. Otherwise side 1's window becomes the form's
    // object window, and the schema resets to AllSchemasText.
    TfrmObject *window = boxWindow(cmbDBName1);
    if (!window)
        return;
    SetObjectWindow(window);
    cmbSchema1->setEditText(AllSchemasText());
}

void TfrmComp::cmbDBName2Change()
{
    // Side 2 keeps its window in m_side2 instead; its schema likewise resets to AllSchemasText.
    TfrmObject *window = boxWindow(cmbDBName2);
    if (!window)
        return;
    m_side2 = window;
    cmbSchema2->setEditText(AllSchemasText());
}

void TfrmComp::fillSchemas(TvnComboBox *box, TfrmObject *window)
{
    if (!window)
        return;
    // The AllSchemasText entry is always placed first in the list.
    QStringList users;
    window->GetUserList(users, false);
    users.prepend(AllSchemasText());
    const QString text = box->currentText();
    // Signals are blocked while the list is rebuilt, and the typed text is set back afterwards
    // because clear() erases the edit text.
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(users);
    box->setEditText(text);
}

void TfrmComp::cmbSchema1DropDown()
{
    fillSchemas(cmbSchema1, Side1());
}

void TfrmComp::cmbSchema2DropDown()
{
    fillSchemas(cmbSchema2, Side2());
}

void TfrmComp::DBChange()
{
    RefreshConnectionList(cmbDBName1);
    RefreshConnectionList(cmbDBName2);
    // Side 2 is checked only when the check for side 1 answered false.
    if (!CloseWhenConnectionGone(Side1()))
        CloseWhenConnectionGone(Side2());
}

QString TfrmComp::BuildObjectQuery(int side) const
{
    // Only the checked kind buttons are queried. The side's DBA flag is passed along, and it
    // counts as false when that side has no window.
    QList<int> kinds;
    for (const QToolButton *b : KindButtons)
        if (b->isChecked())
            kinds << b->property("kind").toInt();
    TfrmObject *window = side == 1 ? Side1() : Side2();
    const QString schema = (side == 1 ? cmbSchema1 : cmbSchema2)->currentText();
    return CompareObjectQuery(kinds, schema, window && window->IsDBA);
}

void TfrmComp::btnExecClick()
{
    auto refuse = [](const QString &text, QWidget *focus) {
        ShowMessageBox(text, MB_OK | MB_ICONWARNING);
        focus->setFocus();
    };
    // Checks run in this order and stop at the first failure, showing its warning and focusing its
    // control: at least one result filter is checked, both schemas are non-empty, and the two
    // sides do not name the same connection text and schema.
    if (!chkEqurl->isChecked() && !chkNotEqurl->isChecked() && !chkOnly1->isChecked() &&
        !chkOnly2->isChecked())
        return refuse(u"表示するオブジェクト条件を指定して下さい。"_s, chkEqurl);
    if (cmbSchema1->currentText().isEmpty())
        return refuse(u"比較先１のスキーマを指定して下さい。"_s, cmbSchema1);
    if (cmbSchema2->currentText().isEmpty())
        return refuse(u"比較先２のスキーマを指定して下さい。"_s, cmbSchema2);
    if (cmbDBName1->currentText() == cmbDBName2->currentText() &&
        cmbSchema1->currentText() == cmbSchema2->currentText())
        return refuse(u"比較先が同一の場所を示しています。"_s, cmbSchema1);
    Compare();
}

QStringList TfrmComp::readKeys(access::TvnOraQuery *query, TfrmObject *window, int side,
                               bool withOwner, bool &cancelled)
{
    // Closing and unpreparing first lets the same query object be reused with another database and
    // SQL.
    query->Close();
    query->UnPrepare();
    query->SetDatabaseName(window->dbsMain()->DatabaseName());
    query->SetSQLText(BuildObjectQuery(side));
    QStringList keys;
    // Closer closes the query however the read ends, including when Open or a field read throws.
    struct Closer
    {
        access::TvnOraQuery *q;
        ~Closer() { q->Close(); }
    } closer{query};
    query->Open();
    EscapePoll escape;
    for (; !query->Eof(); query->Next()) {
        // cancelled is only ever set to true here, never cleared, and the keys read so far are
        // still returned.
        if (escape()) {
            cancelled = true;
            break;
        }
        // The row's fields are passed to CompareKey in reverse order, 2, 1 then 0, with the owner
        // included only when withOwner is set.
        keys << CompareKey(query->Fields()[2]->AsString(), query->Fields()[1]->AsString(),
                           query->Fields()[0]->AsString(), withOwner);
    }
    return keys;
}

std::optional<QByteArray> TfrmComp::script(TfrmObject *window, int kind, const QString &owner,
                                           const QString &name)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Answers nullopt when the window cannot write the object's script; otherwise the DDL goes
    // through withGrants.
    if (!window->WriteObjectScript(kind, owner, name, buffer))
        return std::nullopt;
    return withGrants(window, kind, owner, name, buffer.data());
}

std::optional<QByteArray> TfrmComp::withGrants(TfrmObject *window, int kind, const QString &owner,
                                               const QString &name, const QByteArray &ddl)
{
    // The script output writes the grants after the object when asked to;
    // the comparison sees the same text.
    if (!Settings().ScriptOption.Grant || !KindHasScript(kind))
        return ddl;
    QBuffer buffer;
    buffer.setData(ddl);
    // Opening in append mode keeps ddl and writes the grants after it.
    buffer.open(QIODevice::WriteOnly | QIODevice::Append);
    try {
        window->WriteGrantScript(owner, name, buffer);
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return buffer.data();
}

void TfrmComp::addItem(const TCompareItem &item)
{
    QTreeWidgetItem *row =
        lstComp->AddItem(item.Name, {item.Schema, item.Type, CompareResultText(item.Result)});
    row->setIcon(0, MainImage(item.Kind));
    // The kind is stored in column 0's user data so that openItems knows which editor to open.
    row->setData(0, Qt::UserRole, item.Kind);
    // The list follows its last row a few times a second: scrolling at
    // every row laid the list out again each time, as long as the whole run
    // of scripts itself.
    if (!m_scrolled.isValid() || m_scrolled.elapsed() >= 200) {
        lstComp->scrollToItem(row);
        m_scrolled.start();
    }
}

void TfrmComp::Compare()
{
    // The result filters are saved into the options first, so they are kept even when a side is
    // missing and nothing runs.
    TCompareOption &options = Settings().CompareOption;
    options.Equrl = chkEqurl->isChecked();
    options.NotEqurl = chkNotEqurl->isChecked();
    options.Only1 = chkOnly1->isChecked();
    options.Only2 = chkOnly2->isChecked();
    TfrmObject *side1 = Side1(), *side2 = Side2();
    if (!side1 || !side2)
        return;
    const QString schema1 = cmbSchema1->currentText(), schema2 = cmbSchema2->currentText();
    // withOwner is the inverse of apart, and sideOwner follows the same split when rows are later
    // opened.
    const bool apart = SchemasApart(schema1, schema2);

    // Declared before scope, so it is destroyed after it. The actions are updated on every exit,
    // including cancellation and exceptions, after the script options have been restored.
    struct ActionsBack
    {
        TfrmComp *form;
        ~ActionsBack() { form->updateActions(); }
    } actionsBack{this};
    CompareRunScope scope;
    bool cancelled = false;
    const QStringList keys1 = readKeys(qryObj1, side1, 1, !apart, cancelled);
    // A cancel while reading either side returns before the list is cleared, so the previous
    // results stay shown.
    if (cancelled)
        return;
    const QStringList keys2 = readKeys(qryObj2.get(), side2, 2, !apart, cancelled);
    if (cancelled)
        return;

    // These overrides last only for the run; CompareRunScope puts them back.
    TScriptOption &so = Settings().ScriptOption;
    if (apart)
        so.Schema = 3;
    so.Index = false;
    so.Insert = false;
    lstComp->clear();

    // Tables are written from their owners' dictionary rows read once per
    // side, not by an editor each; what that reader leaves goes to the
    // editors.
    std::map<std::pair<int, QString>, std::unique_ptr<TCompareTableScripts>> tables;
    TCompareHost host;
    host.Script = [&](int side, int kind, const QString &owner, const QString &name) {
        TfrmObject *window = side == 1 ? side1 : side2;
        if (kind == ObjectTypeToKind(u"TABLE"_s)) {
            std::unique_ptr<TCompareTableScripts> &reader = tables[{side, owner}];
            if (!reader)
                reader = std::make_unique<TCompareTableScripts>(window, owner);
            // A reader that answers nothing or throws falls through to the per-object script
            // below.
            try {
                if (std::optional<QByteArray> ddl = reader->Script(name))
                    return withGrants(window, kind, owner, name, *ddl);
            } catch (const std::exception &) {
                // The editor reads the table on its own and says whether it can.
            }
        }
        return script(window, kind, owner, name);
    };
    EscapePoll escape;
    host.Cancelled = [&escape] { return escape(); };
    // The status bar as often as the keyboard is looked at.
    QElapsedTimer shown;
    host.Progress = [&shown](qsizetype done, qsizetype total) {
        // The status bar is updated at most every 50 ms, but always for the last object. With a
        // total of 10, done = 9 gives done + 1 == total, so it is always shown.
        if (shown.isValid() && shown.elapsed() < 50 && done + 1 < total)
            return;
        shown.start();
        if (TfrmMain *main = TfrmMain::Instance())
            main->SetStatusText(2, u" 比較中... %1 / %2 [ESC]キーを押すと処理を中断"_s.arg(done).arg(total));
    };
    host.Add = [this](const TCompareItem &item) { addItem(item); };
    const TCompareFilter filter{options.Equrl, options.NotEqurl, options.Only1, options.Only2};
    // Invalidating the timer makes addItem scroll to the first row of this run.
    m_scrolled.invalidate();
    const bool done = RunCompare(keys1, keys2, schema1, schema2, filter, host);
    // The list is scrolled to its last row whether or not the run finished, because addItem
    // scrolls at most every 200 ms and may have skipped the final rows. The closing message
    // appears only when RunCompare answers true.
    if (const int rows = lstComp->topLevelItemCount())
        lstComp->scrollToItem(lstComp->topLevelItem(rows - 1));
    if (done)
        ShowMessageBox(u"オブジェクト比較を終了しました。"_s, MB_OK | MB_ICONINFORMATION);
}

QString TfrmComp::sideOwner(int side, const QTreeWidgetItem *item) const
{
    const QString schema1 = cmbSchema1->currentText(), schema2 = cmbSchema2->currentText();
    // When the schemas are not apart, the row's schema column names the owner on both sides; when
    // they are apart, each side uses its own schema box text.
    if (!SchemasApart(schema1, schema2))
        return item->text(1);
    return side == 1 ? schema1 : schema2;
}

void TfrmComp::openItems(bool side1, bool side2)
{
    // Selected rows are collected first, and each is deselected once handled, so after Escape the
    // rows still selected are exactly the ones not yet opened.
    QList<QTreeWidgetItem *> rows;
    for (int i = 0; i < lstComp->topLevelItemCount(); ++i)
        if (lstComp->topLevelItem(i)->isSelected())
            rows << lstComp->topLevelItem(i);
    const int page = Settings().Option.OpenMode;
    int done = 0;
    for (QTreeWidgetItem *row : rows) {
        if (EscapePressed())
            break;
        showProgress(++done, int(rows.size()));
        const std::optional<TCompareResult> result = CompareResultOf(row->text(3));
        const int kind = row->data(0, Qt::UserRole).toInt();
        // Only1 rows open only on side 1 and Only2 rows only on side 2. A row whose result text
        // CompareResultOf does not recognise opens on neither side.
        const bool on1 = result && *result != TCompareResult::Only2;
        const bool on2 = result && *result != TCompareResult::Only1;
        if (side1 && on1 && Side1())
            Side1()->OpenEditor(kind, sideOwner(1, row), row->text(0), page, false, 0);
        if (side2 && on2 && Side2())
            Side2()->OpenEditor(kind, sideOwner(2, row), row->text(0), page, false, 0);
        row->setSelected(false);
    }
    showObjectCount();
}

void TfrmComp::mnuOpenClick()
{
    openItems(true, true);
}

void TfrmComp::mnuOpen1Click()
{
    openItems(true, false);
}

void TfrmComp::mnuOpen2Click()
{
    openItems(false, true);
}

void TfrmComp::actExcelExecute()
{
    const std::optional<QString> chosen = AskExcelFileName(this, u"OBJECTCOMP"_s);
    if (!chosen)
        return;
    const QString file = *chosen;
    try {
        SQLWaitCursor wait;
        QList<QVariantList> rows;
        QVariantList header;
        // The header and every row are written as four columns, each cell passed through
        // CompareCellText.
        for (int c = 0; c < 4; ++c)
            header << CompareCellText(lstComp->headerItem()->text(c));
        rows << header;
        for (int r = 0; r < lstComp->topLevelItemCount(); ++r) {
            QVariantList values;
            for (int c = 0; c < 4; ++c)
                values << CompareCellText(lstComp->topLevelItem(r)->text(c));
            rows << values;
        }
        SaveRowsAsWorkbook(file, rows);
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        // An error carrying either spelling of that message becomes a notice that Excel is needed;
        // any other error is rethrown.
        if (message.contains(u"無効なｸﾗｽ文字列です"_s) || message.contains(u"無効なクラス文字列です"_s)) {
            ShowMessageBox(u"Microsoft Excel が必要です。"_s, MB_OK | MB_ICONWARNING);
            return;
        }
        throw;
    }
    ShowMessageBox(u"ファイルに出力しました。"_s, MB_OK | MB_ICONINFORMATION);
    // The folder is remembered only after a successful write, with a trailing slash.
    Settings().Option.ExcelDir = QFileInfo(file).absolutePath() + u'/';
}

void TfrmComp::actCopyExecute()
{
    const std::optional<QChar> separator = AskCopySeparator();
    if (!separator)
        return;
    QList<QStringList> rows;
    const int total = lstComp->topLevelItemCount();
    for (int r = 0; r < total; ++r) {
        // Escape stops collecting, but the rows gathered so far are still copied.
        if (EscapePressed())
            break;
        showProgress(r + 1, total);
        const QTreeWidgetItem *row = lstComp->topLevelItem(r);
        rows << QStringList{row->text(0), row->text(1), row->text(2), row->text(3)};
    }
    PutCopyText(CompareCopyText(rows, *separator));
    showObjectCount();
}

} // namespace vn
