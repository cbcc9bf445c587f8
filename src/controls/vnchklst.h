#pragma once

#include "common/vnlisterror.h"

#include <QList>
#include <QListWidget>

#include <stdexcept>

// A list box with two check boxes in front of each item: the left one grants
// (a privilege, a role), the right one adds the admin or grant option, which
// needs the grant itself. It keeps a snapshot of both states of every item
// so that an editor can ask what the user changed.
namespace vn
{

class TvnCheckListBox : public QListWidget
{
    Q_OBJECT
public:
    enum TCheckBoxState { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };

    explicit TvnCheckListBox(QWidget *parent = nullptr);

    bool AllowGrayed() const { return m_allowGrayed; }
    void setAllowGrayed(bool on) { m_allowGrayed = on; }
    bool AutoSave() const { return m_autoSave; }
    void setAutoSave(bool on) { m_autoSave = on; }
    bool Flat() const { return m_flat; }
    void setFlat(bool on);

    // The setters fire no events; an index outside the items raises
    // EListError.
    bool GetCheckedL(int index) const { return GetStateL(index) == cbChecked; }
    bool GetCheckedR(int index) const { return GetStateR(index) == cbChecked; }
    void SetCheckedL(int index, bool on) { SetStateL(index, on ? cbChecked : cbUnchecked); }
    void SetCheckedR(int index, bool on) { SetStateR(index, on ? cbChecked : cbUnchecked); }
    TCheckBoxState GetStateL(int index) const;
    TCheckBoxState GetStateR(int index) const;
    void SetStateL(int index, TCheckBoxState state);
    void SetStateR(int index, TCheckBoxState state);
    bool GetEnabledL(int index) const;
    bool GetEnabledR(int index) const;
    void SetEnabledL(int index, bool on);
    void SetEnabledR(int index, bool on);
    qint32 ItemData(int index) const;
    void SetItemData(int index, qint32 value);

    void SaveValue();
    bool IsChanged() const;
    // True for an index outside the items or the snapshot.
    bool ItemChanged(int index) const;

    // Width of one box: the check-box glyph plus 2 pixels.
    int boxWidth() const;

signals:
    // After the user toggled a left or right box.
    void ClickCheckL(QObject *sender);
    void ClickCheckR(QObject *sender);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QListWidgetItem *at(int index) const;
    qint32 packed(int index) const;
    void toggleLeft(int index);
    void toggleRight(int index);
    TCheckBoxState next(TCheckBoxState state) const;

    bool m_allowGrayed = false;
    bool m_autoSave = false;
    bool m_flat = true;
    QList<qint32> m_snapshot;
};

} // namespace vn
