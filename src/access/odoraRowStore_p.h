#pragma once
// What the row store's source files share: its internal errors and the
// marks of a row's state byte.
#include "access/odora.h"

#include <QString>

namespace vn::access::rowstore
{

[[noreturn]] inline void storeError(const char *text)
{
    OCIDBError(QString::fromUtf8(text));
}

inline constexpr const char *kActive = "内部エラー($122)";
inline constexpr const char *kCachedLob = "内部エラー($123)";
inline constexpr const char *kBadColumn = "内部エラー($124)";
inline constexpr const char *kBadRecNo = "内部エラー($125)";
inline constexpr const char *kBadRow = "内部エラー($126)";
inline constexpr const char *kBadBookmark = "内部エラー($127)";
inline constexpr const char *kUpdateFailed = "内部エラー($128)";
inline constexpr const char *kApplying = "内部エラー($129)";
inline constexpr const char *kNoUpdateHook = "内部エラー($130)";
inline constexpr const char *kUnidirectional = "内部エラー($131)";

// A row's state byte: the state, the mark of a row locked on the server and
// the mark of a row the journal holds.
inline constexpr quint8 kLockedBit = 0x80;
inline constexpr quint8 kJournalledBit = 0x40;
inline constexpr quint8 kStateBits = 0x3F;

} // namespace vn::access::rowstore
