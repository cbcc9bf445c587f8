#pragma once

// What a user sees go wrong in a window's layout at its size: a caption
// cut short, a caption drawn over a neighbouring control, a tool bar that
// hides its buttons behind its overflow arrow. Each answers one line per
// fault, empty when the window is whole.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QStyle>
#include <QString>
#include <QStringList>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <QWidget>

#include <algorithm>

namespace layoutcheck
{

inline QString nameOf(const QWidget *w)
{
    const QString name = w->objectName();
    return name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name;
}

inline bool shown(const QWidget *w, const QWidget *root)
{
    return w->isVisibleTo(root) && w->width() > 0 && w->height() > 0;
}

// Plain one-line labels whose text is wider than their room, and line
// edits whose text does not fit.
inline QStringList ClippedTexts(const QWidget *root)
{
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>()) {
        if (!shown(l, root) || l->text().isEmpty() || l->textFormat() == Qt::RichText)
            continue;
        if (l->wordWrap()) {
            // A wrapped label breaks Japanese anywhere, a Latin word only
            // at its ends: each such word has to fit a line.
            for (const QString &word : l->text().split(u' ', Qt::SkipEmptyParts)) {
                const bool latin = std::all_of(word.begin(), word.end(), [](QChar c) { return c.unicode() < 0x80; });
                const int need = l->fontMetrics().horizontalAdvance(word) + 2 * l->margin();
                if (latin && l->contentsRect().width() < need)
                    out << QStringLiteral("%1 \"%2\": %3 of %4 px").arg(nameOf(l), word).arg(l->contentsRect().width()).arg(need);
            }
            continue;
        }
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText ||
            Qt::mightBeRichText(l->text()) || l->text().contains(u'\n'))
            continue;
        const QString text = QString(l->text()).remove(u'&');
        const int need = l->fontMetrics().horizontalAdvance(text) + 2 * l->margin();
        if (l->contentsRect().width() < need)
            out << QStringLiteral("%1 \"%2\": %3 of %4 px").arg(nameOf(l), l->text()).arg(l->contentsRect().width()).arg(need);
    }
    for (const QAbstractButton *b : root->findChildren<QAbstractButton *>()) {
        if (!shown(b, root) || b->text().isEmpty() || qobject_cast<const QToolButton *>(b))
            continue;
        int need = b->minimumSizeHint().width();
        if (qobject_cast<const QPushButton *>(b)) {
            // A push button's hint holds the style's least width for a
            // button; its caption needs only the text, icon, margins and frame.
            const QStyle *style = b->style();
            need = b->fontMetrics().horizontalAdvance(QString(b->text()).remove(u'&')) +
                   2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                        style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b)) +
                   (b->icon().isNull() ? 0 : b->iconSize().width() + 4);
        }
        if (b->width() < need)
            out << QStringLiteral("%1 \"%2\": %3 of %4 px").arg(nameOf(b), b->text()).arg(b->width()).arg(need);
    }
    for (const QLineEdit *e : root->findChildren<QLineEdit *>()) {
        // An empty field shows its placeholder, which tells what to type.
        const QString shownText = e->text().isEmpty() ? e->placeholderText() : e->text();
        if (!shown(e, root) || shownText.isEmpty() || e->echoMode() != QLineEdit::Normal)
            continue;
        // The frame and the text margins take a few pixels of each side.
        const int room = e->width() - 8 - e->textMargins().left() - e->textMargins().right();
        const int need = e->fontMetrics().horizontalAdvance(shownText);
        if (room < need)
            out << QStringLiteral("%1 \"%2\": %3 of %4 px").arg(nameOf(e), shownText).arg(room).arg(need);
    }
    return out;
}

// Captions (labels) lying over another shown control of the same parent.
inline QStringList CaptionsOverControls(const QWidget *root)
{
    QStringList out;
    for (const QLabel *l : root->findChildren<QLabel *>()) {
        if (!shown(l, root) || l->text().isEmpty() || !l->parentWidget())
            continue;
        for (QObject *o : l->parentWidget()->children()) {
            auto *other = qobject_cast<QWidget *>(o);
            if (!other || other == l || !shown(other, root) || other->isWindow())
                continue;
            // The text's own extent, not the label's stretched box.
            QRect text = l->geometry();
            const int need = l->fontMetrics().horizontalAdvance(QString(l->text()).remove(u'&'));
            if (!l->wordWrap() && need < text.width()) {
                if (l->alignment() & Qt::AlignRight)
                    text.setLeft(text.right() - need);
                else if (!(l->alignment() & Qt::AlignHCenter))
                    text.setWidth(need);
            }
            if (text.intersects(other->geometry()))
                out << nameOf(l) + u" \""_qs + l->text() + u"\" over "_qs + nameOf(other);
        }
    }
    return out;
}

// Tool bars that show their overflow arrow, or that their parent cuts.
inline QStringList OverflowingToolBars(const QWidget *root)
{
    QStringList out;
    for (const QToolBar *bar : root->findChildren<QToolBar *>()) {
        if (!shown(bar, root))
            continue;
        const auto *more = bar->findChild<QToolButton *>(u"qt_toolbar_ext_button"_qs);
        if (more && more->isVisible())
            out << nameOf(bar);
        else if (!bar->isWindow() && !bar->parentWidget()->rect().contains(bar->geometry()))
            out << nameOf(bar) + u" (cut by its parent)"_qs;
    }
    return out;
}

// A window as it opens inside `whole` (its main window): its tool bars and
// texts once it is shown, the picture of `whole` written to `picture`
// first, whatever the faults, to be looked at.
inline QStringList OpeningFaults(QWidget *window, QWidget *whole, const QString &picture)
{
    if (!QTest::qWaitForWindowExposed(window))
        return {u"the window is not shown"_qs};
    QTest::qWait(50);
    QStringList out;
    if (whole->grab().save(picture))
        qInfo("picture written to %s", qPrintable(picture));
    else
        out << u"no picture written to "_qs + picture;
    return out + OverflowingToolBars(window) + ClippedTexts(window);
}

// All three at once, as one list.
inline QStringList LayoutFaults(const QWidget *root)
{
    return ClippedTexts(root) + CaptionsOverControls(root) + OverflowingToolBars(root);
}

} // namespace layoutcheck
