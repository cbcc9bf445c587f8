// The real message dialog: buttons, icon, default button and tab order,
// check boxes under the text, clicks and Escape.

#include "common/vnmsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace vn;

namespace
{

// Runs action on the modal dialog once it shows, while fn runs the routine.
int whileShown(const std::function<int()> &fn,
               const std::function<void(TvnMessageDialog *)> &action)
{
    bool acted = false;
    std::function<void()> poll;
    poll = [&] {
        auto *dialog = qobject_cast<TvnMessageDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible()) {
            acted = true;
            action(dialog);
            return;
        }
        QTimer::singleShot(10, poll);
    };
    QTimer::singleShot(0, poll);
    const int result = fn();
    if (!acted)
        qWarning("the dialog never showed");
    return result;
}

QStringList buttonNamesInRow(TvnMessageDialog *dialog)
{
    QList<QPushButton *> buttons = dialog->findChildren<QPushButton *>();
    std::sort(buttons.begin(), buttons.end(),
              [](QPushButton *a, QPushButton *b) { return a->x() < b->x(); });
    QStringList names;
    for (QPushButton *b : buttons)
        names << b->objectName();
    return names;
}

QImage iconImage(QStyle::StandardPixmap which, QWidget *w)
{
    const int size = w->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, w);
    return w->style()->standardIcon(which, nullptr, w).pixmap(size, size).toImage();
}

} // namespace

class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setApplicationDisplayName(u"Varnolt for Oracle"_qs); }

    // The icon comparisons below only mean something when the four icons differ.
    void iconsAreDistinct()
    {
        QWidget w;
        const QList<QImage> images = {iconImage(QStyle::SP_MessageBoxInformation, &w),
                                      iconImage(QStyle::SP_MessageBoxWarning, &w),
                                      iconImage(QStyle::SP_MessageBoxCritical, &w),
                                      iconImage(QStyle::SP_MessageBoxQuestion, &w)};
        for (qsizetype i = 0; i < images.size(); ++i) {
            QVERIFY(!images[i].isNull());
            for (qsizetype j = i + 1; j < images.size(); ++j)
                QVERIFY(images[i] != images[j]);
        }
    }

    void buttonsAndIcon_data()
    {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("defaultButton");
        QTest::newRow("ok") << MB_OK << QStringList{u"OK"_qs}
                            << int(QStyle::SP_MessageBoxInformation) << u"OK"_qs;
        QTest::newRow("okcancel warning")
            << (MB_OKCANCEL | MB_ICONEXCLAMATION) << QStringList{u"OK"_qs, u"Cancel"_qs}
            << int(QStyle::SP_MessageBoxWarning) << u"OK"_qs;
        QTest::newRow("abort retry ignore error")
            << (MB_ABORTRETRYIGNORE | MB_ICONHAND)
            << QStringList{u"Abort"_qs, u"Retry"_qs, u"Ignore"_qs}
            << int(QStyle::SP_MessageBoxCritical) << u"Abort"_qs;
        QTest::newRow("yes no cancel, second default")
            << (MB_YESNOCANCEL | MB_DEFBUTTON2) << QStringList{u"Yes"_qs, u"No"_qs, u"Cancel"_qs}
            << int(QStyle::SP_MessageBoxInformation) << u"No"_qs;
        QTest::newRow("yes no question")
            << (MB_YESNO | MB_ICONQUESTION) << QStringList{u"Yes"_qs, u"No"_qs}
            << int(QStyle::SP_MessageBoxQuestion) << u"Yes"_qs;
        QTest::newRow("retry cancel asterisk")
            << (MB_RETRYCANCEL | MB_ICONASTERISK) << QStringList{u"Retry"_qs, u"Cancel"_qs}
            << int(QStyle::SP_MessageBoxInformation) << u"Retry"_qs;
    }

    void buttonsAndIcon()
    {
        QFETCH(unsigned, flags);
        QFETCH(QStringList, buttons);
        QFETCH(int, icon);
        QFETCH(QString, defaultButton);
        QStringList seenButtons;
        QString seenDefault;
        QString title;
        QString text;
        bool iconMatches = false;
        int checkCount = -1;
        const int result =
            whileShown([&] { return ShowMessageBox(u"本文"_qs, flags); },
                       [&](TvnMessageDialog *d) {
                           seenButtons = buttonNamesInRow(d);
                           for (QPushButton *b : d->findChildren<QPushButton *>())
                               if (b->isDefault())
                                   seenDefault = b->objectName();
                           title = d->windowTitle();
                           text = d->findChild<QLabel *>(u"Message"_qs)->text();
                           iconMatches = d->findChild<QLabel *>(u"Image"_qs)->pixmap().toImage() ==
                                         iconImage(QStyle::StandardPixmap(icon), d);
                           checkCount = int(d->findChildren<QCheckBox *>().size());
                           d->findChild<QPushButton *>(buttons.last())->click();
                       });
        QCOMPARE(seenButtons, buttons);
        QCOMPARE(seenDefault, defaultButton);
        QCOMPARE(title, u"Varnolt for Oracle"_qs);
        QCOMPARE(text, u"本文"_qs);
        QVERIFY(iconMatches);
        QCOMPARE(checkCount, 0);
        // the last button's id comes back
        QCOMPARE(result, MessageBoxButtons(flags).back());
    }

    void defaultButtonLeadsTabOrder()
    {
        bool a = false;
        QList<QWidget *> chain;
        QWidget *focus = nullptr;
        whileShown(
            [&] {
                return ShowCheckMessageBox(u"t"_qs, MB_YESNOCANCEL | MB_DEFBUTTON2,
                                           {{u"a"_qs, &a}});
            },
            [&](TvnMessageDialog *d) {
                focus = d->focusWidget();
                QWidget *w = d->button(IDNO);
                for (int i = 0; i < 4; ++i) {
                    chain << w;
                    do
                        w = w->nextInFocusChain();
                    while (!(w->focusPolicy() & Qt::TabFocus) || w == d);
                }
                chain << w; // back at the start
                d->button(IDCANCEL)->click();
            });
        QCOMPARE(chain.size(), 5);
        QCOMPARE(chain[0]->objectName(), u"No"_qs);
        QCOMPARE(chain[1]->objectName(), u"Cancel"_qs);
        QCOMPARE(chain[2]->objectName(), u"Check0"_qs);
        QCOMPARE(chain[3]->objectName(), u"Yes"_qs);
        QCOMPARE(chain[4]->objectName(), u"No"_qs);
        QVERIFY(focus);
        QCOMPARE(focus->objectName(), u"No"_qs);
    }

    void checkBoxesUnderTextAndWrittenBack()
    {
        bool errStop = true;
        bool compDel = false;
        QStringList captions;
        QList<bool> initial;
        bool order = false;
        const int result = whileShown(
            [&] {
                return ShowCheckMessageBox(
                    u"スクリプトを実行しますか？"_qs, MB_YESNO | MB_ICONQUESTION,
                    {{u"エラーで停止"_qs, &errStop}, {u"コンパイルエラーを削除"_qs, &compDel}});
            },
            [&](TvnMessageDialog *d) {
                auto *message = d->findChild<QLabel *>(u"Message"_qs);
                auto *c0 = d->findChild<QCheckBox *>(u"Check0"_qs);
                auto *c1 = d->findChild<QCheckBox *>(u"Check1"_qs);
                QVERIFY(message && c0 && c1);
                captions << c0->text() << c1->text();
                initial << c0->isChecked() << c1->isChecked();
                order = message->geometry().bottom() <= c0->geometry().top() &&
                        c0->geometry().bottom() <= c1->geometry().top() &&
                        c1->geometry().bottom() <= d->button(IDNO)->geometry().top();
                QTest::mouseClick(c0, Qt::LeftButton, {}, QPoint(5, c0->height() / 2));
                QTest::mouseClick(c1, Qt::LeftButton, {}, QPoint(5, c1->height() / 2));
                QTest::mouseClick(d->button(IDNO), Qt::LeftButton);
            });
        QCOMPARE(captions, (QStringList{u"エラーで停止"_qs, u"コンパイルエラーを削除"_qs}));
        QCOMPARE(initial, (QList<bool>{true, false}));
        QVERIFY(order);
        QCOMPARE(result, IDNO);
        QCOMPARE(errStop, false);
        QCOMPARE(compDel, true);
    }

    void escapeGivesCloseResultAndStillWritesBack_data()
    {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<int>("expected");
        QTest::newRow("ok") << MB_OK << IDOK;
        QTest::newRow("okcancel") << MB_OKCANCEL << IDCANCEL;
        QTest::newRow("yesno") << MB_YESNO << IDNO;
        QTest::newRow("yesnocancel") << MB_YESNOCANCEL << IDCANCEL;
        QTest::newRow("abortretryignore") << MB_ABORTRETRYIGNORE << IDABORT;
    }

    void escapeGivesCloseResultAndStillWritesBack()
    {
        QFETCH(unsigned, flags);
        QFETCH(int, expected);
        bool option = false;
        const int result = whileShown(
            [&] {
                return ShowCheckMessageBox(u"t"_qs, flags, {{u"o"_qs, &option}});
            },
            [&](TvnMessageDialog *d) {
                d->findChild<QCheckBox *>(u"Check0"_qs)->setChecked(true);
                QTest::keyClick(d, Qt::Key_Escape);
            });
        QCOMPARE(result, expected);
        QCOMPARE(option, true);
    }

    void enterPressesDefaultButton()
    {
        const int result =
            whileShown([&] { return ShowMessageBox(u"t"_qs, MB_YESNOCANCEL | MB_DEFBUTTON3); },
                       [&](TvnMessageDialog *d) { QTest::keyClick(d, Qt::Key_Return); });
        QCOMPARE(result, IDCANCEL);
    }

    void providerBypassesTheDialog()
    {
        ScopedMessageBoxAnswers answers([](const MessageBoxRequest &) {
            return MessageBoxAnswer{IDRETRY, {}};
        });
        QCOMPARE(ShowMessageBox(u"t"_qs, MB_RETRYCANCEL), IDRETRY);
        QVERIFY(QApplication::topLevelWidgets().isEmpty() || !QApplication::activeModalWidget());
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_msgbox.moc"
