/*
 * HTML help for the program: pages open in one in-process browser window, and context numbers map
 * to pages through a fixed table. A widget's context comes from its own HelpContext property or
 * from a class table, searched up its parent chain. Popup text is read from a plain-text file
 * split by ".topic" markers. THTMLHelp installs itself as the application's event filter, so plain
 * F1 and What's This requests reach HelpCommand. HelpCommand picks a page or popup text for the
 * request and shows it through the m_open and m_popup hooks.
 */
#include "main/vnhhelp.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QWhatsThis>
#include <QWidget>

namespace vn
{

namespace
{

// Set by the THTMLHelp constructor; as a QPointer it reads null once that object is destroyed.
QPointer<THTMLHelp> g_help;
// Becomes null when the help window is closed, because WA_DeleteOnClose deletes it; the next
// request then builds a new window.
QPointer<QTextBrowser> g_helpViewer;

QPushButton *viewerButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

// The one help window, made on first use: the pages need no web browser.
QTextBrowser *helpViewer()
{
    if (g_helpViewer)
        return g_helpViewer;
    auto *w = new QWidget(nullptr, Qt::Window);
    w->setObjectName(u"frmHelp"_qs);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // An open help window does not keep the program running.
    w->setAttribute(Qt::WA_QuitOnClose, false);
    w->setWindowTitle(u"ヘルプ"_qs);
    auto *browser = new QTextBrowser(w);
    browser->setObjectName(u"txtHelp"_qs);
    browser->setOpenExternalLinks(true);
    QPushButton *back = viewerButton(w, "btnBack", u"戻る"_qs);
    QPushButton *forward = viewerButton(w, "btnForward", u"進む"_qs);
    QPushButton *close = viewerButton(w, "btnClose", u"閉じる"_qs);
    // Both start disabled; the backwardAvailable and forwardAvailable connections below enable
    // them as the browsing history grows.
    back->setEnabled(false);
    forward->setEnabled(false);
    QObject::connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    QObject::connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    QObject::connect(browser, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
    QObject::connect(browser, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
    QObject::connect(close, &QPushButton::clicked, w, &QWidget::close);
    // The caption follows the shown page's document title and falls back to the fixed caption for
    // a page without one.
    QObject::connect(browser, &QTextBrowser::sourceChanged, w, [w, browser] {
        const QString title = browser->documentTitle();
        w->setWindowTitle(title.isEmpty() ? u"ヘルプ"_qs : title);
    });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    // Escape closes the window only while the focus is inside it.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, w, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(back);
    buttons->addWidget(forward);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(w);
    layout->addWidget(browser, 1);
    layout->addLayout(buttons);
    w->resize(720, 540);
    // Only the browser is kept; callers reach the window through browser->window().
    g_helpViewer = browser;
    return browser;
}


struct Topic
{
    int context;
    const char *page;
};

// The windows that have a help topic, by context number.
const Topic Topics[] = {
    {100, "main.html"},
    {200, "logon.html"},
    {50700, "ddlexec.html"},
    {50800, "ddlpreview.html"},
};

struct WindowContext
{
    const char *className;
    int context;
};

// The contexts of the windows that do not carry their own.
const WindowContext WindowContexts[] = {
    {"vn::TfrmMain", 100},
    {"vn::TfrmLogon", 200},
    {"vn::TfrmDDLExec", 50700},
    {"vn::TfrmDDLPreview", 50800},
};

} // namespace

bool ShowHelpPage(const QString &file)
{
    // A missing file or a directory returns false before any window is built.
    if (!QFileInfo(file).isFile())
        return false;
    QTextBrowser *viewer = helpViewer();
    // The absolute local URL lets relative links in the page resolve against the page's own
    // folder.
    viewer->setSource(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
    QWidget *w = viewer->window();
    w->show();
    w->raise();
    w->activateWindow();
    return true;
}

QString HelpTopicPage(int context)
{
    for (const Topic &t : Topics)
        if (t.context == context)
            return QString::fromLatin1(t.page);
    return {};
}

// Walks from the widget up through its parents, and at each level a non-zero HelpContext property
// wins over the class table. For example, a child of vn::TfrmLogon without the property gets 200.
// The result is 0 when no level matches.
int HelpContextOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant own = w->property("HelpContext");
        if (own.isValid() && own.toInt() != 0)
            return own.toInt();
        for (const WindowContext &c : WindowContexts)
            if (qstrcmp(w->metaObject()->className(), c.className) == 0)
                return c.context;
    }
    return 0;
}

// Each ".topic N" line starts a topic whose text runs to the next such line. The result is the
// wanted topic's lines without trailing blank lines, or empty when the file cannot be opened or
// has no such topic.
QString HelpPopupText(const QString &popupFile, int context)
{
    QFile f(popupFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    const QString wanted = u".topic "_qs + QString::number(context);
    QStringList text;
    bool inTopic = false;
    for (QString line : lines) {
        // Accepts files with CR LF line ends.
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.startsWith(u".topic "_qs)) {
            // Only the first topic with the wanted number is read; the scan stops at the next
            // marker.
            if (inTopic)
                break;
            // The trimmed comparison lets a marker with trailing spaces match.
            inTopic = line.trimmed() == wanted;
            continue;
        }
        if (inTopic)
            text << line;
    }
    while (!text.isEmpty() && text.last().trimmed().isEmpty())
        text.removeLast();
    return text.join(u'\n');
}

THTMLHelp::THTMLHelp(QObject *parent) : QObject(parent)
{
    setObjectName(u"hlpMain"_qs);
    g_help = this;
    // These hooks are what showPage and the popup branch of HelpCommand call.
    m_open = &ShowHelpPage;
    m_popup = [](const QPoint &pos, const QString &text) {
        QWhatsThis::showText(pos, text, QApplication::activeWindow());
    };
    // A filter on the whole application, so every widget's F1 and What's This events pass through
    // eventFilter; the destructor removes it.
    if (qApp)
        qApp->installEventFilter(this);
}

THTMLHelp::~THTMLHelp()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

THTMLHelp *THTMLHelp::Instance()
{
    return g_help;
}

QString THTMLHelp::HelpFile() const
{
    if (!m_helpFile.isEmpty())
        return m_helpFile;
    return ProgramDir() + u"help/index.html"_qs;
}

bool THTMLHelp::showPage(const QString &file)
{
    // False when no opener is set.
    return m_open && m_open(file);
}

void THTMLHelp::fail(const QString &text)
{
    ShowMessageBox(text, MB_OK | MB_ICONERROR);
}

// Only a help file ending in html or htm is served; any other returns false without a message.
// Every other path returns true, also after a failure message.
bool THTMLHelp::HelpCommand(int command, qintptr data)
{
    const QString file = HelpFile();
    const QString suffix = QFileInfo(file).suffix();
    if (suffix.compare(u"html"_qs, Qt::CaseInsensitive) != 0 &&
        suffix.compare(u"htm"_qs, Qt::CaseInsensitive) != 0)
        return false;
    const QString folder = QFileInfo(file).absolutePath() + u'/';
    auto topic = [&](int context) {
        const QString page = HelpTopicPage(context);
        return page.isEmpty() ? QString() : folder + page;
    };
    switch (command) {
    case HELP_CONTEXT: {
        const QString page = topic(int(data));
        // The message names the page, or the help file when the context has no page.
        if (page.isEmpty() || !showPage(page))
            fail(u"ヘルプのトピック "_qs + QString::number(data) + u" を表示できません。\n"_qs +
                 (page.isEmpty() ? file : page));
        break;
    }
    case HELP_CONTENTS:
    case HELP_FINDER:
        if (!showPage(file))
            fail(u"ヘルプファイル "_qs + file + u" を開けません。"_qs);
        break;
    case HELP_CONTEXTPOPUP: {
        const QString page = topic(int(data));
        // A topic page is preferred; otherwise the text comes from cshelp.txt beside the help file
        // and is shown at the last HELP_SETPOPUP_POS position.
        if (!page.isEmpty() && showPage(page))
            break;
        const QString text = HelpPopupText(folder + u"cshelp.txt"_qs, int(data));
        if (text.isEmpty())
            fail(u"ヘルプのトピック "_qs + QString::number(data) + u" が見つかりません。"_qs);
        else if (m_popup)
            m_popup(m_popupPos, text);
        break;
    }
    case HELP_SETPOPUP_POS:
        // Unpacks x from the low 16 bits and y from the next 16; for example, 0x00C80064 gives
        // (100, 200).
        m_popupPos = QPoint(int(data & 0xFFFF), int((data >> 16) & 0xFFFF));
        break;
    default:
        break;
    }
    return true;
}

bool THTMLHelp::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only F1 without modifiers is handled.
        if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
            return false;
        // The key passes every ancestor's filter; it is served once, where it
        // arrived.
        QWidget *focus = QApplication::focusWidget();
        if (focus ? widget != focus : widget != QApplication::activeWindow())
            return false;
        const int context = HelpContextOf(widget);
        // Context 0 opens the contents page instead of a topic.
        HelpCommand(context ? HELP_CONTEXT : HELP_CONTENTS, context);
        return true;
    }
    case QEvent::QueryWhatsThis:
        // Accepted only for widgets with a context, so What's This mode offers help only over
        // them.
        if (HelpContextOf(widget) == 0)
            return false;
        event->accept();
        return true;
    case QEvent::WhatsThis: {
        const QPoint pos = static_cast<QHelpEvent *>(event)->globalPos();
        // The position is packed as HELP_SETPOPUP_POS unpacks it, and is set before the popup
        // request reads it.
        HelpCommand(HELP_SETPOPUP_POS, qintptr((pos.x() & 0xFFFF) | ((pos.y() & 0xFFFF) << 16)));
        HelpCommand(HELP_CONTEXTPOPUP, HelpContextOf(widget));
        return true;
    }
    default:
        return false;
    }
}

} // namespace vn
