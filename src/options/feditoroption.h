#pragma once

// The editor options dialog: caret and tab behaviour, line numbers and
// ruler, the fixed-pitch font, the colours of the text classes and marks,
// and the reserved words, tried on a sample editor and, on OK, given to the
// shared property set and to every editor already open. The colour manager
// binds the 16-colour grid and the "none" panel to the item being edited.

#include "common/vnsettings.h"

#include <QDialog>
#include <QObject>
#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QButtonGroup;

namespace vn
{

class TvnMemo;

// The grid's colours in cell order, silver before gray, and none as entry 16.
const std::array<TvnColor, 17> &EditorColorList();
// The list index of a colour; 16 for none and for colours outside the 16.
int EditorColorIndex(TvnColor color);

// The reserved-word box on OK: every line trimmed, the line breaks at the
// start removed, then each pair of consecutive breaks made one in a single
// pass. A trimmed line holding a blank is refused: `badLine` gets it and
// nothing is returned.
std::optional<QString> CleanReservedWords(const QString &text, QString *badLine);

// The 16 colours in four rows; left click chooses the foreground, right
// click the background (when enabled). Index 16 marks no cell.
class TColorGrid : public QWidget
{
    Q_OBJECT
public:
    explicit TColorGrid(QWidget *parent);
    int ForegroundIndex = 16;
    int BackgroundIndex = 16;
    bool ForegroundEnabled = true;
    bool BackgroundEnabled = true;
    QSize sizeHint() const override { return {4 * 24 + 1, 4 * 24 + 1}; }
    // The cell under a point; -1 outside.
    int cellAt(const QPoint &point) const;

signals:
    void mouseUp(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

class TEditorColorManager : public QObject
{
    Q_OBJECT
public:
    // A colour pair edited in place (foreground, background).
    struct Pair
    {
        TvnColor *Fg = nullptr;
        TvnColor *Bg = nullptr;
    };
    TEditorColorManager(TColorGrid *grid, QCheckBox *italic, QCheckBox *underline,
                        QCheckBox *bold, QLabel *fg, QLabel *bg, QWidget *none, QObject *parent);

    int Mode() const { return m_mode; }
    void SelectColor(std::optional<Pair> pair);
    void SelectMark(TvnColor *mark);
    void GridMouseUp(Qt::MouseButton button);
    void NoneMouseUp(Qt::MouseButton button);

signals:
    void OnChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SetMode(int mode);
    TColorGrid *m_grid;
    QCheckBox *m_italic, *m_underline, *m_bold;
    QLabel *m_fg, *m_bg;
    QWidget *m_none;
    int m_mode = 0;
    std::optional<Pair> m_pair;
    TvnColor *m_mark = nullptr;
};

class TfrmEditorOption : public QDialog
{
    Q_OBJECT
public:
    TfrmEditorOption(QWidget *parent, const TvnMemoProp &prop, const QStringList &reservedWords);

    // Runs the dialog on a property set; true after OK, the set and the
    // shared reserved words then hold the new values and every open editor
    // follows them. A missing set shows nothing.
    static bool Execute(TvnMemoProp *prop);

    // The property set as the dialog has it now.
    const TvnMemoProp &Prop() const { return m_prop; }
    // The checks of OK; true when the dialog closed with OK.
    bool btnOkClick();

    QTabWidget *pagEditor;
    QCheckBox *chkFreeCaret, *chkAutoIndent, *chkBackSpaceUnIndent, *chkInTab, *chkNextLine,
        *chkTabIndent, *chkSoftTab, *chkSelMove;
    QSpinBox *spnTabSize;
    QListWidget *lstFontName, *lstFontSize, *lstColors;
    QLineEdit *txtFontSize;
    TColorGrid *grdColors;
    QWidget *pnlColors;
    QLabel *lblFG, *lblBG;
    QGroupBox *grpStyle;
    QCheckBox *chkBold, *chkUL, *chkItalic, *chkLeftBarVisible, *chkRulerVisible;
    QGroupBox *rdoRulerRange;
    QButtonGroup *grpRulerRange;
    TvnMemo *txtSample;
    QPlainTextEdit *txtReserve;
    QPushButton *btnInitReserveword, *btnOk, *btnCancel, *btnHelp;
    TEditorColorManager *colorManager;

private:
    void apply();
    void lstColorsClick();
    void SyncMarks();

    TvnMemoProp m_prop;
};

void RegisterEditorOptionDialog();

} // namespace vn
