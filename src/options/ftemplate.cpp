/*
 * Shows a stay-on-top window that lists the SQL templates of a ".tpl" file chosen by version and
 * shows the selected one read-only. Open fills the version list, selects the last version, sets
 * the search word, loads the file and restores the saved geometry. A change of version reloads the
 * file, and finishing an edit of the search box rebuilds the tree when the word changed. BuildTree
 * turns group and entry lines into tree items that carry their line index, keeps only entries
 * whose text holds the word, and showEntry draws an entry with its heading lines marked. The
 * layout is saved on destruction under the key LoadLayout reads.
 */
#include "options/ftemplate.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsubtext.h"
#include "controls/vnedset.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vn
{

namespace
{
const char *const kLayoutKey = "GUI\\TEMPLATE";
// Item data holding an entry's line index in the file; groups hold -1.
constexpr int kLineRole = Qt::UserRole;
// The marker number of heading lines in the viewer.
constexpr int kHeadingMarker = 1;
} // namespace

// A function-local static that starts at the program folder and is returned by reference, so
// callers can change it. Open and LoadTemplateFile read it at each call.
QString &TfrmTemplate::TemplateFolder()
{
    static QString folder = ProgramDir();
    return folder;
}

// Qt::Window makes this a separate top-level window even with the main window as its parent.
// WA_DeleteOnClose deletes it on close, which runs the destructor and so SaveLayout.
TfrmTemplate::TfrmTemplate() : QWidget(TfrmMain::Instance(), Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"frmTemplate"_qs);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(u"SQL テンプレート"_qs);
    setWindowIcon(MainImage(93));
    auto *outer = new QVBoxLayout(this);
    auto *splitter = new QSplitter(this);
    outer->addWidget(splitter);
    auto *left = new QWidget(splitter);
    auto *lv = new QVBoxLayout(left);
    lv->setContentsMargins(0, 0, 0, 0);
    txtFind = new QLineEdit(left);
    txtFind->setObjectName(u"txtFind"_qs);
    cmbVersion = new QComboBox(left);
    cmbVersion->setObjectName(u"cmbVersion"_qs);
    auto *find = new QLabel(u"検索"_qs, left);
    find->setBuddy(txtFind);
    auto *ver = new QLabel(u"Ver."_qs, left);
    ver->setBuddy(cmbVersion);
    auto *top = new QHBoxLayout;
    top->addWidget(find);
    top->addWidget(txtFind, 1);
    top->addWidget(ver);
    top->addWidget(cmbVersion);
    lv->addLayout(top);
    lstTemplate = new QTreeWidget(left);
    lstTemplate->setObjectName(u"lstTemplate"_qs);
    lstTemplate->setHeaderHidden(true);
    lstTemplate->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->addWidget(lstTemplate);
    lblNoTemplate = new QLabel(u"テンプレートファイルがありません。"_qs, left);
    lblNoTemplate->setObjectName(u"lblNoTemplate"_qs);
    lblNoTemplate->hide();
    lv->addWidget(lblNoTemplate);
    txtSQL = new TvnMemo(splitter);
    txtSQL->setObjectName(u"txtSQL"_qs);
    ApplyEditorSettings(txtSQL);
    // Text between full-width brackets stands out as the blanks to fill in.
    TvnMemoProp prop = Settings().MemoProp;
    if (!prop.Brackets.isEmpty()) {
        prop.Brackets[0].Open = u"［"_qs;
        prop.Brackets[0].Close = u"］"_qs;
    }
    txtSQL->AssignProp(prop);
    txtSQL->setReadOnly(true);
    txtSQL->markerDefine(QsciScintilla::Background, kHeadingMarker);
    txtSQL->setMarkerBackgroundColor(QColor(0xFF, 0xE0, 0xE0), kHeadingMarker);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 480});
    // The window stays on top: without a window manager's frame it needs a
    // close control of its own, and Escape closes it from any of its parts.
    auto *buttons = new QDialogButtonBox(this);
    btnClose = buttons->addButton(u"閉じる"_qs, QDialogButtonBox::RejectRole);
    btnClose->setObjectName(u"btnClose"_qs);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    outer->addWidget(buttons);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // The viewer would take Escape for itself.
    txtSQL->installEventFilter(this);
    // Without a window manager the keyboard goes back to the main window when
    // the version list closes; the template window takes it back, so that
    // the next Escape reaches it.
    cmbVersion->view()->window()->installEventFilter(this);

    // A failing load is reported here instead of leaving the slot. m_file is assigned only after
    // Load returns, so the previous version's templates stay listed.
    connect(cmbVersion, &QComboBox::currentIndexChanged, this, [this] {
        try {
            LoadTemplateFile();
        } catch (const std::exception &e) {
            ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONERROR);
        }
    });
    // editingFinished fires on Enter and on focus loss. Comparing with m_builtFor skips a rebuild
    // when focus leaves without a change of word.
    connect(txtFind, &QLineEdit::editingFinished, this, [this] {
        if (txtFind->text() != m_builtFor)
            BuildTree();
    });
    connect(lstTemplate, &QTreeWidget::currentItemChanged, this, &TfrmTemplate::showEntry);
    resize(760, 480);
}

TfrmTemplate::~TfrmTemplate()
{
    SaveLayout();
}

// The popup's Hide is acted on through a zero timer, after the keyboard has moved, and false lets
// the popup still hide. For a ShortcutOverride of Escape, ignoring the event and returning true
// keeps the viewer from claiming the key, so the window's Escape shortcut fires.
bool TfrmTemplate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Hide && watched == cmbVersion->view()->window()) {
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !isActiveWindow())
                activateWindow();
        });
        return false;
    }
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        event->ignore();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Signals are blocked while the list is filled so the version slot does not load before the search
// word is set. The last index is count - 1, which is -1 when there are no versions. If the load
// fails, the unshown window is deleted and the exception goes on to the caller.
TfrmTemplate *TfrmTemplate::Open(const QString &searchWord)
{
    auto *w = new TfrmTemplate;
    {
        const QSignalBlocker block(w->cmbVersion);
        w->cmbVersion->addItems(TemplateNames(TemplateFolder()));
        w->cmbVersion->setCurrentIndex(w->cmbVersion->count() - 1);
    }
    w->txtFind->setText(TrimBlanks(AsciiUpper(searchWord)));
    try {
        w->LoadTemplateFile();
    } catch (...) {
        delete w;
        throw;
    }
    w->LoadLayout();
    w->show();
    w->txtFind->setFocus();
    return w;
}

// With no versions the file becomes an empty TvnTemplateFile and the no-template label shows.
// Otherwise the file loaded is folder + version name + ".tpl". Load can throw; both callers catch
// it.
void TfrmTemplate::LoadTemplateFile()
{
    const bool none = cmbVersion->count() == 0;
    lblNoTemplate->setVisible(none);
    m_file = none ? TvnTemplateFile()
                  : TvnTemplateFile::Load(TemplateFolder() + cmbVersion->currentText() + u".tpl"_qs);
    BuildTree();
}

// Entries before the first group go at top level. Each group is expanded when the next one starts,
// and the last group after the loop. Entry items are collected before any is deleted so the
// iterator never meets a deleted item. Groups stay even when none of their entries match. The
// filter compares the trimmed word with each entry's plain text, while the selection compares the
// untrimmed word with item names. Because the blocker lasts the whole function, the top item's
// selection shows nothing, and showEntry is called by hand only when a name matched, for example
// "INNER JOIN" for the word "JOIN".
void TfrmTemplate::BuildTree()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The rebuild's own selection changes show nothing.
    const QSignalBlocker quiet(lstTemplate);
    m_builtFor = txtFind->text();
    lstTemplate->clear();
    QTreeWidgetItem *group = nullptr;
    const QStringList &lines = m_file.Lines();
    for (int i = 0; i < lines.size(); ++i) {
        const TvnTemplateFile::Kind kind = TvnTemplateFile::KindOf(lines[i]);
        if (kind == TvnTemplateFile::Group) {
            if (group)
                group->setExpanded(true);
            group = new QTreeWidgetItem(lstTemplate, {TvnTemplateFile::NameOf(lines[i])});
            group->setIcon(0, MainImage(72));
            group->setData(0, kLineRole, -1);
        } else if (kind == TvnTemplateFile::Entry) {
            auto *entry = group ? new QTreeWidgetItem(group, {TvnTemplateFile::NameOf(lines[i])})
                                : new QTreeWidgetItem(lstTemplate, {TvnTemplateFile::NameOf(lines[i])});
            entry->setIcon(0, MainImage(93));
            entry->setData(0, kLineRole, i);
        }
    }
    if (group)
        group->setExpanded(true);
    const QString word = TrimBlanks(txtFind->text());
    if (!word.isEmpty()) {
        QList<QTreeWidgetItem *> entries;
        for (QTreeWidgetItemIterator it(lstTemplate); *it; ++it)
            if ((*it)->data(0, kLineRole).toInt() >= 0)
                entries << *it;
        for (qsizetype i = entries.size() - 1; i >= 0; --i)
            if (!m_file.EntryPlainText(entries[i]->data(0, kLineRole).toInt()).contains(word))
                delete entries[i];
    }
    QTreeWidgetItem *chosen = nullptr;
    if (lstTemplate->topLevelItemCount() > 0) {
        lstTemplate->scrollToTop();
        lstTemplate->setCurrentItem(lstTemplate->topLevelItem(0));
        if (!txtFind->text().isEmpty())
            for (QTreeWidgetItemIterator it(lstTemplate); *it; ++it)
                if ((*it)->text(0).contains(txtFind->text())) {
                    chosen = *it;
                    break;
                }
    }
    QApplication::restoreOverrideCursor();
    if (chosen) {
        lstTemplate->setCurrentItem(chosen);
        showEntry();
    }
}

// A group or no current item passes -1 to EntryText. Read-only is lifted only around setText so
// the text can be replaced. Marker i goes on line i of the joined text, matching the order of the
// entry's lines, and errors from GotoLine are ignored.
void TfrmTemplate::showEntry()
{
    QTreeWidgetItem *item = lstTemplate->currentItem();
    const int line = item ? item->data(0, kLineRole).toInt() : -1;
    const QList<TvnTemplateLine> text = m_file.EntryText(line);
    QStringList plain;
    for (const TvnTemplateLine &l : text)
        plain << l.Text;
    txtSQL->setReadOnly(false);
    txtSQL->setText(plain.join(u'\n'));
    txtSQL->setReadOnly(true);
    txtSQL->markerDeleteAll(kHeadingMarker);
    for (int i = 0; i < text.size(); ++i)
        if (text[i].Heading)
            txtSQL->markerAdd(i, kHeadingMarker);
    try {
        txtSQL->GotoLine(1);
    } catch (...) {
    }
}

// The defaults are the current geometry, so a first run keeps the size set in the constructor. The
// rectangle is applied even for a maximised window, so un-maximising returns to the last normal
// rectangle SaveLayout wrote.
void TfrmTemplate::LoadLayout()
{
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(QString::fromLatin1(kLayoutKey)));
    const int state = reg.ReadIntegerDef(u"WindowState"_qs, 0);
    setGeometry(reg.ReadIntegerDef(u"Left"_qs, x()), reg.ReadIntegerDef(u"Top"_qs, y()),
                reg.ReadIntegerDef(u"Width"_qs, width()), reg.ReadIntegerDef(u"Height"_qs, height()));
    reg.CloseKey();
    // A minimised window comes back normal.
    if (state == 2)
        setWindowState(Qt::WindowMaximized);
}

// The rectangle is written only for a normal window, so closing while maximised or minimised keeps
// the previous normal one. Failures only give a warning because this runs from the destructor.
void TfrmTemplate::SaveLayout()
{
    try {
        TvnRegistry &reg = SettingsRegistry();
        reg.OpenKey(SettingsKey(QString::fromLatin1(kLayoutKey)));
        const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
        reg.WriteInteger(u"WindowState"_qs, state);
        if (state == 0) {
            reg.WriteInteger(u"Left"_qs, x());
            reg.WriteInteger(u"Top"_qs, y());
            reg.WriteInteger(u"Width"_qs, width());
            reg.WriteInteger(u"Height"_qs, height());
        }
        reg.CloseKey();
    } catch (const std::exception &e) {
        qWarning("the template window's layout was not kept: %s", e.what());
    }
}

// Create opens the window with args.Text as the search word and returns nullptr. The window
// deletes itself on close.
void RegisterTemplateWindow()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmTemplate"_qs;
    c.Create = [](TfrmObject *, const TvnWindowArgs &args) -> QWidget * {
        TfrmTemplate::Open(args.Text);
        return nullptr;
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
