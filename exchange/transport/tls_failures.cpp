// The report message of each failed TLS step, the same on every system.
#include "common/failures.h"
#include "exchange/transport/socket_error_codes.h"
#include "exchange/transport/socket_errors.h"
#include "exchange/transport/tls.h"

namespace ioswitch {

namespace {

// Each step has its own case and the switch has no default, so a new TlsFailure needs a case here;
// without one, its report would be the bare detail.
Text message_of(TlsFailure failure, TextView detail) {
  switch (failure) {
    case TlsFailure::kLibraryMissing: return u"Die TLS-Bibliothek " + Text(detail) + u" konnte nicht geladen werden.";
    case TlsFailure::kHandshake:
      return u"TLS-Verbindung fehlgeschlagen: Die Gegenstelle spricht kein TLS 1.2 oder neuer oder sendet "
             u"ung\u00FCltige Daten.";
    case TlsFailure::kUntrusted:
      return u"TLS-Zertifikat nicht vertrauensw\u00FCrdig: Es stammt von keiner vertrauensw\u00FCrdigen Stelle.";
    case TlsFailure::kNameMismatch: return u"TLS-Zertifikat gilt nicht f\u00FCr " + Text(detail) + u".";
    case TlsFailure::kExpired: return u"TLS-Zertifikat abgelaufen oder noch nicht g\u00FCltig.";
    // The detail is the pin already in its "sha256//" form, and the message ends with it, without
    // a full stop that could be copied along.
    case TlsFailure::kPinMismatch:
      return u"TLS-Zertifikat passt zu keinem Pin. Sein Schl\u00FCssel hat den Pin " + Text(detail);
    case TlsFailure::kCaFileUnreadable: return u"IOSWITCH_TLS_CA_FILE kann nicht gelesen werden.";
    case TlsFailure::kCaFileEmpty: return u"IOSWITCH_TLS_CA_FILE enth\u00E4lt kein Zertifikat.";
    case TlsFailure::kNameNotAscii:
      return u"TLS-Verbindung zu " + Text(detail) +
             u" nicht m\u00F6glich: Das System kann den Namen nicht in seine ASCII-Form (IDNA) umwandeln.";
    // A settings report arrives fully worded, so it leaves the switch and is returned unchanged
    // below.
    case TlsFailure::kSettings: break;
  }
  return Text(detail);
}

}  // namespace

// The detail is copied into the message before the throw, so a view into a string that the
// unwinding destroys, such as a local name, may be passed.
void raise_tls_failure(TlsFailure failure, std::u16string_view detail) { throw ETLSError(message_of(failure, detail)); }

// Kept apart from ETLSError so that a handler taking that kind to mean "nothing was sent" does not
// catch this failure.
void raise_tls_connection_aborted() { raise_socket_error(wsa::kConnectionAborted); }

}  // namespace ioswitch
