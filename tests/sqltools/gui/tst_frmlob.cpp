// The value dialog: the page a value opens on, the dump, read-only use, the
// file buttons, the bitmap buttons, what OK gives back, an unreadable value,
// and a picture of each page.
#include "../../access/memdataset.h"
#include "../../main/gui/mainfixture.h"
#include "lobscript.h"

#include "access/dberrors.h"
#include "access/dbfields.h"
#include "common/vnreg.h"
#include "sqltext/vnmemo.h"
#include "sqltools/flob.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace vn;

namespace
{

// Builds a complete 24×16 BMP file in memory, filled with one colour. The bytes start with the
// "BM" signature, so the dialog opens them on the bitmap page. bitmapCopyAndPaste checks both this
// size and the colour after a copy.
QByteArray bmpBytes(QColor colour)
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    image.save(&b, "BMP");
    return b.data();
}

// Builds JPEG bytes in memory. A JPEG stream starts with FF D8, which is the row name that uses it
// in opensOnThePageOfItsContent_data.
QByteArray jpegBytes()
{
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG");
    return b.data();
}

// A dataset whose value cannot be read any more.
class GoneDataSet : public MemDataSet
{
public:
    // Holds one BLOB column, "B". A row can be added and the dataset opened like any MemDataSet;
    // only reading the value fails.
    GoneDataSet() : MemDataSet({{"B", db::ftOraBlob}}) {}
    // Every request for a blob stream throws. Execute therefore never gets the bytes, and
    // unreadableValueEndsWithAWarning expects db::EAbort plus one message.
    std::unique_ptr<QIODevice> CreateBlobStream(db::TField *, db::TBlobStreamMode) override
    {
        throw std::runtime_error("ORA-22922: nonexistent LOB value");
    }
};

} // namespace

// Each private slot is one Qt Test case. Slots ending in _data supply the rows for the slot of the
// same name without the suffix.
class TestFrmLob : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void opensOnThePageOfItsContent_data();
    void opensOnThePageOfItsContent();
    void otherPageOnlyForBlobs();
    void hexDumpLines_data();
    void hexDumpLines();
    void readOnlyRefusesOkLoadAndTyping();
    void okGivesBackWhatThePageHolds();
    void okWithoutAnEditKeepsEveryByte_data();
    void okWithoutAnEditKeepsEveryByte();
    void typedLinesEndAsTheValuesLines_data();
    void typedLinesEndAsTheValuesLines();
    void loadReplacesTheWholeValue();
    void saveWritesTheWholeValue();
    void bitmapCopyAndPaste();
    void executeReadsTheFieldsValue();
    void unreadableValueEndsWithAWarning();
    void pictures();

private:
    // Shows the dialog over a value; the script runs while it is shown.
    bool show(QByteArray &value, db::TFieldType type, bool readOnly,
              std::function<void(TfrmLob *)> script)
    {
        // The field lives on the stack for one showing, so each call starts from a fresh field of
        // the given type. The script must be registered before ShowModalFor, because that call
        // only returns once the dialog is closed. The value is passed by reference, so whatever OK
        // gives back overwrites the caller's bytes.
        db::TBlobField field(type);
        TfrmLob form(nullptr);
        whenLobShown(std::move(script));
        return form.ShowModalFor(&field, value, readOnly);
    }
    // Holds the files that the load and save tests write.
    QTemporaryDir m_dir;
};

void TestFrmLob::initTestCase()
{
    maintest::PrepareFolders();
    // Stops the run early if the temporary folder could not be made, because the load and save
    // tests need a place to write.
    QVERIFY(m_dir.isValid());
}

void TestFrmLob::opensOnThePageOfItsContent_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("page");
    QTest::newRow("BM") << bmpBytes(Qt::red) << "tabBMPImage";
    QTest::newRow("FF D8") << jpegBytes() << "tabJpegImage";
    QTest::newRow("empty") << QByteArray() << "tabText";
    QTest::newRow("printable") << QByteArray("SELECT 1") << "tabText";
    QTest::newRow("byte 01") << QByteArray("\x01\x02\x03", 3) << "tabBinary";
    QTest::newRow("line feed first") << QByteArray("\nabc") << "tabText";
    // Starts with printable letters but holds NUL bytes later. Looking only at the first bytes
    // would wrongly choose the text page.
    QTest::newRow("printable start, NUL later") << QByteArray("PK\x03\x04\x14\x00\x00\x00", 8)
                                                << "tabBinary";
    // Printable at first, then bytes that are not valid UTF-8, so the row expects the binary page.
    QTest::newRow("printable start, invalid UTF-8 later")
        << QByteArray("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n\x80\xFF\xFE") << "tabBinary";
    QTest::newRow("control byte after text") << QByteArray("abc\x1B[0m") << "tabBinary";
    QTest::newRow("tabs and both line ends") << QByteArray("a\tb\r\nc\nd\f") << "tabText";
    QTest::newRow("japanese utf-8") << QString::fromUtf8("日本語").toUtf8() << "tabText";
    // These bytes are not valid UTF-8, yet the row still expects the text page.
    QTest::newRow("code page 932 lead byte") << QByteArray("\x82\xA0\x82\xA2") << "tabText";
    // Two bytes are enough: the bitmap page is chosen from the opening "BM" even though no whole
    // image follows.
    QTest::newRow("BM alone is a bitmap page") << QByteArray("BM") << "tabBMPImage";
}

void TestFrmLob::opensOnThePageOfItsContent()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, page);
    QString shown;
    // Both start true, so a non-picture row passes only if the script actually ran and found the
    // tabs hidden.
    bool bmpTab = true, jpegTab = true;
    show(value, db::ftOraBlob, false, [&](TfrmLob *f) {
        shown = f->pagData->currentWidget()->objectName();
        bmpTab = f->pagData->isTabVisible(f->pagData->indexOf(f->tabBMPImage));
        jpegTab = f->pagData->isTabVisible(f->pagData->indexOf(f->tabJpegImage));
    });
    QCOMPARE(shown, page);
    // The picture pages are offered only for pictures.
    QCOMPARE(bmpTab, page == u"tabBMPImage");
    QCOMPARE(jpegTab, page == u"tabJpegImage");
}

void TestFrmLob::otherPageOnlyForBlobs()
{
    for (const auto &[type, offered] : {std::pair{db::ftOraBlob, true}, {db::ftBlob, true},
                                        {db::ftOraClob, false}, {db::ftMemo, false}}) {
        QByteArray value("x");
        // Starts as the opposite of the expected answer, so a script that never ran fails the
        // comparison.
        bool visible = !offered;
        show(value, type, false, [&](TfrmLob *f) {
            visible = f->pagData->isTabVisible(f->pagData->indexOf(f->tabOther));
        });
        QCOMPARE(visible, offered);
    }
}

void TestFrmLob::hexDumpLines_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("lines");
    // Sixteen bytes per line, two upper-case hex digits each, separated by spaces. A size that is
    // an exact multiple of 16 ends with an empty line.
    QTest::newRow("32 bytes: two lines and an empty one")
        << 32
        << QStringList{"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                       "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F", ""};
    // 17 bytes: the first 16 fill line one, and byte 0x10 stands alone on line two.
    QTest::newRow("17 bytes") << 17
                              << QStringList{"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F",
                                             "10"};
    // No bytes still gives one line, an empty one.
    QTest::newRow("empty") << 0 << QStringList{""};
}

void TestFrmLob::hexDumpLines()
{
    QFETCH(int, size);
    QFETCH(QStringList, lines);
    QByteArray value(size, '\0');
    // Each byte equals its index, so byte 26 shows as "1A".
    for (int i = 0; i < size; ++i)
        value[i] = char(i);
    QCOMPARE(TfrmLob::HexDump(value), lines);
    // The binary page shows the same lines.
    if (size == 32) {
        QString text;
        show(value, db::ftOraBlob, false, [&](TfrmLob *f) { text = f->txtBinary->text(); });
        QCOMPARE(text.split(u'\n'), lines);
    }
}

void TestFrmLob::readOnlyRefusesOkLoadAndTyping()
{
    QByteArray value("text");
    bool ok = true, load = true, typingRefused = false;
    QString after;
    // In read-only mode, OK and loading are disabled, the editor refuses typing, and the call
    // reports false while the value stays as it was.
    const bool result = show(value, db::ftOraBlob, true, [&](TfrmLob *f) {
        ok = f->btnOk->isEnabled();
        load = f->btnLoadFromFile->isEnabled();
        typingRefused = f->txtData->isReadOnly();
        f->txtData->setFocus();
        QTest::keyClicks(f->txtData, u"zz"_qs);
        after = f->txtData->text();
    });
    QVERIFY(!result);
    QVERIFY(!ok);
    QVERIFY(!load);
    QVERIFY(typingRefused);
    QCOMPARE(after, u"text"_qs);
    QCOMPARE(value, QByteArray("text"));
    // A read-only field does the same without being asked.
    db::TBlobField field(db::ftOraClob);
    field.ReadOnly = true;
    TfrmLob form(nullptr);
    whenLobShown([&](TfrmLob *f) { ok = f->btnOk->isEnabled(); });
    form.ShowModalFor(&field, value, false);
    QVERIFY(!ok);
}

void TestFrmLob::okGivesBackWhatThePageHolds()
{
    // The text page: exactly the editor's text, line ends as they were.
    QByteArray text = QString::fromUtf8("一行目\r\nline 2").toUtf8();
    // The appended "!" must come back as UTF-8 with the CR LF between the lines kept.
    QVERIFY(show(text, db::ftOraClob, false, [](TfrmLob *f) {
        f->txtData->setText(f->txtData->text() + u"!"_qs);
        f->btnOk->click();
    }));
    QCOMPARE(text, QString::fromUtf8("一行目\r\nline 2!").toUtf8());
    // The binary and picture pages give the value back unchanged.
    for (QByteArray value : {QByteArray("\x01\x02\x03\x04", 4), bmpBytes(Qt::blue), jpegBytes()}) {
        const QByteArray before = value;
        QVERIFY(show(value, db::ftOraBlob, false, [](TfrmLob *f) { f->btnOk->click(); }));
        QCOMPARE(value, before);
    }
    // Cancel and Escape give nothing back.
    QByteArray kept("abc");
    QVERIFY(!show(kept, db::ftOraClob, false, [](TfrmLob *f) {
        f->txtData->setText(u"changed"_qs);
        f->btnCancel->click();
    }));
    QVERIFY(!show(kept, db::ftOraClob, false, [](TfrmLob *f) {
        f->txtData->setText(u"changed"_qs);
        QTest::keyClick(f, Qt::Key_Escape);
    }));
    QCOMPARE(kept, QByteArray("abc"));
}

void TestFrmLob::okWithoutAnEditKeepsEveryByte_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("page");
    QTest::newRow("LF, no final line end") << QByteArray("abc\ndef") << "tabText";
    QTest::newRow("CR LF with a final one") << QByteArray("abc\r\ndef\r\n") << "tabText";
    QTest::newRow("mixed line ends") << QByteArray("a\rb\nc\r\n") << "tabText";
    QTest::newRow("code page 932") << QByteArray("\x82\xA0\r\n\x82\xA2") << "tabText";
    // A binary value forced onto the text page must still survive OK without an edit, NUL and high
    // bytes included.
    QTest::newRow("binary value shown as text")
        << QByteArray("PK\x03\x04\x00\xFF", 6) << "tabText";
}

void TestFrmLob::okWithoutAnEditKeepsEveryByte()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, page);
    const QByteArray before = value;
    QVERIFY(show(value, db::ftOraBlob, false, [&](TfrmLob *f) {
        // Switches to the page named in the row, found by its objectName.
        f->pagData->setCurrentWidget(f->findChild<QWidget *>(page));
        f->btnOk->click();
    }));
    QCOMPARE(value, before);
}

void TestFrmLob::typedLinesEndAsTheValuesLines_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("expected");
    // Return inserts the value's own line end. Example: "a\r\nb" with Ctrl+End, "!", Return, "z"
    // becomes "a\r\nb!\r\nz". A value with no line end gets LF.
    QTest::newRow("LF") << QByteArray("a\nb") << QByteArray("a\nb!\nz");
    QTest::newRow("CR LF") << QByteArray("a\r\nb") << QByteArray("a\r\nb!\r\nz");
    QTest::newRow("one line") << QByteArray("abc") << QByteArray("abc!\nz");
    // The code page 932 bytes stay unchanged; only the typed characters are added after them.
    QTest::newRow("code page 932 stays code page 932")
        << QByteArray("\x82\xA0") << QByteArray("\x82\xA0!\nz");
}

void TestFrmLob::typedLinesEndAsTheValuesLines()
{
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, expected);
    QVERIFY(show(value, db::ftOraClob, false, [](TfrmLob *f) {
        f->txtData->setFocus();
        QTest::keyClick(f->txtData, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(f->txtData, u"!"_qs);
        QTest::keyClick(f->txtData, Qt::Key_Return);
        QTest::keyClicks(f->txtData, u"z"_qs);
        f->btnOk->click();
    }));
    QCOMPARE(value, expected);
}

void TestFrmLob::loadReplacesTheWholeValue()
{
    const QString path = m_dir.filePath(u"ten.bin"_qs);
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
    }
    maintest::RecordedMessages messages;
    // FileNameProvider is a static, replaceable hook. This lambda answers only the open request
    // (save false), so no save can be made by mistake.
    auto saved = TfrmLob::FileNameProvider();
    TfrmLob::FileNameProvider() = [&](bool save, const QString &) {
        return save ? QString() : path;
    };
    // 100 bytes are replaced by the file's 10: the result is the file alone, with no leftover tail
    // of the old value.
    QByteArray value(100, '\x01');
    const bool ok = show(value, db::ftOraBlob, false, [](TfrmLob *f) {
        f->pagData->setCurrentWidget(f->tabOther);
        f->btnLoadFromFile->click();
    });
    // The hook is restored before the checks. A failing QVERIFY returns at once, which would
    // otherwise leave the hook holding a lambda that refers to a local path.
    TfrmLob::FileNameProvider() = saved;
    QVERIFY(ok);
    QCOMPARE(value, QByteArray("0123456789"));
    QCOMPARE(messages.texts, QStringList{QString::fromUtf8("ファイルからデータを読込みました。")});
}

void TestFrmLob::saveWritesTheWholeValue()
{
    const QString path = m_dir.filePath(u"saved.bin"_qs);
    maintest::RecordedMessages messages;
    auto saved = TfrmLob::FileNameProvider();
    QString filter;
    TfrmLob::FileNameProvider() = [&](bool save, const QString &f) {
        filter = f;
        // This lambda answers only the save request and records the filter it was given.
        return save ? path : QString();
    };
    QByteArray value = bmpBytes(Qt::yellow);
    const QByteArray before = value;
    show(value, db::ftOraBlob, false, [](TfrmLob *f) {
        f->pagData->setCurrentWidget(f->tabOther);
        f->btnSaveToFile->click();
    });
    TfrmLob::FileNameProvider() = saved;
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(messages.texts, QStringList{QString::fromUtf8("ファイルに出力しました。")});
    // The filter is written as description|pattern pairs, bitmap first and JPEG next.
    QVERIFY(filter.startsWith(QString::fromUtf8("BMPファイル(*.bmp)|*.bmp|JPEGファイル(*.jpg)")));
}

void TestFrmLob::bitmapCopyAndPaste()
{
    QByteArray value = bmpBytes(Qt::red);
    QImage copied;
    QVERIFY(show(value, db::ftOraBlob, false, [&](TfrmLob *f) {
        // Copy must put the shown 24×16 red bitmap on the clipboard. Paste then replaces it with a
        // 5×7 cyan image, which the label shows at once.
        f->btnEditCopy->click();
        copied = QApplication::clipboard()->image();
        QImage other(5, 7, QImage::Format_RGB32);
        other.fill(Qt::cyan);
        QApplication::clipboard()->setImage(other);
        f->btnEditPaste->click();
        QCOMPARE(f->imgBmp->pixmap().size(), QSize(5, 7));
        f->btnOk->click();
    }));
    QCOMPARE(copied.size(), QSize(24, 16));
    QCOMPARE(copied.pixelColor(3, 3), QColor(Qt::red));
    // The value is now exactly the pasted bitmap's file.
    QVERIFY(value.startsWith("BM"));
    QImage back;
    QVERIFY(back.loadFromData(value, "BMP"));
    QCOMPARE(back.size(), QSize(5, 7));
    QCOMPARE(back.pixelColor(2, 2), QColor(Qt::cyan));
}

void TestFrmLob::executeReadsTheFieldsValue()
{
    // A one-column CLOB dataset holding one row, so Execute has a real field value to read.
    MemDataSet ds({{"C", db::ftOraClob}});
    ds.AddRow({QString::fromUtf8("値")});
    ds.Open();
    QByteArray value("untouched");
    // OK without an edit gives nothing to write.
    whenLobShown([](TfrmLob *f) {
        QCOMPARE(f->txtData->text(), QString::fromUtf8("値"));
        f->btnOk->click();
    });
    // Execute shows the field's stored text rather than the value argument. OK without an edit
    // reports false and writes nothing back.
    QVERIFY(!TfrmLob::Execute(&ds, ds.Fields()[0], value, false));
    QCOMPARE(value, QByteArray("untouched"));
    whenLobShown([](TfrmLob *f) {
        f->txtData->setText(QString::fromUtf8("値段"));
        f->btnOk->click();
    });
    // After an edit, Execute returns true and the value becomes the new text in UTF-8.
    QVERIFY(TfrmLob::Execute(&ds, ds.Fields()[0], value, false));
    QCOMPARE(value, QString::fromUtf8("値段").toUtf8());
}

void TestFrmLob::unreadableValueEndsWithAWarning()
{
    maintest::RecordedMessages messages;
    GoneDataSet ds;
    ds.AddRow({QByteArray("x")});
    ds.Open();
    QByteArray value("kept");
    // The stream failure surfaces as db::EAbort after one two-line message. The caller's value is
    // left as it was.
    QVERIFY_THROWS_EXCEPTION(db::EAbort, TfrmLob::Execute(&ds, ds.Fields()[0], value, false));
    QCOMPARE(messages.texts,
             QStringList{QString::fromUtf8("LOB情報を取得出来ませんでした。\nデータを再取得して下さい。")});
    QCOMPARE(value, QByteArray("kept"));
}

void TestFrmLob::pictures()
{
    // A SQL text with CR LF line ends and Japanese names, shown on the text page.
    QByteArray text = QString::fromUtf8("SELECT 社員番号, 氏名\r\n  FROM 社員\r\n WHERE 部署 = '営業部'\r\n")
                          .toUtf8();
    show(text, db::ftOraClob, false, [](TfrmLob *f) {
        // The fixed size and the processed events let layout settle before grab(), so the picture
        // shows the final geometry.
        f->resize(560, 360);
        QApplication::processEvents();
        QVERIFY(f->grab().save(QString::fromUtf8(TEST_BINARY_DIR) +
                               QStringLiteral("/tst_frmlob_text.png")));
    });
    QByteArray binary(40, '\0');
    // The multiplication wraps in char, so the 40 bytes spread over many values. Byte 0 comes
    // first, so the dialog opens on the binary page.
    for (int i = 0; i < binary.size(); ++i)
        binary[i] = char(i * 13);
    show(binary, db::ftOraBlob, false, [](TfrmLob *f) {
        f->resize(560, 360);
        QApplication::processEvents();
        QVERIFY(f->grab().save(QString::fromUtf8(TEST_BINARY_DIR) +
                               QStringLiteral("/tst_frmlob_binary.png")));
    });
    QByteArray picture = bmpBytes(Qt::darkCyan);
    show(picture, db::ftOraBlob, false, [](TfrmLob *f) {
        f->resize(560, 360);
        QApplication::processEvents();
        QVERIFY(f->grab().save(QString::fromUtf8(TEST_BINARY_DIR) +
                               QStringLiteral("/tst_frmlob_bitmap.png")));
    });
}

// Creates the QApplication that the widgets, the clipboard and the modal dialogs need, then runs
// every slot in declaration order.
QTEST_MAIN(TestFrmLob)
#include "tst_frmlob.moc"
