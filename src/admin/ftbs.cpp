#include "admin/ftbs.h"

#include "access/odoraQuery.h"
#include "admin/vnadminui.h"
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
#include "main/vnicons.h"

#include <QAction>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

namespace
{

const QString tablespaceExistsQuery =
    u"SELECT COUNT(*) FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = :NAME"_qs;

enum FileColumn { colName, colSize, colIncrement, colMaximum, colUsed, colUsage, colFree, colStatus };

// The usage column: a fuchsia frame over the cell and a blue bar of the used
// thousandths of the file.
class UsageBar : public QStyledItemDelegate
{
public:
    UsageBar(TvnStringGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const int row = index.row() + m_grid->FixedRows();
        if (row < 1 || m_grid->Cells(colName, row).trimmed().isEmpty())
            return;
        const QRect r = option.rect;
        painter->save();
        painter->setPen(Qt::magenta);
        painter->setBrush(Qt::magenta);
        painter->drawRect(QRect(QPoint(r.left(), r.top() + 2), QPoint(r.right(), r.top() + 14)));
        const qint64 value = index.data().toString().toLongLong();
        if (value > 0) {
            painter->setPen(Qt::blue);
            painter->setBrush(Qt::blue);
            const int right = r.left() + int(TbsRound(double(value) * (r.right() - r.left()) / 1000));
            painter->drawRect(QRect(QPoint(r.left(), r.top() + 4), QPoint(right, r.top() + 12)));
        }
        painter->restore();
    }

private:
    TvnStringGrid *m_grid;
};


// A whole number of MB, or of K, M or G with the unit written after it.
bool wholeCell(const QString &cell)
{
    QString t = cell.trimmed();
    if (!t.isEmpty() && QStringLiteral("KMGkmg").contains(t.back()))
        t.chop(1);
    bool ok = false;
    t.toLongLong(&ok);
    return ok;
}

// The kind of a segment type; a rollback segment's is its editor's.
int segmentKind(const QString &type)
{
    return type == u"ROLLBACK"_qs ? 70 : int(ObjectTypeToKind(type));
}

// The codes of an object that is gone already.
const char *const goneCodes[] = {"ORA-00942", "ORA-01418", "ORA-04043", "ORA-04080",
                                 "ORA-02289", "ORA-00943", "ORA-01432", "ORA-01434",
                                 "ORA-12003", "ORA-12002", "ORA-02024"};

} // namespace

const TvnEditorKind &TfrmTBS::EditorKind()
{
    static const TvnEditorKind kind{"vn::TfrmTBS", u"TABLESPACE"_qs, 69, u"TBS"_qs,
                                    true, false, false, false};
    return kind;
}

TfrmTBS::TfrmTBS(TfrmObject *objectWindow, const QString &name)
    : TvnStorageEditor(objectWindow, EditorKind(), name, true, tablespaceExistsQuery)
{
    createDefinition();
}

TfrmTBS::TfrmTBS(TfrmObject *objectWindow, const QString &name, int startPage)
    : TvnStorageEditor(objectWindow, EditorKind(), name, false, tablespaceExistsQuery)
{
    setProperty("HelpContext", 40600);
    createDefinition();
    createListPages();
    Open(startPage);
}

void TfrmTBS::createDefinition()
{
    qryTBS = CreateQuery(u"qryTBS"_qs);
    qryFile = CreateQuery(u"qryFile"_qs);
    qryContents = CreateQuery(u"qryContents"_qs);
    qryFreeSpace = CreateQuery(u"qryFreeSpace"_qs);
    actCoalesce = AddKindAction("actCoalesce", u"結合(&L)"_qs, u"未使用領域を結合"_qs, 39);
    connect(actCoalesce, &QAction::triggered, this,
            [this] { Guarded([this] { actCoalesceExecute(); }); });
    // The drop asks about the contents and their constraints.
    disconnect(actDelete, &QAction::triggered, nullptr, nullptr);
    connect(actDelete, &QAction::triggered, this, [this] {
        Guarded([this] {
            if (IsNew())
                return;
            bool contents = false, cascade = false;
            if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_qs,
                                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                                    {{u"INCLUDING CONTENTS オプション"_qs, &contents},
                                     {u"CASCADE CONSTRAINTS オプション"_qs, &cascade}}) != IDYES)
                return;
            {
                SQLWaitCursor wait;
                ObjectWindow()->ExecSQL(
                    u"DROP TABLESPACE "_qs + QuoteIdentifier(ObjectName()) +
                    (contents ? u" INCLUDING CONTENTS"_qs +
                                    (cascade ? u" CASCADE CONSTRAINTS"_qs : QString())
                              : QString()));
            }
            ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
            SetChanged(false);
            actExitExecute();
        });
    });

    auto *page = new QVBoxLayout(tabDefine);
    page->setContentsMargins(4, 4, 4, 4);
    grdFile = new TvnStringGrid(tabDefine);
    grdFile->setObjectName(u"grdFile"_qs);
    grdFile->SetColCount(8);
    grdFile->SetFixedRows(1);
    grdFile->SetFixedCols(0);
    grdFile->SetHeader({u"名　　前"_qs, u"サイズ(M)"_qs, u"増分(M)"_qs, u"最大(M)"_qs,
                        u"使用済(M)"_qs, u"使用率"_qs, u"未使用(M)"_qs, u"状態"_qs});
    const int widths[] = {140, 60, 60, 60, 60, 60, 60, 70};
    for (int c = 0; c < 8; ++c)
        grdFile->SetColWidths(c, widths[c]);
    grdFile->SetDefaultRowHeight(17);
    grdFile->SetGridMode(geAccess);
    grdFile->setItemDelegateForColumn(colUsage, new UsageBar(grdFile));
    grdFile->setMinimumHeight(120);
    page->addWidget(grdFile, 1);
    connect(grdFile, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        // Names of files already in the tablespace stay; sizes may change.
        const int gridRow = row + grdFile->FixedRows();
        const int firstNew = std::max(1, int(m_loaded.Files.size()));
        const bool editable = (column == colName && gridRow >= firstNew) ||
                              (column >= colSize && column <= colMaximum);
        grdFile->SetEditorMode(false);
        grdFile->setEditTriggers(editable ? QAbstractItemView::AllEditTriggers
                                          : QAbstractItemView::NoEditTriggers);
    });
    connect(grdFile, &TvnStringGrid::EditTextSet, this, [this] {
        const int last = grdFile->RowCount() - 1;
        bool filled = false;
        for (int c = colName; c <= colMaximum; ++c)
            filled = filled || !grdFile->Cells(c, last).isEmpty();
        if (filled)
            grdFile->SetRowCount(last + 2);
        if (grdFile->IsChanged())
            OnChange();
    });

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    page->addLayout(grid);
    auto label = [&](const QString &text, int row, int col) {
        auto *l = new QLabel(text, tabDefine);
        m_labels << l;
        grid->addWidget(l, row, col);
        return l;
    };
    auto units = [this](const char *name) { return UnitBox(name); };
    auto number = [this](const char *name) { return NumberBox(name, 80); };
    auto choice = [&](const char *name, const QStringList &items) {
        auto *c = new TvnComboBox(tabDefine);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        c->setCurrentIndex(-1);
        return c;
    };
    label(u"領域タイプ"_qs, 0, 0)->setObjectName(u"lblType"_qs);
    cmbType = choice("cmbType", {u"永続管理表領域"_qs, u"一時表領域"_qs, u"UNDO表領域"_qs});
    grid->addWidget(cmbType, 0, 1, 1, 2);
    connect(cmbType, qOverload<int>(&QComboBox::activated), this, [this] { cmbTypeChange(); });

    // A size: its label, the number and the unit box.
    auto sized = [&](const QString &text, const char *labelName, const char *numberName,
                     const char *unitName, int row, int col, TvnNumEdit *&numberBox,
                     TvnComboBox *&unitBox) {
        QLabel *l = label(text, row, col);
        if (labelName)
            l->setObjectName(QString::fromLatin1(labelName));
        numberBox = number(numberName);
        unitBox = units(unitName);
        grid->addWidget(numberBox, row, col + 1);
        grid->addWidget(unitBox, row, col + 2);
    };
    sized(u"エクステントサイズ　初期"_qs, nullptr, "txtInit", "cmbInit", 1, 0, txtInit, cmbInit);
    sized(u"追加"_qs, nullptr, "txtNext", "cmbNext", 2, 0, txtNext, cmbNext);
    sized(u"最小エクステントサイズ"_qs, "lblMinimum", "txtMinimum", "cmbMinimum", 3, 0, txtMinimum,
          cmbMinimum);
    label(u"エクステント数　初期"_qs, 4, 0);
    txtMin = number("txtMin");
    grid->addWidget(txtMin, 4, 1);
    label(u"最大"_qs, 5, 0);
    txtMax = number("txtMax");
    grid->addWidget(txtMax, 5, 1);
    label(u"増加率"_qs, 6, 0);
    txtPctInc = number("txtPctInc");
    grid->addWidget(txtPctInc, 6, 1);
    grid->addWidget(new QLabel(u"%"_qs, tabDefine), 6, 2);

    sized(u"ブロックサイズ"_qs, "lblBlockSize", "txtBlockSize", "cmbBlockSize", 0, 4, txtBlockSize,
          cmbBlockSize);
    label(u"エクステント管理方法"_qs, 1, 4)->setObjectName(u"lblExtManagement"_qs);
    cmbExtManagement = choice("cmbExtManagement", {u"ディクショナリ管理"_qs, u"ローカル管理"_qs});
    grid->addWidget(cmbExtManagement, 1, 5, 1, 2);
    connect(cmbExtManagement, qOverload<int>(&QComboBox::activated), this,
            [this] { cmbExtManagementChange(); });
    sized(u"管理サイズ"_qs, "lblLocalSize", "txtLocalSize", "cmbLocalSize", 2, 4, txtLocalSize,
          cmbLocalSize);
    label(u"空き領域管理方法"_qs, 3, 4)->setObjectName(u"lblSegManagement"_qs);
    cmbSegManagement = choice("cmbSegManagement", {u"AUTO"_qs, u"MANUAL"_qs});
    grid->addWidget(cmbSegManagement, 3, 5, 1, 2);
    connect(cmbSegManagement, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);

    chkOnline = new TvnCheckBox(u"オンライン"_qs, tabDefine);
    chkOnline->setObjectName(u"chkOnline"_qs);
    chkLogging = new TvnCheckBox(u"REDOに記録"_qs, tabDefine);
    chkLogging->setObjectName(u"chkLogging"_qs);
    chkReadOnly = new TvnCheckBox(u"読込専用"_qs, tabDefine);
    chkReadOnly->setObjectName(u"chkReadOnly"_qs);
    grid->addWidget(chkOnline, 4, 5, 1, 2);
    grid->addWidget(chkLogging, 5, 5, 1, 2);
    grid->addWidget(chkReadOnly, 6, 5, 1, 2);
    for (TvnCheckBox *c : {chkOnline, chkLogging, chkReadOnly})
        connect(c, &QCheckBox::toggled, this, &TvnObjectEditor::OnChange);
    grid->setColumnMinimumWidth(3, 16);
    grid->setColumnStretch(7, 1);
}

void TfrmTBS::createListPages()
{
    auto list = [this](const char *name, QWidget *page) {
        auto *l = new TvnListView(page);
        l->setObjectName(QString::fromLatin1(name));
        l->setSelectionMode(QAbstractItemView::ExtendedSelection);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->setRootIsDecorated(false);
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(l);
        return l;
    };
    tabContents = new QWidget(pagObject);
    tabContents->setObjectName(u"tabContents"_qs);
    pagObject->addTab(tabContents, u"格納オブジェクト"_qs);
    lstObject = list("lstObject", tabContents);
    lstObject->AddColumn(u"オブジェクト名"_qs, 200);
    lstObject->AddColumn(u"所有者"_qs, 100);
    lstObject->AddColumn(u"タイプ"_qs, 120);
    lstObject->AddColumn(u"サイズ(KB)"_qs, 120, Qt::AlignRight);
    tabFreeSpace = new QWidget(pagObject);
    tabFreeSpace->setObjectName(u"tabFreeSpace"_qs);
    pagObject->addTab(tabFreeSpace, u"空き容量"_qs);
    lstFreeSpace = list("lstFreeSpace", tabFreeSpace);
    lstFreeSpace->AddColumn(u"データファイル"_qs, 300);
    lstFreeSpace->AddColumn(u"サイズ(KB)"_qs, 120, Qt::AlignRight);

    mnuContents = new QMenu(this);
    mnuContents->setObjectName(u"mnuContents"_qs);
    popOpen = mnuContents->addAction(MainImage(17), u"開く(&O)"_qs);
    popOpen->setObjectName(u"popOpen"_qs);
    popDel = mnuContents->addAction(MainImage(41), u"削除(&D)"_qs);
    popDel->setObjectName(u"popDel"_qs);
    connect(popOpen, &QAction::triggered, this, [this] { Guarded([this] { popOpenClick(); }); });
    connect(popDel, &QAction::triggered, this, [this] { Guarded([this] { popDelClick(); }); });
    lstObject->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lstObject, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { mnuContents->popup(lstObject->viewport()->mapToGlobal(at)); });
    // Both lists act on the segments selected in the contents list; the
    // free extents have nothing to open or drop.
    for (TvnListView *l : {lstObject, lstFreeSpace}) {
        connect(l, &QTreeWidget::itemDoubleClicked, this,
                [this] { Guarded([this] { popOpenClick(); }); });
        l->installEventFilter(this);
    }
}

void TfrmTBS::InitQueries()
{
    const int v = ServerVersion();
    qryTBS->SetSQLText(TbsQuery(v));
    qryFile->SetSQLText(TbsFileQuery(v));
    qryContents->SetSQLText(
        u"SELECT SEGMENT_NAME, OWNER, SEGMENT_TYPE, BYTES FROM DBA_SEGMENTS WHERE TABLESPACE_NAME = :NAME"_qs);
    qryFreeSpace->SetSQLText(
        u"SELECT B.FILE_NAME, A.BYTES FROM DBA_FREE_SPACE A, DBA_DATA_FILES B WHERE "
        "A.TABLESPACE_NAME = :NAME AND A.FILE_ID = B.FILE_ID"_qs);
    if (v < 90100 && cmbType->count() == 3)
        cmbType->removeItem(2);
    auto hide = [this](std::initializer_list<QWidget *> widgets) {
        for (QWidget *w : widgets)
            w->setVisible(false);
    };
    auto labelNamed = [this](const char *name) {
        return findChild<QLabel *>(QString::fromLatin1(name));
    };
    if (v < 90000)
        hide({labelNamed("lblBlockSize"), txtBlockSize, cmbBlockSize, labelNamed("lblSegManagement"),
              cmbSegManagement});
    if (v < 80100)
        hide({labelNamed("lblExtManagement"), cmbExtManagement, labelNamed("lblLocalSize"),
              txtLocalSize, cmbLocalSize});
    if (v < 80000)
        hide({chkLogging, labelNamed("lblMinimum"), txtMinimum, cmbMinimum});
    if (v < 70300)
        hide({labelNamed("lblType"), cmbType});
}

void TfrmTBS::ReadDefinition()
{
    grdFile->ClearCells();
    grdFile->SetRowCount(2);
    for (TvnComboBox *c : {cmbInit, cmbNext, cmbMinimum, cmbBlockSize, cmbLocalSize,
                           cmbExtManagement, cmbSegManagement})
        c->setCurrentIndex(-1);
    for (TvnNumEdit *e :
         {txtInit, txtNext, txtMinimum, txtMin, txtMax, txtPctInc, txtBlockSize, txtLocalSize})
        e->clear();
    cmbType->setCurrentIndex(0);
    chkOnline->setChecked(true);
    chkLogging->setChecked(true);
    chkReadOnly->setChecked(false);
    if (!IsNew()) {
        OpenByName(*qryTBS);
        auto text = [this](int i) { return qryTBS->Fields()[i]->AsString(); };
        const QString contents = text(0);
        if (contents == u"PERMANENT"_qs || contents == u"TEMPORARY"_qs ||
            (contents == u"UNDO"_qs && cmbType->count() > 2))
            cmbType->setCurrentIndex(contents == u"PERMANENT"_qs   ? 0
                                     : contents == u"TEMPORARY"_qs ? 1
                                                                   : 2);
        // READ ONLY is online too.
        chkOnline->setChecked(text(1) != u"OFFLINE"_qs);
        chkLogging->setChecked(text(2) == u"LOGGING"_qs);
        chkReadOnly->setChecked(text(1) == u"READ ONLY"_qs);
        ShowSizeWithUnit(text(3), txtInit, cmbInit);
        ShowSizeWithUnit(text(4), txtNext, cmbNext);
        ShowSizeWithUnit(text(8), txtMinimum, cmbMinimum);
        ShowSizeWithUnit(text(9), txtBlockSize, cmbBlockSize);
        txtMin->setText(text(5));
        txtMax->setText(text(6));
        txtPctInc->setText(text(7));
        if (text(11) == u"UNIFORM"_qs && text(4) != u"1048576"_qs)
            ShowSizeWithUnit(text(4), txtLocalSize, cmbLocalSize);
        if (text(10) == u"DICTIONARY"_qs || text(10) == u"LOCAL"_qs)
            cmbExtManagement->setCurrentIndex(text(10) == u"LOCAL"_qs ? 1 : 0);
        if (text(12) == u"AUTO"_qs || text(12) == u"MANUAL"_qs)
            cmbSegManagement->setCurrentIndex(text(12) == u"MANUAL"_qs ? 1 : 0);
        const qint64 block = text(9).toLongLong();
        qryTBS->Close();

        qryFile->Close();
        qryFile->Params().Items(0)->SetAsString(ObjectName());
        qryFile->Open();
        int row = 1;
        for (; !qryFile->Eof(); qryFile->Next(), ++row) {
            QStringList columns;
            for (int i = 0; i < 8; ++i)
                columns << qryFile->Fields()[i]->AsString();
            grdFile->SetRowCount(row + 1);
            grdFile->SetRows(row, TbsFileRow(columns, block));
        }
        qryFile->Close();
        grdFile->SetRowCount(row + 1);
        grdFile->SetRows(row, QStringList(8, QString()));
    }
    grdFile->SetCurrentCell(0, 1);
    cmbTypeChange();
    chkReadOnly->setEnabled(!IsNew() && cmbType->currentIndex() == 0);
}

TvnTbsDef TfrmTBS::Values() const
{
    TvnTbsDef d;
    d.Type = cmbType->currentIndex();
    d.Init = SizeOf(txtInit, cmbInit);
    d.Next = SizeOf(txtNext, cmbNext);
    d.Minimum = SizeOf(txtMinimum, cmbMinimum);
    d.BlockSize = SizeOf(txtBlockSize, cmbBlockSize);
    d.LocalSize = SizeOf(txtLocalSize, cmbLocalSize);
    d.Min = txtMin->text();
    d.Max = txtMax->text();
    d.PctInc = txtPctInc->text();
    d.ExtManagement = cmbExtManagement->currentIndex();
    d.SegManagement = cmbSegManagement->currentIndex();
    d.Online = chkOnline->isChecked();
    d.Logging = chkLogging->isChecked();
    d.ReadOnly = chkReadOnly->isChecked();
    for (int row = 1; row < grdFile->RowCount(); ++row)
        d.Files << TvnTbsFile{grdFile->Cells(colName, row), grdFile->Cells(colSize, row),
                              grdFile->Cells(colIncrement, row), grdFile->Cells(colMaximum, row)};
    return d;
}

void TfrmTBS::SaveValues()
{
    m_loaded = Values();
    grdFile->SaveOriginal();
}

bool TfrmTBS::NeedsRecreate() const
{
    return TvnAdminEditor::NeedsRecreate() || TbsTypeChanged(m_loaded, Values());
}

void TfrmTBS::GetCreateDDL(QStringList &lines)
{
    TvnTbsScript script;
    script.ScriptMode = ScriptMode == 1;
    script.Storage = Settings().ScriptOption.Storage;
    script.CacheLog = Settings().ScriptOption.CacheLog;
    TbsCreateDDL(Values(), ObjectName(), ServerVersion(), script, lines);
}

void TfrmTBS::GetAlterDDL(QStringList &lines)
{
    TbsAlterDDL(m_loaded, Values(), ObjectName(), ServerVersion(), lines);
}

void TfrmTBS::GetDropDDL(QStringList &lines)
{
    TbsDropDDL(ObjectName(), lines, m_loaded.Type);
}

void TfrmTBS::CheckValues()
{
    if (IsPageActive(tabDefine))
        checkFiles();
    if (IsNew() || !NeedsRecreate())
        return;
    // Re-creation drops the tablespace: with segments inside the drop would
    // fail and leave it offline, and dropping them would lose them, so it
    // is refused, and otherwise confirmed.
    if (AnyRow(u"SELECT COUNT(*) FROM DBA_SEGMENTS WHERE TABLESPACE_NAME = :NAME"_qs, {ObjectName()})) {
        ShowMessageBox(u"表領域にオブジェクトが格納されているため、作り直すことができません。"_qs,
                       MB_OK | MB_ICONWARNING);
        throw db::EAbort();
    }
    // From the definition page the files are made again as the grid gives
    // them: the question names each, so that none comes back other than the
    // user expects. The source page's text says them itself.
    QString files;
    if (IsPageActive(tabDefine)) {
        files = u"データファイルは次の通り作り直します。\r\n"_qs;
        for (const TvnTbsFile &f : Values().Files)
            if (!f.Name.trimmed().isEmpty())
                files += u"  "_qs + f.Name + u" ("_qs + TbsFileSizeText(f) + u")\r\n"_qs;
    }
    if (ShowMessageBox(u"表領域を削除して作り直します。"_qs + files + u"よろしいですか？"_qs,
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        throw db::EAbort();
}

QList<TvnObjectEditor::TvnStatePart> TfrmTBS::StateParts() const
{
    return {{u"設定"_qs, TbsQuery(ServerVersion())},
            {u"データファイル"_qs, TbsFileStateQuery(ServerVersion())}};
}

bool TfrmTBS::StatePartCompared(int part) const
{
    Q_UNUSED(part);
    // An ALTER writes only what changed; a re-creation writes it all.
    return NeedsRecreate();
}

void TfrmTBS::checkFiles()
{
    bool anyFile = false;
    for (int row = 1; row < grdFile->RowCount(); ++row) {
        const bool named = !grdFile->Cells(colName, row).trimmed().isEmpty();
        bool other = false;
        for (int c = colSize; c <= colMaximum; ++c)
            other = other || !grdFile->Cells(c, row).trimmed().isEmpty();
        if (!named && other) {
            grdFile->SetCurrentCell(colName, row);
            Refuse(u"データファイル名を指定して下さい。"_qs, grdFile);
        }
        if (named && grdFile->Cells(colSize, row).trimmed().isEmpty()) {
            grdFile->SetCurrentCell(colSize, row);
            Refuse(u"サイズを指定して下さい。"_qs, grdFile);
        }
        // Sizes reach the statements as typed: whole numbers only.
        if (named) {
            for (int c = colSize; c <= colMaximum; ++c) {
                const QString cell = grdFile->Cells(c, row).trimmed();
                if (!cell.isEmpty() && !wholeCell(cell) &&
                    !(c == colMaximum && cell == u"UNLIMITED"_qs)) {
                    grdFile->SetCurrentCell(c, row);
                    Refuse(u"サイズには整数を入力して下さい。"_qs, grdFile);
                }
            }
        }
        anyFile = anyFile || named;
    }
    if (!anyFile)
        Refuse(u"データファイルを１つ以上指定して下さい。"_qs, grdFile);
}

QStringList TfrmTBS::KeptLines()
{
    QStringList lines;
    access::TvnOraQuery *q = ObjectWindow()->OpenQueryParams(
        u"SELECT USERNAME, MAX_BYTES FROM DBA_TS_QUOTAS WHERE TABLESPACE_NAME = :NAME ORDER BY USERNAME"_qs,
        {ObjectName()});
    for (; !q->Eof(); q->Next()) {
        const QString bytes = q->Fields()[1]->AsString().trimmed();
        lines << u"ALTER USER "_qs + QuoteIdentifier(q->Fields()[0]->AsString()) + u" QUOTA "_qs +
                     (bytes.toLongLong() < 0 ? u"UNLIMITED"_qs : bytes) + u" ON "_qs +
                     QuoteIdentifier(ObjectName())
              << u"/"_qs;
    }
    q->Close();
    return lines;
}

QString TfrmTBS::IdentityQuery() const
{
    // A re-creation changes what these columns show; a tablespace that shows
    // them as loaded needs only its quotas back.
    return TbsIdentityQuery(ServerVersion());
}

QStringList TfrmTBS::RepairLines()
{
    if (!NeedsRecreate())
        return {};
    // Cut short after the OFFLINE, the tablespace is put back online; a
    // read-only one comes back read-only.
    QStringList lines;
    if (m_loaded.Online && m_loaded.Type <= 0)
        lines << u"ALTER TABLESPACE "_qs + QuoteIdentifier(ObjectName()) + u" ONLINE"_qs << u"/"_qs;
    return lines + KeptLines();
}

void TfrmTBS::Compile(QObject *sender)
{
    CompileKeepingOnline(sender, m_loaded.Online,
                         u"SELECT STATUS FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = :NAME"_qs,
                         u"ALTER TABLESPACE "_qs + QuoteIdentifier(ObjectName()) + u" ONLINE"_qs,
                         u"表領域を作り直せなかったため、オンラインに戻しました。"_qs);
}

void TfrmTBS::KindChangedIsNew()
{
    for (QWidget *page : {tabContents, tabFreeSpace})
        if (page)
            pagObject->setTabVisible(pagObject->indexOf(page), !IsNew());
    chkReadOnly->setEnabled(!IsNew() && cmbType->currentIndex() == 0);
}

void TfrmTBS::UpdateActions()
{
    TvnAdminEditor::UpdateActions();
    if (actCoalesce)
        actCoalesce->setEnabled(ServerVersion() >= 70300 && !Changed() && !IsNew());
}

void TfrmTBS::cmbTypeChange()
{
    const bool permanent = cmbType->currentIndex() <= 0;
    for (QWidget *w : std::initializer_list<QWidget *>{chkOnline, chkLogging, txtBlockSize,
                                                        cmbBlockSize, cmbExtManagement,
                                                        cmbSegManagement})
        w->setEnabled(permanent);
    cmbExtManagementChange();
}

void TfrmTBS::cmbExtManagementChange()
{
    const int type = cmbType->currentIndex();
    const bool local = type == 1 || type == 2 || cmbExtManagement->currentIndex() == 1;
    txtLocalSize->setEnabled(local);
    cmbLocalSize->setEnabled(local);
    const bool storage = type <= 0 && cmbExtManagement->currentIndex() == 0;
    for (QWidget *w : std::initializer_list<QWidget *>{txtInit, cmbInit, txtNext, cmbNext,
                                                        txtPctInc, txtMin, txtMax, txtMinimum,
                                                        cmbMinimum})
        w->setEnabled(storage);
    OnChange();
}

void TfrmTBS::actCoalesceExecute()
{
    if (!actCoalesce->isEnabled())
        return;
    if (ShowMessageBox(u"未使用領域を結合しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) !=
        IDYES)
        return;
    ObjectWindow()->ExecSQL(u"ALTER TABLESPACE "_qs + QuoteIdentifier(ObjectName()) + u" COALESCE"_qs);
    LoadDefinition();
}

void TfrmTBS::LoadKindPage()
{
    if (IsNew())
        return;
    if (IsPageActive(tabContents)) {
        SetChanged(false);
        fillList(lstObject, *qryContents, true);
    } else if (IsPageActive(tabFreeSpace)) {
        SetChanged(false);
        fillList(lstFreeSpace, *qryFreeSpace, false);
    }
}

void TfrmTBS::fillList(TvnListView *list, access::TvnOraQuery &query, bool contents)
{
    {
        const QSignalBlocker block(list);
        list->clear();
    }
    SQLWaitCursor wait;
    TfrmMain *main = TfrmMain::Instance();
    if (main)
        main->ShowProgress(0, 0);
    const bool progress = Settings().Option.Progress;
    if (!progress)
        list->setUpdatesEnabled(false);
    struct End
    {
        TvnListView *list;
        access::TvnOraQuery &query;
        TfrmMain *main;
        ~End()
        {
            list->Sort();
            list->setUpdatesEnabled(true);
            query.Close();
            if (main)
                main->ShowObjectCount();
        }
    } end{list, query, main};
    query.Close();
    query.Params().Items(0)->SetAsString(ObjectName());
    query.Open();
    const QLocale locale;
    auto kb = [&](const QString &bytes) {
        bool ok = false;
        const qint64 n = bytes.toLongLong(&ok);
        return locale.toString(double(ok ? n : 0) / 1024, 'f', 0).rightJustified(12);
    };
    for (; !query.Eof() && !EscapePressed(); query.Next()) {
        if (progress)
            list->repaint();
        auto field = [&](int i) { return query.Fields()[i]->AsString(); };
        if (contents) {
            QTreeWidgetItem *item = list->AddItem(field(0), {field(1), field(2), kb(field(3))});
            item->setData(0, Qt::UserRole, segmentKind(field(2)));
            item->setIcon(0, MainImage(segmentKind(field(2))));
        } else {
            list->AddItem(field(0), {kb(field(1))});
        }
    }
}

bool TfrmTBS::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == lstObject || watched == lstFreeSpace) && !lstObject->IsEditing() &&
        RunListKey(event, [this] { Guarded([this] { popOpenClick(); }); },
                   [this] { Guarded([this] { popDelClick(); }); }))
        return true;
    return TvnAdminEditor::eventFilter(watched, event);
}

QList<QTreeWidgetItem *> TfrmTBS::selectedSegments() const
{
    QList<QTreeWidgetItem *> out;
    for (int i = 0; i < lstObject->topLevelItemCount(); ++i)
        if (lstObject->topLevelItem(i)->isSelected())
            out << lstObject->topLevelItem(i);
    return out;
}

void TfrmTBS::popOpenClick()
{
    const auto items = selectedSegments();
    if (items.isEmpty())
        return;
    TfrmMain *main = TfrmMain::Instance();
    StatusBarBack end;
    int count = 0;
    for (QTreeWidgetItem *item : items) {
        if (EscapePressed())
            break;
        if (main)
            main->ShowProgress(++count, int(items.size()));
        ObjectWindow()->OpenEditor(item->data(0, Qt::UserRole).toInt(), item->text(1), item->text(0),
                                   Settings().Option.OpenMode, false, 0);
        item->setSelected(false);
    }
}

void TfrmTBS::popDelClick()
{
    if (selectedSegments().isEmpty())
        return;
    bool tables = false, clusters = false;
    for (QTreeWidgetItem *item : selectedSegments()) {
        const int kind = item->data(0, Qt::UserRole).toInt();
        tables = tables || kind == 45;
        clusters = clusters || kind == 59;
    }
    bool &ignoreErrors = Settings().Option.DelErr;
    bool includingTables = false, cascade = false, purge = false;
    MessageBoxChecks checks = {{u"削除時のエラーを無視する"_qs, &ignoreErrors}};
    if (clusters)
        checks.push_back({u"INCLUDING TABLES オプション"_qs, &includingTables});
    if (tables || clusters)
        checks.push_back({u"CASCADE CONSTRAINTS オプション"_qs, &cascade});
    if (tables && ServerVersion() >= 100000)
        checks.push_back({u"PURGE オプション"_qs, &purge});
    if (ShowCheckMessageBox(u"オブジェクトを削除しますか？"_qs, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2,
                            checks) != IDYES)
        return;
    TfrmMain *main = TfrmMain::Instance();
    StatusBarBack end;
    int total = int(selectedSegments().size());
    bool stopped = false;
    while (!stopped) {
        int count = 0;
        for (QTreeWidgetItem *item : selectedSegments()) {
            if (EscapePressed()) {
                stopped = true;
                break;
            }
            lstObject->scrollToItem(item);
            if (main)
                main->ShowProgress(++count, total);
            const int kind = item->data(0, Qt::UserRole).toInt();
            const QString name =
                QuoteIdentifier(item->text(1)) + u'.' + QuoteIdentifier(item->text(0));
            QString sql;
            if (kind == 45)
                sql = u"DROP TABLE "_qs + name + (cascade ? u" CASCADE CONSTRAINTS"_qs : QString()) +
                      (purge ? u" PURGE"_qs : QString());
            else if (kind == 46)
                sql = u"DROP INDEX "_qs + name;
            else if (kind == 59)
                sql = u"DROP CLUSTER "_qs + name +
                      (includingTables ? u" INCLUDING TABLES"_qs +
                                             (cascade ? u" CASCADE CONSTRAINTS"_qs : QString())
                                       : QString());
            else if (kind == 70)
                sql = u"DROP ROLLBACK SEGMENT "_qs + QuoteIdentifier(item->text(0));
            try {
                if (!sql.isEmpty())
                    ObjectWindow()->ExecSQL(sql);
                delete item;
            } catch (const std::exception &e) {
                const QString message = QString::fromUtf8(e.what());
                bool gone = false;
                for (const char *code : goneCodes)
                    gone = gone || message.contains(QLatin1String(code));
                if (gone)
                    delete item;
                if (selectedSegments().size() == 1 || !ignoreErrors)
                    throw;
            }
        }
        const int left = int(selectedSegments().size());
        // Another pass over the failed items while a pass changes their number.
        if (stopped || left == 0 || left == total)
            break;
        total = left;
    }
    ShowMessageBox(u"オブジェクトが削除されました。"_qs, MB_OK | MB_ICONINFORMATION);
}

} // namespace vn
