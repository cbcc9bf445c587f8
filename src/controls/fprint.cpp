#include "controls/fprint.h"
#include "controls/vntext_p.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "controls/fpreview.h"
#include "controls/vnprinter.h"
#include "controls/vnstdctl.h"
#include "platform/filewriter.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryFile>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace vn
{

namespace
{

// 1 show the dialog (or print), 2 preview, 0 done.
int g_printState = 0;
// BeginPages made the first page; the first page PrintLines draws uses it.
bool g_firstPagePending = false;

// Restores the cursor however the job ends.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

QSpinBox *marginBox(const char *name, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, 999);
    box->setSuffix(QStringLiteral(" mm"));
    return box;
}

int numberOr(const QString &s, int def)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    return ok ? v : def;
}

// The print font in the printer's pixels.
QFont printFont(const TvnPrintOption &option, int dpiY)
{
    QFont font = EditorFont(option.FontName, option.FontSize);
    font.setPixelSize(std::max(1, int(std::lround(option.FontSize * double(dpiY) / 72.0))));
    return font;
}

// One paragraph (a text line of the caller) wrapped to the text width.
class Paragraph
{
public:
    Paragraph(const QString &text, const QFont &font, const QTextOption &option, qreal width)
        : m_layout(text, font)
    {
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        for (;;) {
            QTextLine line = m_layout.createLine();
            if (!line.isValid())
                break;
            line.setLeadingIncluded(true);
            line.setLineWidth(width);
            line.setPosition(QPointF(0, m_height));
            m_height += line.height();
        }
        m_layout.endLayout();
    }
    qreal height() const { return m_height; }
    int lineCount() const { return m_layout.lineCount(); }
    QTextLine line(int i) const { return m_layout.lineAt(i); }
    void draw(QPainter *painter, qreal top) const { m_layout.draw(painter, QPointF(0, top)); }

private:
    QTextLayout m_layout;
    qreal m_height = 0;
};

// Puts a PDF printed aside in the user's file through the checked writer,
// only when it is whole: a document ends with its trailer, which a print
// cut short by a full disk never wrote.
void putPrintedPdf(const QString &printed, const QString &target)
{
    QFile in(printed);
    if (!in.open(QIODevice::ReadOnly))
        throw platform::FileWriteError(target, in.errorString());
    in.seek(std::max<qint64>(0, in.size() - 64));
    if (!in.read(64).trimmed().endsWith("%%EOF"))
        throw platform::FileWriteError(target, text("印刷の出力が途中で途切れました。"));
    in.seek(0);
    platform::FileWriter out(target);
    for (QByteArray piece; !(piece = in.read(1 << 20)).isEmpty();)
        out.Device().write(piece);
    if (in.error() != QFileDevice::NoError)
        throw platform::FileWriteError(target, in.errorString());
    out.Commit();
}

} // namespace

TfrmPrint::TfrmPrint(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(text("印刷"));

    auto *printerBox = new QGroupBox(text("プリンタ"), this);
    cmbPrinterName = new QComboBox(printerBox);
    cmbPrinterName->setObjectName(QStringLiteral("cmbPrinterName"));
    btnProperty = new QPushButton(text("プロパティ(&R)..."), printerBox);
    btnProperty->setObjectName(QStringLiteral("btnProperty"));
    auto *printerRow = new QHBoxLayout(printerBox);
    printerRow->addWidget(cmbPrinterName, 1);
    printerRow->addWidget(btnProperty);

    auto *copiesBox = new QGroupBox(text("印刷部数"), this);
    txtCopies = new TvnNumEdit(copiesBox);
    txtCopies->setObjectName(QStringLiteral("txtCopies"));
    txtCopies->setMaxLength(4);
    btnCopies = new QSpinBox(copiesBox);
    btnCopies->setObjectName(QStringLiteral("btnCopies"));
    btnCopies->setRange(1, 1);
    btnCopies->setFixedWidth(btnCopies->sizeHint().height());
    chkCollate = new QCheckBox(text("部単位で印刷"), copiesBox);
    chkCollate->setObjectName(QStringLiteral("chkCollate"));
    auto *copiesRow = new QHBoxLayout(copiesBox);
    copiesRow->addWidget(new QLabel(text("部数:"), copiesBox));
    copiesRow->addWidget(txtCopies);
    copiesRow->addWidget(btnCopies);
    copiesRow->addSpacing(12);
    copiesRow->addWidget(chkCollate);
    copiesRow->addStretch();

    auto *orientationBox = new QGroupBox(text("用紙の向き"), this);
    orientationBox->setObjectName(QStringLiteral("grpOrientation"));
    grpOrientation = new QButtonGroup(this);
    rdoPortrait = new QRadioButton(text("縦"), orientationBox);
    rdoLandscape = new QRadioButton(text("横"), orientationBox);
    grpOrientation->addButton(rdoPortrait, 0);
    grpOrientation->addButton(rdoLandscape, 1);
    auto *orientationRow = new QHBoxLayout(orientationBox);
    orientationRow->addWidget(rdoPortrait);
    orientationRow->addWidget(rdoLandscape);
    orientationRow->addStretch();

    auto *marginsBox = new QGroupBox(text("余白"), this);
    btnTopMargin = marginBox("btnTopMargin", marginsBox);
    btnBottomMargin = marginBox("btnBottomMargin", marginsBox);
    btnLeftMargin = marginBox("btnLeftMargin", marginsBox);
    btnRightMargin = marginBox("btnRightMargin", marginsBox);
    auto *marginsGrid = new QGridLayout(marginsBox);
    marginsGrid->addWidget(new QLabel(text("上:"), marginsBox), 0, 0);
    marginsGrid->addWidget(btnTopMargin, 0, 1);
    marginsGrid->addWidget(new QLabel(text("下:"), marginsBox), 0, 2);
    marginsGrid->addWidget(btnBottomMargin, 0, 3);
    marginsGrid->addWidget(new QLabel(text("左:"), marginsBox), 1, 0);
    marginsGrid->addWidget(btnLeftMargin, 1, 1);
    marginsGrid->addWidget(new QLabel(text("右:"), marginsBox), 1, 2);
    marginsGrid->addWidget(btnRightMargin, 1, 3);

    auto *rangeBox = new QGroupBox(text("印刷範囲"), this);
    rdoRangeAll = new QRadioButton(text("すべて(&A)"), rangeBox);
    rdoRangeAll->setObjectName(QStringLiteral("rdoRangeAll"));
    rdoRangeSelect = new QRadioButton(text("ページ指定(&G)"), rangeBox);
    rdoRangeSelect->setObjectName(QStringLiteral("rdoRangeSelect"));
    txtRangeFrom = new TvnNumEdit(rangeBox);
    txtRangeFrom->setObjectName(QStringLiteral("txtRangeFrom"));
    txtRangeTo = new TvnNumEdit(rangeBox);
    txtRangeTo->setObjectName(QStringLiteral("txtRangeTo"));
    lblRangeTo = new QLabel(text("～"), rangeBox);
    lblRangeTo->setObjectName(QStringLiteral("lblRangeTo"));
    for (QLineEdit *e : {txtRangeFrom, txtRangeTo})
        e->setMaximumWidth(60);
    rdoRangeAll->setChecked(true);
    auto *rangeGrid = new QGridLayout(rangeBox);
    rangeGrid->addWidget(rdoRangeAll, 0, 0, 1, 4);
    rangeGrid->addWidget(rdoRangeSelect, 1, 0);
    rangeGrid->addWidget(txtRangeFrom, 1, 1);
    rangeGrid->addWidget(lblRangeTo, 1, 2);
    rangeGrid->addWidget(txtRangeTo, 1, 3);
    rangeGrid->setColumnStretch(4, 1);

    auto *fontBox = new QGroupBox(text("フォント"), this);
    lstFontName = new QListWidget(fontBox);
    lstFontName->setObjectName(QStringLiteral("lstFontName"));
    txtFontSize = new QSpinBox(fontBox);
    txtFontSize->setObjectName(QStringLiteral("txtFontSize"));
    txtFontSize->setRange(1, 200);
    auto *fontColumn = new QVBoxLayout(fontBox);
    fontColumn->addWidget(lstFontName, 1);
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(text("サイズ:"), fontBox));
    sizeRow->addWidget(txtFontSize);
    sizeRow->addStretch();
    fontColumn->addLayout(sizeRow);

    btnOk = new QPushButton(text("印刷"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnPreview = new QPushButton(text("プレビュー"), this);
    btnPreview->setObjectName(QStringLiteral("btnPreview"));
    btnCancel = new QPushButton(text("キャンセル"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(text("ヘルプ"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // Help pages come with the help routing; until then the button says so.
    btnHelp->setEnabled(false);

    auto *left = new QVBoxLayout;
    left->addWidget(printerBox);
    left->addWidget(copiesBox);
    left->addWidget(orientationBox);
    left->addWidget(marginsBox);
    left->addWidget(rangeBox);
    left->addStretch();
    auto *top = new QHBoxLayout;
    top->addLayout(left, 3);
    top->addWidget(fontBox, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btnOk, btnPreview, btnCancel, btnHelp})
        buttons->addWidget(b);
    auto *all = new QVBoxLayout(this);
    all->addLayout(top);
    all->addLayout(buttons);

    connect(btnOk, &QPushButton::clicked, this, &TfrmPrint::btnOkClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmPrint::btnPreviewClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnProperty, &QPushButton::clicked, this, &TfrmPrint::btnPropertyClick);
    connect(cmbPrinterName, &QComboBox::activated, this, &TfrmPrint::printerChosen);
    connect(grpOrientation, &QButtonGroup::idClicked, this, &TfrmPrint::orientationChosen);
    connect(btnCopies, &QSpinBox::valueChanged, this, [this](int v) {
        if (Copies() != v)
            txtCopies->setText(QString::number(v));
    });
    connect(txtCopies, &QLineEdit::textChanged, this, [this] {
        const QSignalBlocker block(btnCopies);
        btnCopies->setValue(std::clamp(Copies(), btnCopies->minimum(), btnCopies->maximum()));
        updateEnabling();
    });
    for (QSpinBox *b : {btnTopMargin, btnBottomMargin, btnLeftMargin, btnRightMargin})
        connect(b, &QSpinBox::valueChanged, this, &TfrmPrint::updateEnabling);
    connect(rdoRangeAll, &QRadioButton::toggled, this, &TfrmPrint::updateEnabling);
    connect(rdoRangeSelect, &QRadioButton::toggled, this, &TfrmPrint::updateEnabling);
    txtCopies->setText(QStringLiteral("1"));
    updateEnabling();
}

int TfrmPrint::Copies() const
{
    return numberOr(txtCopies->text(), 1);
}

void TfrmPrint::updateEnabling()
{
    chkCollate->setEnabled(Copies() > 1);
    const bool range = rdoRangeSelect->isChecked();
    txtRangeFrom->setEnabled(range);
    txtRangeTo->setEnabled(range);
    lblRangeTo->setEnabled(range);
}

void TfrmPrint::LoadSettings(const TvnPrintOption &option)
{
    TvnPrinter &printer = TvnPrinter::Instance();
    QStringList families = QFontDatabase::families();
    lstFontName->clear();
    lstFontName->addItems(families);
    cmbPrinterName->clear();
    cmbPrinterName->addItems(printer.PrinterNames());
    cmbPrinterName->setCurrentIndex(printer.PrinterIndex());
    printer.SelectPrinter(cmbPrinterName->currentIndex());
    printer.Refresh();
    cmbPrinterName->setCurrentIndex(printer.PrinterIndex());
    btnCopies->setRange(1, printer.MaxCopies());

    (option.Orientation == 1 ? rdoLandscape : rdoPortrait)->setChecked(true);
    btnTopMargin->setValue(option.TopMargin);
    btnBottomMargin->setValue(option.BottomMargin);
    btnLeftMargin->setValue(option.LeftMargin);
    btnRightMargin->setValue(option.RightMargin);
    const QList<QListWidgetItem *> found = lstFontName->findItems(option.FontName, Qt::MatchExactly);
    if (!found.isEmpty())
        lstFontName->setCurrentItem(found.first());
    txtFontSize->setValue(option.FontSize);
}

void TfrmPrint::ApplyDeviceSettings()
{
    TvnPrinter &printer = TvnPrinter::Instance();
    printer.SelectPrinter(cmbPrinterName->currentIndex());
    printer.Refresh();
    printer.SetOrientation(grpOrientation->checkedId() == 1 ? 1 : 0);
    TvnDevMode &mode = printer.LockDevMode();
    mode.Orientation = grpOrientation->checkedId() == 1 ? 1 : 0;
    mode.Collate = chkCollate->isChecked();
    // A driver that cannot collate gets one copy; the document is repeated
    // here instead.
    mode.Copies = (chkCollate->isChecked() && !printer.SupportsCollate()) ? 1 : Copies();
    printer.ApplyDevMode();
}

void TfrmPrint::StoreSettings(TvnPrintOption &option) const
{
    option.Orientation = quint8(grpOrientation->checkedId() == 1 ? 1 : 0);
    option.TopMargin = btnTopMargin->value();
    option.BottomMargin = btnBottomMargin->value();
    option.LeftMargin = btnLeftMargin->value();
    option.RightMargin = btnRightMargin->value();
    if (lstFontName->currentItem())
        option.FontName = lstFontName->currentItem()->text();
    option.FontSize = txtFontSize->value();
}

void TfrmPrint::btnOkClick()
{
    if (Copies() > TvnPrinter::Instance().MaxCopies()) {
        txtCopies->setFocus();
        ShowMessageBox(text("印刷部数の値を小さくして下さい。"), MB_ICONWARNING);
        return;
    }
    g_printState = 1;
    accept();
}

void TfrmPrint::btnPreviewClick()
{
    g_printState = 2;
    accept();
}

void TfrmPrint::printerChosen(int index)
{
    TvnPrinter &printer = TvnPrinter::Instance();
    printer.SelectPrinter(index);
    printer.Refresh();
}

void TfrmPrint::orientationChosen()
{
    TvnPrinter &printer = TvnPrinter::Instance();
    printer.SetOrientation(grpOrientation->checkedId() == 1 ? 1 : 0);
    printer.Refresh();
}

void TfrmPrint::btnPropertyClick()
{
    TvnPrinter &printer = TvnPrinter::Instance();
    printer.SelectPrinter(cmbPrinterName->currentIndex());
    printer.SetOrientation(grpOrientation->checkedId() == 1 ? 1 : 0);
    QPageSetupDialog setup(&printer.Printer(), this);
    if (setup.exec() == QDialog::Accepted) {
        cmbPrinterName->setCurrentIndex(printer.PrinterIndex());
        printer.Refresh();
        (printer.Printer().pageLayout().orientation() == QPageLayout::Landscape ? rdoLandscape
                                                                                 : rdoPortrait)
            ->setChecked(true);
    }
}

void TfrmPrint::PrintPages()
{
    TvnPrinter &tp = TvnPrinter::Instance();
    QPrinter &printer = tp.Printer();
    const TvnPrinterMetrics &m = tp.Metrics();
    const TvnPrintOption &option = Settings().PrintOption;

    const QPointF at(std::max(0, m.MMToPixelsX(option.LeftMargin) - m.OffsetLeft),
                     std::max(0, m.MMToPixelsY(option.TopMargin) - m.OffsetTop));
    const TvnPrintRepeat repeat =
        PrintRepetitions(Copies(), chkCollate->isChecked(), tp.SupportsCollate(),
                         tp.SupportsCopies());
    const bool range = rdoRangeSelect->isChecked();
    const QList<int> order =
        PrintPageOrder(prtData().PageCount(), range ? numberOr(txtRangeFrom->text(), 0) : 0,
                       range ? numberOr(txtRangeTo->text(), 0) : 0, repeat);
    if (order.isEmpty())
        return;

    printer.setDocName(QStringLiteral("VN11R - ") + m_title);
    QString pdfFile;
    std::unique_ptr<QTemporaryFile> aside;
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        pdfFile = tp.OutputFileName();
        if (pdfFile.isEmpty()) {
            pdfFile = QFileDialog::getSaveFileName(
                this, text("PDF ファイルに印刷"),
                QDir(Folders().DocumentsDir).filePath(m_title + QStringLiteral(".pdf")),
                QStringLiteral("PDF (*.pdf)"));
            if (pdfFile.isEmpty())
                return;
        }
        // Printed aside: the user's file is replaced by a whole document
        // only, through the checked writer.
        aside = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("vnprint-XXXXXX.pdf")));
        if (!aside->open())
            throw platform::FileWriteError(pdfFile, aside->errorString());
        aside->close();
        printer.setOutputFileName(aside->fileName());
    }

    const BusyCursor busy;
    QPainter painter;
    if (!painter.begin(&printer))
        throw std::runtime_error(
            text("印刷を開始できません (%1)。").arg(tp.DeviceName()).toStdString());
    try {
        bool first = true;
        for (int i : order) {
            if (!first && !printer.newPage())
                throw std::runtime_error(text("改ページできません。").toStdString());
            first = false;
            prtData().GetPage(i).Draw(painter, at);
        }
        painter.end();
    } catch (...) {
        printer.abort();
        if (painter.isActive())
            painter.end();
        throw;
    }
    if (aside)
        putPrintedPdf(aside->fileName(), pdfFile);
}

void TfrmPrint::Execute(const QString &title, const RenderRoutine &render, QWidget *form)
{
    if (!render)
        return;
    g_printState = 1;
    while (g_printState != 0) {
        if (g_printState == 1) {
            auto dialog = std::make_unique<TfrmPrint>(PrintOwnerWindow());
            dialog->m_title = title;
            dialog->LoadSettings(Settings().PrintOption);
            g_printState = 0;
            if (dialog->exec() == QDialog::Accepted) {
                dialog->ApplyDeviceSettings();
                dialog->StoreSettings(Settings().PrintOption);
                if (g_printState == 1) {
                    render(form);
                    dialog->PrintPages();
                    g_printState = 0;
                }
            }
        }
        if (g_printState == 2) {
            render(form);
            g_printState = TfrmPreview::Execute() ? 1 : 0;
        }
    }
}

void TfrmPrint::BeginPages()
{
    prtData().BeginDoc();
    g_firstPagePending = true;
}

void TfrmPrint::EndPages()
{
    g_firstPagePending = false;
    prtData().EndDoc();
}

void TfrmPrint::PrintLines(const QString &title, const QStringList &lines, bool restartNumbers)
{
    TvnPrintdata &pages = prtData();
    const TvnPrinterMetrics &m = TvnPrinter::Instance().Metrics();
    const TvnPrintOption &option = Settings().PrintOption;
    const int base = restartNumbers && !g_firstPagePending ? pages.PageCount() : 0;
    const QRectF area(0, 0, m.PrintableWidthFor(option.LeftMargin, option.RightMargin),
                      m.PrintableHeightFor(option.TopMargin, option.BottomMargin));
    if (area.width() < 1 || area.height() < 1)
        throw TvnPrintdataError(text("余白が大きすぎるため、印刷できる範囲がありません。"));

    const QFont font = printFont(option, m.DpiY);
    const QFontMetricsF metrics(font);
    QTextOption format;
    format.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    format.setTabStopDistance(std::max(1, Settings().MemoProp.TabSize) *
                              metrics.averageCharWidth());
    const qreal band = 2 * metrics.height();

    auto layout = [&](const QString &s) {
        return std::make_unique<Paragraph>(s, font, format, area.width());
    };
    auto drawPage = [&](const std::vector<std::unique_ptr<Paragraph>> &body) {
        if (g_firstPagePending)
            g_firstPagePending = false;
        else
            pages.NewPage();
        QPainter *canvas = pages.Canvas();
        canvas->setFont(font);
        const int flags = Qt::AlignCenter | Qt::TextSingleLine;
        canvas->drawText(QRectF(0, -band, area.width(), band), flags, title);
        canvas->drawText(QRectF(0, area.height(), area.width(), band), flags,
                         QString::number(pages.PageCount() - base));
        qreal y = 0;
        for (const auto &p : body) {
            p->draw(canvas, y);
            y += p->height();
        }
    };

    // The pending page: whole lines, the first possibly the rest of a line
    // cut at the end of the previous page.
    std::vector<std::unique_ptr<Paragraph>> pending;
    QStringList pendingText;
    qreal height = 0;
    for (const QString &line : lines) {
        pendingText << line;
        pending.push_back(layout(line));
        height += pending.back()->height();
        // A page is full when its text reaches the area's bottom. It keeps
        // the visual lines that fit (at least one, so that a font taller
        // than the area still moves on) and the rest of the cut line starts
        // the next page.
        while (height >= area.height() && !pending.empty()) {
            const Paragraph &last = *pending.back();
            qreal above = height - last.height();
            int fit = 0;
            while (fit < last.lineCount() && above + last.line(fit).height() <= area.height()) {
                above += last.line(fit).height();
                ++fit;
            }
            if (fit == 0 && pending.size() == 1)
                fit = 1;
            // Where the next page starts inside the last line; -1 when the
            // whole line fits.
            const int cutAt = fit < last.lineCount() ? last.line(fit).textStart() : -1;
            QString rest;
            if (cutAt >= 0) {
                const QString whole = pendingText.back();
                rest = whole.mid(cutAt);
                if (cutAt == 0) {
                    pending.pop_back();
                    pendingText.removeLast();
                } else {
                    pendingText.back() = whole.left(cutAt);
                    pending.back() = layout(pendingText.back());
                }
            }
            drawPage(pending);
            pending.clear();
            pendingText.clear();
            height = 0;
            if (cutAt >= 0) {
                pendingText << rest;
                pending.push_back(layout(rest));
                height = pending.back()->height();
            }
        }
    }
    if (!pending.empty())
        drawPage(pending);
}

} // namespace vn
