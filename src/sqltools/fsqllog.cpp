#include "sqltools/fsqllog.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsubtext.h"
#include "controls/vnedset.h"
#include "controls/vnmnemonic.h"
#include "main/vnforms.h"
#include "main/vnicons.h"
#include "platform/filewriter.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QSet>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <optional>
#include <stdexcept>

namespace vn
{

namespace
{

constexpr int MarkRole = Qt::UserRole + 1;
// The entry file's name of a row.
constexpr int NameRole = Qt::UserRole + 2;

QString layoutKey()
{
    return SettingsKey(QStringLiteral("GUI\\SQLLOG"));
}

// The path of a listed entry; empty for a name that is not an entry name,
// so that a damaged list never reaches a file outside the work folder.
QString entryPath(const QString &name)
{
    const QString folder = Settings().Option.TempDir;
    if (folder.isEmpty() || SQLHistoryEntryNumber(name) <= 0)
        return {};
    return QDir(folder).filePath(name);
}

// Lines as a string list reads them: CR LF, LF or CR end a line, a last
// line break adds no empty line.
QStringList splitLines(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.isEmpty())
        return {};
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// The text of a listed entry; nothing when it cannot be read.
std::optional<QString> entryText(const QString &name)
{
    const QString path = entryPath(name);
    if (path.isEmpty())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return TextFromLegacyBytes(bytes);
}

bool readEntry(const QString &name, QStringList &lines)
{
    const std::optional<QString> text = entryText(name);
    lines = text ? splitLines(*text) : QStringList();
    return text.has_value();
}

// An entry is the user's own, whatever the folder allows.
void writeEntry(const QString &path, const QByteArray &content)
{
    platform::FileWriter out(path);
    out.SetPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.Device().write(content);
    out.Commit();
}

// The index's names as the disk holds them, under the lock. Entries an
// earlier version recorded kept a password typed into a statement in the
// clear: each is written again through the one masking rule, the others are
// left byte for byte.
QStringList namesMasked(const TvnSQLHistoryLock &lock)
{
    const QStringList names = lock.Names();
    for (const QString &name : names) {
        const std::optional<QString> text = entryText(name);
        if (!text)
            continue;
        const QString masked = WithoutPasswords(*text);
        if (masked != *text)
            writeEntry(entryPath(name), masked.toUtf8());
    }
    return names;
}

// Changes the history as the disk holds it, under its lock: another copy
// of the program may have added or forgotten entries since this one last
// looked. `change` edits the names; they are written back when it changed
// them, and the process-wide list follows. Throws as the lock and the
// writes do; the list is then as it was.
void changeHistory(const std::function<void(QStringList &names)> &change)
{
    const QString folder = Settings().Option.TempDir;
    const TvnSQLHistoryLock lock(folder);
    const QStringList before = namesMasked(lock);
    QStringList names = before;
    change(names);
    if (names != before)
        WriteSQLHistoryIndex(folder, names);
    SQLHistoryList() = names;
}

// Rows drawn 2 pixels in from the left and the top, search hits in blue.
class SQLLogDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QWidget *widget = opt.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const bool selected = opt.state & QStyle::State_Selected;
        const bool marked = index.data(MarkRole).toInt() == 1;
        QColor color = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (marked)
            // Blue stays readable on the selection's own colour only when light.
            color = selected ? QColor(0xA8, 0xD4, 0xFF) : QColor(Qt::blue);
        painter->save();
        painter->setPen(color);
        painter->setFont(opt.font);
        const QRect r = opt.rect.adjusted(2, 2, 0, 0);
        const QString text =
            opt.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                       r.width());
        painter->drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip,
                          text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Japanese text comes from a fallback font that may stand taller than
        // the list's own.
        const int line = qMax(option.fontMetrics.height(),
                              option.fontMetrics.boundingRect(QStringLiteral("Ag_社")).height());
        size.setHeight(line + 4);
        return size;
    }
};

QToolButton *toolButton(QToolBar *bar, const char *name, const QString &caption, int image,
                        bool withText)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(QString(caption).remove(u'&'));
    b->setIcon(MainImage(image));
    b->setToolButtonStyle(withText ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    bar->addWidget(b);
    return b;
}

// The one selected row of the list; -1 for none, and for several after the
// warning that only one row moves at a time.
int onlySelectedRow(QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.size() > 1) {
        ShowMessageBox(QStringLiteral("同時に複数行を移動する事は出来ません。"
                                      "１行だけ選択して下さい。"),
                       MB_ICONWARNING);
        return -1;
    }
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

} // namespace

// --- Recording and loading ------------------------------------------------------------

void RecordHistoryEntry(const QStringList &lines)
{
    const int buffer = Settings().Option.SQLBuf;
    const QString folder = Settings().Option.TempDir;
    if (buffer <= 0)
        return;
    if (folder.isEmpty())
        throw std::runtime_error("The work folder (TempDir) is not set.");
    // The text as the user may keep it: a password typed into a statement
    // goes no further than the server.
    QByteArray content;
    for (const QString &line : WithoutPasswords(lines.join(u'\n')).split(u'\n'))
        content += line.toUtf8() + "\r\n";
    if (lines.isEmpty())
        content.clear();
    const TvnSQLHistoryLock lock(folder);
    // Numbered past every name the index on disk holds now, another copy's
    // included, not even the dropped one: until the new index is in place
    // the old one must find every entry it names as it was.
    const QStringList before = namesMasked(lock);
    QStringList list = before;
    QString dropped;
    if (list.size() >= buffer)
        dropped = list.takeLast();
    for (int n = 1; n <= buffer + 1; ++n) {
        const QString name = SQLHistoryEntryName(n);
        if (before.contains(name, Qt::CaseInsensitive))
            continue;
        writeEntry(QDir(folder).filePath(name), content);
        list.insert(0, name);
        WriteSQLHistoryIndex(folder, list);
        SQLHistoryList() = list;
        // Unlisted now, and removed under the lock: no copy writes it
        // meanwhile. One that stays is only a file no index names (a link
        // goes, never what it points at).
        if (!dropped.isEmpty()) {
            QFile old(QDir(folder).filePath(dropped));
            if (!old.remove() && old.exists())
                qWarning("the history entry %s dropped from the list stays: %s",
                         qPrintable(old.fileName()), qPrintable(old.errorString()));
        }
        return;
    }
    // No number free: nothing is written.
    SQLHistoryList() = list;
}

QStringList ReadHistoryEntry(const QString &name)
{
    QStringList lines;
    readEntry(name, lines);
    return lines;
}

void LoadHistoryEntry(TvnMemo *editor, int position)
{
    if (!editor)
        return;
    SQLWaitCursor wait;
    const QStringList &list = SQLHistoryList();
    QStringList lines;
    if (position >= 0 && position < list.size())
        readEntry(list[position], lines);
    editor->BeginLinesUpdate();
    editor->clear();
    if (!lines.isEmpty())
        editor->setText(lines.join(u'\n'));
    editor->EndLinesUpdate();
    editor->setModified(false);
    editor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    editor->setCursorPosition(0, 0);
    editor->setTopRow(0);
    editor->SendScintilla(QsciScintillaBase::SCI_SETXOFFSET, 0UL);
}

int HistoryRecordRun(TvnMemo *editor, int position)
{
    if (editor->isModified() && Settings().Option.SQLBuf > 0) {
        RecordHistoryEntry(splitLines(editor->text()));
        position = 0;
    }
    editor->setModified(false);
    return position;
}

int HistoryOlder(TvnMemo *editor, int position)
{
    if (position < SQLHistoryList().size() - 1) {
        ++position;
        LoadHistoryEntry(editor, position);
    }
    editor->CloseCodeAssist();
    return position;
}

int HistoryNewer(TvnMemo *editor, int position)
{
    if (position >= 0) {
        --position;
        LoadHistoryEntry(editor, position);
    }
    editor->CloseCodeAssist();
    return position;
}

int HistoryChoose(QWidget *callingForm, TvnMemo *editor, int position)
{
    const int chosen = TfrmSQLLog::Execute(callingForm);
    if (chosen < 0)
        return position;
    LoadHistoryEntry(editor, chosen);
    return chosen;
}

// --- The history dialog --------------------------------------------------------------

TfrmSQLLog::TfrmSQLLog(QWidget *callingForm) : QDialog(callingForm), m_callingForm(callingForm)
{
    setObjectName(QStringLiteral("frmSQLLog"));
    setWindowTitle(QStringLiteral("SQL 一覧"));
    InstallButtonMnemonics(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    resize(520, 400);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(QStringLiteral("tolCmd"));
    tolCmd->setIconSize(QSize(16, 16));
    tolCmd->setMovable(false);
    btnSelect = toolButton(tolCmd, "btnSelect", QStringLiteral("選択(&S)"), 15, true);
    btnExit = toolButton(tolCmd, "btnExit", QStringLiteral("終了(&X)"), 42, true);
    tolOption = new QToolBar(tolCmd);
    tolOption->setObjectName(QStringLiteral("tolOption"));
    tolOption->setIconSize(QSize(16, 16));
    tolOption->setMovable(false);
    btnUp = toolButton(tolOption, "btnUp", QStringLiteral("上に移動"), 35, false);
    btnDown = toolButton(tolOption, "btnDown", QStringLiteral("下に移動"), 36, false);
    btnDel = toolButton(tolOption, "btnDel", QStringLiteral("削除"), 41, false);
    tolOption->addSeparator();
    btnFind = toolButton(tolOption, "btnFind", QStringLiteral("検索"), 23, false);
    // As wide as its buttons: the outer bar must never fold them away.
    tolOption->setFixedWidth(tolOption->sizeHint().width());
    tolCmd->addWidget(tolOption);
    pnlFind = new QWidget(tolCmd);
    pnlFind->setObjectName(QStringLiteral("pnlFind"));
    {
        auto *h = new QHBoxLayout(pnlFind);
        h->setContentsMargins(2, 0, 2, 0);
        txtFind = new QLineEdit(pnlFind);
        txtFind->setObjectName(QStringLiteral("txtFind"));
        h->addWidget(txtFind);
    }
    tolCmd->addWidget(pnlFind);
    layout->addWidget(tolCmd);

    splSQL = new QSplitter(Qt::Vertical, this);
    splSQL->setObjectName(QStringLiteral("splSQL"));
    lstSQL = new QListWidget(splSQL);
    lstSQL->setObjectName(QStringLiteral("lstSQL"));
    lstSQL->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lstSQL->setItemDelegate(new SQLLogDelegate(lstSQL));
    lstSQL->setUniformItemSizes(true);
    txtSQL = new TvnMemo(splSQL);
    txtSQL->setObjectName(QStringLiteral("txtSQL"));
    txtSQL->setReadOnly(true);
    splSQL->addWidget(lstSQL);
    splSQL->addWidget(txtSQL);
    splSQL->setStretchFactor(0, 1);
    splSQL->setStretchFactor(1, 1);
    layout->addWidget(splSQL, 1);

    const auto guarded = [this](void (TfrmSQLLog::*handler)()) {
        return [this, handler] { Guarded([&] { (this->*handler)(); }); };
    };
    connect(btnSelect, &QToolButton::clicked, this, guarded(&TfrmSQLLog::btnSelectClick));
    connect(btnExit, &QToolButton::clicked, this, guarded(&TfrmSQLLog::btnExitClick));
    connect(btnUp, &QToolButton::clicked, this, guarded(&TfrmSQLLog::btnUpClick));
    connect(btnDown, &QToolButton::clicked, this, guarded(&TfrmSQLLog::btnDownClick));
    connect(btnDel, &QToolButton::clicked, this, guarded(&TfrmSQLLog::btnDelClick));
    connect(btnFind, &QToolButton::clicked, this, guarded(&TfrmSQLLog::btnFindClick));
    connect(txtFind, &QLineEdit::returnPressed, this, guarded(&TfrmSQLLog::btnFindClick));
    connect(txtFind, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        const int at = txtFind->cursorPosition();
        txtFind->setText(upper);
        txtFind->setCursorPosition(at);
    });
    connect(lstSQL, &QListWidget::currentRowChanged, this, guarded(&TfrmSQLLog::lstSQLClick));
    connect(lstSQL, &QListWidget::itemDoubleClicked, this,
            guarded(&TfrmSQLLog::btnSelectClick));
    lstSQL->installEventFilter(this);
    tolCmd->installEventFilter(this);
}

TfrmSQLLog::~TfrmSQLLog()
{
    saveSize();
}

void TfrmSQLLog::Prepare()
{
    if (m_callingForm)
        setWindowIcon(m_callingForm->windowIcon());
    ApplyEditorSettings(txtSQL);
    if (m_callingForm) {
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
        move(m_callingForm->mapToGlobal(QPoint(0, 0)) + QPoint(caption, 0));
    }
    fillRows();
    TvnRegistry registry;
    if (windowState() == Qt::WindowNoState && registry.KeyExists(layoutKey())) {
        registry.OpenKey(layoutKey());
        resize(registry.ReadIntegerDef(QStringLiteral("Width"), width()),
               registry.ReadIntegerDef(QStringLiteral("Height"), height()));
        registry.CloseKey();
    }
}

int TfrmSQLLog::Execute(QWidget *callingForm)
{
    TfrmSQLLog dialog(callingForm);
    dialog.Prepare();
    dialog.exec();
    return dialog.Result();
}

int TfrmSQLLog::Result() const
{
    return m_result;
}

bool TfrmSQLLog::IsMarked(int row) const
{
    const QListWidgetItem *item = lstSQL->item(row);
    return item && item->data(MarkRole).toInt() == 1;
}

void TfrmSQLLog::saveSize()
{
    if (windowState() != Qt::WindowNoState)
        return;
    try {
        TvnRegistry registry;
        registry.OpenKey(layoutKey());
        registry.WriteInteger(QStringLiteral("Width"), width());
        registry.WriteInteger(QStringLiteral("Height"), height());
        registry.CloseKey();
    } catch (const std::exception &e) {
        qWarning("the size of the history dialog was not kept: %s", e.what());
    }
}

void TfrmSQLLog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    btnSelect->setFixedWidth(78);
    btnExit->setFixedWidth(78);
    tolCmdResize();
}

void TfrmSQLLog::done(int result)
{
    m_result = m_chosen ? lstSQL->currentRow() : -1;
    if (!m_chosen) {
        const QSignalBlocker block(lstSQL);
        lstSQL->setCurrentRow(-1);
    }
    m_chosen = false;
    QDialog::done(result);
}

bool TfrmSQLLog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == tolCmd && event->type() == QEvent::Resize) {
        tolCmdResize();
    } else if (watched == lstSQL && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Guarded([this] { btnSelectClick(); });
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            Guarded([this] { btnDelClick(); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSQLLog::tolCmdResize()
{
    // The search box takes what the buttons leave; 271 pixels was their room
    // on the old desktop, and a style with wider buttons or gaps needs more,
    // or the bar folds the box away.
    const QStyle *s = tolCmd->style();
    const int spacing = s->pixelMetric(QStyle::PM_ToolBarItemSpacing, nullptr, tolCmd);
    const int margin = s->pixelMetric(QStyle::PM_ToolBarItemMargin, nullptr, tolCmd) +
                       s->pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, tolCmd);
    // The bar measures its room a few pixels short; the extension button's
    // extent covers that.
    const int buttons = 2 * 78 + tolOption->width() + 3 * spacing + 2 * margin +
                        s->pixelMetric(QStyle::PM_ToolBarExtensionExtent, nullptr, tolCmd);
    pnlFind->setFixedWidth(qMax(0, tolCmd->contentsRect().width() - qMax(271, buttons)));
    // A box the bar folded away does not tell it about its new width.
    tolCmd->layout()->invalidate();
}

void TfrmSQLLog::lstSQLClick()
{
    txtSQL->clear();
    const int row = lstSQL->currentRow();
    if (row >= 0 && row < SQLHistoryList().size()) {
        QStringList lines;
        readEntry(SQLHistoryList()[row], lines);
        txtSQL->setText(lines.join(u'\n'));
    }
    txtSQL->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    txtSQL->setCursorPosition(0, 0);
    txtSQL->setTopRow(0);
}

void TfrmSQLLog::btnSelectClick()
{
    if (lstSQL->currentRow() < 0)
        return;
    m_chosen = true;
    accept();
}

void TfrmSQLLog::btnExitClick()
{
    {
        const QSignalBlocker block(lstSQL);
        lstSQL->setCurrentRow(-1);
    }
    reject();
}

void TfrmSQLLog::fillRows()
{
    // Rows and list positions stay aligned; a search mark stays with its
    // entry.
    QSet<QString> marked;
    for (int row = 0; row < lstSQL->count(); ++row)
        if (IsMarked(row))
            marked << lstSQL->item(row)->data(NameRole).toString();
    const QString current = lstSQL->currentItem() ? lstSQL->currentItem()->data(NameRole).toString() : QString();
    const QSignalBlocker block(lstSQL);
    lstSQL->clear();
    for (const QString &name : SQLHistoryList()) {
        QStringList lines;
        readEntry(name, lines);
        auto *item = new QListWidgetItem(lines.mid(0, 5).join(u' '));
        item->setData(MarkRole, marked.contains(name) ? 1 : 0);
        item->setData(NameRole, name);
        lstSQL->addItem(item);
        if (name == current) {
            lstSQL->setCurrentItem(item);
            item->setSelected(true);
        }
    }
}

void TfrmSQLLog::btnDelClick()
{
    QStringList gone;
    for (QListWidgetItem *item : lstSQL->selectedItems())
        gone << item->data(NameRole).toString();
    if (gone.isEmpty())
        return;
    // Forgotten on the disk at once, by name: another copy's entries and
    // order stay as that copy left them.
    changeHistory([&gone](QStringList &names) {
        names.removeIf([&gone](const QString &n) { return gone.contains(n, Qt::CaseInsensitive); });
    });
    fillRows();
    lstSQLClick();
}

void TfrmSQLLog::btnUpClick()
{
    const int row = onlySelectedRow(lstSQL);
    if (row > 0)
        moveRow(row, row - 1);
}

void TfrmSQLLog::btnDownClick()
{
    const int row = onlySelectedRow(lstSQL);
    if (row >= 0 && row < lstSQL->count() - 1)
        moveRow(row, row + 1);
}

void TfrmSQLLog::moveRow(int from, int to)
{
    const QString moved = lstSQL->item(from)->data(NameRole).toString();
    const QString other = lstSQL->item(to)->data(NameRole).toString();
    // The two entries change places on the disk, wherever another copy's
    // entries put them meanwhile.
    changeHistory([&](QStringList &names) {
        const qsizetype a = names.indexOf(moved), b = names.indexOf(other);
        if (a >= 0 && b >= 0)
            names.swapItemsAt(a, b);
    });
    {
        const QSignalBlocker block(lstSQL);
        lstSQL->clearSelection();
        lstSQL->setCurrentRow(-1);
    }
    fillRows();
    {
        const QSignalBlocker block(lstSQL);
        for (int row = 0; row < lstSQL->count(); ++row)
            if (lstSQL->item(row)->data(NameRole).toString() == moved) {
                lstSQL->setCurrentRow(row);
                lstSQL->item(row)->setSelected(true);
            }
    }
    lstSQLClick();
}

void TfrmSQLLog::btnFindClick()
{
    const QString find = txtFind->text().trimmed().toUpper();
    if (find.isEmpty())
        return;
    SQLWaitCursor wait;
    const QStringList &list = SQLHistoryList();
    for (int row = 0; row < lstSQL->count() && row < list.size(); ++row) {
        QStringList lines;
        if (!readEntry(list[row], lines))
            continue;
        const bool hit = lines.join(QStringLiteral("\r\n")).toUpper().contains(find);
        lstSQL->item(row)->setData(MarkRole, hit ? 1 : 0);
    }
    lstSQL->viewport()->update();
}

} // namespace vn
