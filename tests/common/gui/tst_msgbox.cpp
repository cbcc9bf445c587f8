// The real message dialog: buttons, icon, default button and tab order,
// check boxes under the text, clicks and Escape.

#include "common/vnmsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextLayout>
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
            // A failed check inside action must not leave the dialog open.
            QPointer<TvnMessageDialog> open = dialog;
            QTimer::singleShot(100, [open] {
                if (open && open->isVisible())
                    open->reject();
            });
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
        // Names only: the dialog is gone when the routine returns.
        QStringList chain;
        QString focus;
        whileShown(
            [&] {
                return ShowCheckMessageBox(u"t"_qs, MB_YESNOCANCEL | MB_DEFBUTTON2,
                                           {{u"a"_qs, &a}});
            },
            [&](TvnMessageDialog *d) {
                if (d->focusWidget())
                    focus = d->focusWidget()->objectName();
                QWidget *w = d->button(IDNO);
                for (int i = 0; i < 4; ++i) {
                    chain << w->objectName();
                    do
                        w = w->nextInFocusChain();
                    while (!(w->focusPolicy() & Qt::TabFocus) || w == d);
                }
                chain << w->objectName(); // back at the start
                d->button(IDCANCEL)->click();
            });
        QCOMPARE(chain, (QStringList{u"No"_qs, u"Cancel"_qs, u"Check0"_qs, u"Yes"_qs, u"No"_qs}));
        QCOMPARE(focus, u"No"_qs);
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

    void longTextStaysOnScreen()
    {
        const QString text = QString(u"SELECT * FROM EMP WHERE ENAME = 'X' AND "_qs).repeated(60);
        QRect frame;
        QRect screen;
        int needed = -1;
        int height = 0;
        whileShown([&] { return ShowMessageBox(text, MB_OK | MB_ICONHAND); },
                   [&](TvnMessageDialog *d) {
                       frame = d->geometry();
                       screen = d->screen()->availableGeometry();
                       auto *message = d->findChild<QLabel *>(u"Message"_qs);
                       needed = QFontMetrics(message->font())
                                    .boundingRect(QRect(0, 0, message->width(), 100000),
                                                  Qt::TextWordWrap, text)
                                    .height();
                       height = message->height();
                       d->button(IDOK)->click();
                   });
        // the whole text is shown, wrapped
        QVERIFY(needed > 0);
        QVERIFY(needed <= height);
        QVERIFY(frame.isValid());
        QVERIFY2(frame.width() <= screen.width(), qPrintable(QString::number(frame.width())));
        QVERIFY(screen.contains(frame.center()));
    }

    void shortTextKeepsToOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("logon error")
            << u"ORA-01017: invalid username/password; logon denied"_qs;
        QTest::newRow("japanese") << u"オブジェクトが削除されました。"_qs;
        QTest::newRow("two lines") << u"ORA-00942: table or view does not exist\n"
                                      "SELECT * FROM EMPX"_qs;
    }

    void shortTextKeepsToOneLine()
    {
        QFETCH(QString, text);
        int height = 0;
        int lineSpacing = 0;
        QString shown;
        whileShown([&] { return ShowMessageBox(text, MB_OK | MB_ICONHAND); },
                   [&](TvnMessageDialog *d) {
                       auto *message = d->findChild<QLabel *>(u"Message"_qs);
                       height = message->height();
                       lineSpacing = QFontMetrics(message->font()).lineSpacing();
                       shown = message->text();
                       const QString path =
                           QString::fromUtf8(TEST_BINARY_DIR) + QStringLiteral("/tst_msgbox_") +
                           QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') +
                           u".png"_qs;
                       if (d->grab().save(path))
                           qInfo("message box written to %s", qPrintable(path));
                       d->button(IDOK)->click();
                   });
        // Each line of the text on a line of its own, as written.
        QCOMPARE(shown, text);
        const int lines = int(text.count(u'\n')) + 1;
        QVERIFY2(height < (lines + 1) * lineSpacing,
                 qPrintable(QString::number(height) + u" for a line of "_qs +
                            QString::number(lineSpacing)));
    }

    void longJapaneseWrapsBetweenPhrases()
    {
        const QString text = u"オブジェクトが削除されました。"_qs.repeated(30);
        QString shown;
        int width = 0;
        QFont font;
        whileShown([&] { return ShowMessageBox(text, MB_OK | MB_ICONINFORMATION); },
                   [&](TvnMessageDialog *d) {
                       auto *message = d->findChild<QLabel *>(u"Message"_qs);
                       shown = message->text();
                       width = message->contentsRect().width();
                       font = message->font();
                       d->button(IDOK)->click();
                   });
        // Laid out as the label lays it out: every line starts a phrase.
        QTextLayout layout(shown, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QList<int> starts;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            starts << line.textStart();
        }
        layout.endLayout();
        QVERIFY(starts.size() > 2);
        for (int start : starts.mid(1)) {
            const QString head = shown.mid(start, 2);
            QVERIFY2(head == u"オ\u2060"_qs || head == u"削\u2060"_qs,
                     qPrintable(shown.mid(start - 3, 6)));
        }
    }

    // The message's window deleted while the message is up takes the
    // message with it; the answer is the one of a message closed without a
    // button.
    void windowDeletedUnderTheMessageGivesTheCloseResult_data()
    {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<int>("answer");
        QTest::newRow("ok cancel") << MB_OKCANCEL << IDCANCEL;
        QTest::newRow("yes no") << MB_YESNO << IDNO;
        QTest::newRow("ok") << MB_OK << IDOK;
    }
    void windowDeletedUnderTheMessageGivesTheCloseResult()
    {
        QFETCH(unsigned, flags);
        QFETCH(int, answer);
        auto *owner = new QWidget;
        owner->show();
        QApplication::setActiveWindow(owner);
        QVERIFY(QTest::qWaitForWindowActive(owner));
        QPointer<QWidget> watch = owner;
        bool owned = false;
        const int result = whileShown([flags] { return ShowMessageBox(u"t"_qs, flags); },
                                      [&](TvnMessageDialog *d) {
                                          owned = d->parentWidget() == owner;
                                          owner->deleteLater();
                                      });
        QVERIFY(owned);
        QVERIFY(!watch);
        QCOMPARE(result, answer);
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
