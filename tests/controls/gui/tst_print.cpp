#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "controls/fpreview.h"
#include "controls/fprint.h"
#include "controls/vnprinter.h"
#include "drawntext.h"
#include "modalscript.h"
#include "../../platform/savetarget.h"
#include "platform/filewriter.h"
#include "sqltext/vnmemo.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPaintEngine>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QProcess>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace vn;

namespace
{

using vn::test::DrawnText;
using vn::test::TextDevice;

// Replays a page and keeps every text drawn, with its baseline position.
QList<DrawnText> textsOf(const TMetafileEx &page)
{
    TextDevice device(TvnPrinter::Instance().Metrics().DpiY);
    QPainter painter(&device);
    page.Draw(painter, QPointF(0, 0));
    painter.end();
    return device.texts();
}

// Texts of one page by their place: above the area (title), below it (the
// page number) and inside it, in drawing order.
struct PageTexts {
    QStringList title, number, body;
    qreal lastBaseline = 0;
};

PageTexts split(const TMetafileEx &page, qreal areaHeight)
{
    // One text line may come as several items (one per script); join the
    // items of one baseline from left to right.
    QMap<int, QMap<qreal, QString>> lines;
    for (const DrawnText &t : textsOf(page))
        lines[qRound(t.at.y())][t.at.x()] += t.text;
    PageTexts out;
    for (auto line = lines.cbegin(); line != lines.cend(); ++line) {
        QString text;
        for (const QString &part : line.value())
            text += part;
        if (line.key() < 0)
            out.title << text;
        else if (line.key() > areaHeight)
            out.number << text;
        else {
            out.body << text;
            out.lastBaseline = std::max(out.lastBaseline, qreal(line.key()));
        }
    }
    return out;
}

int pdfPages(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = f.readAll();
    if (!data.startsWith("%PDF"))
        return -2;
    return int(data.count("/Type /Page\n") + data.count("/Type /Page ") +
               data.count("/Type /Page>") + data.count("/Type /Page/"));
}

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void pageCollectionStates();
    void newPageKeepsTheDrawingTools();
    void pageDrawsOutsideTheClip();
    void longTextContinuesOnNewPages();
    void overlongLineIsCutInsideTheLine();
    void restartNumbersPerText();
    void areaWithoutHeightIsRefused();
    void dialogEnabling();
    void dialogSettingsRoundTrip();
    void tooManyCopiesRefused();
    void printsToPdfWithCopies();
    void pdfPageKeepsItsMargins();
    void pdfKeepsTheOldFileOrWritesThroughTheLink_data();
    void pdfKeepsTheOldFileOrWritesThroughTheLink();
    void previewZoomAndPages();
    void previewHidesOwnerAndPrintsAgain();

private:
    void renderLines(int count);
    QTemporaryDir m_dir;
    TvnPrintOption m_saved;
};

void TestPrint::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TvnPrinter &p = TvnPrinter::Instance();
    p.SelectPrinter(int(p.PrinterNames().size()) - 1);
    QCOMPARE(p.DeviceName(), TvnPrinter::PdfPrinterName());
    m_saved = Settings().PrintOption;
}

void TestPrint::init()
{
    Settings().PrintOption = m_saved;
    TvnPrinter &p = TvnPrinter::Instance();
    p.SetOrientation(0);
    p.Refresh();
    if (prtData().Printing())
        prtData().EndDoc();
}

void TestPrint::pageCollectionStates()
{
    TvnPrintdata data;
    auto message = [](auto &&f) {
        try {
            f();
        } catch (const TvnPrintdataError &e) {
            return QString::fromUtf8(e.what());
        }
        return QString("no error");
    };
    const QString notStarted = QString::fromUtf8("印刷が開始されていません。");
    QCOMPARE(message([&] { data.NewPage(); }), notStarted);
    QCOMPARE(message([&] { data.Canvas(); }), notStarted);
    QCOMPARE(message([&] { data.EndDoc(); }), notStarted);
    data.BeginDoc();
    QCOMPARE(data.PageCount(), 1);
    QCOMPARE(message([&] { data.BeginDoc(); }),
             QString::fromUtf8("既に印刷が開始されています。"));
    QCOMPARE(message([&] { data.GetPage(0); }), QString::fromUtf8("印刷が完了していません。"));
    data.NewPage();
    data.EndDoc();
    QCOMPARE(data.PageCount(), 2);
    QCOMPARE(message([&] { data.GetPage(2); }),
             QString::fromUtf8("リストのインデックスが範囲を超えています (2)"));
    QCOMPARE(message([&] { data.GetPage(-1); }),
             QString::fromUtf8("リストのインデックスが範囲を超えています (-1)"));
    data.GetPage(1);
    // The next document starts without the old pages.
    data.BeginDoc();
    QCOMPARE(data.PageCount(), 1);
    data.EndDoc();
}

void TestPrint::newPageKeepsTheDrawingTools()
{
    TvnPrintdata data;
    data.BeginDoc();
    // The first page's font is 9 points in the printer's pixels.
    const int dpiY = TvnPrinter::Instance().Metrics().DpiY;
    QCOMPARE(data.Canvas()->font().pixelSize(), int(std::lround(9.0 * dpiY / 72)));
    QFont font("Noto Sans CJK JP");
    font.setPixelSize(77);
    data.Canvas()->setFont(font);
    data.Canvas()->setPen(QPen(Qt::red, 3));
    data.Canvas()->setBrush(Qt::blue);
    data.NewPage();
    QCOMPARE(data.Canvas()->font().pixelSize(), 77);
    QCOMPARE(data.Canvas()->pen().color(), QColor(Qt::red));
    QCOMPARE(data.Canvas()->pen().width(), 3);
    QCOMPARE(data.Canvas()->brush().color(), QColor(Qt::blue));
    data.Canvas()->drawText(QPointF(10, 100), "second");
    data.EndDoc();
    QCOMPARE(textsOf(data.GetPage(1)).size(), 1);
    QCOMPARE(textsOf(data.GetPage(0)).size(), 0);
}

void TestPrint::pageDrawsOutsideTheClip()
{
    TvnPrintdata data;
    data.BeginDoc();
    data.Canvas()->fillRect(QRect(60, 60, 20, 20), Qt::black);
    data.EndDoc();
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setClipRect(QRect(0, 0, 50, 50));
    data.GetPage(0).Draw(painter, QPointF(0, 0));
    // The painter's clipping is back afterwards.
    QVERIFY(painter.hasClipping());
    painter.fillRect(QRect(0, 80, 100, 20), Qt::black);
    painter.end();
    QCOMPARE(image.pixelColor(70, 70), QColor(Qt::black));
    QCOMPARE(image.pixelColor(70, 90), QColor(Qt::white));
}

void TestPrint::renderLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QString::fromUtf8("%1行目\tSELECT * FROM 社員").arg(i, 3, 10, QChar('0'));
    TfrmPrint::BeginPages();
    try {
        TfrmPrint::PrintLines(QString::fromUtf8("SCOTT.EMP のDDL"), lines, false);
    } catch (...) {
        TfrmPrint::EndPages();
        throw;
    }
    TfrmPrint::EndPages();
}

void TestPrint::longTextContinuesOnNewPages()
{
    Settings().PrintOption.FontSize = 24;
    renderLines(120);
    const TvnPrinterMetrics &m = TvnPrinter::Instance().Metrics();
    const TvnPrintOption &o = Settings().PrintOption;
    const qreal areaHeight = m.PrintableHeightFor(o.TopMargin, o.BottomMargin);
    QFont font = EditorFont(o.FontName, o.FontSize);
    font.setPixelSize(int(std::lround(o.FontSize * m.DpiY / 72.0)));
    const qreal lineHeight = QFontMetricsF(font).lineSpacing();

    const int count = prtData().PageCount();
    QVERIFY2(count >= 3, qPrintable(QString::number(count)));
    QStringList all;
    for (int i = 0; i < count; ++i) {
        const PageTexts page = split(prtData().GetPage(i), areaHeight);
        QCOMPARE(page.title, QStringList{QString::fromUtf8("SCOTT.EMP のDDL")});
        QCOMPARE(page.number, QStringList{QString::number(i + 1)});
        QVERIFY(!page.body.isEmpty());
        // Every line is inside the area, and a page only ends when the next
        // line would not fit.
        QVERIFY(page.lastBaseline < areaHeight);
        if (i < count - 1)
            QVERIFY2(page.lastBaseline + 2 * lineHeight > areaHeight,
                     qPrintable(QString("page %1 ends early").arg(i + 1)));
        all << page.body;
    }
    // Each line once, in order, with its tab.
    QCOMPARE(all.size(), 120);
    for (int i = 0; i < 120; ++i)
        QVERIFY2(all[i].startsWith(QString::fromUtf8("%1行目").arg(i + 1, 3, 10, QChar('0'))),
                 qPrintable(all[i]));
}

void TestPrint::overlongLineIsCutInsideTheLine()
{
    Settings().PrintOption.FontSize = 36;
    QString line;
    for (int i = 0; i < 2500; ++i)
        line += QString::fromUtf8("表");
    line += "END";
    TfrmPrint::BeginPages();
    TfrmPrint::PrintLines("long", {"first", line, "last"}, false);
    TfrmPrint::EndPages();
    const TvnPrinterMetrics &m = TvnPrinter::Instance().Metrics();
    const TvnPrintOption &o = Settings().PrintOption;
    const qreal areaHeight = m.PrintableHeightFor(o.TopMargin, o.BottomMargin);
    QVERIFY(prtData().PageCount() >= 3);
    QString joined;
    for (int i = 0; i < prtData().PageCount(); ++i) {
        const PageTexts page = split(prtData().GetPage(i), areaHeight);
        QVERIFY(page.lastBaseline < areaHeight);
        joined += page.body.join(QString());
    }
    // Nothing of the line is lost or repeated.
    QCOMPARE(joined, "first" + line + "last");
}

void TestPrint::restartNumbersPerText()
{
    Settings().PrintOption.FontSize = 40;
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QString::number(i);
    for (bool restart : {true, false}) {
        TfrmPrint::BeginPages();
        TfrmPrint::PrintLines("A", lines, restart);
        const int first = prtData().PageCount();
        TfrmPrint::PrintLines("B", lines, restart);
        TfrmPrint::EndPages();
        const TvnPrinterMetrics &m = TvnPrinter::Instance().Metrics();
        const TvnPrintOption &o = Settings().PrintOption;
        const qreal areaHeight = m.PrintableHeightFor(o.TopMargin, o.BottomMargin);
        QVERIFY(first >= 2);
        QCOMPARE(prtData().PageCount(), 2 * first);
        for (int i = 0; i < prtData().PageCount(); ++i) {
            const PageTexts page = split(prtData().GetPage(i), areaHeight);
            const int expected = restart && i >= first ? i - first + 1 : i + 1;
            QCOMPARE(page.number, QStringList{QString::number(expected)});
            QCOMPARE(page.title, QStringList{i < first ? "A" : "B"});
        }
    }
}

void TestPrint::areaWithoutHeightIsRefused()
{
    Settings().PrintOption.TopMargin = 200;
    Settings().PrintOption.BottomMargin = 200;
    TfrmPrint::BeginPages();
    QVERIFY_THROWS_EXCEPTION(TvnPrintdataError, TfrmPrint::PrintLines("x", {"a"}, false));
    TfrmPrint::EndPages();
}

void TestPrint::dialogEnabling()
{
    TfrmPrint dialog;
    dialog.LoadSettings(Settings().PrintOption);
    auto *copies = dialog.findChild<QLineEdit *>("txtCopies");
    auto *collate = dialog.findChild<QCheckBox *>("chkCollate");
    auto *select = dialog.findChild<QRadioButton *>("rdoRangeSelect");
    auto *from = dialog.findChild<QLineEdit *>("txtRangeFrom");
    auto *to = dialog.findChild<QLineEdit *>("txtRangeTo");
    auto *spin = dialog.findChild<QSpinBox *>("btnCopies");
    QVERIFY(copies && collate && select && from && to && spin);
    QCOMPARE(copies->text(), QString("1"));
    QVERIFY(!collate->isEnabled());
    copies->setText("2");
    QVERIFY(collate->isEnabled());
    QCOMPARE(spin->value(), 2);
    spin->stepUp();
    QCOMPARE(copies->text(), QString("3"));
    copies->setText("x");
    QCOMPARE(dialog.Copies(), 1);
    QVERIFY(!collate->isEnabled());
    QVERIFY(!from->isEnabled() && !to->isEnabled());
    select->setChecked(true);
    QVERIFY(from->isEnabled() && to->isEnabled());
}

void TestPrint::dialogSettingsRoundTrip()
{
    TvnPrintOption in;
    in.Orientation = 1;
    in.TopMargin = 11;
    in.BottomMargin = 12;
    in.LeftMargin = 13;
    in.RightMargin = 14;
    in.FontSize = 15;
    in.FontName = QFontDatabase::families().value(0);
    TfrmPrint dialog;
    dialog.LoadSettings(in);
    TvnPrintOption out;
    dialog.StoreSettings(out);
    QCOMPARE(out.Orientation, in.Orientation);
    QCOMPARE(out.TopMargin, 11);
    QCOMPARE(out.BottomMargin, 12);
    QCOMPARE(out.LeftMargin, 13);
    QCOMPARE(out.RightMargin, 14);
    QCOMPARE(out.FontSize, 15);
    QCOMPARE(out.FontName, in.FontName);
    // Landscape reaches the printer: the sheet is wider than high.
    dialog.ApplyDeviceSettings();
    const TvnPrinterMetrics &m = TvnPrinter::Instance().Metrics();
    QVERIFY(m.PhysicalWidth > m.PhysicalHeight);
}

void TestPrint::tooManyCopiesRefused()
{
    QStringList shown;
    QList<MessageKind> kinds;
    ScopedMessageBoxAnswers answers([&](const MessageBoxRequest &r) {
        shown << r.text;
        kinds << r.kind;
        return MessageBoxAnswer{};
    });
    TfrmPrint dialog;
    dialog.LoadSettings(Settings().PrintOption);
    dialog.show();
    dialog.findChild<QLineEdit *>("txtCopies")->setText("1000");
    dialog.findChild<QPushButton *>("btnOk")->click();
    QCOMPARE(shown, QStringList{QString::fromUtf8("印刷部数の値を小さくして下さい。")});
    QCOMPARE(kinds, QList<MessageKind>{MessageKind::Warning});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), 0);
}

void TestPrint::printsToPdfWithCopies()
{
    renderLines(150);
    const int pages = prtData().PageCount();
    QVERIFY(pages >= 2);
    struct Case {
        const char *copies;
        bool collate;
        bool range;
        int expected;
    };
    // The PDF device makes no copies itself: the document or each page is
    // repeated here.
    const Case cases[] = {{"1", false, false, pages},
                          {"2", true, false, 2 * pages},
                          {"2", false, false, 2 * pages},
                          {"1", false, true, pages - 1}};
    int n = 0;
    for (const Case &c : cases) {
        const QString file = m_dir.filePath(QString("out%1.pdf").arg(n++));
        TvnPrinter::Instance().SetOutputFileName(file);
        TfrmPrint dialog;
        dialog.LoadSettings(Settings().PrintOption);
        dialog.findChild<QLineEdit *>("txtCopies")->setText(c.copies);
        dialog.findChild<QCheckBox *>("chkCollate")->setChecked(c.collate);
        if (c.range) {
            dialog.findChild<QRadioButton *>("rdoRangeSelect")->setChecked(true);
            dialog.findChild<QLineEdit *>("txtRangeFrom")->setText("2");
            dialog.findChild<QLineEdit *>("txtRangeTo")->setText("0");
        }
        dialog.ApplyDeviceSettings();
        dialog.PrintPages();
        QCOMPARE(pdfPages(file), c.expected);
    }
    TvnPrinter::Instance().SetOutputFileName(QString());
}

void TestPrint::pdfKeepsTheOldFileOrWritesThroughTheLink_data()
{
    QTest::addColumn<vn::test::SaveTarget>("target");
    for (const auto &[name, target] : vn::test::saveTargets())
        QTest::newRow(name) << target;
}

void TestPrint::pdfKeepsTheOldFileOrWritesThroughTheLink()
{
    QFETCH(vn::test::SaveTarget, target);
    renderLines(150);
    const int pages = prtData().PageCount();
    const vn::test::SaveTargetFile file(target, m_dir.path(), u"kept.pdf"_qs, "%PDF-1.4 the user's own\n%%EOF\n");
    QVERIFY(file.made());
    TvnPrinter::Instance().SetOutputFileName(file.path());
    QString failure;
    {
        TfrmPrint dialog;
        dialog.LoadSettings(Settings().PrintOption);
        dialog.ApplyDeviceSettings();
        std::optional<vn::test::FileSizeLimit> full;
        file.fill(full, 2048);
        try {
            dialog.PrintPages();
        } catch (const platform::FileWriteError &e) {
            failure = QString::fromUtf8(e.what());
        }
    }
    TvnPrinter::Instance().SetOutputFileName(QString());
    QVERIFY(file.intact());
    if (file.refused()) {
        // A print cut short by the disk is told as such; a read-only file
        // is refused by its mode.
        QVERIFY2(failure.startsWith(file.path() + u" に書き込めません。"_qs), qPrintable(failure));
        if (target == vn::test::SaveTarget::ReadOnly)
            QVERIFY2(failure.endsWith(file.reason()), qPrintable(failure));
        QCOMPARE(file.bytes(), file.old());
        return;
    }
    QCOMPARE(failure, QString());
    QCOMPARE(pdfPages(file.target()), pages);
    // Nothing printed aside stays behind.
    QCOMPARE(QDir::temp().entryList({u"vnprint-*"_qs}, QDir::Files), QStringList());
}

// The page on paper: rendered back from the PDF, the ink of the text starts
// at the left margin, the title sits in its band above the top margin and
// the page number in its band below the bottom margin.
void TestPrint::pdfPageKeepsItsMargins()
{
    const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
    if (pdftoppm.isEmpty())
        QSKIP("pdftoppm (poppler-utils) is not installed");
    Settings().PrintOption.FontSize = 12;
    Settings().PrintOption.LeftMargin = 30;
    Settings().PrintOption.TopMargin = 25;
    Settings().PrintOption.BottomMargin = 40;
    renderLines(300);
    const QString file = m_dir.filePath("margins.pdf");
    TvnPrinter::Instance().SetOutputFileName(file);
    TfrmPrint dialog;
    dialog.LoadSettings(Settings().PrintOption);
    dialog.ApplyDeviceSettings();
    dialog.PrintPages();
    TvnPrinter::Instance().SetOutputFileName(QString());

    const int dpi = 100;
    QProcess p;
    p.start(pdftoppm, {"-r", QString::number(dpi), "-f", "1", "-l", "1", "-png", "-singlefile",
                       file, m_dir.filePath("page")});
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    const QImage image(m_dir.filePath("page.png"));
    QVERIFY(!image.isNull());
    // A4 portrait.
    QVERIFY(std::abs(image.width() - qRound(210 / 25.4 * dpi)) <= 2);
    QVERIFY(std::abs(image.height() - qRound(297 / 25.4 * dpi)) <= 2);
    int left = image.width(), top = image.height(), bottom = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    const auto px = [&](double mm) { return mm / 25.4 * dpi; };
    QFont font = EditorFont(Settings().PrintOption.FontName, 12);
    font.setPixelSize(qRound(12.0 * dpi / 72));
    const double band = 2 * QFontMetricsF(font).height();
    QVERIFY2(std::abs(left - px(30)) <= 3, qPrintable(QString("left ink at %1").arg(left)));
    QVERIFY2(top >= px(25) - band - 2 && top < px(25),
             qPrintable(QString("top ink at %1").arg(top)));
    QVERIFY2(bottom > image.height() - px(40) && bottom <= image.height() - px(40) + band + 2,
             qPrintable(QString("bottom ink at %1").arg(bottom)));
    image.save(QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_print_pdf_page1.png"));
}

void TestPrint::previewZoomAndPages()
{
    renderLines(150);
    QVERIFY(prtData().PageCount() >= 2);
    TfrmPreview preview;
    preview.RenderPage();
    auto act = [&](const char *name) { return preview.findChild<QAction *>(name); };
    QVERIFY(!act("actPrevPage")->isEnabled());
    QVERIFY(act("actNextPage")->isEnabled());
    const QSize base = preview.PageImage().size();
    QList<double> zooms{preview.Zoom()};
    while (act("actZoomUp")->isEnabled()) {
        act("actZoomUp")->trigger();
        zooms << preview.Zoom();
    }
    QCOMPARE(zooms, (QList<double>{1.0, 1.25, 1.5, 1.75, 2.0}));
    act("actZoomUp")->trigger();
    QCOMPARE(preview.Zoom(), 2.0);
    QVERIFY(std::abs(preview.PageImage().width() - 2 * base.width()) <= 2);
    while (act("actZoomDown")->isEnabled())
        act("actZoomDown")->trigger();
    QCOMPARE(preview.Zoom(), 0.5);
    act("actZoomUp")->trigger();
    act("actZoomUp")->trigger();
    QCOMPARE(preview.Zoom(), 1.0);
    // The last page disables "next".
    while (act("actNextPage")->isEnabled())
        act("actNextPage")->trigger();
    QCOMPARE(preview.PageNo(), prtData().PageCount());
    QVERIFY(act("actPrevPage")->isEnabled());
    act("actPrevPage")->trigger();
    QCOMPARE(preview.PageNo(), prtData().PageCount() - 1);
    // The page shows ink inside the white sheet, none on the shadow.
    act("actPrevPage")->trigger();
    while (act("actPrevPage")->isEnabled())
        act("actPrevPage")->trigger();
    preview.resize(900, 1000);
    preview.show();
    QVERIFY(QTest::qWaitForWindowExposed(&preview));
    const QString path =
        QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_print_preview.png");
    QVERIFY(preview.grab().save(path));
    QVERIFY(preview.PageImage().save(QString::fromUtf8(TEST_BINARY_DIR) +
                                     QStringLiteral("/tst_print_page1.png")));
    qInfo("preview picture written to %s", qPrintable(path));
}

void TestPrint::previewHidesOwnerAndPrintsAgain()
{
    QWidget owner;
    owner.setWindowTitle("main");
    owner.resize(300, 200);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    SetPrintOwnerWindow(&owner);
    const QString file = m_dir.filePath("again.pdf");
    TvnPrinter::Instance().SetOutputFileName(file);
    int renders = 0;
    bool ownerHiddenInPreview = false;
    QStringList dialogs;
    whenModal([&](QDialog *print) {
        dialogs << print->objectName();
        whenModal([&](QDialog *preview) {
            dialogs << preview->objectName();
            ownerHiddenInPreview = !owner.isVisible();
            whenModal([&](QDialog *again) {
                dialogs << again->objectName();
                again->findChild<QPushButton *>("btnOk")->click();
            });
            preview->findChild<QAction *>("actPrint")->trigger();
        });
        print->findChild<QPushButton *>("btnPreview")->click();
    });
    TfrmPrint::Execute("title", [&](QWidget *form) {
        QCOMPARE(form, &owner);
        ++renders;
        TfrmPrint::BeginPages();
        TfrmPrint::PrintLines("title", {"one", "two"}, false);
        TfrmPrint::EndPages();
    }, &owner);
    SetPrintOwnerWindow(nullptr);
    TvnPrinter::Instance().SetOutputFileName(QString());
    QCOMPARE(dialogs, (QStringList{"frmPrint", "frmPreview", "frmPrint"}));
    QVERIFY(ownerHiddenInPreview);
    QVERIFY(owner.isVisible());
    QCOMPARE(renders, 2);
    QCOMPARE(pdfPages(file), 1);
    // Without a routine nothing is shown at all.
    TfrmPrint::Execute("x", {}, nullptr);
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
