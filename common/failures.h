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
  virtual Text ClassName() const { return u"Exception"; }
  const Text& Message() const { return message_; }

 private:
  Text message_;
};

#define IOSWITCH_FAILURE_KIND(Name, Base)                       \
  class Name : public Base {                                    \
   public:                                                      \
    using Base::Base;                                           \
    Text ClassName() const override { return u## #Name; }       \
  }

// Runtime failures.
class EInOutError : public Exception {
 public:
  EInOutError(int code, Text message) : Exception(std::move(message)), ErrorCode(code) {}
  Text ClassName() const override { return u"EInOutError"; }
  int ErrorCode;
};

class EOSError : public Exception {
 public:
  EOSError(std::uint32_t code, Text message) : Exception(std::move(message)), ErrorCode(code) {}
  Text ClassName() const override { return u"EOSError"; }
  std::uint32_t ErrorCode;
};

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
  EIdSocketError(std::int32_t code, Text message) : EIdException(std::move(message)), LastError(code) {}
  Text ClassName() const override { return u"EIdSocketError"; }
  std::int32_t LastError;
};

class EIdNotASocket : public EIdSocketError {
 public:
  using EIdSocketError::EIdSocketError;
  Text ClassName() const override { return u"EIdNotASocket"; }
};

// An unsuccessful status code; the message is the reply's status line.
class EIdHTTPProtocolException : public EIdException {
 public:
  EIdHTTPProtocolException(Text status_line, std::int32_t code, Text body)
      : EIdException(std::move(status_line)), ErrorCode(code), ErrorMessage(std::move(body)) {}
  Text ClassName() const override { return u"EIdHTTPProtocolException"; }
  std::int32_t ErrorCode;
  Text ErrorMessage;  // the decoded body of the failing reply; never printed
};

#undef IOSWITCH_FAILURE_KIND

// Fixed messages.
inline constexpr char16_t kHostRequired[] = u"A Host is required";
inline constexpr char16_t kPortRequired[] = u"A Port is required";
inline constexpr char16_t kCouldNotBind[] = u"Socket konnte nicht gebunden werden.";
inline constexpr char16_t kConnClosedGracefully[] = u"Die Verbindung wurde erfolgreich geschlossen.";
inline constexpr char16_t kMaxLineLengthExceeded[] = u"Max. Zeilenl\u00E4nge \u00FCberschritten.";
inline constexpr char16_t kInvalidAlgorithm[] =
    u"Nicht unterst\u00FCtzter Hash-Algorithmus. Die Implementierung unterst\u00FCtzt nur MD5-Codierung.";

}  // namespace ioswitch
