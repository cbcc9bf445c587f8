// Row images as undo records keep them: every value comes back as it went
// in, through vn_img, in the short form images are written in now and in
// the longer one files of before hold; a part of an image (the columns an
// update changed) goes back over a row; a pack gives back each of its rows
// whole.
#include "engine/instance/locks.h"
#include "engine/instance/undo.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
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

TEST_F(UndoImages, APartOfAnImageGoesBackOverAnyRow)
{
    struct Case {
        const char *name;
        uint64_t changed;
        const char *expected; // the columns of the part over the base
    };
    const std::string was = imageOf("1, 'a', NULL, x'00', 2.5");
    const std::string base = imageOf("9, 'zz', 5, x'ffff', 7.5");
    const Case cases[] = {
        {"none", 0, "9|zz|5|FFFF|7.5"},
        {"one", 0b00010, "9|a|5|FFFF|7.5"},
        {"a NULL and the last", 0b10100, "9|zz|-|FFFF|2.5"},
        {"all", 0b11111, "1|a|-|00|2.5"},
    };
    const std::string cols = "vn_img(?1, 0), vn_img(?1, 1), vn_img(?1, 2), hex(vn_img(?1, 3)), vn_img(?1, 4)";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string part, whole;
        vnsim::appendImagePart(part, was.data(), was.size(), c.changed);
        ASSERT_TRUE(vnsim::overlayImagePart(whole, base.data(), base.size(), part.data(), part.size()));
        EXPECT_EQ(read("SELECT " + cols, whole), c.expected);
    }
    // Column 63 and past share the last bit: a table of 70 columns keeps
    // them all when it is set.
    std::string wide, wideBase;
    for (int i = 0; i < 70; ++i) {
        wide += std::string(i ? ", " : "") + std::to_string(i);
        wideBase += std::string(i ? ", " : "") + "-1";
    }
    std::string part, whole;
    const std::string wideImage = imageOf(wide), wideBaseImage = imageOf(wideBase);
    vnsim::appendImagePart(part, wideImage.data(), wideImage.size(), uint64_t(1) << 63);
    ASSERT_TRUE(vnsim::overlayImagePart(whole, wideBaseImage.data(), wideBaseImage.size(), part.data(), part.size()));
    EXPECT_EQ(read("SELECT vn_img(?1, 62), vn_img(?1, 63), vn_img(?1, 69)", whole), "-1|63|69");
    // A part cut short, or one naming a column past the base, goes over nothing.
    part.clear();
    vnsim::appendImagePart(part, was.data(), was.size(), 0b10000);
    EXPECT_FALSE(vnsim::overlayImagePart(whole, base.data(), base.size(), part.data(), part.size() - 3));
    const std::string shortBase = imageOf("9, 'zz'");
    EXPECT_FALSE(vnsim::overlayImagePart(whole, shortBase.data(), shortBase.size(), part.data(), part.size()));
}

// A pack of parts reads whole over the rows as the transaction left them:
// its later record of a row, else the row as it stands.
class UndoPacks : public UndoImages {
protected:
    void SetUp() override
    {
        UndoImages::SetUp();
        vnsim::ensureUndoTable(db_);
        ASSERT_EQ(sqlite3_exec(db_,
                               "CREATE TABLE \"S.T\" (\"vn$rid\" INTEGER PRIMARY KEY, \"A\", \"B\"); "
                               "INSERT INTO \"S.T\" VALUES (40, 1, 'a'), (41, 2, 'b'), (42, 3, 'c')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        // Committed: (40, 10, 'a'), (41, 20, 'old'), (42, 3, 'c'); an update
        // changed A of 40 and 41 and B of 41, nothing of 42.
        vnsim::startUndoPack(pack_);
        for (auto [committed, changed] :
             {std::pair<const char *, uint64_t>{"40, 10, 'a'", 0b010}, {"41, 20, 'old'", 0b110}, {"42, 3, 'c'", 0}}) {
            const std::string image = imageOf(committed);
            std::string part;
            vnsim::appendImagePart(part, image.data(), image.size(), changed);
            vnsim::addToUndoPack(pack_, part.data(), part.size());
        }
    }
    std::string rowsOf(const std::string &sql) { return read(sql, pack_); }
    std::string pack_;
};

TEST_F(UndoPacks, APackOfPartsGivesEachRowWhole)
{
    EXPECT_EQ(vnsim::undoPackRows(pack_), 3);
    const std::string whole = "SELECT k.rid || ':' || vn_img(k.img, 1) || ':' || vn_img(k.img, 2) FROM "
                              "vn_pack(?1, 40, 'S.T', 7) k";
    EXPECT_EQ(rowsOf(whole), "40:10:a|41:20:old|42:3:c");
    // The transaction changed row 41 again (its record holds the row as the
    // packed change left it), then row 42: a later record of another
    // transaction, or of a row outside, is not the row's.
    sqlite3_exec(db_, "UPDATE \"S.T\" SET \"A\" = 99, \"B\" = 'new' WHERE \"vn$rid\" IN (41, 42)", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, "INSERT INTO \"vn$undo\"(txn, seq, tab, rid, kind, img) VALUES (?1, ?2, 'S.T', "
                                      "?3, 'U', ?4)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    for (auto [txn, row, image] : {std::tuple<int, int, const char *>{7, 41, "41, 2, 'b'"}, {7, 42, "42, 3, 'c'"},
                                   {8, 40, "40, 55, 'other'"}}) {
        const std::string bytes = imageOf(image);
        sqlite3_bind_int(st, 1, txn);
        sqlite3_bind_int(st, 2, 10 + row);
        sqlite3_bind_int(st, 3, row);
        sqlite3_bind_blob(st, 4, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    EXPECT_EQ(rowsOf(whole), "40:10:a|41:20:old|42:3:c");
    // One row by its number, by the function, and none outside the pack.
    EXPECT_EQ(rowsOf(whole + " WHERE k.rid = 41"), "41:20:old");
    EXPECT_EQ(rowsOf("SELECT count(*) FROM vn_pack(?1, 40, 'S.T', 7) k WHERE k.rid IN (39, 43)"), "0");
    EXPECT_EQ(rowsOf("SELECT vn_packlast(?1, 40), vn_img(vn_packimg(?1, 40, 41, 'S.T', 7), 2), "
                     "quote(vn_packimg(?1, 40, 43, 'S.T', 7))"),
              "42|old|NULL");
    // Without its table and transaction a pack gives its rows' numbers only.
    EXPECT_EQ(rowsOf("SELECT group_concat(k.rid || ':' || quote(k.img)) FROM vn_pack(?1, 40) k"),
              "40:NULL,41:NULL,42:NULL");
    std::string walked;
    vnsim::eachInUndoPack(db_, "S.T", 7, pack_, 40, [&](int64_t row, const char *image, size_t size) {
        walked += std::to_string(row) + ":" + read("SELECT vn_img(?1, 2)", std::string(image, size)) + " ";
    });
    EXPECT_EQ(walked, "40:a 41:old 42:c ");
    // A pack cut short gives the rows it still holds whole.
    EXPECT_EQ(read("SELECT count(*) FROM vn_pack(?1, 40, 'S.T', 7) k", pack_.substr(0, pack_.size() - 1)), "2");
}

TEST_F(UndoPacks, UndoPutsPackedRowsBackOverTheRowsAsTheyStand)
{
    // Undo of the transaction's later changes came first: the rows stand as
    // the packed change left them.
    vnsim::applyUndo(db_, "main", "S.T", 40, 'P', pack_);
    EXPECT_EQ(read("SELECT group_concat(\"vn$rid\" || ':' || \"A\" || ':' || \"B\", ' ') FROM \"S.T\"", ""),
              "40:10:a 41:20:old 42:3:c");
}

TEST_F(UndoImages, APackOfWholeImagesOfFilesOfBeforeStillReads)
{
    // A count, then each row's whole image with a 4-byte length in front.
    std::string pack(4, '\0');
    const uint32_t rows = 2;
    std::memcpy(pack.data(), &rows, 4);
    for (const char *row : {"1, 'a'", "2, NULL"}) {
        const std::string image = imageOf(row);
        const auto length = uint32_t(image.size());
        pack.append(reinterpret_cast<const char *>(&length), 4);
        pack += image;
    }
    EXPECT_EQ(vnsim::undoPackRows(pack), 2);
    EXPECT_EQ(read("SELECT k.rid || ':' || vn_img(k.img, 0) || ':' || quote(vn_img(k.img, 1)) FROM vn_pack(?1, 40) k",
                   pack),
              "40:1:'a'|41:2:NULL");
    EXPECT_EQ(read("SELECT vn_img(vn_packimg(?1, 40, 41, 'S.T', 7), 0)", pack), "2");
}

} // namespace
