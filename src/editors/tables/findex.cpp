#include "editors/tables/findex.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vnsubui.h"
#include "controls/fprint.h"
#include "controls/vnstdctl.h"
#include "editors/tables/fconst.h"
#include "editors/tables/rkeyedit_p.h"
#include "editors/tables/rstorage.h"
#include "editors/tables/vndependddl.h"
#include "editors/tables/vnfragment.h"
#include "controls/vngrid.h"
#include "main/fobject.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

QString listText(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items.join(u'\n');
}

} // namespace

const TvnEditorKind &TfrmIndex::IndexKind()
{
    static const TvnEditorKind kind{"vn::TfrmIndex", u"INDEX"_qs, 46, u"INDEX"_qs, true, false, false};
    return kind;
}

TfrmIndex::TfrmIndex(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, IndexKind(), owner, name, true)
{
    createDefinition();
}

TfrmIndex::TfrmIndex(TfrmObject *objectWindow, const QString &owner, const QString &name,
                     int startPage, const QString &tableName)
    : TvnObjectEditor(objectWindow, IndexKind(), owner, name, false), m_tableName(tableName)
{
    createDefinition();
    Open(startPage == pageSource ? pageSource : pageDefine);
}

void TfrmIndex::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmIndex editor(objectWindow, args.Owner, args.Name);
    if (!args.TargetOwner.isEmpty() && !args.TargetName.isEmpty()) {
        editor.m_targetOwner = args.TargetOwner;
        editor.m_targetTable = args.TableName;
    }
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

void TfrmIndex::createDefinition()
{
    qryIndex = CreateQuery(u"qryIndex"_qs);
    qryTabCol = CreateQuery(u"qryTabCol"_qs);
    qryIdxCol = CreateQuery(u"qryIdxCol"_qs);
    qryIdxExp = CreateQuery(u"qryIdxExp"_qs);
    mnuObject->setTitle(u"INDEX(&O)"_qs);

    actOutput = AddKindAction("actOutput", u"出力(&P)"_qs, u"CREATE文を出力します。"_qs, 36);
    auto *popOutput = new QMenu(this);
    popOutput->setObjectName(u"popOutput"_qs);
    actPrint = new QAction(u"印刷(&P)"_qs, this);
    actPrint->setObjectName(u"actPrint"_qs);
    actSave = new QAction(u"ファイル保存(&S)"_qs, this);
    actSave->setObjectName(u"actSave"_qs);
    popOutput->addAction(actPrint);
    popOutput->addAction(actSave);
    actOutput->setMenu(popOutput);
    if (auto *b = qobject_cast<QToolButton *>(tolCmd->widgetForAction(actOutput)))
        b->setPopupMode(QToolButton::InstantPopup);
    connect(actPrint, &QAction::triggered, this, [this] { Guarded([this] { actPrintExecute(); }); });
    connect(actSave, &QAction::triggered, this, [this] { Guarded([this] { actSaveExecute(); }); });

    auto *page = new QVBoxLayout(tabDefine);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    page->addLayout(grid);
    auto combo = [this](const char *name, bool editable) {
        auto *c = new TvnComboBox(tabDefine);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        if (editable)
            c->setCharCase(TvnComboBox::ecUpperCase);
        c->setMaxVisibleItems(20);
        c->setMinimumWidth(160);
        return c;
    };
    cmbTableOwner = combo("cmbTableOwner", true);
    cmbTableName = combo("cmbTableName", true);
    cmbIndexType = combo("cmbIndexType", false);
    lblTableName = new QLabel(u"テーブル"_qs, tabDefine);
    lblTableName->setObjectName(u"lblTableName"_qs);
    auto *lblOwner = new QLabel(u"所有者"_qs, tabDefine);
    auto *lblType = new QLabel(u"タイプ"_qs, tabDefine);
    grid->addWidget(lblOwner, 0, 0);
    grid->addWidget(cmbTableOwner, 0, 1);
    grid->addWidget(lblTableName, 0, 2);
    grid->addWidget(cmbTableName, 0, 3);
    grid->addWidget(lblType, 1, 0);
    grid->addWidget(cmbIndexType, 1, 1);
    auto *checks = new QHBoxLayout;
    auto check = [this, checks](const char *name, const QString &text) {
        auto *b = new TvnCheckBox(text, tabDefine);
        b->setObjectName(QString::fromLatin1(name));
        checks->addWidget(b);
        connect(b, &QCheckBox::clicked, this, [this, b] {
            if (b == chkUnique && b->isChecked())
                chkBitmap->setChecked(false);
            if (b == chkBitmap && b->isChecked())
                chkUnique->setChecked(false);
            OnChange();
        });
        return b;
    };
    chkUnique = check("chkUnique", u"重複不可"_qs);
    chkBitmap = check("chkBitmap", u"ビットマップ"_qs);
    chkReverse = check("chkReverse", u"逆キー"_qs);
    chkVisibility = check("chkVisibility", u"可視"_qs);
    chkVisibility->setChecked(true);
    chkVisibility->setVisible(false);
    checks->addStretch();
    grid->addLayout(checks, 1, 2, 1, 2);
    grid->setColumnStretch(3, 1);

    pagIndexType = new QStackedWidget(tabDefine);
    pagIndexType->setObjectName(u"pagIndexType"_qs);
    page->addWidget(pagIndexType, 1);
    tabNormal = new QWidget;
    tabNormal->setObjectName(u"tabNormal"_qs);
    auto *normal = new QGridLayout(tabNormal);
    normal->setContentsMargins(0, 6, 0, 0);
    lstTabCol = new TvnListBox(tabNormal);
    lstTabCol->setObjectName(u"lstTabCol"_qs);
    lstIdxCol = new TvnListBox(tabNormal);
    lstIdxCol->setObjectName(u"lstIdxCol"_qs);
    for (TvnListBox *l : {lstTabCol, lstIdxCol}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->installEventFilter(this);
    }
    auto *tolInsDel = new QToolBar(tabNormal);
    tolInsDel->setObjectName(u"tolInsDel"_qs);
    tolInsDel->setOrientation(Qt::Vertical);
    tolInsDel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnIns = new QToolButton(tolInsDel);
    btnIns->setObjectName(u"btnIns"_qs);
    btnIns->setText(u"追加"_qs);
    btnDel = new QToolButton(tolInsDel);
    btnDel->setObjectName(u"btnDel"_qs);
    btnDel->setText(u"削除"_qs);
    tolInsDel->addWidget(btnIns);
    tolInsDel->addWidget(btnDel);
    normal->addWidget(new QLabel(u"テーブルの列"_qs, tabNormal), 0, 0);
    normal->addWidget(new QLabel(u"インデックスの列"_qs, tabNormal), 0, 2);
    normal->addWidget(lstTabCol, 1, 0);
    normal->addWidget(tolInsDel, 1, 1, Qt::AlignVCenter);
    normal->addWidget(lstIdxCol, 1, 2);
    tabCluster = new QWidget;
    tabCluster->setObjectName(u"tabCluster"_qs);
    tabFunc = new QWidget;
    tabFunc->setObjectName(u"tabFunc"_qs);
    auto *func = new QVBoxLayout(tabFunc);
    func->setContentsMargins(0, 6, 0, 0);
    txtFunc = new TvnMemo(tabFunc);
    txtFunc->setObjectName(u"txtFunc"_qs);
    func->addWidget(txtFunc);
    pagIndexType->addWidget(tabNormal);
    pagIndexType->addWidget(tabCluster);
    pagIndexType->addWidget(tabFunc);

    fraStorage = TfraStorage::AddPage(pagObject, pagObject->indexOf(tabSource), tabStorage);
    createFragmentation();

    connect(btnIns, &QToolButton::clicked, this, [this] { Guarded([this] { btnInsClick(); }); });
    connect(btnDel, &QToolButton::clicked, this, [this] { Guarded([this] { btnDelClick(); }); });
    connect(lstTabCol, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { btnInsClick(); }); });
    connect(lstIdxCol, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { btnDelClick(); }); });
    connect(cmbIndexType, &QComboBox::activated, this, [this] { Guarded([this] { cmbIndexTypeSelect(); }); });
    for (TvnComboBox *c : {cmbTableOwner, cmbTableName}) {
        connect(c, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
        connect(c, &QComboBox::activated, this, [this] { Guarded([this] { tableBoxExit(); }); });
        c->installEventFilter(this);
        if (c->lineEdit())
            c->lineEdit()->installEventFilter(this);
    }
    connect(txtFunc, &QsciScintilla::textChanged, this, [this] {
        if (!m_loading)
            OnChange();
    });
}

bool TfrmIndex::visibilityKnown() const
{
    return ObjectWindow() && ObjectWindow()->ServerVersion >= 110000;
}

void TfrmIndex::InitQueries()
{
    TfrmObject *w = ObjectWindow();
    const int v = w ? w->ServerVersion : 0;
    qryIndex->SetSQLText(IndexRowQuery(v, w && w->IsDBA));
    qryTabCol->SetSQLText(u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND "
                          "TABLE_NAME = :NAME ORDER BY COLUMN_ID"_qs);
    qryIdxCol->SetSQLText(IndexColumnQuery());
    qryIdxExp->SetSQLText(IndexExpressionQuery());
}

void TfrmIndex::ReadDefinition()
{
    m_loading = true;
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_loading};
    {
        const QSignalBlocker block(cmbIndexType);
        cmbIndexType->clear();
        cmbIndexType->addItem(u"テーブル索引"_qs, int(itTable));
        cmbIndexType->addItem(u"クラスタ索引"_qs, int(itCluster));
        cmbIndexType->addItem(u"ファンクション索引"_qs, int(itFunction));
        cmbIndexType->setCurrentIndex(0);
    }
    for (TvnCheckBox *b : {chkUnique, chkBitmap, chkReverse})
        b->setChecked(false);
    chkVisibility->setChecked(true);
    m_indexType.clear();
    m_parameters.clear();
    cmbTableOwner->setEditText(OwnerName());
    cmbTableName->setEditText(m_tableName);
    lstIdxCol->clear();
    txtFunc->setText(QString());
    m_loadState.clear();
    if (IsNew()) {
        tableBoxExit();
    } else {
        // Read before what it describes: a change between shows at the
        // compile as a change.
        if (ScriptMode == 0)
            m_loadState = ReadLoadState(loadAspects(), ConnectionReader(ObjectWindow()), OwnerName(), ObjectName());
        access::TvnOraQuery &q = OpenDefinition(*qryIndex);
        auto f = [&q](int i) { return q.Fields()[i]->AsString().trimmed(); };
        const int type = IndexTypeOfRow(f(1), f(2));
        cmbIndexType->setCurrentIndex(type);
        chkUnique->setChecked(f(0) == u"UNIQUE"_qs);
        chkBitmap->setChecked(f(2).contains(u"BITMAP"_qs));
        chkReverse->setChecked(f(2).contains(u"/REV"_qs));
        cmbTableOwner->setEditText(f(3));
        cmbTableName->setEditText(f(4));
        QStringList row;
        for (int i = 0; i < q.Fields().Count(); ++i)
            row << q.Fields()[i]->AsString();
        chkVisibility->setChecked(f(21) != u"INVISIBLE"_qs);
        m_indexType = f(23).isEmpty() ? QString() : QualifiedOwnerIf(f(22), OwnerName()) + QuoteIdentifier(f(23));
        m_parameters = q.Fields()[24]->AsString();
        q.Close();
        fraStorage->LoadStorage(OwnerName(), ObjectName());
        TStorageValues loaded = fraStorage->Values();
        IndexRowToStorage(row, 5, loaded);
        fraStorage->ShowValues(loaded);
        fraStorage->LoadStorageDetails();
        measureFragmentation();
        LoadTableColumns();
        if (type == itTable) {
            access::TvnOraQuery *c =
                &internal::OpenWith(*qryIdxCol, {OwnerName(), ObjectName()});
            for (; !c->Eof(); c->Next())
                lstIdxCol->addItem(c->Fields()[0]->AsString());
            c->Close();
        } else if (type == itFunction) {
            QStringList columns;
            access::TvnOraQuery *c =
                &internal::OpenWith(*qryIdxCol, {OwnerName(), ObjectName()});
            for (; !c->Eof(); c->Next())
                columns << c->Fields()[0]->AsString();
            c->Close();
            QStringList lines;
            for (const QString &col : columns) {
                QString expression, descend;
                if (col.contains(u"SYS_NC"_qs)) {
                    access::TvnOraQuery *e = &internal::OpenWith(*qryIdxExp, {OwnerName(), ObjectName(), col});
                    if (!e->Eof()) {
                        expression = e->Fields()[0]->AsString();
                        descend = e->Fields()[1]->AsString();
                    }
                    e->Close();
                }
                const QString line = IndexExpressionLine(col, expression, descend);
                if (!line.isEmpty())
                    lines << line;
            }
            txtFunc->setText(lines.join(u'\n'));
        }
    }
    if (IsNew())
        fraStorage->LoadStorage(OwnerName(), ObjectName());
    chkVisibility->setVisible(visibilityKnown());
    applyType(false);
}

void TfrmIndex::SaveValues()
{
    cmbIndexType->SaveValue();
    for (TvnCheckBox *b : {chkUnique, chkBitmap, chkReverse, chkVisibility})
        b->SaveValue();
    cmbTableOwner->SaveValue();
    cmbTableName->SaveValue();
    fraStorage->SaveOriginal();
    m_savedColumns = listText(lstIdxCol);
    m_savedFunc = txtFunc->text();
}

int TfrmIndex::GetIndexType() const
{
    const int i = cmbIndexType->currentIndex();
    return i < 0 ? itTable : cmbIndexType->itemData(i).toInt();
}

TIndexValues TfrmIndex::Values() const
{
    TIndexValues v;
    v.Type = GetIndexType();
    v.Unique = chkUnique->isChecked();
    v.Bitmap = chkBitmap->isChecked();
    v.Reverse = chkReverse->isChecked();
    v.Visible = chkVisibility->isChecked();
    v.TableOwner = cmbTableOwner->currentText().trimmed();
    v.TableName = cmbTableName->currentText().trimmed();
    for (int i = 0; i < lstIdxCol->count(); ++i)
        v.Columns << lstIdxCol->item(i)->text();
    v.Expressions = txtFunc->text();
    // Kept as loaded: the window offers no way to choose one.
    if (v.Type == itFunction) {
        v.IndexType = m_indexType;
        v.Parameters = m_parameters;
    }
    return v;
}

QString TfrmIndex::rebuildTablespace() const
{
    const TStorageValues now = fraStorage->Values();
    const TStorageValues &was = fraStorage->Model().Original;
    if (StorageTypeCode(now.StorageType) != StorageType::Default ||
        StorageTypeCode(was.StorageType) != StorageType::Default || IsBlankValue(now.Attrs.Tablespace) ||
        now.Attrs.Tablespace == was.Attrs.Tablespace)
        return {};
    return now.Attrs.Tablespace.trimmed();
}

bool TfrmIndex::NeedsRecreate() const
{
    if (IsNew() || ScriptMode == 1 || IsPageActive(tabSource) || cmbIndexType->IsChanged() ||
        chkUnique->IsChanged() || chkBitmap->IsChanged() || cmbTableOwner->IsChanged() ||
        cmbTableName->IsChanged() || listText(lstIdxCol) != m_savedColumns || txtFunc->text() != m_savedFunc)
        return true;
    // Another tablespace and the key order are a rebuild of the index where
    // it stands; whatever else of the storage changed needs a new one.
    TStorageValues now = fraStorage->Values();
    if (!rebuildTablespace().isEmpty())
        now.Attrs.Tablespace = fraStorage->Model().Original.Attrs.Tablespace;
    return StorageNeedsRecreate(now, fraStorage->Model().Original);
}

void TfrmIndex::GetCreateDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    const TIndexValues v = Values();
    // Named before the storage clauses: during a table's re-creation they
    // take the editor out of script mode, and with it the copy's name.
    const QString name = CreateName();
    // A new index is made with the server's defaults.
    QStringList storage;
    if (!IsNew())
        fraStorage->GetStorageDDL(storage);
    // A copy for another schema is made on that schema's table of the name.
    const QString tableOwner =
        !m_targetOwner.isEmpty() && v.TableOwner == OwnerName()
            ? QualifiedOwner(m_targetOwner)
            : QualifiedOwnerIf(v.TableOwner, OwnerName());
    const QString table = m_targetTable.isEmpty() ? v.TableName : m_targetTable;
    lines << IndexCreateLines(name, tableOwner + QuoteIdentifier(table),
                              v, storage, visibilityKnown());
}

void TfrmIndex::GetAlterDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    QStringList clauses;
    fraStorage->GetAlterStorageDDL(clauses);
    const QString name = QuoteIdentifier(OwnerName()) + u'.' + QuoteIdentifier(ObjectName());
    const QString tablespace = rebuildTablespace();
    if (!tablespace.isEmpty() || chkReverse->IsChanged()) {
        QString rebuild = u"ALTER INDEX "_qs + name + u" REBUILD"_qs;
        if (!tablespace.isEmpty())
            rebuild += u" TABLESPACE "_qs + QuoteIdentifier(tablespace);
        if (chkReverse->IsChanged())
            rebuild += chkReverse->isChecked() ? u" REVERSE"_qs : u" NOREVERSE"_qs;
        lines << rebuild << u"/"_qs;
    }
    lines << IndexAlterLines(name, clauses, visibilityKnown(), chkVisibility->isChecked());
    fraStorage->GetPartitionAlterDDL(lines);
}

void TfrmIndex::CheckValues()
{
    if (!IsPageActive(tabDefine) || m_fromStorage)
        return;
    if (cmbTableName->IsEmpty())
        Refuse(lblTableName->text() + u"名を入力して下さい。"_qs, cmbTableName);
    const int type = GetIndexType();
    if (type == itTable && lstIdxCol->count() == 0)
        Refuse(u"インデックス列を指定して下さい。"_qs, lstTabCol);
    if (type == itFunction && TrimBlanks(txtFunc->text()).isEmpty())
        Refuse(u"式列を指定して下さい。"_qs, txtFunc);
}

QList<TLoadAspect> TfrmIndex::loadAspects() const
{
    return IndexLoadAspects(WindowVersionSelect(ObjectWindow()));
}

void TfrmIndex::Compile(QObject *sender)
{
    ExitActiveControl();
    // What the statements are worked out from is the index as loaded.
    if (!IsNew()) {
        CheckLoadedState();
        RefuseIfChangedSinceLoad(*this, u"索引 "_qs + QuoteQualified(OwnerName(), ObjectName()), loadAspects(),
                                 m_loadState);
    }
    internal::CompileWithStorage(pagObject, tabDefine, tabStorage, fraStorage, m_fromStorage,
                                 [&] { TvnObjectEditor::Compile(sender); });
}

void TfrmIndex::KindChangedIsNew()
{
    UpdateActions();
}

void TfrmIndex::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    if (!actOutput)
        return;
    const bool out = !IsNew() && !Changed();
    for (QAction *a : {actOutput, actPrint, actSave})
        a->setEnabled(out);
}

void TfrmIndex::applyType(bool select)
{
    const int type = GetIndexType();
    if (select && (type == itCluster || lblTableName->text() == u"クラスタ"_qs))
        cmbTableName->setEditText(QString());
    if (type == itTable) {
        lblTableName->setText(u"テーブル"_qs);
        pagIndexType->setCurrentWidget(tabNormal);
    } else if (type == itCluster) {
        lblTableName->setText(u"クラスタ"_qs);
        pagIndexType->setCurrentWidget(tabCluster);
    } else {
        pagIndexType->setCurrentWidget(tabFunc);
    }
    for (TvnCheckBox *b : {chkUnique, chkBitmap, chkReverse})
        b->setEnabled(type != itCluster);
}

void TfrmIndex::cmbIndexTypeSelect()
{
    applyType(true);
    fillTableNames();
    OnChange();
}

void TfrmIndex::fillTableNames()
{
    TfrmObject *w = ObjectWindow();
    const QString owner = cmbTableOwner->currentText().trimmed();
    if (!w || owner.isEmpty())
        return;
    QStringList names;
    w->GetObjectNameList(names, owner,
                         GetIndexType() == itCluster ? u"CLUSTER"_qs : u"TABLE"_qs);
    const QString text = cmbTableName->currentText();
    const QSignalBlocker block(cmbTableName);
    cmbTableName->clear();
    cmbTableName->addItems(names);
    cmbTableName->setEditText(text);
}

void TfrmIndex::tableBoxExit()
{
    const QString owner = cmbTableOwner->currentText().trimmed();
    const QString table = cmbTableName->currentText().trimmed();
    if (owner.isEmpty() || table.isEmpty())
        return;
    if (owner == m_shownOwner && table == m_shownTable)
        return;
    LoadTableColumns();
    fraStorage->LoadLocalPartitions();
}

void TfrmIndex::LoadTableColumns()
{
    m_shownOwner = cmbTableOwner->currentText().trimmed();
    m_shownTable = cmbTableName->currentText().trimmed();
    lstTabCol->clear();
    if (ObjectWindow()) {
        access::TvnOraQuery *q = &internal::OpenWith(*qryTabCol, {m_shownOwner, m_shownTable});
        for (; !q->Eof(); q->Next())
            lstTabCol->addItem(q->Fields()[0]->AsString());
        q->Close();
    }
    lstIdxCol->clear();
}

void TfrmIndex::btnInsClick()
{
    if (internal::AddColumns(lstTabCol, lstIdxCol))
        OnChange();
}

void TfrmIndex::btnDelClick()
{
    if (internal::RemoveColumns(lstIdxCol))
        OnChange();
}

bool TfrmIndex::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == pnlFragmentation && event->type() == QEvent::Resize)
        placeFragmentationBar();
    if (internal::ColumnListKey(
            watched, event, lstTabCol, lstIdxCol, [this] { Guarded([this] { btnInsClick(); }); },
            [this] { Guarded([this] { btnDelClick(); }); }))
        return true;
    const bool tableBox = watched == cmbTableOwner || watched == cmbTableName ||
                          watched == cmbTableOwner->lineEdit() || watched == cmbTableName->lineEdit();
    if (tableBox && event->type() == QEvent::FocusOut)
        Guarded([this] { tableBoxExit(); });
    // The lists are read when they are about to drop down.
    if (tableBox && event->type() == QEvent::MouseButtonPress) {
        if (watched == cmbTableOwner && cmbTableOwner->count() == 0 && ObjectWindow()) {
            QStringList users;
            ObjectWindow()->GetUserList(users, false);
            const QString text = cmbTableOwner->currentText();
            const QSignalBlocker block(cmbTableOwner);
            cmbTableOwner->addItems(users);
            cmbTableOwner->setEditText(text);
        } else if (watched == cmbTableName) {
            Guarded([this] { fillTableNames(); });
        }
    }
    return TvnObjectEditor::eventFilter(watched, event);
}

void TfrmIndex::SaveScript(const QString &fileName)
{
    QStringList lines;
    GetCreateDDL(lines);
    WriteLinesTo(fileName, lines);
}

void TfrmIndex::actPrintExecute()
{
    PrintCreateDDL();
}

void TfrmIndex::actSaveExecute()
{
    QStringList lines;
    GetCreateDDL(lines);
    SaveLinesAs(lines);
}

void TfrmIndex::createFragmentation()
{
    // The figure sits on the frame's default page, the rebuild of the
    // partitions on its storage type strip.
    lblFragmentation2 = new QLabel(u"断片化状態"_qs, fraStorage->tabDefault);
    lblFragmentation2->setObjectName(u"lblFragmentation2"_qs);
    pnlFragmentation = new QFrame(fraStorage->tabDefault);
    pnlFragmentation->setObjectName(u"pnlFragmentation"_qs);
    pnlFragmentation->setAutoFillBackground(true);
    QPalette fuchsia = pnlFragmentation->palette();
    fuchsia.setColor(QPalette::Window, QColor(0xFF, 0x00, 0xFF));
    pnlFragmentation->setPalette(fuchsia);
    pnlFragmentation->setFixedHeight(16);
    pnlFragmentation->setMinimumWidth(200);
    pnlFragmentation->installEventFilter(this);
    lblFragmentation = new QLabel(pnlFragmentation);
    lblFragmentation->setObjectName(u"lblFragmentation"_qs);
    lblFragmentation->setAutoFillBackground(true);
    QPalette blue = lblFragmentation->palette();
    blue.setColor(QPalette::Window, Qt::blue);
    lblFragmentation->setPalette(blue);
    lblFragmentation->setGeometry(0, 0, 0, 16);
    auto rebuild = [this](QWidget *parent, const char *name, const QString &text) {
        auto *b = new QToolButton(parent);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, [this] { Guarded([this] { btnRebuildClick(); }); });
        return b;
    };
    btnRebuild = rebuild(fraStorage->tabDefault, "btnRebuild", u"再構築"_qs);
    auto *row = new QHBoxLayout;
    row->addWidget(lblFragmentation2);
    row->addWidget(pnlFragmentation, 1);
    row->addWidget(btnRebuild);
    if (auto *page = qobject_cast<QBoxLayout *>(fraStorage->tabDefault->layout()))
        page->insertLayout(0, row);
    btnRebuild2 = rebuild(fraStorage->pnlStorageType, "btnRebuild2", u"索引の再構築"_qs);
    if (auto *strip = qobject_cast<QBoxLayout *>(fraStorage->pnlStorageType->layout()))
        strip->addWidget(btnRebuild2);
    auto showRebuild2 = [this] {
        btnRebuild2->setVisible(fraStorage->pagStorage->currentWidget() == fraStorage->tabPartition);
    };
    connect(fraStorage->pagStorage, &QStackedWidget::currentChanged, this, showRebuild2);
    showRebuild2();
    for (TvnStringGrid *grid : {fraStorage->grdPartition, fraStorage->grdSubPartition})
        connect(grid, &TvnStringGrid::DrawCell, this,
                [this, grid](QPainter *painter, int col, int row, const QRect &rect) {
                    drawFragmentationCell(grid, painter, col, row, rect);
                });
}

double TfrmIndex::GetFragmentation(const QString &owner, const QString &index,
                                   const QString &subpartition, const QString &partition)
{
    TfrmObject *w = ObjectWindow();
    if (!w)
        return 0;
    w->ExecSQL(FragmentationAnalyze(owner, index, subpartition, partition));
    const bool part = !partition.isEmpty() || !subpartition.isEmpty();
    QStringList binds{owner, index};
    if (part)
        binds << (partition.isEmpty() ? subpartition : partition);
    access::TvnOraQuery *q = w->OpenQueryParams(FragmentationQuery(part), binds);
    double fraction = 0;
    if (!q->Eof()) {
        fraction = FragmentationFraction(q->Fields()[0]->AsString(), q->Fields()[1]->AsString());
        const QString hint = FragmentationHint(fraction);
        pnlFragmentation->setToolTip(hint);
        lblFragmentation->setToolTip(hint);
    }
    q->Close();
    return fraction;
}

void TfrmIndex::measureFragmentation()
{
    for (TvnStringGrid *grid : {fraStorage->grdPartition, fraStorage->grdSubPartition})
        if (grid->ColCount() > figureColumn(grid))
            for (int r = 1; r < grid->RowCount() - 1; ++r)
                measureRow(grid, r);
    if (IsPageActive(tabStorage) && fraStorage->pagStorage->currentWidget() == fraStorage->tabDefault) {
        m_fragmentation = GetFragmentation(OwnerName(), ObjectName(), {}, {});
        placeFragmentationBar();
    }
}

int TfrmIndex::figureColumn(const TvnStringGrid *grid) const
{
    return grid == fraStorage->grdSubPartition ? SubCol::Count : PartCol::Count;
}

void TfrmIndex::measureRow(TvnStringGrid *grid, int row)
{
    const bool sub = grid == fraStorage->grdSubPartition;
    const QString name = grid->Cells(sub ? SubCol::Name : PartCol::Name, row).trimmed();
    if (name.isEmpty())
        return;
    const double f = sub ? GetFragmentation(OwnerName(), ObjectName(), name, {})
                         : GetFragmentation(OwnerName(), ObjectName(), {}, name);
    // The cell carries the figure as text and the percentage as its hint.
    const int col = figureColumn(grid);
    grid->SetCells(col, row, QString::number(f));
    if (QTableWidgetItem *it = grid->item(row - grid->FixedRows(), col - grid->FixedCols()))
        it->setToolTip(FragmentationHint(f));
}

void TfrmIndex::placeFragmentationBar()
{
    lblFragmentation->setGeometry(0, 0,
                                  int(std::lround(m_fragmentation * pnlFragmentation->width())),
                                  pnlFragmentation->height());
}

void TfrmIndex::drawFragmentationCell(TvnStringGrid *grid, QPainter *painter, int col, int row,
                                      const QRect &rect)
{
    if (col != figureColumn(grid) || row < 1 || row >= grid->RowCount() - 1)
        return;
    // The partition grid's bars give way to the subpartitions' while those
    // are shown.
    if (grid == fraStorage->grdPartition && fraStorage->pnlSubPartition->isVisible())
        return;
    bool ok = false;
    double f = grid->Cells(col, row).toDouble(&ok);
    if (!ok)
        f = 0;
    painter->fillRect(rect, QColor(0xFF, 0x00, 0xFF));
    painter->fillRect(QRect(rect.left(), rect.top() + 4, int(rect.width() * f),
                            std::max(0, rect.height() - 8)),
                      Qt::blue);
}

void TfrmIndex::btnRebuildClick()
{
    bool online = false;
    if (ShowCheckMessageBox(u"インデックス再構築を行いますか？"_qs, MB_YESNO | MB_ICONQUESTION,
                            {{u"ONLINEオプション"_qs, &online}}) != IDYES)
        return;
    TvnStringGrid *parts = fraStorage->grdPartition;
    TvnStringGrid *subs = fraStorage->grdSubPartition;
    const TRebuildScope scope = RebuildScope(fraStorage->GetStorageType(), subs->RowCount());
    if (scope == TRebuildScope::Unknown) {
        ShowMessageBox(u"不明な格納方法です。"_qs, MB_OK | MB_ICONWARNING);
        return;
    }
    TfrmObject *w = ObjectWindow();
    try {
        SQLWaitCursor wait;
        // One statement at a time: what was rebuilt before a failure stays
        // rebuilt.
        if (scope == TRebuildScope::Index) {
            for (const QString &sql : RebuildStatements(OwnerName(), ObjectName(), scope, {}, online))
                w->ExecSQL(sql);
        } else {
            TvnStringGrid *grid = scope == TRebuildScope::Subpartitions ? subs : parts;
            const int nameCol = grid == subs ? SubCol::Name : PartCol::Name;
            for (int r = 1; r < grid->RowCount(); ++r) {
                const QString name = grid->Cells(nameCol, r).trimmed();
                if (name.isEmpty())
                    continue;
                for (const QString &sql :
                     RebuildStatements(OwnerName(), ObjectName(), scope, {name}, online))
                    w->ExecSQL(sql);
                measureRow(grid, r);
            }
        }
        m_fragmentation = GetFragmentation(OwnerName(), ObjectName(), {}, {});
        placeFragmentationBar();
        parts->viewport()->update();
        subs->viewport()->update();
    } catch (const db::EAbort &) {
        throw;
    } catch (const std::exception &) {
        ShowMessageBox(u"再構築に失敗しました。"_qs, MB_OK | MB_ICONWARNING);
        throw;
    }
    ShowMessageBox(u"再構築が完了しました。"_qs, MB_OK | MB_ICONINFORMATION);
}

void RegisterIndexEditors()
{
    TvnWindowClass index;
    index.ClassName = u"TfrmIndex"_qs;
    index.OwnedByConnection = true;
    index.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmIndex(connection, args.Owner, args.Name, args.Page, args.TableName);
    };
    index.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmIndex::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(index);
    RegisterConstraintEditor();
}

} // namespace vn
