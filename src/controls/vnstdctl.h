#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QString>

class QFocusEvent;
class QKeyEvent;

// Input controls of the object editors. Each remembers a saved value
// (normally the one loaded from the dictionary) and answers whether the user
// changed it, so that an editor builds statements only for changed controls;
// and each moves the focus like a data-entry form: Enter goes to the next
// control, the arrow keys at the ends of an edit box to the previous or next.
namespace vn
{

// The platform's text-to-float conversion: the locale's decimal separator
// (the C locale's "." is accepted as well); the default when the text is not
// a finite number. Never throws.
double TextToFloatDef(const QString &text, double def);

// What the number edit keeps of a text: digits and the last "." only, and
// one leading "-" when minus is allowed and the text held one anywhere.
QString FilterNumberText(const QString &text, bool allowMinus);

// Moves the focus to the next (or previous) control of the window in tab
// order that can take it, skipping the control's own parts.
void SelectNextControl(QWidget *from, bool forward);

// Focus behaviour shared by the tracking controls.
class TvnFocusKeys
{
public:
    bool AutoSave() const { return m_autoSave; }
    void setAutoSave(bool on) { m_autoSave = on; }
    bool WantArrow() const { return m_wantArrow; }
    void setWantArrow(bool on) { m_wantArrow = on; }
    bool WantReturns() const { return m_wantReturns; }
    void setWantReturns(bool on) { m_wantReturns = on; }
    bool WantTabs() const { return m_wantTabs; }
    void setWantTabs(bool on) { m_wantTabs = on; }

protected:
    ~TvnFocusKeys() = default;
    // A Tab key press that the control keeps (WantTabs) instead of moving on.
    bool keepsTab(const QEvent *event) const;
    // The same Tab, taken here so that it neither moves the focus nor reaches
    // a control that has no use for it; true when it was.
    bool takesTab(QEvent *event) const;
    // Enter moves to the next control (WantReturns); true when it did. In a
    // dialog with a default button Enter is left to that button.
    bool enterMovesOn(QWidget *control, QKeyEvent *event) const;
    // The focus arrives from another control of the window (not the window
    // becoming active again or a popup closing).
    static bool isEntering(const QFocusEvent *event);

    bool m_autoSave = false;
    bool m_wantArrow = true;
    bool m_wantReturns = true;
    bool m_wantTabs = false;
};

class TvnStrEdit : public QLineEdit, public TvnFocusKeys
{
    Q_OBJECT
public:
    explicit TvnStrEdit(QWidget *parent = nullptr);

    virtual void SaveValue();
    bool IsChanged() const;
    // The text with blanks and control characters trimmed from both ends is
    // empty.
    bool IsEmpty() const;
    QString savedValue() const { return m_saved; }

signals:
    // The change event: after every change of the text (for the number edit
    // after its filter ran).
    void changed();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    virtual void entered() {}

    QString m_saved;
};

class TvnNumEdit : public TvnStrEdit
{
    Q_OBJECT
public:
    explicit TvnNumEdit(QWidget *parent = nullptr);

    bool AllowMinus() const { return m_allowMinus; }
    void setAllowMinus(bool on) { m_allowMinus = on; }

    double AsFloat() const;
    // AsFloat rounded to the nearest integer, halves to the even neighbour.
    qint64 AsInteger() const;
    // Writes n in decimal; an empty box stays empty for 0.
    void SetInteger(qint64 n);

protected:
    void entered() override;

private:
    void filter();
    bool m_allowMinus = false;
    bool m_filtering = false;
};

class TvnComboBox : public QComboBox, public TvnFocusKeys
{
    Q_OBJECT
public:
    enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

    explicit TvnComboBox(QWidget *parent = nullptr);

    // Turns the line edit's completion off whenever the box becomes editable.
    void setEditable(bool editable);

    TEditCharCase CharCase() const { return m_charCase; }
    void setCharCase(TEditCharCase charCase);

    void SaveValue();
    bool IsChanged() const;
    bool IsEmpty() const;
    QString savedValue() const { return m_saved; }

signals:
    void changed();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyCharCase();
    void hookLineEdit();
    TEditCharCase m_charCase = ecNormal;
    QString m_saved;
    QPointer<QLineEdit> m_hooked;
};

class TvnCheckBox : public QCheckBox, public TvnFocusKeys
{
    Q_OBJECT
public:
    explicit TvnCheckBox(QWidget *parent = nullptr);
    explicit TvnCheckBox(const QString &text, QWidget *parent = nullptr);

    void SaveValue() { m_saved = checkState(); }
    bool IsChanged() const { return checkState() != m_saved; }
    Qt::CheckState savedValue() const { return m_saved; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    Qt::CheckState m_saved = Qt::Unchecked;
};

class TvnRadioButton : public QRadioButton, public TvnFocusKeys
{
    Q_OBJECT
public:
    explicit TvnRadioButton(QWidget *parent = nullptr);
    explicit TvnRadioButton(const QString &text, QWidget *parent = nullptr);

    void SaveValue() { m_saved = isChecked(); }
    bool IsChanged() const { return isChecked() != m_saved; }
    bool savedValue() const { return m_saved; }

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    bool m_saved = false;
};

// A list box that answers the edit command "select all" when it allows
// several selected items.
class TvnListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit TvnListBox(QWidget *parent = nullptr);
    // The select-all request of the edit commands (start 0, end -1).
    void SetSel(int start, int end);
};

} // namespace vn
