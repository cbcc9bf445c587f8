#include "options/feditoroption.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnreserve.h"
#include "controls/vnedset.h"
#include "main/fmain.h"
#include "main/vnfactory.h"
#include "options/optionwidgets_p.h"
#include "sqltext/vnmemo.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vn
{

using namespace optionwidgets;

const std::array<TvnColor, 17> &EditorColorList()
{
    // clBlack ... clWhite as the platform names them, 0x00BBGGRR, with
    // entries 7 and 8 exchanged to follow the grid's cells.
    static const std::array<TvnColor, 17> list{
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
        0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
        clNone};
    return list;
}

int EditorColorIndex(TvnColor color)
{
    const auto &list = EditorColorList();
    for (int i = 0; i < 16; ++i)
        if (list[size_t(i)] == color)
            return i;
    return 16;
}

std::optional<QString> CleanReservedWords(const QString &text, QString *badLine)
{
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        line = line.trimmed();
        if (line.contains(u' ') || line.contains(u'\t') || line.contains(u'\u3000')) {
            if (badLine)
                *badLine = line;
            return std::nullopt;
        }
    }
    QString joined = lines.join(u'\n');
    qsizetype start = 0;
    while (start < joined.size() && joined[start].isSpace())
        ++start;
    joined = joined.mid(start);
    QString out;
    out.reserve(joined.size());
    for (qsizetype i = 0; i < joined.size(); ++i) {
        out += joined[i];
        if (joined[i] == u'\n' && i + 1 < joined.size() && joined[i + 1] == u'\n')
            ++i;
    }
    return out;
}

// --- The colour grid ----------------------------------------------------------

TColorGrid::TColorGrid(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"grdColors"_qs);
    setMinimumSize(sizeHint());
}

int TColorGrid::cellAt(const QPoint &p) const
{
    const int w = width() / 4, h = height() / 4;
    if (w <= 0 || h <= 0 || p.x() < 0 || p.y() < 0 || p.x() >= 4 * w || p.y() >= 4 * h)
        return -1;
    return (p.y() / h) * 4 + p.x() / w;
}

void TColorGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int w = width() / 4, h = height() / 4;
    const QPalette pal = palette();
    for (int i = 0; i < 16; ++i) {
        const QRect cell((i % 4) * w, (i / 4) * h, w - 1, h - 1);
        painter.fillRect(cell, TvnColorToQColor(EditorColorList()[size_t(i)], pal));
        painter.setPen(isEnabled() ? Qt::black : Qt::gray);
        painter.drawRect(cell);
        QString mark;
        if (ForegroundEnabled && i == ForegroundIndex)
            mark += u"FG"_qs;
        if (BackgroundEnabled && i == BackgroundIndex)
            mark += mark.isEmpty() ? u"BG"_qs : u"\nBG"_qs;
        if (!mark.isEmpty()) {
            const QColor c = TvnColorToQColor(EditorColorList()[size_t(i)], pal);
            painter.setPen(c.lightness() < 128 ? Qt::white : Qt::black);
            painter.drawText(cell, Qt::AlignCenter, mark);
        }
    }
}

void TColorGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const int cell = cellAt(event->position().toPoint());
    if (cell < 0 || !isEnabled())
        return;
    if (event->button() == Qt::LeftButton && ForegroundEnabled)
        ForegroundIndex = cell;
    else if (event->button() == Qt::RightButton && BackgroundEnabled)
        BackgroundIndex = cell;
    else
        return;
    update();
    emit mouseUp(event->button());
}

// --- The colour manager -------------------------------------------------------

TEditorColorManager::TEditorColorManager(TColorGrid *grid, QCheckBox *italic,
                                         QCheckBox *underline, QCheckBox *bold, QLabel *fg,
                                         QLabel *bg, QWidget *none, QObject *parent)
    : QObject(parent), m_grid(grid), m_italic(italic), m_underline(underline), m_bold(bold),
      m_fg(fg), m_bg(bg), m_none(none)
{
    connect(grid, &TColorGrid::mouseUp, this, &TEditorColorManager::GridMouseUp);
    for (QObject *o : std::initializer_list<QObject *>{none, fg, bg})
        o->installEventFilter(this);
}

bool TEditorColorManager::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease && m_none->isEnabled())
        NoneMouseUp(static_cast<QMouseEvent *>(event)->button());
    return false;
}

void TEditorColorManager::SetMode(int mode)
{
    m_mode = mode;
    m_grid->BackgroundEnabled = mode == 0;
    for (QCheckBox *b : {m_italic, m_underline, m_bold}) {
        if (mode != 0)
            b->setChecked(false);
        b->setEnabled(mode == 0);
    }
    if (mode != 0)
        m_bg->hide();
    m_grid->update();
}

void TEditorColorManager::SelectColor(std::optional<Pair> pair)
{
    m_mark = nullptr;
    m_pair = pair;
    SetMode(0);
    if (pair) {
        m_grid->setEnabled(true);
        m_grid->BackgroundIndex = EditorColorIndex(*pair->Bg);
        m_grid->ForegroundIndex = EditorColorIndex(*pair->Fg);
        m_none->setEnabled(true);
        m_bg->setVisible(m_grid->BackgroundIndex == 16);
        m_fg->setVisible(m_grid->ForegroundIndex == 16);
    } else {
        m_grid->BackgroundIndex = m_grid->ForegroundIndex = 16;
        m_grid->setEnabled(false);
        m_fg->hide();
        m_bg->hide();
        m_none->setEnabled(false);
        for (QCheckBox *b : {m_italic, m_underline, m_bold}) {
            b->setChecked(false);
            b->setEnabled(false);
        }
    }
    m_grid->update();
}

void TEditorColorManager::SelectMark(TvnColor *mark)
{
    m_pair.reset();
    m_mark = mark;
    SetMode(1);
    if (mark) {
        m_grid->setEnabled(true);
        m_none->setEnabled(true);
        m_grid->ForegroundIndex = EditorColorIndex(*mark);
        m_fg->setVisible(m_grid->ForegroundIndex == 16);
    } else {
        m_grid->ForegroundIndex = 16;
        m_grid->setEnabled(false);
        m_none->setEnabled(false);
        m_fg->hide();
    }
    m_grid->update();
}

void TEditorColorManager::GridMouseUp(Qt::MouseButton button)
{
    const auto &list = EditorColorList();
    if (m_mark && button == Qt::LeftButton) {
        *m_mark = list[size_t(m_grid->ForegroundIndex)];
        m_fg->hide();
    } else if (m_pair && button == Qt::LeftButton) {
        *m_pair->Fg = list[size_t(m_grid->ForegroundIndex)];
        m_fg->hide();
    } else if (m_pair && button == Qt::RightButton) {
        *m_pair->Bg = list[size_t(m_grid->BackgroundIndex)];
        m_bg->hide();
    } else {
        return;
    }
    emit OnChange();
}

void TEditorColorManager::NoneMouseUp(Qt::MouseButton button)
{
    if ((m_mark || m_pair) && button == Qt::LeftButton) {
        *(m_mark ? m_mark : m_pair->Fg) = clNone;
        m_grid->ForegroundIndex = 16;
        m_fg->show();
    } else if (m_pair && button == Qt::RightButton) {
        *m_pair->Bg = clNone;
        m_grid->BackgroundIndex = 16;
        m_bg->show();
    } else {
        return;
    }
    m_grid->update();
    emit OnChange();
}

// --- The dialog ---------------------------------------------------------------

namespace
{

const char *const kColorItems[] = {"基本色",   "コメント", "リテラル値",       "予約語",
                                   "EOF記号",  "改行記号", "半角スペース記号", "全角スペース記号",
                                   "下線",     "検索結果"};

// The fixed-pitch families of the screen, without the vertical "@" ones.
QStringList fixedPitchFamilies()
{
    QStringList out;
    for (const QString &family : QFontDatabase::families())
        if (!family.startsWith(u'@') && QFontDatabase::isFixedPitch(family))
            out << family;
    return out;
}

} // namespace

TfrmEditorOption::TfrmEditorOption(QWidget *parent, const TvnMemoProp &prop,
                                   const QStringList &reservedWords)
    : QDialog(parent), m_prop(prop)
{
    setObjectName(u"frmEditorOption"_qs);
    setWindowTitle(u"エディタオプション"_qs);
    auto *outer = new QVBoxLayout(this);
    pagEditor = new QTabWidget(this);
    pagEditor->setObjectName(u"pagEditor"_qs);
    outer->addWidget(pagEditor);

    // --- 全般
    auto *tabGeneral = page(pagEditor, "tabGeneral", "全般");
    auto *gv = new QVBoxLayout(tabGeneral);
    auto *grpCaret = new QGroupBox(u"　編集時の動作 "_qs, tabGeneral);
    grpCaret->setObjectName(u"grpCaret"_qs);
    auto *cv = new QVBoxLayout(grpCaret);
    chkFreeCaret = checkBox(grpCaret, "chkFreeCaret", "フリーカーソル ( 改行コードを超えてカーソルを移動できる )");
    chkAutoIndent = checkBox(grpCaret, "chkAutoIndent", "オートインデント");
    chkBackSpaceUnIndent = checkBox(grpCaret, "chkBackSpaceUnIndent", "バックスペース アンインデント");
    chkInTab = checkBox(grpCaret, "chkInTab", "タブ文字上を移動可能にする");
    chkNextLine = checkBox(grpCaret, "chkNextLine", "行末から次行の先頭にカーソルを移動する");
    chkTabIndent = checkBox(grpCaret, "chkTabIndent", "タブ文字を使ってインデントする");
    chkSoftTab = checkBox(grpCaret, "chkSoftTab", "タブ文字を空白に置き換える");
    spnTabSize = new QSpinBox(grpCaret);
    spnTabSize->setObjectName(u"spnTabSize"_qs);
    spnTabSize->setRange(2, 8);
    chkSelMove = checkBox(grpCaret, "chkSelMove", "選択領域のマウス・ドラッグを許可");
    for (QWidget *w : {chkFreeCaret, chkAutoIndent, chkBackSpaceUnIndent, chkInTab, chkNextLine,
                       chkTabIndent, chkSoftTab})
        cv->addWidget(w);
    cv->addWidget(labelled(grpCaret, "タブ文字数", spnTabSize));
    cv->addWidget(chkSelMove);
    gv->addWidget(grpCaret);
    gv->addStretch();

    // --- 色・フォント
    auto *tabColor = page(pagEditor, "tabColor", "色・フォント");
    auto *cg = new QGridLayout(tabColor);
    lstFontName = new QListWidget(tabColor);
    lstFontName->setObjectName(u"lstFontName"_qs);
    lstFontName->addItems(fixedPitchFamilies());
    lstFontSize = new QListWidget(tabColor);
    lstFontSize->setObjectName(u"lstFontSize"_qs);
    for (int size = 8; size <= 50; ++size)
        lstFontSize->addItem(QString::number(size));
    lstFontSize->setMaximumWidth(60);
    txtFontSize = lineEdit(tabColor, "txtFontSize");
    txtFontSize->setMaxLength(2);
    txtFontSize->setMaximumWidth(60);
    cg->addWidget(new QLabel(u"フォント"_qs, tabColor), 0, 0);
    cg->addWidget(new QLabel(u"サイズ"_qs, tabColor), 0, 1);
    cg->addWidget(lstFontName, 1, 0, 2, 1);
    cg->addWidget(txtFontSize, 1, 1);
    cg->addWidget(lstFontSize, 2, 1);
    lstColors = new QListWidget(tabColor);
    lstColors->setObjectName(u"lstColors"_qs);
    for (const char *item : kColorItems)
        lstColors->addItem(QString::fromUtf8(item));
    lstColors->setMaximumWidth(150);
    cg->addWidget(lstColors, 0, 2, 3, 1);
    auto *colourColumn = new QWidget(tabColor);
    auto *ccv = new QVBoxLayout(colourColumn);
    ccv->setContentsMargins(0, 0, 0, 0);
    grdColors = new TColorGrid(colourColumn);
    ccv->addWidget(grdColors);
    pnlColors = new QGroupBox(colourColumn);
    pnlColors->setObjectName(u"pnlColors"_qs);
    auto *pv = new QHBoxLayout(pnlColors);
    lblFG = label(pnlColors, "lblFG", "FG");
    lblBG = label(pnlColors, "lblBG", "BG");
    pv->addWidget(lblFG);
    pv->addWidget(new QLabel(u"指定なし"_qs, pnlColors));
    pv->addWidget(lblBG);
    ccv->addWidget(pnlColors);
    grpStyle = new QGroupBox(u" スタイル "_qs, colourColumn);
    grpStyle->setObjectName(u"grpStyle"_qs);
    auto *sv = new QHBoxLayout(grpStyle);
    chkBold = checkBox(grpStyle, "chkBold", "太字");
    chkUL = checkBox(grpStyle, "chkUL", "下線");
    chkItalic = checkBox(grpStyle, "chkItalic", "斜体");
    for (QWidget *w : {chkBold, chkUL, chkItalic})
        sv->addWidget(w);
    grpStyle->hide();
    ccv->addWidget(grpStyle);
    ccv->addStretch();
    cg->addWidget(colourColumn, 0, 3, 3, 1);
    chkLeftBarVisible = checkBox(tabColor, "chkLeftBarVisible", "行番号を表示する");
    chkRulerVisible = checkBox(tabColor, "chkRulerVisible", "ルーラーを表示する");
    rdoRulerRange = radioGroup(tabColor, "rdoRulerRange", " ルーラー単位 ", {"10", "8"},
                               grpRulerRange, 2);
    cg->addWidget(chkLeftBarVisible, 3, 0);
    cg->addWidget(chkRulerVisible, 3, 1, 1, 2);
    cg->addWidget(rdoRulerRange, 3, 3);
    txtSample = new TvnMemo(tabColor);
    txtSample->setObjectName(u"txtSample"_qs);
    txtSample->setMinimumHeight(110);
    cg->addWidget(txtSample, 4, 0, 1, 4);
    cg->setRowStretch(1, 1);

    // --- 予約語
    auto *tabReserve = page(pagEditor, "tabReserve", "予約語");
    auto *rv = new QVBoxLayout(tabReserve);
    txtReserve = new QPlainTextEdit(tabReserve);
    txtReserve->setObjectName(u"txtReserve"_qs);
    txtReserve->setLineWrapMode(QPlainTextEdit::NoWrap);
    rv->addWidget(txtReserve);
    btnInitReserveword = pushButton(tabReserve, "btnInitReserveword", "初期値");
    rv->addWidget(btnInitReserveword, 0, Qt::AlignLeft);

    outer->addLayout(dialogButtons(this, 50200, btnOk, btnCancel, btnHelp));

    colorManager = new TEditorColorManager(grdColors, chkItalic, chkUL, chkBold, lblFG, lblBG,
                                           pnlColors, this);
    connect(colorManager, &TEditorColorManager::OnChange, this, &TfrmEditorOption::SyncMarks);

    // --- loading
    const std::pair<QCheckBox *, bool TvnMemoProp::*> flags[] = {
        {chkFreeCaret, &TvnMemoProp::FreeCaret},
        {chkAutoIndent, &TvnMemoProp::AutoIndent},
        {chkBackSpaceUnIndent, &TvnMemoProp::BackSpaceUnIndent},
        {chkInTab, &TvnMemoProp::InTab},
        {chkNextLine, &TvnMemoProp::NextLine},
        {chkTabIndent, &TvnMemoProp::TabIndent},
        {chkSoftTab, &TvnMemoProp::SoftTab},
        {chkSelMove, &TvnMemoProp::SelMove},
        {chkLeftBarVisible, &TvnMemoProp::ShowRecNo},
        {chkRulerVisible, &TvnMemoProp::ShowRuler}};
    for (const auto &[box, field] : flags) {
        box->setChecked(m_prop.*field);
        connect(box, &QCheckBox::toggled, this, [this, field](bool on) {
            m_prop.*field = on;
            apply();
        });
    }
    spnTabSize->setValue(m_prop.TabSize);
    m_prop.TabSize = spnTabSize->value();
    connect(spnTabSize, &QSpinBox::valueChanged, this, [this](int n) {
        m_prop.TabSize = n;
        apply();
    });
    checkId(grpRulerRange, m_prop.RulerSize == 8 ? 1 : 0);
    m_prop.RulerSize = m_prop.RulerSize == 8 ? 8 : 10;
    connect(grpRulerRange, &QButtonGroup::idClicked, this, [this](int id) {
        m_prop.RulerSize = id == 1 ? 8 : 10;
        apply();
    });
    txtReserve->setPlainText(reservedWords.join(u'\n'));

    // --- showing
    txtSample->setText(u"/* 表示サンプル */\nSELECT COL01, 'ABC' FROM SAMPLE01\n\tORDER BY 1; -- COL01 でソート"_qs);
    if (QList<QListWidgetItem *> found = lstFontName->findItems(m_prop.FontName, Qt::MatchExactly);
        !found.isEmpty())
        lstFontName->setCurrentItem(found.first());
    else if (lstFontName->count() > 0) {
        lstFontName->setCurrentRow(0);
        m_prop.FontName = lstFontName->item(0)->text();
    }
    if (m_prop.FontSize < 8 || m_prop.FontSize > 50)
        m_prop.FontSize = 8;
    lstFontSize->setCurrentRow(m_prop.FontSize - 8);
    txtFontSize->setText(QString::number(m_prop.FontSize));
    connect(lstFontName, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        m_prop.FontName = item->text();
        apply();
    });
    connect(lstFontSize, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { txtFontSize->setText(item->text()); });
    connect(txtFontSize, &QLineEdit::textChanged, this, [this](const QString &text) {
        bool ok = false;
        const int size = text.trimmed().toInt(&ok);
        m_prop.FontSize = ok && size > 0 ? size : 10;
        apply();
    });
    connect(lstColors, &QListWidget::currentRowChanged, this, &TfrmEditorOption::lstColorsClick);
    connect(btnInitReserveword, &QPushButton::clicked, this, [this] {
        if (ShowMessageBox(u"予約語を初期値に戻しますか？"_qs, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        QStringList words;
        AddReservedWords(words);
        words.sort(Qt::CaseInsensitive);
        txtReserve->setPlainText(words.join(u'\n'));
    });
    connect(btnOk, &QPushButton::clicked, this, &TfrmEditorOption::btnOkClick);
    SyncMarks();
    lstColors->setCurrentRow(0);
    lstColorsClick();
    pagEditor->setCurrentIndex(0);
    resize(640, 520);
}

void TfrmEditorOption::apply()
{
    TvnMemoProp shown = m_prop;
    shown.ScrollBarHorizontal = shown.ScrollBarVertical = false;
    txtSample->AssignProp(shown);
    txtSample->setRuler(m_prop.ShowRuler, m_prop.RulerSize);
}

void TfrmEditorOption::SyncMarks()
{
    if (!m_prop.Brackets.isEmpty()) {
        m_prop.Brackets[0].Color = m_prop.CommentColor;
        m_prop.Brackets[0].BkColor = m_prop.CommentBkColor;
    }
    apply();
}

void TfrmEditorOption::lstColorsClick()
{
    using Pair = TEditorColorManager::Pair;
    switch (lstColors->currentRow()) {
    case 0: colorManager->SelectColor(Pair{&m_prop.FontColor, &m_prop.Color}); break;
    case 1: colorManager->SelectColor(Pair{&m_prop.CommentColor, &m_prop.CommentBkColor}); break;
    case 2: colorManager->SelectColor(Pair{&m_prop.ConstColor, &m_prop.ConstBkColor}); break;
    case 3: colorManager->SelectColor(Pair{&m_prop.ReserveColor, &m_prop.ReserveBkColor}); break;
    case 4: colorManager->SelectMark(&m_prop.EOFColor); break;
    case 5: colorManager->SelectMark(&m_prop.CRColor); break;
    case 6: colorManager->SelectMark(&m_prop.SemiSpaceColor); break;
    case 7: colorManager->SelectMark(&m_prop.SpaceColor); break;
    case 8: colorManager->SelectMark(&m_prop.ULColor); break;
    case 9: colorManager->SelectColor(Pair{&m_prop.SearchColor, &m_prop.SearchBkColor}); break;
    default: colorManager->SelectColor(std::nullopt); break;
    }
}

bool TfrmEditorOption::btnOkClick()
{
    bool ok = false;
    const int size = txtFontSize->text().trimmed().toInt(&ok);
    if (!ok || size <= 0) {
        pagEditor->setCurrentIndex(1);
        txtFontSize->setFocus();
        ShowMessageBox(u"サイズは1以上の整数で入力して下さい。"_qs, MB_OK | MB_ICONWARNING);
        return false;
    }
    QString bad;
    const std::optional<QString> words = CleanReservedWords(txtReserve->toPlainText(), &bad);
    if (!words) {
        pagEditor->setCurrentIndex(2);
        txtReserve->setFocus();
        ShowMessageBox(u"予約語に空白が含まれているため登録できません。("_qs + bad + u')', MB_OK);
        return false;
    }
    txtReserve->setPlainText(*words);
    // An empty line is no word: the lists keep the words alone.
    m_prop.ReserveWordList = words->split(u'\n', Qt::SkipEmptyParts);
    m_prop.FontSize = size;
    m_prop.ScrollBarHorizontal = m_prop.ScrollBarVertical = true;
    accept();
    return true;
}

bool TfrmEditorOption::Execute(TvnMemoProp *prop)
{
    if (!prop)
        return false;
    TfrmEditorOption dialog(TfrmMain::Instance(), *prop, ReservedWordList());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *prop = dialog.Prop();
    ReservedWordList() = prop->ReserveWordList;
    ApplyEditorSettingsToOpenEditors();
    return true;
}

void RegisterEditorOptionDialog()
{
    TvnWindowClass c;
    c.ClassName = u"TfrmEditorOption"_qs;
    c.Create = [](TfrmObject *, const TvnWindowArgs &) -> QWidget * {
        TfrmEditorOption::Execute(&Settings().MemoProp);
        return nullptr;
    };
    TvnWindowFactories::Register(c);
}

} // namespace vn
