// libFuzzer target: a sound registry file with bytes damaged, opened and
// used as the settings code uses it, with the damage made either before the
// file is opened or behind an object that has already read it. Every
// operation must end, either working or with the registry's own error naming
// the file; and deleting a key must never take anything outside that key.
//
// Input: one byte of flags (bit 0: damage behind an open object), then
// groups of four bytes, each one damage: what to damage, two bytes of place,
// the new byte. What to damage picks one of the file's pages (the header
// page or the root page of a table or an index) and either a byte of the
// page or a byte counted from the end of one of its cells, where the ids and
// parents of keys and values are.

#include "platform/registry.h"

#include "../platform/filebytes.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

using vn::platform::Registry;
using vn::platform::RegistryError;
using vn::test::readAll;
using vn::test::writeAll;

namespace
{

struct Template {
    QString file;
    QByteArray bytes;
    qsizetype pageSize = 0;
    std::vector<qint64> pages; // 1, then the root pages of the tables and indexes
};

// Waiting for the disk is not what is tried here, and would take most of
// each run.
int withoutSync(sqlite3 *db, char **, const void *)
{
    return sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
}

// A few levels of keys with values of every type, one of them long enough
// for overflow pages.
const Template &sound()
{
    static const Template *t = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&withoutSync));
        static QTemporaryDir dir;
        if (!dir.isValid())
            std::abort();
        qputenv("VARNOLT_REGISTRY_DIR", QFile::encodeName(dir.path()));
        auto *out = new Template;
        out->file = Registry::filePathFor(Registry::Root::CurrentUser);
        {
            Registry reg;
            for (int a = 0; a < 4; ++a) {
                const QString ka = QStringLiteral("\\A%1").arg(a);
                reg.writeString(ka, QStringLiteral("S"), QStringLiteral("text %1").arg(a));
                for (int b = 0; b < 3; ++b) {
                    const QString kb = ka + QStringLiteral("\\B%1").arg(b);
                    reg.writeInteger(kb, QStringLiteral("I"), a * 10 + b);
                    reg.createKey(kb + QStringLiteral("\\C"));
                }
            }
            reg.writeBinary(QStringLiteral("\\A1\\B1\\C"), QStringLiteral("Blob"),
                            QByteArray(6000, 'x'));
        }
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(out->file).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db,
                           "SELECT (SELECT page_size FROM pragma_page_size), rootpage"
                           " FROM sqlite_master WHERE rootpage > 0 ORDER BY name",
                           -1, &st, nullptr);
        out->pages.push_back(1);
        while (sqlite3_step(st) == SQLITE_ROW) {
            out->pageSize = sqlite3_column_int64(st, 0);
            out->pages.push_back(sqlite3_column_int64(st, 1));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        out->bytes = readAll(out->file);
        if (out->pageSize <= 0 || out->pages.size() < 5 || out->bytes.isEmpty())
            std::abort();
        return out;
    }();
    return *t;
}

int bigEndian16(const QByteArray &b, qsizetype at)
{
    return (uchar(b[at]) << 8) | uchar(b[at + 1]);
}

// The place of a byte counted from the end of a cell of a b-tree page; none
// when the page does not hold such a cell. A cell's end is found as the start
// of the cell after it in the page (or the page's end), which is where the
// last values of its record lie.
std::optional<qsizetype> cellByte(const QByteArray &file, qsizetype pageStart,
                                  qsizetype pageSize, int cell, int fromEnd)
{
    const qsizetype header = pageStart + (pageStart == 0 ? 100 : 0);
    if (header + 8 > file.size())
        return std::nullopt;
    const int type = uchar(file[header]);
    const qsizetype pointers = header + (type == 2 || type == 5 ? 12 : 8);
    const int cells = bigEndian16(file, header + 3);
    if (cells == 0 || pointers + 2 * cells > file.size())
        return std::nullopt;
    cell %= cells;
    std::vector<qsizetype> starts;
    for (int i = 0; i < cells; ++i)
        starts.push_back(pageStart + bigEndian16(file, pointers + 2 * i));
    qsizetype end = pageStart + pageSize;
    for (qsizetype s : starts)
        if (s > starts[size_t(cell)] && s < end)
            end = s;
    const qsizetype at = end - 1 - fromEnd % 8;
    if (at < starts[size_t(cell)] || at >= file.size())
        return std::nullopt;
    return at;
}

QByteArray damaged(const Template &t, const uint8_t *data, size_t size)
{
    QByteArray bytes = t.bytes;
    for (size_t i = 1; i + 4 <= size && i < 1 + 4 * 8; i += 4) {
        const int what = data[i];
        const qint64 page = t.pages[size_t(what >> 1) % t.pages.size()];
        const qsizetype pageStart = (page - 1) * t.pageSize;
        const int place = (data[i + 1] << 8) | data[i + 2];
        std::optional<qsizetype> at;
        if (what & 1)
            at = cellByte(bytes, pageStart, t.pageSize, place >> 3, place & 7);
        else
            at = pageStart + place % t.pageSize;
        if (at && *at < bytes.size())
            bytes[*at] = char(data[i + 3]);
    }
    return bytes;
}

// Runs one operation; only the registry's error naming the file may come out.
template <class F> bool attempt(const QString &file, F f)
{
    try {
        f();
        return true;
    } catch (const RegistryError &e) {
        if (e.fileName() != file || !QString::fromUtf8(e.what()).startsWith(file))
            std::abort();
        return false;
    }
}

// Reads every key and value the way the settings code does, through a walk
// that ends on a damaged file (a key listed twice is read once). A damaged
// index can list a key below itself, so that every level finds new paths; the
// walk stops at twice the keys the sound file has, which keeps such an input
// from taking seconds of the run without trying anything new.
void readAllKeys(Registry &reg, const QString &key, int depth, QSet<QString> &seen)
{
    constexpr qsizetype kMostKeys = 64;
    if (depth > 6)
        return;
    for (const QString &name : reg.keyNames(key)) {
        const QString child = key + QLatin1Char('\\') + name;
        if (seen.size() >= kMostKeys)
            return;
        if (seen.contains(child.toCaseFolded()) || !reg.keyExists(child))
            continue;
        seen.insert(child.toCaseFolded());
        for (const QString &value : reg.valueNames(child)) {
            (void)reg.valueType(child, value);
            (void)reg.readString(child, value);
            (void)reg.readInteger(child, value);
            (void)reg.readBinary(child, value);
        }
        readAllKeys(reg, child, depth + 1, seen);
    }
}

// The rows as the tables hold them, read past the indexes, which a damaged
// file may have wrong: each key's parent and each value's key, and the id of
// the top-level key "a1". Empty when the file cannot be read that way.
struct TableRows {
    QHash<qint64, qint64> keyParent;
    QHash<qint64, qint64> valueKey;
    qint64 a1 = 0;
};

std::optional<TableRows> tableRows(const QString &file)
{
    sqlite3 *db = nullptr;
    std::optional<TableRows> rows = TableRows();
    auto read = [&](const char *sql, auto row) {
        sqlite3_stmt *st = nullptr;
        if (rows && sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW)
                row(st);
            if (rc != SQLITE_DONE)
                rows.reset();
        } else {
            rows.reset();
        }
        sqlite3_finalize(st);
    };
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        int a1Rows = 0;
        read("SELECT id, parent, parent = 1 AND fold = 'a1' FROM keys NOT INDEXED",
             [&](sqlite3_stmt *st) {
                 rows->keyParent.insert(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
                 if (sqlite3_column_int(st, 2)) {
                     rows->a1 = sqlite3_column_int64(st, 0);
                     ++a1Rows;
                 }
             });
        read("SELECT id, key FROM vals NOT INDEXED", [&](sqlite3_stmt *st) {
            rows->valueKey.insert(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
        });
        // Two keys of that name leave it open which one was meant.
        if (a1Rows != 1)
            rows.reset();
    } else {
        rows.reset();
    }
    sqlite3_close(db);
    return rows;
}

// Whether the key lies in the subtree of `top` as the table has it.
bool under(const TableRows &rows, qint64 key, qint64 top)
{
    for (int steps = 0; steps <= rows.keyParent.size(); ++steps) {
        if (key == top)
            return true;
        auto it = rows.keyParent.constFind(key);
        if (it == rows.keyParent.cend())
            return false;
        key = it.value();
    }
    return false; // a cycle
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Template &t = sound();
    const bool behind = size > 0 && (data[0] & 1);
    QByteArray bytes = damaged(t, data, size);
    if (behind) {
        // The change counter and its copy move on, so that the open object
        // drops what it has read and sees the damage.
        for (int field : {24, 92})
            bytes[field + 3] = char(bytes[field + 3] + 1);
    }
    if (!writeAll(t.file, behind ? t.bytes : bytes))
        std::abort();
    QFile::remove(t.file + QStringLiteral("-journal"));

    Registry reg;
    reg.setBusyTimeout(0);
    if (behind) {
        attempt(t.file,
                [&] { (void)reg.readInteger(QStringLiteral("\\A0\\B0"), QStringLiteral("I")); });
        if (!writeAll(t.file, bytes))
            std::abort();
    }

    attempt(t.file, [&] {
        reg.writeString(QStringLiteral("\\A2\\B0"), QStringLiteral("S"), QStringLiteral("new"));
    });
    attempt(t.file, [&] { (void)reg.deleteValue(QStringLiteral("\\A0"), QStringLiteral("S")); });

    QSet<QString> seen;
    attempt(t.file, [&] { readAllKeys(reg, QString(), 0, seen); });

    // Deleting \A1 may take \A1 and what lies below it, nothing else.
    const std::optional<TableRows> before = tableRows(t.file);
    if (attempt(t.file, [&] { reg.deleteKey(QStringLiteral("\\A1")); }) && before) {
        const std::optional<TableRows> after = tableRows(t.file);
        if (!after)
            return 0;
        for (auto it = before->keyParent.cbegin(); it != before->keyParent.cend(); ++it)
            if (!under(*before, it.key(), before->a1) && !after->keyParent.contains(it.key()))
                std::abort();
        for (auto it = before->valueKey.cbegin(); it != before->valueKey.cend(); ++it)
            if (!under(*before, it.value(), before->a1) && !after->valueKey.contains(it.key()))
                std::abort();
    }
    attempt(t.file, [&] {
        Registry::Transaction tr(reg);
        reg.createKey(QStringLiteral("\\A3\\New"));
        reg.writeInteger(QStringLiteral("\\A3\\New"), QStringLiteral("I"), 1);
        tr.commit();
    });
    return 0;
}
