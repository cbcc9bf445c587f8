/*
 * Runs an editor for one server's script name table. Execute fills the connection box, selects the
 * given connection and calls cmbDBNameSelect, which points the data frame's query at that
 * database, puts the stored schema and table for the server into the boxes and calls Reload to
 * show the table as an editable grid. Any change of schema or name closes the grid, so it never
 * shows a table other than the one the boxes name. Commit checks the choice by reloading it,
 * offers to create a missing table, and writes the quoted choice back into the shared script
 * settings. The connection is held as a QPointer, so a connection window that has closed reads as
 * null.
 */
#include "options/fnametable.h"

#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsettings.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnforms.h"
#include "main/vnscript.h"
#include "options/fscriptoption.h"
#include "main/vnicons.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

// The dialog is parented to the main window, not to the connection window that opened it.
TfrmNameTable::TfrmNameTable(TfrmObject *connection)
    : QDialog(TfrmMain::Instance()), m_connection(connection)
{
    setObjectName(u"frmNameTable"_qs);
    setSizeGripEnabled(true);
    auto *outer = new QVBoxLayout(this);
    tlbNameTable = new QToolBar(this);
    tlbNameTable->setObjectName(u"tlbNameTable"_qs);
    tlbNameTable->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    actCommit = tlbNameTable->addAction(MainImage(15), u"登録(&C)"_qs);
    actCommit->setObjectName(u"actCommit"_qs);
    auto *menu = new QMenu(this);
    mnuInstData = menu->addAction(MainImage(39), u"初期データ登録"_qs);
    mnuInstData->setObjectName(u"mnuInstData"_qs);
    actCommit->setMenu(menu);
    // A split button: clicking it commits, and its arrow opens the menu holding the initial-data
    // action.
    if (auto *b = qobject_cast<QToolButton *>(tlbNameTable->widgetForAction(actCommit)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    actExit = tlbNameTable->addAction(MainImage(42), u"終了(&X)"_qs);
    actExit->setObjectName(u"actExit"_qs);
    outer->addWidget(tlbNameTable);
    auto *form = new QFormLayout;
    cmbDBName = new QComboBox(this);
    cmbDBName->setObjectName(u"cmbDBName"_qs);
    cmbSchema = new QComboBox(this);
    cmbSchema->setObjectName(u"cmbSchema"_qs);
    cmbSchema->setEditable(true);
    cmbName = new QComboBox(this);
    cmbName->setObjectName(u"cmbName"_qs);
    cmbName->setEditable(true);
    form->addRow(u"　データベース"_qs, cmbDBName);
    form->addRow(u"スキーマ"_qs, cmbSchema);
    form->addRow(u"名前"_qs, cmbName);
    outer->addLayout(form);
    fraData = new TfraData(this);
    fraData->setObjectName(u"fraData"_qs);
    fraData->SetHost(this);
    fraData->SetUpdateMode(true);
    outer->addWidget(fraData, 1);

    // Wrapped in a lambda because the triggered signal has no use for the bool that btnCommitClick
    // returns.
    connect(actCommit, &QAction::triggered, this, [this] { btnCommitClick(); });
    connect(mnuInstData, &QAction::triggered, this, &TfrmNameTable::mnuInstDataClick);
    connect(actExit, &QAction::triggered, this, &QDialog::accept);
    connect(cmbDBName, &QComboBox::activated, this, &TfrmNameTable::cmbDBNameSelect);
    // A new schema clears the name list and refills it with that schema's tables. The current
    // index is set to -1 so that no table is chosen for the user.
    connect(cmbSchema, &QComboBox::currentTextChanged, this, [this] {
        closeGrid();
        cmbName->clear();
        if (m_connection && !cmbSchema->currentText().trimmed().isEmpty()) {
            QStringList tables;
            m_connection->GetObjectNameList(tables, cmbSchema->currentText().trimmed(),
                                            u"TABLE"_qs);
            cmbName->addItems(tables);
            cmbName->setCurrentIndex(-1);
        }
    });
    // Editing the name only closes the grid; Reload or commit opens it again.
    connect(cmbName, &QComboBox::currentTextChanged, this, &TfrmNameTable::closeGrid);
    resize(640, 480);
}

TfrmNameTable::~TfrmNameTable()
{
    // The grids let go of the data before it goes.
    closeGrid();
}

TfrmObject *TfrmNameTable::Connection() const
{
    return m_connection;
}

void TfrmNameTable::fillConnections()
{
    // The chosen connection is kept across the refill and chosen again if its window is still
    // listed.
    const TfrmObject *kept = SelectedConnection(cmbDBName);
    cmbDBName->clear();
    if (TfrmMain *main = TfrmMain::Instance())
        for (TfrmObject *w : main->ConnectionWindows())
            cmbDBName->addItem(w->ConnectionKey(), QVariant::fromValue<QObject *>(w));
    SelectConnection(cmbDBName, kept);
}

// The initial-data action needs an open query, so it is switched off whenever the grid closes.
void TfrmNameTable::closeGrid()
{
    fraData->qryData->Close();
    mnuInstData->setEnabled(false);
}

void TfrmNameTable::updateCaption()
{
    setWindowTitle(u"スクリプト名テーブル編集 - "_qs + cmbSchema->currentText() + u'.' +
                   cmbName->currentText() + u" @ "_qs +
                   (m_connection ? m_connection->ServerName() : QString()));
}

// A null choice leaves the editor bound to nothing and changes no box.
void TfrmNameTable::cmbDBNameSelect()
{
    m_connection = SelectedConnection(cmbDBName);
    if (!m_connection)
        return;
    // The query is closed and unprepared before its database changes, so that a statement prepared
    // on the old connection is not reused.
    fraData->qryData->Close();
    fraData->qryData->UnPrepare();
    fraData->qryData->SetDatabaseName(m_connection->dbsMain()->DatabaseName());
    // The server's stored entry, split into schema and table, is what the boxes start with.
    const TvnNameTable entry = SplitNameTable(
        ScriptNameTableFor(Settings().ScriptOption.NameTable, m_connection->ServerName()));
    QStringList users;
    m_connection->GetUserList(users, true);
    {
        // The signals are blocked so that the schema box's change handler does not clear the name
        // box and close the grid while the stored entry is being set.
        const QSignalBlocker quiet(cmbSchema);
        cmbSchema->clear();
        cmbSchema->addItems(users);
        cmbSchema->setEditText(entry.Schema);
    }
    {
        const QSignalBlocker quiet(cmbName);
        cmbName->clear();
        cmbName->setEditText(entry.Table);
    }
    updateCaption();
    // Reload may throw when the table is missing; Execute catches that.
    Reload();
}

TvnNameTable TfrmNameTable::chosenTable() const
{
    // A name the dictionary holds as it stands (chosen from a list, or
    // typed so) is that one; any other typed name is read as an unquoted
    // name is, unless names are kept as typed.
    auto name = [this](const QComboBox *box, const QString &query, const QStringList &before) {
        // Example: "scott" typed with lower-case names off and not in the list is looked up in
        // ALL_USERS. If the count is zero, "SCOTT" is used. With no connection, the upper-case
        // form is used without a lookup.
        const QString text = box->currentText().trimmed();
        const QString upper = AsciiUpper(text);
        if (upper == text || Settings().Option.UserLowerName ||
            box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive) >= 0)
            return text;
        if (m_connection) {
            access::TvnOraQuery *q = m_connection->OpenQueryParams(query, before + QStringList{text});
            // The first field is the count; a row with a count above zero means the name exists
            // exactly as typed.
            const bool held = !q->Eof() && q->Fields()[0]->AsString().toLongLong() > 0;
            q->Close();
            if (held)
                return text;
        }
        return upper;
    };
    const QString schema = name(cmbSchema, u"SELECT COUNT(*) FROM ALL_USERS WHERE USERNAME = :NAME"_qs, {});
    // The table lookup passes the schema already resolved as OWNER, so both names follow the same
    // rule.
    return {schema, name(cmbName, u"SELECT COUNT(*) FROM ALL_TABLES WHERE OWNER = :OWNER AND TABLE_NAME = :NAME"_qs,
                         {schema})};
}

void TfrmNameTable::Reload()
{
    closeGrid();
    const TvnNameTable t = chosenTable();
    if (t.Schema.isEmpty() || t.Table.isEmpty())
        return;
    // A table in schema PUBLIC is named without a schema prefix.
    fraData->TableName = t.Schema == u"PUBLIC"_qs ? t.Table : t.Schema + u'.' + t.Table;
    fraData->SetSQL(NameTableSelectSQL(t));
    fraData->PrepareQuery();
    fraData->OpenQuery();
    // The action is enabled only when the query actually opened.
    mnuInstData->setEnabled(fraData->qryData->Active());
}

bool TfrmNameTable::btnCommitClick()
{
    const TvnNameTable t = chosenTable();
    // The name is checked before the schema, so a dialog with both boxes empty asks for the name
    // first.
    if (t.Table.isEmpty()) {
        ShowMessageBox(u"名前を入力して下さい。"_qs, MB_OK | MB_ICONWARNING);
        cmbName->setFocus();
        return false;
    }
    if (t.Schema.isEmpty()) {
        ShowMessageBox(u"スキーマ名を入力して下さい。"_qs, MB_OK | MB_ICONWARNING);
        cmbSchema->setFocus();
        return false;
    }
    // Reloading proves that the table exists and has the expected columns before the choice is
    // stored.
    try {
        Reload();
    } catch (const std::exception &e) {
        const QString text = QString::fromUtf8(e.what());
        // ORA-00904 (column unknown) is reported as a layout mismatch, and nothing is stored.
        if (text.contains(u"ORA-00904"_qs)) {
            ShowMessageBox(u"テーブルレイアウトが一致しません。"_qs, MB_OK | MB_ICONWARNING);
            return false;
        }
        // Any error other than ORA-00942 (table missing) is shown as it is, and nothing is stored.
        if (!text.contains(u"ORA-00942"_qs)) {
            ShowMessageBox(text, MB_OK | MB_ICONERROR);
            return false;
        }
        // After the table is created it is reloaded and initial data is offered. If the answer is
        // no, nothing is created, but the choice is still stored below.
        if (ShowMessageBox(u"テーブルが見つかりません。新規作成しますか？"_qs,
                           MB_YESNO | MB_ICONQUESTION) == IDYES) {
            try {
                m_connection->ExecSQL(NameTableCreateSQL(t));
                Reload();
                mnuInstDataClick();
            } catch (const std::exception &e2) {
                ShowMessageBox(QString::fromUtf8(e2.what()), MB_OK | MB_ICONERROR);
                return false;
            }
        }
    }
    // Replaces this server's entry in the shared setting with the quoted schema and table.
    Settings().ScriptOption.NameTable = SetScriptNameTable(
        Settings().ScriptOption.NameTable, m_connection->ServerName(),
        QuoteIdentifier(t.Schema) + u'.' + QuoteIdentifier(t.Table));
    updateCaption();
    return true;
}

void TfrmNameTable::mnuInstDataClick()
{
    // Returns without doing anything unless a connection exists and the grid is open.
    if (!m_connection || !fraData->qryData->Active())
        return;
    bool all = false;
    // The check box chooses between all objects and only the objects owned by the connected user.
    if (ShowCheckMessageBox(u"初期データを登録しますか？"_qs, MB_YESNO | MB_ICONQUESTION,
                            {{u"全オブジェクトを登録する(非チェック時は所有オブジェクトのみ)"_qs, &all}}) !=
        IDYES)
        return;
    const TvnNameTable t = chosenTable();
    m_connection->ExecScript({NameTableInitialDataSQL(t, all, m_connection->UserName())}, false);
    // Reloads so that the grid shows the rows just inserted.
    Reload();
}

void TfrmNameTable::ExecSQL(const QString &sql)
{
    // Runs the frame's SQL only when the helper yields a connection.
    if (TfrmObject *connection = ConnectionOrMessage(m_connection))
        connection->ExecSQL(sql);
}

void TfrmNameTable::Execute(TfrmObject *connection)
{
    TfrmNameTable editor(connection);
    // Connections are listed before the given one is selected, so that SelectConnection can find
    // it among the items.
    editor.fillConnections();
    SelectConnection(editor.cmbDBName, connection);
    // A failure to show the table is reported, but the dialog still opens so that the user can
    // choose again.
    try {
        editor.cmbDBNameSelect();
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
    }
    editor.exec();
}

} // namespace vn
