#include "common/vnsubsettings.h"

#include "access/odoraQuote.h"

#include "common/vnhook_p.h"
#include "common/vnreg.h"
#include "common/vnreserve.h"

namespace vn
{

namespace
{

internal::LockedHook<SubSettingsReaders> &readers()
{
    static internal::LockedHook<SubSettingsReaders> r;
    return r;
}

} // namespace

bool SubSettings::userLowerName()
{
    auto reader = readers().get(&SubSettingsReaders::userLowerName);
    return reader ? reader() : Settings().Option.UserLowerName;
}

QString SubSettings::tempDir()
{
    auto reader = readers().get(&SubSettingsReaders::tempDir);
    return reader ? reader() : Settings().Option.TempDir;
}

bool SubSettings::nullLine()
{
    auto reader = readers().get(&SubSettingsReaders::nullLine);
    return reader ? reader() : Settings().ScriptOption.NullLine;
}

bool SubSettings::isReservedWord(const QString &upperWord)
{
    auto reader = readers().get(&SubSettingsReaders::isReserved);
    return reader ? reader(upperWord) : access::IsSqlReservedWord(upperWord);
}

SubSettingsReaders SubSettings::install(SubSettingsReaders newReaders)
{
    return readers().exchange(std::move(newReaders));
}

} // namespace vn
