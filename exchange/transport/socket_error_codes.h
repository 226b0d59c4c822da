// The Windows Sockets error numbers that socket-error reports show, each named once. The
// German texts, this system's numbers mapped onto them and the rules that tell failures apart
// all use these names; on Windows they are the numbers the library reports.
#pragma once

#include <cstdint>

namespace ioswitch::wsa {

// A general Windows error number, outside the 10000 range. It has no German text, so its report
// shows the bare number.
inline constexpr std::int32_t kNotEnoughMemory = 8;
inline constexpr std::int32_t kInterrupted = 10004;
inline constexpr std::int32_t kBadFile = 10009;
inline constexpr std::int32_t kAccessDenied = 10013;
inline constexpr std::int32_t kBadAddress = 10014;
inline constexpr std::int32_t kInvalidArgument = 10022;
inline constexpr std::int32_t kTooManyOpenFiles = 10024;
// On Windows a non-blocking connect that has only begun reports this number, not kInProgress.
inline constexpr std::int32_t kWouldBlock = 10035;
inline constexpr std::int32_t kInProgress = 10036;
inline constexpr std::int32_t kAlreadyInProgress = 10037;
// Raised as its own exception type, which connection_may_pass turns down, so the connection step
// is not tried again.
inline constexpr std::int32_t kNotASocket = 10038;
inline constexpr std::int32_t kDestinationRequired = 10039;
inline constexpr std::int32_t kMessageTooLong = 10040;
inline constexpr std::int32_t kWrongProtocolType = 10041;
inline constexpr std::int32_t kBadProtocolOption = 10042;
inline constexpr std::int32_t kProtocolNotSupported = 10043;
inline constexpr std::int32_t kSocketTypeNotSupported = 10044;
inline constexpr std::int32_t kOperationNotSupported = 10045;
inline constexpr std::int32_t kProtocolFamilyNotSupported = 10046;
inline constexpr std::int32_t kAddressFamilyNotSupported = 10047;
inline constexpr std::int32_t kAddressInUse = 10048;
inline constexpr std::int32_t kAddressNotAvailable = 10049;
inline constexpr std::int32_t kNetworkDown = 10050;
inline constexpr std::int32_t kNetworkUnreachable = 10051;
inline constexpr std::int32_t kNetworkReset = 10052;
inline constexpr std::int32_t kConnectionAborted = 10053;
inline constexpr std::int32_t kConnectionReset = 10054;
inline constexpr std::int32_t kNoBufferSpace = 10055;
inline constexpr std::int32_t kAlreadyConnected = 10056;
inline constexpr std::int32_t kNotConnected = 10057;
inline constexpr std::int32_t kShutDown = 10058;
inline constexpr std::int32_t kTooManyReferences = 10059;
// The system's own timeout, which may be retried. A connect limit that runs out raises
// EIdConnectTimeout instead.
inline constexpr std::int32_t kTimedOut = 10060;
inline constexpr std::int32_t kConnectionRefused = 10061;
inline constexpr std::int32_t kSymbolicLinkLoop = 10062;
inline constexpr std::int32_t kNameTooLong = 10063;
inline constexpr std::int32_t kHostDown = 10064;
inline constexpr std::int32_t kHostUnreachable = 10065;
inline constexpr std::int32_t kDirectoryNotEmpty = 10066;
// This number and the four after it have no German text. The values have gaps, so none can be had
// by counting on from a neighbour.
inline constexpr std::int32_t kTooManyUsers = 10068;
inline constexpr std::int32_t kDiskQuotaExceeded = 10069;
inline constexpr std::int32_t kStaleHandle = 10070;
inline constexpr std::int32_t kRemoteObject = 10071;
inline constexpr std::int32_t kTypeNotFound = 10109;
// The resolver's numbers.
inline constexpr std::int32_t kHostNotFound = 11001;
// The one resolver number that counts as passing: 11001, 11003 and 11004 end the connection step
// at once.
inline constexpr std::int32_t kTryAgain = 11002;
inline constexpr std::int32_t kNoRecovery = 11003;
// Also raised when a lookup succeeds with the wrong family, such as an IPv4 answer for an endpoint
// that asks for IPv6.
inline constexpr std::int32_t kNoData = 11004;

}  // namespace ioswitch::wsa
