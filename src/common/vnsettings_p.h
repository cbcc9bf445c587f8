#pragma once

// Private to the settings code and its tests: the one table that says where
// each stored setting lives, of what form it is and which field keeps it.

#include "common/vnsettings.h"

#include <QHash>
#include <QVariant>

#include <limits>
#include <span>

namespace vn {
class SecretStore;
class TvnRegistry;
}

namespace vn::internal {

enum class SettingType {
    Bool,       // 32-bit integer 1/0, any non-zero read as true
    Integer,    // 32-bit integer
    Byte,       // 32-bit integer 0..255 (a choice number)
    Color,      // 32-bit integer holding a colour number
    String,     // text; an empty text reads as the default
    Float,      // 8-byte binary IEEE double
    StringList, // one text, lines joined by CR LF
};

enum SettingFlag : unsigned {
    NotWritten = 1, // read at start, never written back
};

inline constexpr qint64 kNoMin = std::numeric_limits<qint64>::min();
inline constexpr qint64 kNoMax = std::numeric_limits<qint64>::max();

struct SettingDesc
{
    const char *Key;  // subkey of the root key; "" for the root key itself
    const char *Name; // value name
    SettingType Type;
    void *(*Ref)(TvnSettings &);
    // A stored integer outside [Min, Max] is one other code cannot use as
    // an index or size: the run uses the default, and the stored value is
    // kept (TvnSettings::KeptValues).
    qint64 Min;
    qint64 Max;
    unsigned Flags;

    // The field as a QVariant (bool, int, uint, QString, double, QStringList).
    QVariant get(const TvnSettings &s) const;
    void set(TvnSettings &s, const QVariant &v) const;
};

// Every stored setting except the shortcuts, grouped by key in the order in
// which the keys are read: root, PRINTOPTION, TEXTOUT, EXPORT, IMPORT,
// LOADER, STATSPACK, TRACE, COMP, PERFORM, LOCK, FORMAT, DBTEST, EDITOR.
std::span<const SettingDesc> SettingDescriptors();

// Reads the settings of one key (its descriptors) into `s`, each with the
// value in `defaults` as its default.
void ReadSettingsGroup(TvnRegistry &reg, const char *key, const TvnSettings &defaults,
                       TvnSettings &s);
void WriteSettingsGroup(TvnRegistry &reg, const char *key, const TvnSettings &s);
// Writes the settings of one key whose values in `s` differ from `loaded`,
// and those the store has no value of; a list setting gets the entries
// added and loses the entries removed, on the list the store holds now.
void WriteChangedSettingsGroup(TvnRegistry &reg, const char *key, const TvnSettings &loaded,
                               const TvnSettings &s);

// The settings that hold a password. The secret store keeps them, under
// SettingSecretKey(Key, Name); the registry keeps none. Older installations
// kept them in the registry, in the old encoding unless Encoded is false.
struct PasswordSettingDesc
{
    const char *Key;
    const char *Name;
    bool Encoded;
    QString *(*Ref)(TvnSettings &);
};
std::span<const PasswordSettingDesc> PasswordSettingDescriptors();

// Reads every password setting from the store. `moved` holds, by secret key,
// the passwords just taken from older registry entries: they count for this
// run even when the store could not take them.
void ReadSettingPasswords(SecretStore &store, const QHash<QString, QString> &moved,
                          TvnSettings &s);
// Puts the password settings of one key (nullptr: of every key) into the
// store where they differ from what it holds; an empty one is removed.
void WriteSettingPasswords(SecretStore &store, const char *key, const TvnSettings &s);
// Puts the password settings that differ from `loaded` into the store.
void WriteChangedSettingPasswords(SecretStore &store, const TvnSettings &loaded, const TvnSettings &s);

// "SHORTCUT": a stored empty text means no shortcut; a missing value or a
// text that is no shortcut gives the action's default.
void ReadShortcuts(TvnRegistry &reg, TvnShortcuts &shortcuts);
void WriteShortcuts(TvnRegistry &reg, const TvnShortcuts &shortcuts);
void WriteChangedShortcuts(TvnRegistry &reg, const TvnShortcuts &loaded, const TvnShortcuts &shortcuts);

// The editor properties that every load sets to fixed values, and the
// reserved words that the editors colour.
void ApplyEditorFixedProperties(TvnMemoProp &prop, const QStringList &reservedWords);

// Whether a text is the portable form of a key sequence (or empty).
bool IsShortcutText(const QString &text);

} // namespace vn::internal
