#pragma once

// A registry export file (the text the desktop registry editor writes,
// "Windows Registry Editor Version 5.00" in UTF-16 or "REGEDIT4" in the
// system code page), read into a tree of keys with their string and
// integer values. Only reading: the import of older connection lists takes
// such a file from the user's older installation.

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

namespace vn
{

// The file cannot be read or is no registry export; the message names it.
class ERegFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TvnRegFile
{
public:
    // The registry's own bounds: what a file asks beyond them is no export
    // of a real registry.
    static constexpr int MaxKeyDepth = 512;
    static constexpr int MaxKeyNameLength = 255;

    // Throws ERegFileError.
    static TvnRegFile Load(const QString &file);
    // From the text of an export (tests, and after decoding). A key deeper
    // than MaxKeyDepth or with a name longer than MaxKeyNameLength throws
    // ERegFileError naming its line.
    static TvnRegFile Parse(const QString &text);

    // Keys are full paths with their root ("HKEY_CURRENT_USER\Software\...";
    // "HKCU" and "HKLM" are accepted too); names match without regard to
    // case.
    bool KeyExists(const QString &key) const;
    // The direct subkeys in the order the file gave them.
    QStringList KeyNames(const QString &key) const;
    // A string value (REG_SZ); nothing when missing or of another type.
    std::optional<QString> ReadString(const QString &key, const QString &name) const;
    // A dword value; nothing when missing or of another type.
    std::optional<qint64> ReadInteger(const QString &key, const QString &name) const;
    // Whether the file holds any key under the root ("HKEY_LOCAL_MACHINE").
    bool HasRoot(const QString &root) const;

private:
    struct Key
    {
        QString Name;
        QStringList Children; // lower-case full paths, in file order
        QHash<QString, QString> Strings;
        QHash<QString, qint64> Integers;
    };
    static QString normalise(const QString &key);
    Key &ensure(const QString &path);
    QHash<QString, Key> m_keys; // by lower-case full path
};

} // namespace vn
