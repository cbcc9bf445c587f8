#include "sqltools/ftablelist.h"

#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnicons.h"
#include "sqltools/vnsqlbldmodel.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScopeGuard>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

using namespace Qt::StringLiterals;

namespace tablelist
{

int ServerVersionNumber(const QString &text)
{
    int parts[3] = {0, 0, 0};
    qsizetype pos = 0;
    for (int &part : parts) {
        const qsizetype dot = text.indexOf(u'.', pos);
        bool ok = false;
        part = dot < 0 ? 0 : text.mid(pos, dot - pos).toInt(&ok);
        if (dot < 0 || !ok || dot == pos)
            return 999999;
        pos = dot + 1;
    }
    return parts[0] * 10000 + parts[1] * 100 + parts[2];
}

QString TableListSQL(bool tables, bool views, bool synonyms, int version, bool dba)
{
    QStringList types;
    if (tables)
        types << u"'TABLE'"_s;
    if (views)
        types << u"'VIEW'"_s;
    if (synonyms)
        types << u"'SYNONYM'"_s;
    QString sql = u"SELECT OBJECT_NAME, OBJECT_TYPE FROM ALL_OBJECTS WHERE OBJECT_TYPE IN ("_s
        + types.join(u',') + u") AND OWNER = :OWNER"_s;
    if (version > 99999)
        sql += dba ? u"\nAND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM DBA_RECYCLEBIN)"_s
                   : u"\nAND OBJECT_ID NOT IN (SELECT PURGE_OBJECT FROM USER_RECYCLEBIN)"_s;
    return sql;
}

bool MatchesSearch(const QString &name, const QString &search)
{
    const QString s = search.trimmed();
    return s.isEmpty() || name.contains(s, Qt::CaseSensitive);
}

} // namespace tablelist

namespace
{

const QString kTableListLayoutKey = u"GUI\\TABLELIST"_s;

QToolButton *toolButton(QWidget *parent, const QString &name, const QString &text,
                        const QString &hint, const QIcon &icon, bool checkable)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setIcon(icon);
    b->setCheckable(checkable);
    b->setChecked(checkable);
    b->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly
                                         : Qt::ToolButtonTextBesideIcon);
    return b;
}

} // namespace

TfrmTableList::TfrmTableList(TfrmObject *connection)
    : QDialog(connection), m_connection(connection)
{
    setObjectName(u"frmTableList"_s);
    setWindowTitle(u"表の選択 - "_s + connection->UserName() + u" @ "_s
                   + connection->ServerName());
    setWindowIcon(MainImage(12));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::WindowMinMaxButtonsHint);
    setSizeGripEnabled(true);

    auto *tools = new QToolBar(this);
    btnOk = toolButton(this, u"btnOk"_s, u"選択(&O)"_s, u"選択"_s, MainImage(28), false);
    btnExit = toolButton(this, u"btnExit"_s, u"終了(&X)"_s, QString(), MainImage(42), false);
    btnTable = toolButton(this, u"btnTable"_s, QString(), u"テーブル表示"_s,
                          MainImage(ObjectKind::Table), true);
    btnView = toolButton(this, u"btnView"_s, QString(), u"ビュー表示"_s,
                         MainImage(ObjectKind::View), true);
    btnSynonym = toolButton(this, u"btnSynonym"_s, QString(), u"シノニム表示"_s,
                            MainImage(ObjectKind::Synonym), true);
    tools->addWidget(btnOk);
    tools->addWidget(btnExit);
    tools->addSeparator();
    tools->addWidget(btnTable);
    tools->addWidget(btnView);
    tools->addWidget(btnSynonym);

    cmbOwner = new QComboBox(this);
    cmbOwner->setObjectName(u"cmbOwner"_s);
    cmbOwner->setMaxVisibleItems(20);
    txtFindTable = new QLineEdit(this);
    txtFindTable->setObjectName(u"txtFindTable"_s);
    txtFindTable->installEventFilter(this);
    // The names are kept in upper case; so is what is typed to find them.
    connect(txtFindTable, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int pos = txtFindTable->cursorPosition();
        txtFindTable->setText(AsciiUpper(t));
        txtFindTable->setCursorPosition(pos);
    });
    lstTable = new QListWidget(this);
    lstTable->setObjectName(u"lstTable"_s);
    lstTable->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstTable->setSortingEnabled(true);

    auto *filter = new QHBoxLayout;
    filter->addWidget(new QLabel(u"所有者"_s, this));
    filter->addWidget(cmbOwner, 1);
    filter->addWidget(new QLabel(u"検　索"_s, this));
    filter->addWidget(txtFindTable, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(tools);
    layout->addLayout(filter);
    layout->addWidget(lstTable, 1);
    resize(360, 420);

    connect(btnOk, &QToolButton::clicked, this, &QDialog::accept);
    connect(btnExit, &QToolButton::clicked, this, &QDialog::reject);
    connect(lstTable, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    for (QToolButton *b : {btnTable, btnView, btnSynonym})
        connect(b, &QToolButton::clicked, this, [this, b] { typeClicked(b); });

    loadLayout();
    probeServer();
    QStringList users;
    connection->GetUserList(users, true);
    users.sort();
    cmbOwner->addItems(users);
    cmbOwner->setCurrentIndex(
        std::max(0, int(users.indexOf(AsciiUpper(connection->UserName())))));
    connect(cmbOwner, &QComboBox::currentIndexChanged, this, &TfrmTableList::fillSafely);
}

TfrmTableList::~TfrmTableList() = default;

void TfrmTableList::probeServer()
{
    m_version = TfrmMain::ForcedServerVersion();
    if (m_version == 0) {
        try {
            access::TvnOraQuery *q = m_connection->OpenQuery(
                u"SELECT MAX(VERSION) FROM PRODUCT_COMPONENT_VERSION WHERE UPPER(PRODUCT) LIKE "
                "'%ORACLE%'"_s);
            m_version = tablelist::ServerVersionNumber(q->Fields()[0]->AsString());
        } catch (const std::exception &) {
            m_version = 0;
        }
    }
    try {
        access::TvnOraQuery *q = m_connection->OpenQuery(
            u"SELECT COUNT(*) FROM USER_ROLE_PRIVS WHERE GRANTED_ROLE = 'DBA'"_s);
        m_dba = q->Fields()[0]->AsString() >= u"1"_s;
    } catch (const std::exception &) {
        m_dba = false;
    }
}

void TfrmTableList::FillList()
{
    QApplication::setOverrideCursor(Qt::BusyCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    lstTable->clear();
    access::TvnOraQuery q;
    q.SetDatabaseName(m_connection->dbsMain()->DatabaseName());
    q.SetSQLText(tablelist::TableListSQL(btnTable->isChecked(), btnView->isChecked(),
                                         btnSynonym->isChecked(), m_version, m_dba));
    q.ParamByName(u"OWNER"_s)->SetAsString(cmbOwner->currentText());
    q.Open();
    const QString search = txtFindTable->text();
    for (; !q.Eof(); q.Next()) {
        const QString name = q.Fields()[0]->AsString();
        if (!tablelist::MatchesSearch(name, search))
            continue;
        const TvnObjectKind kind = ObjectTypeToKind(q.Fields()[1]->AsString());
        auto *item = new QListWidgetItem(MainImage(kind), name, lstTable);
        item->setData(Qt::UserRole, kind);
    }
    q.Close();
}

void TfrmTableList::fillSafely()
{
    try {
        FillList();
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromStdString(e.what()), MB_OK | MB_ICONERROR);
    }
}

QStringList TfrmTableList::Chosen() const
{
    QStringList out;
    const QString owner = cmbOwner->currentText();
    for (int i = 0; i < lstTable->count(); ++i)
        if (lstTable->item(i)->isSelected())
            out << QualifiedTableText(owner, lstTable->item(i)->text());
    return out;
}

void TfrmTableList::typeClicked(QToolButton *button)
{
    // At least one kind stays chosen.
    if (!btnTable->isChecked() && !btnView->isChecked() && !btnSynonym->isChecked())
        button->setChecked(true);
    fillSafely();
}

bool TfrmTableList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == txtFindTable && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            fillSafely();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool RestoreWindowAtMouse(QWidget *window, const TvnRegistry &registry)
{
    if (registry.ReadIntegerDef(u"WindowState"_s, 0) == 2) {
        window->setWindowState(Qt::WindowMaximized);
        return true;
    }
    const int caption = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    window->move(QCursor::pos() - QPoint(caption, caption));
    window->resize(registry.ReadIntegerDef(u"Width"_s, window->width()),
                   registry.ReadIntegerDef(u"Height"_s, window->height()));
    return false;
}

bool StoreWindowState(const QWidget *window, TvnRegistry &registry)
{
    const bool maximized = window->windowState() & Qt::WindowMaximized;
    registry.WriteInteger(u"WindowState"_s, maximized ? 2 : 0);
    if (maximized || (window->windowState() & Qt::WindowMinimized))
        return false;
    registry.WriteInteger(u"Left"_s, window->x());
    registry.WriteInteger(u"Top"_s, window->y());
    registry.WriteInteger(u"Width"_s, window->width());
    registry.WriteInteger(u"Height"_s, window->height());
    return true;
}

void TfrmTableList::loadLayout()
{
    TvnRegistry &registry = SettingsRegistry();
    const QString key = SettingsKey(kTableListLayoutKey);
    if (!registry.KeyExists(key))
        return;
    registry.OpenKey(key);
    if (!RestoreWindowAtMouse(this, registry)) {
        btnTable->setChecked(registry.ReadBoolDef(u"ShowTable"_s, true));
        btnView->setChecked(registry.ReadBoolDef(u"ShowView"_s, true));
        btnSynonym->setChecked(registry.ReadBoolDef(u"ShowSynonym"_s, true));
    }
    registry.CloseKey();
}

void TfrmTableList::saveLayout()
{
    TvnRegistry &registry = SettingsRegistry();
    try {
        registry.OpenKey(SettingsKey(kTableListLayoutKey));
        if (StoreWindowState(this, registry)) {
            registry.WriteInteger(u"TableWidth"_s, lstTable->width());
            registry.WriteBool(u"ShowTable"_s, btnTable->isChecked());
            registry.WriteBool(u"ShowView"_s, btnView->isChecked());
            registry.WriteBool(u"ShowSynonym"_s, btnSynonym->isChecked());
        }
    } catch (const std::exception &e) {
        qWarning("the table list's layout was not kept: %s", e.what());
    }
    registry.CloseKey();
}

void TfrmTableList::closeEvent(QCloseEvent *event)
{
    saveLayout();
    QDialog::closeEvent(event);
}

bool TfrmTableList::Execute(TfrmObject *connection, QStringList &result)
{
    TfrmTableList dialog(connection);
    dialog.FillList();
    const bool chosen = dialog.exec() == QDialog::Accepted;
    dialog.saveLayout();
    if (chosen)
        result << dialog.Chosen();
    return chosen;
}

} // namespace vn
