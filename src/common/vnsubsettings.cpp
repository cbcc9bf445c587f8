#include "common/vnsubsettings.h"

#include "access/odoraQuote.h"

#include "common/vnreg.h"
#include "common/vnreserve.h"

#include <mutex>

namespace vn
{

namespace
{

std::mutex &readersMutex()
{
    static std::mutex m;
    return m;
}

SubSettingsReaders &readers()
{
    static SubSettingsReaders r;
    return r;
}

template <typename T> T copyReader(T SubSettingsReaders::*member)
{
    std::lock_guard lock(readersMutex());
    return readers().*member;
}

} // namespace

bool SubSettings::userLowerName()
{
    auto reader = copyReader(&SubSettingsReaders::userLowerName);
    return reader ? reader() : Settings().Option.UserLowerName;
}

QString SubSettings::tempDir()
{
    auto reader = copyReader(&SubSettingsReaders::tempDir);
    return reader ? reader() : Settings().Option.TempDir;
}

bool SubSettings::nullLine()
{
    auto reader = copyReader(&SubSettingsReaders::nullLine);
    return reader ? reader() : Settings().ScriptOption.NullLine;
}

bool SubSettings::isReservedWord(const QString &upperWord)
{
    auto reader = copyReader(&SubSettingsReaders::isReserved);
    return reader ? reader(upperWord) : access::IsSqlReservedWord(upperWord);
}

SubSettingsReaders SubSettings::install(SubSettingsReaders newReaders)
{
    std::lock_guard lock(readersMutex());
    SubSettingsReaders old = std::move(readers());
    readers() = std::move(newReaders);
    return old;
}

} // namespace vn
