#pragma once

// Damage made to a sound registry file for the fuzz targets: bytes of its
// pages (the header page or the root page of a table or an index) or bytes
// counted from the end of a page's cells, where the ids and parents of keys
// and values are.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "platform/registry.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

namespace vn::fuzz
{

// Waiting for the disk is not what is tried here. A file that is no
// database refuses the pragma: it must still open, as it does in the
// program, for its reads to find it so.
inline int fuzzWithoutSync(sqlite3 *db, char **, const void *)
{
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

// The current user's registry file in a folder of its own, for the whole
// run; the first call sets things up.
inline QString fuzzRegistryFile()
{
    static const QString file = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&fuzzWithoutSync));
        static QTemporaryDir dir;
        if (!dir.isValid())
            std::abort();
        qputenv("VARNOLT_REGISTRY_DIR", QFile::encodeName(dir.path()));
        return platform::Registry::filePathFor(platform::Registry::Root::CurrentUser);
    }();
    return file;
}

struct RegistryFile {
    QString file;
    QByteArray bytes;
    qsizetype pageSize = 0;
    std::vector<qint64> pages; // 1, then the root pages of the tables and indexes
};

// The pages of the file as it stands; aborts when it is not a sound file.
inline RegistryFile registryFile(const QString &file, const QByteArray &bytes)
{
    RegistryFile out;
    out.file = file;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK)
        std::abort();
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT (SELECT page_size FROM pragma_page_size), rootpage"
                       " FROM sqlite_master WHERE rootpage > 0 ORDER BY name",
                       -1, &st, nullptr);
    out.pages.push_back(1);
    while (sqlite3_step(st) == SQLITE_ROW) {
        out.pageSize = sqlite3_column_int64(st, 0);
        out.pages.push_back(sqlite3_column_int64(st, 1));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    out.bytes = bytes;
    if (out.pageSize <= 0 || out.pages.size() < 5 || out.bytes.isEmpty())
        std::abort();
    return out;
}

inline int bigEndian16(const QByteArray &b, qsizetype at)
{
    return (uchar(b[at]) << 8) | uchar(b[at + 1]);
}

// The place of a byte counted from the end of a cell of a b-tree page; none
// when the page does not hold such a cell. A cell's end is found as the start
// of the cell after it in the page (or the page's end), which is where the
// last values of its record lie.
inline std::optional<qsizetype> cellByte(const QByteArray &file, qsizetype pageStart,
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

// Up to eight damages from groups of four input bytes: what to damage, two
// bytes of place, the new byte.
inline QByteArray damaged(const RegistryFile &t, const uint8_t *data, size_t size)
{
    QByteArray bytes = t.bytes;
    for (size_t i = 0; i + 4 <= size && i < 4 * 8; i += 4) {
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

// The change counter and its copy moved on, so that an object that has
// read the file drops what it read and sees the damage.
inline QByteArray counterMoved(QByteArray bytes)
{
    if (bytes.size() >= 100)
        for (int field : {24, 92})
            bytes[field + 3] = char(bytes[field + 3] + 1);
    return bytes;
}

} // namespace vn::fuzz
