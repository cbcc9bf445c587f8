#pragma once

// The code-assist popup: a two-column list of names under the caret of an SQL
// editor, narrowed to the word being typed. The editor keeps the keyboard
// focus while the popup is open, so the caret stays visible and the input
// method composes in the editor; the popup watches the editor's keys and
// input-method commits, keeps a hidden filter edit that mirrors the word and
// takes the keys that are its own (moving in the list, accepting, closing).

#include <QIcon>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QTreeWidget>

#include <functional>

class QInputMethodEvent;
class QKeyEvent;
class QLineEdit;

namespace vn
{

class TvnMemo;

struct TvnAssistCandidate
{
    QString caption; // as the dictionary stores it
    QString type;
    int image = -1; // index in the main image list; -1 none
    // What goes into the editor, as the name must be written there; empty:
    // the caption as it stands (keywords, "*").
    QString text;
};

// The main window's images by index; set once by the program. Without it the
// popup shows no icons.
using TvnImageSource = std::function<QIcon(int index)>;
void SetCodeAssistImages(TvnImageSource images);
QIcon CodeAssistImage(int index);

class TvnCodeAssist : public QTreeWidget
{
    Q_OBJECT
public:
    // The number of filtered entries put into the list at once; the rest
    // follow as the user moves or scrolls down.
    static constexpr int VisibleLimit = 100;
    static constexpr int MinWidth = 200;
    static constexpr int MinHeight = 100;

    // Builds the hidden popup as a child of the form, sized as the editor
    // remembers and placed under the caret at (x, y) of the editor's
    // viewport, and registers it as the editor's popup.
    TvnCodeAssist(TvnMemo *editor, QWidget *form, int x, int y);
    ~TvnCodeAssist() override;

    TvnMemo *editor() const;
    void setColumns(const QString &first, int firstWidth, const QString &second, int secondWidth);
    void setCandidates(const QList<TvnAssistCandidate> &candidates);
    const QList<TvnAssistCandidate> &candidates() const { return m_candidates; }
    int filteredCount() const { return int(m_filtered.size()); }

    // The filter edit's text with its caret at the end.
    void SetFilter(const QString &text);
    QString filterText() const;
    int filterCaret() const;
    // Rebuilds the filtered entries and the list from the filter.
    void ApplyFilter();
    // Adds up to count of the filtered entries not yet in the list; -1 all.
    void lazyAdd(int count);

    // Replaces the word the filter mirrors by the selected caption (nothing
    // without a selection) and closes. Returns whether the accept character
    // still has to be typed into the editor after the name.
    bool Accept(QChar character);
    // Closes through the editor, which remembers the popup's size.
    void closePopup();

    // The reactions to what the user types, as the editor receives it;
    // true when the popup took the event and the editor must not see it.
    bool handleKey(QKeyEvent *event);
    bool handleInputMethod(QInputMethodEvent *event);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void place(int x, int y);
    void addItem(const TvnAssistCandidate &candidate);
    QIcon image(int index);
    // Mirrors a key in the filter edit.
    void sendToFilter(QKeyEvent *event);
    void sendToList(QKeyEvent *event);
    bool live() const;
    // Frame edges under a point of the popup (Qt::Edges), for resizing.
    Qt::Edges edgesAt(const QPoint &pos) const;

    QPointer<TvnMemo> m_editor;
    QLineEdit *m_filter = nullptr;
    QList<TvnAssistCandidate> m_candidates;
    QList<QString> m_keys; // upper-cased captions, parallel to m_candidates
    QList<int> m_filtered; // indexes into m_candidates
    QMap<int, QIcon> m_images;
    bool m_closing = false;
    // Set while a key goes to the filter edit: what the edit ignores comes
    // back to the popup as its parent and must not be handled twice.
    bool m_toFilter = false;
    // The wheel scrolls through the scroll bar, which must not add more.
    bool m_wheeling = false;
    Qt::Edges m_resizing;
    QRect m_resizeStart;
    QPoint m_pressPos;
};

} // namespace vn
