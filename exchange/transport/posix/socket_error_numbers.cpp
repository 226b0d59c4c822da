/*
 * Translates this system's socket and resolver errors into Windows Sockets numbers by searching
 * two fixed tables. Unknown values are treated differently: an errno value without a row is passed
 * on unchanged, while a resolver status without one becomes a general resolver failure. A resolver
 * status that only points to errno is translated through the errno table.
 */
#include "exchange/transport/posix/socket_error_numbers.h"

#include <netdb.h>

#include <cerrno>

#include "exchange/transport/socket_error_codes.h"
#include "exchange/transport/socket_errors.h"

namespace ioswitch {

namespace {

// One row of either table: the system's number and the number reported for it. Errno values and
// getaddrinfo statuses are numbered independently, so each kind has a table of its own.
struct Mapping {
  int from;
  std::int32_t to;
};

// This system's errno values onto the Windows Sockets numbers of the same condition.
constexpr Mapping kErrnoCodes[] = {
    {EINTR, wsa::kInterrupted},
    {EBADF, wsa::kBadFile},
    {EACCES, wsa::kAccessDenied},
    {EPERM, wsa::kAccessDenied},
    {EFAULT, wsa::kBadAddress},
    {EINVAL, wsa::kInvalidArgument},
    {EMFILE, wsa::kTooManyOpenFiles},
    {ENFILE, wsa::kTooManyOpenFiles},
    {EWOULDBLOCK, wsa::kWouldBlock},
    {EINPROGRESS, wsa::kInProgress},
    {EALREADY, wsa::kAlreadyInProgress},
    {ENOTSOCK, wsa::kNotASocket},
    {EDESTADDRREQ, wsa::kDestinationRequired},
    {EMSGSIZE, wsa::kMessageTooLong},
    {EPROTOTYPE, wsa::kWrongProtocolType},
    {ENOPROTOOPT, wsa::kBadProtocolOption},
    {EPROTONOSUPPORT, wsa::kProtocolNotSupported},
    {ESOCKTNOSUPPORT, wsa::kSocketTypeNotSupported},
    {EOPNOTSUPP, wsa::kOperationNotSupported},
    {EPFNOSUPPORT, wsa::kProtocolFamilyNotSupported},
    {EAFNOSUPPORT, wsa::kAddressFamilyNotSupported},
    {EADDRINUSE, wsa::kAddressInUse},
    {EADDRNOTAVAIL, wsa::kAddressNotAvailable},
    {ENETDOWN, wsa::kNetworkDown},
    {ENETUNREACH, wsa::kNetworkUnreachable},
    {ENETRESET, wsa::kNetworkReset},
    {ECONNABORTED, wsa::kConnectionAborted},
    {ECONNRESET, wsa::kConnectionReset},
    {ENOBUFS, wsa::kNoBufferSpace},
    {ENOMEM, wsa::kNoBufferSpace},
    {EISCONN, wsa::kAlreadyConnected},
    {ENOTCONN, wsa::kNotConnected},
    {ESHUTDOWN, wsa::kShutDown},
    {EPIPE, wsa::kShutDown},
    {ETOOMANYREFS, wsa::kTooManyReferences},
    {ETIMEDOUT, wsa::kTimedOut},
    {ECONNREFUSED, wsa::kConnectionRefused},
    {ELOOP, wsa::kSymbolicLinkLoop},
    {ENAMETOOLONG, wsa::kNameTooLong},
    {EHOSTDOWN, wsa::kHostDown},
    {EHOSTUNREACH, wsa::kHostUnreachable},
    {ENOTEMPTY, wsa::kDirectoryNotEmpty},
    {EUSERS, wsa::kTooManyUsers},
    {EDQUOT, wsa::kDiskQuotaExceeded},
    {ESTALE, wsa::kStaleHandle},
    {EREMOTE, wsa::kRemoteObject},
};

// getaddrinfo's statuses onto the numbers of the Windows resolver.
constexpr Mapping kResolverCodes[] = {
    {EAI_NONAME, wsa::kHostNotFound},
    {EAI_AGAIN, wsa::kTryAgain},
    {EAI_FAIL, wsa::kNoRecovery},
    {EAI_NODATA, wsa::kNoData},
    {EAI_ADDRFAMILY, wsa::kNoData},
    {EAI_FAMILY, wsa::kAddressFamilyNotSupported},
    {EAI_SOCKTYPE, wsa::kSocketTypeNotSupported},
    {EAI_BADFLAGS, wsa::kInvalidArgument},
    {EAI_SERVICE, wsa::kTypeNotFound},
    {EAI_MEMORY, wsa::kNotEnoughMemory},
};

// A non-recoverable failure of the name service, for statuses without a counterpart.
constexpr std::int32_t kResolverFailed = wsa::kNoRecovery;

}  // namespace

// Several errno values may share one result, as EPIPE and ESHUTDOWN both give kShutDown, so the
// mapping can't be reversed. The search takes the first row that matches.
std::int32_t socket_error_code(int error_number) {
  for (const auto& m : kErrnoCodes)
    if (m.from == error_number) return m.to;
  // 0 has no row either and stays 0.
  return error_number;
}

std::int32_t resolver_error_code(int status, int error_number) {
  // EAI_SYSTEM means that the real cause is in errno. If errno is 0 there is no cause to
  // translate; the status has no row below, so the result is kResolverFailed.
  if (status == EAI_SYSTEM && error_number != 0) return socket_error_code(error_number);
  for (const auto& m : kResolverCodes)
    if (m.from == status) return m.to;
  return kResolverFailed;
}

// Reads errno at the moment of the call, so it must come directly after the failed system call;
// anything run in between could overwrite the value.
void raise_last_socket_error() { raise_socket_error(socket_error_code(errno)); }

}  // namespace ioswitch
