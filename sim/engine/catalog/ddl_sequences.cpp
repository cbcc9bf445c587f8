// CREATE and ALTER SEQUENCE.
#include "engine/catalog/ddlrunner.h"

namespace vnsim {

// The options of CREATE and ALTER SEQUENCE, as written; `alter` refuses
// START WITH (ORA-02283).
void DdlRunner::sequenceOptions(SequenceOptions &o, bool alter)
{
    // Reads an optional leading minus and then a Number token, consuming it; any other token fails
    // with 1722, so "-" alone or a word after MAXVALUE is refused.
    auto number = [&]() {
        bool neg = acceptOp("-");
        if (cur().kind != Token::Number)
            fail(1722);
        Decimal d = Decimal::parse(t_[p_++].text);
        return neg ? -d : d;
    };
    while (cur().kind != Token::End && !isOp(";")) {
        // Set before the keyword test, so any token at all, even one that ends up at end(), counts
        // as an option; ALTER relies on this flag for ORA-02286.
        o.any = true;
        if (acceptKw("INCREMENT")) {
            expectKw("BY");
            o.incr = number();
            if (o.incr.isZero())
                throw OraError(4002, "ORA-04002: INCREMENT must be a non-zero integer");
        } else if (acceptKw("START")) {
            if (alter)
                throw OraError(2283, "ORA-02283: cannot alter starting sequence number");
            expectKw("WITH");
            o.start = number();
            o.haveStart = true;
        } else if (acceptKw("MAXVALUE")) {
            o.maxv = number();
            o.newMax = true;
        } else if (acceptKw("MINVALUE")) {
            o.minv = number();
            o.newMin = true;
        } else if (acceptKw("NOMAXVALUE")) {
            o.noMax = true;
        } else if (acceptKw("NOMINVALUE")) {
            o.noMin = true;
        } else if (acceptKw("CYCLE")) {
            o.cycle = true;
        } else if (acceptKw("NOCYCLE")) {
            o.cycle = false;
        } else if (acceptKw("CACHE")) {
            o.cache = number();
            // CACHE 0 and CACHE 1 are refused here, while NOCACHE stores 0, which
            // checkSequenceCache treats as no cache at all.
            if (o.cache < Decimal::fromInt(2))
                throw OraError(4010,
                               "ORA-04010: the number of values to CACHE must be greater than 1");
        } else if (acceptKw("NOCACHE")) {
            o.cache = Decimal::fromInt(0);
        } else if (acceptKw("ORDER")) {
            o.order = true;
        } else if (acceptKw("NOORDER")) {
            o.order = false;
        } else {
            end();
        }
    }
    end();
    // NO...VALUE, and at CREATE a bound not given, follow the direction.
    bool up = !o.incr.isNegative();
    // Read as alter ? noMin : (!newMin || noMin). At ALTER only an explicit NOMINVALUE resets the
    // bound; at CREATE a MINVALUE left out does too. For example, CREATE with INCREMENT BY -1 and
    // no bounds gets the large negative minimum and a maximum of -1.
    if (alter ? o.noMin : !o.newMin || o.noMin)
        o.minv = up ? Decimal::fromInt(1) : -Decimal::parse("99999999999999999999999999");
    if (alter ? o.noMax : !o.newMax || o.noMax)
        o.maxv = up ? Decimal::parse("999999999999999999999999999") : Decimal::fromInt(-1);
    // Equal bounds are refused too, and this runs after the defaults, so MAXVALUE 0 with an upward
    // increment and no MINVALUE (minimum 1) fails here.
    if (!(o.minv < o.maxv))
        throw OraError(4004, "ORA-04004: MINVALUE must be less than MAXVALUE");
}

// The checks both statements end with.
void DdlRunner::checkSequenceCache(const SequenceOptions &o)
{
    // A cycling sequence cannot cache more numbers than one cycle holds.
    if (o.cycle && !o.cache.isZero() && !(o.cache * o.incr.abs() < o.maxv - o.minv))
        throw OraError(4013, "ORA-04013: number to CACHE must be less than one cycle");
    // The cache is later narrowed to int at the catalogue call, so anything above INT_MAX is
    // refused first.
    if (Decimal::fromInt(2147483647) < o.cache)
        fail(1722);
}

void DdlRunner::createSequence()
{
    auto [owner, sname] = qname();
    SequenceOptions o;
    // The defaults go in before parsing so that sequenceOptions sees an increment direction even
    // when INCREMENT BY is absent.
    o.incr = Decimal::fromInt(1);
    o.cache = Decimal::fromInt(20);
    sequenceOptions(o, false);
    bool up = !o.incr.isNegative();
    // Without START WITH, an ascending sequence starts at its minimum and a descending one at its
    // maximum: INCREMENT BY -5 with no bounds starts at -1.
    if (!o.haveStart)
        o.start = up ? o.minv : o.maxv;
    if (o.start < o.minv)
        throw OraError(4006, "ORA-04006: START WITH cannot be less than MINVALUE");
    if (o.maxv < o.start)
        throw OraError(4008, "ORA-04008: START WITH cannot be more than MAXVALUE");
    checkSequenceCache(o);
    s_.ddl([&] {
        // Privilege and name checks run inside the same ddl call that records the object and
        // creates the sequence.
        requireCreate(owner, "SEQUENCE");
        if (nameUsed(owner, sname))
            fail(955);
        newObject(owner, sname, "SEQUENCE");
        s_.inst()->createSequence(owner, sname, o.start, o.incr, o.minv, o.maxv, o.cycle,
                                  static_cast<int>(o.cache.toInt64()), o.order);
    });
}

// Changes what later NEXTVALs do; the numbers already handed out stay, so
// the new bounds must still hold the current value.
void DdlRunner::alterSequence()
{
    auto [owner, sname] = qname();
    std::vector<std::string> cur0;
    s_.ddl([&] {
        if (db().rows("SELECT 1 FROM \"vn$objects\" WHERE owner = ?1 AND name = ?2 AND type = "
                      "'SEQUENCE'",
                      {owner, sname})
                .empty())
            fail(2289);
        if (owner != s_.user())
            s_.requirePrivilege("ALTER ANY SEQUENCE");
        // Settings read by position: 0 is the last value handed out (empty before any), 1 the
        // first NEXTVAL, 2 the increment, 3 and 4 the bounds, 5 cycle, 6 cache, 7 order.
        cur0 = s_.inst()->sequenceSettings(owner, sname);
    });
    // The object row can exist while the sequence itself has no settings; that case fails the same
    // way as a missing object.
    if (cur0.empty())
        fail(2289);
    SequenceOptions o;
    // The current settings seed the options, so ALTER overlays only what it names, and direction
    // defaults come from the old increment unless INCREMENT BY changes it.
    o.incr = Decimal::parse(cur0[2]);
    o.minv = Decimal::parse(cur0[3]);
    o.maxv = Decimal::parse(cur0[4]);
    o.cycle = cur0[5] == "1";
    o.order = cur0[7] == "1";
    o.cache = Decimal::parse(cur0[6]);
    sequenceOptions(o, true);
    if (!o.any)
        throw OraError(2286, "ORA-02286: no options specified for ALTER SEQUENCE");
    // The value last handed out, or before any, the one NEXTVAL starts with.
    Decimal now = Decimal::parse(cur0[0].empty() ? cur0[1] : cur0[0]);
    // Checked only when the bound itself changed; a new increment alone never triggers it.
    if ((o.newMax || o.noMax) && o.maxv < now)
        throw OraError(4009,
                       "ORA-04009: MAXVALUE cannot be made to be less than the current value");
    if ((o.newMin || o.noMin) && now < o.minv)
        throw OraError(4007, "ORA-04007: MINVALUE cannot be made to exceed the current value");
    checkSequenceCache(o);
    s_.ddl([&] {
        s_.inst()->alterSequence(owner, sname, o.incr, o.minv, o.maxv, o.cycle,
                                 static_cast<int>(o.cache.toInt64()), o.order);
    });
}

} // namespace vnsim
