#pragma once

// What the storage overview shows and sends, without a window: the column
// tables of its four pages, the list query of each page per release, the
// texts of a row's columns in the chosen size unit with its usage ratio, and
// the statements that take a row online or offline, shrink or drop it.

#include <QList>
#include <QString>
#include <QStringList>

namespace vn
{

// The pages in their order, each the object kind of its rows (and image).
enum class TvnStoragePage { Tablespace = 69, RollbackSegment = 70, DataFile = 71, Directory = 72 };

TvnStoragePage StoragePageAt(int index);
// "TBS", "RBS", "FILE" or "DIR": the registry's prefix of the page.
QString StoragePageKey(TvnStoragePage page);

struct TStorageColumn
{
    QString Caption;
    int Width = 100;
    bool RightAligned = false;
    bool Visible = true;
    bool operator==(const TStorageColumn &) const = default;
};

// The page's columns as the window first shows them; row 0 is the caption.
const QList<TStorageColumn> &StorageColumns(TvnStoragePage page);
// The row of the usage bar, and of the high-water mark's wait count that is
// marked when above 0 (-1: none on the page).
int StorageUsageRow(TvnStoragePage page);
int StorageWaitsRow(TvnStoragePage page);

// The page's list query for a server release.
QString StorageQuery(TvnStoragePage page, int serverVersion);

// A size unit: "MB", "KB" or "B".
// The byte count as the size columns show it: divided by the unit's
// divisor, with thousands separators and one decimal (none for "B"),
// right-aligned in 9 characters.
QString StorageSizeText(double bytes, const QString &unit);

// The texts of the page's table rows 1 onwards (the caption is row 0) from
// the query's columns: sizes in the unit, the usage ratio as its shortest
// decimal text, the other columns as read.
QStringList StorageRowTexts(TvnStoragePage page, const QStringList &fields, const QString &unit);

// The statement that takes a row online or offline (empty on the
// directory page).
QString StorageStateStatement(TvnStoragePage page, const QString &caption, bool online);
// The drop of a row; a tablespace's with its contents and their
// constraints when asked.
QString StorageDropStatement(TvnStoragePage page, const QString &caption, bool contents,
                             bool cascade);

} // namespace vn
