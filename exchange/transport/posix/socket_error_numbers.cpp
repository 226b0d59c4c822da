#include "exchange/transport/posix/socket_error_numbers.h"

#include <netdb.h>

#include <cerrno>

#include "exchange/transport/socket_errors.h"

namespace ioswitch {

namespace {

struct Mapping {
  int from;
  std::int32_t to;
};

// This system's errno values onto the Windows Sockets numbers of the same condition.
// clang-format off
constexpr Mapping kErrnoCodes[] = {
    {EINTR, 10004},        {EBADF, 10009},          {EACCES, 10013},          {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},         {EMFILE, 10024},          {ENFILE, 10024},
    {EWOULDBLOCK, 10035},  {EINPROGRESS, 10036},    {EALREADY, 10037},        {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},       {EPROTOTYPE, 10041},      {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045},  {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},     {EADDRNOTAVAIL, 10049},   {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},      {ECONNABORTED, 10053},    {ECONNRESET, 10054},
    {ENOBUFS, 10055},      {ENOMEM, 10055},         {EISCONN, 10056},         {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},    {EPIPE, 10058},          {ETOOMANYREFS, 10059},    {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},          {ENAMETOOLONG, 10063},    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},      {EUSERS, 10068},          {EDQUOT, 10069},
    {ESTALE, 10070},       {EREMOTE, 10071},
};
// clang-format on

// getaddrinfo's statuses onto the numbers of the Windows resolver.
// clang-format off
constexpr Mapping kResolverCodes[] = {
    {EAI_NONAME, 11001},     {EAI_AGAIN, 11002},    {EAI_FAIL, 11003},    {EAI_NODATA, 11004},
    {EAI_ADDRFAMILY, 11004}, {EAI_FAMILY, 10047},   {EAI_SOCKTYPE, 10044}, {EAI_BADFLAGS, 10022},
    {EAI_SERVICE, 10109},    {EAI_MEMORY, 8},
};
// clang-format on

// A non-recoverable failure of the name service, for statuses without a counterpart.
constexpr std::int32_t kResolverFailed = 11003;

}  // namespace

std::int32_t socket_error_code(int error_number) {
  for (const auto& m : kErrnoCodes)
    if (m.from == error_number) return m.to;
  return error_number;
}

std::int32_t resolver_error_code(int status, int error_number) {
  if (status == EAI_SYSTEM && error_number != 0) return socket_error_code(error_number);
  for (const auto& m : kResolverCodes)
    if (m.from == status) return m.to;
  return kResolverFailed;
}

void raise_last_socket_error() { raise_socket_error(socket_error_code(errno)); }

}  // namespace ioswitch
