// The package as a zip file: its entries read as they are stored, and a
// part unpacked only when the layer reads it, within bounds.

#include "platform/xlsx_p.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <zlib.h>

#include <algorithm>

namespace vn::platform::xlsx
{

namespace
{

// Every name is saved again as it stands, so a name that could mean a place
// outside the package to a reader is refused at once.
void checkPartName(const QString &name, const QString &file)
{
    // Refuses absolute names, backslashes and any ".." segment, e.g. "/x", "a\b" and "xl/../x"; a
    // segment merely containing dots, such as "a..b", passes.
    if (name.startsWith(u'/') || name.contains(u'\\') ||
        name.split(u'/').contains(QStringLiteral("..")))
        throw WorkbookError(
            text("%1 を読めません: 部品の名前 \"%2\" は使えません。").arg(file, name));
}

// Owns a zlib stream set up for raw deflate, the form zip entries store, and frees it on every
// exit path; copying is disabled since the stream holds its own state.
class Inflater
{
public:
    Inflater() { m_ok = inflateInit2(&m_z, -MAX_WBITS) == Z_OK; }
    ~Inflater() { inflateEnd(&m_z); }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;
    bool ok() const { return m_ok; }
    z_stream &z() { return m_z; }

private:
    z_stream m_z{};
    bool m_ok = false;
};

} // namespace

// Builds a Package keyed by entry name, each part holding its bytes still compressed; an
// unreadable or encrypted entry or a bad name aborts the whole read.
Package readPackage(const QString &file)
{
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdUnzip))
        throw WorkbookError(
            text("%1 を読めません: ZIP 形式でないか、ファイルが壊れています。").arg(file));
    Package parts;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info))
            throw WorkbookError(text("%1 を読めません: ファイルが壊れています。").arg(file));
        const QString &name = info.name;
        // Directory entries hold no bytes and are not parts.
        if (name.endsWith(u'/'))
            continue;
        checkPartName(name, file);
        const auto damaged = [&] {
            return WorkbookError(text("%1 を読めません: %2 が壊れています。").arg(file, name));
        };
        // Bit 0 of the zip general-purpose flags marks an encrypted entry.
        if (info.flags & 1)
            throw WorkbookError(
                text("%1 を読めません: 部品 %2 は暗号化されています。").arg(file, name));
        Part part;
        // stored means the bytes are still compressed; crc and size are the declared values unpack
        // checks against.
        part.stored = true;
        part.crc = info.crc;
        part.size = info.uncompressedSize;
        QuaZipFile entry(&zip);
        // As stored: unpacking waits until the layer reads the part.
        if (!entry.open(QIODevice::ReadOnly, &part.method, nullptr, true))
            throw damaged();
        part.bytes = entry.readAll();
        entry.close();
        // Reading must end cleanly and yield exactly the declared compressed size.
        if (entry.getZipError() != UNZ_OK || quint64(part.bytes.size()) != info.compressedSize)
            throw damaged();
        parts.insert(name, part);
    }
    if (zip.getZipError() != UNZ_OK)
        throw WorkbookError(text("%1 を読めません: ファイルが壊れています。").arg(file));
    return parts;
}

QByteArray unpack(const Part &part, const QString &file, const QString &name)
{
    // A part not marked stored already holds its final bytes.
    if (!part.stored)
        return part.bytes;
    const auto damaged = [&] {
        return WorkbookError(text("%1 を読めません: %2 が壊れています。").arg(file, name));
    };
    // Checked on the size the entry declares and again as the bytes come,
    // since the declaration may lie.
    const auto check = [&](quint64 size) {
        if (size > quint64(MaxPartSize))
            throw WorkbookError(
                text("%1 を読めません: 部品 %2 は展開すると %3 MB を超えます。")
                    .arg(file, name)
                    .arg(MaxPartSize >> 20));
        // Beyond the grace size the unpacked size may be at most about MaxPartRatio times the
        // compressed bytes held, e.g. 1,000 compressed bytes allow roughly MaxPartRatio × 1,000.
        if (size > quint64(PartRatioGrace) &&
            size / MaxPartRatio > quint64(part.bytes.size()))
            throw WorkbookError(
                text("%1 を読めません: 部品 %2 は展開すると元の %3 倍を超えます。")
                    .arg(file, name)
                    .arg(MaxPartRatio));
    };
    check(part.size);
    QByteArray out;
    // Method 0 means the entry is stored without compression.
    if (part.method == 0) {
        out = part.bytes;
    } else if (part.method == Z_DEFLATED) {
        Inflater inflater;
        if (!inflater.ok())
            throw damaged();
        z_stream &z = inflater.z();
        out.reserve(qsizetype(part.size));
        const char *in = part.bytes.constData();
        qsizetype left = part.bytes.size();
        char chunk[1 << 16];
        for (;;) {
            // avail_in is an unsigned int, so input is fed in slices of at most 1 GiB.
            if (z.avail_in == 0 && left > 0) {
                const qsizetype n = std::min<qsizetype>(left, 1 << 30);
                z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in));
                z.avail_in = uInt(n);
                in += n;
                left -= n;
            }
            z.next_out = reinterpret_cast<Bytef *>(chunk);
            z.avail_out = sizeof chunk;
            const int result = inflate(&z, Z_NO_FLUSH);
            // Any other result, such as input running out before the stream ends, counts as
            // damage.
            if (result != Z_OK && result != Z_STREAM_END)
                throw damaged();
            out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
            // Checked after every 64 KiB chunk, so an oversized stream stops early instead of
            // filling memory.
            check(quint64(out.size()));
            if (result == Z_STREAM_END)
                break;
        }
    } else {
        throw WorkbookError(text("%1 を読めません: 部品 %2 の圧縮方式 (%3) には対応していません。")
                                .arg(file, name)
                                .arg(part.method));
    }
    // The result must match the declared size and CRC-32 exactly.
    if (quint64(out.size()) != part.size ||
        crc32(0, reinterpret_cast<const Bytef *>(out.constData()), uInt(out.size())) != part.crc)
        throw damaged();
    return out;
}

} // namespace vn::platform::xlsx
