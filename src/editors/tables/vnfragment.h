#pragma once

// The index fragmentation figure and the rebuilds the index editor's
// storage page offers, without a window: the statements that measure an
// index, a partition or a subpartition, the figure from the statistics
// they leave, and the rebuild statements for each storage type.

#include <QString>
#include <QStringList>

namespace vn
{

// The structure validation of the index (owner and index quoted), of its
// partition when one is given, else of its subpartition when one is given.
QString FragmentationAnalyze(const QString &owner, const QString &index,
                             const QString &subpartition, const QString &partition);
// The statistics query; binds OWNER, NAME and, with a partition or a
// subpartition, PARTNAME.
QString FragmentationQuery(bool partOrSub);
// DEL_LF_ROWS / LF_ROWS as the server gave them; 0 when LF_ROWS is 0 or
// either is not a number.
double FragmentationFraction(const QString &delLfRows, const QString &lfRows);
// "断片化の割合: 25%": the fraction as a whole percentage, rounded.
QString FragmentationHint(double fraction);

// What a rebuild covers for a storage type code: the whole index (0), each
// partition (1 to 3, and 10 with fewer than three subpartition rows), each
// subpartition (4 to 9, and 10 otherwise); Unknown for any other code.
enum class TRebuildScope { Index, Partitions, Subpartitions, Unknown };
TRebuildScope RebuildScope(int storageType, int subpartitionRows);

// The rebuild statements, one per non-empty name of the scope (names
// unquoted, as the grids hold them); `online` adds ONLINE.
QStringList RebuildStatements(const QString &owner, const QString &index, TRebuildScope scope,
                              const QStringList &names, bool online);

} // namespace vn
