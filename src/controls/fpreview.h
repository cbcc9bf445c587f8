#pragma once

#include <QDialog>
#include <QImage>

class QAction;
class QLabel;
class QScrollArea;
class QToolBar;

namespace vn
{

// The preview of prtData's pages: the sheet with its shadow on the window's
// background, the page at its margins, zoomable from half to twice the
// screen size of the sheet.
class TfrmPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPreview(QWidget *owner = nullptr);

    // Shows the pages modally with the owner window hidden; true when the
    // user chose to print.
    static bool Execute();

    int PageNo() const { return m_pageNo; }
    double Zoom() const { return m_zoom; }
    // The page as shown at the current zoom.
    QImage PageImage() const { return m_image; }
    // Renders the current page again (after a change of page or zoom).
    void RenderPage();

private:
    void updateActions();
    void nextPage();
    void prevPage();
    void zoomUp();
    void zoomDown();

    int m_pageNo = 1;
    double m_zoom = 1.0;
    bool m_print = false;
    QImage m_image;
    QToolBar *m_toolBar;
    QScrollArea *m_scroll;
    QLabel *m_picture;
    QAction *actPrint;
    QAction *actPrevPage;
    QAction *actNextPage;
    QAction *actZoomUp;
    QAction *actZoomDown;
    QAction *actExit;
};

} // namespace vn
