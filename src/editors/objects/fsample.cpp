#include "editors/objects/fsample.h"

#include "common/vnmsg.h"
#include "common/vnreg.h"
#include "common/vnsub.h"
#include "common/vntextfile.h"
#include "editors/objects/fsource.h"
#include "editors/objects/vnsourceddl.h"
#include "main/vnicons.h"
#include "sqltext/vnmemo.h"

#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace vn
{

TfrmSample::TfrmSample(TfrmSource *editor, int kind)
    : QWidget(editor, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"frmSample"_qs);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(MainImage(99));
    setWindowTitle(SourceKindWord(kind) + u" - サンプル"_qs);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    tolCmd = new QToolBar(this);
    tolCmd->setObjectName(u"tolCmd"_qs);
    btnExit = new QToolButton(tolCmd);
    btnExit->setObjectName(u"btnExit"_qs);
    btnExit->setText(u"終了(&X)"_qs);
    btnExit->setIcon(MainImage(42));
    btnExit->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tolCmd->addWidget(btnExit);
    layout->addWidget(tolCmd);
    txtSample = new TvnMemo(this);
    txtSample->setObjectName(u"txtSample"_qs);
    txtSample->setReadOnly(true);
    layout->addWidget(txtSample, 1);
    resize(560, 420);
    connect(btnExit, &QToolButton::clicked, this, &QWidget::close);
    RestorePlacement();
}

TfrmSample::~TfrmSample()
{
    SavePlacement();
}

void TfrmSample::RestorePlacement()
{
    TvnRegistry &reg = SettingsRegistry();
    reg.OpenKey(SettingsKey(u"GUI\\SAMPLE"_qs));
    const int state = reg.ReadIntegerDef(u"WindowState"_qs, 0);
    const int w = reg.ReadIntegerDef(u"Width"_qs, width());
    const int h = reg.ReadIntegerDef(u"Height"_qs, height());
    reg.CloseKey();
    if (state == 2) {
        setWindowState(Qt::WindowMaximized);
        return;
    }
    // At the mouse, where the user asked for it.
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QPoint at = QCursor::pos() - QPoint(caption, caption);
    setGeometry(at.x(), at.y(), w, h);
}

void TfrmSample::SavePlacement()
{
    try {
        TvnRegistry &reg = SettingsRegistry();
        reg.OpenKey(SettingsKey(u"GUI\\SAMPLE"_qs));
        reg.WriteInteger(u"WindowState"_qs, isMaximized() ? 2 : 0);
        if (!isMaximized() && !isMinimized()) {
            reg.WriteInteger(u"Left"_qs, x());
            reg.WriteInteger(u"Top"_qs, y());
            reg.WriteInteger(u"Width"_qs, width());
            reg.WriteInteger(u"Height"_qs, height());
        }
        reg.CloseKey();
    } catch (const std::exception &e) {
        qWarning("could not keep the sample window's place: %s", e.what());
    }
}

TfrmSample *TfrmSample::ShowSample(TfrmSource *editor, int kind)
{
    if (!editor->SampleWindow)
        editor->SampleWindow = new TfrmSample(editor, kind);
    TfrmSample *w = editor->SampleWindow;
    const QString relative = SourceSampleFile(kind);
    const QString path = QDir(DataDir()).filePath(relative);
    if (relative.isEmpty() || !QFileInfo(path).isFile()) {
        ShowMessageBox(u"ファイルが見つかりません。"_qs, MB_OK | MB_ICONWARNING);
        delete w;
        return nullptr;
    }
    QString text;
    TvnTextFormat format;
    try {
        text = ReadTextFile(path, format);
    } catch (const ETextFileError &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), MB_OK | MB_ICONWARNING);
        delete w;
        return nullptr;
    }
    if (format.lineEnd == TvnTextFormat::CrLf)
        text.replace(u'\n', u"\r\n"_qs);
    w->txtSample->setText(text);
    w->txtSample->setModified(false);
    w->txtSample->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    w->show();
    w->raise();
    return w;
}

} // namespace vn
