#include "editors/tables/fcluster.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/rkeyedit_p.h"
#include "editors/tables/rstorage.h"
#include "editors/tables/vntableddl.h"
#include "main/fobject.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vn
{

namespace
{

enum { colName = 0, colType = 1, colLength = 2, colCount = 3 };

} // namespace

const TvnEditorKind &TfrmCluster::ClusterKind()
{
    static const TvnEditorKind kind{"vn::TfrmCluster", u"CLUSTER"_qs, 59, u"CLUSTER"_qs, true,
                                    false, false};
    return kind;
}

TfrmCluster::TfrmCluster(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, ClusterKind(), owner, name, true)
{
    createDefinition();
}

TfrmCluster::TfrmCluster(TfrmObject *objectWindow, const QString &owner, const QString &name,
                         int startPage)
    : TvnObjectEditor(objectWindow, ClusterKind(), owner, name, false)
{
    createDefinition();
    const bool define = startPage == pageDefine || startPage == pageData;
    Open(define ? pageDefine : startPage == pageSource ? pageSource : pageDefine);
    if (!define && startPage != pageSource)
        pagObject->setCurrentWidget(tabStorage);
}

void TfrmCluster::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args,
                               QIODevice &out)
{
    TfrmCluster editor(objectWindow, args.Owner, args.Name);
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmCluster::createDefinition()
{
    qryCluster = CreateQuery(u"qryCluster"_qs);
    qryHash = CreateQuery(u"qryHash"_qs);
    qryColumn = CreateQuery(u"qryColumn"_qs);
    qryTable = CreateQuery(u"qryTable"_qs);
    actDelete->disconnect(this);
    connect(actDelete, &QAction::triggered, this,
            [this] { Guarded([this] { actClusterDeleteExecute(); }); });

    auto *page = new QVBoxLayout(tabDefine);
    auto *keys = new QHBoxLayout;
    page->addLayout(keys, 1);
    grdColumn = new TvnStringGrid(tabDefine);
    grdColumn->setObjectName(u"grdColumn"_qs);
    grdColumn->SetColCount(colCount);
    grdColumn->SetFixedCols(0);
    grdColumn->SetFixedRows(1);
    grdColumn->SetRowCount(2);
    grdColumn->SetDefaultRowHeight(18);
    grdColumn->SetHeader({u"クラスタキー列名"_qs, u"型"_qs, u"長さ"_qs});
    grdColumn->SetColWidths(colName, 294);
    grdColumn->SetColWidths(colType, 100);
    grdColumn->SetColWidths(colLength, 100);
    grdColumn->SetColumnStyle(colType, gePickList);
    grdColumn->SetGridMode(geAccess);
    grdColumn->SetGetPickListItems([this](int col, int, QStringList &items) {
        if (col != colType)
            return;
        if (m_dataTypes.isEmpty() && ObjectWindow())
            ObjectWindow()->GetDataTypeList(m_dataTypes, ClusterKind().Kind);
        items = m_dataTypes;
    });
    connect(grdColumn, &TvnStringGrid::SelectCell, this, &TfrmCluster::grdColumnSelectCell);
    connect(grdColumn, &TvnStringGrid::ShowEditor, this, &TfrmCluster::grdColumnShowEditor);
    connect(grdColumn, &TvnStringGrid::EditTextSet, this,
            [this](int col, int row, const QString &value) {
                Guarded([&] { grdColumnSetEditText(col, row, value); });
            });
    keys->addWidget(grdColumn, 1);
    auto *tolField = new QToolBar(tabDefine);
    tolField->setObjectName(u"tolField"_qs);
    tolField->setOrientation(Qt::Vertical);
    tolField->setIconSize(QSize(16, 16));
    auto tool = [tolField](const char *name, const QString &hint, int image) {
        auto *b = new QToolButton(tolField);
        b->setObjectName(QString::fromLatin1(name));
        b->setIcon(MainImage(image));
        b->setToolTip(hint);
        tolField->addWidget(b);
        return b;
    };
    btnIns = tool("btnIns", u"列の追加"_qs, 39);
    btnDel = tool("btnDel", u"列の削除"_qs, 40);
    connect(btnIns, &QToolButton::clicked, this, [this] { Guarded([this] { btnInsClick(); }); });
    connect(btnDel, &QToolButton::clicked, this, [this] { Guarded([this] { btnDelClick(); }); });
    keys->addWidget(tolField);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    page->addLayout(grid);
    rdoIndex = new TvnRadioButton(u"索引"_qs, tabDefine);
    rdoIndex->setObjectName(u"rdoIndex"_qs);
    rdoIndex->setChecked(true);
    rdoHash = new TvnRadioButton(u"ハッシュ"_qs, tabDefine);
    rdoHash->setObjectName(u"rdoHash"_qs);
    auto *types = new QButtonGroup(this);
    types->addButton(rdoIndex);
    types->addButton(rdoHash);
    for (TvnRadioButton *r : {rdoIndex, rdoHash})
        connect(r, &QRadioButton::clicked, this, &TfrmCluster::rdoTypeClick);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(rdoIndex);
    typeRow->addWidget(rdoHash);
    typeRow->addStretch();
    grid->addWidget(new QLabel(u"タイプ"_qs, tabDefine), 0, 0);
    grid->addLayout(typeRow, 0, 1);

    txtHashKey = new TvnNumEdit(tabDefine);
    txtHashKey->setObjectName(u"txtHashKey"_qs);
    lblHashKey = new QLabel(u"ハッシュキー値"_qs, tabDefine);
    txtHashis = new TvnStrEdit(tabDefine);
    txtHashis->setObjectName(u"txtHashis"_qs);
    lblHashis = new QLabel(u"ハッシュ関数"_qs, tabDefine);
    internal::KeepUpperCase(txtHashis);
    grid->addWidget(lblHashKey, 1, 0);
    grid->addWidget(txtHashKey, 1, 1);
    grid->addWidget(lblHashis, 2, 0);
    grid->addWidget(txtHashis, 2, 1, 1, 3);

    txtSize = new TvnNumEdit(tabDefine);
    txtSize->setObjectName(u"txtSize"_qs);
    cmbSize = new TvnComboBox(tabDefine);
    cmbSize->setObjectName(u"cmbSize"_qs);
    cmbSize->addItems({u"MB"_qs, u"KB"_qs, u"B"_qs});
    cmbSize->setCurrentIndex(1);
    chkCache = new TvnCheckBox(u"キャッシュ"_qs, tabDefine);
    chkCache->setObjectName(u"chkCache"_qs);
    for (TvnNumEdit *e : {txtHashKey, txtSize})
        e->setMaximumWidth(120);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(txtSize);
    sizeRow->addWidget(cmbSize);
    sizeRow->addSpacing(16);
    sizeRow->addWidget(chkCache);
    sizeRow->addStretch();
    grid->addWidget(new QLabel(u"サイズ"_qs, tabDefine), 3, 0);
    grid->addLayout(sizeRow, 3, 1, 1, 3);
    grid->setColumnStretch(3, 1);
    for (TvnStrEdit *e : {static_cast<TvnStrEdit *>(txtHashKey), txtHashis,
                          static_cast<TvnStrEdit *>(txtSize)})
        connect(e, &TvnStrEdit::changed, this, &TvnObjectEditor::OnChange);
    connect(cmbSize, &QComboBox::activated, this, &TvnObjectEditor::OnChange);
    connect(chkCache, &QCheckBox::clicked, this, &TvnObjectEditor::OnChange);
    enableHash();

    fraStorage = TfraStorage::AddPage(pagObject, pagObject->indexOf(tabSource) + 1, tabStorage);

    tabTable = new QWidget;
    tabTable->setObjectName(u"tabTable"_qs);
    auto *tables = new QVBoxLayout(tabTable);
    tables->setContentsMargins(0, 0, 0, 0);
    lstTable = new QTreeWidget(tabTable);
    lstTable->setObjectName(u"lstTable"_qs);
    lstTable->setRootIsDecorated(false);
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstTable->setHeaderLabels({u"テーブル名"_qs, u"テーブル列名"_qs, u"クラスタ列名"_qs});
    lstTable->setColumnWidth(0, 200);
    lstTable->setColumnWidth(1, 120);
    lstTable->setColumnWidth(2, 100);
    tables->addWidget(lstTable);
    pagObject->insertTab(pagObject->indexOf(tabStorage) + 1, tabTable, u"テーブル"_qs);
}

void TfrmCluster::InitQueries()
{
    TfrmObject *w = ObjectWindow();
    auto by = [w](int from, const QString &now, const QString &before) {
        return w ? w->SelectByVersion(from, now, before) : now;
    };
    qryCluster->SetSQLText(
        u"SELECT CLUSTER_TYPE, HASHKEYS, KEY_SIZE, CACHE, PCT_FREE, PCT_USED, INI_TRANS, "
        "MAX_TRANS, TABLESPACE_NAME, INITIAL_EXTENT, NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS, "
        "PCT_INCREASE, FREELISTS, FREELIST_GROUPS, "_qs +
        by(80000, u"BUFFER_POOL "_qs, u"' ' BUFFER_POOL "_qs) +
        u"FROM ALL_CLUSTERS WHERE OWNER = :OWNER AND CLUSTER_NAME = :NAME"_qs);
    qryHash->SetSQLText(u"SELECT HASH_EXPRESSION FROM ALL_CLUSTER_HASH_EXPRESSIONS WHERE OWNER = "
                        ":OWNER AND CLUSTER_NAME = :NAME"_qs);
    qryColumn->SetSQLText(u"SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, "
                          "DATA_SCALE, "_qs +
                          by(90000, u"CHAR_LENGTH, CHAR_USED "_qs,
                             u"DATA_LENGTH, 'B' CHAR_USED "_qs) +
                          u"FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME "
                          "ORDER BY COLUMN_ID"_qs);
    // The cluster's own tables: a DBA reads every schema's; others know
    // the key columns of their own clusters only.
    qryTable->SetSQLText(
        w && w->IsDBA
            ? u"SELECT TABLE_NAME, TAB_COLUMN_NAME, CLU_COLUMN_NAME FROM DBA_CLU_COLUMNS WHERE "
              "OWNER = :OWNER AND CLUSTER_NAME = :NAME"_qs
            : u"SELECT TABLE_NAME, TAB_COLUMN_NAME, CLU_COLUMN_NAME FROM USER_CLU_COLUMNS WHERE "
              "USER = :OWNER AND CLUSTER_NAME = :NAME"_qs);
}

void TfrmCluster::ReadDefinition()
{
    fraStorage->LoadStorage(OwnerName(), ObjectName());
    if (!IsNew()) {
        access::TvnOraQuery &q = OpenDefinition(*qryCluster);
        QStringList row;
        for (int i = 0; i < q.Fields().Count(); ++i)
            row << q.Fields()[i]->AsString().trimmed();
        q.Close();
        const bool hash = row[0] == u"HASH"_qs;
        rdoHash->setChecked(hash);
        rdoIndex->setChecked(!hash);
        txtHashKey->clear();
        txtHashis->clear();
        if (hash) {
            txtHashKey->setText(row[1]);
            access::TvnOraQuery &h = internal::OpenWith(*qryHash, {OwnerName(), ObjectName()});
            if (!h.Eof())
                txtHashis->setText(h.Fields()[0]->AsString());
            h.Close();
        }
        QString size;
        int unit = -1;
        SetSizeWithUnit(row[2], size, unit);
        txtSize->setText(size);
        cmbSize->setCurrentIndex(unit);
        chkCache->setChecked(row[3] == u"Y"_qs);
        TStorageValues v = fraStorage->Values();
        v.Attrs = SegmentAttrsFromRow({row[8], row[4], row[5], row[6], row[7], row[9], row[10],
                                       row[11], row[12], row[13], row[14], row[15], row[16]});
        fraStorage->ShowValues(v);
        fraStorage->LoadStorageDetails();

        grdColumn->ClearCells();
        grdColumn->SetCurrentCell(colName, 1);
        QList<QStringList> keys;
        access::TvnOraQuery &c = internal::OpenWith(*qryColumn, {OwnerName(), ObjectName()});
        for (; !c.Eof(); c.Next()) {
            auto f = [&c](int i) { return c.Fields()[i]->AsString(); };
            keys.push_back({f(0), f(1), FormatColumnSize(f(1), f(2), f(3), f(4), f(5), f(6))});
        }
        c.Close();
        grdColumn->SetRowCount(int(keys.size()) + 2);
        for (int r = 0; r < keys.size(); ++r)
            grdColumn->SetRows(r + 1, keys[r]);
        grdColumn->SetRows(grdColumn->RowCount() - 1, QStringList(colCount));
    }
    for (int r = 1; r < grdColumn->RowCount(); ++r)
        applyCellRules(r);
    enableHash();
}

void TfrmCluster::SaveValues()
{
    for (TvnStrEdit *e : {static_cast<TvnStrEdit *>(txtHashKey), txtHashis,
                          static_cast<TvnStrEdit *>(txtSize)})
        e->SaveValue();
    rdoIndex->SaveValue();
    rdoHash->SaveValue();
    cmbSize->SaveValue();
    chkCache->SaveValue();
    grdColumn->SaveOriginal();
    fraStorage->SaveOriginal();
    m_loaded = Values();
}

TClusterValues TfrmCluster::Values() const
{
    TClusterValues v;
    for (int r = 1; r < grdColumn->RowCount(); ++r)
        v.Keys.push_back({grdColumn->Cells(colName, r), grdColumn->Cells(colType, r),
                          grdColumn->Cells(colLength, r)});
    // The trailing row is no key.
    while (!v.Keys.isEmpty() && v.Keys.last().Name.trimmed().isEmpty() &&
           v.Keys.last().Type.trimmed().isEmpty() && v.Keys.last().Length.trimmed().isEmpty())
        v.Keys.removeLast();
    v.Hash = rdoHash->isChecked();
    v.HashKeys = txtHashKey->text();
    v.HashIs = txtHashis->text();
    v.Size = txtSize->text();
    v.SizeUnit = cmbSize->currentIndex();
    v.Cache = chkCache->isChecked();
    return v;
}

bool TfrmCluster::NeedsRecreate() const
{
    // The server changes neither SIZE nor INITRANS of a hash cluster.
    const bool hashTrans = rdoHash->isChecked() && m_loaded.Hash &&
                           fraStorage->Values().Attrs.TrnInit != fraStorage->Model().Original.Attrs.TrnInit;
    return IsNew() || ScriptMode == 1 || IsPageActive(tabSource) || fraStorage->NeedsRecreate() ||
           ClusterNeedsRecreate(Values(), m_loaded) || hashTrans;
}

void TfrmCluster::GetCreateDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    QStringList storage;
    fraStorage->GetStorageDDL(storage);
    lines << ClusterCreateLines(CreateName(), Values(), storage,
                                ScriptMode == 0 || Settings().ScriptOption.CacheLog);
}

void TfrmCluster::GetAlterDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    QStringList clauses;
    fraStorage->GetAlterStorageDDL(clauses);
    lines << ClusterAlterLines(OwnerName(), ObjectName(), Values(), m_loaded, clauses);
}

void TfrmCluster::GetDropDDL(QStringList &lines)
{
    lines << ClusterDropLines(OwnerName(), ObjectName());
}

void TfrmCluster::CheckValues()
{
    // A cluster goes only with its tables: one that holds tables is not
    // re-created.
    if (!IsNew() && NeedsRecreate() &&
        AnyRow(u"SELECT COUNT(*) FROM ALL_TABLES WHERE OWNER = :OWNER AND CLUSTER_NAME = :NAME"_qs,
               {OwnerName(), ObjectName()}))
        Refuse(u"クラスタにテーブルが格納されているため、この変更はできません。"_qs, nullptr);
    if (!IsPageActive(tabDefine) || m_fromStorage)
        return;
    auto refuse = [this](const QString &text, int col, int row) {
        grdColumn->SetCurrentCell(col, row);
        Refuse(text, grdColumn);
    };
    bool any = false;
    for (int r = 1; r < grdColumn->RowCount(); ++r) {
        const QString name = grdColumn->Cells(colName, r).trimmed();
        const QString type = grdColumn->Cells(colType, r).trimmed();
        const QString length = grdColumn->Cells(colLength, r).trimmed();
        if (name.isEmpty()) {
            if (!type.isEmpty() || !length.isEmpty())
                refuse(u"列の名前を指定して下さい。"_qs, colName, r);
            continue;
        }
        any = true;
        if (type.isEmpty())
            refuse(u"列の型を指定して下さい。"_qs, colType, r);
        if (length.isEmpty() && (type == u"VARCHAR2"_qs || type == u"NVARCHAR2"_qs || type == u"RAW"_qs))
            refuse(u"列の長さを指定して下さい。"_qs, colLength, r);
    }
    if (!any)
        Refuse(u"クラスタキー列を１つ以上指定して下さい。"_qs, grdColumn);
}

QStringList TfrmCluster::clusterIndexLines()
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return {};
    access::TvnOraQuery *q = w->OpenQueryParams(
        u"SELECT OWNER, INDEX_NAME FROM ALL_INDEXES WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = :NAME AND "
        "TABLE_TYPE = 'CLUSTER'"_qs,
        {OwnerName(), ObjectName()});
    const QStringList index =
        q->Eof() ? QStringList() : QStringList{q->Fields()[0]->AsString(), q->Fields()[1]->AsString()};
    q->Close();
    return index.isEmpty() ? QStringList() : WholeScriptToRun(46, index[0], index[1]);
}

QStringList TfrmCluster::RestoreLines()
{
    // The protocol puts KeptLines after the restore too; a cluster made
    // hashed takes no index, so the old one's comes here then.
    const QStringList cluster = TvnObjectEditor::RestoreLines();
    if (cluster.isEmpty() || !Values().Hash)
        return cluster;
    return cluster + clusterIndexLines();
}

QStringList TfrmCluster::KeptLines()
{
    // Made again after the new CREATE while the cluster stays an index
    // cluster; from the source page the text decides, and a hashed one
    // refuses it with the server's error.
    return Values().Hash && !IsPageActive(tabSource) ? QStringList() : clusterIndexLines();
}

void TfrmCluster::Compile(QObject *sender)
{
    ExitActiveControl();
    internal::CompileWithStorage(pagObject, tabDefine, tabStorage, fraStorage, m_fromStorage,
                                 [&] { TvnObjectEditor::Compile(sender); });
}

void TfrmCluster::LoadKindPage()
{
    if (!IsNew() && IsPageActive(tabTable))
        LoadClusterTables();
}

void TfrmCluster::LoadClusterTables()
{
    lstTable->clear();
    // The view has a row per key column: a table of a key of several
    // columns is one row, its columns in key order.
    QHash<QString, QTreeWidgetItem *> tables;
    access::TvnOraQuery &q = internal::OpenWith(*qryTable, {OwnerName(), ObjectName()});
    for (; !q.Eof() && !EscapePressed(); q.Next()) {
        const QString table = q.Fields()[0]->AsString();
        if (QTreeWidgetItem *item = tables.value(table)) {
            item->setText(1, item->text(1) + u", "_qs + q.Fields()[1]->AsString());
            item->setText(2, item->text(2) + u", "_qs + q.Fields()[2]->AsString());
            continue;
        }
        auto *item = new QTreeWidgetItem({table, q.Fields()[1]->AsString(), q.Fields()[2]->AsString()});
        tables.insert(table, item);
        lstTable->addTopLevelItem(item);
    }
    q.Close();
    lstTable->sortItems(0, Qt::AscendingOrder);
}

void TfrmCluster::KindChangedIsNew()
{
    pagObject->setTabVisible(pagObject->indexOf(tabTable), !IsNew());
}

bool TfrmCluster::CellEditable(int col, int row) const
{
    if (col == colType)
        return !grdColumn->Cells(colName, row).trimmed().isEmpty();
    if (col == colLength)
        return TypeTakesSize(grdColumn->Cells(colType, row).trimmed());
    return true;
}

void TfrmCluster::applyCellRules(int row)
{
    if (row < 1 || row >= grdColumn->RowCount())
        return;
    for (int col : {colType, colLength}) {
        QTableWidgetItem *it = grdColumn->item(row - grdColumn->FixedRows(), col);
        if (!it) {
            it = new QTableWidgetItem;
            grdColumn->setItem(row - grdColumn->FixedRows(), col, it);
        }
        const Qt::ItemFlags flags = it->flags();
        it->setFlags(CellEditable(col, row) ? flags | Qt::ItemIsEditable
                                            : flags & ~Qt::ItemIsEditable);
    }
}

void TfrmCluster::grdColumnSelectCell(int col, int row)
{
    applyCellRules(row);
    if (!CellEditable(col, row) && grdColumn->EditorMode())
        grdColumn->SetEditorMode(false);
}

void TfrmCluster::grdColumnShowEditor(int col, TvnInplaceEditor *editor, int row)
{
    Q_UNUSED(row);
    if (col == colLength || UserLowerName || editor->property("upper").toBool())
        return;
    editor->setProperty("upper", true);
    internal::KeepUpperCase(editor);
}

void TfrmCluster::grdColumnSetEditText(int col, int row, const QString &value)
{
    if (col == colType && !TypeTakesSize(value.trimmed()))
        grdColumn->SetCells(colLength, row, QString());
    const int last = grdColumn->RowCount() - 1;
    if (row == last && !value.isEmpty()) {
        grdColumn->SetRowCount(last + 2);
        applyCellRules(last + 1);
    }
    applyCellRules(row);
    SetChanged(Changed() || grdColumn->IsChanged());
    UpdateActions();
}

void TfrmCluster::btnInsClick()
{
    grdColumn->setFocus();
    const int row = std::max(grdColumn->Row(), 1);
    grdColumn->InsertRow(row);
    applyCellRules(row);
}

void TfrmCluster::btnDelClick()
{
    const int row = grdColumn->Row();
    if (row < 1 || row >= grdColumn->RowCount() - 1)
        return;
    grdColumn->DeleteRow(row);
    OnChange();
}

void TfrmCluster::rdoTypeClick()
{
    enableHash();
    OnChange();
}

void TfrmCluster::enableHash()
{
    const bool hash = rdoHash->isChecked();
    for (QWidget *w : {static_cast<QWidget *>(txtHashKey), static_cast<QWidget *>(txtHashis),
                       static_cast<QWidget *>(lblHashKey), static_cast<QWidget *>(lblHashis)})
        w->setEnabled(hash);
}

void TfrmCluster::resizeEvent(QResizeEvent *event)
{
    TvnObjectEditor::resizeEvent(event);
    if (!grdColumn)
        return;
    // The name column takes the room the others leave, never less than its
    // caption needs.
    const QTableWidgetItem *caption = grdColumn->item(0, colName);
    const int least = caption ? grdColumn->fontMetrics().horizontalAdvance(caption->text()) + 8 : 60;
    grdColumn->SetColWidths(colName, std::max(least, grdColumn->viewport()->width() -
                                                         grdColumn->ColWidths(colType) -
                                                         grdColumn->ColWidths(colLength) - 2));
}

void TfrmCluster::actClusterDeleteExecute()
{
    if (IsNew())
        return;
    bool tables = false;
    bool cascade = false;
    if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_qs,
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                            {{u"INCLUDING TABLES オプション"_qs, &tables},
                             {u"CASCADE CONSTRAINTS オプション"_qs, &cascade}}) != IDYES)
        return;
    {
        SQLWaitCursor wait;
        ObjectWindow()->ExecSQL(ClusterDeleteStatement(OwnerName(), ObjectName(), tables, cascade));
    }
    ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
    SetChanged(false);
    actExitExecute();
}

void RegisterClusterEditor()
{
    TvnWindowClass cluster;
    cluster.ClassName = u"TfrmCluster"_qs;
    cluster.OwnedByConnection = true;
    cluster.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmCluster(connection, args.Owner, args.Name, args.Page);
    };
    cluster.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmCluster::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(cluster);
}

} // namespace vn
