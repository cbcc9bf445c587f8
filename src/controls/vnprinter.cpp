/*
 * Keeps one process-wide printer state, records documents as page pictures, and works out how
 * pages are sent. TvnPrinter owns a QPrinter, either a named system printer or PDF output, and
 * Refresh copies its device-pixel measures into TvnPrinterMetrics; Refresh runs after each change
 * of printer or orientation so the cached measures match. TvnPrintdata records pages through a
 * QPainter on TMetafileEx pictures, BeginDoc, NewPage, Canvas and EndDoc being checked against the
 * m_open flag, and TMetafileEx::Draw replays a page later. PrintRepetitions and PrintPageOrder
 * turn copies, collation and a page range into the page indexes to send.
 */
#include "controls/vnprinter.h"
#include "controls/vntext_p.h"

#include <QApplication>
#include <QWidget>
#include <QPainter>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>

#include <cmath>

namespace vn
{

// --------------------------------------------------------- TvnPrinterMetrics

int TvnPrinterMetrics::MMToPixelsX(double mm) const
{
    // nearbyint rounds in the current rounding mode: at 600 dpi, 10 mm gives 236.22, which becomes
    // 236.
    return int(std::nearbyint(DpiX * mm / 25.4));
}

int TvnPrinterMetrics::MMToPixelsY(double mm) const
{
    return int(std::nearbyint(DpiY * mm / 25.4));
}

double TvnPrinterMetrics::PixelsToMMX(int pixels) const
{
    // A zero DPI gives 0 mm instead of dividing by zero.
    return DpiX > 0 ? pixels / double(DpiX) * 25.4 : 0.0;
}

double TvnPrinterMetrics::PixelsToMMY(int pixels) const
{
    return DpiY > 0 ? pixels / double(DpiY) * 25.4 : 0.0;
}

int TvnPrinterMetrics::PrintableWidthFor(double leftMM, double rightMM) const
{
    // Each margin is at least that side's unprintable offset. At 600 dpi on a 4960-pixel sheet
    // with 100-pixel offsets, a 10 mm left margin (236) and a 2 mm right margin (47, raised to
    // 100) leave 4960 - 236 - 100 = 4624.
    return PhysicalWidth - std::max(MMToPixelsX(leftMM), OffsetLeft) -
           std::max(MMToPixelsX(rightMM), OffsetRight());
}

int TvnPrinterMetrics::PrintableHeightFor(double topMM, double bottomMM) const
{
    return PhysicalHeight - std::max(MMToPixelsY(topMM), OffsetTop) -
           std::max(MMToPixelsY(bottomMM), OffsetBottom());
}

// ---------------------------------------------------------------- TvnPrinter

TvnPrinter &TvnPrinter::Instance()
{
    // Constructed on first use; the constructor makes the system default printer current.
    static TvnPrinter printer;
    return printer;
}

TvnPrinter::TvnPrinter()
{
    // An empty default name, as when there is no default printer, makes resetPrinter choose PDF
    // output.
    resetPrinter(QPrinterInfo::defaultPrinterName());
}

QString TvnPrinter::PdfPrinterName()
{
    return text("PDF ファイル");
}

QStringList TvnPrinter::PrinterNames() const
{
    // The PDF entry is appended last, so its index is always size - 1.
    QStringList names = QPrinterInfo::availablePrinterNames();
    names << PdfPrinterName();
    return names;
}

int TvnPrinter::PrinterIndex() const
{
    const QStringList names = PrinterNames();
    // PDF output maps to the last index, and so does a printer whose name is no longer listed.
    if (m_printer->outputFormat() == QPrinter::PdfFormat)
        return int(names.size()) - 1;
    const int i = int(names.indexOf(m_printer->printerName()));
    return i >= 0 ? i : int(names.size()) - 1;
}

QString TvnPrinter::DeviceName() const
{
    return m_printer->outputFormat() == QPrinter::PdfFormat ? PdfPrinterName()
                                                            : m_printer->printerName();
}

void TvnPrinter::resetPrinter(const QString &name)
{
    // Only the orientation survives a reset; copies and collation return to their defaults.
    const int orientation = m_devMode.Orientation;
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (name.isEmpty()) {
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        // Documents here are Japanese: A4 unless a printer says otherwise.
        m_printer->setPageSize(QPageSize(QPageSize::A4));
    } else {
        m_printer->setPrinterName(name);
    }
    // The layout works in the printable area; the printer's own margins
    // stay at the least it allows.
    m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    // Without full-page mode the page rectangle is the printable area, so a painter's origin is
    // the printable origin.
    m_printer->setFullPage(false);
    // The settings are cleared first and then SetOrientation restores the orientation in both the
    // settings and the printer; Refresh comes after it so width and height follow that
    // orientation.
    m_devMode = TvnDevMode{};
    SetOrientation(orientation);
    Refresh();
}

void TvnPrinter::SelectPrinter(int index)
{
    // Picking the current entry keeps the printer and its edited settings.
    if (index == PrinterIndex())
        return;
    const QStringList names = PrinterNames();
    if (index < 0 || index >= names.size())
        return;
    // The last index stands for PDF, passed as an empty name.
    resetPrinter(index == names.size() - 1 ? QString() : names[index]);
}

void TvnPrinter::SetOrientation(int orientation)
{
    m_devMode.Orientation = orientation;
    // Any value other than 1 means portrait.
    m_printer->setPageOrientation(orientation == 1 ? QPageLayout::Landscape
                                                   : QPageLayout::Portrait);
}

void TvnPrinter::Refresh()
{
    QPrinter &p = *m_printer;
    const QRect page = p.pageRect(QPrinter::DevicePixel).toRect();
    const QRect paper = p.paperRect(QPrinter::DevicePixel).toRect();
    m_metrics.DpiX = p.logicalDpiX();
    m_metrics.DpiY = p.logicalDpiY();
    m_metrics.PrintableWidth = page.width();
    m_metrics.PrintableHeight = page.height();
    m_metrics.PhysicalWidth = paper.width();
    m_metrics.PhysicalHeight = paper.height();
    // Left and top offsets are the difference between the printable and paper rectangles; right
    // and bottom are derived from them in TvnPrinterMetrics.
    m_metrics.OffsetLeft = page.left() - paper.left();
    m_metrics.OffsetTop = page.top() - paper.top();
}

bool TvnPrinter::SupportsColor() const
{
    // PDF output always counts as colour; a system printer is asked for its supported colour
    // modes.
    return m_printer->outputFormat() == QPrinter::PdfFormat ||
           QPrinterInfo(*m_printer).supportedColorModes().contains(QPrinter::Color);
}

bool TvnPrinter::SupportsCopies() const
{
    return m_printer->supportsMultipleCopies();
}

bool TvnPrinter::SupportsCollate() const
{
    // The print system collates whatever makes its copies.
    return m_printer->supportsMultipleCopies();
}

// Edits through the returned reference take effect on the printer only when ApplyDevMode is
// called.
TvnDevMode &TvnPrinter::LockDevMode()
{
    return m_devMode;
}

void TvnPrinter::ApplyDevMode()
{
    SetOrientation(m_devMode.Orientation);
    // Copy count and collation are set only when the printer makes copies itself, and the count is
    // at least 1; otherwise PrintRepetitions repeats the pages in the job.
    if (SupportsCopies())
        m_printer->setCopyCount(std::max(1, m_devMode.Copies));
    if (SupportsCollate())
        m_printer->setCollateCopies(m_devMode.Collate);
    // Measures are re-read because the orientation may have changed.
    Refresh();
}

// ---------------------------------------------------------------- TMetafileEx

void TMetafileEx::Draw(QPainter &painter, const QPointF &at) const
{
    // save and restore keep the caller's transform and clipping after the page is drawn.
    painter.save();
    painter.setClipping(false);
    painter.translate(at);
    // A picture replays itself scaled from the resolution it was recorded
    // at to the device's; its coordinates are already the printer's pixels.
    if (const QPaintDevice *device = painter.device();
        device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
        painter.scale(double(logicalDpiX()) / device->logicalDpiX(),
                      double(logicalDpiY()) / device->logicalDpiY());
    painter.drawPicture(0, 0, *this);
    painter.restore();
}

// -------------------------------------------------------------- TvnPrintdata

TvnPrintdata::~TvnPrintdata()
{
    // A painter still open on the last page is ended while its picture still exists.
    if (m_canvas)
        m_canvas->end();
}

void TvnPrintdata::BeginDoc()
{
    // Starting again before EndDoc throws; the previous document's pages are discarded only here.
    if (m_open)
        throw TvnPrintdataError(text("既に印刷が開始されています。"));
    m_pages.clear();
    m_open = true;
    // The first page is opened right away, so Canvas can be used straight after BeginDoc.
    NewPage();
}

void TvnPrintdata::NewPage()
{
    if (!m_open)
        throw TvnPrintdataError(text("印刷が開始されていません。"));
    // The new painter copies font, pen, brush, composition mode and layout direction from the
    // previous one; transforms and clipping start fresh on each page.
    auto page = std::make_unique<TMetafileEx>();
    auto canvas = std::make_unique<QPainter>(page.get());
    if (m_canvas) {
        canvas->setFont(m_canvas->font());
        canvas->setPen(m_canvas->pen());
        canvas->setBrush(m_canvas->brush());
        canvas->setCompositionMode(m_canvas->compositionMode());
        canvas->setLayoutDirection(m_canvas->layoutDirection());
        // Ending the old painter completes the previous page's recording.
        m_canvas->end();
    } else {
        // Sizes in the printer's pixels, so that the page keeps its layout
        // on any device it is replayed on.
        QFont font = canvas->font();
        const int dpiY = TvnPrinter::Instance().Metrics().DpiY;
        // The default font is 9 points in printer pixels: 9 * 600 / 72 = 75 pixels at 600 dpi, and
        // at least 1 pixel when DpiY is 0.
        font.setPixelSize(std::max(1, int(std::lround(9.0 * dpiY / 72.0))));
        canvas->setFont(font);
    }
    m_canvas = std::move(canvas);
    m_pages.push_back(std::move(page));
}

QPainter *TvnPrintdata::Canvas() const
{
    if (!m_open)
        throw TvnPrintdataError(text("印刷が開始されていません。"));
    return m_canvas.get();
}

void TvnPrintdata::EndDoc()
{
    if (!m_open)
        throw TvnPrintdataError(text("印刷が開始されていません。"));
    // After EndDoc, GetPage can read the pages.
    m_canvas->end();
    m_canvas.reset();
    m_open = false;
}

const TMetafileEx &TvnPrintdata::GetPage(int index) const
{
    // Pages cannot be read while a document is still being recorded.
    if (m_open)
        throw TvnPrintdataError(text("印刷が完了していません。"));
    if (index < 0 || index >= PageCount())
        throw TvnPrintdataError(
            text("リストのインデックスが範囲を超えています (%1)").arg(index));
    // The reference stays valid until the next BeginDoc clears the pages.
    return *m_pages[size_t(index)];
}

TvnPrintdata &prtData()
{
    static TvnPrintdata data;
    return data;
}

// ------------------------------------------------------------ page sequence

TvnPrintRepeat PrintRepetitions(int copies, bool collate, bool canCollate, bool canCopy)
{
    TvnPrintRepeat r;
    copies = std::max(1, copies);
    // When the printer collates, or makes uncollated copies itself, one pass is sent. Without
    // either ability, 3 collated copies give Documents 3, and 3 uncollated copies give Pages 3
    // when the printer cannot copy.
    if (!canCollate) {
        if (collate)
            r.Documents = copies;
        else if (!canCopy)
            r.Pages = copies;
    }
    return r;
}

QList<int> PrintPageOrder(int pageCount, int from, int to, const TvnPrintRepeat &repeat)
{
    QList<int> order;
    for (int g = 0; g < repeat.Documents; ++g)
        for (int i = 0; i < pageCount; ++i) {
            // With 4 pages, from 2 and to 3, Documents 2 gives 1,2,1,2 and Pages 2 gives 1,1,2,2;
            // the list is empty when no page is in range.
            if (from > 0 && i + 1 < from)
                continue;
            if (to > 0 && i + 1 > to)
                continue;
            for (int h = 0; h < repeat.Pages; ++h)
                order << i;
        }
    return order;
}

namespace
{
QPointer<QWidget> &ownerWindow()
{
    // The QPointer returns to null when the window is destroyed, so PrintOwnerWindow then returns
    // null.
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void SetPrintOwnerWindow(QWidget *window)
{
    ownerWindow() = window;
}

QWidget *PrintOwnerWindow()
{
    return ownerWindow();
}

} // namespace vn
