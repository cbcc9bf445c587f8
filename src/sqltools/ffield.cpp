/*
 * Runs a tool window on a connection window that lists one owner's tables, views and synonyms,
 * shows the columns of the selected ones, and copies names or generated SELECT, INSERT and UPDATE
 * skeletons to the clipboard. Open reuses a viewer already parented to the connection, refills the
 * owner combo and table list, and can select a given table, trying PUBLIC when the owner lacks it.
 * Selecting tables runs ListColumns, which follows synonyms to their target and marks key columns
 * with an image. The type buttons and the Return key in the find fields refill the lists. Closing
 * only hides the window, and its layout is read from the settings registry when it is built and
 * written back when it is destroyed.
 */
#include "sqltools/ffield.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "sqltext/vnformat.h"
#include "sqltools/ftablelist.h"
#include "sqltools/rfield.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <set>

namespace vn
{

using namespace Qt::StringLiterals;

// The connection window is the Qt parent, so the viewer lives until that window is destroyed.
// Together with closeEvent, turning off delete-on-close keeps one instance to reuse.
TfrmField::TfrmField(TfrmObject *connection) : QWidget(connection, Qt::Tool), m_connection(connection)
{
    setObjectName(u"frmField"_s);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    m_login = connection->UserName();
    setWindowTitle(u"表・列 - "_s + connection->UserName() + u" @ "_s + connection->ServerName());
    setWindowIcon(MainImage(12));
    createControls();
    resize(520, 420);
    loadLayout();
}

// saveLayout can throw, and an exception leaving a destructor would end the program, so it is
// reported and swallowed.
TfrmField::~TfrmField()
{
    try {
        saveLayout();
    } catch (const std::exception &e) {
        qWarning("could not keep the layout of the table and column viewer: %s", e.what());
    }
}

namespace
{
const QString kLayoutKey = u"GUI\\FIELD"_s;
} // namespace

// With no stored key nothing is restored: the size from the constructor and the splitter's 180/320
// split stay.
void TfrmField::loadLayout()
{
    TvnRegistry &registry = SettingsRegistry();
    const QString key = SettingsKey(kLayoutKey);
    if (!registry.KeyExists(key))
        return;
    registry.OpenKey(key);
    RestoreWindowAtMouse(this, registry);
    // Not shown yet, the splitter has no sizes of its own: the column list
    // takes what the window's width leaves.
    const int table = std::max(lstTable->minimumWidth(),
                               registry.ReadIntegerDef(u"TableWidth"_s, spl1->sizes().value(0)));
    // Worked example: a width of 520, margins of 2 each side and a handle of 5 give room 511; a
    // stored table width of 180 leaves 331 for the columns.
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right() - spl1->handleWidth();
    // The max with 1 keeps the column list from getting zero or negative width when the stored
    // table width is larger than the room.
    spl1->setSizes({table, std::max(1, room - table)});
    registry.CloseKey();
}

// Writes the key that loadLayout reads. Only the first splitter size is kept, because loadLayout
// works out the second from the window width.
void TfrmField::saveLayout() const
{
    TvnRegistry &registry = SettingsRegistry();
    registry.OpenKey(SettingsKey(kLayoutKey));
    StoreWindowState(this, registry);
    registry.WriteInteger(u"TableWidth"_s, spl1->sizes().value(0));
    registry.CloseKey();
}

void TfrmField::createControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *pop = new QMenu(this);
    mnuCopy = pop->addAction(u"コピー(&C)"_s);
    pop->addSeparator();
    mnuCopySelect = pop->addAction(u"SELECT文生成"_s);
    mnuCopyInsert = pop->addAction(u"INSERT文生成"_s);
    mnuCopyUpdate = pop->addAction(u"UPDATE文生成"_s);
    mnuCopy->setObjectName(u"mnuCopy"_s);
    mnuCopySelect->setObjectName(u"mnuCopySelect"_s);
    mnuCopyInsert->setObjectName(u"mnuCopyInsert"_s);
    mnuCopyUpdate->setObjectName(u"mnuCopyUpdate"_s);
    btnCopy = new QToolButton(bar);
    btnCopy->setObjectName(u"btnCopy"_s);
    btnCopy->setText(u"コピー(&C)"_s);
    btnCopy->setMenu(pop);
    btnCopy->setPopupMode(QToolButton::MenuButtonPopup);
    // Without focus the button leaves the focus on the list it was clicked from, which
    // mnuCopyClick uses to decide what to copy.
    btnCopy->setFocusPolicy(Qt::NoFocus);
    bar->addWidget(btnCopy);
    btnExit = new QToolButton(bar);
    btnExit->setObjectName(u"btnExit"_s);
    btnExit->setText(u"終了(&X)"_s);
    bar->addWidget(btnExit);
    bar->addSeparator();
    // Every type button starts checked, so the first fill lists tables, views and synonyms
    // together.
    auto check = [bar](const char *name, const QString &text, const QString &hint) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(true);
        b->setChecked(true);
        bar->addWidget(b);
        return b;
    };
    btnTable = check("btnTable", u"表"_s, u"テーブル表示"_s);
    btnView = check("btnView", u"ビュー"_s, u"ビュー表示"_s);
    btnSynonym = check("btnSynonym", u"シノニム"_s, u"シノニム表示"_s);
    cmbOwner = new QComboBox(bar);
    cmbOwner->setObjectName(u"cmbOwner"_s);
    cmbOwner->setMinimumWidth(140);
    bar->addWidget(cmbOwner);
    layout->addWidget(bar);

    auto *find = new QHBoxLayout;
    find->addWidget(new QLabel(u"検索"_s, this));
    txtFindTable = new QLineEdit(this);
    txtFindTable->setObjectName(u"txtFindTable"_s);
    txtFindColumn = new QLineEdit(this);
    txtFindColumn->setObjectName(u"txtFindColumn"_s);
    find->addWidget(txtFindTable);
    find->addWidget(txtFindColumn);
    layout->addLayout(find);
    // Both filters use a case-sensitive contains, so typed text is forced to upper case. The text
    // is rewritten only when it has lower-case letters, and the event filter lets Return run the
    // search.
    for (QLineEdit *e : {txtFindTable, txtFindColumn}) {
        connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
            if (t != t.toUpper())
                e->setText(t.toUpper());
        });
        e->installEventFilter(this);
    }

    spl1 = new QSplitter(Qt::Horizontal, this);
    spl1->setObjectName(u"spl1"_s);
    lstTable = new QListWidget(spl1);
    lstTable->setObjectName(u"lstTable"_s);
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTable->setSortingEnabled(true);
    lstTable->setMinimumWidth(30);
    lstColumn = new QTreeWidget(spl1);
    lstColumn->setObjectName(u"lstColumn"_s);
    lstColumn->setHeaderLabels({u"名前"_s, u"型"_s});
    lstColumn->setRootIsDecorated(false);
    lstColumn->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstColumn->setColumnWidth(0, 150);
    spl1->setSizes({180, 320});
    layout->addWidget(spl1, 1);
    // Both lists open the same popup, so a copy from either goes through the same actions.
    for (QWidget *w : {static_cast<QWidget *>(lstTable), static_cast<QWidget *>(lstColumn)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [w, pop](const QPoint &p) {
            pop->popup(w->mapToGlobal(p));
        });
    }

    // Wraps a member function in a slot that calls it through Guarded. The connections below use
    // it instead of the bare member.
    auto guarded = [this](void (TfrmField::*fn)()) {
        return [this, fn] { Guarded([this, fn] { (this->*fn)(); }); };
    };
    connect(btnCopy, &QToolButton::clicked, this, guarded(&TfrmField::mnuCopyClick));
    connect(mnuCopy, &QAction::triggered, this, guarded(&TfrmField::mnuCopyClick));
    connect(mnuCopySelect, &QAction::triggered, this, guarded(&TfrmField::mnuCopySelectClick));
    connect(mnuCopyInsert, &QAction::triggered, this, guarded(&TfrmField::mnuCopyInsertClick));
    connect(mnuCopyUpdate, &QAction::triggered, this, guarded(&TfrmField::mnuCopyUpdateClick));
    connect(btnExit, &QToolButton::clicked, this, &QWidget::close);
    for (QToolButton *b : {btnTable, btnView, btnSynonym})
        connect(b, &QToolButton::clicked, this, [this, b] { typeClicked(b); });
    // activated fires only on a user's choice, not on the setCurrentIndex calls in Open, which
    // call FillTableList themselves.
    connect(cmbOwner, &QComboBox::activated, this, guarded(&TfrmField::FillTableList));
    connect(lstTable, &QListWidget::itemSelectionChanged, this, guarded(&TfrmField::ListColumns));
    // The third column holds the text ListColumns reads from the ninth field. The header has only
    // two labels, so the column is not shown, and the text is shown as the window's tooltip
    // instead.
    connect(lstColumn, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (!item->text(2).isEmpty())
            setToolTip(item->text(2));
    });
}

// The owner combo is rebuilt on every call. findText gives -1 for a missing name, which leaves the
// combo with no current owner. FillTableList is called directly here, so its exceptions reach the
// caller.
TfrmField *TfrmField::Open(TfrmObject *connection, const QString &owner, const QString &table)
{
    SQLWaitCursor wait;
    auto *w = connection->findChild<TfrmField *>(QString(), Qt::FindDirectChildrenOnly);
    if (!w)
        w = new TfrmField(connection);
    QStringList users;
    connection->GetUserList(users, true);
    users.sort();
    w->cmbOwner->clear();
    w->cmbOwner->addItems(users);
    w->cmbOwner->setCurrentIndex(w->cmbOwner->findText(w->m_login));
    if (!owner.isEmpty() && owner != w->m_login)
        w->cmbOwner->setCurrentIndex(w->cmbOwner->findText(owner));
    w->FillTableList();
    auto find = [w, &table] {
        const auto found = w->lstTable->findItems(table, Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    };
    QListWidgetItem *current = nullptr;
    // If the table is not under the chosen owner, PUBLIC is tried next. When it is in neither, the
    // list goes back to the login's own objects with nothing selected, even if an owner was
    // passed.
    if (!table.isEmpty()) {
        current = find();
        if (!current) {
            w->cmbOwner->setCurrentIndex(w->cmbOwner->findText(u"PUBLIC"_s));
            w->FillTableList();
            current = find();
            if (!current) {
                w->cmbOwner->setCurrentIndex(w->cmbOwner->findText(w->m_login));
                w->FillTableList();
            }
        }
    }
    w->show();
    w->raise();
    w->lstTable->setFocus();
    // Selecting the item fires itemSelectionChanged, so the columns are filled as the window
    // opens.
    if (current) {
        w->lstTable->setCurrentItem(current);
        current->setSelected(true);
    }
    return w;
}

// Clicking the only checked button unchecks it. Example: only View is checked and the user clicks
// it, so all three are off and View is checked again. At least one kind is always queried.
void TfrmField::typeClicked(QToolButton *button)
{
    if (!btnTable->isChecked() && !btnView->isChecked() && !btnSynonym->isChecked())
        button->setChecked(true);
    Guarded([this] { FillTableList(); });
}

// Refills the table list from the query for the checked kinds and the combo's owner. The blocker
// stops clear() from firing ListColumns for every removed item, so the column list is cleared by
// hand.
void TfrmField::FillTableList()
{
    SQLWaitCursor wait;
    const QSignalBlocker block(lstTable);
    lstTable->clear();
    lstColumn->clear();
    access::TvnOraQuery q;
    q.SetDatabaseName(m_connection->dbsMain()->DatabaseName());
    q.SetSQLText(field::TableListSQL(btnTable->isChecked(), btnView->isChecked(), btnSynonym->isChecked()));
    q.ParamByName(u"OWNER"_s)->SetAsString(cmbOwner->currentText());
    q.Open();
    const QString search = txtFindTable->text().trimmed();
    for (; !q.Eof(); q.Next()) {
        const QString name = q.Fields()[0]->AsString();
        if (!search.isEmpty() && !name.contains(search))
            continue;
        const QString type = q.Fields()[1]->AsString();
        // Any type other than VIEW or SYNONYM counts as a table. The kind doubles as the image
        // index and is stored in UserRole for ListColumns to spot synonyms.
        const int kind = type == u"VIEW"_s      ? field::KindView
                         : type == u"SYNONYM"_s ? field::KindSynonym
                                                : field::KindTable;
        auto *item = new QListWidgetItem(MainImage(kind), name, lstTable);
        item->setData(Qt::UserRole, kind);
    }
}

// INSERT and UPDATE skeletons are offered only for exactly one selected table. With no selection
// the function returns before touching the column list.
void TfrmField::ListColumns()
{
    const QList<QListWidgetItem *> chosen = lstTable->selectedItems();
    const bool one = chosen.size() == 1;
    mnuCopyInsert->setEnabled(one);
    mnuCopyUpdate->setEnabled(one);
    if (chosen.isEmpty())
        return;
    SQLWaitCursor wait;
    lstColumn->clear();
    const QString dbName = m_connection->dbsMain()->DatabaseName();
    auto query = [&dbName](const QString &sql, const QString &owner, const QString &name) {
        auto q = std::make_unique<access::TvnOraQuery>();
        q->SetDatabaseName(dbName);
        q->SetSQLText(sql);
        q->ParamByName(u"OWNER"_s)->SetAsString(owner);
        q->ParamByName(u"NAME"_s)->SetAsString(name);
        q->Open();
        return q;
    };
    std::set<QString> keys;
    const QString search = txtFindColumn->text().trimmed();
    for (int row = 0; row < lstTable->count(); ++row) {
        QListWidgetItem *item = lstTable->item(row);
        if (!item->isSelected())
            continue;
        QString owner = cmbOwner->currentText(), name = item->text();
        // A synonym is queried by its first target row, with that row's owner and name. Without a
        // row, the synonym's own owner and name are used.
        if (item->data(Qt::UserRole).toInt() == field::KindSynonym) {
            auto s = query(field::SynonymSQL(), owner, name);
            if (!s->Eof()) {
                owner = s->Fields()[0]->AsString();
                name = s->Fields()[1]->AsString();
            }
        }
        for (auto k = query(field::PrimaryKeySQL(), owner, name); !k->Eof(); k->Next())
            keys.insert(k->Fields()[0]->AsString());
        for (auto c = query(field::ColumnSQL(m_connection->ServerVersion), owner, name); !c->Eof(); c->Next()) {
            const QString column = c->Fields()[0]->AsString();
            if (!search.isEmpty() && !column.contains(search))
                continue;
            auto *col = new QTreeWidgetItem(lstColumn);
            // With several tables, each column is prefixed by its table's listed name, e.g.
            // EMP.ENAME, and mnuCopyClick and the skeletons receive that text.
            col->setText(0, one ? column : item->text() + u'.' + column);
            // Names line up whether or not a key image stands before them.
            const bool key = keys.count(column) > 0;
            // A transparent 16x16 icon is built once and shared by every column that is not a key.
            static const QIcon blank = [] {
                QPixmap p(16, 16);
                p.fill(Qt::transparent);
                return QIcon(p);
            }();
            col->setIcon(0, key ? MainImage(46) : blank);
            col->setData(0, Qt::UserRole, key);
            auto f = [&c](int i) { return c->Fields()[i]->AsString(); };
            // The eighth field is passed as true only when it reads exactly YES.
            col->setText(1, field::ColumnTypeText(f(1), f(2), f(3), f(4), f(5), f(6), f(7) == u"YES"_s));
            col->setText(2, f(8));
        }
    }
}

QString TfrmField::ownerPrefix() const
{
    return field::OwnerPrefix(cmbOwner->currentText(), m_login);
}

// Fewer than two selected tables need no aliases: true is returned with the map empty. Cancelling
// any prompt returns false and the caller drops the copy. Each prompt starts from the table name,
// and the answer is trimmed.
bool TfrmField::askAliases(QMap<QString, QString> &aliases) const
{
    const QList<QListWidgetItem *> chosen = lstTable->selectedItems();
    if (chosen.size() < 2)
        return true;
    for (int row = 0; row < lstTable->count(); ++row) {
        QListWidgetItem *item = lstTable->item(row);
        if (!item->isSelected())
            continue;
        bool ok = false;
        const QString alias = QInputDialog::getText(const_cast<TfrmField *>(this), u"別名の指定"_s,
                                                    item->text() + u" の別名を指定して下さい。"_s,
                                                    QLineEdit::Normal, item->text(), &ok);
        if (!ok)
            return false;
        aliases[item->text()] = alias.trimmed();
    }
    return true;
}

// Returns the selected columns in list order, including any table prefix.
QStringList TfrmField::selectedColumns() const
{
    QStringList out;
    for (int i = 0; i < lstColumn->topLevelItemCount(); ++i)
        if (lstColumn->topLevelItem(i)->isSelected())
            out << lstColumn->topLevelItem(i)->text(0);
    return out;
}

// Table names are quoted one by one. Columns go through ColumnEntry with any aliases. The pieces
// are joined with a comma and no space, and with the focus elsewhere nothing is copied.
void TfrmField::mnuCopyClick()
{
    QStringList parts;
    // The list that has (or, the window inactive, last had) the focus.
    QWidget *source = focusWidget();
    if (source == lstTable) {
        for (int row = 0; row < lstTable->count(); ++row)
            if (lstTable->item(row)->isSelected())
                parts << QuoteIdentifier(lstTable->item(row)->text());
    } else if (source == lstColumn) {
        QMap<QString, QString> aliases;
        if (!askAliases(aliases))
            return;
        for (const QString &c : selectedColumns())
            parts << field::ColumnEntry(c, aliases);
    } else {
        return;
    }
    QApplication::clipboard()->setText(parts.join(u','));
}

// Only the selected tables and the selected columns go into the skeleton, which is passed through
// FormatSQL before it reaches the clipboard.
void TfrmField::mnuCopySelectClick()
{
    if (lstTable->selectedItems().isEmpty())
        return;
    QMap<QString, QString> aliases;
    if (!askAliases(aliases))
        return;
    QList<field::TFieldTable> tables;
    for (int row = 0; row < lstTable->count(); ++row)
        if (lstTable->item(row)->isSelected())
            tables.append({lstTable->item(row)->text(), aliases.value(lstTable->item(row)->text())});
    QStringList columns;
    for (const QString &c : selectedColumns())
        columns << field::ColumnEntry(c, aliases);
    QApplication::clipboard()->setText(FormatSQL(field::SelectSkeleton(ownerPrefix(), tables, columns)));
}

void TfrmField::mnuCopyInsertClick()
{
    if (lstTable->selectedItems().size() != 1)
        return;
    QApplication::clipboard()->setText(FormatSQL(
        field::InsertSkeleton(ownerPrefix(), lstTable->selectedItems().first()->text(), selectedColumns())));
}

void TfrmField::mnuCopyUpdateClick()
{
    if (lstTable->selectedItems().size() != 1)
        return;
    QApplication::clipboard()->setText(FormatSQL(
        field::UpdateSkeleton(ownerPrefix(), lstTable->selectedItems().first()->text(), selectedColumns())));
}

void TfrmField::closeEvent(QCloseEvent *event)
{
    // Closing only hides: the next Open shows the same viewer again.
    hide();
    // Ignoring the event keeps Qt from closing the widget after the hide.
    event->ignore();
}

// Return in a find field reruns the matching list and swallows the key. Every other key and event
// goes on to the base handler.
bool TfrmField::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == txtFindTable) {
                Guarded([this] { FillTableList(); });
                return true;
            }
            if (watched == txtFindColumn) {
                Guarded([this] { ListColumns(); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RegisterFieldWindow()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmField"_s;
    c.Rule = TvnWindowRule::Several;
    // Open shows or reuses the viewer itself and keeps it as a child of the connection, so the
    // factory gets no widget back.
    c.Create = [](TfrmObject *connection, const TvnWindowArgs &args) -> QWidget * {
        TfrmField::Open(connection, args.Owner, args.Name);
        return nullptr;
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
