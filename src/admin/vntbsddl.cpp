#include "admin/vntbsddl.h"

#include "common/vnsub.h"

#include <cmath>

namespace vn
{

namespace
{

// MAXSIZE UNLIMITED as the dictionary records it, in blocks.
const qint64 unlimitedBlocks = 4194302;

// A cell or column read as a whole number; 0 when it is not one.
qint64 whole(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? v : 0;
}

// A size cell: a whole number of MB, or one with its unit (K, M, G) as a
// size that is no whole number of MB is shown.
qint64 sizeNumber(const QString &cell)
{
    QString t = cell.trimmed();
    if (!t.isEmpty() && QStringLiteral("KMGkmg").contains(t.back()))
        t.chop(1);
    return whole(t);
}

// The size as a statement writes it: the cell's unit, else MB.
QString sizeText(const QString &cell)
{
    const QString t = cell.trimmed().toUpper();
    return !t.isEmpty() && QStringLiteral("KMG").contains(t.back()) ? t : t + u'M';
}

bool unlimited(const QString &cell)
{
    return cell.trimmed() == u"UNLIMITED"_qs;
}

QString fileKeyword(const TvnTbsDef &def)
{
    return def.Type == 1 ? u"TEMPFILE"_qs : u"DATAFILE"_qs;
}

// The extent-management line; empty without a choice. A temporary
// tablespace's uniform size belongs to it too: the statement has no other
// place for UNIFORM.
QString extentLine(const TvnTbsDef &def)
{
    if (def.Type == 1)
        return def.LocalSize.IsEmpty()
                   ? QString()
                   : u"EXTENT MANAGEMENT LOCAL UNIFORM SIZE "_qs + def.LocalSize.Text();
    if (def.ExtManagement == 0)
        return u"EXTENT MANAGEMENT DICTIONARY"_qs;
    if (def.ExtManagement == 1)
        return u"EXTENT MANAGEMENT LOCAL"_qs +
               (def.LocalSize.IsEmpty() ? u" AUTOALLOCATE"_qs
                                        : u" UNIFORM SIZE "_qs + def.LocalSize.Text());
    return {};
}

// The segment-space line: only a permanent tablespace has the clause, and
// only from 9.0.
QString segmentLine(const TvnTbsDef &def, int serverVersion)
{
    if (serverVersion < 90000 || def.Type == 1 || def.Type == 2)
        return {};
    if (def.SegManagement == 0)
        return u"SEGMENT SPACE MANAGEMENT AUTO"_qs;
    if (def.SegManagement == 1)
        return u"SEGMENT SPACE MANAGEMENT MANUAL"_qs;
    return {};
}

void addLine(QStringList &lines, const QString &line)
{
    if (!line.isEmpty())
        lines << line;
}

// The default-storage clauses of the boxes `use` lets through, in their
// order.
template <class Use>
QString storageClauses(const TvnTbsDef &def, Use use)
{
    QString out;
    if (use(0) && !def.Init.IsEmpty())
        out += u"INITIAL "_qs + def.Init.Text();
    if (use(1) && !def.Next.IsEmpty())
        out += u" NEXT "_qs + def.Next.Text();
    if (use(2) && !def.Min.trimmed().isEmpty())
        out += u" MINEXTENTS "_qs + def.Min;
    if (use(3) && !def.Max.trimmed().isEmpty())
        out += u" MAXEXTENTS "_qs + def.Max;
    if (use(4) && !def.PctInc.trimmed().isEmpty())
        out += u" PCTINCREASE "_qs + def.PctInc;
    return out;
}

// A file's SIZE and AUTOEXTEND clauses as a CREATE writes them; with
// REUSE after the size.
QString tbsFileClauses(const TvnTbsFile &f, bool reuse)
{
    QString line = u"SIZE "_qs + sizeText(f.Size) + u" "_qs + (reuse ? u"REUSE "_qs : QString());
    const qint64 inc = sizeNumber(f.Increment), max = sizeNumber(f.Maximum);
    if (inc > 0 || max > 0 || unlimited(f.Maximum)) {
        line += u"AUTOEXTEND ON "_qs;
        if (inc > 0)
            line += u"NEXT "_qs + sizeText(f.Increment) + u" "_qs;
        line += max > 0 ? u"MAXSIZE "_qs + sizeText(f.Maximum) + u" "_qs : u"MAXSIZE UNLIMITED"_qs;
    }
    return line;
}

} // namespace

QString TbsFileSizeText(const TvnTbsFile &file)
{
    return tbsFileClauses(file, false).trimmed();
}

QString TvnTbsSize::Text() const
{
    return Number + (Unit == u"MB"_qs ? u"M"_qs : Unit == u"KB"_qs ? u"K"_qs : QString());
}

qint64 TbsRound(double value)
{
    // The default rounding mode goes to the nearest, halves to even.
    return qint64(std::nearbyint(value));
}

void TbsCreateDDL(const TvnTbsDef &def, const QString &name, int serverVersion,
                  const TvnTbsScript &script, QStringList &lines)
{
    const QString quoted = QuoteIdentifier(name);
    const QString keyword = fileKeyword(def) + u' ';
    lines << (def.Type == 1   ? u"CREATE TEMPORARY TABLESPACE "_qs
              : def.Type == 2 ? u"CREATE UNDO TABLESPACE "_qs
                              : u"CREATE TABLESPACE "_qs) +
                 quoted;
    const int firstFile = int(lines.size());
    for (const TvnTbsFile &f : def.Files) {
        if (f.Name.trimmed().isEmpty())
            continue;
        lines << (lines.size() == firstFile ? keyword : u"         "_qs) + QuoteSQLString(f.Name) + u' ' +
                     tbsFileClauses(f, true);
    }
    for (int i = firstFile; i + 1 < lines.size(); ++i)
        lines[i] += u',';
    if (def.Type == 1) {
        if (serverVersion >= 80100)
            addLine(lines, extentLine(def));
    } else if (def.Type == 2) {
        if (serverVersion >= 80100)
            addLine(lines, extentLine(def));
    } else {
        if ((!script.ScriptMode || script.Storage) && def.ExtManagement == 0) {
            const QString clauses = storageClauses(def, [](int) { return true; });
            if (!clauses.isEmpty())
                lines << u"DEFAULT STORAGE("_qs + clauses + u')';
            if (serverVersion >= 80000 && !def.Minimum.IsEmpty())
                lines << u"MINIMUM EXTENT "_qs + def.Minimum.Text();
        }
        if (serverVersion >= 80000 && (!script.ScriptMode || script.CacheLog))
            lines << (def.Logging ? u"LOGGING"_qs : u"NOLOGGING"_qs);
        lines << (def.Online ? u"ONLINE"_qs : u"OFFLINE"_qs);
        if (serverVersion >= 90000 && !def.BlockSize.IsEmpty())
            lines << u"BLOCKSIZE "_qs + def.BlockSize.Text();
        if (serverVersion >= 80100) {
            addLine(lines, extentLine(def));
            addLine(lines, segmentLine(def, serverVersion));
        }
    }
    lines << u"/"_qs;
    // A tablespace is made read-write; a read-only one is made read-only
    // after.
    if (def.ReadOnly && def.Type <= 0)
        lines << u"ALTER TABLESPACE "_qs + quoted + u" READ ONLY"_qs << u"/"_qs;
}

void TbsAlterDDL(const TvnTbsDef &loaded, const TvnTbsDef &now, const QString &name,
                 int serverVersion, QStringList &lines)
{
    const QString head = u"ALTER TABLESPACE "_qs + QuoteIdentifier(name);
    const QString keyword = fileKeyword(now);
    auto statement = [&](const QString &text) { lines << text << u"/"_qs; };
    const bool filesChanged = loaded.Files != now.Files;
    // The row that was the empty last one when the tablespace was loaded.
    const int firstNew = std::max<int>(0, int(loaded.Files.size()) - 1);
    if (filesChanged)
        for (int i = firstNew; i < now.Files.size(); ++i) {
            const TvnTbsFile &f = now.Files[i];
            if (f.Name.trimmed().isEmpty())
                continue;
            QString text = head + u" ADD "_qs + keyword + u' ' + QuoteSQLString(f.Name) +
                           u" SIZE "_qs + sizeText(f.Size) + u" "_qs;
            const qint64 inc = sizeNumber(f.Increment), max = sizeNumber(f.Maximum);
            if (inc != 0 || max != 0 || f.Maximum == u"UNLIMITED"_qs) {
                text += u"AUTOEXTEND ON "_qs;
                if (inc != 0)
                    text += u"NEXT "_qs + sizeText(f.Increment);
                text += max != 0 ? u" MAXSIZE "_qs + sizeText(f.Maximum)
                                 : u" MAXSIZE UNLIMITED"_qs;
            }
            statement(text);
        }
    if (serverVersion >= 80000 && loaded.Logging != now.Logging)
        statement(head + (now.Logging ? u" LOGGING"_qs : u" NOLOGGING"_qs));
    const bool changed[] = {loaded.Init != now.Init, loaded.Next != now.Next,
                            loaded.Min != now.Min, loaded.Max != now.Max,
                            loaded.PctInc != now.PctInc};
    const QString clauses = storageClauses(now, [&](int i) { return changed[i]; });
    if (!clauses.isEmpty())
        statement(head + u" DEFAULT STORAGE("_qs + clauses + u')');
    if (serverVersion >= 80000 && loaded.Minimum != now.Minimum && !now.Minimum.IsEmpty())
        statement(head + u" MINIMUM EXTENT "_qs + now.Minimum.Text());
    if (loaded.Online != now.Online)
        statement(head + (now.Online ? u" ONLINE"_qs : u" OFFLINE"_qs));
    if (loaded.ReadOnly != now.ReadOnly)
        statement(head + (now.ReadOnly ? u" READ ONLY"_qs : u" READ WRITE"_qs));
    if (!filesChanged)
        return;
    for (int i = 0; i < firstNew && i < now.Files.size(); ++i) {
        const TvnTbsFile &was = loaded.Files[i], &f = now.Files[i];
        if (f.Name.trimmed().isEmpty())
            continue;
        const QString file = u"ALTER DATABASE "_qs + keyword + u' ' + QuoteSQLString(f.Name);
        if (f.Size != was.Size)
            statement(file + u" RESIZE "_qs + sizeText(f.Size));
        if (f.Increment == was.Increment && f.Maximum == was.Maximum)
            continue;
        const qint64 inc = sizeNumber(f.Increment), max = sizeNumber(f.Maximum);
        QString text = file + u' ';
        if (inc == 0 && max == 0 && f.Maximum != u"UNLIMITED"_qs) {
            text += u"AUTOEXTEND OFF"_qs;
        } else {
            text += u"AUTOEXTEND ON "_qs;
            if (f.Increment != was.Increment)
                text += u"NEXT "_qs + sizeText(f.Increment);
            if (f.Maximum != was.Maximum)
                text += max != 0 ? u" MAXSIZE "_qs + sizeText(f.Maximum)
                                 : u" MAXSIZE UNLIMITED"_qs;
        }
        statement(text);
    }
}

void TbsDropDDL(const QString &name, QStringList &lines, int type)
{
    const QString quoted = QuoteIdentifier(name);
    // Oracle takes neither a temporary nor an undo tablespace offline
    // (ORA-03217); they are dropped as they stand.
    if (type <= 0)
        lines << u"ALTER TABLESPACE "_qs + quoted + u" OFFLINE"_qs << u"/"_qs;
    lines << u"DROP TABLESPACE "_qs + quoted << u"/"_qs;
}

bool TbsTypeChanged(const TvnTbsDef &loaded, const TvnTbsDef &now)
{
    return loaded.Type != now.Type || loaded.BlockSize != now.BlockSize ||
           loaded.ExtManagement != now.ExtManagement || loaded.LocalSize != now.LocalSize ||
           loaded.SegManagement != now.SegManagement;
}

QStringList TbsFileRow(const QStringList &c, qint64 blockSize)
{
    auto col = [&](int i) { return i < c.size() ? c[i] : QString(); };
    const qint64 free = whole(col(1)), size = whole(col(2)), inc = whole(col(4)),
                 max = whole(col(6));
    auto mb = [](qint64 kb) { return QString::number(TbsRound(double(kb) / 1024)); };
    // Sizes a statement writes back keep every KB.
    auto exact = [](qint64 kb) { return kb % 1024 == 0 ? QString::number(kb / 1024) : QString::number(kb) + u'K'; };
    return {col(0),
            exact(size),
            col(7) == u"YES"_qs ? exact(inc) : u"0"_qs,
            (blockSize > 0 ? max * 1024 / blockSize : max) < unlimitedBlocks ? exact(max)
                                                                              : u"UNLIMITED"_qs,
            mb(size - free),
            size > 0 ? QString::number(TbsRound(double(size - free) * 1000 / double(size)))
                     : u"0"_qs,
            mb(free),
            col(3)};
}

QString TbsQuery(int serverVersion)
{
    if (serverVersion >= 90000)
        return
        u"SELECT CONTENTS, STATUS, LOGGING, INITIAL_EXTENT, NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS,"
        u" PCT_INCREASE, MIN_EXTLEN, BLOCK_SIZE, EXTENT_MANAGEMENT, ALLOCATION_TYPE, SEGMENT_SPACE"
        u"_MANAGEMENT FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = :NAME"_qs;
    if (serverVersion >= 80100)
        return
        u"SELECT CONTENTS, STATUS, LOGGING, INITIAL_EXTENT, NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS,"
        u" PCT_INCREASE, MIN_EXTLEN, 0, EXTENT_MANAGEMENT, ALLOCATION_TYPE, ' ' FROM DBA_TABLESPAC"
        u"ES WHERE TABLESPACE_NAME = :NAME"_qs;
    if (serverVersion >= 80000)
        return
        u"SELECT CONTENTS, STATUS, LOGGING, INITIAL_EXTENT, NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS,"
        u" PCT_INCREASE, MIN_EXTLEN, 0, ' ', ' ', ' ' FROM DBA_TABLESPACES WHERE TABLESPACE_NAME ="
        u" :NAME"_qs;
    return
        u"SELECT ' ', STATUS, ' ', INITIAL_EXTENT, NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS, PCT_INCR"
        u"EASE, ' ', 0, ' ', ' ', ' ' FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = :NAME"_qs;
}

QString TbsIdentityQuery(int serverVersion)
{
    QStringList columns;
    if (serverVersion >= 80000)
        columns << u"CONTENTS"_qs;
    if (serverVersion >= 80100)
        columns << u"EXTENT_MANAGEMENT"_qs << u"ALLOCATION_TYPE"_qs;
    columns << u"TO_CHAR(NEXT_EXTENT)"_qs;
    if (serverVersion >= 90000)
        columns << u"TO_CHAR(BLOCK_SIZE)"_qs << u"SEGMENT_SPACE_MANAGEMENT"_qs;
    return u"SELECT "_qs + columns.join(u" || ' ' || "_qs) + u" FROM DBA_TABLESPACES WHERE TABLESPACE_NAME = :2"_qs;
}

QString TbsFileStateQuery(int serverVersion)
{
    const QString columns =
        serverVersion >= 80000
            ? u"FILE_NAME, TO_CHAR(BYTES), AUTOEXTENSIBLE, TO_CHAR(INCREMENT_BY), TO_CHAR(MAXBYTES)"_qs
            : u"FILE_NAME, TO_CHAR(BYTES)"_qs;
    const QString where = u" WHERE TABLESPACE_NAME = :NAME"_qs;
    return u"SELECT "_qs + columns + u" FROM DBA_DATA_FILES"_qs + where +
           (serverVersion >= 80100 ? u" UNION ALL SELECT "_qs + columns + u" FROM DBA_TEMP_FILES"_qs + where
                                   : QString()) +
           u" ORDER BY 1"_qs;
}

QString TbsFileQuery(int serverVersion)
{
    if (serverVersion >= 100000)
        return
        u"SELECT D.FILE_NAME, SUM(S.BYTES) / 1024, D.BYTES / 1024, T.STATUS, F.INC * T.BLOCK_SIZE "
        u"/ 1024, F.MAXEXTEND * T.BLOCK_SIZE / 1024, D.MAXBLOCKS * T.BLOCK_SIZE / 1024, D.AUTOEXTE"
        u"NSIBLE FROM DBA_DATA_FILES D, DBA_TABLESPACES T, DBA_FREE_SPACE S, SYS.FILEXT$ F WHERE D"
        u".TABLESPACE_NAME = :NAME AND D.TABLESPACE_NAME = T.TABLESPACE_NAME AND D.FILE_ID = S.FIL"
        u"E_ID(+) AND D.FILE_ID = F.FILE#(+) GROUP BY D.FILE_NAME, D.TABLESPACE_NAME, T.STATUS, D."
        u"BYTES, F.INC, F.MAXEXTEND, T.BLOCK_SIZE, D.MAXBLOCKS, D.AUTOEXTENSIBLE UNION ALL SELECT "
        u"D.FILE_NAME, (SUM(D.BYTES) - SUM(NVL(S.BYTES_CACHED, 0))) / 1024, D.BYTES / 1024, T.STAT"
        u"US, F.INC * T.BLOCK_SIZE / 1024, F.MAXEXTEND * T.BLOCK_SIZE / 1024, D.MAXBLOCKS * T.BLOC"
        u"K_SIZE / 1024, D.AUTOEXTENSIBLE FROM DBA_TEMP_FILES D, DBA_TABLESPACES T, V$TEMP_EXTENT_"
        u"POOL S, SYS.FILEXT$ F WHERE D.TABLESPACE_NAME = :NAME AND D.TABLESPACE_NAME = T.TABLESPA"
        u"CE_NAME AND D.FILE_ID = S.FILE_ID(+) AND D.FILE_ID = F.FILE#(+) GROUP BY D.FILE_NAME, D."
        u"TABLESPACE_NAME, T.STATUS, D.BYTES, F.INC, F.MAXEXTEND, T.BLOCK_SIZE, D.MAXBLOCKS, D.AUT"
        u"OEXTENSIBLE"_qs;
    if (serverVersion >= 80100)
        return
        u"SELECT D.FILE_NAME, SUM(S.BYTES) / 1024, D.BYTES / 1024, V.STATUS, F.INC * V.BLOCK_SIZE "
        u"/ 1024, F.MAXEXTEND * V.BLOCK_SIZE / 1024, D.MAXBLOCKS * V.BLOCK_SIZE / 1024, D.AUTOEXTE"
        u"NSIBLE FROM DBA_DATA_FILES D, V$DATAFILE V, DBA_FREE_SPACE S, SYS.FILEXT$ F WHERE D.TABL"
        u"ESPACE_NAME = :NAME AND D.FILE_NAME = V.NAME AND D.FILE_ID = S.FILE_ID(+) AND D.FILE_ID "
        u"= F.FILE#(+) GROUP BY D.FILE_NAME, D.TABLESPACE_NAME, V.STATUS, D.BYTES, F.INC, F.MAXEXT"
        u"END, V.BLOCK_SIZE, D.MAXBLOCKS, D.AUTOEXTENSIBLE UNION ALL SELECT D.FILE_NAME, (SUM(D.BY"
        u"TES) - SUM(NVL(S.BYTES_CACHED, 0))) / 1024, D.BYTES / 1024, V.STATUS, F.INC * V.BLOCK_SI"
        u"ZE / 1024, F.MAXEXTEND * V.BLOCK_SIZE / 1024, D.MAXBLOCKS * V.BLOCK_SIZE / 1024, D.AUTOE"
        u"XTENSIBLE FROM DBA_TEMP_FILES D, V$TEMPFILE V, V$TEMP_EXTENT_POOL S, SYS.FILEXT$ F WHERE"
        u" D.TABLESPACE_NAME = :NAME AND D.FILE_NAME = V.NAME AND D.FILE_ID = S.FILE_ID(+) AND D.F"
        u"ILE_ID = F.FILE#(+) GROUP BY D.FILE_NAME, D.TABLESPACE_NAME, V.STATUS, D.BYTES, F.INC, F"
        u".MAXEXTEND, V.BLOCK_SIZE, D.MAXBLOCKS, D.AUTOEXTENSIBLE"_qs;
    if (serverVersion >= 80000)
        return
        u"SELECT D.FILE_NAME, SUM(S.BYTES) / 1024, D.BYTES / 1024, V.STATUS, F.INC * V.BLOCK_SIZE "
        u"/ 1024, F.MAXEXTEND * V.BLOCK_SIZE / 1024, D.MAXBLOCKS * V.BLOCK_SIZE / 1024, D.AUTOEXTE"
        u"NSIBLE FROM DBA_DATA_FILES D, DBA_FREE_SPACE S, V$DATAFILE V, SYS.FILEXT$ F WHERE (S.FIL"
        u"E_ID (+)= D.FILE_ID) AND (D.TABLESPACE_NAME = :NAME) AND (D.FILE_NAME = V.NAME) AND (D.F"
        u"ILE_ID = F.FILE#(+)) GROUP BY D.FILE_NAME, D.TABLESPACE_NAME, V.STATUS, D.BYTES, F.INC, "
        u"F.MAXEXTEND, V.BLOCK_SIZE, D.MAXBLOCKS, D.AUTOEXTENSIBLE"_qs;
    // Before 8.0 AUTOEXTENSIBLE is the name of a constant column, which a
    // GROUP BY cannot name.
    if (serverVersion >= 70200)
        return
        u"SELECT D.FILE_NAME, SUM(S.BYTES) / 1024, D.BYTES / 1024, V.STATUS, F.INC * 2, F.MAXEXTEN"
        u"D * 2, 0, 'NO' AUTOEXTENSIBLE FROM DBA_DATA_FILES D, DBA_FREE_SPACE S, V$DATAFILE V, SYS"
        u".FILEXT$ F WHERE (S.FILE_ID (+)= D.FILE_ID) AND (D.TABLESPACE_NAME = :NAME) AND (D.FILE_"
        u"NAME = V.NAME) AND (D.FILE_ID = F.FILE#(+)) GROUP BY D.FILE_NAME, D.TABLESPACE_NAME, V.S"
        u"TATUS, D.BYTES, F.INC, F.MAXEXTEND"_qs;
    return
        u"SELECT D.FILE_NAME, SUM(S.BYTES) / 1024, D.BYTES / 1024, V.STATUS, 0, 0, 0, 'NO' AUTOEXT"
        u"ENSIBLE FROM DBA_DATA_FILES D, DBA_FREE_SPACE S, V$DATAFILE V WHERE (S.FILE_ID (+)= D.FI"
        u"LE_ID) AND (D.TABLESPACE_NAME = :NAME) AND (D.FILE_NAME = V.NAME) GROUP BY D.FILE_NAME, "
        u"D.TABLESPACE_NAME, V.STATUS, D.BYTES"_qs;
}

} // namespace vn
