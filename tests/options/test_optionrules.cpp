// The rules of the options dialog that need no window: which keys a
// shortcut may take, folder completion and the Oracle home check.
#include "options/foption.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace vn;

TEST(ShortcutKeys, WhichKeysCanBeAssigned)
{
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        const char *text; // nullptr: refused
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier,
                                shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    const Case cases[] = {
        {Qt::Key_A, none, nullptr},
        {Qt::Key_5, none, nullptr},
        {Qt::Key_A, ctrl, "Ctrl+A"},
        {Qt::Key_Z, shift | ctrl | alt, "Shift+Ctrl+Alt+Z"},
        {Qt::Key_7, alt, "Alt+7"},
        {Qt::Key_F1, none, "F1"},
        {Qt::Key_F10, shift, "Shift+F10"},
        {Qt::Key_F11, none, nullptr},
        {Qt::Key_F12, ctrl, nullptr},
        {Qt::Key_Left, ctrl, nullptr},
        {Qt::Key_Return, none, nullptr},
        {Qt::Key_Minus, ctrl, "Ctrl+-"},
        {Qt::Key_Comma, none, ","},
        {Qt::Key_Slash, ctrl, nullptr},
        {Qt::Key_A, Qt::KeypadModifier, nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<QString> got = AssignableShortcutText(c.key, c.mods);
        if (!c.text)
            EXPECT_FALSE(got) << c.key << " gave " << got.value_or(QString()).toStdString();
        else
            EXPECT_EQ(got.value_or(u"<refused>"_qs), QString::fromLatin1(c.text)) << c.key;
    }
}

TEST(ShortcutKeys, TheTextReadsBackAsTheSameShortcut)
{
    const std::optional<QString> text = AssignableShortcutText(Qt::Key_Q, Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_TRUE(text);
    EXPECT_EQ(QKeySequence(*text, QKeySequence::PortableText),
              QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Q));
}

TEST(FolderBoxes, CompletedWithOneSeparator)
{
    const std::pair<const char *, const char *> cases[] = {
        {"/tmp/out", "/tmp/out/"}, {" /tmp/out ", "/tmp/out/"}, {"/tmp/out/", "/tmp/out/"},
        {"", ""}, {"   ", ""}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CompleteFolder(QString::fromLatin1(in)), QString::fromLatin1(out)) << in;
}

TEST(OracleHome, RefusedWithoutTheClientLibrary)
{
    QTemporaryDir home;
    EXPECT_EQ(CheckOracleHome(home.path() + u"/nothing"_qs), u"指定されたフォルダが見つかりません。"_qs);
    EXPECT_EQ(CheckOracleHome(home.path()),
              u"libclntsh.soが見つかりません\n"_qs + home.path() + u"/lib/libclntsh.so"_qs);
    ASSERT_TRUE(QDir(home.path()).mkpath(u"lib"_qs));
    QFile lib(home.path() + u"/lib/libclntsh.so"_qs);
    ASSERT_TRUE(lib.open(QIODevice::WriteOnly));
    lib.close();
    EXPECT_EQ(CheckOracleHome(home.path() + u"/"_qs), QString());
    QTemporaryDir flat;
    QFile lib2(flat.path() + u"/libclntsh.so"_qs);
    ASSERT_TRUE(lib2.open(QIODevice::WriteOnly));
    lib2.close();
    EXPECT_EQ(CheckOracleHome(flat.path()), QString());
}

