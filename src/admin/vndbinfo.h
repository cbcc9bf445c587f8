#pragma once

// The rules of the database information window and its dialogs that need
// no widget: the tuning indicators with their colour thresholds, the
// number formats, and the ALTER SYSTEM / ALTER DATABASE statements built
// from what the user entered.

#include <QString>

namespace vn
{

enum class TvnIndicator { Normal, Yellow, Red };

// (1 - part / whole) * 100; 0 when whole is 0.
double MissRatioPercent(double part, double whole);
// part / whole * 100; 0 when whole is 0.
double ShareRatioPercent(double part, double whole);

TvnIndicator LibraryCacheIndicator(double hitRatio);
TvnIndicator DictionaryCacheIndicator(double hitRatio);
TvnIndicator SharedPoolFreeIndicator(double freeRatio);
TvnIndicator BufferCacheIndicator(double hitRatio);
TvnIndicator RedoRetriesIndicator(double retries);

// "%12.0n": whole number with thousands separators, right-aligned to 12.
QString FormatCount(double value);
// Bytes shown in MB as "%12.0n".
QString FormatMegabytes(double bytes);
// "%3.2f" followed by "%".
QString FormatRatio(double ratio);
// "%10f" followed by " MB": six decimals.
QString FormatMegabytesPrecise(double bytes);

// The size suffix of a unit box entry: "M" for MB, "K" for KB, "" for B.
QString SizeSuffix(const QString &unit);
// Bytes of a size in a unit ("MB", "KB", "B").
qint64 SizeInBytes(qint64 size, const QString &unit);

// The modifiability text of ISSYS_MODIFIABLE: "可能", "遅延", "不可".
QString ModifiabilityText(const QString &issysModifiable);

// ALTER SYSTEM SET of one initialization parameter: a string parameter
// (TYPE "2") quoted, the others checked by their TYPE (1 boolean, 3 integer,
// 6 big integer with K, M or G) and refused with an empty result when the
// value does not fit; " DEFERRED" after a deferred parameter's value.
QString ParameterChangeStatement(const QString &name, const QString &value, const QString &type,
                                 const QString &modifiability);

// ALTER DATABASE ADD LOGFILE of the redo log dialog: a new group (thread
// and group left out when empty) or a member added to a group.
QString AddLogGroupStatement(const QString &thread, const QString &group, const QString &file,
                             const QString &size, const QString &unit, bool reuse);
QString AddLogMemberStatement(const QString &file, const QString &group);

} // namespace vn
