#pragma once

// The few settings that the shared helpers read. They come from the
// process-wide settings records (Settings()) and the built-in reserved words,
// unless readers are installed in their place (tests do that).

#include <QString>

#include <functional>

namespace vn
{

class SubSettingsReaders
{
public:
    std::function<bool()> userLowerName;             // TvnOption.UserLowerName
    std::function<QString()> tempDir;                // TvnOption.TempDir, ends with "/"
    std::function<bool()> nullLine;                  // TScriptOption.NullLine
    std::function<bool(const QString &)> isReserved; // reserved word (upper case)
};

// Reads through the installed readers, else the process-wide settings.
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
