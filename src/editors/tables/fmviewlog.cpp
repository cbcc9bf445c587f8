#include "editors/tables/fmviewlog.h"

#include "access/dblink.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "access/dberrors.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vndbgrid.h"
#include "controls/vnstdctl.h"
#include "editors/tables/rkeyedit_p.h"
#include "editors/tables/rstorage.h"
#include "editors/tables/vnmviewddl.h"
#include "editors/tables/vnmviewlogddl.h"
#include "main/fobject.h"
#include "sqltext/vnmemo.h"
#include "sqltools/rdata.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

namespace vn
{

const TvnEditorKind &TfrmMViewlog::MViewlogKind()
{
    static const TvnEditorKind kind{"vn::TfrmMViewlog", u"MATERIALIZED VIEW LOG"_qs, 62,
                                    u"MVIEWLOG"_qs, true, false, false};
    return kind;
}

TfrmMViewlog::TfrmMViewlog(TfrmObject *objectWindow, const QString &owner, const QString &table,
                           int startPage)
    : TvnObjectEditor(objectWindow, MViewlogKind(), owner, table, false)
{
    createDefinition();
    Open(startPage == pageSource ? pageSource : pageDefine);
    if (startPage == pageData && !IsNew())
        pagObject->setCurrentWidget(tabLog);
    else if (startPage != pageDefine && startPage != pageSource)
        pagObject->setCurrentWidget(tabStorage);
}

TfrmMViewlog::~TfrmMViewlog()
{
    // The grid lets go of the dataset before it goes.
    grdLog->SetDataSource(nullptr);
}

void TfrmMViewlog::createDefinition()
{
    qryMViewlog = CreateQuery(u"qryMViewlog"_qs);
    qryLog = CreateQuery(u"qryLog"_qs);
    qryLog->SetUnidirectional(false);
    qryLog->SetReadOnly(true);
    // The log has no name of its own: the master table's boxes name it.
    pnlName->hide();

    auto *page = new QVBoxLayout(tabDefine);
    pnlTable = new QWidget(tabDefine);
    pnlTable->setObjectName(u"pnlTable"_qs);
    page->addWidget(pnlTable);
    page->addStretch();
    auto *grid = new QGridLayout(pnlTable);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(8);
    auto combo = [this](const char *name, bool editable) {
        auto *c = new TvnComboBox(pnlTable);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(editable);
        if (editable) {
            c->setCharCase(TvnComboBox::ecUpperCase);
            c->installEventFilter(this);
            if (c->lineEdit())
                c->lineEdit()->installEventFilter(this);
        }
        c->setMaxVisibleItems(20);
        c->setMinimumWidth(200);
        connect(c, &TvnComboBox::changed, this, &TvnObjectEditor::OnChange);
        return c;
    };
    cmbTableOwner = combo("cmbTableOwner", true);
    cmbTableName = combo("cmbTableName", true);
    cmbKey = combo("cmbKey", false);
    cmbKey->addItems({u"PRIMARY KEY"_qs, u"ROWID"_qs, u"PRIMARY KEY, ROWID"_qs});
    connect(cmbKey, &QComboBox::activated, this, &TvnObjectEditor::OnChange);
    auto *lblKey = new QLabel(u"キー記録"_qs, pnlTable);
    lblKey->setObjectName(u"lblKey"_qs);
    int row = 0;
    for (auto [label, box] : {std::pair{new QLabel(u"スキーマ"_qs, pnlTable), cmbTableOwner},
                              std::pair{new QLabel(u"テーブル"_qs, pnlTable), cmbTableName},
                              std::pair{lblKey, cmbKey}}) {
        label->setBuddy(box);
        grid->addWidget(label, row, 0);
        grid->addWidget(box, row++, 1);
    }
    grid->setColumnStretch(2, 1);
    const bool keys = !ObjectWindow() || ObjectWindow()->ServerVersion >= 80000;
    lblKey->setVisible(keys);
    cmbKey->setVisible(keys);

    tabLog = new QWidget;
    tabLog->setObjectName(u"tabLog"_qs);
    auto *log = new QVBoxLayout(tabLog);
    log->setContentsMargins(0, 0, 0, 0);
    m_dsrLog = std::make_unique<db::TDataSource>(qryLog);
    grdLog = new TvnDBGridV(tabLog);
    grdLog->setObjectName(u"grdLog"_qs);
    grdLog->SetOptions(dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines | dgTabs);
    grdLog->SetReadOnly(true);
    grdLog->SetDataSource(m_dsrLog.get());
    grdLog->OnDrawColumnCell = [this](QPainter &p, const QRect &rect, int, TDBGridItem *item,
                                      bool highlighted) {
        grdLogDrawColumnCell(p, rect, item, highlighted);
    };
    log->addWidget(grdLog);
    pagObject->insertTab(pagObject->indexOf(tabSource) + 1, tabLog, u"ログ"_qs);

    fraStorage = TfraStorage::AddPage(pagObject, pagObject->count(), tabStorage);
}

QString TfrmMViewlog::boxOwner() const
{
    return cmbTableOwner->currentText().trimmed();
}

QString TfrmMViewlog::boxTable() const
{
    return cmbTableName->currentText().trimmed();
}

void TfrmMViewlog::InitQueries()
{
    TfrmObject *w = ObjectWindow();
    auto by = [w](int from, const QString &now, const QString &before) {
        return w ? w->SelectByVersion(from, now, before) : now;
    };
    qryMViewlog->SetSQLText(
        u"SELECT A.LOG_TABLE, "_qs +
        by(80000, u"A.ROWIDS, A.PRIMARY_KEY, A.FILTER_COLUMNS, "_qs,
           u"' ' ROWIDS, ' ' REFRESH_METHOD, ' ' FILTER_COLUMNS, "_qs) +
        u"B.PCT_FREE, B.PCT_USED, B.INI_TRANS, B.MAX_TRANS, B.TABLESPACE_NAME, "
        "B.INITIAL_EXTENT, B.NEXT_EXTENT, B.MIN_EXTENTS, B.MAX_EXTENTS, B.PCT_INCREASE, "_qs +
        by(80000, u"B.LOGGING, "_qs, u"' ' LOGGING, "_qs) + u"B.CACHE "_qs +
        (w && w->IsDBA ? u"FROM DBA_MVIEW_LOGS A, ALL_TABLES B "_qs
                       : u"FROM USER_MVIEW_LOGS A, ALL_TABLES B "_qs) +
        u"WHERE A.LOG_OWNER = :OWNER AND A.MASTER = :NAME AND A.LOG_OWNER = B.OWNER AND "
        "A.LOG_TABLE = B.TABLE_NAME"_qs);
}

void TfrmMViewlog::ReadDefinition()
{
    cmbTableOwner->setEditText(OwnerName());
    cmbTableName->setEditText(ObjectName());
    fraStorage->LoadStorage(OwnerName(), ObjectName());
    m_loadState.clear();
    if (IsNew()) {
        if (cmbKey->currentIndex() < 0)
            cmbKey->setCurrentIndex(0);
        return;
    }
    // Read before what it describes: a change between shows at the compile
    // as a change.
    if (ScriptMode == 0)
        m_loadState = ReadLoadState(loadAspects(), ConnectionReader(ObjectWindow()), OwnerName(), ObjectName());
    access::TvnOraQuery &q = OpenDefinition(*qryMViewlog);
    QStringList row;
    for (int i = 0; i < q.Fields().Count(); ++i)
        row << q.Fields()[i]->AsString();
    q.Close();
    cmbKey->setCurrentIndex(MViewLogKeyItem(row[1], row[2]));
    m_logTable = row[0].trimmed();
    m_loadedShape = MViewLogShapeOf(ObjectWindow(), OwnerName(), ObjectName());
    TStorageValues v = fraStorage->Values();
    ContainerRowToStorage(row, 4, v);
    fraStorage->ShowValues(v);
    // The partitioning read next is the log table's.
    fraStorage->LoadStorage(OwnerName(), m_logTable);
    fraStorage->LoadStorageDetails();
}

void TfrmMViewlog::SaveValues()
{
    cmbTableOwner->SaveValue();
    cmbTableName->SaveValue();
    cmbKey->SaveValue();
    fraStorage->SaveOriginal();
}

QString TfrmMViewlog::keyAddition() const
{
    if (IsNew() || !cmbKey->IsChanged() || cmbKey->isHidden() || cmbKey->currentIndex() != 2 ||
        cmbTableOwner->IsChanged() || cmbTableName->IsChanged())
        return {};
    const int loaded = cmbKey->findText(cmbKey->savedValue());
    return loaded == 0 ? u"ROWID"_qs : loaded == 1 ? u"PRIMARY KEY"_qs : QString();
}

bool TfrmMViewlog::NeedsRecreate() const
{
    // A log records more by ALTER ... ADD; only what it stops recording
    // needs a new one.
    if (IsPageActive(tabSource))
        return !sourceAsAlter();
    return IsNew() || fraStorage->NeedsRecreate() || cmbTableOwner->IsChanged() || cmbTableName->IsChanged() ||
           (cmbKey->IsChanged() && keyAddition().isEmpty());
}

QStringList TfrmMViewlog::createLines() const
{
    QStringList storage;
    fraStorage->GetStorageDDL(storage);
    // A log made again on its own table keeps its sequence, filter columns
    // and new values; another table may lack the columns.
    const bool sameTable = !IsNew() && boxOwner() == OwnerName() && boxTable() == ObjectName();
    return MViewLogCreateLines(QualifiedOwnerIf(boxOwner(), boxOwner()) + QuoteIdentifier(boxTable()), storage,
                               cmbKey->currentIndex(), serverVersion(),
                               sameTable && m_loadedShape ? &*m_loadedShape : nullptr);
}

int TfrmMViewlog::serverVersion() const
{
    return ObjectWindow() ? ObjectWindow()->ServerVersion : 80000;
}

std::optional<QStringList> TfrmMViewlog::sourceAsAlter() const
{
    // The source text of the log as shown that only adds to what it
    // records changes it by ALTER, its rows and its readers' places kept.
    if (IsNew() || !m_loadedShape || !txtSource)
        return std::nullopt;
    QStringList head = createLines();
    while (!head.isEmpty() && (head.last() == u"/"_qs || head.last().startsWith(u"WITH "_qs) ||
                               head.last().endsWith(u"NEW VALUES"_qs)))
        head.removeLast();
    return MViewLogSourceAsAlter(SourceLines(), head, *m_loadedShape, OwnerName(), ObjectName(), serverVersion());
}

QStringList TfrmMViewlog::SourceStatements() const
{
    if (const std::optional<QStringList> alter = sourceAsAlter())
        return *alter;
    return TvnObjectEditor::SourceStatements();
}

QString TfrmMViewlog::RemadeNote() const
{
    return MViewLogRemadeNote();
}

void TfrmMViewlog::GetCreateDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    lines << createLines();
}

void TfrmMViewlog::GetAlterDDL(QStringList &lines)
{
    SQLWaitCursor wait;
    QStringList clauses;
    fraStorage->GetAlterStorageDDL(clauses);
    const QString addition = keyAddition();
    if (!addition.isEmpty())
        lines << u"ALTER MATERIALIZED VIEW LOG ON "_qs + QuoteQualified(boxOwner(), boxTable())
              << u"ADD "_qs + addition << u"/"_qs;
    lines << MViewLogAlterLines(boxOwner(), boxTable(), clauses);
    fraStorage->GetPartitionAlterDDL(lines);
}

void TfrmMViewlog::GetDropDDL(QStringList &lines)
{
    // The log of the table loaded, whatever the boxes name now.
    lines << MViewLogDropLines(OwnerName(), ObjectName());
}

QString TfrmMViewlog::DropStatement() const
{
    return MViewLogDropLines(OwnerName(), ObjectName()).constFirst();
}

QStringList TfrmMViewlog::MovedDropLines() const
{
    // A log moved to another table is that table's log: a restore of the
    // old one takes it away again.
    if (IsNew() || (boxOwner() == OwnerName() && boxTable() == ObjectName()))
        return {};
    return MViewLogDropLines(boxOwner(), boxTable());
}

QList<TLoadAspect> TfrmMViewlog::loadAspects() const
{
    TfrmObject *w = ObjectWindow();
    return MViewLogLoadAspects(WindowVersionSelect(w), w && w->IsDBA);
}

void TfrmMViewlog::Compile(QObject *sender)
{
    ExitActiveControl();
    // What the log records and where it lies are built from the log as
    // loaded.
    if (!IsNew() && !IsPageActive(tabLog)) {
        CheckLoadedState();
        RefuseIfChangedSinceLoad(*this, u"マテリアライズド・ビュー・ログ "_qs + QuoteQualified(OwnerName(), ObjectName()),
                                 loadAspects(), m_loadState);
    }
    if (cmbTableOwner->IsEmpty())
        Refuse(u"スキーマ名を入力して下さい。"_qs, cmbTableOwner);
    if (cmbTableName->IsEmpty())
        Refuse(u"テーブル名を入力して下さい。"_qs, cmbTableName);
    if (IsNew()) {
        // A new log is named by its boxes from the start.
        cmbSchema->setEditText(boxOwner());
        txtName->setText(boxTable());
    }
    // The definition page has no checks of its own to leave out.
    bool fromStorage = false;
    internal::CompileWithStorage(pagObject, tabDefine, tabStorage, fraStorage, fromStorage,
                                 [&] { TvnObjectEditor::Compile(sender); });
}

QStringList TfrmMViewlog::RestoreLines()
{
    // The log kind has no script of its own: the log as the dictionary
    // holds it, in the storage it was loaded with.
    QStringList lines = MViewLogScript(ObjectWindow(), OwnerName(), ObjectName());
    if (lines.isEmpty())
        return lines;
    QStringList storage;
    fraStorage->GetOriginalStorageDDL(storage);
    return lines.mid(0, 1) + storage + lines.mid(1);
}

QString TfrmMViewlog::IdentityQuery() const
{
    // A log is no schema object of its own: its table's id tells the log as
    // loaded from one made anew, whatever the window's boxes hold.
    return u"SELECT TO_CHAR(O.OBJECT_ID) FROM ALL_MVIEW_LOGS L, ALL_OBJECTS O WHERE L.LOG_OWNER = :1 AND "
           "L.MASTER = :2 AND O.OWNER = L.LOG_OWNER AND O.OBJECT_NAME = L.LOG_TABLE AND O.OBJECT_TYPE = "
           "'TABLE'"_qs;
}

void TfrmMViewlog::CheckValues()
{
    // A table holds one log: moving this one onto a table that has its own
    // would drop this one and then fail.
    TfrmObject *w = ObjectWindow();
    if (w && !IsNew() && (cmbTableOwner->IsChanged() || cmbTableName->IsChanged()) &&
        (boxOwner() != OwnerName() || boxTable() != ObjectName()) &&
        AnyRow(u"SELECT COUNT(*) FROM "_qs +
                   w->SelectByVersion(80100, u"ALL_MVIEW_LOGS"_qs, u"ALL_SNAPSHOT_LOGS"_qs) +
                   u" WHERE LOG_OWNER = :OWNER AND MASTER = :NAME"_qs,
               {boxOwner(), boxTable()}))
        Refuse(u"テーブル "_qs + boxOwner() + u'.' + boxTable() +
                   u" には既にマテリアライズド・ビュー・ログがあります。"_qs,
               cmbTableName);
    if (!IsNew() && NeedsRecreate() && w && !m_logTable.isEmpty())
        AskMViewLogPendingChanges(w, OwnerName(), ObjectName(), m_logTable, u"ログを作り直すと"_qs);
    // A primary-key log needs the key: checked before the old log goes.
    const int key = cmbKey->currentIndex();
    if (!IsPageActive(tabDefine) || (!NeedsRecreate() && keyAddition() != u"PRIMARY KEY"_qs) ||
        cmbKey->isHidden() || (key != 0 && key != 2))
        return;
    // A table that is not there is the server's to report.
    const QStringList table{boxOwner(), boxTable()};
    if (AnyRow(u"SELECT COUNT(*) FROM ALL_TABLES WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs, table) &&
        !AnyRow(u"SELECT COUNT(*) FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER AND TABLE_NAME = :NAME "
                "AND CONSTRAINT_TYPE = 'P'"_qs,
                table))
        Refuse(u"テーブルに主キーがないため、PRIMARY KEY を記録するログは作成できません。"_qs, cmbKey);
}

bool TfrmMViewlog::ObjectExists(const QString &owner, const QString &name)
{
    Q_UNUSED(owner);
    Q_UNUSED(name);
    TfrmObject *w = ObjectWindow();
    if (!w)
        return false;
    // After a run the log is the one the boxes name: a re-creation may have
    // moved it to another table.
    access::TvnOraQuery *q = w->OpenQueryParams(
        (w->IsDBA ? u"SELECT COUNT(*) FROM DBA_MVIEW_LOGS"_qs
                  : u"SELECT COUNT(*) FROM USER_MVIEW_LOGS"_qs) +
            u" WHERE LOG_OWNER = :OWNER AND MASTER = :NAME"_qs,
        {boxOwner(), boxTable()});
    const bool exists = !q->Eof() && q->Fields()[0]->AsString().toLongLong() > 0;
    q->Close();
    if (exists) {
        const QSignalBlocker schema(cmbSchema);
        const QSignalBlocker table(txtName);
        cmbSchema->setEditText(boxOwner());
        txtName->setText(boxTable());
    }
    return exists;
}

void TfrmMViewlog::LoadKindPage()
{
    if (IsNew() || !IsPageActive(tabLog))
        return;
    SetChanged(false);
    qryLog->Close();
    qryLog->SetSQLText(MViewLogContentsQuery(boxOwner(), boxTable(), m_logTable));
    try {
        qryLog->Open();
    } catch (const std::exception &) {
        // The master cannot be read beside its log: the log alone.
        qryLog->Close();
        qryLog->SetSQLText(MViewLogOnlyQuery(boxOwner(), m_logTable));
        qryLog->Open();
    }
    // A NUMBER column would be as wide as forty digits: the log's own
    // columns at the right end would be out of sight.
    TDBGridItems *items = grdLog->Items();
    for (int i = 0; items && i < items->Count(); ++i)
        if (auto *c = dynamic_cast<TColumn *>(items->Item(i)); c && c->GetWidth() > 160)
            c->SetWidth(160);
}

void TfrmMViewlog::grdLogDrawColumnCell(QPainter &p, const QRect &rect, TDBGridItem *item,
                                        bool highlighted)
{
    const db::TField *f = item ? item->Field() : nullptr;
    if (!f || !qryLog->Active())
        return;
    const bool showNull = Settings().Option.ShowNull;
    using namespace datatext;
    const TColumnClass cls = ColumnClassOf(qryLog->GetFieldODataType(f->FieldNo), f->DataType());
    // Nulls, numbers, RAW and LONG values are drawn here; the rest as the
    // grid draws them.
    const bool own = (f->IsNull() && showNull) || cls == TColumnClass::Numeric ||
                     cls == TColumnClass::Raw || cls == TColumnClass::Long;
    if (!own)
        return;
    const TCellText cell =
        CellTextOf(cls, f->IsNull(), f->IsNull() ? QString() : f->AsString(),
                   TvnCustomDBGrid::CellText(f), showNull, 0);
    const QPalette &pal = grdLog->palette();
    p.fillRect(rect.adjusted(0, 0, -1, -1),
               pal.color(highlighted ? QPalette::Highlight : QPalette::Base));
    p.setPen(highlighted    ? pal.color(QPalette::HighlightedText)
             : cell.nullMark ? QColor(Qt::blue)
                             : pal.color(QPalette::Text));
    p.drawText(rect.adjusted(2, 2, -2, 0), int(cell.align) | Qt::AlignTop, cell.text);
}

void TfrmMViewlog::KindChangedIsNew()
{
    pagObject->setTabVisible(pagObject->indexOf(tabLog), !IsNew());
    // The boxes stay editable for an existing log too.
    pnlName->setEnabled(false);
    if (IsNew())
        cmbTableName->setFocus();
}

void TfrmMViewlog::UpdateActions()
{
    TvnObjectEditor::UpdateActions();
    if (tabLog)
        actDelete->setEnabled(actDeleteUpdate() && !IsPageActive(tabLog));
}

bool TfrmMViewlog::eventFilter(QObject *watched, QEvent *event)
{
    // The lists are read when they are about to drop down.
    if (event->type() == QEvent::MouseButtonPress && ObjectWindow()) {
        if (watched == cmbTableOwner && cmbTableOwner->count() == 0) {
            QStringList users;
            ObjectWindow()->GetUserList(users, false);
            const QString text = cmbTableOwner->currentText();
            const QSignalBlocker block(cmbTableOwner);
            cmbTableOwner->addItems(users);
            cmbTableOwner->setEditText(text);
        } else if (watched == cmbTableName && !boxOwner().isEmpty()) {
            Guarded([this] {
                QStringList names;
                ObjectWindow()->GetObjectNameList(names, boxOwner(), u"TABLE"_qs);
                const QString text = cmbTableName->currentText();
                const QSignalBlocker block(cmbTableName);
                cmbTableName->clear();
                cmbTableName->addItems(names);
                cmbTableName->setEditText(text);
            });
        }
    }
    return TvnObjectEditor::eventFilter(watched, event);
}

std::optional<TMViewLogShape> MViewLogShapeOf(TfrmObject *w, const QString &owner, const QString &table)
{
    const int version = w->ServerVersion;
    const bool keys = version >= 80000, more = version >= 90000;
    access::TvnOraQuery *q = w->OpenQueryParams(
        u"SELECT LOG_TABLE"_qs + (keys ? u", ROWIDS, PRIMARY_KEY"_qs : QString()) +
            (more ? u", SEQUENCE, INCLUDE_NEW_VALUES"_qs : QString()) + u" FROM "_qs +
            w->SelectByVersion(80100, u"ALL_MVIEW_LOGS"_qs, u"ALL_SNAPSHOT_LOGS"_qs) +
            u" WHERE LOG_OWNER = :OWNER AND MASTER = :NAME"_qs,
        {owner, table});
    if (q->Eof()) {
        q->Close();
        return std::nullopt;
    }
    const QString logTable = q->Fields()[0]->AsString();
    auto yes = [&](int i) { return q->Fields()[i]->AsString().trimmed() == u"YES"_qs; };
    TMViewLogShape log;
    log.Table = logTable;
    log.Rowid = !keys || yes(1);
    log.PrimaryKey = keys && yes(2);
    log.Sequence = more && yes(3);
    log.NewValues = more && yes(4);
    q->Close();
    if (keys) {
        // The filter columns are the log table's own columns: those beside
        // the log's "$$" columns and the primary key's.
        QSet<QString> key;
        if (log.PrimaryKey) {
            q = w->OpenQueryParams(u"SELECT C.COLUMN_NAME FROM ALL_CONSTRAINTS K, ALL_CONS_COLUMNS C WHERE "
                                   "K.OWNER = :OWNER AND K.TABLE_NAME = :NAME AND K.CONSTRAINT_TYPE = 'P' AND "
                                   "C.OWNER = K.OWNER AND C.CONSTRAINT_NAME = K.CONSTRAINT_NAME"_qs,
                                   {owner, table});
            for (; !q->Eof(); q->Next())
                key.insert(q->Fields()[0]->AsString());
            q->Close();
        }
        q = w->OpenQueryParams(u"SELECT COLUMN_NAME FROM ALL_TAB_COLUMNS WHERE OWNER = :OWNER AND "
                               "TABLE_NAME = :NAME ORDER BY COLUMN_ID"_qs,
                               {owner, logTable});
        for (; !q->Eof(); q->Next()) {
            const QString c = q->Fields()[0]->AsString();
            if (!c.endsWith(u"$$"_qs) && !key.contains(c))
                log.Filter << c;
        }
        q->Close();
    }
    return log;
}

QStringList MViewLogScript(TfrmObject *w, const QString &owner, const QString &table)
{
    const std::optional<TMViewLogShape> log = MViewLogShapeOf(w, owner, table);
    return log ? MViewLogRecreateLines(owner, table, *log, w->ServerVersion) : QStringList();
}

QStringList MViewLogFastViews(TfrmObject *w, const QString &owner, const QString &master)
{
    QStringList views;
    access::TvnOraQuery *q = w->OpenQueryParams(
        w->SelectByVersion(80100,
                           u"SELECT D.OWNER, D.NAME FROM ALL_DEPENDENCIES D, ALL_MVIEWS M WHERE D.REFERENCED_OWNER = "
                           ":OWNER AND D.REFERENCED_NAME = :NAME AND D.REFERENCED_TYPE = 'TABLE' AND D.TYPE = "
                           "'MATERIALIZED VIEW' AND M.OWNER = D.OWNER AND M.MVIEW_NAME = D.NAME AND M.REFRESH_METHOD "
                           "IN ('FAST', 'FORCE') ORDER BY 1, 2"_qs,
                           u"SELECT OWNER, NAME FROM ALL_SNAPSHOTS WHERE MASTER_OWNER = :OWNER AND MASTER = :NAME AND "
                           "TYPE IN ('FAST', 'FORCE') ORDER BY 1, 2"_qs),
        {owner, master});
    for (; !q->Eof(); q->Next())
        views << QuoteQualified(q->Fields()[0]->AsString(), q->Fields()[1]->AsString());
    q->Close();
    return views;
}

QString MViewLogRemadeNote(const QStringList &views)
{
    if (views.isEmpty())
        return u"マテリアライズド・ビュー・ログを作り直したため、このログを使うマテリアライズド・ビューは、次に完全リフレッシュ"
               "するまで高速リフレッシュできません（ORA-12034）。"_qs;
    return u"マテリアライズド・ビュー・ログを作り直したため、次のマテリアライズド・ビューは、次に完全リフレッシュするまで"
           "高速リフレッシュできません（ORA-12034）。\r\n"_qs +
           views.join(u"\r\n"_qs);
}

void AskMViewLogPendingChanges(TfrmObject *w, const QString &owner, const QString &master, const QString &logTable,
                               const QString &remaking)
{
    // Dropping the log loses the changes it holds that its views have not
    // taken yet, and a log made anew is younger than their last refresh.
    auto pending = [&] {
        access::TvnOraQuery *q = w->OpenQueryParams(u"SELECT COUNT(*) FROM "_qs + QuoteQualified(owner, logTable), {});
        const qint64 n = q->Eof() ? 0 : q->Fields()[0]->AsString().toLongLong();
        q->Close();
        return n;
    };
    const qint64 rows = pending();
    if (rows == 0)
        return;
    const QStringList views = MViewLogFastViews(w, owner, master);
    const QString log = QuoteQualified(owner, master);
    const QString lost = remaking +
                         u"これらの変更は失われ、このログを使うマテリアライズド・ビューは、次に完全リフレッシュするまで"
                         "高速リフレッシュできなくなります。"_qs;
    if (views.isEmpty()) {
        if (ShowMessageBox(u"マテリアライズド・ビュー・ログ %1 には、まだリフレッシュに使われていない変更が %2 行あります。"_qs
                                   .arg(log)
                                   .arg(rows) +
                               lost + u"\r\n処理を続行しますか？"_qs,
                           MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
            throw db::EAbort();
        return;
    }
    const int answer = ShowMessageBox(
        u"マテリアライズド・ビュー・ログ %1 には、まだリフレッシュに使われていない変更が %2 行あります。"_qs.arg(log).arg(rows) +
            lost + u"\r\n"_qs + views.join(u"\r\n"_qs) +
            u"\r\n先にこれらのビューをリフレッシュしてから作り直しますか？\r\n「いいえ」を選ぶとリフレッシュせずに作り直し"
            "ます。「キャンセル」を選ぶと何もしません。"_qs,
        MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3);
    if (answer == IDNO)
        return;
    if (answer != IDYES)
        throw db::EAbort();
    {
        SQLWaitCursor wait;
        for (const QString &v : std::as_const(views))
            w->ExecSQL(u"BEGIN DBMS_MVIEW.REFRESH("_qs + QuoteSQLString(v) + u"); END;"_qs);
    }
    // Views this user cannot see may still wait for changes.
    if (const qint64 left = pending(); left > 0 &&
        ShowMessageBox(u"リフレッシュの後も、ログ %1 には他のマテリアライズド・ビューが使う変更が %2 行残っています。"_qs
                               .arg(log)
                               .arg(left) +
                           lost + u"\r\n処理を続行しますか？"_qs,
                       MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES)
        throw db::EAbort();
}

void RegisterMViewlogEditor()
{
    TvnWindowClass log;
    log.ClassName = u"TfrmMViewlog"_qs;
    log.OwnedByConnection = true;
    log.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        return new TfrmMViewlog(connection, args.Owner, args.Name, args.Page);
    };
    TvnWindowFactories::Register(log);
}

} // namespace vn
