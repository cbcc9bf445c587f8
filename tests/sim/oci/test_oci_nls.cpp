// The globalization calls a loader converts a data file's text with:
// character set ids by Oracle's names, and a text from one set into another
// whole, with the replacement character for what cannot be converted; the
// UTF-16 sets convert but no environment speaks them.
#include "ocitest.h"

#include <string>

namespace {

class OciNls : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(OCIEnvNlsCreate(&env_, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                                  OCI_AL32UTF8_ID, OCI_AL32UTF8_ID),
                  OCI_SUCCESS);
        ASSERT_EQ(OCIHandleAlloc(env_, reinterpret_cast<void **>(&err_), OCI_HTYPE_ERROR, 0, nullptr),
                  OCI_SUCCESS);
    }
    void TearDown() override { OCIHandleFree(env_, OCI_HTYPE_ENV); }

    ub2 id(const char *name) { return OCINlsCharSetNameToId(env_, reinterpret_cast<const OraText *>(name)); }

    // The text converted, or "(error <code>)".
    std::string convert(const std::string &text, ub2 from, ub2 to, size_t room = 4096)
    {
        std::string out(room, '\0');
        size_t size = 0;
        const sword rc = OCINlsCharSetConvert(env_, err_, to, out.data(), out.size(), from, text.data(),
                                              text.size(), &size);
        if (rc != OCI_SUCCESS)
            return "(error " + std::to_string(ocitest::firstCode(err_)) + ")";
        out.resize(size);
        return out;
    }

    OCIEnv *env_ = nullptr;
    OCIError *err_ = nullptr;
};

TEST_F(OciNls, NamesAndIdsOfTheSets)
{
    const struct {
        const char *name;
        ub2 id;
    } sets[] = {{"US7ASCII", 1},   {"WE8MSWIN1252", 178}, {"JA16EUC", 830},   {"JA16SJIS", 832},
                {"ja16sjis", 832}, {"UTF8", 871},         {"AL32UTF8", 873},  {"UTF16", OCI_UTF16ID},
                {"AL16UTF16", OCI_AL16UTF16_ID},          {"SHIFT_JIS", 0},   {"UTF-8", 0},
                {"", 0}};
    for (const auto &s : sets)
        EXPECT_EQ(id(s.name), s.id) << s.name;
    OraText name[32] = {};
    EXPECT_EQ(OCINlsCharSetIdToName(env_, name, sizeof name, 832), OCI_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "JA16SJIS");
    EXPECT_EQ(OCINlsCharSetIdToName(env_, name, sizeof name, 4242), OCI_ERROR);
    EXPECT_EQ(OCINlsCharSetIdToName(env_, name, 4, 873), OCI_ERROR) << "no room for the name";
    EXPECT_EQ(OCINlsCharSetNameToId(nullptr, reinterpret_cast<const OraText *>("AL32UTF8")), 0);
}

TEST_F(OciNls, TextConvertsBetweenSetsWhole)
{
    const std::string text = "日本語 ソポ Ü€";
    const ub2 utf8 = id("AL32UTF8"), sjis = id("JA16SJIS"), euc = id("JA16EUC"),
              be = id("AL16UTF16"), native = id("UTF16"), ansi = id("WE8MSWIN1252");
    // Shift-JIS of the kanji and of ソ (second byte 0x5C) and ポ (0x7C)
    const std::string sjisKana = "\x83\x5C\x83\x7C";
    EXPECT_EQ(convert("ソポ", utf8, sjis), sjisKana);
    EXPECT_EQ(convert(sjisKana, sjis, utf8), "ソポ");
    EXPECT_EQ(convert("Ü€", utf8, ansi), "\xDC\x80");
    EXPECT_EQ(convert("a\n", utf8, be), std::string("\0a\0\n", 4));
    EXPECT_EQ(convert(std::string("\0a\0\n", 4), be, utf8), "a\n");
    for (const ub2 set : {be, native, euc}) {
        SCOPED_TRACE(set);
        EXPECT_EQ(convert(convert(text.substr(0, text.find(" Ü")), utf8, set), set, utf8),
                  text.substr(0, text.find(" Ü")));
    }
    // between two sets that are not UTF-8
    EXPECT_EQ(convert(convert("東京", utf8, euc), euc, sjis), convert("東京", utf8, sjis));
    // what the target cannot hold, and bytes that name nothing, become '?'
    EXPECT_EQ(convert("a日b", utf8, ansi), "a?b");
    EXPECT_EQ(convert("a日b", utf8, be), std::string("\0a\0?\0b", 6).replace(2, 2, convert("日", utf8, be)));
    EXPECT_EQ(convert("a\x93", sjis, utf8), "a?");
    EXPECT_EQ(convert(std::string("\0a\xD8\x00", 4), be, utf8), "a?") << "a lone surrogate";
    EXPECT_EQ(convert("", sjis, utf8), "");
}

TEST_F(OciNls, FailuresSayWhy)
{
    // a destination too short: nothing written, the size it needs told
    char out[4] = {'x', 'x', 'x', 'x'};
    size_t size = 0;
    const std::string text = "日本";
    EXPECT_EQ(OCINlsCharSetConvert(env_, err_, id("AL32UTF8"), out, 3, id("AL32UTF8"), text.data(),
                                   text.size(), &size),
              OCI_ERROR);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::string(out, 4), "xxxx");
    EXPECT_EQ(convert("a", 4242, id("AL32UTF8")), "(error 1482)");
    EXPECT_EQ(OCINlsCharSetConvert(env_, nullptr, 873, out, 4, 873, "a", 1, &size), OCI_INVALID_HANDLE);
    // the UTF-16 sets are no environment's
    OCIEnv *env = nullptr;
    EXPECT_EQ(OCIEnvNlsCreate(&env, OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                              OCI_AL16UTF16_ID, OCI_AL16UTF16_ID),
              OCI_ERROR);
    EXPECT_EQ(env, nullptr);
}

} // namespace
