#pragma once

#include <QPointer>
#include <QStatusBar>

class QLabel;

namespace vn
{

// A status bar of fixed panels that shows no hints of its own: the status
// tips of actions and controls hovered in its window are taken away before
// the window would show them here, so that the window decides where a hint
// goes (it hears each one through HintShown).
class TvnStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    explicit TvnStatusBar(QWidget *parent = nullptr);

    // Appends a panel of a fixed width (-1: it takes the rest); answers its
    // index.
    int AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft);
    int PanelCount() const { return int(m_panels.size()); }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString &text);
    QLabel *Panel(int index) const;

signals:
    // A status tip that reached the window, empty when it ends.
    void HintShown(const QString &text);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();

    QList<QLabel *> m_panels;
    QPointer<QWidget> m_watched;
};

} // namespace vn
