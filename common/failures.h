// The failure kinds. Their kind names and messages are printed, so both are output.
#pragma once

#include <cstdint>

#include "common/text.h"

namespace ioswitch {

// Root of every failure that the driver catches and reports.
class Exception {
 public:
  explicit Exception(Text message) : message_(std::move(message)) {}
  virtual ~Exception() = default;
  // The printed name of the kind; given by IOSWITCH_KIND_NAME, so that it is the class name.
  virtual Text kind_name() const { return u"Exception"; }
  const Text& message() const { return message_; }

 private:
  Text message_;
};

// Inside a failure class: the kind name it prints is its own class name.
#define IOSWITCH_KIND_NAME(Name) \
  Text kind_name() const override { return u## #Name; }

// A kind that adds nothing but its name.
#define IOSWITCH_FAILURE_KIND(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
    IOSWITCH_KIND_NAME(Name)              \
  }

// Runtime failures.
class EInOutError : public Exception {
 public:
  EInOutError(int code, Text message) : Exception(std::move(message)), code(code) {}
  IOSWITCH_KIND_NAME(EInOutError)
  int code;  // the code of the failed console write
};

class EOSError : public Exception {
 public:
  EOSError(std::uint32_t code, Text message) : Exception(std::move(message)), code(code) {}
  IOSWITCH_KIND_NAME(EOSError)
  std::uint32_t code;  // the operating system's error number
};

// The system could not give the memory that the program asked for.
IOSWITCH_FAILURE_KIND(EOutOfMemory, Exception);

// Failures of the network layer.
IOSWITCH_FAILURE_KIND(EIdException, Exception);
IOSWITCH_FAILURE_KIND(EIdConnClosedGracefully, EIdException);
IOSWITCH_FAILURE_KIND(EIdHostRequired, EIdException);
IOSWITCH_FAILURE_KIND(EIdPortRequired, EIdException);
IOSWITCH_FAILURE_KIND(EIdCouldNotBindSocket, EIdException);
IOSWITCH_FAILURE_KIND(EIdStackInitializationFailed, EIdException);
IOSWITCH_FAILURE_KIND(EIdWinsockStubError, EIdException);
IOSWITCH_FAILURE_KIND(EIdConnectTimeout, EIdException);
IOSWITCH_FAILURE_KIND(EIdReadTimeout, EIdException);
IOSWITCH_FAILURE_KIND(EIdReadLnMaxLineLengthExceeded, EIdException);
IOSWITCH_FAILURE_KIND(EIdInvalidAlgorithm, EIdException);

class EIdSocketError : public EIdException {
 public:
  EIdSocketError(std::int32_t code, Text message) : EIdException(std::move(message)), code(code) {}
  IOSWITCH_KIND_NAME(EIdSocketError)
  std::int32_t code;  // the Windows Sockets error number
};

IOSWITCH_FAILURE_KIND(EIdNotASocket, EIdSocketError);

// A TLS connection could not be made or checked (IOSWITCH_TLS and its settings): nothing was
// sent, and trying again will not help until a setting or the device's certificate changes.
IOSWITCH_FAILURE_KIND(ETLSError, Exception);

// An unsuccessful status code; the message is the reply's status line.
class EIdHTTPProtocolException : public EIdException {
 public:
  EIdHTTPProtocolException(Text status_line, std::int32_t status_code)
      : EIdException(std::move(status_line)), status_code(status_code) {}
  IOSWITCH_KIND_NAME(EIdHTTPProtocolException)
  std::int32_t status_code;
};

#undef IOSWITCH_FAILURE_KIND
#undef IOSWITCH_KIND_NAME

// Fixed messages.
inline constexpr char16_t kHostRequired[] = u"A Host is required";
inline constexpr char16_t kPortRequired[] = u"A Port is required";
inline constexpr char16_t kCouldNotBind[] = u"Socket konnte nicht gebunden werden.";
inline constexpr char16_t kConnClosedGracefully[] = u"Die Verbindung wurde erfolgreich geschlossen.";
inline constexpr char16_t kConnectTimeout[] = u"Zeit\u00FCberschreitung der Verbindung.";
inline constexpr char16_t kReadTimeout[] = u"Zeit\u00FCberschreitung beim Lesen.";
inline constexpr char16_t kMaxLineLengthExceeded[] = u"Max. Zeilenl\u00E4nge \u00FCberschritten.";
inline constexpr char16_t kOutOfMemory[] = u"Zu wenig Arbeitsspeicher.";
inline constexpr char16_t kInvalidAlgorithm[] =
    u"Nicht unterst\u00FCtzter Hash-Algorithmus. Die Implementierung unterst\u00FCtzt nur MD5-Codierung.";

}  // namespace ioswitch
