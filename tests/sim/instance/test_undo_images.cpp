// Row images as undo records keep them: every value comes back as it went
// in, through vn_img, in the short form images are written in now and in
// the longer one files of before hold; a pack gives back each of its rows.
#include "engine/instance/locks.h"
#include "engine/instance/undo.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

class UndoImages : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
        vnsim::registerUndoFunctions(db_);
    }
    void TearDown() override { sqlite3_close(db_); }

    // The image of the values a SELECT of `values` gives, as the hook
    // would write it.
    std::string imageOf(const std::string &values)
    {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, ("SELECT " + values).c_str(), -1, &st, nullptr), SQLITE_OK);
        EXPECT_EQ(sqlite3_step(st), SQLITE_ROW);
        std::string image;
        for (int i = 0; i < sqlite3_column_count(st); ++i)
            vnsim::appendImageValue(image, sqlite3_column_value(st, i));
        sqlite3_finalize(st);
        return image;
    }
    // What `sql` gives with the image bound as ?1: type and value, quoted.
    std::string read(const std::string &sql, const std::string &image)
    {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        sqlite3_bind_blob(st, 1, image.data(), int(image.size()), SQLITE_TRANSIENT);
        std::string out;
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                out += std::string(out.empty() ? "" : "|") +
                       reinterpret_cast<const char *>(sqlite3_column_text(st, i) ? sqlite3_column_text(st, i)
                                                                                   : reinterpret_cast<const unsigned char *>("-"));
        sqlite3_finalize(st);
        return out;
    }
    sqlite3 *db_ = nullptr;
};

TEST_F(UndoImages, EveryValueComesBackAsItWent)
{
    struct Case {
        const char *value, *expected; // the expected: typeof(v) ':' quote(v)
    };
    const Case cases[] = {
        {"0", "integer:0"},
        {"-1", "integer:-1"},
        {"127", "integer:127"},
        {"128", "integer:128"},
        {"-9223372036854775808", "integer:-9223372036854775808"},
        {"9223372036854775807", "integer:9223372036854775807"},
        {"1.5e300", "real:1.5e+300"},
        {"-0.25", "real:-0.25"},
        {"''", "text:''"},
        {"'日本語の行 with ''quotes'''", "text:'日本語の行 with ''quotes'''"},
        {"x'00ff00'", "blob:X'00FF00'"},
        {"zeroblob(0)", "blob:X''"},
        {"NULL", "null:NULL"},
        {"CAST(x'610062' AS TEXT)", "text:'a'"}, // a text with a NUL: its bytes, as SQLite quotes them
    };
    std::string values;
    for (const Case &c : cases)
        values += std::string(values.empty() ? "" : ", ") + c.value;
    const std::string image = imageOf(values);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].value);
        const std::string col = "vn_img(?1, " + std::to_string(i) + ")";
        EXPECT_EQ(read("SELECT typeof(" + col + ") || ':' || quote(" + col + ")", image), cases[i].expected);
    }
    EXPECT_EQ(read("SELECT length(CAST(vn_img(?1, 13) AS BLOB))", image), "3") << "the NUL and what follows it are kept";
    // Past the last column, and an image cut short, read as NULL.
    EXPECT_EQ(read("SELECT quote(vn_img(?1, 14))", image), "NULL");
    EXPECT_EQ(read("SELECT quote(vn_img(?1, 1))", image.substr(0, 2)), "NULL");
}

TEST_F(UndoImages, ImagesOfFilesOfBeforeStillRead)
{
    // SQLite's type codes, 8 bytes for an integer, a 4-byte length.
    std::string image;
    auto put = [&](const void *p, size_t n) { image.append(static_cast<const char *>(p), n); };
    const int64_t i = -1234567890123;
    image.push_back(char(SQLITE_INTEGER));
    put(&i, 8);
    const uint32_t n = 5;
    image.push_back(char(SQLITE_TEXT));
    put(&n, 4);
    put("hello", 5);
    image.push_back(char(SQLITE_NULL));
    const double d = 2.5;
    image.push_back(char(SQLITE_FLOAT));
    put(&d, 8);
    EXPECT_EQ(read("SELECT vn_img(?1, 0), vn_img(?1, 1), quote(vn_img(?1, 2)), vn_img(?1, 3)", image),
              "-1234567890123|hello|NULL|2.5");
    // The short form is shorter: a small number takes 2 bytes, not 9.
    EXPECT_EQ(imageOf("7").size(), 2u);
}

TEST_F(UndoImages, APackGivesEachOfItsRows)
{
    std::string pack;
    vnsim::startUndoPack(pack);
    for (const char *row : {"1, 'a'", "2, NULL", "3, 'ccc'"}) {
        const std::string image = imageOf(row);
        vnsim::addToUndoPack(pack, image.data(), image.size());
    }
    EXPECT_EQ(vnsim::undoPackRows(pack), 3);
    EXPECT_EQ(read("SELECT k.rid || ':' || vn_img(k.img, 0) || ':' || quote(vn_img(k.img, 1)) FROM vn_pack(?1, 40) k",
                   pack),
              "40:1:'a'|41:2:NULL|42:3:'ccc'");
    // One row by its number, and none outside the pack.
    EXPECT_EQ(read("SELECT vn_img(k.img, 1) FROM vn_pack(?1, 40) k WHERE k.rid = 42", pack), "ccc");
    EXPECT_EQ(read("SELECT count(*) FROM vn_pack(?1, 40) k WHERE k.rid IN (39, 43)", pack), "0");
    EXPECT_EQ(read("SELECT vn_packlast(?1, 40), vn_img(vn_packimg(?1, 40, 41), 0), quote(vn_packimg(?1, 40, 43))",
                   pack),
              "42|2|NULL");
    // A pack cut short gives the rows it still holds whole.
    EXPECT_EQ(read("SELECT count(*) FROM vn_pack(?1, 1) k", pack.substr(0, pack.size() - 2)), "2");
}

} // namespace
