/*
 * Imports the connection lists that older installations kept in a registry export into the current
 * connection list. Execute drives the flow. ScanOldConnections walks the version table over the
 * loaded file. The dialog shows what was found, and the user's selection goes to
 * MergeOldConnections. That function adds entries the logon list lacks, under fresh key names,
 * inside one registry transaction. Decoded passwords go only to the secret store. The dialog's
 * size and column widths live under their own settings key, read in the constructor and written
 * after exec and on close.
 */
#include "main/fconnection.h"

#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnpassword.h"
#include "common/vnreg.h"
#include "controls/vncomctrls.h"
#include "main/fmain.h"
#include "main/vnconnlist.h"
#include "main/vnicons.h"
#include "main/vnregfile.h"
#include "platform/registry.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

namespace
{

// Uninstall is joined with a row's UninstallName to test whether that version was installed. Maker
// is the root under which versions from 8 up keep their lists.
const QString Uninstall = u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"_qs;
const QString Maker = u"HKEY_CURRENT_USER\\Software\\Ostreva\\"_qs;

// Column widths and size are kept under the window's own key.
QString layoutKey()
{
    return SettingsKey(u"GUI\\CONNECTION"_qs);
}

} // namespace

// For each version number, ScanOldConnections visits these rows in this order. A key name may
// occur on several rows with different uninstall names, and each such row that counts as installed
// reads the same list again.
QList<TvnOldVersion> OldVersionTable()
{
    // The installer's product codes of versions 8R to 11R.
    return {
        {u"VN7"_qs, u"Varnolt"_qs},
        {u"VN8"_qs, u"VARNOLT 8"_qs},
        {u"VN8"_qs, u"Varnolt Ver.8"_qs},
        {u"VN8R"_qs, u"{3F1E62A0-8B14-4C2D-9A51-0D8E7B8A2F10}"_qs},
        {u"VN9"_qs, u"{5B7C1D42-2E96-4F0A-B3C8-61A49E0D9C21}"_qs},
        {u"VN9R"_qs, u"{7D0A9E14-63B2-4A8F-8C17-2E5F40B1AD32}"_qs},
        {u"VN10"_qs, u"{9E4B2F86-1C70-4D39-A6E2-83C7F15B0E43}"_qs},
        {u"VN10R"_qs, u"{B1C8E3A7-4F25-4E6B-9D04-A5F6218C7F54}"_qs},
        {u"VN11"_qs, u"{D3F50B19-7A48-4B92-8E31-C6A9043DE065}"_qs},
        {u"VN11R"_qs, u"{F5A2C7E0-9B63-4CD4-A158-E8B1265F0176}"_qs},
    };
}

QString OwnVersionKey()
{
    return u"VN11R"_qs;
}

// Every "VN" and "R" is removed, so "VN10R" gives 10 and "VN8" gives 8. A name that leaves no
// number gives 7, the oldest version.
int VersionNumber(const QString &keyName)
{
    QString n = keyName;
    n.remove(u"VN"_qs).remove(u"R"_qs);
    bool ok = false;
    const int v = n.toInt(&ok);
    return ok ? v : 7;
}

// Only trimmed text of even length, at least 4 long, built wholly from characters of
// StoredPasswordTable is decoded. For example, "abc" (odd length) yields an empty password.
QString DecodeOldPassword(const QString &stored)
{
    const QString text = stored.trimmed();
    if (text.size() < 4 || text.size() % 2 != 0)
        return {};
    const QByteArray table(StoredPasswordTable);
    for (const QChar c : text)
        if (c.unicode() >= 0x80 || !table.contains(char(c.unicode())))
            return {};
    return DecodeStoredPassword(text);
}

QList<TvnOldConnection> ScanOldConnections(const TvnRegFile &file)
{
    QList<TvnOldConnection> out;
    // An export holding HKEY_LOCAL_MACHINE must also hold a version's uninstall key. Without that
    // root, every row counts as installed.
    const bool machineKeys = file.HasRoot(u"HKEY_LOCAL_MACHINE"_qs);
    const int own = VersionNumber(OwnVersionKey());
    auto installed = [&](const TvnOldVersion &row) {
        return !machineKeys || file.KeyExists(Uninstall + row.UninstallName);
    };
    // Each subkey of listKey is one connection. The oldest list stores no Mode, so user SYS or
    // SYSTEM gets "1" and anyone else "0", with OS fixed at "0".
    auto readList = [&](const QString &listKey, const QString &version, int v, bool oldest) {
        for (const QString &sub : file.KeyNames(listKey)) {
            const QString k = listKey + u'\\' + sub;
            TvnOldConnection c;
            c.Version = version;
            c.UserID = file.ReadString(k, u"UserID"_qs).value_or(QString());
            c.Database = file.ReadString(k, u"Database"_qs).value_or(QString());
            c.Password = DecodeOldPassword(file.ReadString(k, u"Password"_qs).value_or(QString()));
            if (oldest) {
                c.Mode = c.UserID == u"SYS"_qs || c.UserID == u"SYSTEM"_qs ? u"1"_qs : u"0"_qs;
                c.OS = u"0"_qs;
            } else {
                c.Mode = QString::number(file.ReadInteger(k, u"Mode"_qs).value_or(0));
                // Versions up to 10 had no operating-system logon in their lists.
                c.OS = v > 10 ? file.ReadString(k, u"OS"_qs).value_or(u"0"_qs) : u"0"_qs;
            }
            out << c;
        }
    };
    // A row is read when its key name equals "VN"+v or "VN"+v+"R". For v = 9, the VN9 row is read
    // first and then VN9R. The version 7 list lives under a different root, and the own key is
    // never read.
    for (int v = 7; v <= own; ++v)
        for (const TvnOldVersion &row : OldVersionTable()) {
            if (row.KeyName == OwnVersionKey() || !installed(row))
                continue;
            const QString plain = u"VN"_qs + QString::number(v);
            if (row.KeyName == plain) {
                if (v == 7)
                    readList(u"HKEY_CURRENT_USER\\Software\\VNX\\DATABASE"_qs, row.KeyName, v, true);
                else
                    readList(Maker + row.KeyName + u"\\DATABASE"_qs, row.KeyName, v, false);
            } else if (row.KeyName == plain + u'R') {
                readList(Maker + row.KeyName + u"\\DATABASE"_qs, row.KeyName, v, false);
            }
        }
    return out;
}

int MergeOldConnections(platform::Registry &registry, SecretStore &store,
                        const QList<TvnOldConnection> &entries,
                        QList<QPair<QString, QString>> &listed)
{
    const QString key = ConnectionListKey();
    QStringList inUse;
    // "Sort" holds the key names in list order, separated by CRLF.
    if (const auto sort = registry.readString(key, u"Sort"_qs))
        inUse = sort->split(u"\r\n"_qs, Qt::SkipEmptyParts);
    // A subkey that "Sort" does not name is not overwritten either.
    QStringList taken = inUse;
    // Existing subkeys are added to taken, so a new name collides with neither a sorted nor an
    // unsorted key.
    if (registry.keyExists(key))
        taken += registry.keyNames(key);
    int added = 0;
    // All writes are grouped in one transaction, which commits only after "Sort" is rewritten.
    platform::Registry::Transaction t(registry);
    for (const TvnOldConnection &c : entries) {
        // The user and database pair is compared exactly. Because listed grows as entries are
        // added, two identical entries in one import produce a single key.
        if (listed.contains({c.UserID, c.Database}))
            continue;
        listed.push_back({c.UserID, c.Database});
        // Adding the chosen name to taken keeps the next entry from getting the same name.
        const QString name = NextConnectionKeyName(taken);
        taken << name;
        inUse << name;
        const QString k = key + u'\\' + name;
        registry.writeString(k, u"UserID"_qs, c.UserID);
        registry.writeString(k, u"Database"_qs, c.Database);
        bool ok = false;
        const int mode = c.Mode.toInt(&ok);
        // A Mode that is not a number is stored as 0.
        registry.writeInteger(k, u"Mode"_qs, ok ? mode : 0);
        registry.writeString(k, u"OS"_qs, c.OS);
        // An empty password stores nothing in the secret store.
        if (!c.Password.isEmpty())
            SavePassword(store, ConnectionSecretKey(c.UserID, c.Database), c.Password);
        ++added;
    }
    // The old order is kept, and each new name is appended with its own CRLF terminator.
    QString sort;
    for (const QString &n : inUse)
        sort += n + u"\r\n"_qs;
    registry.writeString(key, u"Sort"_qs, sort);
    t.commit();
    return added;
}

TfrmConnection::TfrmConnection(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"frmConnection"_qs);
    setWindowTitle(u"接続先リスト取込"_qs);
    setWindowIcon(MainImage(8));
    resize(520, 320);
    auto *layout = new QVBoxLayout(this);
    actImport = new QAction(MainImage(28), u"取込(&I)"_qs, this);
    actImport->setObjectName(u"actImport"_qs);
    actExit = new QAction(MainImage(42), u"終了(&X)"_qs, this);
    actExit->setObjectName(u"actExit"_qs);
    tolImport = new QToolBar(this);
    tolImport->setObjectName(u"tolImport"_qs);
    tolImport->setIconSize(QSize(16, 16));
    tolImport->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolImport->addAction(actImport);
    tolImport->addAction(actExit);
    layout->addWidget(tolImport);
    auto *label = new QLabel(u"異なるバージョンのVarnoltに登録された接続先リストを取り込みます"_qs, this);
    label->setObjectName(u"lblInfo"_qs);
    layout->addWidget(label);
    lstUserID = new TvnListView(this);
    lstUserID->setObjectName(u"lstUserID"_qs);
    lstUserID->AddColumn(u"バージョン"_qs, 90);
    lstUserID->AddColumn(u"ユーザーID"_qs, 120);
    lstUserID->AddColumn(u"データベース"_qs, 260);
    lstUserID->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstUserID->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstUserID->setRootIsDecorated(false);
    layout->addWidget(lstUserID, 1);

    // Import accepts the dialog and is enabled only while at least one row is selected.
    connect(actImport, &QAction::triggered, this, &QDialog::accept);
    connect(actExit, &QAction::triggered, this, &QDialog::reject);
    connect(lstUserID, &QTreeWidget::itemSelectionChanged, this,
            [this] { actImport->setEnabled(!lstUserID->selectedItems().isEmpty()); });
    actImport->setEnabled(false);
    readLayout();
}

TfrmConnection::~TfrmConnection() = default;

namespace
{
// A function-local static holds the prompt override for every caller.
TfrmConnection::FilePrompt &filePrompt()
{
    static TfrmConnection::FilePrompt prompt;
    return prompt;
}
} // namespace

QString TfrmConnection::PromptRegistryFile(QWidget *parent)
{
    // When an override is set, it replaces the file dialog entirely.
    if (filePrompt())
        return filePrompt()(parent);
    return QFileDialog::getOpenFileName(parent, u"接続先リスト取込"_qs, DocumentsDir(),
                                        u"登録ファイル (*.reg);;すべてのファイル (*)"_qs);
}

// The previous prompt is returned so a caller can put it back.
TfrmConnection::FilePrompt TfrmConnection::SetFilePrompt(FilePrompt prompt)
{
    FilePrompt previous = std::move(filePrompt());
    filePrompt() = std::move(prompt);
    return previous;
}

void TfrmConnection::readLayout()
{
    platform::Registry &reg = SettingsRegistry();
    const QString key = layoutKey();
    try {
        // If the key cannot be created, the window still opens with its defaults.
        reg.createKey(key);
    } catch (const std::exception &) {
        // A store that cannot be written still lets the window open.
    }
    // A missing value or a failed read gives the default. The size defaults to the current size.
    auto value = [&](const char *name, int def) {
        try {
            return int(reg.readInteger(key, QString::fromLatin1(name)).value_or(def));
        } catch (const std::exception &) {
            return def;
        }
    };
    resize(value("Width", width()), value("Height", height()));
    lstUserID->setColumnWidth(0, value("Col0", 90));
    lstUserID->setColumnWidth(1, value("Col1", 120));
    lstUserID->setColumnWidth(2, value("Col2", 260));
}

void TfrmConnection::writeLayout()
{
    try {
        platform::Registry &reg = SettingsRegistry();
        const QString key = layoutKey();
        reg.writeInteger(key, u"Width"_qs, width());
        reg.writeInteger(key, u"Height"_qs, height());
        for (int c = 0; c < 3; ++c)
            reg.writeInteger(key, u"Col"_qs + QString::number(c), lstUserID->columnWidth(c));
    } catch (const std::exception &) {
        // The layout is a convenience; the import does not depend on it.
    }
}

void TfrmConnection::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Column 2 takes whatever viewport width columns 0 and 1 leave. If 20 pixels or less remain,
    // it keeps its width.
    const int rest = lstUserID->viewport()->width() - lstUserID->columnWidth(0) -
                     lstUserID->columnWidth(1);
    if (rest > 20)
        lstUserID->setColumnWidth(2, rest);
}

void TfrmConnection::keyPressEvent(QKeyEvent *event)
{
    // Only Ctrl+A with no other modifier selects every row. Any other key goes to QDialog.
    if (event->key() == Qt::Key_A && event->modifiers() == Qt::ControlModifier) {
        lstUserID->selectAll();
        lstUserID->setFocus();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmConnection::closeEvent(QCloseEvent *event)
{
    // Accept and reject hide the dialog without a close event, so Execute also writes the layout
    // after exec.
    writeLayout();
    QDialog::closeEvent(event);
}

void TfrmConnection::SetEntries(const QList<TvnOldConnection> &entries)
{
    m_entries = entries;
    lstUserID->clear();
    for (int i = 0; i < entries.size(); ++i) {
        const TvnOldConnection &c = entries[i];
        QTreeWidgetItem *item = lstUserID->AddItem(c.Version, {c.UserID, c.Database});
        // The row's index into m_entries is kept in UserRole, so SelectedEntries maps items back
        // to entries by that index, not by their position in the list.
        item->setData(0, Qt::UserRole, i);
    }
}

QList<TvnOldConnection> TfrmConnection::SelectedEntries() const
{
    QList<TvnOldConnection> out;
    for (int i = 0; i < lstUserID->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = lstUserID->topLevelItem(i);
        if (item->isSelected())
            out << m_entries.value(item->data(0, Qt::UserRole).toInt());
    }
    return out;
}

bool TfrmConnection::Execute(TvnListView *logonList, const QString &regFile, QWidget *parent)
{
    // If the file has nothing to import, a message is shown and EAbort, the silent abort, ends the
    // call.
    const QList<TvnOldConnection> entries = ScanOldConnections(TvnRegFile::Load(regFile));
    if (entries.isEmpty()) {
        ShowMessageBox(u"取込可能な接続情報が見つかりません。"_qs, MB_OK | MB_ICONINFORMATION);
        throw db::EAbort();
    }
    // Without a parent, the dialog is parented to the main window.
    TfrmConnection dialog(parent ? parent : TfrmMain::Instance());
    dialog.SetEntries(entries);
    const int result = dialog.exec();
    dialog.writeLayout();
    // Cancel returns false without a message.
    if (result != QDialog::Accepted)
        return false;
    const QList<TvnOldConnection> chosen = dialog.SelectedEntries();
    if (chosen.isEmpty())
        throw db::EAbort();
    // listed is seeded with columns 0 and 1 of the logon list, the user and the database.
    // MergeOldConnections appends each imported pair past `before`, and only those pairs become
    // new items in the logon list.
    QList<QPair<QString, QString>> listed;
    for (int i = 0; i < logonList->topLevelItemCount(); ++i)
        listed.push_back({logonList->topLevelItem(i)->text(0), logonList->topLevelItem(i)->text(1)});
    const qsizetype before = listed.size();
    MergeOldConnections(SettingsRegistry(), DefaultSecretStore(), chosen, listed);
    for (qsizetype i = before; i < listed.size(); ++i)
        logonList->AddItem(listed[i].first, {listed[i].second});
    dialog.lstUserID->clearSelection();
    ShowMessageBox(u"接続情報を取り込みました。"_qs, MB_OK | MB_ICONINFORMATION);
    return true;
}

} // namespace vn
