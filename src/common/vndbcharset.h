#pragma once

// How a database counts the length of text: the bytes of its character set,
// and the room a described text column holds, in the unit its length
// semantics count. The test-data generator fits values with it; the grids'
// editor keeps what it takes within a column with it.

#include <QString>

namespace vn
{

namespace access
{
class TOCICustomDatabase;
struct TOCIFieldDef;
} // namespace access

// How the database character set counts bytes.
class TDbCharset
{
public:
    enum Kind { Utf8, Cp932, SingleByte };
    explicit TDbCharset(Kind kind = Utf8) : m_kind(kind) {}
    // From NLS_CHARACTERSET: AL32UTF8 and UTF8 count UTF-8 bytes, the
    // Japanese double-byte sets code page 932 bytes, the rest one a character.
    static TDbCharset FromName(const QString &name);
    // NLS_CHARACTERSET of the connection's database.
    static TDbCharset Of(access::TOCICustomDatabase &db);
    Kind kind() const { return m_kind; }
    int ByteLength(const QString &text) const;
    // Bytes of a full-width character.
    int WideCharBytes() const;
    // The longest start of the text within maxBytes bytes (whole characters).
    QString CutToBytes(const QString &text, int maxBytes) const;

private:
    Kind m_kind;
};

// The room of a text column: at most Limit units, counted as Unit says.
// None holds any text.
struct TTextRoom
{
    enum Unit {
        None,
        Bytes,      // bytes of the database character set
        Characters, // whole characters (a pair of surrogates is one)
        CodeUnits   // UTF-16 code units, as AL16UTF16 counts its characters
    };
    Unit unit = None;
    qint64 Limit = 0;
    TDbCharset Charset;

    qint64 LengthOf(const QString &text) const;
    bool Holds(const QString &text) const { return unit == None || LengthOf(text) <= Limit; }
    // "2000 文字", "40 バイト": an amount in the room's unit.
    QString Amount(qint64 n) const;
};

// The room of a described column: characters for character length
// semantics (code units of the national character set, whole characters of
// the database's), bytes of the database character set for byte semantics.
TTextRoom ColumnTextRoom(const access::TOCIFieldDef &column, const TDbCharset &charset);

} // namespace vn
