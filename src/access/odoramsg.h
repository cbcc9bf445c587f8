#pragma once

#include <QtGlobal>

// The access layer's own message texts. Each check of the layer has its own
// fixed number, so that a report names the check that refused.

namespace vn::access::msg
{

// Loader. The client library is named as the user finds it on this system.
#ifdef Q_OS_WIN
#define VN_CLIENT_LIBRARY "OCI.DLL"
#else
#define VN_CLIENT_LIBRARY "libclntsh.so"
#endif
inline constexpr const char *OCIBadVersion = VN_CLIENT_LIBRARY " のバージョンが無効です。[%s]";
inline constexpr const char *OCILoadFailed = VN_CLIENT_LIBRARY " の読み込みに失敗しました。[%s]";
#undef VN_CLIENT_LIBRARY
inline constexpr const char *OCIMissingEntry = "内部エラー($116)";
inline constexpr const char *OCIUndefinedVersion = "<UNDEFINED>";

// Handle wrappers
inline constexpr const char *XidGtridTooLong = "内部エラー($117)";
inline constexpr const char *XidBqualTooLong = "内部エラー($118)";
inline constexpr const char *XidNameTooLong = "内部エラー($119)";
inline constexpr const char *ServiceBusy =
    "この接続では前の処理がまだ実行中です。終わるまで次の処理は始められません。";

// Statements, variables and LOB locators
inline constexpr const char *VarIndexOutOfRange = "内部エラー($104)";
inline constexpr const char *VarBadColumnSize = "列サイズが無効です。";
inline constexpr const char *VarNoArray = "内部エラー($106)";
inline constexpr const char *VarBadType = "変数 %s にセットした値 %d が無効です。";
inline constexpr const char *VarUnsupportedType = "内部エラー($108)";
inline constexpr const char *VarValueTooLong = "内部エラー($111)";
inline constexpr const char *VarNoStatement = "内部エラー($112)";
inline constexpr const char *VarBadDirection = "内部エラー($113)";
inline constexpr const char *PieceUnknownVar = "内部エラー($114)";
inline constexpr const char *PieceNotDynamic = "内部エラー($115)";
inline constexpr const char *DefineTruncated =
    "選択リストの %d 番目の列の値が受け取り領域 (%d バイト) に収まりません。"
    "切り詰められた値を表示しないよう、読み込みを中止しました。";

// Connection and transaction manager
inline constexpr const char *DBNotConnected = "内部エラー($151)";
inline constexpr const char *DBChangeWhileConnected = "内部エラー($152)";
inline constexpr const char *DBRetriesExhausted = "内部エラー($153)";
inline constexpr const char *DBNoConnection = "内部エラー($154)";
inline constexpr const char *TNSUnbalancedParen = "内部エラー($156)";
inline constexpr const char *TMChangeWithHandle = "内部エラー($181)";
inline constexpr const char *TMOtherConnection = "内部エラー($182)";
inline constexpr const char *TMSuspendInvalid = "内部エラー($183)";
inline constexpr const char *TMSwitchActive = "内部エラー($184)";

// Parameters
inline constexpr const char *ParamUnstorable = "内部エラー($141)";
inline constexpr const char *ParamHandleValue = "内部エラー($142)";
inline constexpr const char *ParamBadFieldData = "内部エラー($144)";
inline constexpr const char *ParamNotHandle = "内部エラー($145)";
inline constexpr const char *LobReadOnly = "LOB項目は読込み専用です。";

} // namespace vn::access::msg
