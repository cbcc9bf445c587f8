/*
 * Edits one table constraint (primary key, unique key, foreign key or check) and turns its
 * controls into DDL. createDefinition builds a table-and-type row, a row of state boxes, a stacked
 * page for each type and a storage page. ReadDefinition fills them through the four queries that
 * InitQueries sets up. Values gathers the controls into a TConstValues, which GetCreateDDL,
 * GetAlterDDL and NeedsRecreate render and compare with the snapshot that SaveValues took. A
 * change of state alone becomes ALTER lines, and a change of shape or storage becomes a drop and a
 * create. Dropping a key that other keys reference first drops those keys and keeps their CREATE
 * scripts in m_readd, so they are added again after the key or on restore.
 */
#include "editors/tables/fconst.h"

#include "access/dberrors.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "controls/vngrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/rkeyedit_p.h"
#include "editors/tables/rstorage.h"
#include "editors/tables/vnindexddl.h"
#include "main/fobject.h"
#include "sqltext/vnmemo.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Gives the fourth select item of the state query. On 8.1 and later it is the RELY column. Before
// that it is a blank literal under the same name, so the row still has four fields and the RELY
// box reads as unchecked.
QString by80100(int version)
{
    return version >= 80100 ? u"RELY"_qs : u"' ' RELY"_qs;
}

} // namespace

// Built once on the first call and shared by every constraint editor; the same kind is passed to
// both constructors.
const TvnEditorKind &TfrmConst::ConstKind()
{
    static const TvnEditorKind kind{"vn::TfrmConst", u"CONSTRAINT"_qs, 66, u"CONST"_qs, false, false, false};
    return kind;
}

// Builds the controls but opens no page. CreateScript uses it to write a constraint's script
// without showing a window.
TfrmConst::TfrmConst(TfrmObject *objectWindow, const QString &owner, const QString &name)
    : TvnObjectEditor(objectWindow, ConstKind(), owner, name, true)
{
    createDefinition();
}

// For a new constraint (empty name), the given table and the editor's owner are typed in as the
// table and the referenced schema. m_tableName is kept so that ReadDefinition can restore the
// table text.
TfrmConst::TfrmConst(TfrmObject *objectWindow, const QString &owner, const QString &name,
                     const QString &tableName)
    : TvnObjectEditor(objectWindow, ConstKind(), owner, name, false), m_tableName(tableName)
{
    createDefinition();
    if (name.isEmpty()) {
        cmbTableName->setEditText(tableName);
        cmbRefSchema->setEditText(owner);
    }
    Open(pageDefine);
}

// A copy goes to another schema only when both the target owner and the target name are given.
// Values then moves references to the own schema over to the target owner, and GetCreateDDL writes
// onto the target's table.
void TfrmConst::CreateScript(TfrmObject *objectWindow, const TvnWindowArgs &args, QIODevice &out)
{
    TfrmConst editor(objectWindow, args.Owner, args.Name);
    if (!args.TargetOwner.isEmpty() && !args.TargetName.isEmpty()) {
        editor.m_targetOwner = args.TargetOwner;
        editor.m_targetName = args.TargetName;
    }
    try {
        editor.WriteCreateScript(out, args.TargetOwner, args.TargetName);
    } catch (const db::EAbort &) {
        // The end of every script-mode construction.
    }
}

// The queries are created first because InitQueries sets their SQL. The controls must exist before
// ReadDefinition, Values or any handler touches them.
void TfrmConst::createDefinition()
{
    qryConst = CreateQuery(u"qryConst"_qs);
    qryIndex = CreateQuery(u"qryIndex"_qs);
    qryTabCol = CreateQuery(u"qryTabCol"_qs);
    qryIdxCol = CreateQuery(u"qryIdxCol"_qs);

    auto *page = new QVBoxLayout(tabDefine);
    pnlObj = new QWidget(tabDefine);
    pnlObj->setObjectName(u"pnlObj"_qs);
    auto *obj = new QHBoxLayout(pnlObj);
    obj->setContentsMargins(0, 0, 0, 0);
    cmbTableName = new TvnComboBox(pnlObj);
    cmbTableName->setObjectName(u"cmbTableName"_qs);
    cmbTableName->setEditable(true);
    cmbTableName->setCharCase(TvnComboBox::ecUpperCase);
    cmbTableName->setMinimumWidth(180);
    cmbConstType = new TvnComboBox(pnlObj);
    cmbConstType->setObjectName(u"cmbConstType"_qs);
    // The item index is the constraint type: ConstType returns it and cmbConstTypeChange picks the
    // stack page with it, so this order must match the order of the four stack pages below.
    cmbConstType->addItems({u"PRIMARY KEY"_qs, u"UNIQUE KEY"_qs, u"FOREIGN KEY"_qs, u"CHECK"_qs});
    obj->addWidget(new QLabel(u"テーブル"_qs, pnlObj));
    obj->addWidget(cmbTableName);
    obj->addSpacing(12);
    obj->addWidget(new QLabel(u"タイプ"_qs, pnlObj));
    obj->addWidget(cmbConstType);
    obj->addStretch();
    page->addWidget(pnlObj);

    pnlDefine = new QWidget(tabDefine);
    pnlDefine->setObjectName(u"pnlDefine"_qs);
    auto *states = new QHBoxLayout(pnlDefine);
    states->setContentsMargins(0, 0, 0, 0);
    // Each state box marks the editor as changed when clicked, so a change of state alone is
    // enough to enable compiling.
    auto check = [this, states](const char *name, const QString &text, bool on) {
        auto *b = new TvnCheckBox(text, pnlDefine);
        b->setObjectName(QString::fromLatin1(name));
        b->setChecked(on);
        states->addWidget(b);
        connect(b, &QCheckBox::clicked, this, &TvnObjectEditor::OnChange);
        return b;
    };
    chkEnabled = check("chkEnabled", u"有効"_qs, true);
    chkValidate = check("chkValidate", u"VALIDATE"_qs, true);
    chkDeferrable = check("chkDeferrable", u"DEFERRABLE"_qs, false);
    chkDeferred = check("chkDeferred", u"INITIALLY DEFERRED"_qs, false);
    chkRely = check("chkRely", u"RELY"_qs, false);
    states->addStretch();
    page->addWidget(pnlDefine);
    // Unchecking Enabled also unchecks Validate (see chkEnabledClick), while checking it checks
    // Validate again.
    connect(chkEnabled, &QCheckBox::clicked, this, [this] { chkEnabledClick(); });
    // INITIALLY DEFERRED only applies to a deferrable key. It follows the Deferrable box and
    // starts disabled because Deferrable starts unchecked.
    connect(chkDeferrable, &QCheckBox::toggled, chkDeferred, &QWidget::setEnabled);
    chkDeferred->setEnabled(false);

    pagType = new QStackedWidget(tabDefine);
    pagType->setObjectName(u"pagType"_qs);
    page->addWidget(pagType, 1);
    auto stackPage = [this](const char *name) {
        auto *w = new QWidget;
        w->setObjectName(QString::fromLatin1(name));
        auto *l = new QVBoxLayout(w);
        l->setContentsMargins(0, 4, 0, 0);
        pagType->addWidget(w);
        return w;
    };
    // Same order as the type combo items: primary, unique, foreign, check.
    tabPrimary = stackPage("tabPrimary");
    tabUnique = stackPage("tabUnique");
    tabForeign = stackPage("tabForeign");
    tabCheck = stackPage("tabCheck");

    // Created on the primary page but shared by both key types. cmbConstTypeChange moves it to the
    // unique page when that type is chosen.
    pnlIndex = new QWidget(tabPrimary);
    pnlIndex->setObjectName(u"pnlIndex"_qs);
    auto *keys = new QGridLayout(pnlIndex);
    keys->setContentsMargins(0, 0, 0, 0);
    lstTabCol = new TvnListBox(pnlIndex);
    lstTabCol->setObjectName(u"lstTabCol"_qs);
    lstIdxCol = new TvnListBox(pnlIndex);
    lstIdxCol->setObjectName(u"lstIdxCol"_qs);
    for (TvnListBox *l : {lstTabCol, lstIdxCol}) {
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        // The filter lets ColumnListKey in eventFilter turn keys on these lists into add and
        // remove.
        l->installEventFilter(this);
        connect(l, &QListWidget::itemClicked, this, &TvnObjectEditor::OnChange);
    }
    auto *tolInsDel = new QToolBar(pnlIndex);
    tolInsDel->setObjectName(u"tolInsDel"_qs);
    tolInsDel->setOrientation(Qt::Vertical);
    auto button = [tolInsDel](const char *name, const QString &text) {
        auto *b = new QToolButton(tolInsDel);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        tolInsDel->addWidget(b);
        return b;
    };
    btnInsAll = button("btnInsAll", u"全て追加"_qs);
    btnIns = button("btnIns", u"追加"_qs);
    btnDel = button("btnDel", u"削除"_qs);
    btnDelAll = button("btnDelAll", u"全て削除"_qs);
    keys->addWidget(new QLabel(u"テーブルの列"_qs, pnlIndex), 0, 0);
    keys->addWidget(new QLabel(u"インデックスの列"_qs, pnlIndex), 0, 2);
    keys->addWidget(lstTabCol, 1, 0);
    keys->addWidget(tolInsDel, 1, 1, Qt::AlignVCenter);
    keys->addWidget(lstIdxCol, 1, 2);
    tabPrimary->layout()->addWidget(pnlIndex);

    auto *fk = new QGridLayout;
    static_cast<QVBoxLayout *>(tabForeign->layout())->addLayout(fk);
    auto refBox = [this](const char *name) {
        auto *c = new TvnComboBox(tabForeign);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setCharCase(TvnComboBox::ecUpperCase);
        c->setMinimumWidth(150);
        // The filter on the combo and on its line edit lets focus-out reload the referenced
        // columns and lets a mouse press refill the drop list from the server.
        c->installEventFilter(this);
        if (c->lineEdit())
            c->lineEdit()->installEventFilter(this);
        connect(c, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
        // Choosing an item reloads the referenced key's columns into the grid.
        connect(c, &QComboBox::activated, this, [this] { Guarded([this] { refKeyChange(); }); });
        return c;
    };
    cmbRefSchema = refBox("cmbRefSchema");
    cmbRefTable = refBox("cmbRefTable");
    cmbRefIndex = refBox("cmbRefIndex");
    fk->addWidget(new QLabel(u"スキーマ"_qs, tabForeign), 0, 0);
    fk->addWidget(cmbRefSchema, 0, 1);
    fk->addWidget(new QLabel(u"テーブル"_qs, tabForeign), 1, 0);
    fk->addWidget(cmbRefTable, 1, 1);
    fk->addWidget(new QLabel(u"インデックス"_qs, tabForeign), 2, 0);
    fk->addWidget(cmbRefIndex, 2, 1);
    rdoDeleteAction = new QGroupBox(u"親の削除時のアクション"_qs, tabForeign);
    rdoDeleteAction->setObjectName(u"rdoDeleteAction"_qs);
    grpDeleteAction = new QButtonGroup(rdoDeleteAction);
    auto *actions = new QVBoxLayout(rdoDeleteAction);
    // The ids 0 to 2 are the delete actions. DeleteActionOfRule turns a read rule into one of
    // them, and Values reads the checked id back.
    int id = 0;
    for (const QString &text :
         {u"連鎖(CASCADE)"_qs, u"NULL(SET NULL)"_qs, u"何もしない(NO ACTION)"_qs}) {
        auto *r = new TvnRadioButton(text, rdoDeleteAction);
        r->setObjectName(u"rdoDeleteAction"_qs + QString::number(id));
        grpDeleteAction->addButton(r, id++);
        actions->addWidget(r);
    }
    grpDeleteAction->button(0)->setChecked(true);
    connect(grpDeleteAction, &QButtonGroup::idClicked, this, &TvnObjectEditor::OnChange);
    fk->addWidget(rdoDeleteAction, 0, 2, 3, 1);
    fk->setColumnStretch(3, 1);
    // Row 0 holds the headers. Column 0 lists the referenced key's columns as read, and column 1
    // takes this table's matching column. It starts as the header plus one empty data row.
    grdForeign = new TvnStringGrid(tabForeign);
    grdForeign->setObjectName(u"grdForeign"_qs);
    grdForeign->SetColCount(2);
    grdForeign->SetRowCount(2);
    grdForeign->SetFixedRows(1);
    grdForeign->SetCells(0, 0, u"参照先項目名"_qs);
    grdForeign->SetCells(1, 0, u"テーブル項目名"_qs);
    grdForeign->SetColWidths(0, 200);
    grdForeign->SetColWidths(1, 200);
    grdForeign->SetGridMode(geAccess);
    grdForeign->SetColumnStyle(1, geDropList);
    // The drop list offers the table's columns as lstTabCol shows them at that moment, so it is
    // empty until the table's columns are loaded.
    grdForeign->SetGetPickListItems([this](int, int, QStringList &items) {
        for (int i = 0; i < lstTabCol->count(); ++i)
            items << lstTabCol->item(i)->text();
    });
    // m_loading keeps programmatic fills by ReadDefinition and fillRefColumns from marking the
    // editor as changed.
    connect(grdForeign, &QTableWidget::cellChanged, this, [this] {
        if (!m_loading)
            OnChange();
    });
    tabForeign->layout()->addWidget(grdForeign);

    txtCheck = new TvnMemo(tabCheck);
    txtCheck->setObjectName(u"txtCheck"_qs);
    tabCheck->layout()->addWidget(txtCheck);
    connect(txtCheck, &QsciScintilla::textChanged, this, [this] {
        if (!m_loading)
            OnChange();
    });

    // The storage page goes last. cmbConstTypeChange shows it only for the two key types.
    fraStorage = TfraStorage::AddPage(pagObject, pagObject->count(), tabStorage);

    connect(btnInsAll, &QToolButton::clicked, this, [this] { Guarded([this] { btnInsAllClick(); }); });
    connect(btnIns, &QToolButton::clicked, this, [this] { Guarded([this] { btnInsClick(); }); });
    connect(btnDel, &QToolButton::clicked, this, [this] { Guarded([this] { btnDelClick(); }); });
    connect(btnDelAll, &QToolButton::clicked, this, [this] { Guarded([this] { btnDelAllClick(); }); });
    // Double-clicking a table column adds it to the key, and double-clicking a key column removes
    // it.
    connect(lstTabCol, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { btnInsClick(); }); });
    connect(lstIdxCol, &QListWidget::itemDoubleClicked, this, [this] { Guarded([this] { btnDelClick(); }); });
    connect(cmbConstType, &QComboBox::activated, this, [this] { Guarded([this] { cmbConstTypeChange(); }); });
    connect(cmbTableName, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
    cmbTableName->installEventFilter(this);
    if (cmbTableName->lineEdit())
        cmbTableName->lineEdit()->installEventFilter(this);
}

// Without an object window the version counts as 0 and the non-DBA view is used. qryIndex selects
// in the column order that IndexRowToStorage reads. qryIdxCol serves both this key's columns and a
// referenced key's columns (field 1 table, field 2 column).
void TfrmConst::InitQueries()
{
    TfrmObject *w = ObjectWindow();
    const int v = w ? w->ServerVersion : 0;
    qryConst->SetSQLText(u"SELECT TABLE_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, R_OWNER, "
                         "R_CONSTRAINT_NAME, DELETE_RULE, STATUS FROM ALL_CONSTRAINTS WHERE OWNER = "
                         ":OWNER AND CONSTRAINT_NAME = :CONST"_qs);
    qryIndex->SetSQLText(u"SELECT "_qs + KeyIndexRowSelectList(v) + u"FROM "_qs + KeyIndexView(w && w->IsDBA) +
                         u" WHERE OWNER = :OWNER AND INDEX_NAME = :NAME"_qs);
    qryTabCol->SetSQLText(u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND "
                          "TABLE_NAME = :NAME ORDER BY COLUMN_ID"_qs);
    qryIdxCol->SetSQLText(u"SELECT OWNER, TABLE_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER "
                          "= :OWNER AND CONSTRAINT_NAME = :NAME ORDER BY POSITION"_qs);
}

void TfrmConst::ReadDefinition()
{
    m_loading = true;
    // The guard clears m_loading on every way out, an exception included, so later edits mark the
    // editor as changed again.
    struct Done
    {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_loading};
    TfrmObject *w = ObjectWindow();
    const int version = w ? w->ServerVersion : 0;
    // A new constraint opened without a table keeps whatever was typed. Otherwise the table text
    // is reset to the one the editor was opened for.
    if (!m_tableName.isEmpty() || !IsNew())
        cmbTableName->setEditText(m_tableName);
    lstTabCol->clear();
    lstIdxCol->clear();
    // The states beyond enabled came with 8.0, RELY with 8.1.
    for (TvnCheckBox *b : {chkValidate, chkDeferrable, chkDeferred})
        b->setVisible(version >= 80000);
    chkRely->setVisible(version >= 80100);
    if (!IsNew()) {
        // The row is read into locals and the query closed before any other query runs.
        access::TvnOraQuery &q = OpenDefinition(*qryConst);
        auto f = [&q](int i) { return q.Fields()[i]->AsString(); };
        const QString table = f(0), type = f(1), condition = f(2), rOwner = f(3), rName = f(4),
                      rule = f(5), status = f(6);
        q.Close();
        cmbTableName->setEditText(table);
        fraStorage->LoadStorage(OwnerName(), ObjectName());
        int item = ctPrimary;
        // The dictionary's type letter picks the page: C check, U unique, P primary, R foreign.
        // Any other letter falls back to the primary page.
        if (type == u"C"_qs) {
            txtCheck->setText(condition);
            item = ctCheck;
        } else if (type == u"U"_qs || type == u"P"_qs) {
            item = type == u"U"_qs ? ctUnique : ctPrimary;
            // A key's index has the key's name. Its row, when found, is converted from column 0
            // into the storage frame's values before the details are loaded.
            access::TvnOraQuery *i =
                &internal::OpenWith(*qryIndex, {OwnerName(), ObjectName()});
            if (!i->Eof()) {
                QStringList row;
                for (int c = 0; c < i->Fields().Count(); ++c)
                    row << i->Fields()[c]->AsString();
                TStorageValues v = fraStorage->Values();
                IndexRowToStorage(row, 0, v);
                fraStorage->ShowValues(v);
            }
            i->Close();
            fraStorage->LoadStorageDetails();
        } else if (type == u"R"_qs) {
            item = ctForeign;
            // The referenced owner and constraint name fill the reference. fillRefColumns with
            // setTable also fills the referenced table and the referenced columns.
            cmbRefSchema->setEditText(rOwner);
            cmbRefIndex->setEditText(rName);
            grpDeleteAction->button(DeleteActionOfRule(rule))->setChecked(true);
            fillRefColumns(rOwner, rName, true);
            access::TvnOraQuery *c = w->OpenQueryParams(
                u"SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER AND TABLE_NAME = "
                ":NAME AND CONSTRAINT_NAME = :CONST ORDER BY POSITION"_qs,
                {OwnerName(), table, ObjectName()});
            // Data rows start at 1 under the header. This constraint's own columns go into column
            // 1 in position order, and any beyond the rows the referenced key made are skipped.
            for (int row = 1; !c->Eof(); c->Next(), ++row)
                if (row < grdForeign->RowCount())
                    grdForeign->SetCells(1, row, c->Fields()[0]->AsString());
            c->Close();
            grdForeign->SetCurrentCell(1, 1);
        }
        cmbConstType->setCurrentIndex(item);
        chkEnabled->setChecked(status == u"ENABLED"_qs);
        chkValidate->setChecked(status == u"ENABLED"_qs);
        // From 8.0 the separate state columns override the values guessed from STATUS above.
        if (version >= 80000) {
            access::TvnOraQuery *s = w->OpenQueryParams(
                u"SELECT VALIDATED, DEFERRABLE, DEFERRED, "_qs +
                    by80100(version) +
                    u" FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER AND CONSTRAINT_NAME = :CONST"_qs,
                {OwnerName(), ObjectName()});
            if (!s->Eof()) {
                chkValidate->setChecked(s->Fields()[0]->AsString() == u"VALIDATED"_qs);
                chkDeferrable->setChecked(s->Fields()[1]->AsString() == u"DEFERRABLE"_qs);
                chkDeferred->setChecked(s->Fields()[2]->AsString() == u"DEFERRED"_qs);
                chkRely->setChecked(s->Fields()[3]->AsString() == u"RELY"_qs);
            }
            s->Close();
        }
        chkDeferred->setEnabled(chkDeferrable->isChecked());
        {
            // The page is switched while m_loading is still set, so cmbConstTypeChange does not
            // reload the column lists here; the call below does that once.
            const QSignalBlocker block(cmbConstType);
            cmbConstTypeChange();
        }
    } else {
        fraStorage->LoadStorage(OwnerName(), ObjectName());
        cmbConstTypeChange();
    }
    // Comes last so that, for an existing key, the emptied key list is refilled from the
    // constraint's columns as well.
    LoadTableColumns();
}

// Saves and restores m_loading so that a call from ReadDefinition leaves the flag set. The grid is
// reset to the header plus one empty row, then grows by one row per referenced column, with this
// table's column left blank.
void TfrmConst::fillRefColumns(const QString &owner, const QString &constraint, bool setTable)
{
    const bool loading = m_loading;
    m_loading = true;
    grdForeign->SetRowCount(2);
    grdForeign->SetCells(0, 1, QString());
    grdForeign->SetCells(1, 1, QString());
    // Example: a referenced key with 3 columns leaves row at 4, so there are rows 0 to 3. With no
    // columns, row stays 1, giving only the header when loaded and 2 when chosen.
    int row = 1;
    access::TvnOraQuery *q = &internal::OpenWith(*qryIdxCol, {owner, constraint});
    for (; !q->Eof(); q->Next(), ++row) {
        grdForeign->SetRowCount(row + 1);
        grdForeign->SetCells(0, row, q->Fields()[2]->AsString());
        grdForeign->SetCells(1, row, QString());
        if (setTable)
            cmbRefTable->setEditText(q->Fields()[1]->AsString());
    }
    q->Close();
    // A loaded key without columns leaves no data row; a chosen one one
    // empty row to fill.
    grdForeign->SetRowCount(setTable ? row : std::max(row, 2));
    grdForeign->SetCurrentCell(1, 1);
    m_loading = loading;
}

int TfrmConst::ConstType() const
{
    // With nothing selected the index is -1, which is clamped to 0, the primary key.
    return std::max(0, cmbConstType->currentIndex());
}

TConstValues TfrmConst::Values() const
{
    TConstValues v;
    v.Type = ConstType();
    for (int i = 0; i < lstIdxCol->count(); ++i)
        v.Columns << lstIdxCol->item(i)->text();
    v.Check = txtCheck->text();
    const QString refSchema = cmbRefSchema->currentText().trimmed();
    // In a copy to another owner, a reference to the editor's own schema moves to the target owner
    // with the table. Otherwise QualifiedOwnerIf combines the typed schema with the editor's
    // owner.
    v.RefTable = (!m_targetOwner.isEmpty() && refSchema == OwnerName()
                      ? QualifiedOwner(m_targetOwner)
                      : QualifiedOwnerIf(refSchema, OwnerName())) +
                 QuoteIdentifier(cmbRefTable->currentText().trimmed());
    // Only rows whose referenced column is filled become pairs; this table's column may still be
    // empty.
    for (int row = 1; row < grdForeign->RowCount(); ++row)
        if (!grdForeign->Cells(0, row).isEmpty())
            v.Pairs << qMakePair(grdForeign->Cells(0, row), grdForeign->Cells(1, row));
    // No checked action gives -1, which is clamped to 0, the first action.
    v.DeleteAction = std::max(0, grpDeleteAction->checkedId());
    v.Enabled = chkEnabled->isChecked();
    // The boxes a release does not know stay hidden and write nothing.
    v.Validated = chkValidate->isHidden() ? v.Enabled : chkValidate->isChecked();
    v.Deferrable = !chkDeferrable->isHidden() && chkDeferrable->isChecked();
    v.InitiallyDeferred = v.Deferrable && chkDeferred->isChecked();
    v.Rely = !chkRely->isHidden() && chkRely->isChecked();
    return v;
}

bool TfrmConst::usingIndex() const
{
    // In script mode the script settings decide whether a key writes its index storage. In the
    // editor it is written only for an existing key and when the ShowStorageSource option is on.
    if (ScriptMode == 1)
        return ScriptWritesUsingIndex();
    return Settings().Option.ShowStorageSource && !IsNew();
}

void TfrmConst::GetCreateDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    const TConstValues v = Values();
    QStringList storage;
    const bool key = v.Type == ctPrimary || v.Type == ctUnique;
    // A key whose index compresses its keys keeps that, whatever the
    // settings leave out of its storage.
    const QString compress = fraStorage->Values().KeyCompress;
    // A key gets the full storage clause when usingIndex holds. Otherwise it gets only the
    // compression, if its index has one.
    if (key && usingIndex())
        fraStorage->GetStorageDDL(storage);
    else if (key && !compress.isEmpty())
        storage << compress;
    // A copy for another schema goes on that schema's table of the name.
    const bool copy = !m_targetOwner.isEmpty();
    // The flag passed here is true exactly when one of the two branches above put lines into
    // storage.
    lines << ConstCreateLines(QualifiedOwner(copy ? m_targetOwner : OwnerName()) +
                                  QuoteIdentifier(cmbTableName->currentText().trimmed()),
                              copy ? m_targetName : ObjectName(), v, key && (usingIndex() || !compress.isEmpty()),
                              storage);
    // The foreign keys dropped with the key come back after it.
    lines << m_readd;
    // Cleared after use so that a second CREATE does not add the referencing keys again.
    m_readd.clear();
}

QString TfrmConst::DropStatement() const
{
    // The first of the drop lines is the statement that drops this key itself.
    return ConstDropLines(OwnerName(), cmbTableName->currentText().trimmed(), ObjectName()).first();
}

bool TfrmConst::ObjectExists(const QString &owner, const QString &name)
{
    // Looks the name up among the owner's constraints in ALL_CONSTRAINTS.
    return AnyRow(u"SELECT COUNT(*) FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER AND CONSTRAINT_NAME = :NAME"_qs,
                  {owner, name});
}

void TfrmConst::GetDropDDL(QStringList &lines)
{
    // Emptied first, so m_readd holds only the keys found by this drop.
    m_readd.clear();
    TfrmObject *w = ObjectWindow();
    // A key that foreign keys reference cannot go before them: they are
    // dropped first and added again, as the server holds them now, after
    // the key.
    if (w && (ConstType() == ctPrimary || ConstType() == ctUnique)) {
        QList<QStringList> refs;
        // All referencing rows are collected and the query closed before any drop lines or scripts
        // are made. The order by owner, table and name keeps the output stable.
        access::TvnOraQuery *q = w->OpenQueryParams(
            u"SELECT OWNER, TABLE_NAME, CONSTRAINT_NAME FROM ALL_CONSTRAINTS WHERE R_OWNER = :OWNER "
            "AND R_CONSTRAINT_NAME = :NAME AND CONSTRAINT_TYPE = 'R' ORDER BY 1, 2, 3"_qs,
            {OwnerName(), ObjectName()});
        for (; !q->Eof(); q->Next())
            refs << QStringList{q->Fields()[0]->AsString(), q->Fields()[1]->AsString(),
                                q->Fields()[2]->AsString()};
        q->Close();
        for (const QStringList &r : refs) {
            lines << ConstDropLines(r[0], r[1], r[2]);
            // Each referencing key's CREATE script, read from the server under its own owner and
            // name, is held for after the key is created again.
            m_readd << w->ScriptToRun(66, r[0], r[2], r[0], r[2]);
        }
    }
    lines << ConstDropLines(OwnerName(), cmbTableName->currentText().trimmed(), ObjectName());
}

void TfrmConst::SaveValues()
{
    // The snapshot that NeedsRecreate and GetAlterDDL compare the controls against.
    m_loadedValues = Values();
    m_loadedStorage.clear();
    fraStorage->GetStorageDDL(m_loadedStorage);
}

bool TfrmConst::NeedsRecreate() const
{
    // Only the shape needs the drop: states change in place.
    if (IsNew() || ScriptMode == 1 || !ConstSameShape(m_loadedValues, Values()))
        return true;
    QStringList storage;
    fraStorage->GetStorageDDL(storage);
    return storage != m_loadedStorage;
}

void TfrmConst::GetAlterDDL(QStringList &lines)
{
    // Turns the difference between the loaded states and the current ones into ALTER lines on the
    // key's table.
    lines << ConstStateLines(OwnerName(), cmbTableName->currentText().trimmed(), ObjectName(), m_loadedValues,
                             Values());
}

QString TfrmConst::IdentityQuery() const
{
    // No object id: the drop's place in the run tells the key as it was
    // from the one made again.
    return {};
}

QString TfrmConst::StateQuery() const
{
    // The states the ALTER of a state change is worked out from, and the
    // table the key was read on: one made again is another key.
    TfrmObject *w = ObjectWindow();
    const int version = w ? w->ServerVersion : 0;
    // Joins STATUS, then VALIDATED, DEFERRABLE and DEFERRED from 8.0, then RELY from 8.1, and
    // finally the table's object id, all separated by spaces into one string. :1 and :2 take the
    // owner and the constraint name.
    return u"SELECT C.STATUS || ' ' || "_qs +
           (version >= 80000 ? u"C.VALIDATED || ' ' || C.DEFERRABLE || ' ' || C.DEFERRED || ' ' || "_qs : QString()) +
           (version >= 80100 ? u"C.RELY || ' ' || "_qs : QString()) +
           u"TO_CHAR(O.OBJECT_ID) FROM ALL_CONSTRAINTS C, ALL_OBJECTS O WHERE C.OWNER = :1 AND C.CONSTRAINT_NAME = "
           ":2 AND O.OWNER = C.OWNER AND O.OBJECT_NAME = C.TABLE_NAME AND O.OBJECT_TYPE = 'TABLE'"_qs;
}

QStringList TfrmConst::RestoreLines()
{
    // The key as it was, then the other tables' keys dropped before it.
    return TvnObjectEditor::RestoreLines() + m_readd;
}

QStringList TfrmConst::RepairLines()
{
    // Cut short before the key's drop, the other tables' keys dropped
    // first come back.
    return NeedsRecreate() ? m_readd : QStringList();
}

void TfrmConst::CheckValues()
{
    // The checks run in order: the table first, then the three reference fields for a foreign key,
    // then the key columns. Storage is checked only for the key types, the ones that show the
    // storage page.
    const int type = ConstType();
    if (cmbTableName->IsEmpty())
        Refuse(u"テーブルを設定して下さい。"_qs, cmbTableName);
    if (type == ctForeign) {
        if (cmbRefSchema->IsEmpty())
            Refuse(u"スキーマを設定して下さい。"_qs, cmbRefSchema);
        if (cmbRefTable->IsEmpty())
            Refuse(u"親テーブルを設定して下さい。"_qs, cmbRefTable);
        if (cmbRefIndex->IsEmpty())
            Refuse(u"インデックスを設定して下さい。"_qs, cmbRefIndex);
    }
    if ((type == ctPrimary || type == ctUnique) && lstIdxCol->count() == 0)
        Refuse(u"列を指定して下さい。"_qs, lstTabCol);
    if (type == ctPrimary || type == ctUnique)
        fraStorage->CheckInput();
}

void TfrmConst::Compile(QObject *sender)
{
    // From the storage page, compiling runs as though the definition page were active; from any
    // other page it runs as is.
    if (!IsPageActive(tabStorage)) {
        TvnObjectEditor::Compile(sender);
        return;
    }
    internal::RunAsPage(pagObject, tabDefine, [&] { TvnObjectEditor::Compile(sender); });
}

void TfrmConst::KindChangedIsNew()
{
    // The table and the type are editable only while the constraint is new.
    pnlObj->setEnabled(IsNew());
}

void TfrmConst::cmbConstTypeChange()
{
    const int type = ConstType();
    QWidget *pages[] = {tabPrimary, tabUnique, tabForeign, tabCheck};
    // ConstType is never negative, and the combo holds only four items, so it stays inside the
    // four pages.
    pagType->setCurrentWidget(pages[type]);
    const bool key = type == ctPrimary || type == ctUnique;
    if (key) {
        // The single key panel is moved onto whichever key page is shown, since a widget sits in
        // one layout at a time.
        pages[type]->layout()->addWidget(pnlIndex);
        pnlIndex->show();
        // Outside loading, switching type reloads the table's columns and the key's columns from
        // the server.
        if (!m_loading) {
            LoadTableColumns();
            LoadConstraintColumns();
        }
    }
    pagObject->setTabVisible(pagObject->indexOf(tabStorage), key);
    OnChange();
}

void TfrmConst::LoadTableColumns()
{
    // Records the table shown so that eventFilter reloads only when the typed table differs. The
    // list is empty when the window, the owner or the table is missing.
    m_shownTable = cmbTableName->currentText().trimmed();
    lstTabCol->clear();
    TfrmObject *w = ObjectWindow();
    if (!w || OwnerName().isEmpty() || m_shownTable.isEmpty())
        return;
    access::TvnOraQuery *q = &internal::OpenWith(*qryTabCol, {OwnerName(), m_shownTable});
    for (; !q->Eof(); q->Next())
        lstTabCol->addItem(q->Fields()[0]->AsString());
    q->Close();
    // An existing key whose column list is still empty gets its columns here.
    if (!IsNew() && (ConstType() == ctPrimary || ConstType() == ctUnique) && lstIdxCol->count() == 0)
        LoadConstraintColumns();
}

void TfrmConst::LoadConstraintColumns()
{
    lstIdxCol->clear();
    TfrmObject *w = ObjectWindow();
    // A new constraint has no columns on the server, so the list stays empty for the user to fill.
    if (!w || IsNew())
        return;
    access::TvnOraQuery *q = &internal::OpenWith(*qryIdxCol, {OwnerName(), ObjectName()});
    for (; !q->Eof(); q->Next())
        lstIdxCol->addItem(q->Fields()[2]->AsString());
    q->Close();
}

void TfrmConst::refKeyChange()
{
    // Both the schema and the referenced key name are needed to look its columns up. The
    // referenced table is not passed, so the typed table is kept (setTable false).
    if (cmbRefSchema->IsEmpty() || cmbRefIndex->IsEmpty())
        return;
    fillRefColumns(cmbRefSchema->currentText().trimmed(), cmbRefIndex->currentText().trimmed(), false);
    OnChange();
}

void TfrmConst::chkEnabledClick()
{
    // Disabling a key without dropping its check on the existing rows
    // (DISABLE VALIDATE) would make the table read-only.
    chkValidate->setChecked(chkEnabled->isChecked());
}

void TfrmConst::btnInsAllClick()
{
    // AddColumns reports whether anything moved, and only then is the editor marked as changed;
    // true adds every column.
    if (internal::AddColumns(lstTabCol, lstIdxCol, true))
        OnChange();
}

void TfrmConst::btnInsClick()
{
    if (internal::AddColumns(lstTabCol, lstIdxCol))
        OnChange();
}

void TfrmConst::btnDelClick()
{
    if (internal::RemoveColumns(lstIdxCol))
        OnChange();
}

void TfrmConst::btnDelAllClick()
{
    // Clearing always marks the editor as changed, even when the list was already empty.
    lstIdxCol->clear();
    OnChange();
}

bool TfrmConst::eventFilter(QObject *watched, QEvent *event)
{
    // Add and remove keys on the two column lists are handled and consumed first.
    if (internal::ColumnListKey(
            watched, event, lstTabCol, lstIdxCol, [this] { Guarded([this] { btnInsClick(); }); },
            [this] { Guarded([this] { btnDelClick(); }); }))
        return true;
    auto is = [watched](TvnComboBox *c) { return watched == c || watched == c->lineEdit(); };
    if (event->type() == QEvent::FocusOut) {
        // Leaving the table box reloads both column lists only when the text changed from the
        // shown table and an owner and a table are set.
        if (is(cmbTableName) && cmbTableName->currentText().trimmed() != m_shownTable &&
            !OwnerName().isEmpty() && !cmbTableName->IsEmpty())
            Guarded([this] {
                LoadTableColumns();
                LoadConstraintColumns();
            });
        if (is(cmbRefSchema) || is(cmbRefTable) || is(cmbRefIndex))
            Guarded([this] { refKeyChange(); });
    }
    // Drop lists are filled from the server on each mouse press. fill keeps the typed text and
    // blocks signals, so refilling does not mark the editor as changed.
    if (event->type() == QEvent::MouseButtonPress && ObjectWindow()) {
        TfrmObject *w = ObjectWindow();
        auto fill = [](TvnComboBox *box, const QStringList &items) {
            const QString text = box->currentText();
            const QSignalBlocker block(box);
            box->clear();
            box->addItems(items);
            box->setEditText(text);
        };
        QStringList items;
        Guarded([&] {
            if (watched == cmbRefSchema) {
                w->GetUserList(items, false);
                fill(cmbRefSchema, items);
            } else if (watched == cmbTableName || watched == cmbRefTable) {
                // The own table's list uses the editor's owner; the referenced table's list uses
                // the schema as typed.
                const QString owner = watched == cmbTableName ? OwnerName() : cmbRefSchema->currentText();
                w->GetObjectNameList(items, owner, u"TABLE"_qs);
                fill(static_cast<TvnComboBox *>(watched), items);
            } else if (watched == cmbRefIndex) {
                access::TvnOraQuery *q = w->OpenQueryParams(
                    u"SELECT INDEX_NAME FROM ALL_INDEXES WHERE TABLE_OWNER = :OWNER AND TABLE_NAME = "
                    ":NAME"_qs,
                    {cmbRefSchema->currentText().trimmed(), cmbRefTable->currentText().trimmed()});
                for (; !q->Eof(); q->Next())
                    items << q->Fields()[0]->AsString();
                q->Close();
                fill(cmbRefIndex, items);
            }
        });
    }
    // Everything not consumed above, focus and mouse events included, still reaches the base
    // filter.
    return TvnObjectEditor::eventFilter(watched, event);
}

void RegisterConstraintEditor()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmConst"_qs;
    c.OwnedByConnection = true;
    // Interactive windows open through the four-argument constructor with the table name passed
    // in; scripts go through CreateScript.
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmConst(connection, args.Owner, args.Name, args.TableName);
    };
    c.WriteScript = [](TfrmObject *connection, const TvnWindowArgs &args, QIODevice &out) {
        TfrmConst::CreateScript(connection, args, out);
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
