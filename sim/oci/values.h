#pragma once
// Moving values between the server and client buffers: one element of a
// bind or define at a time, in the slot's external type.

#include "engine/types/number.h"
#include "oci/convert.h"
#include "oci/ocisim.h"

#include <string>

namespace vnsim::oci {

// The value of element i of an input slot. Throws OraError.
Value readElement(const Slot &s, ub4 i, const std::shared_ptr<Conn> &conn);
// Element i of an input slot as an array call's bind: NULL, text and
// integers as the buffer holds them, other types as a Value.
void readCell(const Slot &s, ub4 i, const std::shared_ptr<Conn> &conn, BindCell &c);
uint64_t wireBytes(const BindCell &c);

// Writes v into element i of an output slot (indicator, length, return
// code too). Sets truncated when the value did not fit (return code 1406).
// Throws OraError (ORA-01405 for a NULL without indicator, conversions).
// fsPrecision: a timestamp column's fractional precision, which its text
// shows (-1: the value's own).
void writeElement(const Slot &s, ub4 i, const Value &v, const std::shared_ptr<Conn> &conn,
                  bool &truncated, int fsPrecision = -1);

// The bytes a piecewise transfer hands out for v in external type dty.
std::string pieceBytes(ub2 dty, const Value &v, const std::shared_ptr<Conn> &conn);
// A value from the bytes a piecewise input delivered.
Value pieceValue(ub2 dty, const std::string &bytes);

// Whether texts travel to and from the client converted (its character set
// is not a UTF-8 one).
bool convertsText(const std::shared_ptr<Conn> &conn);

// Texts of values as the server converts them (NUMBER, DATE, RAW ...).
std::string valueText(const Value &v, const std::shared_ptr<Conn> &conn, int fsPrecision = -1);

// Oracle's internal NUMBER form (SQLT_NUM: up to 21 bytes).
std::string encodeOraNumber(const Decimal &d);
std::optional<Decimal> decodeOraNumber(const unsigned char *p, size_t n);

// Content of a LOB (temporary ones are held by the locator itself).
std::string lobContent(const LobRef &ref, const std::shared_ptr<Conn> &conn);

bool sameValue(const Value &a, const Value &b);

// The temporary LOBs of one execution's binds, lent by their locators: the
// statement changes each in place, as the LOB its locator names, rather
// than a copy of it, and the locator has it back when the execution ends,
// changed or not (TempLob::Lent).
class LentLobs {
public:
    LentLobs() = default;
    LentLobs(const LentLobs &) = delete;
    LentLobs &operator=(const LentLobs &) = delete;
    ~LentLobs() { giveBack(); }
    // Element i of slot s, whose value v was read from it.
    void lend(const Slot &s, ub4 i, const Value &v);
    void giveBack();

private:
    struct Loan {
        LobLoc *loc;
        TempLob::Lent lent;
    };
    std::vector<Loan> loans_;
};
bool supportedType(ub2 dty);

// The bytes a value takes on the wire, near enough for the SQL*Net counters:
// the text of numbers, strings and raw values, Oracle's 7-byte DATE and
// 11-byte TIMESTAMP, a LOB locator.
uint64_t wireBytes(const Value &v);
uint64_t wireBytes(const std::vector<Value> &values);

} // namespace vnsim::oci
