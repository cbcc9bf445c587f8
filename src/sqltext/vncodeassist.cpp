#include "sqltext/vncodeassist.h"

#include "common/vnsubtext.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>

namespace vn
{

namespace
{

TvnImageSource &imageSource()
{
    static TvnImageSource source;
    return source;
}

QKeyEvent copyOf(const QKeyEvent *event)
{
    return QKeyEvent(event->type(), event->key(), event->modifiers(), event->text(),
                     event->isAutoRepeat(), ushort(event->count()));
}

// Characters that take the selected name into the editor; all but Enter are
// typed after it.
bool isAcceptCharacter(QChar c)
{
    switch (c.unicode()) {
    case '\t':
    case '\r':
    case ' ':
    case '%':
    case ',':
    case '.':
    case ';':
        return true;
    default:
        return false;
    }
}

} // namespace

void SetCodeAssistImages(TvnImageSource images)
{
    imageSource() = std::move(images);
}

QIcon CodeAssistImage(int index)
{
    const TvnImageSource &source = imageSource();
    return source && index >= 0 ? source(index) : QIcon();
}

TvnCodeAssist::TvnCodeAssist(TvnMemo *editor, QWidget *form, int x, int y)
    : QTreeWidget(form), m_editor(editor)
{
    setObjectName(QStringLiteral("CodeAssist"));
    hide();
    // The editor keeps the focus: it receives every key and the input
    // method's text, and the popup reacts to them through its event filter.
    setFocusPolicy(Qt::NoFocus);
    setFont(EditorFont(QStringLiteral("ＭＳ ゴシック"), 10));
    setColumnCount(2);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A raised frame wide enough to be taken with the mouse: the popup has no
    // title bar, but the user can resize it by its edges.
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(3);
    setMouseTracking(true);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    setMinimumSize(MinWidth, MinHeight);
    resize(qMax(MinWidth, editor->popupWidth()), qMax(MinHeight, editor->popupHeight()));

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("txtFilter"));
    m_filter->setFocusPolicy(Qt::NoFocus);
    m_filter->hide();

    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderNoAction && !m_wheeling)
            lazyAdd(6);
    });
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item, int) {
                setCurrentItem(item);
                Accept(QChar(u'\r'));
            });

    place(x, y);
    editor->installEventFilter(this);
    editor->setCodeAssist(this);
}

TvnCodeAssist::~TvnCodeAssist()
{
    if (m_editor)
        m_editor->removeEventFilter(this);
}

TvnMemo *TvnCodeAssist::editor() const
{
    return m_editor;
}

void TvnCodeAssist::place(int x, int y)
{
    QWidget *form = parentWidget();
    // (x, y) is where the caret stands in the editor's viewport; the popup
    // opens just below it, left-aligned with it.
    const QPoint caret = m_editor->viewport()->mapTo(form, QPoint(x, y));
    const QPoint editorOrigin = m_editor->mapTo(form, QPoint(0, 0));
    int w = width();
    int h = height();
    int left = caret.x();
    int top = caret.y() + 3;
    // Near the editor's right edge the popup keeps 30 pixels off it, no
    // wider than the editor and at its default height.
    const int rightLimit = editorOrigin.x() + m_editor->width() - 30;
    if (left + w > rightLimit) {
        w = qMin(w, m_editor->width());
        left = rightLimit - w;
        h = 150;
    }
    left = qMax(0, left);
    // Without room under the caret it opens above the caret's row, where
    // that fits.
    const int rowHeight = int(m_editor->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, 0UL));
    if (top + h > form->height() && caret.y() + 3 - rowHeight - h >= 0)
        top = caret.y() + 3 - rowHeight - h;
    setGeometry(left, top, w, h);
    raise();
}

void TvnCodeAssist::setColumns(const QString &first, int firstWidth, const QString &second,
                               int secondWidth)
{
    setHeaderLabels({first, second});
    header()->resizeSection(0, firstWidth);
    header()->resizeSection(1, secondWidth);
}

void TvnCodeAssist::setCandidates(const QList<TvnAssistCandidate> &candidates)
{
    m_candidates = candidates;
    m_keys.clear();
    m_keys.reserve(candidates.size());
    for (const TvnAssistCandidate &c : candidates)
        m_keys.append(c.caption.toUpper());
}

void TvnCodeAssist::SetFilter(const QString &text)
{
    m_filter->setText(text);
    m_filter->setCursorPosition(int(text.size()));
}

QString TvnCodeAssist::filterText() const
{
    return m_filter->text();
}

int TvnCodeAssist::filterCaret() const
{
    return m_filter->cursorPosition();
}

void TvnCodeAssist::ApplyFilter()
{
    setUpdatesEnabled(false);
    m_filtered.clear();
    clear();
    const QString text = m_filter->text();
    const QString trimmed = TrimBlanks(text);
    if (trimmed != text) {
        const int lead = int(text.indexOf(trimmed.isEmpty() ? text : trimmed));
        const int caret = qBound(0, m_filter->cursorPosition() - qMax(0, lead), int(trimmed.size()));
        m_filter->setText(trimmed);
        m_filter->setCursorPosition(caret);
    }
    // Upper-cased by Unicode's rules, as captions are: double-width letters
    // match in either case and kana and kanji compare as typed.
    const QString key = trimmed.toUpper();
    QList<QTreeWidgetItem *> items;
    for (int i = 0; i < m_candidates.size(); ++i) {
        if (!key.isEmpty() && !m_keys[i].startsWith(key))
            continue;
        m_filtered.append(i);
        if (m_filtered.size() <= VisibleLimit)
            addItem(m_candidates[i]);
    }
    if (QTreeWidgetItem *first = topLevelItem(0))
        setCurrentItem(first);
    setUpdatesEnabled(true);
}

void TvnCodeAssist::lazyAdd(int count)
{
    const bool batch = count < 0 || count > 8;
    if (batch)
        setUpdatesEnabled(false);
    for (int added = 0; (count < 0 || added < count) && topLevelItemCount() < m_filtered.size();
         ++added)
        addItem(m_candidates[m_filtered[topLevelItemCount()]]);
    if (batch)
        setUpdatesEnabled(true);
}

void TvnCodeAssist::addItem(const TvnAssistCandidate &candidate)
{
    auto *item = new QTreeWidgetItem({candidate.caption, candidate.type});
    if (candidate.image >= 0)
        item->setIcon(0, image(candidate.image));
    addTopLevelItem(item);
}

QIcon TvnCodeAssist::image(int index)
{
    auto it = m_images.find(index);
    if (it == m_images.end())
        it = m_images.insert(index, CodeAssistImage(index));
    return *it;
}

bool TvnCodeAssist::live() const
{
    return !m_closing && m_editor && isEnabled();
}

void TvnCodeAssist::closePopup()
{
    if (m_closing)
        return;
    m_closing = true;
    TvnMemo *editor = m_editor;
    if (editor)
        editor->removeEventFilter(this);
    if (editor && editor->codeAssist() == this) {
        editor->CloseCodeAssist();
        return;
    }
    hide();
    deleteLater();
}

bool TvnCodeAssist::Accept(QChar character)
{
    const QList<QTreeWidgetItem *> selected = selectedItems();
    // The list's items stand in the order of the filtered entries.
    const int row = selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
    QString caption;
    if (row >= 0 && row < m_filtered.size()) {
        const TvnAssistCandidate &c = m_candidates[m_filtered[row]];
        caption = c.text.isEmpty() ? c.caption : c.text;
    }
    const QString filter = m_filter->text();
    const int before = m_filter->cursorPosition();
    const int after = int(filter.size()) - before;
    TvnMemo *editor = m_editor;
    if (!selected.isEmpty() && editor)
        editor->replaceAroundCaret(before, after, caption);
    closePopup();
    return character != u'\r';
}

void TvnCodeAssist::sendToFilter(QKeyEvent *event)
{
    QKeyEvent copy = copyOf(event);
    m_toFilter = true;
    QCoreApplication::sendEvent(m_filter, &copy);
    m_toFilter = false;
}

void TvnCodeAssist::sendToList(QKeyEvent *event)
{
    QKeyEvent copy = copyOf(event);
    QTreeWidget::keyPressEvent(&copy);
}

bool TvnCodeAssist::handleKey(QKeyEvent *event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool command = mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (event->key()) {
    case Qt::Key_Down:
        lazyAdd(1);
        sendToList(event);
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
        // List keys alone: the filter caret must keep mirroring the editor's
        // caret, which these keys do not move.
        sendToList(event);
        return true;
    case Qt::Key_PageDown:
        lazyAdd(8);
        sendToList(event);
        return true;
    case Qt::Key_End:
        lazyAdd(-1);
        sendToList(event);
        return true;
    case Qt::Key_Left:
        if (filterCaret() == 0) {
            closePopup();
            return false; // the editor moves its caret out of the word
        }
        sendToFilter(event);
        return false;
    case Qt::Key_Right:
        if (filterCaret() == filterText().size()) {
            closePopup();
            return false;
        }
        sendToFilter(event);
        return false;
    case Qt::Key_Delete:
        sendToFilter(event);
        ApplyFilter();
        return false;
    case Qt::Key_Escape:
        closePopup();
        return true;
    case Qt::Key_Backspace:
        if (filterCaret() == 0) {
            closePopup();
            return false; // the editor deletes the character before the word
        }
        sendToFilter(event);
        ApplyFilter();
        return false;
    case Qt::Key_Tab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (command)
            break;
        return !Accept(event->key() == Qt::Key_Tab ? QChar(u'\t') : QChar(u'\r'));
    case Qt::Key_Space:
        if (mods & Qt::ControlModifier)
            return true; // Ctrl+Space does nothing while the popup is open
        break;
    case Qt::Key_V:
        if (mods == Qt::ControlModifier) {
            m_editor->paste();
            m_filter->paste();
            ApplyFilter();
            return true;
        }
        break;
    case Qt::Key_X:
        if (mods == Qt::ControlModifier) {
            m_editor->cut();
            return true;
        }
        break;
    default:
        break;
    }
    const QString text = event->text();
    if (!command && !text.isEmpty() && text[0] >= u' ' && text[0] != QChar(0x7f)) {
        if (text.size() == 1 && isAcceptCharacter(text[0]))
            return !Accept(text[0]);
        sendToFilter(event);
        ApplyFilter();
        return false;
    }
    // Any other key moves or edits in the filter edit as in the editor.
    sendToFilter(event);
    return false;
}

bool TvnCodeAssist::handleInputMethod(QInputMethodEvent *event)
{
    // Text being composed is shown by the editor; only committed text is
    // typed into the word.
    if (event->commitString().isEmpty())
        return false;
    QInputMethodEvent copy;
    copy.setCommitString(event->commitString(), event->replacementStart(),
                         event->replacementLength());
    m_toFilter = true;
    QCoreApplication::sendEvent(m_filter, &copy);
    m_toFilter = false;
    ApplyFilter();
    return false;
}

bool TvnCodeAssist::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_editor || !live())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        return handleKey(static_cast<QKeyEvent *>(event));
    case QEvent::ShortcutOverride: {
        // Keys the popup acts on reach it as keys, not as the shortcuts of
        // the window's actions.
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            event->accept();
            return true;
        case Qt::Key_V:
        case Qt::Key_X:
        case Qt::Key_Space:
            if (mods == Qt::ControlModifier) {
                event->accept();
                return true;
            }
            return false;
        default:
            return false;
        }
    }
    case QEvent::InputMethod:
        return handleInputMethod(static_cast<QInputMethodEvent *>(event));
    default:
        return false;
    }
}

void TvnCodeAssist::keyPressEvent(QKeyEvent *event)
{
    // Keys sent to the popup itself act as if typed into the editor.
    if (m_toFilter) {
        event->accept();
        return;
    }
    if (!live() || handleKey(event) || !m_editor)
        return;
    QKeyEvent copy = copyOf(event);
    m_editor->removeEventFilter(this);
    QCoreApplication::sendEvent(m_editor, &copy);
    if (live())
        m_editor->installEventFilter(this);
}

void TvnCodeAssist::wheelEvent(QWheelEvent *event)
{
    lazyAdd(8);
    m_wheeling = true;
    QTreeWidget::wheelEvent(event);
    m_wheeling = false;
}

Qt::Edges TvnCodeAssist::edgesAt(const QPoint &pos) const
{
    const int grip = qMax(3, frameWidth());
    Qt::Edges edges;
    if (pos.x() < grip)
        edges |= Qt::LeftEdge;
    else if (pos.x() >= width() - grip)
        edges |= Qt::RightEdge;
    if (pos.y() < grip)
        edges |= Qt::TopEdge;
    else if (pos.y() >= height() - grip)
        edges |= Qt::BottomEdge;
    return edges;
}

bool TvnCodeAssist::event(QEvent *event)
{
    // Mouse events of the frame itself (the list's own area sends its
    // events through the viewport): resizing by the edges.
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const Qt::Edges edges = edgesAt(mouse->position().toPoint());
        if (mouse->button() == Qt::LeftButton && edges) {
            m_resizing = edges;
            m_resizeStart = geometry();
            m_pressPos = mouse->globalPosition().toPoint();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!m_resizing) {
            const Qt::Edges edges = edgesAt(mouse->position().toPoint());
            if ((edges & (Qt::LeftEdge | Qt::RightEdge)) && (edges & (Qt::TopEdge | Qt::BottomEdge)))
                setCursor((edges == (Qt::LeftEdge | Qt::TopEdge) ||
                           edges == (Qt::RightEdge | Qt::BottomEdge))
                              ? Qt::SizeFDiagCursor
                              : Qt::SizeBDiagCursor);
            else if (edges & (Qt::LeftEdge | Qt::RightEdge))
                setCursor(Qt::SizeHorCursor);
            else if (edges)
                setCursor(Qt::SizeVerCursor);
            else
                unsetCursor();
            break;
        }
        const QPoint d = mouse->globalPosition().toPoint() - m_pressPos;
        QRect r = m_resizeStart;
        if (m_resizing & Qt::LeftEdge)
            r.setLeft(qMin(r.left() + d.x(), r.right() - MinWidth + 1));
        if (m_resizing & Qt::RightEdge)
            r.setRight(qMax(r.right() + d.x(), r.left() + MinWidth - 1));
        if (m_resizing & Qt::TopEdge)
            r.setTop(qMin(r.top() + d.y(), r.bottom() - MinHeight + 1));
        if (m_resizing & Qt::BottomEdge)
            r.setBottom(qMax(r.bottom() + d.y(), r.top() + MinHeight - 1));
        setGeometry(r);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_resizing) {
            m_resizing = {};
            return true;
        }
        break;
    default:
        break;
    }
    return QTreeWidget::event(event);
}

} // namespace vn
