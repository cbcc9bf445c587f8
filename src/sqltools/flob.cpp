#include "sqltools/flob.h"

#include "access/dbdataset.h"
#include "access/dberrors.h"
#include "common/vnmsg.h"
#include "common/vnsubtext.h"
#include "controls/vnedset.h"
#include "main/fmain.h"
#include "main/vnfiledlg.h"
#include "main/vnicons.h"
#include "platform/filewriter.h"
#include "sqltext/vnmemo.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTabWidget>
#include <QVBoxLayout>

#include <optional>

namespace vn
{

namespace
{

const QString kFilter = QStringLiteral("BMPファイル(*.bmp)|*.bmp|JPEGファイル(*.jpg)|*.jpg|"
                                       "テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*");

// A control character that text does not hold: every C0 code but TAB, LF,
// VT, FF and CR, DEL, and the C1 codes. Binary formats are full of them (NUL
// above all).
bool isBinaryControl(char16_t c)
{
    return (c < 0x20 && c != u'\t' && c != u'\n' && c != 0x0B && c != 0x0C && c != u'\r') ||
           (c >= 0x7F && c <= 0x9F);
}

// The value as text: UTF-8 when every byte reads as UTF-8, else code page
// 932 when the bytes read as it and write back the same (a value written by
// an older client); nullopt when neither reads it whole or it holds control
// characters of binary data.
struct TDecoded {
    QString text;
    bool cp932 = false;
};
std::optional<TDecoded> decodeText(const QByteArray &value)
{
    TDecoded out;
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out.text = decoder.decode(value);
    if (decoder.hasError()) {
        QByteArray back;
        if (!TryFromCp932(value, out.text) || !TryToCp932(out.text, back) || back != value)
            return std::nullopt;
        out.cp932 = true;
    }
    for (const QChar c : std::as_const(out.text))
        if (isBinaryControl(c.unicode()))
            return std::nullopt;
    return out;
}

// The line end the value's text uses, so that lines typed into it end alike.
QsciScintilla::EolMode eolModeOf(const QString &text)
{
    if (text.contains(u"\r\n"_qs))
        return QsciScintilla::EolWindows;
    if (text.contains(u'\r'))
        return QsciScintilla::EolMac;
    return QsciScintilla::EolUnix;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

TfrmLob::TFileNameProvider &TfrmLob::FileNameProvider()
{
    static TFileNameProvider provider = [](bool save, const QString &filter) {
        QWidget *parent = DialogOwner();
        return save ? QFileDialog::getSaveFileName(parent, QString(), QString(), QtFileFilter(filter))
                    : QFileDialog::getOpenFileName(parent, QString(), QString(), QtFileFilter(filter));
    };
    return provider;
}

std::function<void(int)> &TfrmLob::HelpHandler()
{
    static std::function<void(int)> handler;
    return handler;
}

TfrmLob::TLobPage TfrmLob::PageOf(const QByteArray &value)
{
    if (value.startsWith("BM"))
        return pgBMPImage;
    if (value.startsWith("\xFF\xD8"))
        return pgJpegImage;
    // The whole value decides: a ZIP archive or a PDF may well start with
    // printable letters.
    return decodeText(value) ? pgText : pgBinary;
}

QStringList TfrmLob::HexDump(const QByteArray &value)
{
    QStringList lines;
    qsizetype at = 0;
    for (;;) {
        const QByteArray piece = value.mid(at, 16);
        at += piece.size();
        QStringList bytes;
        for (const char c : piece)
            bytes << QStringLiteral("%1").arg(quint8(c), 2, 16, QLatin1Char('0')).toUpper();
        lines << bytes.join(u' ');
        if (piece.size() < 16)
            break;
    }
    return lines;
}

TfrmLob::TfrmLob(QObject *owner) : TvnForm(owner)
{
    setObjectName(QStringLiteral("frmLob"));
    setWindowTitle(u"値の入力"_qs);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowIcon(MainImage(86));
    resize(560, 420);

    auto *layout = new QVBoxLayout(this);
    pagData = new QTabWidget(this);
    pagData->setObjectName(QStringLiteral("pagData"));
    tabText = new QWidget;
    tabText->setObjectName(QStringLiteral("tabText"));
    txtData = new TvnMemo(tabText);
    txtData->setObjectName(QStringLiteral("txtData"));
    (new QVBoxLayout(tabText))->addWidget(txtData);
    tabBinary = new QWidget;
    tabBinary->setObjectName(QStringLiteral("tabBinary"));
    txtBinary = new TvnMemo(tabBinary);
    txtBinary->setObjectName(QStringLiteral("txtBinary"));
    txtBinary->setReadOnly(true);
    (new QVBoxLayout(tabBinary))->addWidget(txtBinary);
    tabBMPImage = new QWidget;
    tabBMPImage->setObjectName(QStringLiteral("tabBMPImage"));
    {
        auto *v = new QVBoxLayout(tabBMPImage);
        pnlEdit = new QWidget(tabBMPImage);
        pnlEdit->setObjectName(QStringLiteral("pnlEdit"));
        auto *h = new QHBoxLayout(pnlEdit);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(u"編集"_qs, pnlEdit));
        btnEditCopy = button(pnlEdit, "btnEditCopy", u"コピー"_qs);
        btnEditCopy->setIcon(MainImage(21));
        btnEditPaste = button(pnlEdit, "btnEditPaste", u"貼り付け"_qs);
        btnEditPaste->setIcon(MainImage(22));
        h->addWidget(btnEditCopy);
        h->addWidget(btnEditPaste);
        h->addStretch();
        v->addWidget(pnlEdit);
        auto *scroll = new QScrollArea(tabBMPImage);
        imgBmp = new QLabel;
        imgBmp->setObjectName(QStringLiteral("imgBmp"));
        scroll->setWidget(imgBmp);
        v->addWidget(scroll, 1);
    }
    tabJpegImage = new QWidget;
    tabJpegImage->setObjectName(QStringLiteral("tabJpegImage"));
    {
        auto *v = new QVBoxLayout(tabJpegImage);
        auto *scroll = new QScrollArea(tabJpegImage);
        imgJpeg = new QLabel;
        imgJpeg->setObjectName(QStringLiteral("imgJpeg"));
        scroll->setWidget(imgJpeg);
        v->addWidget(scroll, 1);
    }
    tabOther = new QWidget;
    tabOther->setObjectName(QStringLiteral("tabOther"));
    {
        auto *v = new QVBoxLayout(tabOther);
        v->addWidget(new QLabel(u"特殊な形式のデータにつきましては、ファイルを中継し、"_qs));
        v->addWidget(new QLabel(u"他のアプリケーションにて内容の確認・修正を行ってください。"_qs));
        auto *h = new QHBoxLayout;
        btnSaveToFile = button(tabOther, "btnSaveToFile", u"内容をファイルに保存"_qs);
        btnLoadFromFile = button(tabOther, "btnLoadFromFile", u"ファイルの内容をセット"_qs);
        h->addWidget(btnSaveToFile);
        h->addWidget(btnLoadFromFile);
        h->addStretch();
        v->addLayout(h);
        v->addStretch();
    }
    pagData->addTab(tabText, u"文字列"_qs);
    pagData->addTab(tabBinary, u"バイナリ値"_qs);
    pagData->addTab(tabBMPImage, u"BMPイメージ"_qs);
    pagData->addTab(tabJpegImage, u"JPEGイメージ"_qs);
    pagData->addTab(tabOther, u"その他"_qs);
    layout->addWidget(pagData, 1);

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    {
        auto *h = new QHBoxLayout(pnlBottom);
        h->setContentsMargins(0, 0, 0, 0);
        auto *notice = new QLabel(u"BLOB / CLOB 項目の値は、OK ボタン押下時に即時 COMMIT されます。"_qs);
        notice->setWordWrap(true);
        h->addWidget(notice, 1);
        btnOk = button(pnlBottom, "btnOk", u"OK"_qs);
        btnCancel = button(pnlBottom, "btnCancel", u"キャンセル"_qs);
        btnHelp = button(pnlBottom, "btnHelp", u"ヘルプ"_qs);
        btnOk->setDefault(true);
        h->addWidget(btnOk);
        h->addWidget(btnCancel);
        h->addWidget(btnHelp);
    }
    layout->addWidget(pnlBottom);

    const auto guarded = [this](void (TfrmLob::*handler)()) {
        return [this, handler] { Guarded([&] { (this->*handler)(); }); };
    };
    connect(btnOk, &QPushButton::clicked, this, guarded(&TfrmLob::btnOkClick));
    connect(btnCancel, &QPushButton::clicked, this, guarded(&TfrmLob::btnCancelClick));
    connect(btnSaveToFile, &QPushButton::clicked, this, guarded(&TfrmLob::btnSaveToFileClick));
    connect(btnLoadFromFile, &QPushButton::clicked, this, guarded(&TfrmLob::btnLoadFromFileClick));
    connect(btnEditCopy, &QPushButton::clicked, this, guarded(&TfrmLob::btnEditCopyClick));
    connect(btnEditPaste, &QPushButton::clicked, this, guarded(&TfrmLob::btnEditPasteClick));
    btnHelp->setEnabled(bool(HelpHandler()));
    connect(btnHelp, &QPushButton::clicked, this, [] {
        if (HelpHandler())
            HelpHandler()(50900);
    });
    connect(pagData, &QTabWidget::currentChanged, this, [this](int i) { fillPage(i); });
    AfterConstruction();
}

TfrmLob::~TfrmLob() = default;

bool TfrmLob::Execute(db::TDataSet *dataSet, db::TField *field, QByteArray &value, bool readOnly)
{
    QByteArray copy;
    try {
        std::unique_ptr<QIODevice> in = dataSet->CreateBlobStream(field, db::bmRead);
        copy = in->readAll();
    } catch (const std::exception &) {
        ShowMessageBox(u"LOB情報を取得出来ませんでした。\nデータを再取得して下さい。"_qs,
                       MB_ICONWARNING);
        throw db::EAbort();
    }
    const QByteArray original = copy;
    TfrmLob form(TfrmMain::Instance());
    if (!form.ShowModalFor(field, copy, readOnly) || copy == original)
        return false;
    value = copy;
    return true;
}

bool TfrmLob::ShowModalFor(db::TField *field, QByteArray &value, bool readOnly)
{
    m_value = value;
    const bool ro = readOnly || (field && field->ReadOnly);
    btnOk->setEnabled(!ro);
    btnLoadFromFile->setEnabled(!ro);
    txtData->setReadOnly(ro);

    const bool blob =
        field && (field->DataType() == db::ftBlob || field->DataType() == db::ftOraBlob);
    pagData->setTabVisible(pagData->indexOf(tabBMPImage), false);
    pagData->setTabVisible(pagData->indexOf(tabJpegImage), false);
    pagData->setTabVisible(pagData->indexOf(tabOther), blob);
    const TLobPage page = PageOf(m_value);
    QWidget *start = tabText;
    if (page == pgBMPImage)
        start = tabBMPImage;
    else if (page == pgJpegImage)
        start = tabJpegImage;
    else if (page == pgBinary)
        start = tabBinary;
    if (start == tabBMPImage || start == tabJpegImage)
        pagData->setTabVisible(pagData->indexOf(start), true);
    {
        const QSignalBlocker block(pagData);
        pagData->setCurrentWidget(start);
    }
    fillPage(pagData->currentIndex());

    if (QWidget *main = TfrmMain::Instance())
        move(main->geometry().center() - rect().center());
    QEventLoop loop;
    m_loop = &loop;
    m_ok = false;
    show();
    loop.exec();
    m_loop = nullptr;
    hide();
    if (m_ok) {
        // The text page writes back exactly what it shows, and only when
        // the user changed it: a value that was not text, or whose bytes
        // would not come back the same, stays as it was read.
        if (pagData->currentWidget() == tabText && txtData->isModified() &&
            txtData->text() != m_shownText) {
            const QString text = txtData->text();
            QByteArray bytes;
            if (!m_shownCp932 || !TryToCp932(text, bytes))
                bytes = text.toUtf8();
            m_value = bytes;
        }
        value = m_value;
    }
    try {
        SaveWindowSettings();
    } catch (const std::exception &e) {
        qWarning("the size of the value dialog was not kept: %s", e.what());
    }
    return m_ok;
}

void TfrmLob::fillPage(int index)
{
    QWidget *page = pagData->widget(index);
    if (page == tabText) {
        const std::optional<TDecoded> decoded = decodeText(m_value);
        m_shownText = decoded ? decoded->text : TextFromLegacyBytes(m_value);
        m_shownCp932 = decoded && decoded->cp932;
        txtData->setEolMode(eolModeOf(m_shownText));
        txtData->setText(m_shownText);
        // A value the editor cannot hold whole (a NUL cuts it) must not come
        // back cut: only a change by the user counts.
        txtData->setModified(false);
    } else if (page == tabBinary) {
        txtBinary->setText(HexDump(m_value).join(u'\n'));
    } else if (page == tabBMPImage) {
        // Pictures that do not decode show nothing.
        m_bitmap = QImage();
        if (!m_value.isEmpty())
            m_bitmap.loadFromData(m_value, "BMP");
        imgBmp->setPixmap(QPixmap::fromImage(m_bitmap));
        imgBmp->adjustSize();
    } else if (page == tabJpegImage) {
        m_jpeg = QImage();
        if (!m_value.isEmpty())
            m_jpeg.loadFromData(m_value, "JPEG");
        imgJpeg->setPixmap(QPixmap::fromImage(m_jpeg));
        imgJpeg->adjustSize();
    }
}

void TfrmLob::finish(bool ok)
{
    m_ok = ok;
    hide();
    if (m_loop)
        m_loop->quit();
}

void TfrmLob::btnOkClick()
{
    finish(true);
}

void TfrmLob::btnCancelClick()
{
    finish(false);
}

void TfrmLob::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(false);
        return;
    }
    TvnForm::keyPressEvent(event);
}

void TfrmLob::closeEvent(QCloseEvent *event)
{
    event->ignore();
    finish(false);
}

void TfrmLob::btnSaveToFileClick()
{
    const QString name = FileNameProvider()(true, kFilter);
    if (name.isEmpty())
        return;
    platform::WriteFileWhole(name, m_value);
    ShowMessageBox(u"ファイルに出力しました。"_qs, MB_ICONINFORMATION);
}

void TfrmLob::btnLoadFromFileClick()
{
    const QString name = FileNameProvider()(false, kFilter);
    if (name.isEmpty())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QString(u"%1 を読めません: %2"_qs).arg(name, file.errorString()).toStdString());
    m_value = file.readAll();
    ShowMessageBox(u"ファイルからデータを読込みました。"_qs, MB_ICONINFORMATION);
    // The value is the file's: the text page must not replace it on OK.
    {
        const QSignalBlocker block(pagData);
        pagData->setCurrentWidget(tabOther);
    }
    finish(true);
}

void TfrmLob::btnEditCopyClick()
{
    QApplication::clipboard()->setImage(m_bitmap);
}

void TfrmLob::btnEditPasteClick()
{
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull())
        return;
    m_bitmap = image;
    imgBmp->setPixmap(QPixmap::fromImage(m_bitmap));
    imgBmp->adjustSize();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    m_bitmap.save(&out, "BMP");
    m_value = out.data();
}

} // namespace vn
