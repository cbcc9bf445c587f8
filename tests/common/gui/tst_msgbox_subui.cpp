// The widget helpers beside the message boxes: size edits, the focused
// control's pending edit and the Escape poll.

#include "common/vnsubui.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>
#include <QtTest>

using namespace vn;

namespace
{

class PendingEdit : public QLineEdit, public ExitHandling
{
public:
    using QLineEdit::QLineEdit;
    int exits = 0;
    void exitActiveControl() override { ++exits; }
};

// An active window with a line edit in focus and an F5 shortcut that counts.
struct ShortcutWindow : QWidget {
    QLineEdit *edit = new QLineEdit(this);
    int fired = 0;
    ShortcutWindow()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(edit);
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_F5), this);
        connect(shortcut, &QShortcut::activated, this, [this] { ++fired; });
        show();
        QApplication::setActiveWindow(this);
        edit->setFocus();
    }
};

} // namespace

class TestSubUi : public QObject
{
    Q_OBJECT

private slots:
    void showSizeWithUnit_data()
    {
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("unitIndex");
        // items: MB, KB, B
        QTest::newRow("2 MB") << u"2097152"_qs << u"2"_qs << 0;
        QTest::newRow("3 KB") << u"3072"_qs << u"3"_qs << 1;
        QTest::newRow("1000 B") << u"1000"_qs << u"1000"_qs << 2;
        QTest::newRow("0 MB") << u"0"_qs << u"0"_qs << 0;
        QTest::newRow("blank") << u"  "_qs << QString() << -1;
        QTest::newRow("empty") << QString() << QString() << -1;
    }

    void showSizeWithUnit()
    {
        QFETCH(QString, count);
        QFETCH(QString, number);
        QFETCH(int, unitIndex);
        QLineEdit edit(u"old"_qs);
        QComboBox combo;
        combo.addItems({u"MB"_qs, u"KB"_qs, u"B"_qs});
        combo.setCurrentIndex(1);
        ShowSizeWithUnit(count, &edit, &combo);
        QCOMPARE(edit.text(), number);
        QCOMPARE(combo.currentIndex(), unitIndex);
    }

    void exitActiveControlRunsFocusOutOrHandler()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *plain = new QLineEdit(&window);
        auto *pending = new PendingEdit(&window);
        layout->addWidget(plain);
        layout->addWidget(pending);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // No focus: nothing happens.
        plain->clearFocus();
        pending->clearFocus();
        ExitActiveControl();
        QCOMPARE(pending->exits, 0);

        plain->setFocus();
        QTRY_VERIFY(plain->hasFocus());
        int finished = 0;
        connect(plain, &QLineEdit::editingFinished, this, [&finished] { ++finished; });
        QTest::keyClicks(plain, u"abc"_qs);
        ExitActiveControl();
        QCOMPARE(finished, 1);
        QVERIFY(plain->hasFocus());

        pending->setFocus();
        QTRY_VERIFY(pending->hasFocus());
        ExitActiveControl();
        QCOMPARE(pending->exits, 1);
        QVERIFY(pending->hasFocus());
    }

    void escapePressedSeesEscapeInActiveWindow()
    {
        QCOMPARE(EscapePressed(), false); // no active window

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *edit = new QLineEdit(&window);
        auto *button = new QPushButton(u"go"_qs, &window);
        layout->addWidget(edit);
        layout->addWidget(button);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();

        QCOMPARE(EscapePressed(), false);

        // Other input is held back and does not count.
        QCoreApplication::postEvent(
            edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, u"a"_qs));
        int clicks = 0;
        connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        QCOMPARE(EscapePressed(), false);
        QCOMPARE(edit->text(), QString());

        QCoreApplication::postEvent(
            edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCOMPARE(EscapePressed(), true);
        // reported once
        QCOMPARE(EscapePressed(), false);

        // A long loop stops at the Escape.
        int done = 0;
        for (int i = 0; i < 100; ++i) {
            if (i == 40)
                QCoreApplication::postEvent(
                    button, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            if (EscapePressed())
                break;
            ++done;
        }
        QCOMPARE(done, 40);
        QCOMPARE(clicks, 0);
    }

    void escapePollKeepsShortcutsFromFiring()
    {
        ShortcutWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit *edit = w.edit;
        const int &fired = w.fired;

        // Outside a poll the shortcut works.
        QTest::keyClick(edit, Qt::Key_F5);
        QCOMPARE(fired, 1);

        // Keys typed while a loop polls: the shortcut stays quiet.
        QMetaObject::invokeMethod(
            edit, [edit] { QTest::keyClick(edit, Qt::Key_F5); }, Qt::QueuedConnection);
        QCOMPARE(EscapePressed(), false);
        QCOMPARE(fired, 1);

        QMetaObject::invokeMethod(
            edit, [edit] { QTest::keyClick(edit, Qt::Key_Escape); }, Qt::QueuedConnection);
        QCOMPARE(EscapePressed(), true);
    }

    // The window system hands a key to the top-level window, which passes it
    // to its focus widget: the poll sees an Escape there, and holds every
    // other key and its shortcut back.
    void escapePressedSeesTheKeysOfTheWindowSystem()
    {
        ShortcutWindow w;
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QLineEdit *edit = w.edit;
        const int &fired = w.fired;
        QWindow *handle = w.windowHandle();
        const struct {
            Qt::Key key;
            bool escape;
        } keys[] = {{Qt::Key_A, false}, {Qt::Key_F5, false}, {Qt::Key_Escape, true}};
        for (const auto &k : keys) {
            QMetaObject::invokeMethod(
                &w, [handle, key = k.key] { QTest::keyClick(handle, key); },
                Qt::QueuedConnection);
            QCOMPARE(EscapePressed(), k.escape);
        }
        QCOMPARE(edit->text(), QString());
        QCOMPARE(fired, 0);
        // Outside a poll the same keys arrive.
        QTest::keyClick(handle, Qt::Key_A);
        QTest::keyClick(handle, Qt::Key_F5);
        QCOMPARE(edit->text(), u"a"_qs);
        QCOMPARE(fired, 1);
    }
};

QTEST_MAIN(TestSubUi)
#include "tst_msgbox_subui.moc"
