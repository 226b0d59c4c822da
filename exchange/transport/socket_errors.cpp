/*
 * Turns a socket error number into the German report line and the exception that carries it.
 * raise_socket_error picks the exception type and has socket_error_message build the line, which
 * in turn takes its wording from a fixed table. The number also travels in the exception by
 * itself, so code such as connection_may_pass can test it without parsing the text.
 */
#include "exchange/transport/socket_errors.h"

#include "common/failures.h"
#include "exchange/transport/socket_error_codes.h"

namespace ioswitch {

namespace {

// The text points to a string literal, which lives as long as the program, so a view of it can be
// handed out freely.
struct CodeText {
  std::int32_t code;
  const char16_t* text;
};

// Each number appears once, so the order of the entries does not affect the search. 8, 10068 to
// 10071, 10109 and 11002 to 11004 have no entry and are reported without a text.
constexpr CodeText kTexts[] = {
    {wsa::kInterrupted, u"Unterbrochener Systemaufruf."},
    {wsa::kBadFile, u"Falsche Dateinummer."},
    {wsa::kAccessDenied, u"Zugriff verweigert."},
    {wsa::kBadAddress, u"Pufferfehler."},
    {wsa::kInvalidArgument, u"Ung\u00FCltiges Argument."},
    {wsa::kTooManyOpenFiles, u"Zu viele ge\u00F6ffnete Dateien."},
    {wsa::kWouldBlock, u"Operation w\u00FCrde blockieren."},
    {wsa::kInProgress, u"Die Operation wird gerade durchgef\u00FChrt."},
    {wsa::kAlreadyInProgress, u"Operation wird bereits verarbeitet."},
    {wsa::kNotASocket, u"Socket-Operation f\u00FCr Nicht-Socket."},
    {wsa::kDestinationRequired, u"Zieladresse erforderlich."},
    {wsa::kMessageTooLong, u"Nachricht zu lang."},
    {wsa::kWrongProtocolType, u"Falscher Protokolltyp f\u00FCr Socket."},
    {wsa::kBadProtocolOption, u"Falsche Protokolloption."},
    {wsa::kProtocolNotSupported, u"Protokoll nicht unterst\u00FCtzt."},
    {wsa::kSocketTypeNotSupported, u"Socket-Typ wird nicht unterst\u00FCtzt."},
    {wsa::kOperationNotSupported, u"Operation f\u00FCr Socket nicht unterst\u00FCtzt."},
    {wsa::kProtocolFamilyNotSupported, u"Protokollfamilie nicht unterst\u00FCtzt."},
    {wsa::kAddressFamilyNotSupported, u"Die Adressfamilie wird von der Protokollfamilie nicht unterst\u00FCtzt."},
    {wsa::kAddressInUse, u"Adresse wird bereits verwendet."},
    {wsa::kAddressNotAvailable, u"Angeforderte Adresse kann nicht zugewiesen werden."},
    {wsa::kNetworkDown, u"Netzwerk ist heruntergefahren."},
    {wsa::kNetworkUnreachable, u"Netzwerk ist nicht erreichbar."},
    {wsa::kNetworkReset, u"Netz hat die Verbindung verloren oder zur\u00FCckgesetzt."},
    {wsa::kConnectionAborted, u"Software verursachte einen Verbindungsabbruch."},
    {wsa::kConnectionReset, u"Die Verbindung wurde von Peer zur\u00FCckgesetzt."},
    {wsa::kNoBufferSpace, u"Kein Pufferplatz verf\u00FCgbar."},
    {wsa::kAlreadyConnected, u"Socket ist bereits verbunden."},
    {wsa::kNotConnected, u"Socket ist nicht verbunden."},
    {wsa::kShutDown, u"Nach Schlie\u00DFen des Socket kann weder gesendet noch empfangen werden."},
    {wsa::kTooManyReferences, u"Zu viele Referenzen; keine Verbindungen m\u00F6glich."},
    {wsa::kTimedOut, u"Zeit\u00FCberschreitung bei Verbindung."},
    {wsa::kConnectionRefused, u"Verbindung abgelehnt."},
    {wsa::kSymbolicLinkLoop, u"Zu viele Ebenen symbolischer Verkn\u00FCpfungen."},
    {wsa::kNameTooLong, u"Dateiname zu lang."},
    {wsa::kHostDown, u"Host ist heruntergefahren."},
    {wsa::kHostUnreachable, u"Keine Route zum Host."},
    {wsa::kDirectoryNotEmpty, u"Verzeichnis ist nicht leer"},
    {wsa::kHostNotFound, u"Host nicht gefunden."},
};

}  // namespace

TextView socket_error_text(std::int32_t code) {
  for (const auto& entry : kTexts)
    if (entry.code == code) return entry.text;
  // An unknown number is no failure here: the message is still built, and 11004 gives
  // "Socket-Fehler # 11004" and the line end.
  return {};
}

Text socket_error_message(std::int32_t code) {
  // Number and text follow each other with no separator: 10061 gives "Socket-Fehler #
  // 10061Verbindung abgelehnt." and the line end. Scripts read this form, so a space added here
  // would change what they see.
  Text message(u"Socket-Fehler # ");
  message += decimal(code);
  message += socket_error_text(code);
  message += u"\r\n";
  return message;
}

void raise_socket_error(std::int32_t code) {
  // This test has to come before the general throw, which takes whatever number is left, including
  // ones the table does not know.
  if (code == wsa::kNotASocket) throw EIdNotASocket(code, socket_error_message(code));
  throw EIdSocketError(code, socket_error_message(code));
}

}  // namespace ioswitch
