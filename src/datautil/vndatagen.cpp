/*
 * Generates test rows for an Oracle table and inserts them in array-bound batches. Column
 * descriptions are read from the data dictionary into TColParams rules, and SetDefaultRules picks
 * a way to fill each column. BuildInsertSQL turns the rules into one INSERT with a :COL<index>
 * placeholder per bound rule. TDataGenRunner prepares that statement and draws each row through
 * GenerateRow from random values, serials, link-table rows or the current parent row. It gathers
 * rows column by column in a Batch, binds and executes them in flush, and commits each time the
 * inserted count reaches the commit interval. RunMaster draws a random number of child rows per
 * parent row, and RunTest inserts into a temporary copy of the table that is dropped when the test
 * ends.
 */
#include "datautil/vndatagen.h"

#include "access/dberrors.h"
#include "access/odora.h"
#include "access/odoraDatabase.h"
#include "access/odoraQuery.h"
#include "common/vnmsg.h"
#include "common/vnsub.h"
#include "common/vnsubtext.h"
#include "common/vntextfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vn
{

using namespace Qt::Literals::StringLiterals;
using access::TvnOraDatabase;
using access::TvnOraQuery;

namespace
{

// Character tables for randomChars: an index drawn by Random(table.size()) always falls inside
// them.
const QString kLetters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
const QString kAlnum = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"_s;
const QString kHex = u"0123456789ABCDEF"_s;
// Every entry is a single UTF-16 unit, so a cut by character count never splits a pair. The last
// entry is the ideographic space.
const QString kWide = u"０１２３４５６７８９"
                      u"あいうえおかきくけこさしすせそたちつてとなにぬねのはまやらわ"
                      u"アイウエオカキクケコサシスセソタチツテトナニヌネノハマヤラワ"
                      u"\u3000"_s;
// Six entries, matching the Random(6) draws that pick a suffix for URLs and mail addresses.
const char *const kSuffixes[] = {".com", ".co.jp", ".ne.jp", ".ac.jp", ".jp", ".net"};
// Upper bound on the rows RunTest inserts, with or without a parent table.
constexpr int kTestRows = 100;
// Random strings of columns that are not character columns stop here.
constexpr int kOtherTextBytes = 1024;

// Doubles embedded quotes before wrapping, so a name such as A"B becomes "A""B".
QString quotedName(const QString &name)
{
    QString inner = name;
    inner.replace(u'"', u"\"\""_s);
    return u'"' + inner + u'"';
}

// Used with n up to 18 at most call sites, which keeps the result within qint64.
qint64 pow10(int n)
{
    qint64 v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

// A range beyond the 64-bit draw draws over the largest one it has.
qint64 clampRange(__int128 n)
{
    constexpr __int128 top = std::numeric_limits<qint64>::max();
    // A negative span maps to 0, and Random(0) returns 0, so an empty range always draws 0.
    return n > top ? qint64(top) : n < 0 ? 0 : qint64(n);
}

// The decimals a number is written with (0 for an exponent form).
int decimalsOf(long double value)
{
    // Counts the digits after the point in FormatGeneral's text: 2.5 gives 1, 3 gives 0.
    const QString t = FormatGeneral(value);
    const qsizetype dot = t.indexOf(u'.');
    if (dot < 0 || t.contains(u'e', Qt::CaseInsensitive))
        return 0;
    return int(t.size() - dot - 1);
}

// mantissa / 10^decimals written out exactly.
QString decimalText(__int128 mantissa, int decimals)
{
    // Works on the magnitude as unsigned so the most negative value still negates.
    const bool negative = mantissa < 0;
    unsigned __int128 m = negative ? -(unsigned __int128)(mantissa) : (unsigned __int128)mantissa;
    char buf[64];
    char *end = buf + sizeof buf;
    char *p = end;
    int written = 0;
    bool fraction = false; // a non-zero digit after the point was written
    // Digits are written right to left. Trailing zeros of the fraction are skipped until a
    // non-zero digit appears, and the point is written only if some fraction digit was kept.
    // Example: 495 with 2 decimals gives "4.95", 500 gives "5", and 5 gives "0.05".
    do {
        const int digit = int(m % 10);
        m /= 10;
        if (written < decimals) {
            if (digit != 0 || fraction)
                *--p = char('0' + digit), fraction = true;
        } else {
            if (written == decimals && decimals > 0 && fraction)
                *--p = '.';
            *--p = char('0' + digit);
        }
        ++written;
    } while (m != 0 || written <= decimals);
    if (negative && !(p + 1 == end && *p == '0'))
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

// from + r / 10^decimals, exactly where from has few decimals.
QString offsetText(long double from, qint64 r, int decimals)
{
    // Both values are brought to a common scale d, the larger of the two decimal counts. Example:
    // from 1.25, r 37, decimals 1 gives d 2, 370 + 125 = 495, and the text "4.95".
    decimals = std::clamp(decimals, 0, 18);
    const int d = std::min(std::max(decimals, decimalsOf(from)), 18);
    const __int128 scaledR = (__int128)r * pow10(d - decimals);
    // from is rounded at scale d, so a from with more than 18 decimals is not kept exactly.
    const __int128 scaledFrom = (__int128)std::llroundl(from * (long double)pow10(d));
    return decimalText(scaledR + scaledFrom, d);
}

QString randomChars(const QString &table, int n, TDataGenRandom &random)
{
    QString s;
    s.reserve(n);
    for (int i = 0; i < n; ++i)
        s += table.at(int(random.Random(table.size())));
    return s;
}

QString digitsGroup(int width, TDataGenRandom &random)
{
    // Draws 1 to 10^width - 1 and pads with zeros: width 4 gives 0001 to 9999, never all zeros.
    const qint64 v = random.Random(pow10(width) - 1) + 1;
    return QString::number(v).rightJustified(width, u'0');
}

// Dates are bound as the access layer reads them back: wall-clock values
// with no time zone, which also spares a zone lookup per value.
QDateTime dayStart(const QDate &date, int seconds = 0)
{
    // seconds counts from midnight. Callers pass 0 to 86399.
    return access::OCIMakeDateTime(date, QTime::fromMSecsSinceStartOfDay(seconds * 1000));
}

QDate dayOr(const QDateTime &value)
{
    // An unset date stands for today.
    return value.isValid() ? value.date() : QDate::currentDate();
}

TGenValue drawNumber(const TColParams &rule, TDataGenRandom &random)
{
    const long double from = rule.NumFrom;
    const long double to = rule.NumTo;
    // A to value below the from value counts as no bound.
    const bool bounded = to != 0 && to >= from;
    qint64 r = 0;
    if (bounded) {
        // The span is whole units of to - from. With a scale, it is multiplied into steps of
        // 10^-Scale. Example: from 1.5, to 10, Scale 2 gives span 8, r in 0..799, and values 1.5
        // to 9.49.
        const __int128 span = (__int128)std::truncl(to - from);
        r = rule.Scale < 1 ? random.Random(clampRange(span))
                           : random.Random(clampRange(span * pow10(std::min(rule.Scale, 18))));
    } else if (rule.Length < 1) {
        // Without a bound or a precision the draw covers 0 to 2147483646.
        r = random.Random(2147483647);
    } else {
        r = random.Random(pow10(std::min(rule.Length, 18)));
    }
    // Marume is a rounding unit. c is the larger of its own decimals and Scale, and u is the unit
    // in steps of 10^-c. Example: Marume 0.5, Scale 1 gives c 1 and u 5, so r 37 becomes 35 and
    // the value from + 3.5.
    if (rule.Marume != 0) {
        const QString t = FormatGeneral(rule.Marume);
        const qsizetype dot = t.indexOf(u'.');
        int c = dot < 0 ? rule.Scale : std::max(int(t.size() - dot - 1), rule.Scale);
        c = std::clamp(c, 0, 18);
        const qint64 u = c != 0 ? qint64(std::truncl((long double)pow10(c) * rule.Marume))
                                : qint64(std::truncl(rule.Marume));
        // A unit whose integer step comes out 0 or below rounds nothing.
        if (u > 0)
            return TGenValue::OfText(offsetText(from, (r / u) * u, c));
    }
    if (rule.Scale >= 1)
        return TGenValue::OfText(offsetText(from, r, std::min(rule.Scale, 18)));
    // A NUMBER column with no precision or scale gets 0 to 4 decimals, drawn per value.
    if (rule.DataType == u"NUMBER" && rule.Length == 0 && rule.Scale == 0)
        return TGenValue::OfText(offsetText(from, r, int(random.Random(5))));
    return TGenValue::OfText(offsetText(from, r, 0));
}

TGenValue drawString(const TColParams &rule, TDataGenRandom &random, const TDbCharset &charset)
{
    const int kind = rule.StrType;
    if (rule.DataType == u"RAW") {
        // Bytes written as hexadecimal pairs, as the server reads text into RAW.
        const int bytes =
            rule.Fill ? std::max(rule.Length, 1) : int(random.Random(std::max(rule.Length, 1))) + 1;
        return TGenValue::OfText(randomChars(kHex, 2 * bytes, random));
    }
    // Kind 6 builds dashed groups of digits in three shapes: 0X-XXXX-XXXX with a fixed area digit,
    // 0XX-XXX-XXXX, or 0XXX-XX-XXXX.
    if (kind == 6) {
        QString s;
        switch (random.Random(5)) {
        case 0:
            s = u"03-"_s + digitsGroup(4, random) + u'-' + digitsGroup(4, random);
            break;
        case 1:
            s = u"04-"_s + digitsGroup(4, random) + u'-' + digitsGroup(4, random);
            break;
        case 2:
            s = u"06-"_s + digitsGroup(4, random) + u'-' + digitsGroup(4, random);
            break;
        case 3:
            s = u'0' + digitsGroup(2, random) + u'-' + digitsGroup(3, random) + u'-' +
                digitsGroup(4, random);
            break;
        default:
            s = u'0' + digitsGroup(3, random) + u'-' + digitsGroup(2, random) + u'-' +
                digitsGroup(4, random);
            break;
        }
        return TGenValue::OfText(FitToColumn(rule, s, charset));
    }
    // Kind 7 is three digits, a dash and four digits.
    if (kind == 7) {
        const QString s = digitsGroup(3, random) + u'-' + digitsGroup(4, random);
        return TGenValue::OfText(FitToColumn(rule, s, charset));
    }
    int n = 0;
    if (rule.Fill) {
        n = rule.Length;
    } else {
        bool ok = false;
        // A usable MaxLength bounds the random length only for kinds 1 to 3. Other kinds, and a
        // MaxLength that does not parse, fall back to the column length.
        const int maxLength = rule.MaxLength.trimmed().toInt(&ok);
        if (ok && maxLength >= 1 && kind <= 3)
            n = int(random.Random(maxLength)) + 1;
        else
            n = int(random.Random(rule.Length)) + 1;
    }
    if (kind == 3) {
        const bool characters = rule.CharSemantics || rule.IsNCharType();
        // For byte-length columns the count is turned from bytes into wide characters. Example: 20
        // bytes at 3 bytes per wide character gives 6 characters.
        n = characters ? std::max(n, 1) : std::max(n / charset.WideCharBytes(), 1);
    } else if (kind == 4) {
        n = n - 10 > 3 ? n - 10 : 3;
    } else if (kind == 5) {
        n = n - 10 > 4 ? n - 10 : 4;
    }
    QString s;
    switch (kind) {
    case 1:
        s = randomChars(u"0123456789"_s, n, random);
        break;
    case 2:
        s = randomChars(kAlnum, n, random);
        break;
    case 3:
        s = randomChars(kWide, n, random);
        break;
    default:
        s = randomChars(kLetters, n, random);
        break;
    }
    if (kind == 4) {
        s = u"www."_s + s.toLower() + QLatin1String(kSuffixes[random.Random(6)]);
    } else if (kind == 5) {
        // k falls between 2 and the letter count, so the @ never comes first.
        const int k = int(random.Random(s.size() - 1)) + 2;
        s = (s.left(k) + u'@' + s.mid(k - 1)).toLower() +
            QLatin1String(kSuffixes[random.Random(6)]);
    }
    // Columns that are not CHAR-like have no character length to fit, so their text is capped at
    // kOtherTextBytes bytes instead.
    if (!rule.IsCharType())
        s = charset.CutToBytes(s, kOtherTextBytes);
    return TGenValue::OfText(FitToColumn(rule, s, charset));
}

TGenValue textOrNull(const QString &text)
{
    // An empty text becomes the default TGenValue, which GenerateRow also uses for a drawn null.
    return text.isEmpty() ? TGenValue{} : TGenValue::OfText(text);
}

TGenValue fieldValue(const db::TField *field)
{
    if (field->IsNull())
        return {};
    const QVariant v = field->Value();
    // Date columns stay dates so that flush binds them as dates rather than as text.
    if (v.metaType().id() == QMetaType::QDateTime)
        return TGenValue::OfDate(v.toDateTime());
    // Text that comes back empty is treated as null, like a null field.
    return textOrNull(field->AsString());
}

QString fieldText(const db::TField *field)
{
    return field->IsNull() ? QString() : field->AsString();
}

// Each parameter is bound as a string and the query is opened before return. The caller owns the
// open cursor.
std::unique_ptr<TvnOraQuery> openQuery(TvnOraDatabase &db, const QString &sql,
                                       const QList<std::pair<QString, QString>> &params)
{
    auto q = std::make_unique<TvnOraQuery>();
    q->SetDatabaseName(db.DatabaseName());
    q->SetSQLText(sql);
    for (const auto &[name, value] : params)
        q->ParamByName(name)->SetAsString(value);
    q->Open();
    return q;
}

QStringList constraintColumns(TvnOraDatabase &db, const QString &owner, const QString &table,
                              const QString &constraint)
{
    auto q = openQuery(db,
                       u"SELECT COLUMN_NAME FROM ALL_CONS_COLUMNS WHERE OWNER = :OWNER AND "
                       u"TABLE_NAME = :NAME AND CONSTRAINT_NAME = :CONST ORDER BY POSITION"_s,
                       {{u"OWNER"_s, owner}, {u"NAME"_s, table}, {u"CONST"_s, constraint}});
    QStringList out;
    // POSITION order keeps multi-column keys in declaration order.
    for (; !q->Eof(); q->Next())
        out << fieldText(q->Fields()[0]);
    return out;
}

// Returns the column names (field 0) in COLUMN_ID order. When each is set, it also receives every
// row as text, with nulls as empty strings.
QStringList columnRows(TvnOraDatabase &db, qint32 version, const QString &owner,
                       const QString &table, const std::function<void(const QStringList &)> &each)
{
    auto q =
        openQuery(db, DataGenColumnSQL(version), {{u"OWNER"_s, owner}, {u"TABLENAME"_s, table}});
    QStringList names;
    for (; !q->Eof(); q->Next()) {
        QStringList fields;
        for (int i = 0; i < q->Fields().Count(); ++i)
            fields << fieldText(q->Fields()[i]);
        names << fields.value(0);
        if (each)
            each(fields);
    }
    return names;
}

} // namespace

// --- Names ----------------------------------------------------------------------

const QStringList &DataGenSetTypeNames()
{
    // Built once on first call and returned by reference.
    static const QStringList names = {u"未指定"_s,           u"連番"_s,         u"連番(日付)"_s,
                                      u"乱数値(数値)"_s,     u"乱数値(文字)"_s, u"乱数値(日時)"_s,
                                      u"選択値"_s,           u"固定値"_s,       u"テンプレート"_s,
                                      u"リンクテーブル値"_s, u"親テーブル値"_s};
    return names;
}

const QStringList &DataGenStrTypeNames()
{
    static const QStringList names = {u"英字のみ"_s, u"数字のみ"_s, u"英数字"_s,
                                      u"全角文字"_s, u"URL"_s,      u"メールアドレス"_s,
                                      u"電話番号"_s, u"郵便番号"_s};
    return names;
}

const QStringList &DataGenDateTypeNames()
{
    static const QStringList names = {u"日時 ( 時刻はランダムにセット )"_s,
                                      u"日付のみ ( 時刻は 0 時固定 )"_s};
    return names;
}

bool TColParams::IsCharType() const
{
    // The NCHAR types count as character types too.
    return DataType == u"CHAR" || DataType == u"VARCHAR2" || IsNCharType();
}

bool TColParams::IsNCharType() const
{
    return DataType == u"NCHAR" || DataType == u"NVARCHAR2";
}

// Keeps only what the dictionary describes about the column and resets every generation setting to
// the defaults of a fresh TColParams.
void TColParams::ClearRule()
{
    TColParams fresh;
    fresh.Name = Name;
    fresh.DataType = DataType;
    fresh.Length = Length;
    fresh.CharSemantics = CharSemantics;
    fresh.Scale = Scale;
    fresh.Mandatory = Mandatory;
    fresh.DefaultText = DefaultText;
    *this = fresh;
}

// --- Dictionary -------------------------------------------------------------------

QString DataGenColumnSQL(qint32 v)
{
    auto by = [v](qint32 threshold, const QString &reached, const QString &below) {
        return v >= threshold ? reached : below;
    };
    // Field 6 is '1' for a NOT NULL column and blank otherwise. Older servers report DATA_LENGTH
    // as the character length and 'B' for the length unit.
    return u"SELECT A.COLUMN_NAME, A.DATA_TYPE, "_s +
           by(80000, u"A.DATA_TYPE_OWNER, "_s, u"' ' DATA_TYPE_OWNER, "_s) +
           u"A.DATA_LENGTH, A.DATA_PRECISION, A.DATA_SCALE, "
           u"DECODE(A.NULLABLE, 'Y', ' ', '1'), A.DATA_DEFAULT, B.COMMENTS, "_s +
           by(90000, u"A.CHAR_LENGTH, "_s, u"A.DATA_LENGTH, "_s) +
           by(90000, u"A.CHAR_USED, "_s, u"'B' CHAR_USED, "_s) +
           by(110000, u"A.VIRTUAL_COLUMN "_s, u"'NO' VIRTUAL_COLUMN "_s) + u"FROM "_s +
           by(110000, u"ALL_TAB_COLS A, "_s, u"ALL_TAB_COLUMNS A, "_s) +
           u"ALL_COL_COMMENTS B "
           u"WHERE A.OWNER = :OWNER AND A.TABLE_NAME = :TABLENAME AND A.OWNER = B.OWNER AND "
           u"A.TABLE_NAME = B.TABLE_NAME AND A.COLUMN_NAME = B.COLUMN_NAME "_s +
           by(110000, u"AND A.HIDDEN_COLUMN = 'NO' "_s, QString()) + u"ORDER BY A.COLUMN_ID"_s;
}

// Reads the field positions fixed by DataGenColumnSQL. A virtual column gets the type VIRTUAL, but
// its length and scale still follow its declared type.
TColParams DataGenColumnFromRow(const QStringList &f)
{
    TColParams c;
    c.Name = f.value(0);
    const QString type = f.value(1);
    c.DataType = f.value(11) == u"YES" ? u"VIRTUAL"_s : type;
    const bool hasPrecision = !f.value(4).isEmpty();
    const bool hasScale = !f.value(5).isEmpty();
    if (type == u"CHAR" || type == u"VARCHAR2" || type == u"NCHAR" || type == u"NVARCHAR2") {
        // CHAR-like columns take the length in the unit CHAR_USED names: characters when it is
        // 'C', bytes otherwise.
        c.Length = f.value(9).toInt();
        c.CharSemantics = f.value(10) == u"C";
    } else if ((type == u"FLOAT" || type == u"NUMBER" || type == u"RAW") && hasPrecision) {
        c.Length = f.value(4).toInt();
        c.Scale = hasScale ? f.value(5).toInt() : 0;
    } else if (type == u"FLOAT" || type == u"NUMBER") {
        // NUMBER or FLOAT with no precision gets length 0, which later selects the unbounded and
        // free-decimal draws.
        c.Length = 0;
    } else {
        c.Length = f.value(3).toInt();
    }
    c.Mandatory = f.value(6) == u"1";
    c.DefaultText = f.value(7);
    return c;
}

QString DataGenTypeText(const QStringList &f)
{
    // Virtual columns show no size.
    if (f.value(11) == u"YES")
        return u"VIRTUAL"_s;
    // With no size text only the bare type is shown.
    const QString size =
        FormatColumnSize(f.value(1), f.value(3), f.value(4), f.value(5), f.value(9), f.value(10));
    return size.isEmpty() ? f.value(1) : f.value(1) + u'(' + size + u')';
}

QStringList LoadDataGenColumnNames(TvnOraDatabase &db, qint32 serverVersion, const QString &owner,
                                   const QString &table)
{
    return columnRows(db, serverVersion, owner, table, {});
}

TDataGenColumns LoadDataGenColumns(TvnOraDatabase &db, qint32 serverVersion, const QString &owner,
                                   const QString &table, bool parentMode)
{
    TDataGenColumns out;
    columnRows(db, serverVersion, owner, table,
               [&](const QStringList &f) { out.Rules.push_back(DataGenColumnFromRow(f)); });
    // Every constraint of the table is scanned once, in name order.
    auto constraints = openQuery(
        db,
        u"SELECT CONSTRAINT_NAME, CONSTRAINT_TYPE, SEARCH_CONDITION, R_OWNER, "
        u"R_CONSTRAINT_NAME, DELETE_RULE, STATUS FROM ALL_CONSTRAINTS WHERE OWNER = :OWNER "
        u"AND TABLE_NAME = :TABLENAME ORDER BY CONSTRAINT_NAME"_s,
        {{u"OWNER"_s, owner}, {u"TABLENAME"_s, table}});
    for (; !constraints->Eof(); constraints->Next()) {
        const QString name = fieldText(constraints->Fields()[0]);
        const QString type = fieldText(constraints->Fields()[1]);
        if (type == u"P") {
            out.KeyColumns = constraintColumns(db, owner, table, name);
        } else if (type == u"U") {
            out.UniqueColumns = constraintColumns(db, owner, table, name);
        } else if (type == u"R" && parentMode && !out.ParentMode()) {
            QStringList foreign = constraintColumns(db, owner, table, name);
            auto ref = openQuery(db,
                                 u"SELECT OWNER, TABLE_NAME, COLUMN_NAME FROM ALL_CONS_COLUMNS "
                                 u"WHERE OWNER = :OWNER AND CONSTRAINT_NAME = :NAME ORDER BY "
                                 u"POSITION"_s,
                                 {{u"OWNER"_s, fieldText(constraints->Fields()[3])},
                                  {u"NAME"_s, fieldText(constraints->Fields()[4])}});
            // continue still advances the cursor, because Next sits in the loop header.
            if (ref->Eof())
                continue;
            out.ParentOwner = fieldText(ref->Fields()[0]);
            out.ParentTable = fieldText(ref->Fields()[1]);
            // The parent table is recorded for any foreign key, but the column mapping only for a
            // single-column key.
            if (foreign.size() == 1) {
                out.ForeignColumns = foreign;
                out.ReferencedColumns = {fieldText(ref->Fields()[2])};
            }
        }
    }
    auto unique = openQuery(
        db,
        u"SELECT A.COLUMN_NAME FROM ALL_IND_COLUMNS A, ALL_INDEXES B WHERE A.INDEX_NAME = "
        u"B.INDEX_NAME AND A.TABLE_OWNER = :OWNER AND A.TABLE_NAME = :NAME AND B.UNIQUENESS = "
        u"'UNIQUE'"_s,
        {{u"OWNER"_s, owner}, {u"NAME"_s, table}});
    for (; !unique->Eof(); unique->Next()) {
        const QString column = fieldText(unique->Fields()[0]);
        // Skips columns already listed, so each unique column appears once.
        if (!out.UniqueColumns.contains(column))
            out.UniqueColumns << column;
    }
    return out;
}

void SetDefaultRules(TDataGenColumns &columns, bool parentMode, const QStringList &parentColumns,
                     const QDateTime &now)
{
    // Cases are tried in order: parent-value columns first, then a column default, then non-key
    // columns, then key columns.
    for (TColParams &r : columns.Rules) {
        r.ClearRule();
        // The server computes a virtual column; nothing may be written to it.
        if (r.IsVirtual())
            continue;
        const qsizetype foreign = columns.ForeignColumns.indexOf(r.Name);
        const bool keyed =
            columns.KeyColumns.contains(r.Name) || columns.UniqueColumns.contains(r.Name);
        if (parentMode && foreign >= 0) {
            r.SetType = stParentValue;
            // ReferencedColumns holds at most one entry, and value() gives an empty name past its
            // end.
            r.LinkColumn = columns.ReferencedColumns.value(foreign);
        } else if (parentMode && parentColumns.contains(r.Name)) {
            r.SetType = stParentValue;
            r.LinkColumn = r.Name;
        } else if (!TrimBlanks(r.DefaultText).isEmpty()) {
            r.SetType = stFixed;
            // A default over several lines keeps one entry per line, and FixedValueText later
            // joins them into SQL text.
            r.Values = r.DefaultText.split(QRegularExpression(u"\r?\n"_s));
        } else if (!keyed) {
            // An optional non-character column keeps the state ClearRule gave it.
            if (r.Mandatory)
                r.SetType = r.IsNumberType() ? stRandomNumber
                            : r.IsDateType() ? stRandomDate
                                             : stRandomString;
            else if (r.IsCharType())
                r.SetType = stRandomString;
        } else if (r.IsDateType()) {
            // Key and unique date columns count up one day per row from now, at midnight.
            r.SetType = stSerialDate;
            r.DateType = 1;
            r.DateFrom = now;
        } else {
            // Other key columns count from 1 in steps of 1. Non-number columns are zero-padded to
            // the column length.
            r.SetType = stSerial;
            r.NumFrom = 1;
            r.Marume = 1;
            r.Fill = !r.IsNumberType();
        }
    }
}

// --- Texts ---------------------------------------------------------------------

QString FixedValueText(const QStringList &lines)
{
    // The fixed value goes into the INSERT as SQL text, so a trailing comma left in the lines is
    // dropped.
    QString s = TrimBlanks(lines.join(u' '));
    if (s.endsWith(u','))
        s.chop(1);
    return s;
}

QString BuildInsertSQL(const TColRules &rules, const QString &target, const QString &schema,
                       const QString &table)
{
    QStringList names, values;
    // Placeholders are numbered by rule index, not by position among bound rules. flush looks each
    // one up by the same name. Fixed rules put their SQL text in place, and stNone rules are left
    // out.
    for (std::size_t i = 0; i < rules.size(); ++i) {
        const TColParams &r = rules[i];
        if (r.SetType == stNone)
            continue;
        names << quotedName(r.Name);
        values << (r.SetType == stFixed ? FixedValueText(r.Values)
                                        : u":COL"_s + QString::number(i));
    }
    // A given target, such as the test table name, is used exactly as passed.
    const QString into = target.isEmpty() ? quotedName(schema) + u'.' + quotedName(table) : target;
    return u"INSERT INTO "_s + into + u'(' + names.join(u", "_s) + u") VALUES ("_s +
           values.join(u", "_s) + u')';
}

QString FormatGeneral(long double value)
{
    // Whole values below 10^18 are written without a point or exponent. Anything else gets 15
    // significant digits.
    if (value == std::truncl(value) && std::fabs(value) < 1e18L)
        return QString::number(qint64(value));
    return QString::number(double(value), 'g', 15);
}

QString DataGenTestTableName(const QString &table, const QDateTime &now, const TDbCharset &charset)
{
    // A name holds 30 bytes of the database character set, not 30
    // characters: the start of the table's name gives way to the time.
    constexpr int kNameBytes = 30, kStampBytes = 10;
    // At most 19 characters of the table name are taken, then cut to 20 bytes, so the ten-digit
    // month, day and time stamp fills the rest. A table named ORDERS gives ORDERS followed by ten
    // digits.
    const QString start = charset.CutToBytes(table.left(19), kNameBytes - kStampBytes);
    return quotedName(start + now.toString(u"MMddHHmmss"_s));
}

QString DataGenWordListFile(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name + u".txt"_s);
}

QStringList DataGenWordListNames(const QString &folder)
{
    QStringList names;
    // Hidden files are included and the list is sorted by name. completeBaseName strips only the
    // last suffix.
    const QFileInfoList files =
        QDir(folder).entryInfoList({u"*.txt"_s}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &f : files)
        names << f.completeBaseName();
    return names;
}

void LoadWordLists(TColRules &rules, const QString &folder)
{
    // A rule with no list name succeeds with nothing to load. A read failure is logged and returns
    // false, leaving the word list as it was.
    auto load = [&folder](const QString &name, QStringList &words) {
        if (name.isEmpty())
            return true;
        TvnTextFormat format;
        try {
            words = ReadTextFile(DataGenWordListFile(folder, name), format).split(u'\n');
        } catch (const ETextFileError &e) {
            qWarning("%s", e.what());
            return false;
        }
        // Trailing empty lines are dropped so a final newline adds no empty word.
        while (!words.isEmpty() && words.last().isEmpty())
            words.removeLast();
        return true;
    };
    // The second list is loaded only when the first loaded or had no name.
    for (TColParams &r : rules)
        if (r.SetType == stTemplate && load(r.Template1Name, r.Template1))
            load(r.Template2Name, r.Template2);
}

// --- Values --------------------------------------------------------------------

TDataGenRandom::TDataGenRandom(quint64 seed)
{
    // splitmix64 spreads the seed over the state.
    for (quint64 &s : m_s) {
        // Each of the four state words takes the next splitmix64 output, so even a seed of 0 gives
        // a non-zero state.
        seed += 0x9E3779B97F4A7C15ULL;
        quint64 z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        s = z ^ (z >> 31);
    }
}

quint64 TDataGenRandom::Next()
{
    // xoshiro256**
    const auto rotl = [](quint64 x, int k) { return (x << k) | (x >> (64 - k)); };
    // The output comes from the old m_s[1] before the state is stirred.
    const quint64 result = rotl(m_s[1] * 5, 7) * 9;
    const quint64 t = m_s[1] << 17;
    m_s[2] ^= m_s[0];
    m_s[3] ^= m_s[1];
    m_s[1] ^= m_s[2];
    m_s[0] ^= m_s[3];
    m_s[2] ^= t;
    m_s[3] = rotl(m_s[3], 45);
    return result;
}

qint64 TDataGenRandom::Random(qint64 n)
{
    // Values of n below 1 return 0 without drawing.
    if (n < 1)
        return 0;
    // Multiply-shift with rejection of the short last interval: no bias.
    const quint64 range = quint64(n);
    // The high 64 bits of Next() * n lie in 0..n-1. The low bits fall under the threshold 2^64 mod
    // n for the outcomes that would be drawn too often, and those are redrawn. The modulo is
    // computed only when low < n, since only then can it be under the threshold.
    unsigned __int128 m = (unsigned __int128)Next() * range;
    quint64 low = quint64(m);
    if (low < range) {
        const quint64 threshold = (0 - range) % range;
        while (low < threshold) {
            m = (unsigned __int128)Next() * range;
            low = quint64(m);
        }
    }
    return qint64(m >> 64);
}

double TDataGenRandom::Fraction()
{
    // The top 53 bits scaled by 2^-53 give a double in [0, 1).
    return double(Next() >> 11) * 0x1.0p-53;
}

TGenValue TGenValue::OfText(const QString &text)
{
    TGenValue v;
    // Clearing Null marks the value as present. The default TGenValue is the null one.
    v.Null = false;
    v.Text = text;
    return v;
}

TGenValue TGenValue::OfDate(const QDateTime &date)
{
    TGenValue v;
    v.Null = false;
    v.IsDate = true;
    v.Date = date;
    return v;
}

QString FitToColumn(const TColParams &rule, const QString &text, const TDbCharset &charset)
{
    // A length of 0 or less means no limit is known.
    if (rule.Length <= 0)
        return text;
    // Character-length columns are cut by UTF-16 units. A high surrogate left at the end is
    // dropped so the cut never splits a pair.
    if (rule.IsNCharType() || (rule.IsCharType() && rule.CharSemantics)) {
        QString out = text.left(rule.Length);
        if (!out.isEmpty() && out.back().isHighSurrogate())
            out.chop(1);
        return out;
    }
    // Byte-length columns, and templates for any column type, are cut to Length bytes of the
    // database character set.
    if (rule.IsCharType() || rule.SetType == stTemplate)
        return charset.CutToBytes(text, rule.Length);
    return text;
}

bool DrawNull(const TColParams &rule, TDataGenRandom &random)
{
    // Random(100) gives 0 to 99, so NullRatio is a percentage: 0 never gives null and 100 always
    // does.
    return random.Random(100) < rule.NullRatio;
}

TGenValue DrawValue(const TColParams &rule, qint64 rowIndex, TDataGenRandom &random,
                    const TDbCharset &charset)
{
    switch (rule.SetType) {
    case stSerial: {
        // The value is NumFrom + rowIndex * Marume. Example: NumFrom 1, Marume 1, row 4 gives "5".
        const QString s = FormatGeneral(rule.NumFrom + (long double)rowIndex * rule.Marume);
        int p = 0;
        // The prefix is measured in the column's length unit: characters for NCHAR and char
        // semantics, bytes otherwise.
        if (rule.IsNCharType() || (rule.IsCharType() && rule.CharSemantics))
            p = int(rule.Prefix.size());
        else if (rule.IsCharType())
            p = charset.ByteLength(rule.Prefix);
        QString text;
        if (rule.Fill) {
            // The padding leaves room for the prefix. Example: Length 8, prefix "A-" and value 5
            // give "A-000005". A value already too long gets no zeros and is not cut.
            const int zeros = rule.Length - int(s.size()) - (rule.PrefixOn ? p : 0);
            text = QString(std::max(zeros, 0), u'0') + s;
        } else {
            text = s;
        }
        if (rule.PrefixOn)
            text.prepend(rule.Prefix);
        return TGenValue::OfText(text);
    }
    case stSerialDate:
        // Each row index is one day after DateFrom, at midnight.
        return TGenValue::OfDate(dayStart(dayOr(rule.DateFrom).addDays(rowIndex)));
    case stRandomNumber:
        return drawNumber(rule, random);
    case stRandomString:
        return drawString(rule, random, charset);
    case stRandomDate: {
        const QDate from = dayOr(rule.DateFrom);
        // The day is drawn from DateFrom up to, but not including, DateTo. When DateTo is not
        // after DateFrom the draw is 0 and the day is DateFrom.
        const QDate day = from.addDays(random.Random(from.daysTo(dayOr(rule.DateTo))));
        if (rule.DateType == 1)
            return TGenValue::OfDate(dayStart(day));
        // Fraction() * 86400 gives a second of the day from 0 to 86399.
        return TGenValue::OfDate(dayStart(day, int(random.Fraction() * 86400)));
    }
    case stChoice:
        // An empty choice list gives null, and so does an empty entry.
        if (rule.Values.isEmpty())
            return {};
        return textOrNull(rule.Values.at(random.Random(rule.Values.size())));
    case stTemplate: {
        QString s;
        if (!rule.Template1.isEmpty())
            s = rule.Template1.at(random.Random(rule.Template1.size()));
        if (!rule.Template2.isEmpty()) {
            // The separator is written only between two non-empty parts.
            if (!s.isEmpty())
                s += rule.TemplateSep;
            s += rule.Template2.at(random.Random(rule.Template2.size()));
        }
        return textOrNull(FitToColumn(rule, s, charset));
    }
    default:
        return {};
    }
}

// --- Runs ----------------------------------------------------------------------

struct TDataGenRunner::LinkQuery {
    // key is the quoted owner.table text that both groups rules and forms the FROM clause. columns
    // are the quoted columns the grouped rules read.
    QString key;
    QStringList columns;
    std::unique_ptr<TvnOraQuery> query;
    // Set when the table has no rows after a reopen. The query is skipped from then on.
    bool empty = false;
};

// Rows drawn and not yet sent: per bound rule, its values row by row.
struct TDataGenRunner::Batch {
    // values[j] holds the j-th bound rule's value for each row, in the order GenerateRow writes
    // them.
    std::vector<std::vector<TGenValue>> values;
    int rows = 0;
    void add(std::vector<TGenValue> row)
    {
        // Every row from GenerateRow has one value per bound rule, so the resize only takes effect
        // on the first add.
        values.resize(row.size());
        for (std::size_t i = 0; i < row.size(); ++i)
            values[i].push_back(std::move(row[i]));
        ++rows;
    }
    void clear()
    {
        // Keeps the per-rule vectors and their capacity for the next batch.
        for (auto &v : values)
            v.clear();
        rows = 0;
    }
};

TDataGenRunner::TDataGenRunner(TvnOraDatabase &db, qint32 serverVersion, TColRules &rules,
                               TDataGenHost host, quint64 seed)
    : m_db(db), m_version(serverVersion), m_rules(rules), m_host(std::move(host)), m_random(seed)
{
}

TDataGenRunner::~TDataGenRunner() = default;

void TDataGenRunner::log(const QString &line)
{
    // Logging is a no-op without a host callback.
    if (m_host.Log)
        m_host.Log(line);
}

void TDataGenRunner::exec(const QString &sql)
{
    m_db.ExecSQL(sql);
}

QString TDataGenRunner::PrepareInsert(const QString &target)
{
    const QString sql = BuildInsertSQL(m_rules, target, Schema, Table);
    // Word lists are loaded here, before any row is drawn, so template rules have their words in
    // place.
    LoadWordLists(m_rules, WordListFolder);
    m_insert = std::make_unique<TvnOraQuery>();
    // The statement is only created here. Its parameters are typed and sized per batch in flush.
    m_insert->SetDatabaseName(m_db.DatabaseName());
    m_insert->SetSQLText(sql);
    return sql;
}

void TDataGenRunner::OpenLinkQueries()
{
    // Queries from an earlier run are dropped, since rule indexes are rebuilt below.
    CloseLinkQueries();
    for (TColParams &r : m_rules) {
        if (r.SetType != stLinkTable)
            continue;
        const QString table = QuoteIdentifier(r.LinkTable);
        // Rules that read the same table share one query. Each rule records which query it uses
        // and which field in that query's SELECT list is its column.
        const QString key =
            r.LinkOwner.trimmed().isEmpty() ? table : QuoteIdentifier(r.LinkOwner) + u'.' + table;
        auto it = std::find_if(m_links.begin(), m_links.end(),
                               [&key](const auto &l) { return l->key == key; });
        if (it == m_links.end()) {
            m_links.push_back(std::make_unique<LinkQuery>());
            m_links.back()->key = key;
            it = m_links.end() - 1;
        }
        r.LinkQueryIndex = int(it - m_links.begin());
        r.LinkFieldIndex = int((*it)->columns.size());
        (*it)->columns << QuoteIdentifier(r.LinkColumn);
    }
    for (auto &l : m_links) {
        l->query = std::make_unique<TvnOraQuery>();
        l->query->SetDatabaseName(m_db.DatabaseName());
        l->query->SetSQLText(u"SELECT "_s + l->columns.join(u", "_s) + u" FROM "_s + l->key);
        // Prepared only. advanceLinkQueries opens each query when it first finds it inactive.
        l->query->Prepare();
    }
}

void TDataGenRunner::CloseLinkQueries()
{
    m_links.clear();
}

void TDataGenRunner::advanceLinkQueries()
{
    // Called once per row before values are drawn, so every link rule in the row reads the same
    // link row.
    for (auto &l : m_links) {
        if (l->empty)
            continue;
        TvnOraQuery &q = *l->query;
        if (q.Active()) {
            while (!q.Eof()) {
                // Each draw of 0..19: a 0 stays on the current row, a 1 moves one row and draws
                // again, and any other value moves one row and stops. Mostly this steps one row,
                // with an occasional stay or a longer skip.
                const qint64 a = m_random.Random(20);
                if (a == 0)
                    break;
                q.Next();
                if (a != 1)
                    break;
            }
        }
        // At the end of the rows the query starts again from the first row. A table that is still
        // empty after reopening is marked and never read again.
        if (!q.Active() || q.Eof()) {
            q.Close();
            q.Open();
            if (q.Eof())
                l->empty = true;
        }
    }
}

TGenValue TDataGenRunner::linkValue(const TColParams &rule)
{
    // A rule without a valid query index, or a query with no current row, gives null.
    if (rule.LinkQueryIndex < 0 || rule.LinkQueryIndex >= int(m_links.size()))
        return {};
    const LinkQuery &l = *m_links[std::size_t(rule.LinkQueryIndex)];
    if (l.empty || !l.query->Active() || l.query->Eof())
        return {};
    return fieldValue(l.query->Fields()[rule.LinkFieldIndex]);
}

TGenValue TDataGenRunner::parentValue(const TColParams &rule)
{
    // The column is looked up by name in the dictionary list. Its position is used as the field
    // index, which relies on SELECT * returning columns in COLUMN_ID order.
    const qsizetype at = m_parentColumns.indexOf(rule.LinkColumn);
    if (!m_parent || !m_parent->Active() || m_parent->Eof() || at < 0 ||
        at >= m_parent->Fields().Count())
        return {};
    return fieldValue(m_parent->Fields()[int(at)]);
}

std::vector<TGenValue> TDataGenRunner::GenerateRow(qint64 rowIndex)
{
    advanceLinkQueries();
    std::vector<TGenValue> row;
    for (const TColParams &r : m_rules) {
        // The null draw happens before the skip, so every rule takes one draw per row whatever its
        // set type.
        const bool null = DrawNull(r, m_random);
        // Fixed and unset rules have no placeholder, so they add no value and the row stays
        // aligned with flush's bound list.
        if (r.SetType == stNone || r.SetType == stFixed)
            continue;
        if (null)
            row.emplace_back();
        else if (r.SetType == stLinkTable)
            row.push_back(linkValue(r));
        else if (r.SetType == stParentValue)
            row.push_back(parentValue(r));
        else
            row.push_back(DrawValue(r, rowIndex, m_random, Charset));
    }
    return row;
}

void TDataGenRunner::checkParentColumns()
{
    // Each parent-value rule whose column the parent table lacks is passed to db::DatabaseError.
    for (const TColParams &r : m_rules)
        if (r.SetType == stParentValue && !m_parentColumns.contains(r.LinkColumn))
            db::DatabaseError(u"親テーブルに列 "_s + r.LinkColumn + u" がありません。"_s);
}

void TDataGenRunner::openParent(const QString &schema, const QString &table)
{
    // The column check runs before the parent query is opened.
    m_parentColumns = LoadDataGenColumnNames(m_db, m_version, schema, table);
    checkParentColumns();
    m_parent = std::make_unique<TvnOraQuery>();
    m_parent->SetDatabaseName(m_db.DatabaseName());
    m_parent->SetSQLText(u"SELECT * FROM "_s + QuoteIdentifier(schema) + u'.' +
                         QuoteIdentifier(table));
    // The open cursor's current row supplies parentValue until RunMaster or RunTest moves it.
    m_parent->Open();
}

void TDataGenRunner::flush(Batch &batch, TDataGenResult &result, bool test)
{
    if (batch.rows == 0)
        return;
    // Bound rules are listed in rule order, the same order as the Batch columns, so bound[j] names
    // the placeholder for values[j].
    std::vector<int> bound;
    for (std::size_t i = 0; i < m_rules.size(); ++i)
        if (m_rules[i].SetType != stNone && m_rules[i].SetType != stFixed)
            bound.push_back(int(i));
    for (std::size_t j = 0; j < bound.size(); ++j) {
        access::TOciParam *p = m_insert->ParamByName(u"COL"_s + QString::number(bound[j]));
        const std::vector<TGenValue> &values = batch.values[j];
        // A column is bound as dates when any value in the batch is a non-null date. Its text
        // values then bind as an empty date.
        const bool date = std::any_of(values.begin(), values.end(),
                                      [](const TGenValue &v) { return !v.Null && v.IsDate; });
        if (date) {
            if (p->ODataType() != access::otDateTime)
                p->SetODataType(access::otDateTime);
        } else {
            // The buffer gets three bytes per UTF-16 unit plus one, and at least 2. Example: a
            // longest text of "ABCDE" gives 16. The size only grows over a run.
            int size = 2;
            for (const TGenValue &v : values)
                if (!v.Null)
                    size = std::max(size, int(v.Text.size()) * 3 + 1);
            if (p->ODataType() != access::otString || p->ODataSize() < size) {
                p->SetODataType(access::otString);
                p->SetODataSize(size);
            }
        }
        p->SetArrayLen(batch.rows);
        for (int i = 0; i < batch.rows; ++i) {
            const TGenValue &v = values[std::size_t(i)];
            if (v.Null)
                p->SetIsNulls(i, true);
            else if (date)
                p->SetValueAt(i, v.IsDate ? v.Date : QDateTime());
            else
                p->SetValueAt(i, v.Text);
        }
    }
    if (test) {
        // In test mode no handler is set, so execution errors are not counted or asked about here.
        m_insert->OnExecError = nullptr;
    } else {
        // The handler is replaced on each flush, so the reference to result is only used while
        // ExecSQL below runs.
        m_insert->OnExecError = [this, &result](access::TOCIStatementDataSet *, int, int,
                                                const std::exception &e,
                                                access::TOCIExecAction &action) {
            ++result.Failed;
            const QString message = TrimBlanks(QString::fromUtf8(e.what()));
            for (const QString &line : message.split(QRegularExpression(u"\r?\n"_s)))
                log(line);
            // By default the failing row is skipped and the rest of the batch continues.
            action = access::eaSkip;
            // No row can be inserted on a session that is gone: the run
            // stops at the first one that says so, whatever the user chose
            // for other errors.
            if (IsSessionGone(message)) {
                result.Stopped = true;
                result.SessionGone = true;
                action = access::eaExitFailure;
                return;
            }
            if (m_ignoreErrors)
                return;
            bool ignore = false;
            const int answer = ShowCheckMessageBox(
                u"データ生成中にエラーが発生しました。\r\n処理を継続しますか？"_s,
                MB_YESNO | MB_ICONWARNING, {{u"以降のエラーを無視する"_s, &ignore}});
            // Checking the box stops every later prompt for this runner.
            m_ignoreErrors = ignore;
            if (answer == IDNO) {
                result.Stopped = true;
                action = access::eaExitFailure;
            }
        };
    }
    m_insert->ExecSQL(batch.rows, 0);
    // Only processed rows count as inserted, so rows skipped after an error are left out.
    result.Inserted += std::max(m_insert->RowsProcessed, 0);
    // The batch is cleared even if rows failed.
    batch.clear();
}

void TDataGenRunner::commitCheck(TDataGenResult &result)
{
    if (result.SessionGone)
        return;
    // Commits when the count lands on a multiple of the interval. m_lastCommitted prevents a
    // second commit at the same count. The run loops size their batches to reach the next
    // multiple. Example: interval 1000, batch 300 gives batches of 300, 300, 300 and 100.
    if (result.Inserted > 0 && CommitInterval != 0 && result.Inserted % CommitInterval == 0 &&
        result.Inserted != m_lastCommitted) {
        exec(u"COMMIT"_s);
        ++result.Commits;
        m_lastCommitted = result.Inserted;
        log(QString::number(result.Inserted) + u" 件のデータを確定"_s);
    }
}

void TDataGenRunner::finalCommit(TDataGenResult &result)
{
    // m_lastCommitted starts at -1, so no commit at all reports 0 kept rows.
    if (result.SessionGone) {
        // What the last commit did not take went with the session.
        const qint64 kept = std::max<qint64>(m_lastCommitted, 0);
        const QString text = u"データベースとの接続が切れた為、データ生成を中止しました。"_s;
        for (const QString &line : {QString(), text,
                                    u"確定済みのデータは "_s + QString::number(kept) + u" 件です。"_s})
            log(line);
        ShowMessageBox(text + u"\r\n確定済みのデータは "_s + QString::number(kept) + u" 件です。"_s,
                       MB_OK | MB_ICONWARNING);
        return;
    }
    // Counts that land on a multiple were already committed by commitCheck. Any other positive
    // count still has rows waiting for a commit.
    if (result.Inserted > 0 && (CommitInterval == 0 || result.Inserted % CommitInterval != 0)) {
        exec(u"COMMIT"_s);
        ++result.Commits;
        log(QString::number(result.Inserted) + u" 件のデータを確定"_s);
    }
}

// Always gives at least countFrom children, unless countTo is below countFrom. After that, step k
// stops with chance 1/(countTo - k + 2). Example: from 1 to 3, the first child is certain, the
// second stops with 1/3 and the third with 1/2. A countTo below 1 gives 0.
qint64 TDataGenRunner::childCount(qint64 countFrom, qint64 countTo, bool)
{
    qint64 m = 0;
    for (qint64 k = 1; k <= countTo; ++k) {
        if (k > countFrom && m_random.Random(countTo - k + 2) == 0)
            break;
        ++m;
    }
    return m;
}

namespace
{

// Closes the run's cursors however it ends.
struct RunEnd {
    std::function<void()> done;
    // Runs on every exit, whether by return or by exception.
    ~RunEnd() { done(); }
};

} // namespace

TDataGenResult TDataGenRunner::RunNormal(qint64 count)
{
    TDataGenResult result;
    // -1 lets the first interval commit go ahead.
    m_lastCommitted = -1;
    log(u"SQL 文の生成中..."_s);
    RunEnd end{[this] {
        CloseLinkQueries();
        m_insert.reset();
    }};
    PrepareInsert();
    OpenLinkQueries();
    log(u"データ生成開始"_s);
    Batch batch;
    qint64 row = 0;
    while (row < count && !result.Stopped) {
        if (m_host.Escape && m_host.Escape()) {
            // Cancelling undoes every row not yet committed.
            exec(u"ROLLBACK"_s);
            result.Cancelled = true;
            for (const QString &line : {QString(), u"処理を中断しました。"_s, QString(),
                                        u"データ作成処理が終了しました。"_s})
                log(line);
            return result;
        }
        // The batch is cut to reach the next commit multiple exactly, even after failed rows left
        // the count off a multiple.
        qint64 n = std::min<qint64>(count - row, BatchRows);
        if (CommitInterval > 0)
            n = std::min<qint64>(n, CommitInterval - result.Inserted % CommitInterval);
        for (qint64 i = 0; i < n; ++i)
            batch.add(GenerateRow(row + i));
        row += n;
        flush(batch, result, false);
        commitCheck(result);
        if (m_host.Progress)
            m_host.Progress(row, count);
    }
    finalCommit(result);
    log(QString());
    log(u"データ作成処理が終了しました。"_s);
    return result;
}

TDataGenResult TDataGenRunner::RunMaster(const QString &parentSchema, const QString &parentTable,
                                         qint64 countFrom, qint64 countTo)
{
    TDataGenResult result;
    m_lastCommitted = -1;
    log(u"SQL 文の生成中..."_s);
    RunEnd end{[this] {
        CloseLinkQueries();
        m_insert.reset();
        m_parent.reset();
    }};
    PrepareInsert();
    OpenLinkQueries();
    openParent(parentSchema, parentTable);
    log(u"データ生成開始"_s);
    Batch batch;
    qint64 parents = 0;
    // Recomputed at each check, since the inserted count changes after each flush.
    auto limit = [this, &result] {
        qint64 n = BatchRows;
        if (CommitInterval > 0)
            n = std::min<qint64>(n, CommitInterval - result.Inserted % CommitInterval);
        return n;
    };
    for (; !m_parent->Eof() && !result.Stopped; m_parent->Next()) {
        if (m_host.Escape && m_host.Escape()) {
            exec(u"ROLLBACK"_s);
            result.Cancelled = true;
            for (const QString &line : {QString(), u"処理を中断しました。"_s, QString(),
                                        u"データ作成処理が終了しました。"_s})
                log(line);
            return result;
        }
        // The count is drawn anew for each parent row.
        const qint64 children = childCount(countFrom, countTo, false);
        for (qint64 k = 0; k < children && !result.Stopped; ++k) {
            // The row index restarts at 0 for each parent, so serial values count within one
            // parent's children.
            batch.add(GenerateRow(k));
            if (batch.rows >= limit()) {
                flush(batch, result, false);
                commitCheck(result);
            }
        }
        if (m_host.Progress)
            m_host.Progress(++parents, 0);
        // Stopped: not one more fetch of the parent rows.
        if (result.Stopped)
            break;
    }
    // A stopped run does not send its last partial batch.
    if (!result.Stopped) {
        flush(batch, result, false);
        commitCheck(result);
    }
    // The parent cursor is closed before the final commit.
    m_parent.reset();
    finalCommit(result);
    log(QString());
    log(u"データ作成処理が終了しました。"_s);
    return result;
}

void TDataGenRunner::RunTest(qint64 count, const QString &parentSchema, const QString &parentTable,
                             qint64 countFrom, qint64 countTo, const QDateTime &now)
{
    const QString name = DataGenTestTableName(Table, now, Charset);
    const QString source = quotedName(Schema) + u'.' + quotedName(Table);
    // Below a version value the copy is a plain table emptied after creation. Otherwise it is a
    // global temporary table whose rows go at commit. Either way it takes the source table's
    // columns.
    if (m_version < 80100) {
        exec(u"CREATE TABLE "_s + name + u"AS SELECT * FROM "_s + source);
        exec(u"TRUNCATE TABLE "_s + name);
    } else {
        exec(u"CREATE GLOBAL TEMPORARY TABLE "_s + name + u" ON COMMIT DELETE ROWS "_s +
             u"AS SELECT * FROM "_s + source);
    }
    // Drop errors are swallowed so they never hide the exception that ended the test.
    RunEnd end{[this, &name] {
        CloseLinkQueries();
        m_insert.reset();
        m_parent.reset();
        try {
            // Not kept in the recycle bin: every test run would leave one.
            exec(u"DROP TABLE "_s + name + (m_version >= 100000 ? u" PURGE"_s : QString()));
        } catch (...) {
            // The error that ended the test is the one to show.
        }
    }};
    // Inserts go to the test table in place of the real one.
    PrepareInsert(name);
    OpenLinkQueries();
    TDataGenResult result;
    Batch batch;
    if (parentTable.isEmpty()) {
        // Without a parent, at most kTestRows rows are drawn and sent in one flush. Nothing is
        // committed.
        const qint64 rows = std::min<qint64>(count, kTestRows);
        for (qint64 i = 0; i < rows; ++i)
            batch.add(GenerateRow(i));
        flush(batch, result, true);
    } else {
        if (m_host.Progress)
            m_host.Progress(0, 0);
        openParent(parentSchema, parentTable);
        qint64 total = 0;
        // The cap counts children across all parents. Escape ends the loop, but the rows drawn so
        // far are still inserted and shown.
        for (; !m_parent->Eof() && total < kTestRows; m_parent->Next()) {
            if (m_host.Escape && m_host.Escape())
                break;
            const qint64 children = childCount(countFrom, countTo, true);
            for (qint64 j = 0; j < children && total < kTestRows; ++j, ++total)
                batch.add(GenerateRow(j));
        }
        try {
            flush(batch, result, true);
        } catch (const std::exception &e) {
            // An insert error is shown to the user. The table is still dropped by the end guard.
            ShowMessageBox(QString::fromUtf8(e.what()), MB_OK);
            return;
        }
    }
    // The test table is shown before the end guard drops it, while its rows are still there in
    // this session.
    if (m_host.ShowTest)
        m_host.ShowTest(name);
}

} // namespace vn
