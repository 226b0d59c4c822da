/*
 * Turns failures of socket calls and name lookups into exceptions that carry a Windows Sockets
 * number and a German message. An errno value goes through socket_error_code and a getaddrinfo
 * status through resolver_error_code; raise_socket_error then builds the message and picks the
 * exception type. The tables are constant and searched from the start, so the first match wins.
 */
#include "exchange/socket_errors.h"

#include <netdb.h>

#include <cerrno>

#include "common/failures.h"

namespace ioswitch {

namespace {

// One row of the text table; the text is a literal, so views of it stay valid for the whole run.
struct CodeText {
  std::int32_t code;
  const char16_t* text;
};

// Not every number that the mappings yield has a row: 8, 10068 to 10071, 10109 and 11002 to 11004
// have none, so their messages end after the number. A new row can go anywhere, as the search does
// not rely on the order.
constexpr CodeText kTexts[] = {
    {10004, u"Unterbrochener Systemaufruf."},
    {10009, u"Falsche Dateinummer."},
    {10013, u"Zugriff verweigert."},
    {10014, u"Pufferfehler."},
    {10022, u"Ung\u00FCltiges Argument."},
    {10024, u"Zu viele ge\u00F6ffnete Dateien."},
    {10035, u"Operation w\u00FCrde blockieren."},
    {10036, u"Die Operation wird gerade durchgef\u00FChrt."},
    {10037, u"Operation wird bereits verarbeitet."},
    {10038, u"Socket-Operation f\u00FCr Nicht-Socket."},
    {10039, u"Zieladresse erforderlich."},
    {10040, u"Nachricht zu lang."},
    {10041, u"Falscher Protokolltyp f\u00FCr Socket."},
    {10042, u"Falsche Protokolloption."},
    {10043, u"Protokoll nicht unterst\u00FCtzt."},
    {10044, u"Socket-Typ wird nicht unterst\u00FCtzt."},
    {10045, u"Operation f\u00FCr Socket nicht unterst\u00FCtzt."},
    {10046, u"Protokollfamilie nicht unterst\u00FCtzt."},
    {10047, u"Die Adressfamilie wird von der Protokollfamilie nicht unterst\u00FCtzt."},
    {10048, u"Adresse wird bereits verwendet."},
    {10049, u"Angeforderte Adresse kann nicht zugewiesen werden."},
    {10050, u"Netzwerk ist heruntergefahren."},
    {10051, u"Netzwerk ist nicht erreichbar."},
    {10052, u"Netz hat die Verbindung verloren oder zur\u00FCckgesetzt."},
    {10053, u"Software verursachte einen Verbindungsabbruch."},
    {10054, u"Die Verbindung wurde von Peer zur\u00FCckgesetzt."},
    {10055, u"Kein Pufferplatz verf\u00FCgbar."},
    {10056, u"Socket ist bereits verbunden."},
    {10057, u"Socket ist nicht verbunden."},
    {10058, u"Nach Schlie\u00DFen des Socket kann weder gesendet noch empfangen werden."},
    {10059, u"Zu viele Referenzen; keine Verbindungen m\u00F6glich."},
    {10060, u"Zeit\u00FCberschreitung bei Verbindung."},
    {10061, u"Verbindung abgelehnt."},
    {10062, u"Zu viele Ebenen symbolischer Verkn\u00FCpfungen."},
    {10063, u"Dateiname zu lang."},
    {10064, u"Host ist heruntergefahren."},
    {10065, u"Keine Route zum Host."},
    {10066, u"Verzeichnis ist nicht leer"},
    {11001, u"Host nicht gefunden."},
};

// One row of a number mapping, used for errno values and for getaddrinfo statuses. Several sources
// may share a target: EACCES and EPERM both give 10013, ENOBUFS and ENOMEM both give 10055.
struct Mapping {
  int from;
  std::int32_t to;
};

// This system's errno values onto the Windows Sockets numbers of the same condition.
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

// getaddrinfo's statuses onto the numbers of the Windows resolver.
constexpr Mapping kResolverCodes[] = {
    {EAI_NONAME, 11001},     {EAI_AGAIN, 11002},    {EAI_FAIL, 11003},    {EAI_NODATA, 11004},
    {EAI_ADDRFAMILY, 11004}, {EAI_FAMILY, 10047},   {EAI_SOCKTYPE, 10044}, {EAI_BADFLAGS, 10022},
    {EAI_SERVICE, 10109},    {EAI_MEMORY, 8},
};

// A non-recoverable failure of the name service, for statuses without a counterpart.
constexpr std::int32_t kResolverFailed = 11003;

}  // namespace

// ECONNREFUSED gives 10061, whatever its number is on this system. A value without a row, such as
// EIO, comes back unchanged, so a result far below 10000 is a plain errno value.
std::int32_t socket_error_code(int error_number) {
  for (const auto& m : kErrnoCodes)
    if (m.from == error_number) return m.to;
  return error_number;
}

std::int32_t resolver_error_code(int status) {
  // EAI_SYSTEM says that the real cause is in errno, so errno must still be untouched since the
  // lookup: with ETIMEDOUT the result is 10060. If errno is 0 there is no cause to map, and since
  // the table has no row for EAI_SYSTEM the result is 11003.
  if (status == EAI_SYSTEM && errno != 0) return socket_error_code(errno);
  for (const auto& m : kResolverCodes)
    if (m.from == status) return m.to;
  return kResolverFailed;
}

// Takes the mapped number, not an errno value: 10061 finds a text, ECONNREFUSED itself does not.
TextView socket_error_text(std::int32_t code) {
  for (const auto& entry : kTexts)
    if (entry.code == code) return entry.text;
  return {};
}

// The text follows the number without a space: 10061 gives "Socket-Fehler # 10061Verbindung
// abgelehnt." and 11004, which has no text, gives "Socket-Fehler # 11004", each with CR LF at the
// end.
Text socket_error_message(std::int32_t code) {
  Text message(u"Socket-Fehler # ");
  message += decimal(code);
  message += socket_error_text(code);
  message += u"\r\n";
  return message;
}

// Expects a number that is already mapped. 10038, which ENOTSOCK maps to, has its own exception
// type so that a handler can tell it apart; both types carry the number and the full message.
void raise_socket_error(std::int32_t code) {
  if (code == 10038) throw EIdNotASocket(code, socket_error_message(code));
  throw EIdSocketError(code, socket_error_message(code));
}

// Call it straight after the failing system call, since any call in between may change errno.
void raise_last_socket_error() { raise_socket_error(socket_error_code(errno)); }

}  // namespace ioswitch
