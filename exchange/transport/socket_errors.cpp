#include "exchange/transport/socket_errors.h"

#include "common/failures.h"

namespace ioswitch {

namespace {

struct CodeText {
  std::int32_t code;
  const char16_t* text;
};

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

}  // namespace

TextView socket_error_text(std::int32_t code) {
  for (const auto& entry : kTexts)
    if (entry.code == code) return entry.text;
  return {};
}

Text socket_error_message(std::int32_t code) {
  Text message(u"Socket-Fehler # ");
  message += decimal(code);
  message += socket_error_text(code);
  message += u"\r\n";
  return message;
}

void raise_socket_error(std::int32_t code) {
  if (code == 10038) throw EIdNotASocket(code, socket_error_message(code));
  throw EIdSocketError(code, socket_error_message(code));
}

}  // namespace ioswitch
