// Loading Windows Sockets, looking its functions up, and its error numbers.
#include "exchange/transport/windows/winsock.h"

#include <gtest/gtest.h>

#include "common/failures.h"
#include "exchange/transport/socket_error_codes.h"
#include "exchange/transport/windows/socket_error_numbers.h"
#include "exchange/transport/windows/system_text.h"

namespace ioswitch {
namespace {

TEST(Winsock, ReportedNumbersAreKeptButTheUnreachableHostStatus) {
  // These status values do not fit a signed 32-bit number as they are written, so the cast keeps
  // their bits and makes them negative: 0xC000023D becomes -1073741251.
  const auto status = [](std::uint32_t value) { return static_cast<std::int32_t>(value); };
  // Only 0xC000023D is translated, to 10065, the number for an unreachable host. Its neighbour
  // 0xC000023C must come back unchanged, which shows that the rule matches one value and not a
  // range, and 10065 itself stays as it is.
  const std::pair<std::int32_t, std::int32_t> cases[] = {{10061, 10061},
                                                         {10054, 10054},
                                                         {11001, 11001},
                                                         {10065, 10065},
                                                         {status(0xC000023D), 10065},
                                                         {status(0xC000023C), status(0xC000023C)}};
  for (auto [reported, shown] : cases) EXPECT_EQ(socket_error_code(reported), shown) << reported;
}

// Compares the project's own constants with the macros of the Windows headers, so a mistyped
// number shows up here. Nothing enumerates the wsa names, so a new constant needs its own row to
// be checked.
TEST(Winsock, EveryNamedNumberIsTheOneTheLibraryReports) {
  struct Case {
    std::int32_t named;
    // Some of the macros are of type long, such as WSA_NOT_ENOUGH_MEMORY; on Windows long has 32
    // bits, the same width as the named side.
    long reported;
    // Repeated as text because a failed comparison would otherwise show two numbers without
    // telling which row they came from.
    const char* name;
  };
  const Case cases[] = {
      {wsa::kNotEnoughMemory, WSA_NOT_ENOUGH_MEMORY, "kNotEnoughMemory"},
      {wsa::kInterrupted, WSAEINTR, "kInterrupted"},
      {wsa::kBadFile, WSAEBADF, "kBadFile"},
      {wsa::kAccessDenied, WSAEACCES, "kAccessDenied"},
      {wsa::kBadAddress, WSAEFAULT, "kBadAddress"},
      {wsa::kInvalidArgument, WSAEINVAL, "kInvalidArgument"},
      {wsa::kTooManyOpenFiles, WSAEMFILE, "kTooManyOpenFiles"},
      {wsa::kWouldBlock, WSAEWOULDBLOCK, "kWouldBlock"},
      {wsa::kInProgress, WSAEINPROGRESS, "kInProgress"},
      {wsa::kAlreadyInProgress, WSAEALREADY, "kAlreadyInProgress"},
      {wsa::kNotASocket, WSAENOTSOCK, "kNotASocket"},
      {wsa::kDestinationRequired, WSAEDESTADDRREQ, "kDestinationRequired"},
      {wsa::kMessageTooLong, WSAEMSGSIZE, "kMessageTooLong"},
      {wsa::kWrongProtocolType, WSAEPROTOTYPE, "kWrongProtocolType"},
      {wsa::kBadProtocolOption, WSAENOPROTOOPT, "kBadProtocolOption"},
      {wsa::kProtocolNotSupported, WSAEPROTONOSUPPORT, "kProtocolNotSupported"},
      {wsa::kSocketTypeNotSupported, WSAESOCKTNOSUPPORT, "kSocketTypeNotSupported"},
      {wsa::kOperationNotSupported, WSAEOPNOTSUPP, "kOperationNotSupported"},
      {wsa::kProtocolFamilyNotSupported, WSAEPFNOSUPPORT, "kProtocolFamilyNotSupported"},
      {wsa::kAddressFamilyNotSupported, WSAEAFNOSUPPORT, "kAddressFamilyNotSupported"},
      {wsa::kAddressInUse, WSAEADDRINUSE, "kAddressInUse"},
      {wsa::kAddressNotAvailable, WSAEADDRNOTAVAIL, "kAddressNotAvailable"},
      {wsa::kNetworkDown, WSAENETDOWN, "kNetworkDown"},
      {wsa::kNetworkUnreachable, WSAENETUNREACH, "kNetworkUnreachable"},
      {wsa::kNetworkReset, WSAENETRESET, "kNetworkReset"},
      {wsa::kConnectionAborted, WSAECONNABORTED, "kConnectionAborted"},
      {wsa::kConnectionReset, WSAECONNRESET, "kConnectionReset"},
      {wsa::kNoBufferSpace, WSAENOBUFS, "kNoBufferSpace"},
      {wsa::kAlreadyConnected, WSAEISCONN, "kAlreadyConnected"},
      {wsa::kNotConnected, WSAENOTCONN, "kNotConnected"},
      {wsa::kShutDown, WSAESHUTDOWN, "kShutDown"},
      {wsa::kTooManyReferences, WSAETOOMANYREFS, "kTooManyReferences"},
      {wsa::kTimedOut, WSAETIMEDOUT, "kTimedOut"},
      {wsa::kConnectionRefused, WSAECONNREFUSED, "kConnectionRefused"},
      {wsa::kSymbolicLinkLoop, WSAELOOP, "kSymbolicLinkLoop"},
      {wsa::kNameTooLong, WSAENAMETOOLONG, "kNameTooLong"},
      {wsa::kHostDown, WSAEHOSTDOWN, "kHostDown"},
      {wsa::kHostUnreachable, WSAEHOSTUNREACH, "kHostUnreachable"},
      {wsa::kDirectoryNotEmpty, WSAENOTEMPTY, "kDirectoryNotEmpty"},
      {wsa::kTooManyUsers, WSAEUSERS, "kTooManyUsers"},
      {wsa::kDiskQuotaExceeded, WSAEDQUOT, "kDiskQuotaExceeded"},
      {wsa::kStaleHandle, WSAESTALE, "kStaleHandle"},
      {wsa::kRemoteObject, WSAEREMOTE, "kRemoteObject"},
      {wsa::kTypeNotFound, WSATYPE_NOT_FOUND, "kTypeNotFound"},
      {wsa::kHostNotFound, WSAHOST_NOT_FOUND, "kHostNotFound"},
      {wsa::kTryAgain, WSATRY_AGAIN, "kTryAgain"},
      {wsa::kNoRecovery, WSANO_RECOVERY, "kNoRecovery"},
      {wsa::kNoData, WSANO_DATA, "kNoData"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.named, c.reported) << c.name;
}

TEST(Winsock, SystemTextsLoseTrailingStopsBlanksAndLineBreaks) {
  // Stops, blanks and line breaks are removed in whatever order they are mixed at the end: here
  // the line break, then the blank, then the stop.
  EXPECT_EQ(without_trailing_stops(u"Das Argument ist ung\u00FCltig. \r\n"), u"Das Argument ist ung\u00FCltig");
  // Only the end is trimmed; the stop and the blank after the first "a" stay.
  EXPECT_EQ(without_trailing_stops(u"a. b..."), u"a. b");
  // A text made up of nothing but such characters becomes empty, its leading blank included.
  EXPECT_EQ(without_trailing_stops(u" .\r\n"), u"");
  // the system's own text for a number, trimmed alike
  const Text text = system_error_text(10022);
  // An empty text would equal its own trimmed form, so without this check the next comparison
  // could pass and prove nothing.
  ASSERT_FALSE(text.empty());
  // Trimming again changes nothing, which shows that system_error_text has already removed the
  // trailing characters.
  EXPECT_EQ(text, without_trailing_stops(text));
}

TEST(Winsock, MessagesOfTheLoadingFailures) {
  // With code 0 the message ends after the library's name, with neither a colon nor a system text.
  EXPECT_EQ(stack_initialization_message(0), u"Fehler beim Laden der Winsock2-Bibliothek (WS2_32.DLL)");
  // The part after the colon comes from the running system, so the expected value is built with
  // the same call and the test does not depend on the system's language. Only the German beginning
  // is fixed.
  EXPECT_EQ(stack_initialization_message(126),
            u"Fehler beim Laden der Winsock2-Bibliothek (WS2_32.DLL): " + system_error_text(126));
  // The function's name is the only variable part: the system text is that of 10022, the number
  // for an invalid argument, whatever function is named.
  EXPECT_EQ(stub_error_message("WSAPoll"),
            u"Fehler beim Aufruf der Winsock2-Bibliotheksfunktion WSAPoll: " + system_error_text(10022));
}

TEST(Winsock, StartsOnceAndLooksFunctionsUpByName) {
  start_winsock();
  // The second call must pass without an exception, as callers may start the library without
  // knowing whether it is already running.
  start_winsock();
  EXPECT_NE(winsock_function("socket"), nullptr);
  // Both lookups give the same address for a function that exists. They differ on a missing one:
  // find_winsock_function returns null, while winsock_function throws.
  EXPECT_EQ(find_winsock_function("socket"), winsock_function("socket"));
  EXPECT_EQ(find_winsock_function("NoSuchWinsockFunction"), nullptr);
  try {
    winsock_function("NoSuchWinsockFunction");
    // Reached only if the call above returned. FAIL records the failure and leaves the test, so
    // the checks in the handler run only for a real exception.
    FAIL() << "a missing function must fail";
  } catch (const Exception& failure) {
    EXPECT_EQ(failure.kind_name(), u"EIdWinsockStubError");
    // The requested name has to reach the message, so the expected text is built from the same
    // name.
    EXPECT_EQ(failure.message(), stub_error_message("NoSuchWinsockFunction"));
  }
}

}  // namespace
}  // namespace ioswitch
