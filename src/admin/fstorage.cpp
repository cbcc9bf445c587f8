#include "admin/fstorage.h"

#include "access/odoraQuery.h"
#include "access/odoraWrapper.h"
#include "admin/vnadminui.h"
#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vnsubui.h"
#include "controls/vncomctrls.h"
#include "controls/vnstdctl.h"
#include "main/fmain.h"
#include "main/fobject.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"
#include "platform/filewriter.h"

#include <QAction>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace vn
{

namespace
{

enum Role { KindRole = Qt::UserRole, TablespaceRole };

// The usage column draws its ratio as a bar: a fuchsia frame over the cell
// and a blue share on top; the wait count of a rollback segment that had
// to wait shows in red.
class StorageCell : public QStyledItemDelegate
{
public:
    explicit StorageCell(TfrmStorage *form) : QStyledItemDelegate(form), m_form(form) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const int row = m_form->ShownRows().value(index.column(), -1);
        const TvnStoragePage page = m_form->Page();
        if (row >= 0 && row == StorageWaitsRow(page) && index.data().toString().toLongLong() > 0) {
            QStyleOptionViewItem red(option);
            red.palette.setColor(QPalette::Text, Qt::red);
            red.palette.setColor(QPalette::HighlightedText, Qt::red);
            QStyledItemDelegate::paint(painter, red, index);
            return;
        }
        if (row < 0 || row != StorageUsageRow(page)) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background(option);
        initStyleOption(&background, index);
        background.text.clear();
        const QWidget *view = option.widget;
        QStyle *style = view ? view->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &background, painter, view);
        bool ok = false;
        const double ratio = index.data().toString().toDouble(&ok);
        QRect frame = option.rect.adjusted(0, 2, 0, -2);
        painter->fillRect(frame, Qt::magenta);
        QRect bar = frame.adjusted(0, 2, 0, -2);
        bar.setWidth(ok ? std::clamp(int(ratio * bar.width()), 0, bar.width()) : 0);
        painter->fillRect(bar, Qt::blue);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = m_form->lstObject->ColumnAlignment(index.column()) | Qt::AlignVCenter;
    }

private:
    TfrmStorage *m_form;
};

} // namespace

TfrmStorage::TfrmStorage(TfrmObject *connection)
    : TvnListToolForm(connection, "vn::TfrmStorage", u"表領域情報 - "_qs)
{
    setObjectName(u"frmStorage"_qs);
    setProperty("HelpContext", 40500);
    qryObject = CreateQuery(u"qryObject"_qs);
    for (int i = 0; i < 4; ++i)
        m_columns[size_t(i)] = StorageColumns(StoragePageAt(i));
    createControls();
    SetImageIndex(69);
    Bind(connection);
}

void TfrmStorage::createControls()
{
    QVBoxLayout *layout = CreateListFrame(u"表領域情報(&O)"_qs, 69);
    actOnline = CreateRowAction("actOnline", u"オンラインに構成変更"_qs, [this] { actStateExecute(true); });
    actOffline =
        CreateRowAction("actOffline", u"オフラインに構成変更"_qs, [this] { actStateExecute(false); });
    actShrink = CreateRowAction("actShrink", u"最適サイズに縮小"_qs, [this] { actShrinkExecute(); });
    auto *sizePanel = new QWidget(tolName);
    auto *sizeLayout = new QHBoxLayout(sizePanel);
    sizeLayout->setContentsMargins(6, 0, 6, 0);
    auto *sizeLabel = new QLabel(u"サイズ"_qs, sizePanel);
    cmbSize = new TvnComboBox(sizePanel);
    cmbSize->setObjectName(u"cmbSize"_qs);
    cmbSize->addItems({u"MB"_qs, u"KB"_qs, u"B"_qs});
    cmbSize->setCurrentIndex(1);
    sizeLabel->setBuddy(cmbSize);
    sizeLayout->addWidget(sizeLabel);
    sizeLayout->addWidget(cmbSize);
    tolName->addWidget(sizePanel);
    connect(cmbSize, &QComboBox::activated, this, [this] { Guarded([this] { Reload(cmbSize); }); });

    for (QAction *a : {actNew, actOpen, actScript, actOnline, actOffline, actShrink, actDelete})
        mnuObject->addAction(a);
    mnuObject->addSeparator();
    mnuColList = mnuObject->addMenu(u"列表示"_qs);
    mnuColList->setObjectName(u"mnuColList"_qs);

    pagStorage = CreatePages(layout, "pagStorage",
                             {{&tabTBS, "tabTBS", u"表領域"_qs, 69},
                              {&tabRBS, "tabRBS", u"ロールバックセグメント"_qs, 70},
                              {&tabFile, "tabFile", u"データファイル"_qs, 71},
                              {&tabDir, "tabDir", u"ディレクトリ"_qs, 72}});
    m_cell = new StorageCell(this);
    connect(pagStorage, &QTabWidget::currentChanged, this,
            [this](int index) { Guarded([this, index] { pagStorageChange(index); }); });
}

TvnStoragePage TfrmStorage::Page() const
{
    return StoragePageAt(pagStorage->currentIndex());
}

const QList<TStorageColumn> &TfrmStorage::ColumnTable(TvnStoragePage page) const
{
    for (int i = 0; i < 4; ++i)
        if (StoragePageAt(i) == page)
            return m_columns[size_t(i)];
    return m_columns[0];
}

QString TfrmStorage::RowTablespace(const QTreeWidgetItem *row)
{
    return row->data(0, TablespaceRole).toString();
}

void TfrmStorage::storeWidths()
{
    QList<TStorageColumn> &table = m_columns[size_t(m_page)];
    for (int c = 0; c < m_shownRows.size() && c < lstObject->columnCount(); ++c)
        table[m_shownRows[c]].Width = lstObject->columnWidth(c);
}

void TfrmStorage::pagStorageChange(int index)
{
    // The widths belong to the page being left.
    storeWidths();
    m_shownRows.clear();
    m_page = index;
    ShowListOn(pagStorage);
    Reload(pagStorage);
}

void TfrmStorage::UpdateActions()
{
    const bool selected = !lstObject->selectedItems().isEmpty();
    actNew->setIcon(MainImage(int(Page())));
    for (QAction *a : {actOpen, actScript, actOnline, actOffline, actDelete})
        a->setEnabled(selected);
    actShrink->setEnabled(selected && Page() == TvnStoragePage::RollbackSegment);
}

void TfrmStorage::rebuildColumns()
{
    TfrmObject *w = ObjectWindow();
    const TvnStoragePage page = Page();
    const QList<TStorageColumn> &table = m_columns[size_t(m_page)];
    mnuColList->clear();
    m_shownRows.clear();
    lstObject->clear();
    lstObject->setColumnCount(0);
    for (int row = 0; row < table.size(); ++row) {
        const TStorageColumn &c = table[row];
        QAction *item = mnuColList->addAction(c.Caption);
        item->setCheckable(true);
        item->setChecked(c.Visible);
        item->setEnabled(row > 0);
        connect(item, &QAction::triggered, this, [this, row] { Guarded([this, row] { ColListClick(row); }); });
        if (!c.Visible && row > 0)
            continue;
        // Servers before 8.0 know no maximum size of a file.
        if (page == TvnStoragePage::Tablespace && row == 2 && w && w->ServerVersion < 80000)
            continue;
        const int column =
            lstObject->AddColumn(c.Caption, c.Width, c.RightAligned ? Qt::AlignRight : Qt::AlignLeft);
        lstObject->setItemDelegateForColumn(
            column, row > 0 && (row == StorageUsageRow(page) || row == StorageWaitsRow(page)) ? m_cell : nullptr);
        m_shownRows << row;
    }
}

void TfrmStorage::Reload(QObject *)
{
    TfrmObject *w = ObjectWindowOrMessage();
    if (!w)
        return;
    SQLWaitCursor wait;
    setWindowTitle(CaptionFor(Title(), w));
    SetTaskCaption(w->ConnectionKey());
    // The directory page needs a server from 8.0.
    pagStorage->setTabVisible(pagStorage->indexOf(tabDir), w->ServerVersion >= 80000);
    storeWidths();
    rebuildColumns();
    const TvnStoragePage page = Page();
    const QString unit = cmbSize->currentText();
    FillObjects(StorageQuery(page, w->ServerVersion), [&](const TvnFillRow &field) {
        QStringList fields;
        for (int i = 0; i < field.Count(); ++i)
            fields << field(i);
        const QStringList texts = StorageRowTexts(page, fields, unit);
        QStringList sub;
        for (int c = 1; c < m_shownRows.size(); ++c)
            sub << texts.value(m_shownRows[c] - 1);
        QTreeWidgetItem *item = lstObject->AddItem(fields.value(0), sub);
        item->setIcon(0, MainImage(int(page)));
        item->setData(0, KindRole, int(page));
        if (page == TvnStoragePage::DataFile)
            item->setData(0, TablespaceRole, fields.value(1));
    });
}

void TfrmStorage::ColListClick(int row)
{
    TStorageColumn &c = m_columns[size_t(m_page)][row];
    if (row > 0)
        c.Visible = !c.Visible;
    Reload(mnuColList);
}

QString TfrmStorage::EditorClass() const
{
    switch (Page()) {
    case TvnStoragePage::RollbackSegment: return u"TfrmRBS"_qs;
    case TvnStoragePage::Directory: return u"TfrmDir"_qs;
    default: return u"TfrmTBS"_qs;
    }
}

QString TfrmStorage::OpenName(const QTreeWidgetItem *row) const
{
    // A data file opens its tablespace, whichever columns are shown.
    return Page() == TvnStoragePage::DataFile ? RowTablespace(row) : row->text(0);
}

void TfrmStorage::actScriptExecute()
{
    const auto &dialog = TvnWindowFactories::ScriptOptions();
    if (!dialog)
        return;
    const auto target = dialog(ObjectWindow());
    if (!target)
        return;
    SQLWaitCursor wait;
    const TScriptOption &so = Settings().ScriptOption;
    const QString path = target->Path;
    int failed = 0;
    using platform::FileWriter;
    // Each file goes in place when it is whole: a run that fails leaves
    // every file it had not finished as it was.
    platform::FileWriterSet files;
    ForEachSelectedRow(lstObject, [&](QTreeWidgetItem *row) {
        const bool file = Page() == TvnStoragePage::DataFile;
        // A data file is written as its tablespace, straight into the folder.
        const int kind = file ? 69 : int(Page());
        const QString name = file ? RowTablespace(row) : row->text(0);
        const QString folder =
            so.SubDir && !file ? path + KindToObjectType(TvnObjectKind(kind)) + u'/' : path;
        const QString own = folder + name + u".SQL"_qs;
        QIODevice &out = so.OneScript ? files.Open(path, FileWriter::Append) : files.Open(own, FileWriter::Replace);
        const qint64 before = out.size();
        ObjectWindow()->WriteObjectScript(kind, QString(), name, out);
        if (out.size() == before)
            ++failed;
        if (!so.OneScript)
            files.Commit(own);
    });
    files.CommitAll();
    ShowMessageBox(failed == 0 ? u"スクリプトが出力されました。"_qs
                               : u"スクリプトが出力されました。\n%1 件のオブジェクトはスクリプトを出力できませんでした。"_qs.arg(failed),
                   MB_OK | (failed == 0 ? MB_ICONINFORMATION : MB_ICONWARNING));
}

void TfrmStorage::actStateExecute(bool online)
{
    const TvnStoragePage page = Page();
    ForEachSelectedRow(lstObject, [&](QTreeWidgetItem *row) {
        const QString sql = StorageStateStatement(page, row->text(0), online);
        if (!sql.isEmpty())
            ObjectWindow()->ExecSQL(sql);
    });
    Reload(online ? actOnline : actOffline);
}

void TfrmStorage::actShrinkExecute()
{
    if (Page() != TvnStoragePage::RollbackSegment || SelectedRows(lstObject).isEmpty())
        return;
    if (ShowMessageBox(u"最適サイズに縮小しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    ForEachSelectedRow(lstObject, [&](QTreeWidgetItem *row) {
        ObjectWindow()->ExecSQL(u"ALTER ROLLBACK SEGMENT "_qs + QuoteIdentifier(row->text(0)) + u" SHRINK"_qs);
    });
    Reload(actShrink);
}

void TfrmStorage::actDeleteExecute()
{
    const TvnStoragePage page = Page();
    bool contents = false, cascade = false;
    MessageBoxChecks checks;
    if (page == TvnStoragePage::Tablespace) {
        checks.push_back({u"INCLUDING CONTENTS オプション"_qs, &contents});
        checks.push_back({u"CASCADE CONSTRAINTS オプション"_qs, &cascade});
    }
    // A data file is not dropped but taken offline for good: its data is
    // lost to the database, which the plain question would not say.
    const bool files = page == TvnStoragePage::DataFile;
    const QString question =
        files ? u"選択したデータファイルを OFFLINE DROP します。ファイル内のデータは使用できなくなります。よろしいですか？"_qs
              : u"オブジェクトを削除しますか？"_qs;
    ConfirmDropSelectedRows(lstObject, question, files ? MB_ICONWARNING : MB_ICONQUESTION, checks,
                            u"オブジェクトが削除されました。"_qs, [&](QTreeWidgetItem *row) {
                                ObjectWindow()->ExecSQL(
                                    StorageDropStatement(page, row->text(0), contents, cascade));
                            });
}

void TfrmStorage::LoadWindowSettings()
{
    TvnListToolForm::LoadWindowSettings();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\STORAGE"_qs));
    for (int p = 0; p < 4; ++p) {
        const QString key = StoragePageKey(StoragePageAt(p));
        QList<TStorageColumn> &table = m_columns[size_t(p)];
        table = StorageColumns(StoragePageAt(p));
        for (int row = 0; row < table.size(); ++row) {
            table[row].Width = reg.ReadIntegerDef(key + u"Size"_qs + QString::number(row), table[row].Width);
            table[row].Visible =
                row == 0 || reg.ReadBoolDef(key + u"Visible"_qs + QString::number(row), table[row].Visible);
        }
    }
    reg.CloseKey();
}

void TfrmStorage::SaveWindowSettings()
{
    TvnListToolForm::SaveWindowSettings();
    storeWidths();
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\STORAGE"_qs));
    for (int p = 0; p < 4; ++p) {
        const QString key = StoragePageKey(StoragePageAt(p));
        const QList<TStorageColumn> &table = m_columns[size_t(p)];
        for (int row = 0; row < table.size(); ++row) {
            reg.WriteInteger(key + u"Size"_qs + QString::number(row), table[row].Width);
            reg.WriteBool(key + u"Visible"_qs + QString::number(row), table[row].Visible);
        }
    }
    reg.CloseKey();
}

} // namespace vn
