#include "controls/vninput.h"
#include "controls/vnstdctl.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

#include "modalscript.h"

#include <functional>

using namespace vn;

namespace
{

int bottom(const QWidget *w)
{
    return w->y() + w->height();
}

void click(QDialog *d, const char *name)
{
    QTest::mouseClick(d->findChild<QPushButton *>(name), Qt::LeftButton);
}

} // namespace

class TestInputDialogs : public QObject
{
    Q_OBJECT
private slots:
    void aveCharSize();
    void queryWithoutOptions();
    void queryWithOptions();
    void cancelLeavesEverything();
    void escapeCancels();
    void enterPressesOk_data();
    void enterPressesOk();
    void numericRefusesTenthDigit();
    void textTakes255Characters();
    void comboChoosesEntry_data();
    void comboChoosesEntry();
    void comboCancel();
    void passwordShowsNothingOfWhatIsTyped();
    void windowDeletedUnderTheDialogCancels_data();
    void windowDeletedUnderTheDialogCancels();
};

void TestInputDialogs::aveCharSize()
{
    const QFontMetrics fm(QApplication::font());
    const QSize s = GetAveCharSize(fm);
    QCOMPARE(s.width(),
             fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52);
    QCOMPARE(s.height(), fm.height());
    QVERIFY(s.width() > 0);
}

void TestInputDialogs::queryWithoutOptions()
{
    QString value = "1000";
    bool checked = false;
    whenModal([&](QDialog *d) {
        QCOMPARE(d->windowTitle(), QString::fromUtf8("行ジャンプ"));
        QCOMPARE(d->findChild<QLabel *>("lblPrompt")->text(), QString::fromUtf8("指定行"));
        auto *edit = d->findChild<TvnNumEdit *>("edtValue");
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString("1000"));
        QCOMPARE(edit->selectedText(), QString("1000"));
        QVERIFY(d->findChildren<QCheckBox *>().isEmpty());
        auto *ok = d->findChild<QPushButton *>("btnOk");
        auto *cancel = d->findChild<QPushButton *>("btnCancel");
        QCOMPARE(ok->y(), bottom(edit) + 16);
        QCOMPARE(cancel->y(), ok->y());
        QVERIFY(ok->isDefault());
        QCOMPARE(ok->text(), QString("OK"));
        QCOMPARE(cancel->text(), QString::fromUtf8("キャンセル"));
        const QSize ave = GetAveCharSize(d->fontMetrics());
        QCOMPARE(d->width(), MulDiv(180, ave.width(), 4));
        QCOMPARE(d->height(), bottom(cancel) + 13);
        QCOMPARE(ok->x(), MulDiv(38, ave.width(), 4));
        QCOMPARE(cancel->x(), MulDiv(92, ave.width(), 4));
        QCOMPARE(edit->width(), MulDiv(164, ave.width(), 4));
        QTest::keyClicks(edit, "25");
        checked = true;
        click(d, "btnOk");
    });
    QVERIFY(InputQueryEx(QString::fromUtf8("行ジャンプ"), QString::fromUtf8("指定行"), value, {},
                         true));
    QVERIFY(checked);
    QCOMPARE(value, QString("25"));
}

void TestInputDialogs::queryWithOptions()
{
    QString value = "EMP";
    bool first = true;
    bool second = false;
    bool checked = false;
    whenModal([&](QDialog *d) {
        auto *edit = d->findChild<QLineEdit *>("edtValue");
        QVERIFY(!qobject_cast<TvnNumEdit *>(edit));
        auto *c0 = d->findChild<QCheckBox *>("Check0");
        auto *c1 = d->findChild<QCheckBox *>("Check1");
        QVERIFY(c0 && c1);
        QCOMPARE(c0->text(), QString::fromUtf8("データもコピー"));
        QVERIFY(c0->isChecked());
        QVERIFY(!c1->isChecked());
        QCOMPARE(c0->y(), bottom(edit) + 2);
        QCOMPARE(c1->y(), bottom(c0));
        QCOMPARE(c0->x(), edit->x());
        QCOMPARE(c0->width(), d->width());
        QCOMPARE(d->findChild<QPushButton *>("btnOk")->y(), bottom(c1) + 5);
        edit->setText("EMP_COPY");
        c0->setChecked(false);
        c1->setChecked(true);
        checked = true;
        click(d, "btnOk");
    });
    QVERIFY(InputQueryEx("copy", QString::fromUtf8("新規オブジェクト名"), value,
                         {{QString::fromUtf8("データもコピー"), &first}, {"grants", &second}}));
    QVERIFY(checked);
    QCOMPARE(value, QString("EMP_COPY"));
    QVERIFY(!first);
    QVERIFY(second);
}

void TestInputDialogs::cancelLeavesEverything()
{
    QString value = "10";
    bool option = true;
    whenModal([&](QDialog *d) {
        d->findChild<QLineEdit *>("edtValue")->setText("99");
        d->findChild<QCheckBox *>("Check0")->setChecked(false);
        click(d, "btnCancel");
    });
    QVERIFY(!InputQueryEx("c", QString::fromUtf8("レコード件数"), value, {{"x", &option}}, true));
    QCOMPARE(value, QString("10"));
    QVERIFY(option);
}

void TestInputDialogs::escapeCancels()
{
    QString value = "a";
    whenModal([&](QDialog *d) {
        auto *edit = d->findChild<QLineEdit *>("edtValue");
        edit->setText("b");
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    QVERIFY(!InputQueryEx("c", "p", value));
    QCOMPARE(value, QString("a"));
}

// OK is the default button: one Enter in the value box closes the dialog
// with the typed value, for the number box as for the text box.
void TestInputDialogs::enterPressesOk_data()
{
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("typed");
    QTest::newRow("line jump, Return") << true << int(Qt::Key_Return) << "120";
    QTest::newRow("record count, keypad Enter") << true << int(Qt::Key_Enter) << "500";
    QTest::newRow("text, Return") << false << int(Qt::Key_Return) << "EMP_COPY";
}

void TestInputDialogs::enterPressesOk()
{
    QFETCH(bool, numeric);
    QFETCH(int, key);
    QFETCH(QString, typed);
    QString value = "1";
    bool closedByEnter = false;
    whenModal([&](QDialog *d) {
        auto *edit = d->findChild<QLineEdit *>("edtValue");
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, typed);
        const auto modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        QTest::keyClick(edit, Qt::Key(key), modifiers);
        closedByEnter = !d->isVisible() && d->result() == QDialog::Accepted;
    });
    QVERIFY(InputQueryEx("c", "p", value, {}, numeric));
    QVERIFY(closedByEnter);
    QCOMPARE(value, typed);
}

void TestInputDialogs::numericRefusesTenthDigit()
{
    QString value;
    whenModal([&](QDialog *d) {
        auto *edit = d->findChild<QLineEdit *>("edtValue");
        QTest::keyClicks(edit, "12a3456789012");
        click(d, "btnOk");
    });
    QVERIFY(InputQueryEx("c", "p", value, {}, true));
    QCOMPARE(value, QString("123456789"));
}

void TestInputDialogs::textTakes255Characters()
{
    QString value;
    whenModal([&](QDialog *d) {
        auto *edit = d->findChild<QLineEdit *>("edtValue");
        edit->insert(QString(300, u'x'));
        click(d, "btnOk");
    });
    QVERIFY(InputQueryEx("c", "p", value));
    QCOMPARE(value, QString(255, u'x'));
}

void TestInputDialogs::comboChoosesEntry_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("choose"); // -2: leave as shown
    QTest::addColumn<int>("result");
    QTest::newRow("third entry shown") << 2 << 2 << -2 << 2;
    QTest::newRow("another chosen") << 2 << 2 << 0 << 0;
    QTest::newRow("outside the list") << 5 << -1 << -2 << -1;
    QTest::newRow("none") << -1 << -1 << 1 << 1;
}

void TestInputDialogs::comboChoosesEntry()
{
    QFETCH(int, initial);
    QFETCH(int, shown);
    QFETCH(int, choose);
    QFETCH(int, result);
    whenModal([&](QDialog *d) {
        auto *combo = d->findChild<QComboBox *>("cmbValue");
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->currentIndex(), shown);
        QCOMPARE(d->findChild<QPushButton *>("btnOk")->y(), bottom(combo) + 16);
        if (choose != -2)
            combo->setCurrentIndex(choose);
        click(d, "btnOk");
    });
    QCOMPARE(InputComboQuery("STATSPACK", "level", initial, {"0", "5", "6", "7"}), result);
}

void TestInputDialogs::comboCancel()
{
    whenModal([&](QDialog *d) {
        d->findChild<QComboBox *>("cmbValue")->setCurrentIndex(3);
        click(d, "btnCancel");
    });
    QCOMPARE(InputComboQuery("c", "p", 1, {"a", "b", "c", "d"}), -1);
}

// A password box shows none of what is typed and gives it back whole; a
// long prompt of several lines stands wrapped above it, the box and the
// buttons below the prompt.
void TestInputDialogs::passwordShowsNothingOfWhatIsTyped()
{
    const QString prompt = QString::fromUtf8(
        "DATABASE LINK SYSTEMX.KLP の変更を続けるには、次の文のパスワードが必要です（パスワードを安全に保存できなかった"
        "ため、記録にありません）。\nCREATE DATABASE LINK KLP\nCONNECT TO HR IDENTIFIED BY ********\n"
        "パスワードを入力して下さい。");
    for (const bool accept : {true, false}) {
        QString value;
        whenModal([&](QDialog *d) {
            auto *edit = d->findChild<QLineEdit *>("edtValue");
            QVERIFY(edit);
            QCOMPARE(edit->echoMode(), QLineEdit::Password);
            // The box the dialog gives the focus to; whether the window is
            // active yet is the window system's timing, not the dialog's.
            QCOMPARE(d->focusWidget(), edit);
            auto *label = d->findChild<QLabel *>("lblPrompt");
            QCOMPARE(label->text(), prompt);
            QVERIFY(label->height() >= label->heightForWidth(label->width()));
            QVERIFY(edit->y() > bottom(label));
            QVERIFY(d->findChild<QPushButton *>("btnOk")->y() > bottom(edit));
            QTest::keyClicks(edit, "Pw \"x");
            if (accept) {
                const QString path = QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_inputdlg_password.png");
                if (d->grab().save(path))
                    qInfo("picture written to %s", qPrintable(path));
            }
            click(d, accept ? "btnOk" : "btnCancel");
        });
        QCOMPARE(InputPasswordQuery(QString::fromUtf8("パスワードの入力"), prompt, value), accept);
        QCOMPARE(value, accept ? QString("Pw \"x") : QString());
    }
}

QTEST_MAIN(TestInputDialogs)
// The window the dialog belongs to deleted while it is up takes the dialog
// with it: a cancel, with nothing of the caller's touched.
void TestInputDialogs::windowDeletedUnderTheDialogCancels_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("text") << 0;
    QTest::newRow("password") << 1;
    QTest::newRow("choice") << 2;
}

void TestInputDialogs::windowDeletedUnderTheDialogCancels()
{
    QFETCH(int, kind);
    OwnerUnderTheDialog under;
    QVERIFY(QTest::qWaitForWindowActive(under.owner));
    QString value = "kept";
    bool accepted = true;
    if (kind == 0)
        accepted = InputQueryEx("t", "p", value, {}, false);
    else if (kind == 1)
        accepted = InputPasswordQuery("t", "p", value);
    else
        accepted = InputComboQuery("t", "p", 0, {"a", "b"}) >= 0;
    QVERIFY(under.owned);
    QVERIFY(!under.watch);
    QVERIFY(!accepted);
    QCOMPARE(value, QString("kept"));
}

#include "tst_inputdlg.moc"
