#pragma once

// The value dialog of BLOB, CLOB, LONG and LONG RAW values: the value as
// text, as a hexadecimal dump, as a BMP or JPEG picture, or through a file.
// It works on a copy of the value; the caller writes it back on OK.

#include "main/vnforms.h"

#include <QByteArray>
#include <QImage>
#include <QStringList>

class QEventLoop;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vn
{

namespace db
{
class TDataSet;
class TField;
} // namespace db

class TvnMemo;

class TfrmLob : public TvnForm
{
    Q_OBJECT
public:
    enum TLobPage { pgText, pgBinary, pgBMPImage, pgJpegImage };

    explicit TfrmLob(QObject *owner);
    ~TfrmLob() override;

    // Shows the field's value; true when the dialog ended with OK and the
    // value changed, the value then holding what it ends with. OK without a
    // change writes nothing.
    static bool Execute(db::TDataSet *dataSet, db::TField *field, QByteArray &value,
                        bool readOnly);
    // The same over a value read already (how the field's type is known).
    bool ShowModalFor(db::TField *field, QByteArray &value, bool readOnly);

    // The page a value opens on: a picture by its signature, else text when
    // the whole value reads as text, else the binary page.
    static TLobPage PageOf(const QByteArray &value);
    // The dump: one line per 16 bytes, the last read's line always added.
    static QStringList HexDump(const QByteArray &value);

    QString WindowKey() const override { return QStringLiteral("MEMO"); }

    QTabWidget *pagData = nullptr;
    QWidget *tabText = nullptr, *tabBinary = nullptr, *tabBMPImage = nullptr,
            *tabJpegImage = nullptr, *tabOther = nullptr;
    TvnMemo *txtData = nullptr;
    TvnMemo *txtBinary = nullptr;
    QLabel *imgBmp = nullptr, *imgJpeg = nullptr;
    QWidget *pnlEdit = nullptr, *pnlBottom = nullptr;
    QPushButton *btnEditCopy = nullptr, *btnEditPaste = nullptr, *btnSaveToFile = nullptr,
                *btnLoadFromFile = nullptr, *btnOk = nullptr, *btnCancel = nullptr,
                *btnHelp = nullptr;

    void btnOkClick();
    void btnCancelClick();
    void btnSaveToFileClick();
    void btnLoadFromFileClick();
    void btnEditCopyClick();
    void btnEditPasteClick();

    // Where the open and save dialogs of the file buttons get their names
    // (tests answer here); an empty answer is Cancel.
    using TFileNameProvider = std::function<QString(bool save, const QString &filter)>;
    static TFileNameProvider &FileNameProvider();
    // The help of context 50900; the button stays disabled without one.
    static std::function<void(int)> &HelpHandler();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fillPage(int index);
    void finish(bool ok);

    QByteArray m_value;
    // The text page as filled, and whether it was read as code page 932.
    QString m_shownText;
    bool m_shownCp932 = false;
    QImage m_bitmap;
    QImage m_jpeg;
    QEventLoop *m_loop = nullptr;
    bool m_ok = false;
};

} // namespace vn
