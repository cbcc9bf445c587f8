#pragma once

#include <QList>
#include <QPicture>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>
#include <vector>

class QPainter;
class QPrinter;
class QWidget;

// Printing is two-phase: a document is first recorded as page pictures drawn
// in the printer's device pixels, then the same pages go to the printer or to
// the preview. Pages are laid out in the printable area: its origin is the
// printer's printable origin, not the sheet's corner.
namespace vn
{

// Misuse of the page collection.
class TvnPrintdataError : public std::runtime_error
{
public:
    explicit TvnPrintdataError(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
};

// The measures of a printer in device pixels and what follows from them.
struct TvnPrinterMetrics {
    int DpiX = 0;
    int DpiY = 0;
    int PrintableWidth = 0; // of the printable area
    int PrintableHeight = 0;
    int PhysicalWidth = 0; // of the sheet
    int PhysicalHeight = 0;
    int OffsetLeft = 0; // unprintable areas
    int OffsetTop = 0;
    int OffsetRight() const { return PhysicalWidth - PrintableWidth - OffsetLeft; }
    int OffsetBottom() const { return PhysicalHeight - PrintableHeight - OffsetTop; }

    // round(dpi x mm / 25.4), halves to even.
    int MMToPixelsX(double mm) const;
    int MMToPixelsY(double mm) const;
    double PixelsToMMX(int pixels) const;
    double PixelsToMMY(int pixels) const;
    // The width and height left between two margins; a margin never reaches
    // into the unprintable area.
    int PrintableWidthFor(double leftMM, double rightMM) const;
    int PrintableHeightFor(double topMM, double bottomMM) const;
};

// Device settings the print dialog edits before a job.
struct TvnDevMode {
    int Copies = 1;
    bool Collate = false;
    int Orientation = 0; // 0 portrait, 1 landscape
};

// The state of the current printer: one process-wide object. Besides the
// system's printers it offers printing to a PDF file, which is always there.
class TvnPrinter
{
public:
    static TvnPrinter &Instance();

    QPrinter &Printer() { return *m_printer; }
    // The system's printers, then the PDF file.
    QStringList PrinterNames() const;
    int PrinterIndex() const;
    static QString PdfPrinterName();
    // Makes a printer current with its default settings (nothing when it
    // already is).
    void SelectPrinter(int index);
    void SetOrientation(int orientation);
    // Re-reads every measure from the current printer.
    void Refresh();
    const TvnPrinterMetrics &Metrics() const { return m_metrics; }
    // Measures of a device that is not there (for layout without a printer).
    void SetMetrics(const TvnPrinterMetrics &metrics) { m_metrics = metrics; }

    QString DeviceName() const;
    bool SupportsColor() const;
    bool SupportsCollate() const;
    bool SupportsCopies() const;
    // The driver's limit is not known here; the dialog accepts up to this.
    int MaxCopies() const { return 999; }
    int Scale() const { return 100; }

    // The settings of the next job, edited between the two calls.
    TvnDevMode &LockDevMode();
    void ApplyDevMode();

    // The file a PDF job writes; empty asks the user when the job starts.
    QString OutputFileName() const { return m_outputFile; }
    void SetOutputFileName(const QString &file) { m_outputFile = file; }

    int MMToPixelsX(double mm) const { return m_metrics.MMToPixelsX(mm); }
    int MMToPixelsY(double mm) const { return m_metrics.MMToPixelsY(mm); }
    double PixelsToMMX(int pixels) const { return m_metrics.PixelsToMMX(pixels); }
    double PixelsToMMY(int pixels) const { return m_metrics.PixelsToMMY(pixels); }
    int PrintableWidth(double leftMM, double rightMM) const
    {
        return m_metrics.PrintableWidthFor(leftMM, rightMM);
    }
    int PrintableHeight(double topMM, double bottomMM) const
    {
        return m_metrics.PrintableHeightFor(topMM, bottomMM);
    }

private:
    TvnPrinter();
    void resetPrinter(const QString &name);

    std::unique_ptr<QPrinter> m_printer;
    TvnPrinterMetrics m_metrics;
    TvnDevMode m_devMode;
    QString m_outputFile;
};

// One recorded page. It draws outside the painter's clipping, so that a
// preview or printer painter clipped to a region still shows the whole page.
class TMetafileEx : public QPicture
{
public:
    void Draw(QPainter &painter, const QPointF &at) const;
};

// The pages of one document: BeginDoc, NewPage for every further page,
// drawing on Canvas, EndDoc. Pages stay until the next BeginDoc, so that the
// preview and the printer see the same ones.
class TvnPrintdata
{
public:
    TvnPrintdata() = default;
    ~TvnPrintdata();
    TvnPrintdata(const TvnPrintdata &) = delete;
    TvnPrintdata &operator=(const TvnPrintdata &) = delete;

    void BeginDoc();
    void NewPage();
    QPainter *Canvas() const;
    void EndDoc();
    bool Printing() const { return m_open; }
    int PageCount() const { return int(m_pages.size()); }
    const TMetafileEx &GetPage(int index) const;

private:
    std::vector<std::unique_ptr<TMetafileEx>> m_pages;
    std::unique_ptr<QPainter> m_canvas;
    bool m_open = false;
};

// The page collection the program prints through.
TvnPrintdata &prtData();

// How often the document and each page are sent: a driver that can make
// copies makes them itself; one that cannot collate gets the whole document
// `copies` times when collation is asked for.
struct TvnPrintRepeat {
    int Documents = 1;
    int Pages = 1;
};
TvnPrintRepeat PrintRepetitions(int copies, bool collate, bool canCollate, bool canCopy);

// The page indexes (from 0) in the order they are sent: `from` and `to`
// count from 1, 0 leaving that end open.
QList<int> PrintPageOrder(int pageCount, int from, int to, const TvnPrintRepeat &repeat);

// The window that owns the print dialog and the preview and hides while the
// preview is shown (the main window once it exists).
void SetPrintOwnerWindow(QWidget *window);
QWidget *PrintOwnerWindow();

} // namespace vn
