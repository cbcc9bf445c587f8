#pragma once

// The few settings that the shared helpers read. The helpers keep no state of
// their own: they ask these readers, which the settings unit points at its
// records when it loads them. Until then the readers give the settings'
// defaults (and an empty work folder, which the helpers refuse to write into).

#include <QString>

#include <functional>

namespace vn {

class SubSettingsReaders
{
public:
    std::function<bool()> userLowerName;              // TvnOption.UserLowerName
    std::function<QString()> tempDir;                 // TvnOption.TempDir, ends with "/"
    std::function<bool()> nullLine;                   // TScriptOption.NullLine
    std::function<bool(const QString &)> isReserved;  // reserved word (upper case)
};

// Reads through the installed readers, defaults where none is installed.
class SubSettings
{
public:
    static bool userLowerName();
    static QString tempDir();
    static bool nullLine();
    static bool isReservedWord(const QString &upperWord);

    // Replaces the readers; returns the previous ones (tests put them back).
    static SubSettingsReaders install(SubSettingsReaders readers);
};

} // namespace vn
