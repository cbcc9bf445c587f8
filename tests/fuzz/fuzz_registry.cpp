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
#include "registrydamage.h"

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

using vn::platform::Registry;
using vn::platform::RegistryError;
using vn::test::readAll;
using vn::test::writeAll;
using namespace vn::fuzz;

namespace
{

// A few levels of keys with values of every type, one of them long enough
// for overflow pages.
const RegistryFile &sound()
{
    static const RegistryFile *t = [] {
        const QString file = fuzzRegistryFile();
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
        return new RegistryFile(registryFile(file, readAll(file)));
    }();
    return *t;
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
    const RegistryFile &t = sound();
    const bool behind = size > 0 && (data[0] & 1);
    QByteArray bytes = size > 0 ? damaged(t, data + 1, size - 1) : t.bytes;
    if (behind)
        bytes = counterMoved(bytes);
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
