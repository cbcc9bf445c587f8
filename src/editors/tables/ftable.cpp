#include "editors/tables/ftable.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/fmemo.h"
#include "controls/fprint.h"
#include "controls/vncomctrls.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/fconst.h"
#include "editors/tables/findex.h"
#include "editors/tables/rdatapage.h"
#include "editors/tables/rkeyedit_p.h"
#include "editors/tables/rstorage.h"
#include "editors/tables/vndependddl.h"
#include "editors/tables/vnmviewlogddl.h"
#include "editors/tables/vntablerows.h"
#include "editors/tables/vntablescript.h"
#include "main/fddlexec.h"
#include "main/fddlpreview.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "main/vnlogonrecovery.h"
#include "main/vnscript.h"
#include "main/vnusercmd.h"
#include "platform/filewriter.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QShowEvent>
#include <QSplitter>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Clears a flag when the scope ends, also after an error.
struct FlagScope
{
    bool &flag;
    explicit FlagScope(bool &f) : flag(f) { flag = true; }
    ~FlagScope() { flag = false; }
};

const char *const DataGenerateClass = "TfrmDataGenerate";

} // namespace

const TvnEditorKind &TfrmTable::TableKind()
{
    static const TvnEditorKind kind{"vn::TfrmTable", u"TABLE"_qs, 45, u"TABLE"_qs, true, true, true};
    return kind;
}

TfrmTable::TfrmTable(TfrmObject *objectWindow, const QString &owner, const QString &name,
                     int startPage, int rowLimit)
    : TvnObjectEditor(objectWindow, TableKind(), owner, name, false)
{
    setProperty("HelpContext", 10200);
    TableRecreating() = false;
    createDefinition();
    fraDataPage->SetRecordLimit(rowLimit);
    recoverInterrupted();
    Open(startPage);
    if (startPage == pageData && !IsNew())
        pagObject->setCurrentWidget(tabData);
}

TfrmTable::TfrmTable(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, TableKind(), owner, name, true)
{
    createDefinition();
}

TfrmTable::~TfrmTable() = default;

void TfrmTable::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmTable editor(objectWindow, args.Owner, args.Name);
    const bool copy = !args.TargetOwner.isEmpty() && !args.TargetName.isEmpty();
    if (copy) {
        editor.TargetSchema = args.TargetOwner;
        editor.TargetName = args.TargetName;
        editor.CopyWithIndexes = args.IncludeIndexes;
    }
    editor.m_scriptParts = true;
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction, also for a missing table.
    }
    if (!editor.m_scriptLoaded)
        return;
    if (Settings().ScriptOption.Insert)
        editor.writeScriptRows(out);
    // What the rows may break comes after them.
    WriteScriptLines(out, editor.m_scriptAfterRows);
    // A copy's indexes would be made on the table itself.
    if (args.IncludeIndexes && !copy)
        editor.writeScriptIndexes(out);
    // Foreign keys after every table of a run, else after this one.
    if (QStringList *deferred = ScriptDeferredStatements())
        *deferred << editor.m_scriptAfterTables;
    else
        WriteScriptLines(out, editor.m_scriptAfterTables);
    TableRecreating() = false;
}

void TfrmTable::CreateDocSheet(TfrmObject *objectWindow, const QString &definition, const QString &owner,
                               const QString &name, platform::Worksheet &sheet, const TTableDocWriter &writer)
{
    TfrmTable editor(objectWindow, owner, name);
    QBuffer discard;
    discard.open(QIODevice::WriteOnly);
    try {
        editor.WriteCreateScript(discard, {}, {});
    } catch (const db::EAbort &) {
        // The end of every script-mode construction, also for a missing table.
    }
    if (editor.m_scriptLoaded && writer)
        writer(editor, definition, sheet);
}

void TfrmTable::writeScriptRows(QIODevice &out)
{
    TfrmObject *w = ObjectWindow();
    const TScriptOption &so = Settings().ScriptOption;
    const TvnOption &o = Settings().Option;
    TScriptDateMasks masks;
    masks.Date = o.DateFormat;
    masks.DateTime = o.DateFormat + u' ' + OracleTimeFormat(o.TimeFormat);
    // Masks that lose part of a date (two-digit years, no seconds) would
    // load back other dates: such values are written with whole masks.
    if (!ScriptMasksKeepDates(masks))
        masks = TScriptDateMasks{u"yyyy/MM/dd"_qs, u"yyyy/MM/dd hh24:mi:ss"_qs};
    // Goes before the first row. An "&" in a value is data: SQL*Plus would
    // ask for a substitution variable's value, and the script window warns
    // of one before its run.
    QStringList head{u"SET DEFINE OFF"_qs};
    QList<TScriptColumn> columns;
    QStringList names;
    bool leftOut = false;
    for (const TTableColumn &c : m_loaded.Columns) {
        if (c.Type == u"VIRTUAL"_qs) {
            leftOut = true;
            continue;
        }
        columns << TScriptColumn{c.Name, ScriptValueKind(c.Type)};
        names << QuoteIdentifier(c.Name);
    }
    const bool copy = !TargetName.isEmpty() && !TargetSchema.isEmpty();
    QString target = QualifiedOwner(copy ? TargetSchema : OwnerName()) +
                     QuoteIdentifier(copy ? TargetName : ObjectName());
    if (leftOut)
        target += u" ("_qs + names.join(u", "_qs) + u')';
    // The LOB columns themselves follow, to read a value too long for a
    // literal whole.
    QList<int> lobColumns;
    QString select = ScriptSelect(QuoteIdentifier(OwnerName()) + u'.' + QuoteIdentifier(ObjectName()), columns, masks);
    QStringList lobItems;
    for (int i = 0; i < columns.size(); ++i)
        if (columns[i].Kind == TScriptValueKind::Clob || columns[i].Kind == TScriptValueKind::Blob) {
            lobColumns << i;
            lobItems << QuoteIdentifier(columns[i].Name);
        }
    if (!lobItems.isEmpty()) {
        const qsizetype from = select.lastIndexOf(u" FROM "_qs);
        select.insert(from, u", "_qs + lobItems.join(u", "_qs));
    }
    access::TvnOraQuery *q = w->OpenQueryParams(select, {});
    struct Close
    {
        access::TvnOraQuery *q;
        ~Close() { q->Close(); }
    } close{q};
    if (q->Eof())
        return;
    // Rows go to the stream, or to the data file of the insert mode: one
    // of the table's own, or the one that every table of a run adds to.
    std::optional<platform::FileWriter> file;
    QIODevice *to = &out;
    if (so.InsertMode != 0 && !so.OneScript) {
        const bool userFirst = w->btnTree1 && w->btnTree1->isChecked();
        const QString path = ScriptDataFile(so.InsertMode, so.SubDir, userFirst, so.Path, OwnerName(), ObjectName());
        platform::FileWriterSet *run = ScriptOutputFiles();
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (so.InsertMode == 1 || !run)
            to = &file.emplace(path, so.InsertMode == 1 ? platform::FileWriter::Replace : platform::FileWriter::Append)
                      .Device();
        else
            to = &run->Open(path, platform::FileWriter::Append);
    }
    for (; !q->Eof(); q->Next()) {
        QList<std::optional<QString>> values;
        for (int i = 0; i < columns.size(); ++i) {
            db::TField *f = q->Fields()[i];
            values << (f->IsNull() ? std::nullopt : std::optional<QString>(f->AsString()));
        }
        QList<TScriptLob> lobs;
        for (int k = 0; k < lobColumns.size(); ++k) {
            const int i = lobColumns[k];
            const bool blob = columns[i].Kind == TScriptValueKind::Blob;
            const std::optional<QString> &v = values[i];
            if (!v || (blob ? *v != u"-"_qs : v->startsWith(u'V')))
                continue;
            db::TField *f = q->Fields()[int(columns.size()) + k];
            std::unique_ptr<QIODevice> in = q->CreateBlobStream(f, db::bmRead);
            const QByteArray bytes = in ? in->readAll() : QByteArray();
            lobs << (blob ? TScriptLob{i, {}, bytes} : TScriptLob{i, QString::fromUtf8(bytes), {}});
        }
        WriteScriptLines(*to, head + ScriptInsertLines(target, columns, values, masks, lobs));
        head.clear();
    }
    // Rows a script leaves uncommitted are lost with its session.
    WriteScriptLines(*to, {u"COMMIT"_qs, u"/"_qs});
    if (file)
        file->Commit();
}

void TfrmTable::writeScriptIndexes(QIODevice &out)
{
    QTreeWidgetItem *root = lstConst->topLevelItem(1);
    for (int i = 0; root && i < root->childCount(); ++i) {
        const TvnTreeNode *n = TvnTreeView::Node(root->child(i));
        TvnWindowArgs a;
        a.Owner = n->SubItems().value(subOwner);
        a.Name = n->text(0);
        a.Kind = nodeIndex;
        // One index that cannot be written is left out; the others follow.
        try {
            TfrmIndex::CreateScript(ObjectWindow(), a, out);
        } catch (const db::EAbort &) {
        } catch (const std::exception &) {
        }
    }
}

void TfrmTable::createDefinition()
{
    qryTable = CreateQuery(u"qryTable"_qs);
    qryColumn = CreateQuery(u"qryColumn"_qs);
    qryConst1 = CreateQuery(u"qryConst1"_qs);
    qryConst2 = CreateQuery(u"qryConst2"_qs);
    qryConst3 = CreateQuery(u"qryConst3"_qs);

    // The table's own delete asks for CASCADE CONSTRAINTS and PURGE.
    actDelete->disconnect(this);
    connect(actDelete, &QAction::triggered, this, [this] { Guarded([this] { actTableDeleteExecute(); }); });

    actDataGenerate = AddKindAction("actDataGenerate", u"生成(&W)"_qs,
                                    u"テーブルデータを自動生成します。"_qs, 103);
    connect(actDataGenerate, &QAction::triggered, this,
            [this] { Guarded([this] { actDataGenerateExecute(); }); });
    mnuObject->addSeparator();
    actPrint = new QAction(MainImage(98), u"印刷(&P)"_qs, this);
    actPrint->setObjectName(u"actPrint"_qs);
    SetHint(actPrint, u"印刷|オブジェクトの情報を印刷します。"_qs);
    actSave = new QAction(MainImage(18), u"ファイル保存(&S)"_qs, this);
    actSave->setObjectName(u"actSave"_qs);
    SetHint(actSave, u"ファイル保存|オブジェクトの情報をファイルに保存します。"_qs);
    connect(actPrint, &QAction::triggered, this, [this] { Guarded([this] { actPrintExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { Guarded([this] { actSaveExecute(); }); });
    mnuObject->addAction(actPrint);
    popOutput = new QMenu(this);
    popOutput->setObjectName(u"popOutput"_qs);
    popOutput->addAction(actPrint);
    popOutput->addAction(actSave);
    actOutput = new QAction(MainImage(36), u"出力(&P)"_qs, this);
    actOutput->setObjectName(u"actOutput"_qs);
    SetHint(actOutput, u"オブジェクトの情報を外部に出力します。"_qs);
    actOutput->setMenu(popOutput);
    tolCmd->insertAction(actDelete, actOutput);
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput)))
        b->setPopupMode(QToolButton::InstantPopup);
    BuildReportMenu();

    // Definition page: the column part above the tree.
    auto *page = new QVBoxLayout(tabDefine);
    page->setContentsMargins(0, 0, 0, 0);
    spl1 = new QSplitter(Qt::Vertical, tabDefine);
    spl1->setObjectName(u"spl1"_qs);
    page->addWidget(spl1);
    pnlDefine = new QWidget(spl1);
    pnlDefine->setObjectName(u"pnlDefine"_qs);
    auto *define = new QVBoxLayout(pnlDefine);
    define->setContentsMargins(0, 0, 0, 0);
    define->setSpacing(2);
    pnlFieldTop = new QWidget(pnlDefine);
    pnlFieldTop->setObjectName(u"pnlFieldTop"_qs);
    auto *top = new QHBoxLayout(pnlFieldTop);
    top->setContentsMargins(2, 2, 6, 2);
    ToolBar1 = new QToolBar(pnlFieldTop);
    ToolBar1->setObjectName(u"ToolBar1"_qs);
    ToolBar1->setIconSize(QSize(16, 16));
    auto button = [this](const char *name, QAction *action) {
        auto *b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setDefaultAction(action);
        ToolBar1->addWidget(b);
        return b;
    };
    auto *actInsert = new QAction(MainImage(39), QString(), this);
    SetHint(actInsert, u"列の追加"_qs);
    auto *actRemove = new QAction(MainImage(40), QString(), this);
    SetHint(actRemove, u"列の削除"_qs);
    actColUp = new QAction(MainImage(35), QString(), this);
    actColUp->setObjectName(u"actColUp"_qs);
    SetHint(actColUp, u"上へ移動"_qs);
    actColDown = new QAction(MainImage(36), QString(), this);
    actColDown->setObjectName(u"actColDown"_qs);
    SetHint(actColDown, u"下へ移動"_qs);
    btnColInsert = button("btnColInsert", actInsert);
    btnColDelete = button("btnColDelete", actRemove);
    btnColUp = button("btnColUp", actColUp);
    btnColDown = button("btnColDown", actColDown);
    connect(actInsert, &QAction::triggered, this, [this] { Guarded([this] { btnColInsertClick(); }); });
    connect(actRemove, &QAction::triggered, this, [this] { Guarded([this] { btnColDeleteClick(); }); });
    connect(actColUp, &QAction::triggered, this, [this] { Guarded([this] { actColUpExecute(); }); });
    connect(actColDown, &QAction::triggered, this, [this] { Guarded([this] { actColDownExecute(); }); });
    top->addWidget(ToolBar1);
    auto *lblComment = new QLabel(u"コメント"_qs, pnlFieldTop);
    txtComment = new TvnStrEdit(pnlFieldTop);
    txtComment->setObjectName(u"txtComment"_qs);
    lblComment->setBuddy(txtComment);
    top->addSpacing(8);
    top->addWidget(lblComment);
    top->addWidget(txtComment, 1);
    connect(txtComment, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
    define->addWidget(pnlFieldTop);

    grdColumn = new TvnStringGrid(pnlDefine);
    grdColumn->setObjectName(u"grdColumn"_qs);
    grdColumn->SetColCount(colCount);
    grdColumn->SetFixedCols(0);
    grdColumn->SetFixedRows(1);
    grdColumn->SetRowCount(2);
    grdColumn->SetDefaultRowHeight(18);
    grdColumn->SetHeader({u"項目名"_qs, u"型"_qs, u"長さ"_qs, u"必須"_qs, u"省略時値"_qs, u"コメント"_qs});
    const int widths[colCount] = {180, 100, 100, 60, 100, 107};
    for (int c = 0; c < colCount; ++c)
        grdColumn->SetColWidths(c, widths[c]);
    grdColumn->SetColumnStyle(colType, gePickList);
    grdColumn->SetColumnStyle(colNotNull, geCheckBox);
    grdColumn->SetColumnStyle(colDefault, geEllipsis);
    grdColumn->SetColumnStyle(colComment, geEllipsis);
    grdColumn->SetGridMode(geAccess);
    grdColumn->horizontalHeader()->setStretchLastSection(true);
    grdColumn->SetGetPickListItems(
        [this](int col, int row, QStringList &items) { grdColumnGetPickListItems(col, row, items); });
    connect(grdColumn, &TvnStringGrid::SelectCell, this, &TfrmTable::grdColumnSelectCell);
    connect(grdColumn, &TvnStringGrid::ShowEditor, this, &TfrmTable::grdColumnShowEditor);
    connect(grdColumn, &TvnStringGrid::EditTextSet, this,
            [this](int col, int row, const QString &value) {
                Guarded([&] { grdColumnSetEditText(col, row, value); });
            });
    connect(grdColumn, &TvnStringGrid::EditButtonClick, this,
            [this] { Guarded([this] { grdColumnEditButtonClick(); }); });
    connect(grdColumn, &QTableWidget::currentCellChanged, this, [this] { UpdateActions(); });
    define->addWidget(grdColumn, 1);

    createTree();

    fraDataPage = AddDataPage(this, TDataPageKind::Table(), pagObject->indexOf(tabSource) + 1,
                              tabData);
    fraDataPage->SetColumnGrid(grdColumn);
    fraStorage = TfraStorage::AddPage(pagObject, pagObject->indexOf(tabData) + 1, tabStorage);
}

void TfrmTable::createTree()
{
    pnlConst = new QWidget(spl1);
    pnlConst->setObjectName(u"pnlConst"_qs);
    auto *layout = new QVBoxLayout(pnlConst);
    layout->setContentsMargins(0, 0, 0, 0);
    lstConst = new TvnTreeView(pnlConst);
    lstConst->setObjectName(u"lstConst"_qs);
    lstConst->SetHeaderSections({{u"名前"_qs, 180}, {u"タイプ"_qs, 150}, {u"パラメータ"_qs, 300}, {u"状態"_qs, 80}});
    lstConst->header()->setSectionResizeMode(2, QHeaderView::Stretch);
    lstConst->header()->setStretchLastSection(false);
    lstConst->setIndentation(19);
    lstConst->SetRightClickSelect(true);
    lstConst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstConst->setContextMenuPolicy(Qt::CustomContextMenu);
    lstConst->installEventFilter(this);
    layout->addWidget(lstConst);
    spl1->setStretchFactor(0, 2);
    spl1->setStretchFactor(1, 1);

    popConst = new QMenu(this);
    popConst->setObjectName(u"popConst"_qs);
    auto item = [this](const char *name, const QString &text, int image) {
        QAction *a = popConst->addAction(image ? MainImage(image) : QIcon(), text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnuConstOpen = item("mnuConstOpen", u"開く(&O)"_qs, 17);
    mnuConstDelete = item("mnuConstDelete", u"削除(&D)"_qs, 41);
    mnuConstNew = item("mnuConstNew", u"新規作成(&N)"_qs, 0);
    mnuConstEnable = item("mnuConstEnable", u"有効にする(&E)"_qs, 0);
    mnuConstDisable = item("mnuConstDisable", u"無効にする(&S)"_qs, 0);
    connect(mnuConstOpen, &QAction::triggered, this, [this] { Guarded([this] { mnuConstOpenClick(); }); });
    connect(mnuConstDelete, &QAction::triggered, this, [this] { Guarded([this] { mnuConstDeleteClick(); }); });
    connect(mnuConstNew, &QAction::triggered, this, [this] { Guarded([this] { mnuConstNewClick(); }); });
    connect(mnuConstEnable, &QAction::triggered, this, [this] { Guarded([this] { mnuConstEnableClick(); }); });
    connect(mnuConstDisable, &QAction::triggered, this,
            [this] { Guarded([this] { mnuConstDisableClick(); }); });
    connect(lstConst, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        popConstPopup();
        popConst->popup(lstConst->viewport()->mapToGlobal(at));
    });
    connect(lstConst, &QTreeWidget::itemDoubleClicked, this, [this] {
        Guarded([this] {
            popConstPopup();
            if (mnuConstOpen->isEnabled())
                mnuConstOpenClick();
        });
    });
}

bool TfrmTable::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lstConst && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        QAction *action = key == Qt::Key_Return || key == Qt::Key_Enter ? mnuConstOpen
                          : key == Qt::Key_Delete                       ? mnuConstDelete
                                                                        : nullptr;
        if (action) {
            Guarded([this, action] {
                popConstPopup();
                if (action->isEnabled())
                    action == mnuConstOpen ? mnuConstOpenClick() : mnuConstDeleteClick();
            });
            return true;
        }
    }
    return TvnObjectEditor::eventFilter(watched, event);
}

QString TfrmTable::quotedName() const
{
    return QuoteIdentifier(OwnerName()) + u'.' + QuoteIdentifier(ObjectName());
}

void TfrmTable::InitQueries()
{
    TfrmObject *w = ObjectWindow();
    auto v = [w](qint32 threshold, const QString &reached, const QString &below) {
        return w ? w->SelectByVersion(threshold, reached, below) : reached;
    };
    for (access::TvnOraQuery *q : {qryTable, qryColumn, qryConst1, qryConst2, qryConst3})
        q->ParamCheck = true;
    qryTable->SetSQLText(u"SELECT B.COMMENTS, "_qs + TableRowSelectList(v) +
                         u"FROM ALL_TABLES A, ALL_TAB_COMMENTS B WHERE A.OWNER = :OWNER AND A.TABLE_NAME = "
                         ":NAME AND B.OWNER = :OWNER AND B.TABLE_NAME = :NAME"_qs);
    m_objectStatement = false;
    // Both views named by owner and table, so that each is read through the
    // dictionary's owner index rather than whole.
    qryColumn->SetSQLText(u"SELECT "_qs + ColumnRowSelectList(v, u"B.COMMENTS"_qs) + u"FROM "_qs +
                          ColumnRowsView(v) +
                          u", ALL_COL_COMMENTS B WHERE A.OWNER = :OWNER AND A.TABLE_NAME = :TABLENAME AND "
                          "B.OWNER = :OWNER AND B.TABLE_NAME = :TABLENAME AND A.COLUMN_NAME = B.COLUMN_NAME "_qs +
                          ColumnRowsVisible(v) + u"ORDER BY A.COLUMN_ID"_qs);
    // Beyond what the tree shows, the states and the key's index, so that a
    // re-creation and a script make each constraint as it is.
    qryConst1->SetSQLText(u"SELECT "_qs + ConstraintRowSelectList(v) +
                          u"FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER AND TABLE_NAME = :TABLENAME ORDER BY "
                          "CONSTRAINT_NAME"_qs);
    qryConst2->SetSQLText(u"SELECT OWNER, INDEX_NAME, UNIQUENESS, "_qs +
                          v(80000, u"INDEX_TYPE "_qs, u"' ' INDEX_TYPE "_qs) + u","_qs +
                          v(110000, u"VISIBILITY "_qs, u"' ' VISIBILITY "_qs) +
                          u"FROM ALL_INDEXES WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :TABLENAME "
                          "ORDER BY INDEX_NAME"_qs);
    qryConst3->SetSQLText(u"SELECT OWNER, TRIGGER_NAME, STATUS FROM ALL_TRIGGERS WHERE "
                          "TABLE_OWNER = :OWNER AND TABLE_NAME = :TABLENAME ORDER BY TRIGGER_NAME"_qs);
}

void TfrmTable::ReadDefinition()
{
    HasTypeColumns = false;
    if (IsNew()) {
        // A new table's columns and storage are what the user typed: a page
        // change keeps them (also after "No" to compiling), a revert clears.
        if (!m_newTyped) {
            fraStorage->LoadStorage(OwnerName(), ObjectName());
            grdColumn->ClearCells();
            grdColumn->SetRowCount(2);
            m_newTyped = true;
        }
        BuildConstraintTree();
        return;
    }
    m_newTyped = false;
    TfrmObject *w = ObjectWindow();
    // Read before what it describes: a change that comes between shows at
    // the compile as a change, never the other way round.
    if (ScriptMode == 0 && w)
        m_loadState = ReadLoadState(loadAspects(), ConnectionReader(w), OwnerName(), ObjectName());
    fraStorage->LoadStorage(OwnerName(), ObjectName());
    qryTable->Close();
    qryTable->Params().Items(0)->SetAsString(OwnerName());
    qryTable->Params().Items(1)->SetAsString(ObjectName());
    qryTable->Open();
    if (qryTable->Eof() && !m_objectStatement && w && w->ServerVersion >= 80000) {
        // Not a relational table: perhaps a table of an object type. The
        // window keeps that statement from now on.
        qryTable->Close();
        qryTable->SetSQLText(
            u"SELECT B.COMMENTS, A.CLUSTER_NAME, A.PCT_FREE, A.PCT_USED, A.INI_TRANS, A.MAX_TRANS, "
            "A.TABLESPACE_NAME, A.INITIAL_EXTENT, A.NEXT_EXTENT, A.MIN_EXTENTS, A.MAX_EXTENTS, "
            "A.PCT_INCREASE, A.FREELISTS, A.FREELIST_GROUPS, A.BUFFER_POOL, A.LOGGING, A.CACHE, "
            "A.TABLE_TYPE_OWNER, A.TABLE_TYPE, A.ROW_MOVEMENT, A.IOT_TYPE "_qs +
            w->SelectByVersion(9020003, u", A.COMPRESSION "_qs, u", ''"_qs) +
            u"FROM ALL_OBJECT_TABLES A, ALL_TAB_COMMENTS B WHERE A.OWNER = :OWNER AND "
            "A.TABLE_NAME = :NAME AND B.OWNER = :OWNER AND B.TABLE_NAME = :NAME"_qs);
        m_objectStatement = true;
    }
    // The row read above is the table's; only the other statement is asked
    // again (and a table that is not there is said so).
    access::TvnOraQuery &q = qryTable->Active() && !qryTable->Eof() ? *qryTable : OpenDefinition(*qryTable);
    auto text = [&q](int i) { return q.Fields()[i]->AsString(); };
    if (m_objectStatement) {
        TypeOwner = text(17);
        TypeName = text(18);
    }
    txtComment->setText(text(0));
    TStorageValues v = fraStorage->Values();
    v.Cluster = text(1);
    v.Attrs.PctFree = text(2);
    v.Attrs.PctUsed = text(3);
    v.Attrs.TrnInit = text(4);
    v.Attrs.TrnMax = text(5);
    v.Attrs.Tablespace = text(6);
    SetSizeWithUnit(text(7), v.Attrs.Init, v.Attrs.InitUnit);
    SetSizeWithUnit(text(8), v.Attrs.Next, v.Attrs.NextUnit);
    v.Attrs.Min = text(9);
    v.Attrs.Max = text(10);
    v.Attrs.PctInc = text(11);
    v.Attrs.List = text(12).trimmed();
    v.Attrs.ListG = text(13).trimmed();
    v.Attrs.BufPool = BufferPoolItem(text(14));
    v.Logging = text(15) == u"YES"_qs;
    v.Cache = text(16).trimmed() == u"Y"_qs;
    v.RowMovement = text(19) == u"ENABLED"_qs;
    v.Compress = text(21) == u"ENABLED"_qs;
    v.OnCommitSession = text(17) == u"SYS$SESSION"_qs;
    v.OnCommitTransaction = !v.OnCommitSession;
    fraStorage->SetIndexOrganized(text(20) == u"IOT"_qs);
    q.Close();
    fraStorage->ShowValues(v);
    fraStorage->LoadStorageDetails();
    loadColumns();
    BuildConstraintTree();
    m_scriptLoaded = true;
}

void TfrmTable::LoadKindPage()
{
    if (IsNew() || !IsPageActive(tabData))
        return;
    SetChanged(false);
    if (fraDataPage->OwnerName() != OwnerName() || fraDataPage->ObjectName() != ObjectName())
        fraDataPage->SetObject(ObjectWindow(), OwnerName(), ObjectName());
    QStringList names, types;
    for (const TTableColumn &c : GridColumns())
        if (!c.Name.isEmpty()) {
            names << c.Name;
            types << c.Type;
        }
    fraDataPage->SetColumns(names, types);
    fraDataPage->ShowData();
}

void TfrmTable::loadColumns()
{
    grdColumn->setUpdatesEnabled(false);
    struct Restore
    {
        TfrmTable *form;
        ~Restore()
        {
            form->qryColumn->Close();
            form->grdColumn->setUpdatesEnabled(true);
        }
    } restore{this};
    grdColumn->ClearCells();
    grdColumn->SetCurrentCell(0, 1);
    qryColumn->Close();
    qryColumn->Params().Items(0)->SetAsString(OwnerName());
    qryColumn->Params().Items(1)->SetAsString(ObjectName());
    qryColumn->Open();
    QList<QStringList> rows;
    for (; !qryColumn->Eof(); qryColumn->Next()) {
        QStringList f;
        for (int i = 0; i < 12; ++i)
            f << qryColumn->Fields()[i]->AsString();
        rows << f;
    }
    grdColumn->SetRowCount(int(rows.size()) + 2);
    m_loadColumns.clear();
    for (const QStringList &f : rows)
        m_loadColumns << qMakePair(f[0], f[6].trimmed() == u"1"_qs);
    for (int r = 1; r <= rows.size(); ++r) {
        const QStringList &f = rows[r - 1];
        const QString typeOwner = f[2].trimmed();
        if (!typeOwner.isEmpty())
            HasTypeColumns = true;
        const QString type = f[11] == u"YES"_qs
                                 ? u"VIRTUAL"_qs
                                 : (typeOwner.isEmpty() ? QString() : QualifiedOwnerIf(typeOwner, OwnerName())) + f[1];
        const QString def = f[7].trimmed();
        grdColumn->SetRows(r, {f[0], type, FormatColumnSize(f[1], f[3], f[4], f[5], f[9], f[10]), f[6],
                               def == u"NULL"_qs ? QString() : def, f[8]});
        grdColumn->SetObjects(0, r, r);
    }
    grdColumn->SetRows(grdColumn->RowCount() - 1, QStringList(colCount));
    for (int r = 1; r < grdColumn->RowCount(); ++r)
        applyCellRules(r);
}

void TfrmTable::SaveValues()
{
    txtComment->SaveValue();
    fraStorage->SaveOriginal();
    grdColumn->SaveOriginal();
    m_loaded.Columns.clear();
    for (const TTableColumn &c : GridColumns())
        if (c.LoadPos > 0)
            m_loaded.Columns << c;
    m_loaded.Comment = txtComment->text();
}

QList<TTableColumn> TfrmTable::GridColumns() const
{
    QList<TTableColumn> out;
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        TTableColumn c;
        c.Name = grdColumn->Cells(colName, r).trimmed();
        c.Type = grdColumn->Cells(colType, r).trimmed();
        c.Size = grdColumn->Cells(colSize, r).trimmed();
        c.NotNull = grdColumn->IsChecked(colNotNull, r);
        c.Default = grdColumn->Cells(colDefault, r).trimmed();
        c.Comment = grdColumn->Cells(colComment, r);
        c.LoadPos = grdColumn->Objects(colName, r).toInt();
        if (c.LoadPos > 0 && c.LoadPos <= m_loadColumns.size()) {
            const auto &[loadedName, loadedNotNull] = m_loadColumns[c.LoadPos - 1];
            c.NotNullKey = m_notNullKeys.value(loadedName);
            c.KeyMandatory = loadedNotNull && c.NotNullKey.Type.isEmpty();
        }
        if (c.LoadPos > 0 || !c.Name.isEmpty() || !c.Type.isEmpty() || !c.Size.isEmpty() || c.NotNull ||
            !c.Default.isEmpty() || !c.Comment.isEmpty())
            out << c;
    }
    return out;
}

TTableDefinition TfrmTable::Definition(bool withUsingIndex) const
{
    TTableDefinition t;
    const bool copy = ScriptMode == 1 && !TargetSchema.isEmpty() && !TargetName.isEmpty();
    t.Owner = copy ? TargetSchema : OwnerName();
    t.Name = copy ? TargetName : ObjectName();
    t.OwnerPrefix = QualifiedOwner(t.Owner);
    t.ServerVersion = ObjectWindow() ? ObjectWindow()->ServerVersion : 0;
    t.Temporary = fraStorage->GetStorageType() == StorageType::Temporary;
    t.IndexOrganized = fraStorage->GetStorageType() == StorageType::IndexOrganized ||
                       fraStorage->Model().Context.IndexOrganized;
    if (!TypeName.isEmpty())
        t.OfType = QualifiedOwnerIf(TypeOwner, t.Owner) + QuoteIdentifier(TypeName);
    t.Comment = txtComment->text();
    t.Columns = GridColumns();
    QSet<QString> notNullNames;
    for (const TTableConstraint &k : std::as_const(m_notNullKeys))
        notNullNames.insert(k.Name);
    // The USING INDEX clauses as an interactive editor writes storage, and
    // a key index's compression whatever the settings leave out.
    const bool usingIndex = withUsingIndex && !IsNew() && ObjectWindow();
    std::optional<TDependSource> depend;
    if (QTreeWidgetItem *root = lstConst->topLevelItem(0))
        for (int i = 0; i < root->childCount(); ++i) {
            const TvnTreeNode *n = TvnTreeView::Node(root->child(i));
            const QStringList sub = n->SubItems();
            // A copy takes at most the primary key, the first node, and
            // only with its indexes.
            if (copy && (!CopyWithIndexes || sub.value(subType) != u"PRIMARY KEY"_qs))
                break;
            // A column's NOT NULL is written on its column.
            if (notNullNames.contains(n->text(0)))
                continue;
            TTableConstraint k = m_constraints.value(n->text(0));
            if (k.Name.isEmpty())
                k = TTableConstraint{n->text(0), sub.value(subType), sub.value(subParameter),
                                     sub.value(subState) == u"DISABLED"_qs};
            // A copy's key makes its own index.
            if (copy)
                k.IndexName.clear();
            if (usingIndex && k.IndexName.isEmpty() &&
                (k.Type == u"PRIMARY KEY"_qs || k.Type == u"UNIQUE"_qs) && !t.IndexOrganized)
                k.UsingIndex = KeyUsingIndexLines(
                    depend ? *depend : depend.emplace(dependSource()), OwnerName(), ObjectName(), k.Name, ScriptMode == 1,
                    TStorageOutput::FromSettings(ScriptMode == 1 && !TableRecreating()));
            t.Constraints << k;
        }
    return t;
}

TDependSource TfrmTable::dependSource() const
{
    TfrmObject *w = ObjectWindow();
    TDependSource s;
    s.ServerVersion = w->ServerVersion;
    s.ServerVersionFull = w->ServerVersionFull;
    s.IsDBA = w->IsDBA;
    s.Read = OnceEachReader(ConnectionReader(w));
    return s;
}

bool TfrmTable::NeedsRecreate() const
{
    // The privilege, data and dependency pages never drop the table.
    if (!IsNew() && ScriptMode != 1 && !IsPageActive(tabDefine) && !IsPageActive(tabStorage) &&
        !IsPageActive(tabSource))
        return false;
    if (IsNew() || ScriptMode == 1 || IsPageActive(tabSource) || fraStorage->NeedsRecreate())
        return true;
    if (!grdColumn->IsChanged())
        return false;
    return TableNeedsRecreate(Definition(), m_loaded);
}

void TfrmTable::GetCreateDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    QStringList storage;
    TfrmObject *w = ObjectWindow();
    if (!IsNew() && w && w->ServerVersion >= 80000 && (ScriptMode == 1 || IsPageActive(tabSource)))
        fraStorage->GetLobStorageDDL(OwnerName(), ObjectName(), storage);
    fraStorage->GetStorageDDL(storage);
    const TTableCreateText text = TableCreateText(Definition(true), storage);
    if (ScriptMode == 1 && m_scriptParts) {
        lines << text.Create;
        m_scriptAfterRows = text.AfterRows;
        m_scriptAfterTables = text.AfterTables;
        if (Settings().ScriptOption.NullLine) {
            RemoveEmptyLines(m_scriptAfterRows);
            RemoveEmptyLines(m_scriptAfterTables);
        }
    } else {
        lines << text.All();
    }
}

void TfrmTable::GetAlterDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    lines << TableAlterLines(Definition(), m_loaded);
    QStringList storage;
    fraStorage->GetAlterStorageDDL(storage);
    lines << TableStorageAlterLines(OwnerName(), ObjectName(), storage,
                                    ObjectWindow() ? ObjectWindow()->ServerVersionFull : 0);
    fraStorage->GetPartitionAlterDDL(lines);
}

void TfrmTable::CheckValues()
{
    // Both pages make the table from the grid: the columns are checked
    // whichever of them compiles, on the definition page.
    if (IsPageActive(tabDefine) || IsPageActive(tabStorage)) {
        auto showGrid = [this] {
            if (!IsPageActive(tabDefine)) {
                const QSignalBlocker block(pagObject);
                pagObject->setCurrentWidget(tabDefine);
            }
        };
        bool named = false;
        for (int r = 1; r < grdColumn->RowCount(); ++r) {
            const QString name = grdColumn->Cells(colName, r).trimmed();
            const QString type = grdColumn->Cells(colType, r).trimmed();
            const QString size = grdColumn->Cells(colSize, r).trimmed();
            auto refuse = [this, r, &showGrid](const QString &text, int col) {
                showGrid();
                grdColumn->SetCurrentCell(col, r);
                Refuse(text, grdColumn);
            };
            if (name.isEmpty()) {
                if (!type.isEmpty() || !size.isEmpty() || grdColumn->IsChecked(colNotNull, r) ||
                    !grdColumn->Cells(colDefault, r).trimmed().isEmpty())
                    refuse(u"列の名前を指定して下さい。"_qs, colName);
                continue;
            }
            named = true;
            if (type.isEmpty() && TypeName.isEmpty())
                refuse(u"列の型を指定して下さい。"_qs, colType);
            if (size.isEmpty() &&
                (type == u"VARCHAR2"_qs || type == u"NVARCHAR2"_qs || type == u"RAW"_qs))
                refuse(u"列の長さを指定して下さい。"_qs, colSize);
        }
        if (!named) {
            showGrid();
            Refuse(u"項目列を１つ以上指定して下さい。"_qs, grdColumn);
        }
        if (IsNew()) {
            const TColumnProblem problem = CheckTableColumns(Definition());
            if (!problem.Message.isEmpty()) {
                showGrid();
                Refuse(problem.Message, grdColumn);
            }
        }
    }
    if (IsPageActive(tabStorage))
        fraStorage->CheckInput();
    // Partitions deleted from the grid are dropped, and their rows with them.
    if (!IsNew() && (IsPageActive(tabDefine) || IsPageActive(tabStorage)) && !NeedsRecreate()) {
        const QStringList dropped = fraStorage->DroppedPartitions();
        if (!dropped.isEmpty() &&
            ShowMessageBox(u"パーティション %1 を削除します。その中の行も全て削除されます。"_qs.arg(dropped.join(u", "_qs)) +
                               (ObjectWindow() && ObjectWindow()->ServerVersion >= 90000
                                    ? u"表の索引は使用可能なまま保守されます。"_qs
                                    : u"表のグローバル索引は使用不可になるため、再構築が必要です。"_qs) +
                               u"\r\n処理を続行しますか？"_qs,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            throw db::EAbort();
    }
    // With "DefaultAutoQuote" a default typed as plain text becomes a
    // string literal; numbers and literals stay as typed.
    if (IsPageActive(tabDefine) && Settings().Option.DefaultAutoQuote)
        for (int r = 1; r < grdColumn->RowCount(); ++r) {
            const QString d = grdColumn->Cells(colDefault, r).trimmed();
            bool number = false;
            d.toDouble(&number);
            if (!d.isEmpty() && !d.startsWith(u'\'') && !number && grdColumn->Cells(colType, r) != u"VIRTUAL"_qs)
                grdColumn->SetCells(colDefault, r, QuoteSQLString(d));
        }
}

void TfrmTable::Compile(QObject *sender)
{
    // The dependents' scripts written during the compile take the storage
    // clauses of an interactive editor, not of the script options.
    FlagScope recreating(TableRecreating());
    const bool structurePage = IsPageActive(tabDefine) || IsPageActive(tabStorage) || IsPageActive(tabSource);
    if (structurePage && !IsNew()) {
        ExitActiveControl();
        CheckNameAndOwner();
        CheckLoadedState();
        if (const QStringList changes = changedSinceLoad(ConnectionReader(ObjectWindow())); !changes.isEmpty())
            refuseChanged(changes);
        CheckValues();
        if (NeedsRecreate()) {
            recreate();
            return;
        }
    }
    // A compiled table may have other columns: the data page shows all of
    // them on its next load.
    if (!IsPageActive(tabStorage)) {
        TvnObjectEditor::Compile(sender);
        fraDataPage->ChosenColumns.clear();
        return;
    }
    // The storage page changes the table by the same statements as the
    // definition page; an existing table's checks ran above.
    if (IsNew()) {
        ExitActiveControl();
        if (txtName->IsEmpty())
            Refuse(u"名前を入力して下さい。"_qs, txtName);
        if (cmbSchema->IsEmpty())
            Refuse(u"スキーマ名を入力して下さい。"_qs, cmbSchema);
        CheckValues();
    }
    QStringList lines;
    if (IsNew())
        GetCreateDDL(lines);
    else
        GetAlterDDL(lines);
    if (TrimBlanks(lines.join(u"\r\n"_qs)).isEmpty()) {
        ShowMessageBox(u"変更箇所が見つかりませんでした。"_qs, MB_OK | MB_ICONINFORMATION);
        return;
    }
    FlagScope own(m_ownCompile);
    ExecuteStatements(lines, OwnerName(), ObjectName());
    fraDataPage->ChosenColumns.clear();
}

QList<TLoadAspect> TfrmTable::loadAspects() const
{
    TfrmObject *w = ObjectWindow();
    return TableLoadAspects(WindowVersionSelect(w), w && w->IsDBA);
}

QStringList TfrmTable::changedSinceLoad(const TDictReader &read)
{
    if (IsNew() || ScriptMode != 0)
        return {};
    return ChangesSinceLoad(*this, loadAspects(), m_loadState, read);
}

void TfrmTable::refuseChanged(const QStringList &changes)
{
    RefuseChangedSinceLoad(*this, u"表 "_qs + QuotedQualified(OwnerName(), ObjectName()), changes);
}

void TfrmTable::rereadTreeState()
{
    if (IsNew() || ScriptMode != 0 || m_loadState.isEmpty())
        return;
    const QList<TLoadAspect> aspects = loadAspects();
    static const QStringList tree{u"制約"_qs, u"索引"_qs, u"トリガー"_qs};
    for (qsizetype i = 0; i < aspects.size() && i < m_loadState.size(); ++i)
        if (tree.contains(aspects[i].Noun))
            m_loadState[i] =
                ReadLoadState({aspects[i]}, ConnectionReader(ObjectWindow()), OwnerName(), ObjectName()).value(0);
}

void TfrmTable::Reload(QObject *sender)
{
    if (m_ownCompile) {
        LoadDefinition();
        return;
    }
    if (IsNew() && Changed() &&
        ShowMessageBox(u"全ての変更を取り消しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    if (IsNew()) {
        m_newTyped = false;
        SetChanged(false);
    }
    TvnObjectEditor::Reload(sender);
}

void TfrmTable::KindChangedIsNew()
{
    pagObject->setTabVisible(pagObject->indexOf(tabData), !IsNew());
}

void TfrmTable::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    if (!actColUp)
        return;
    // A new table's typed columns stay to be compiled, also after "No" to
    // compiling on a page change.
    if (IsNew() && !actCompile->isEnabled())
        actCompile->setEnabled(!GridColumns().isEmpty());
    actDelete->setEnabled(!IsNew() && !IsPageActive(tabData));
    actColUp->setEnabled(actColUpUpdate());
    actColDown->setEnabled(actColDownUpdate());
    actDataGenerate->setEnabled(actDataGenerateUpdate());
    const bool output = actOutputUpdate();
    actOutput->setEnabled(output);
    actPrint->setEnabled(output);
    actSave->setEnabled(output);
}

// --- Column grid ---------------------------------------------------------------

bool TfrmTable::CellEditable(int col, int row) const
{
    if (col == colNotNull)
        return false;
    if (col == colType)
        return !grdColumn->Cells(colName, row).trimmed().isEmpty();
    if (col == colSize)
        return TypeTakesSize(grdColumn->Cells(colType, row).trimmed());
    return true;
}

void TfrmTable::applyCellRules(int row)
{
    if (row < 1 || row >= grdColumn->RowCount())
        return;
    for (int col : {colType, colSize, colNotNull}) {
        QTableWidgetItem *it = grdColumn->item(row - grdColumn->FixedRows(), col);
        if (!it) {
            it = new QTableWidgetItem;
            grdColumn->setItem(row - grdColumn->FixedRows(), col, it);
        }
        const Qt::ItemFlags flags = it->flags();
        it->setFlags(CellEditable(col, row) ? flags | Qt::ItemIsEditable : flags & ~Qt::ItemIsEditable);
    }
}

void TfrmTable::grdColumnSelectCell(int col, int row)
{
    applyCellRules(row);
    if (!CellEditable(col, row) && grdColumn->EditorMode())
        grdColumn->SetEditorMode(false);
}

void TfrmTable::grdColumnShowEditor(int col, TvnInplaceEditor *editor, int row)
{
    Q_UNUSED(row);
    if ((col != colName && col != colType) || UserLowerName || editor->property("upper").toBool())
        return;
    editor->setProperty("upper", true);
    internal::KeepUpperCase(editor);
}

void TfrmTable::grdColumnSetEditText(int col, int row, const QString &value)
{
    const int last = grdColumn->RowCount() - 1;
    if (row == last && !value.isEmpty()) {
        grdColumn->SetRowCount(last + 2);
        grdColumn->SetObjects(colName, last, QVariant());
        grdColumn->SetObjects(colName, last + 1, QVariant());
        applyCellRules(last + 1);
        if (TvnInplaceEditor *e = grdColumn->InplaceEditor())
            e->deselect();
    }
    applyCellRules(row);
    SetChanged(Changed() || grdColumn->CellChanged(col, row));
    UpdateActions();
}

void TfrmTable::grdColumnGetPickListItems(int col, int row, QStringList &items)
{
    Q_UNUSED(row);
    if (col != colType)
        return;
    if (DataTypeList.isEmpty() && ObjectWindow())
        ObjectWindow()->GetDataTypeList(DataTypeList, 45);
    items = DataTypeList;
}

void TfrmTable::grdColumnEditButtonClick()
{
    const int col = grdColumn->Col();
    const int row = grdColumn->Row();
    QString text = grdColumn->Cells(col, row);
    const QString before = text;
    if (TfrmMemo::Execute(text, this) == TfrmMemo::mrOk && text != before)
        grdColumn->SetEditText(col, row, text);
}

void TfrmTable::btnColInsertClick()
{
    grdColumn->setFocus();
    const int row = grdColumn->Row();
    grdColumn->InsertRow(row);
    grdColumn->SetObjects(colName, row, QVariant());
    applyCellRules(row);
    UpdateActions();
}

void TfrmTable::btnColDeleteClick()
{
    const int last = grdColumn->RowCount() - 1;
    if (grdColumn->Row() != last) {
        grdColumn->setFocus();
        grdColumn->DeleteRow(grdColumn->Row());
        grdColumn->viewport()->update();
        SetChanged(true);
    }
    if (grdColumn->Row() == grdColumn->RowCount() - 1)
        grdColumn->SetRows(grdColumn->Row(), QStringList(colCount));
    UpdateActions();
}

bool TfrmTable::actColUpUpdate() const
{
    const int r = grdColumn->Row();
    return r > 1 && r < grdColumn->RowCount() - 1;
}

bool TfrmTable::actColDownUpdate() const
{
    return grdColumn->Row() < grdColumn->RowCount() - 2;
}

void TfrmTable::actColUpExecute()
{
    if (!actColUpUpdate())
        return;
    const int r = grdColumn->Row();
    grdColumn->MoveRow(r, r - 1);
    grdColumn->scrollTo(grdColumn->indexOf(grdColumn->Col(), r - 1));
    SetChanged(true);
    UpdateActions();
}

void TfrmTable::actColDownExecute()
{
    if (!actColDownUpdate())
        return;
    const int r = grdColumn->Row();
    grdColumn->MoveRow(r, r + 1);
    grdColumn->scrollTo(grdColumn->indexOf(grdColumn->Col(), r + 1));
    SetChanged(true);
    UpdateActions();
}

// --- Other handlers ----------------------------------------------------------------

void TfrmTable::actTableDeleteExecute()
{
    if (IsNew())
        return;
    bool cascade = false;
    bool purge = false;
    MessageBoxChecks checks{{u"CASCADE CONSTRAINTS オプション"_qs, &cascade}};
    if (ObjectWindow()->ServerVersion >= 100000)
        checks.push_back({u"PURGE オプション"_qs, &purge});
    if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                            checks) != IDYES)
        return;
    {
        SQLWaitCursor wait;
        ObjectWindow()->ExecSQL(u"DROP TABLE "_qs + quotedName() +
                                (cascade ? u" CASCADE CONSTRAINTS"_qs : QString()) +
                                (purge ? u" PURGE"_qs : QString()));
    }
    ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
    SetChanged(false);
    actExitExecute();
}

bool TfrmTable::actDataGenerateUpdate() const
{
    return !IsNew() && TvnWindowFactories::Has(QString::fromLatin1(DataGenerateClass));
}

void TfrmTable::actDataGenerateExecute()
{
    TfrmObject *w = ObjectWindow();
    if (!actDataGenerateUpdate() || !w || !w->MainForm())
        return;
    TvnWindowArgs args;
    args.Owner = OwnerName();
    args.Name = ObjectName();
    w->MainForm()->OpenWindow(QString::fromLatin1(DataGenerateClass), w, args);
}

bool TfrmTable::actOutputUpdate() const
{
    return !IsNew() && !Changed();
}

void TfrmTable::actPrintExecute()
{
    PrintCreateDDL();
}

void TfrmTable::actSaveExecute()
{
    if (!actOutputUpdate())
        return;
    TvnSaveDialogRequest request;
    request.FileName = Settings().Option.FileDir + OwnerName() + u'.' + ObjectName() + u".sql"_qs;
    request.DefaultExt = u"sql"_qs;
    request.Filter = u"SQLファイル(*.sql)|*.sql|すべてのファイル(*.*)|*.*"_qs;
    const std::optional<QString> file = PromptSaveFileName(this, request);
    if (!file)
        return;
    QStringList lines;
    GetCreateDDL(lines);
    platform::FileWriter out(*file);
    WriteScript(out.Device(), lines);
    out.Commit();
    ShowMessageBox(u"スクリプトが出力されました。"_qs, MB_OK | MB_ICONINFORMATION);
    Settings().Option.FileDir = QFileInfo(*file).absolutePath() + u'/';
}

void TfrmTable::LoadWindowSettings()
{
    TvnObjectEditor::LoadWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\"_qs + WindowKey()));
    // Without a stored height the tree takes a third (the splitter's stretch).
    m_constHeight = reg.ReadIntegerDef(u"ConstHeight"_qs, 0);
    reg.CloseKey();
}

void TfrmTable::showEvent(QShowEvent *event)
{
    TvnObjectEditor::showEvent(event);
    if (m_constHeight > 0 && spl1->height() > m_constHeight) {
        spl1->setSizes({spl1->height() - m_constHeight, m_constHeight});
        m_constHeight = 0;
    }
}

void TfrmTable::SaveWindowSettings()
{
    TvnObjectEditor::SaveWindowSettings();
    if (ScriptMode != 0)
        return;
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\"_qs + WindowKey()));
    reg.WriteInteger(u"ConstHeight"_qs, pnlConst->height());
    reg.CloseKey();
}

namespace
{

TTableDocWriter &docWriter()
{
    static TTableDocWriter writer;
    return writer;
}

TTableReportClick &reportClick()
{
    static TTableReportClick click;
    return click;
}

} // namespace

void TfrmTable::BuildReportMenu()
{
    std::function<void(const QString &)> click;
    if (reportClick())
        click = [this](const QString &definition) { ReportMenuClick(definition); };
    BuildReportEntries(1, popOutput, click);
}

void TfrmTable::ReportMenuClick(const QString &definition)
{
    if (!definition.isEmpty() && reportClick())
        reportClick()(*this, definition);
}

void SetTableDocWriter(TTableDocWriter writer, TTableReportClick click)
{
    docWriter() = std::move(writer);
    reportClick() = std::move(click);
    RegisterTableEditor();
}

void RegisterTableEditor()
{
    TvnWindowClass table;
    table.ClassName = u"TfrmTable"_qs;
    table.OwnedByConnection = true;
    table.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmTable(connection, args.Owner, args.Name, args.Page, args.RowLimit);
    };
    table.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmTable::CreateScript(connection, args, out);
    };
    if (docWriter())
        table.CreateDocSheet = [](TfrmObject *connection, const QString &definition, const QString &owner,
                                  const QString &name, platform::Worksheet &sheet) {
            TfrmTable::CreateDocSheet(connection, definition, owner, name, sheet, docWriter());
        };
    TvnWindowFactories::Register(table);
    RegisterLogonRecovery(table.ClassName, RecoverTableRecreatesAtLogon);
}

} // namespace vn
