#pragma once

// The sample viewer of the stored code editor: a longer sample source of
// the editor's kind from the data folder, read only, in a window that stays
// on top and belongs to the editor that opened it.

#include <QWidget>

class QToolBar;
class QToolButton;

namespace vn
{

class TfrmSource;
class TvnMemo;

class TfrmSample : public QWidget
{
    Q_OBJECT
public:
    // Shows the sample of the kind in the editor's sample window, made on
    // the first request; a missing file is reported and the window closed.
    // The window, or nullptr when there was no sample to show.
    static TfrmSample *ShowSample(TfrmSource *editor, int kind);
    ~TfrmSample() override;

    QToolBar *tolCmd = nullptr;
    QToolButton *btnExit = nullptr;
    TvnMemo *txtSample = nullptr;

private:
    explicit TfrmSample(TfrmSource *editor, int kind);
    void RestorePlacement();
    void SavePlacement();
};

} // namespace vn
