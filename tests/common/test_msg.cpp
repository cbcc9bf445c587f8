// Message boxes with scripted answers: flags to buttons, icon and default
// button; results; check boxes written back whatever the button.

#include "common/vnmsg.h"
#include "common/vnmsg_p.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vn;

TEST(MessageBoxFlags, ButtonsIconAndDefault)
{
    struct Case {
        unsigned flags;
        std::vector<int> buttons;
        MessageKind kind;
        int defaultButton;
    };
    const Case cases[] = {
        {MB_OK, {IDOK}, MessageKind::Information, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, MessageKind::Information, IDOK},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, MessageKind::Information, IDABORT},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, MessageKind::Information, IDYES},
        {MB_YESNO, {IDYES, IDNO}, MessageKind::Information, IDYES},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, MessageKind::Information, IDRETRY},
        {MB_YESNO | MB_ICONQUESTION, {IDYES, IDNO}, MessageKind::Confirmation, IDYES},
        {36, {IDYES, IDNO}, MessageKind::Confirmation, IDYES},
        {MB_OK | MB_ICONEXCLAMATION, {IDOK}, MessageKind::Warning, IDOK},
        {MB_OK | MB_ICONHAND, {IDOK}, MessageKind::Error, IDOK},
        {MB_OK | MB_ICONASTERISK, {IDOK}, MessageKind::Information, IDOK},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL}, MessageKind::Information, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3,
         {IDYES, IDNO, IDCANCEL},
         MessageKind::Information,
         IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3 | MB_ICONHAND,
         {IDABORT, IDRETRY, IDIGNORE},
         MessageKind::Error,
         IDIGNORE},
        {MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONWARNING,
         {IDOK, IDCANCEL},
         MessageKind::Warning,
         IDCANCEL},
        // a default beyond the set falls back to the first button
        {MB_YESNO | MB_DEFBUTTON4, {IDYES, IDNO}, MessageKind::Information, IDYES},
        {MB_OK | MB_DEFBUTTON2, {IDOK}, MessageKind::Information, IDOK},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(MessageBoxButtons(c.flags), c.buttons) << c.flags;
        EXPECT_EQ(MessageBoxKind(c.flags), c.kind) << c.flags;
        EXPECT_EQ(MessageBoxDefaultButton(c.flags), c.defaultButton) << c.flags;
    }
    EXPECT_EQ(MessageBoxDefaultIndex(MB_DEFBUTTON4), 4);
    EXPECT_EQ(MessageBoxDefaultIndex(MB_DEFBUTTON3), 3);
    EXPECT_EQ(MessageBoxDefaultIndex(MB_DEFBUTTON2), 2);
    EXPECT_EQ(MessageBoxDefaultIndex(0), 1);
}

TEST(MessageBoxFlags, CloseResult)
{
    EXPECT_EQ(MessageBoxCloseResult(MB_OK), IDOK);
    EXPECT_EQ(MessageBoxCloseResult(MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxCloseResult(MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxCloseResult(MB_YESNO), IDNO);
    EXPECT_EQ(MessageBoxCloseResult(MB_ABORTRETRYIGNORE), IDABORT);
    EXPECT_EQ(MessageBoxCloseResult(MB_RETRYCANCEL), IDCANCEL);
}

TEST(MessageBox, ScriptedAnswersAreReturned)
{
    // Every button of every set comes back as its own id; anything else is 8.
    for (unsigned set = 0; set <= 5; ++set) {
        for (int id : MessageBoxButtons(set)) {
            ScopedMessageBoxAnswers answers([id](const MessageBoxRequest &) {
                return MessageBoxAnswer{id, {}};
            });
            EXPECT_EQ(ShowMessageBox(u"text"_qs, set), id) << set;
        }
    }
    for (int odd : {0, 9, -1, 100}) {
        ScopedMessageBoxAnswers answers([odd](const MessageBoxRequest &) {
            return MessageBoxAnswer{odd, {}};
        });
        EXPECT_EQ(ShowMessageBox(u"text"_qs, MB_OK), IDOTHER) << odd;
    }
}

TEST(MessageBox, ProviderSeesTextTitleAndFlags)
{
    QCoreApplication::setApplicationName(u"Varnolt for Oracle"_qs);
    MessageBoxRequest seen;
    ScopedMessageBoxAnswers answers([&seen](const MessageBoxRequest &r) {
        seen = r;
        return MessageBoxAnswer{IDNO, {}};
    });
    EXPECT_EQ(ShowMessageBox(u"オブジェクトを再コンパイルしますか？"_qs,
                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDNO);
    EXPECT_EQ(seen.text, u"オブジェクトを再コンパイルしますか？"_qs);
    EXPECT_EQ(seen.title, u"Varnolt for Oracle"_qs);
    EXPECT_EQ(seen.flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(seen.kind, MessageKind::Confirmation);
    EXPECT_EQ(seen.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(seen.defaultButton, IDNO);
    EXPECT_TRUE(seen.checkCaptions.isEmpty());
}

TEST(MessageBox, CheckBoxesWrittenBackWhateverTheButton)
{
    for (int button : {IDYES, IDNO, IDOTHER}) {
        bool errStop = true;
        bool compDel = false;
        MessageBoxRequest seen;
        ScopedMessageBoxAnswers answers([&seen, button](const MessageBoxRequest &r) {
            seen = r;
            return MessageBoxAnswer{button, {false, true}};
        });
        const int result = ShowCheckMessageBox(
            u"スクリプトを実行しますか？"_qs, MB_YESNO | MB_ICONQUESTION,
            {{u"エラーで停止"_qs, &errStop}, {u"コンパイルエラーを削除"_qs, &compDel}});
        EXPECT_EQ(result, button);
        EXPECT_EQ(seen.checkCaptions,
                  (QStringList{u"エラーで停止"_qs, u"コンパイルエラーを削除"_qs}));
        EXPECT_EQ(seen.checkStates, (std::vector<bool>{true, false}));
        EXPECT_FALSE(errStop) << button;
        EXPECT_TRUE(compDel) << button;
    }
}

TEST(MessageBox, UnansweredCheckBoxesKeepTheirStates)
{
    bool a = true;
    bool b = false;
    bool c = true;
    ScopedMessageBoxAnswers answers([](const MessageBoxRequest &) {
        return MessageBoxAnswer{IDOK, {false}};
    });
    EXPECT_EQ(ShowCheckMessageBox(u"t"_qs, MB_OK, {{u"a"_qs, &a}, {u"b"_qs, &b}, {u"c"_qs, &c}}),
              IDOK);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(c);
}

TEST(MessageBox, ScopedProviderIsRemoved)
{
    MessageBoxAnswerProvider outer = [](const MessageBoxRequest &) {
        return MessageBoxAnswer{IDCANCEL, {}};
    };
    MessageBoxAnswerProvider before = SetMessageBoxAnswerProvider(outer);
    {
        ScopedMessageBoxAnswers inner([](const MessageBoxRequest &) {
            return MessageBoxAnswer{IDOK, {}};
        });
        EXPECT_EQ(ShowMessageBox(u"t"_qs, MB_OKCANCEL), IDOK);
    }
    EXPECT_EQ(ShowMessageBox(u"t"_qs, MB_OKCANCEL), IDCANCEL);
    SetMessageBoxAnswerProvider(before);
}

TEST(MessageBox, FmtFormatsBeforeShowing)
{
    QString seen;
    ScopedMessageBoxAnswers answers([&seen](const MessageBoxRequest &r) {
        seen = r.text;
        return MessageBoxAnswer{IDOK, {}};
    });
    EXPECT_EQ(
        ShowMessageBoxFmt(u"%sを入力して下さい。"_qs, {u"ユーザー名"_qs}, MB_OK | MB_ICONWARNING),
        IDOK);
    EXPECT_EQ(seen, u"ユーザー名を入力して下さい。"_qs);
}

TEST(MessageBox, FormatMessageText)
{
    struct Case {
        QString format;
        QVariantList args;
        QString expected;
    };
    const Case cases[] = {
        {u"%d件 %s"_qs, {12, u"完了"_qs}, u"12件 完了"_qs},
        {u"100%%"_qs, {}, u"100%"_qs},
        {u"[%5d][%-5s][%.3d]"_qs, {42, u"ab"_qs, 7}, u"[   42][ab   ][007]"_qs},
        {u"%.2f %x %u"_qs, {3.14159, 255, 7}, u"3.14 FF 7"_qs},
        {u"%1:s %0:s %s"_qs, {u"a"_qs, u"b"_qs}, u"b a b"_qs},
        {u"%d"_qs, {-5}, u"-5"_qs},
        {u"%.2s"_qs, {u"abc"_qs}, u"ab"_qs},
        {u"no placeholders"_qs, {1}, u"no placeholders"_qs},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatMessageText(c.format, c.args), c.expected) << c.format.toStdString();

    EXPECT_THROW(FormatMessageText(u"%s %s"_qs, {u"a"_qs}), std::invalid_argument);
    EXPECT_THROW(FormatMessageText(u"%d"_qs, {u"x"_qs}), std::invalid_argument);
    EXPECT_THROW(FormatMessageText(u"%q"_qs, {1}), std::invalid_argument);
    EXPECT_THROW(FormatMessageText(u"50%"_qs, {}), std::invalid_argument);
}

TEST(MessageBox, WithoutProviderOrApplicationThrows)
{
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    bool option = false;
    EXPECT_THROW(ShowMessageBox(u"t"_qs, MB_OK), std::logic_error);
    EXPECT_THROW(ShowCheckMessageBox(u"t"_qs, MB_OK, {{u"o"_qs, &option}}), std::logic_error);
    EXPECT_FALSE(option);
}

TEST(MessageText, JapanesePhrasesHeldTogether)
{
    // "+" marks a word joiner: no line break there.
    struct Case {
        const char *line;
        const char *joined;
    };
    const Case cases[] = {
        // A katakana word and a kanji word each stay whole; the break falls
        // after the particle.
        {"オブジェクトが削除されました。", "オ+ブ+ジ+ェ+ク+ト+が削+除+さ+れ+ま+し+た。"},
        {"データベースに接続できません", "デ+ー+タ+ベ+ー+ス+に接+続+で+き+ま+せ+ん"},
        // Latin names, digits and punctuation keep Qt's own rules.
        {"表SCOTT.EMPを削除します", "表SCOTT.EMPを削+除+し+ま+す"},
        {"はい、いいえ", "は+い、い+い+え"},
        {"ORA-01017: invalid username/password; logon denied",
         "ORA-01017: invalid username/password; logon denied"},
        {"", ""},
    };
    for (const Case &c : cases) {
        QString got = KeepJapanesePhrasesTogether(QString::fromUtf8(c.line));
        got.replace(QChar(0x2060), u'+');
        EXPECT_EQ(got.toStdString(), c.joined) << c.line;
    }
}
