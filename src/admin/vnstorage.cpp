#include "admin/vnstorage.h"

#include "common/vnsub.h"

#include <QLocale>

#include <algorithm>

namespace vn
{

namespace
{

// The list queries as the server releases need them; the data-file texts
// have a tab after their first SELECT, and the UNION texts end in a blank.
const char *const qG1a =
        "SELECT D.TABLESPACE_NAME, NVL(A.BYTES, 0), 0, NVL(F.BYTES, 0), D.STATUS, D.CONTENTS, "
        "NULL BLOCK_SIZE, D.INITIAL_EXTENT, D.NEXT_EXTENT, D.MIN_EXTENTS, D.MAX_EXTENTS, "
        "D.PCT_INCREASE, D.MIN_EXTLEN, D.LOGGING, NULL EXTENT_MANAGEMENT, NULL ALLOCATION_TYPE, "
        "NULL PLUGGED_IN, NULL SEGMENT_SPACE_MANAGEMENT FROM DBA_TABLESPACES D, (SELECT "
        "TABLESPACE_NAME, SUM(BYTES) BYTES FROM DBA_DATA_FILES GROUP BY TABLESPACE_NAME) A, "
        "(SELECT TABLESPACE_NAME, SUM(BYTES) BYTES FROM DBA_FREE_SPACE GROUP BY TABLESPACE_NAME) "
        "F WHERE D.TABLESPACE_NAME = A.TABLESPACE_NAME(+) AND D.TABLESPACE_NAME = "
        "F.TABLESPACE_NAME(+)";
const char *const qG1b =
        "SELECT D.TABLESPACE_NAME, NVL(A.BYTES, 0), NVL(A.MAXBYTES, 0), NVL(F.BYTES, 0), "
        "D.STATUS, D.CONTENTS, NULL BLOCK_SIZE, D.INITIAL_EXTENT, D.NEXT_EXTENT, D.MIN_EXTENTS, "
        "D.MAX_EXTENTS, D.PCT_INCREASE, D.MIN_EXTLEN, D.LOGGING, NULL EXTENT_MANAGEMENT, NULL "
        "ALLOCATION_TYPE, NULL PLUGGED_IN, NULL SEGMENT_SPACE_MANAGEMENT FROM DBA_TABLESPACES D, "
        "(SELECT TABLESPACE_NAME, SUM(BYTES) BYTES, SUM(MAXBYTES) MAXBYTES FROM DBA_DATA_FILES "
        "GROUP BY TABLESPACE_NAME) A, (SELECT TABLESPACE_NAME, SUM(BYTES) BYTES FROM "
        "DBA_FREE_SPACE GROUP BY TABLESPACE_NAME) F WHERE D.TABLESPACE_NAME = "
        "A.TABLESPACE_NAME(+) AND D.TABLESPACE_NAME = F.TABLESPACE_NAME(+)";
const char *const qG1c =
        "SELECT D.TABLESPACE_NAME, NVL(U.BYTES, 0), NVL(U.MAXBYTES, 0), NVL(F.BYTES, 0), "
        "D.STATUS, D.CONTENTS, NULL BLOCK_SIZE, D.INITIAL_EXTENT, D.NEXT_EXTENT, D.MIN_EXTENTS, "
        "D.MAX_EXTENTS, D.PCT_INCREASE, D.MIN_EXTLEN, D.LOGGING, D.EXTENT_MANAGEMENT, "
        "D.ALLOCATION_TYPE, D.PLUGGED_IN, NULL SEGMENT_SPACE_MANAGEMENT FROM DBA_TABLESPACES D, "
        "(SELECT TABLESPACE_NAME, SUM(BYTES) BYTES, SUM(MAXBYTES) MAXBYTES FROM DBA_DATA_FILES "
        "GROUP BY TABLESPACE_NAME) U, (SELECT TABLESPACE_NAME, SUM(BYTES) BYTES FROM "
        "DBA_FREE_SPACE GROUP BY TABLESPACE_NAME) F WHERE (D.EXTENT_MANAGEMENT <> 'LOCAL' OR "
        "D.CONTENTS <> 'TEMPORARY') AND D.TABLESPACE_NAME = U.TABLESPACE_NAME(+) AND "
        "D.TABLESPACE_NAME = F.TABLESPACE_NAME(+) UNION ALL SELECT D.TABLESPACE_NAME, "
        "NVL(U.BYTES, 0), NVL(U.MAXBYTES, 0), NVL(U.BYTES, 0) - NVL(F.BYTES, 0), D.STATUS, "
        "D.CONTENTS, NULL BLOCK_SIZE, D.INITIAL_EXTENT, D.NEXT_EXTENT, D.MIN_EXTENTS, "
        "D.MAX_EXTENTS, D.PCT_INCREASE, D.MIN_EXTLEN, D.LOGGING, D.EXTENT_MANAGEMENT, "
        "D.ALLOCATION_TYPE, D.PLUGGED_IN, NULL SEGMENT_SPACE_MANAGEMENT FROM DBA_TABLESPACES D, "
        "(SELECT TABLESPACE_NAME, SUM(BYTES) BYTES, SUM(MAXBYTES) MAXBYTES FROM DBA_TEMP_FILES "
        "GROUP BY TABLESPACE_NAME) U, (SELECT TABLESPACE_NAME, SUM(BYTES_CACHED) BYTES FROM "
        "V$TEMP_EXTENT_POOL GROUP BY TABLESPACE_NAME) F WHERE D.EXTENT_MANAGEMENT = 'LOCAL' AND "
        "D.CONTENTS = 'TEMPORARY' AND D.TABLESPACE_NAME = U.TABLESPACE_NAME(+) AND "
        "D.TABLESPACE_NAME = F.TABLESPACE_NAME(+) ";
const char *const qG1d =
        "SELECT D.TABLESPACE_NAME, NVL(U.BYTES, 0), NVL(U.MAXBYTES, 0), NVL(F.BYTES, 0), "
        "D.STATUS, D.CONTENTS, D.BLOCK_SIZE, D.INITIAL_EXTENT, D.NEXT_EXTENT, D.MIN_EXTENTS, "
        "D.MAX_EXTENTS, D.PCT_INCREASE, D.MIN_EXTLEN, D.LOGGING, D.EXTENT_MANAGEMENT, "
        "D.ALLOCATION_TYPE, D.PLUGGED_IN, D.SEGMENT_SPACE_MANAGEMENT FROM DBA_TABLESPACES D, "
        "(SELECT TABLESPACE_NAME, SUM(BYTES) BYTES, SUM(MAXBYTES) MAXBYTES FROM DBA_DATA_FILES "
        "GROUP BY TABLESPACE_NAME) U, (SELECT TABLESPACE_NAME, SUM(BYTES) BYTES FROM "
        "DBA_FREE_SPACE GROUP BY TABLESPACE_NAME) F WHERE (D.EXTENT_MANAGEMENT <> 'LOCAL' OR "
        "D.CONTENTS <> 'TEMPORARY') AND D.TABLESPACE_NAME = U.TABLESPACE_NAME(+) AND "
        "D.TABLESPACE_NAME = F.TABLESPACE_NAME(+) UNION ALL SELECT D.TABLESPACE_NAME, "
        "NVL(U.BYTES, 0), NVL(U.MAXBYTES, 0), NVL(U.BYTES, 0) - NVL(F.BYTES, 0), D.STATUS, "
        "D.CONTENTS, D.BLOCK_SIZE, D.INITIAL_EXTENT, D.NEXT_EXTENT, D.MIN_EXTENTS, "
        "D.MAX_EXTENTS, D.PCT_INCREASE, D.MIN_EXTLEN, D.LOGGING, D.EXTENT_MANAGEMENT, "
        "D.ALLOCATION_TYPE, D.PLUGGED_IN, D.SEGMENT_SPACE_MANAGEMENT FROM DBA_TABLESPACES D, "
        "(SELECT TABLESPACE_NAME, SUM(BYTES) BYTES, SUM(MAXBYTES) MAXBYTES FROM DBA_TEMP_FILES "
        "GROUP BY TABLESPACE_NAME) U, (SELECT TABLESPACE_NAME, SUM(BYTES_CACHED) BYTES FROM "
        "V$TEMP_EXTENT_POOL GROUP BY TABLESPACE_NAME) F WHERE D.EXTENT_MANAGEMENT = 'LOCAL' AND "
        "D.CONTENTS = 'TEMPORARY' AND D.TABLESPACE_NAME = U.TABLESPACE_NAME(+) AND "
        "D.TABLESPACE_NAME = F.TABLESPACE_NAME(+) ";
const char *const qG2 =
        "SELECT A.SEGMENT_NAME, A.OWNER, A.TABLESPACE_NAME, B.BYTES, NVL(C.HWMSIZE, 0), C.GETS, "
        "C.WAITS, A.STATUS, A.INITIAL_EXTENT, A.NEXT_EXTENT, A.MIN_EXTENTS, A.MAX_EXTENTS, "
        "A.PCT_INCREASE FROM DBA_ROLLBACK_SEGS A, DBA_SEGMENTS B, V$ROLLSTAT C WHERE "
        "A.SEGMENT_NAME = B.SEGMENT_NAME AND B.SEGMENT_TYPE = 'ROLLBACK' AND A.SEGMENT_ID = "
        "C.USN(+)";
const char *const qG3a =
        "SELECT\tD.FILE_NAME, D.TABLESPACE_NAME, D.BYTES, 0, SUM(S.BYTES), V.STATUS FROM "
        "DBA_DATA_FILES D, DBA_FREE_SPACE S, V$DATAFILE V WHERE D.FILE_ID = S.FILE_ID (+) AND "
        "D.FILE_NAME = V.NAME GROUP BY D.FILE_NAME, D.TABLESPACE_NAME, V.STATUS, D.BYTES";
const char *const qG3b =
        "SELECT\tD.FILE_NAME, D.TABLESPACE_NAME, D.BYTES, D.MAXBYTES, SUM(S.BYTES), T.STATUS "
        "FROM DBA_DATA_FILES D, DBA_FREE_SPACE S, DBA_TABLESPACES T WHERE D.FILE_ID = S.FILE_ID "
        "(+) AND D.TABLESPACE_NAME = T.TABLESPACE_NAME GROUP BY D.FILE_NAME, D.TABLESPACE_NAME, "
        "T.STATUS, D.BYTES, D.MAXBYTES";
const char *const qG3c =
        "SELECT\tD.FILE_NAME, D.TABLESPACE_NAME, D.BYTES, D.MAXBYTES, SUM(S.BYTES), T.STATUS "
        "FROM DBA_DATA_FILES D, DBA_FREE_SPACE S, DBA_TABLESPACES T WHERE D.FILE_ID = S.FILE_ID "
        "(+) AND D.TABLESPACE_NAME = T.TABLESPACE_NAME GROUP BY D.FILE_NAME, D.TABLESPACE_NAME, "
        "T.STATUS, D.BYTES, D.MAXBYTES UNION ALL SELECT\tD.FILE_NAME, D.TABLESPACE_NAME, "
        "D.BYTES, D.MAXBYTES, D.BYTES - NVL(SUM(S.BYTES_CACHED), 0), T.STATUS FROM "
        "DBA_TEMP_FILES D, V$TEMP_EXTENT_POOL S, DBA_TABLESPACES T WHERE D.FILE_ID = S.FILE_ID "
        "(+) AND D.TABLESPACE_NAME = T.TABLESPACE_NAME GROUP BY D.FILE_NAME, D.TABLESPACE_NAME, "
        "T.STATUS, D.BYTES, D.MAXBYTES ";
const char *const qG4 =
        "SELECT DIRECTORY_NAME, DIRECTORY_PATH FROM DBA_DIRECTORIES";

QList<TStorageColumn> columns(std::initializer_list<TStorageColumn> rows)
{
    return QList<TStorageColumn>(rows);
}

TStorageColumn hidden(const char *caption, bool right)
{
    return {QString::fromUtf8(caption), 100, right, false};
}

double number(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0;
}

// The share of the size that is used, 0 when there is no size.
double usage(double size, double free)
{
    return size == 0 ? 0 : 1 - free / size;
}

QString ratioText(double ratio)
{
    return QString::number(ratio, 'g', 15);
}

} // namespace

TvnStoragePage StoragePageAt(int index)
{
    static const TvnStoragePage pages[] = {TvnStoragePage::Tablespace, TvnStoragePage::RollbackSegment,
                                           TvnStoragePage::DataFile, TvnStoragePage::Directory};
    return pages[std::clamp(index, 0, 3)];
}

QString StoragePageKey(TvnStoragePage page)
{
    switch (page) {
    case TvnStoragePage::Tablespace: return u"TBS"_qs;
    case TvnStoragePage::RollbackSegment: return u"RBS"_qs;
    case TvnStoragePage::DataFile: return u"FILE"_qs;
    case TvnStoragePage::Directory: break;
    }
    return u"DIR"_qs;
}

const QList<TStorageColumn> &StorageColumns(TvnStoragePage page)
{
    static const QList<TStorageColumn> tbs = columns(
        {{u"領域名"_qs, 160, false, true}, {u"サイズ"_qs, 90, true, true}, {u"最大値"_qs, 90, true, true},
         {u"使用済"_qs, 90, true, true}, {u"使用率"_qs, 200, true, true}, {u"未使用"_qs, 90, true, true},
         {u"状態"_qs, 80, false, true}, hidden("CONTENTS", false), hidden("BLOCK SIZE", true),
         hidden("INIT EXTENT", true), hidden("NEXT EXTENT", true), hidden("MIN EXTENTS", true),
         hidden("MAX EXTENTS", true), hidden("PCT INCREASE", true), hidden("MIN EXTLEN", true),
         hidden("LOGGING", false), hidden("EXTENT MANAGEMENT", false), hidden("ALLOCATION TYPE", false),
         hidden("PLUGGED IN", false), hidden("SPACE MANAGEMENT", false)});
    static const QList<TStorageColumn> rbs = columns(
        {{u"領域名"_qs, 160, false, true}, {u"所有者"_qs, 100, false, true}, {u"表領域名"_qs, 110, false, true},
         {u"サイズ"_qs, 90, true, true}, {u"使用済"_qs, 90, true, true}, {u"使用率"_qs, 100, true, true},
         {u"取得回数"_qs, 90, true, true}, {u"待機回数"_qs, 90, true, true}, {u"状態"_qs, 80, false, true},
         hidden("INIT EXTENT", true), hidden("NEXT EXTENT", true), hidden("MIN EXTENTS", true),
         hidden("MAX EXTENTS", true), hidden("PCT INCREASE", true)});
    static const QList<TStorageColumn> file = columns(
        {{u"ファイル名"_qs, 200, false, true}, {u"表領域名"_qs, 110, false, true}, {u"サイズ"_qs, 90, true, true},
         {u"最大値"_qs, 90, true, true}, {u"使用済"_qs, 90, true, true}, {u"使用率"_qs, 200, true, true},
         {u"未使用"_qs, 90, true, true}, {u"状態"_qs, 80, false, true}});
    static const QList<TStorageColumn> dir =
        columns({{u"ディレクトリ名"_qs, 200, false, true}, {u"ディレクトリパス"_qs, 200, false, true}});
    switch (page) {
    case TvnStoragePage::Tablespace: return tbs;
    case TvnStoragePage::RollbackSegment: return rbs;
    case TvnStoragePage::DataFile: return file;
    case TvnStoragePage::Directory: break;
    }
    return dir;
}

int StorageUsageRow(TvnStoragePage page)
{
    switch (page) {
    case TvnStoragePage::Tablespace: return 4;
    case TvnStoragePage::RollbackSegment:
    case TvnStoragePage::DataFile: return 5;
    case TvnStoragePage::Directory: break;
    }
    return -1;
}

int StorageWaitsRow(TvnStoragePage page)
{
    return page == TvnStoragePage::RollbackSegment ? 7 : -1;
}

QString StorageQuery(TvnStoragePage page, int serverVersion)
{
    const char *sql = qG4;
    switch (page) {
    case TvnStoragePage::Tablespace:
        sql = serverVersion < 80000   ? qG1a
              : serverVersion < 80100 ? qG1b
              : serverVersion < 90000 ? qG1c
                                      : qG1d;
        break;
    case TvnStoragePage::RollbackSegment:
        sql = qG2;
        break;
    case TvnStoragePage::DataFile:
        sql = serverVersion < 80000 ? qG3a : serverVersion < 80100 ? qG3b : qG3c;
        break;
    case TvnStoragePage::Directory:
        break;
    }
    return QString::fromLatin1(sql);
}

QString StorageSizeText(double bytes, const QString &unit)
{
    const double divisor = unit == u"MB"_qs ? 1048576.0 : unit == u"KB"_qs ? 1024.0 : 1.0;
    static const QLocale grouped(QLocale::English, QLocale::UnitedStates);
    return grouped.toString(bytes / divisor, 'f', divisor == 1.0 ? 0 : 1).rightJustified(9);
}

QStringList StorageRowTexts(TvnStoragePage page, const QStringList &fields, const QString &unit)
{
    auto field = [&](int i) { return fields.value(i); };
    auto size = [&](double bytes) { return StorageSizeText(bytes, unit); };
    QStringList out;
    switch (page) {
    case TvnStoragePage::Tablespace: {
        const double s = number(field(1)), m = number(field(2)), f = number(field(3));
        const double r = usage(s, f);
        // More free space than size: the figures do not say what is used.
        out << size(s) << size(std::max(s, m)) << (r < 0 ? u"N/A"_qs : size(s - f))
            << (r < 0 ? u"0"_qs : ratioText(r)) << size(f);
        for (int i = 4; i <= 17; ++i)
            out << field(i);
        break;
    }
    case TvnStoragePage::RollbackSegment: {
        const double s = number(field(3)), h = number(field(4));
        const double free = h > s ? 0 : s - h;
        out << field(1) << field(2) << size(s) << size(h) << ratioText(usage(s, free));
        for (int i = 5; i <= 12; ++i)
            out << field(i);
        break;
    }
    case TvnStoragePage::DataFile: {
        const double s = number(field(2)), m = number(field(3)), f = number(field(4));
        out << field(1) << size(s) << size(std::max(s, m)) << size(s - f) << ratioText(usage(s, f))
            << size(f) << field(5);
        break;
    }
    case TvnStoragePage::Directory:
        out << field(1);
        break;
    }
    return out;
}

QString StorageStateStatement(TvnStoragePage page, const QString &caption, bool online)
{
    const QString state = online ? u" ONLINE"_qs : u" OFFLINE"_qs;
    switch (page) {
    case TvnStoragePage::Tablespace: return u"ALTER TABLESPACE "_qs + QuoteIdentifier(caption) + state;
    case TvnStoragePage::RollbackSegment:
        return u"ALTER ROLLBACK SEGMENT "_qs + QuoteIdentifier(caption) + state;
    case TvnStoragePage::DataFile:
        return u"ALTER DATABASE DATAFILE "_qs + QuoteSQLString(caption) + state;
    case TvnStoragePage::Directory: break;
    }
    return {};
}

QString StorageDropStatement(TvnStoragePage page, const QString &caption, bool contents, bool cascade)
{
    switch (page) {
    case TvnStoragePage::Tablespace:
        return u"DROP TABLESPACE "_qs + QuoteIdentifier(caption) +
               (contents ? u" INCLUDING CONTENTS"_qs + (cascade ? u" CASCADE CONSTRAINTS"_qs : QString())
                         : QString());
    case TvnStoragePage::RollbackSegment: return u"DROP ROLLBACK SEGMENT "_qs + QuoteIdentifier(caption);
    case TvnStoragePage::DataFile:
        return u"ALTER DATABASE DATAFILE "_qs + QuoteSQLString(caption) + u" OFFLINE DROP"_qs;
    case TvnStoragePage::Directory: break;
    }
    return u"DROP DIRECTORY "_qs + QuoteIdentifier(caption);
}

} // namespace vn
