#include "editors/objects/vnseqddl.h"

#include "common/vnsub.h"

#include <QRegularExpression>

namespace vn
{

namespace
{

bool blank(const QString &s)
{
    return s.trimmed().isEmpty();
}

// The stand-in bounds of a sequence without its own: 27 nines above, 26
// below for a descending one.
const QString seqTopValue = u"999999999999999999999999999"_qs;
const QString seqBottomValue = u"-99999999999999999999999999"_qs;

// The digits of an integer written in decimal, without sign and leading
// zeros ("0" for none), and whether it is below zero.
QString seqNumberDigits(const QString &text, bool &negative)
{
    QString digits = text.trimmed();
    negative = digits.startsWith(u'-');
    if (negative || digits.startsWith(u'+'))
        digits.remove(0, 1);
    while (digits.size() > 1 && digits.startsWith(u'0'))
        digits.remove(0, 1);
    if (digits.isEmpty())
        digits = u"0"_qs;
    if (digits == u"0"_qs)
        negative = false;
    return digits;
}

// Digits of magnitudes, most significant first, without leading zeros.
QString seqMagnitudeSum(const QString &a, const QString &b)
{
    QString out;
    int carry = 0;
    for (qsizetype i = a.size() - 1, j = b.size() - 1; i >= 0 || j >= 0 || carry; --i, --j) {
        const int d = (i >= 0 ? a[i].digitValue() : 0) + (j >= 0 ? b[j].digitValue() : 0) + carry;
        out.prepend(QChar(u'0' + d % 10));
        carry = d / 10;
    }
    return out;
}

// a - b for magnitudes a >= b.
QString seqMagnitudeDifference(const QString &a, const QString &b)
{
    QString out;
    int borrow = 0;
    for (qsizetype i = a.size() - 1, j = b.size() - 1; i >= 0; --i, --j) {
        int d = a[i].digitValue() - (j >= 0 ? b[j].digitValue() : 0) - borrow;
        borrow = d < 0 ? 1 : 0;
        out.prepend(QChar(u'0' + d + borrow * 10));
    }
    while (out.size() > 1 && out.startsWith(u'0'))
        out.remove(0, 1);
    return out;
}

bool seqIsInteger(const QString &text)
{
    static const QRegularExpression integer(u"^[-+]?\\d+$"_qs);
    return integer.match(text.trimmed()).hasMatch();
}

QString seqNegated(const QString &n)
{
    const QString t = n.trimmed();
    return t.startsWith(u'-') ? t.mid(1) : u'-' + (t.startsWith(u'+') ? t.mid(1) : t);
}

// The settings of `v` as ALTER SEQUENCE clauses, each written, so that the
// sequence ends as `v` says whatever it was before.
QString seqSettingClauses(const TSeqValues &v)
{
    QStringList c{u"INCREMENT BY "_qs + v.Inc.trimmed()};
    c << (v.NoMin || blank(v.Min) ? u"NOMINVALUE"_qs : u"MINVALUE "_qs + v.Min.trimmed());
    c << (v.NoMax || blank(v.Max) ? u"NOMAXVALUE"_qs : u"MAXVALUE "_qs + v.Max.trimmed());
    c << (v.Cycle ? u"CYCLE"_qs : u"NOCYCLE"_qs);
    c << (blank(v.Cache) ? u"NOCACHE"_qs : u"CACHE "_qs + v.Cache.trimmed());
    c << (v.Order ? u"ORDER"_qs : u"NOORDER"_qs);
    return c.join(u' ');
}

// A PL/SQL condition that the dictionary values read into INC, LO, HI, CY,
// CA and ORD are the settings of `v`.
QString seqSettingsHeld(const TSeqValues &v)
{
    const bool up = SeqIncrement(v.Inc) >= 0;
    const QString lo = v.NoMin || blank(v.Min) ? (up ? u"LO = 1"_qs : u"LO <= "_qs + seqBottomValue)
                                               : u"LO = "_qs + v.Min.trimmed();
    const QString hi = v.NoMax || blank(v.Max) ? (up ? u"HI >= "_qs + seqTopValue : u"HI = -1"_qs)
                                               : u"HI = "_qs + v.Max.trimmed();
    return u"INC = "_qs + v.Inc.trimmed() + u" AND "_qs + lo + u" AND "_qs + hi + u" AND CY = '"_qs +
           (v.Cycle ? u'Y' : u'N') + u"' AND CA = "_qs + (blank(v.Cache) ? u"0"_qs : v.Cache.trimmed()) +
           u" AND ORD = '"_qs + (v.Order ? u'Y' : u'N') + u"'"_qs;
}

// The statements of a block that make the sequence `name` give `landing`
// last: the increment set to the distance and a bound at the landing value,
// so that a NEXTVAL of another session meanwhile fails rather than
// overshoots; one such session that reached the bound first is caught up
// with, step by step. `forward` keeps a sequence that other sessions drew
// past the landing value where they left it rather than giving their
// numbers again. The sequence ends fenced at the landing value, where no
// NEXTVAL passes until its settings are set. N, D and F are the block's
// variables.
QStringList seqLandingStatements(const QString &name, const QString &landing, int step, bool forward)
{
    const QString alter = QuoteSQLString(u"ALTER SEQUENCE "_qs + name + u" INCREMENT BY "_qs);
    const QString next = u"SELECT "_qs + name + u".NEXTVAL INTO N FROM DUAL;"_qs;
    const QString wide = u" MINVALUE -"_qs + seqTopValue + u" MAXVALUE "_qs + seqTopValue;
    QStringList l;
    l << u"  F := "_qs + landing + u';'
      << u"  EXECUTE IMMEDIATE "_qs +
             QuoteSQLString(u"ALTER SEQUENCE "_qs + name + u" INCREMENT BY "_qs + QString::number(step) + wide +
                            u" NOCYCLE"_qs) +
             u';'
      << u"  "_qs + next;
    if (forward)
        l << (step > 0 ? u"  IF N > F THEN"_qs : u"  IF N < F THEN"_qs) << u"    F := N;"_qs << u"  END IF;"_qs;
    l << u"  FOR I IN 1 .. 100 LOOP"_qs << u"    EXIT WHEN N = F;"_qs << u"    D := F - N;"_qs
      << u"    IF D > 0 THEN"_qs
      << u"      EXECUTE IMMEDIATE "_qs + alter + u" || TO_CHAR(D) || ' MAXVALUE ' || TO_CHAR(F);"_qs
      << u"    ELSE"_qs
      << u"      EXECUTE IMMEDIATE "_qs + alter + u" || TO_CHAR(D) || ' MINVALUE ' || TO_CHAR(F);"_qs
      << u"    END IF;"_qs << u"    BEGIN"_qs << u"      "_qs + next << u"    EXCEPTION"_qs
      << u"      WHEN OTHERS THEN"_qs << u"        IF SQLCODE <> -8004 THEN"_qs << u"          RAISE;"_qs
      << u"        END IF;"_qs
      << u"        EXECUTE IMMEDIATE "_qs + alter + u" || TO_CHAR(SIGN(D));"_qs << u"        BEGIN"_qs
      << u"          "_qs + next << u"        EXCEPTION"_qs << u"          WHEN OTHERS THEN"_qs
      << u"            IF SQLCODE <> -8004 THEN"_qs << u"              RAISE;"_qs << u"            END IF;"_qs
      << u"            N := F;"_qs << u"        END;"_qs << u"    END;"_qs << u"  END LOOP;"_qs
      << u"  IF N <> F THEN"_qs
      << u"    RAISE_APPLICATION_ERROR(-20000, "_qs +
             QuoteSQLString(u"他のセッションが順序 "_qs + name +
                            u" を使い続けているため、位置を移せませんでした。もう一度実行してください。"_qs) +
             u");"_qs
      << u"  END IF;"_qs
      // Fenced where it landed: the next NEXTVAL would pass the bound.
      << u"  EXECUTE IMMEDIATE "_qs + alter + u" || TO_CHAR("_qs + QString::number(step) + u") || "_qs +
             (step > 0 ? QuoteSQLString(u" MINVALUE -"_qs + seqTopValue + u" MAXVALUE "_qs) + u" || TO_CHAR(F);"_qs
                       : QuoteSQLString(u" MAXVALUE "_qs + seqTopValue + u" MINVALUE "_qs) + u" || TO_CHAR(F);"_qs);
    return l;
}

// The condition that the dictionary values read into INC, LO and HI show
// the sequence fenced where a landing at `landing` leaves it.
QString seqLanded(const QString &landing, int step)
{
    return step > 0 ? u"INC = 1 AND LO = -"_qs + seqTopValue + u" AND HI = "_qs + landing
                    : u"INC = -1 AND HI = "_qs + seqTopValue + u" AND LO = "_qs + landing;
}

// The statement that reads a sequence's settings into INC, LO, HI, CY, CA,
// ORD and LAST.
QStringList seqReadSettings(const QString &owner, const QString &bare)
{
    return {u"  SELECT INCREMENT_BY, MIN_VALUE, MAX_VALUE, CYCLE_FLAG, CACHE_SIZE, ORDER_FLAG, LAST_NUMBER"_qs,
            u"    INTO INC, LO, HI, CY, CA, ORD, LAST FROM ALL_SEQUENCES"_qs,
            u"    WHERE SEQUENCE_OWNER = "_qs + QuoteSQLString(owner) + u" AND SEQUENCE_NAME = "_qs +
                QuoteSQLString(bare) + u';'};
}

} // namespace

qint64 SeqIncrement(const QString &inc)
{
    bool ok = false;
    const qint64 n = inc.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

bool SeqNoMaxValue(const QString &inc, const QString &max)
{
    const qint64 n = SeqIncrement(inc);
    return (n > 0 && max.size() > 26) || (n < 0 && max == u"-1"_qs);
}

bool SeqNoMinValue(const QString &inc, const QString &min)
{
    const qint64 n = SeqIncrement(inc);
    return (n > 0 && min == u"1"_qs) || (n < 0 && min.size() > 26);
}

QStringList SeqCreateLines(const QString &name, const TSeqValues &v)
{
    QStringList lines{u"CREATE SEQUENCE "_qs + name};
    if (!blank(v.Inc))
        lines << u"INCREMENT BY "_qs + v.Inc;
    if (!blank(v.LastNo))
        lines << u"START WITH "_qs + v.LastNo;
    if (v.NoMax)
        lines << u"NOMAXVALUE"_qs;
    else if (!blank(v.Max))
        lines << u"MAXVALUE "_qs + v.Max;
    if (v.NoMin)
        lines << u"NOMINVALUE"_qs;
    else if (!blank(v.Min))
        lines << u"MINVALUE "_qs + v.Min;
    lines << (v.Cycle ? u"CYCLE "_qs : u"NOCYCLE "_qs);
    lines << (blank(v.Cache) ? u"NOCACHE"_qs : u"CACHE "_qs + v.Cache);
    lines << (v.Order ? u"ORDER "_qs : u"NOORDER "_qs);
    lines << u"/"_qs;
    return lines;
}

QStringList SeqAlterLines(const QString &name, const TSeqValues &now, const TSeqValues &loaded)
{
    QStringList clauses;
    if (now.Inc != loaded.Inc && !blank(now.Inc))
        clauses << u"INCREMENT BY "_qs + now.Inc;
    if (now.NoMax) {
        if (now.NoMax != loaded.NoMax)
            clauses << u"NOMAXVALUE"_qs;
    } else if (now.Max != loaded.Max && !blank(now.Max)) {
        clauses << u"MAXVALUE "_qs + now.Max;
    }
    if (now.NoMin) {
        if (now.NoMin != loaded.NoMin)
            clauses << u"NOMINVALUE"_qs;
    } else if (now.Min != loaded.Min && !blank(now.Min)) {
        clauses << u"MINVALUE "_qs + now.Min;
    }
    if (now.Cycle != loaded.Cycle)
        clauses << (now.Cycle ? u"CYCLE "_qs : u"NOCYCLE "_qs);
    if (now.Cache != loaded.Cache)
        clauses << (blank(now.Cache) ? u"NOCACHE"_qs : u"CACHE "_qs + now.Cache);
    if (now.Order != loaded.Order)
        clauses << (now.Order ? u"ORDER "_qs : u"NOORDER "_qs);
    if (clauses.isEmpty())
        return {};
    return QStringList{u"ALTER SEQUENCE "_qs + name} + clauses + QStringList{u"/"_qs};
}

QString SeqAddNumbers(const QString &aIn, const QString &bIn)
{
    bool na = false, nb = false;
    const QString a = seqNumberDigits(aIn, na), b = seqNumberDigits(bIn, nb);
    QString sum;
    bool negative = na;
    if (na == nb) {
        sum = seqMagnitudeSum(a, b);
    } else if (SeqCompareNumbers(a, b) >= 0) {
        sum = seqMagnitudeDifference(a, b);
    } else {
        sum = seqMagnitudeDifference(b, a);
        negative = nb;
    }
    return negative && sum != u"0"_qs ? u'-' + sum : sum;
}

QString SeqLowest(const TSeqValues &v)
{
    if (v.NoMin || blank(v.Min))
        return SeqIncrement(v.Inc) >= 0 ? u"1"_qs : seqBottomValue;
    return v.Min.trimmed();
}

QString SeqHighest(const TSeqValues &v)
{
    if (v.NoMax || blank(v.Max))
        return SeqIncrement(v.Inc) >= 0 ? seqTopValue : u"-1"_qs;
    return v.Max.trimmed();
}

std::optional<QString> SeqLandingValue(const TSeqValues &v, const QString &target)
{
    if (!seqIsInteger(v.Inc) || !seqIsInteger(target) || SeqCompareNumbers(v.Inc, u"0"_qs) == 0)
        return std::nullopt;
    const QString lo = SeqLowest(v), hi = SeqHighest(v);
    if (SeqCompareNumbers(target, lo) < 0 || SeqCompareNumbers(target, hi) > 0)
        return std::nullopt;
    const bool up = SeqCompareNumbers(v.Inc, u"0"_qs) > 0;
    // Past its end a cycling sequence starts again at the other one.
    if (v.Cycle && SeqCompareNumbers(target, up ? lo : hi) == 0)
        return up ? hi : lo;
    const QString landing = SeqAddNumbers(target, seqNegated(v.Inc));
    if (SeqCompareNumbers(landing, lo) < 0 || SeqCompareNumbers(landing, hi) > 0)
        return std::nullopt;
    return landing;
}

TSeqMove SeqMoveLines(const QString &owner, const QString &bare, const TSeqValues &now, const TSeqValues &was,
                      int serverVersion)
{
    const QString name = QuoteQualified(owner, bare);
    const QString target = now.LastNo.trimmed(), back = was.LastNo.trimmed();
    const bool restart = serverVersion >= 180000;
    const std::optional<QString> landing = SeqLandingValue(now, target);
    const bool sameSettings = SeqCompareNumbers(now.Inc, was.Inc) == 0 &&
                              SeqCompareNumbers(SeqLowest(now), SeqLowest(was)) == 0 &&
                              SeqCompareNumbers(SeqHighest(now), SeqHighest(was)) == 0 && now.Cycle == was.Cycle &&
                              now.Order == was.Order &&
                              SeqCompareNumbers(blank(now.Cache) ? u"0"_qs : now.Cache,
                                                blank(was.Cache) ? u"0"_qs : was.Cache) == 0;
    if (serverVersion < 80100 || (!restart && !landing) || !seqIsInteger(was.Inc) ||
        SeqCompareNumbers(target, back) == 0 || (restart && (SeqCompareNumbers(target, SeqLowest(now)) < 0 ||
                                                            SeqCompareNumbers(target, SeqHighest(now)) > 0)))
        return {};
    TSeqMove move;
    // The direction other sessions draw in, and whether the move goes that
    // way: then numbers they drew past the target are not given again.
    const int step = SeqIncrement(was.Inc) < 0 ? -1 : 1;
    const bool forward = SeqIncrement(now.Inc) * step > 0 && SeqCompareNumbers(target, back) * step > 0;
    const QString head = u"DECLARE"_qs;
    const QString vars = u"  N NUMBER;\n  D NUMBER;\n  F NUMBER;\n  INC NUMBER;\n  LO NUMBER;\n  HI NUMBER;\n"
                         "  CY VARCHAR2(1);\n  CA NUMBER;\n  ORD VARCHAR2(1);\n  LAST NUMBER;\n  BACK BOOLEAN;"_qs;
    const QString settle = u"ALTER SEQUENCE "_qs + name + u' ' + seqSettingClauses(now);
    const QString settleWas = u"ALTER SEQUENCE "_qs + name + u' ' + seqSettingClauses(was);
    const std::optional<QString> wasLanding = restart ? std::nullopt : SeqLandingValue(was, back);
    // Where and as the sequence was, from wherever a move left it.
    QStringList wasBack;
    if (wasLanding)
        for (const QString &l : seqLandingStatements(name, *wasLanding, step, false))
            wasBack << u"  "_qs + l;
    wasBack << u"    EXECUTE IMMEDIATE "_qs + QuoteSQLString(settleWas) + u';';
    if (restart) {
        move.Lines << settle + u" RESTART START WITH "_qs + target << u"/"_qs;
    } else {
        // Landed once, it is not moved again: a run cut short after the
        // landing goes on with the settings. Settings the server refuses
        // leave the sequence where and as it was, not fenced.
        QStringList landingLines;
        for (const QString &l : seqLandingStatements(name, *landing, step, forward))
            landingLines << u"  "_qs + l;
        move.Lines << head << vars << u"BEGIN"_qs << seqReadSettings(owner, bare)
                   << u"  IF NOT ("_qs + seqLanded(*landing, step) + u") THEN"_qs << landingLines << u"  END IF;"_qs
                   << u"END;"_qs << u"/"_qs << head << vars << u"BEGIN"_qs
                   << u"  EXECUTE IMMEDIATE "_qs + QuoteSQLString(settle) + u';' << u"EXCEPTION"_qs
                   << u"  WHEN OTHERS THEN"_qs << wasBack << u"    RAISE;"_qs << u"END;"_qs << u"/"_qs;
    }

    // Put back only what the run changed: a sequence found in the middle of
    // a move, or as the move leaves it, goes back; one as it was stays.
    QStringList backLines;
    if (restart) {
        backLines << u"    EXECUTE IMMEDIATE "_qs + QuoteSQLString(settleWas + u" RESTART START WITH "_qs + back) +
                         u';';
    } else if (wasLanding) {
        backLines = wasBack;
    } else {
        // No value before the old start (a sequence never drawn from): it is
        // made again there; its grants follow as their grantors made them.
        TSeqValues at = was;
        const TSeqRestart r = SeqRestartValue(was);
        at.LastNo = r.Start;
        QStringList create = SeqCreateLines(name, at);
        create.removeLast();
        backLines << u"    EXECUTE IMMEDIATE "_qs + QuoteSQLString(u"DROP SEQUENCE "_qs + name) + u';'
                  << u"    EXECUTE IMMEDIATE "_qs + QuoteSQLString(create.join(u' ')) + u';';
        if (r.DrawOne)
            backLines << u"    EXECUTE IMMEDIATE "_qs + QuoteSQLString(u"SELECT "_qs + name + u".NEXTVAL FROM DUAL"_qs) +
                             u" INTO N;"_qs;
    }
    // What LAST_NUMBER shows once the move is over and nothing drawn since.
    const QString movedTo = target;
    move.Repair << head << vars << u"BEGIN"_qs << seqReadSettings(owner, bare)
                << u"  IF LO = -"_qs + seqTopValue + u" OR (INC < 0 AND HI = "_qs + seqTopValue + u") THEN"_qs
                << u"    BACK := TRUE;"_qs
                << u"  ELSIF "_qs + seqSettingsHeld(now) +
                       (sameSettings ? u" AND LAST = "_qs + movedTo : QString()) + u" THEN"_qs
                << u"    BACK := TRUE;"_qs
                << u"  ELSIF "_qs + seqSettingsHeld(was) + (sameSettings ? u" AND LAST = "_qs + back : QString()) +
                       u" THEN"_qs
                << u"    BACK := FALSE;"_qs << u"  ELSE"_qs
                << u"    RAISE_APPLICATION_ERROR(-20000, "_qs +
                       QuoteSQLString(u"順序 "_qs + name +
                                      u" は中断後に他のセッションで使われたため、変更前の位置か変更後の位置か確かめられません。"
                                      "位置は変えていません。"_qs) +
                       u");"_qs
                << u"  END IF;"_qs << u"  IF BACK THEN"_qs << backLines << u"  END IF;"_qs << u"END;"_qs << u"/"_qs;
    return move;
}

int SeqCompareNumbers(const QString &aIn, const QString &bIn)
{
    bool na = false, nb = false;
    const QString a = seqNumberDigits(aIn, na), b = seqNumberDigits(bIn, nb);
    if (na != nb)
        return na ? -1 : 1;
    int magnitude = a.size() != b.size() ? (a.size() < b.size() ? -1 : 1) : QString::compare(a, b);
    magnitude = magnitude < 0 ? -1 : magnitude > 0 ? 1 : 0;
    return na ? -magnitude : magnitude;
}

TSeqRestart SeqRestartValue(const TSeqValues &v)
{
    const bool ascending = SeqIncrement(v.Inc) >= 0;
    const QString &end = ascending ? v.Max : v.Min;
    const QString &begin = ascending ? v.Min : v.Max;
    const int past = SeqCompareNumbers(v.LastNo, end);
    if (blank(end) || (ascending ? past <= 0 : past >= 0))
        return {v.LastNo, false};
    if (v.Cycle)
        return {begin, false};
    return {end, true};
}

QStringList SeqRestoreLines(const QString &name, const TSeqValues &v)
{
    TSeqValues at = v;
    const TSeqRestart restart = SeqRestartValue(v);
    at.LastNo = restart.Start;
    QStringList lines = SeqCreateLines(name, at);
    if (restart.DrawOne)
        lines << u"DECLARE"_qs << u"  N NUMBER;"_qs << u"BEGIN"_qs
              << u"  SELECT "_qs + name + u".NEXTVAL INTO N FROM DUAL;"_qs << u"END;"_qs << u"/"_qs;
    return lines;
}

std::optional<TSeqValues> SeqParseCreate(const QStringList &lines, const QStringList &names)
{
    QString text = lines.join(u'\n').trimmed();
    while (text.endsWith(u'/') || text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    static const QRegularExpression head(u"^CREATE\\s+SEQUENCE\\s+(\\S+)\\s*"_qs,
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = head.match(text);
    if (!m.hasMatch() || !names.contains(m.captured(1)))
        return std::nullopt;
    static const QRegularExpression space(u"\\s+"_qs);
    const QStringList words = text.mid(m.capturedEnd(0)).split(space, Qt::SkipEmptyParts);
    static const QRegularExpression number(u"^[-+]?\\d+$"_qs);
    TSeqValues v{QString(), u"1"_qs, QString(), u"1"_qs, u"20"_qs, true, true, false, false};
    for (int i = 0; i < words.size(); ++i) {
        const QString w = words[i].toUpper();
        auto value = [&](int at) -> std::optional<QString> {
            if (at < words.size() && number.match(words[at]).hasMatch())
                return words[at];
            return std::nullopt;
        };
        std::optional<QString> n;
        if ((w == u"INCREMENT"_qs || w == u"START"_qs) && i + 1 < words.size() &&
            words[i + 1].toUpper() == (w == u"START"_qs ? u"WITH"_qs : u"BY"_qs) && (n = value(i + 2))) {
            (w == u"START"_qs ? v.LastNo : v.Inc) = *n;
            i += 2;
        } else if ((w == u"MAXVALUE"_qs || w == u"MINVALUE"_qs || w == u"CACHE"_qs) && (n = value(i + 1))) {
            if (w == u"MAXVALUE"_qs) {
                v.Max = *n;
                v.NoMax = false;
            } else if (w == u"MINVALUE"_qs) {
                v.Min = *n;
                v.NoMin = false;
            } else {
                v.Cache = *n;
            }
            ++i;
        } else if (w == u"NOMAXVALUE"_qs) {
            v.NoMax = true;
        } else if (w == u"NOMINVALUE"_qs) {
            v.NoMin = true;
        } else if (w == u"NOCACHE"_qs) {
            v.Cache.clear();
        } else if (w == u"CYCLE"_qs || w == u"NOCYCLE"_qs) {
            v.Cycle = w == u"CYCLE"_qs;
        } else if (w == u"ORDER"_qs || w == u"NOORDER"_qs) {
            v.Order = w == u"ORDER"_qs;
        } else {
            return std::nullopt;
        }
    }
    return v;
}

} // namespace vn
