#include "controls/fpreview.h"
#include "controls/vntext_p.h"

#include "common/vnreg.h"
#include "controls/vnprinter.h"

#include <QAction>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vn
{

namespace
{

QAction *action(QWidget *owner, const char *name, const char *caption, QStyle::StandardPixmap icon,
                const QKeySequence &key = {})
{
    auto *a = new QAction(owner->style()->standardIcon(icon), text(caption), owner);
    a->setObjectName(QString::fromLatin1(name));
    a->setShortcut(key);
    owner->addAction(a);
    return a;
}

// Shows the owner window again however the preview ends.
class HiddenWhileShown
{
public:
    explicit HiddenWhileShown(QWidget *window) : m_window(window)
    {
        if (m_window)
            m_window->hide();
    }
    ~HiddenWhileShown()
    {
        if (m_window)
            m_window->show();
    }
    HiddenWhileShown(const HiddenWhileShown &) = delete;
    HiddenWhileShown &operator=(const HiddenWhileShown &) = delete;

private:
    QWidget *m_window;
};

} // namespace

TfrmPreview::TfrmPreview(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(text("印刷プレビュー"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    actPrint = action(this, "actPrint", "印刷(&P)", QStyle::SP_DialogSaveButton,
                      QKeySequence::Print);
    actPrevPage = action(this, "actPrevPage", "前頁(&R)", QStyle::SP_ArrowLeft,
                         QKeySequence(Qt::Key_PageUp));
    actNextPage = action(this, "actNextPage", "次頁(&N)", QStyle::SP_ArrowRight,
                         QKeySequence(Qt::Key_PageDown));
    actZoomUp = action(this, "actZoomUp", "拡大(&U)", QStyle::SP_ArrowUp, QKeySequence::ZoomIn);
    actZoomDown = action(this, "actZoomDown", "縮小(&D)", QStyle::SP_ArrowDown,
                         QKeySequence::ZoomOut);
    actExit = action(this, "actExit", "終了(&X)", QStyle::SP_DialogCloseButton);

    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("tolPreview"));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    for (QAction *a : {actPrint, actPrevPage, actNextPage, actZoomUp, actZoomDown, actExit}) {
        m_toolBar->addAction(a);
        if (auto *b = qobject_cast<QToolButton *>(m_toolBar->widgetForAction(a)))
            b->setMinimumWidth(78);
    }
    m_picture = new QLabel;
    m_picture->setObjectName(QStringLiteral("imgPage"));
    m_picture->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPage"));
    m_scroll->setWidget(m_picture);
    m_scroll->setWidgetResizable(true);
    m_scroll->setBackgroundRole(QPalette::Button);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_scroll, 1);

    connect(actPrint, &QAction::triggered, this, [this] {
        m_print = true;
        accept();
    });
    connect(actExit, &QAction::triggered, this, &QDialog::reject);
    connect(actNextPage, &QAction::triggered, this, &TfrmPreview::nextPage);
    connect(actPrevPage, &QAction::triggered, this, &TfrmPreview::prevPage);
    connect(actZoomUp, &QAction::triggered, this, &TfrmPreview::zoomUp);
    connect(actZoomDown, &QAction::triggered, this, &TfrmPreview::zoomDown);
    resize(800, 900);
}

void TfrmPreview::RenderPage()
{
    TvnPrinter &printer = TvnPrinter::Instance();
    printer.Refresh();
    const TvnPrinterMetrics &m = printer.Metrics();
    const TvnPrintOption &option = Settings().PrintOption;
    // Printer pixels to screen pixels: the sheet shows at its real size at
    // zoom 1.
    const double screenDpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double scale = m.DpiX > 0 ? m_zoom * screenDpi / m.DpiX : m_zoom;
    const QSize size(int(std::lround((m.PhysicalWidth + 150) * scale)),
                     int(std::lround((m.PhysicalHeight + 150) * scale)));
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(palette().color(QPalette::Button));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    painter.fillRect(QRect(100, 100, m.PhysicalWidth, m.PhysicalHeight), Qt::gray);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(50, 50, m.PhysicalWidth, m.PhysicalHeight));
    const TvnPrintdata &pages = prtData();
    if (m_pageNo >= 1 && m_pageNo <= pages.PageCount()) {
        const QPointF at(std::max(m.MMToPixelsX(option.LeftMargin), m.OffsetLeft) + 50,
                         std::max(m.MMToPixelsY(option.TopMargin), m.OffsetTop) + 50);
        painter.setClipRect(QRect(50, 50, m.PhysicalWidth, m.PhysicalHeight));
        pages.GetPage(m_pageNo - 1).Draw(painter, at);
    }
    painter.end();
    m_image = image;
    m_picture->setPixmap(QPixmap::fromImage(image));
    updateActions();
}

void TfrmPreview::updateActions()
{
    const int count = prtData().Printing() ? 0 : prtData().PageCount();
    actNextPage->setEnabled(m_pageNo < count);
    actPrevPage->setEnabled(m_pageNo > 1);
    actZoomUp->setEnabled(m_zoom < 2.0);
    actZoomDown->setEnabled(m_zoom > 0.5);
    setWindowTitle(text("印刷プレビュー - %1 / %2 ページ").arg(m_pageNo).arg(count));
}

void TfrmPreview::nextPage()
{
    if (m_pageNo < prtData().PageCount()) {
        ++m_pageNo;
        RenderPage();
    }
}

void TfrmPreview::prevPage()
{
    if (m_pageNo > 1) {
        --m_pageNo;
        RenderPage();
    }
}

void TfrmPreview::zoomUp()
{
    if (m_zoom < 2.0) {
        m_zoom += 0.25;
        RenderPage();
    }
}

void TfrmPreview::zoomDown()
{
    if (m_zoom > 0.5) {
        m_zoom -= 0.25;
        RenderPage();
    }
}

bool TfrmPreview::Execute()
{
    QWidget *owner = PrintOwnerWindow();
    TfrmPreview preview(owner);
    preview.RenderPage();
    if (owner) {
        preview.setWindowIcon(owner->windowIcon());
        preview.setGeometry(owner->geometry());
        preview.setWindowState(owner->windowState());
    }
    const HiddenWhileShown hidden(owner);
    preview.exec();
    return preview.m_print;
}

} // namespace vn
