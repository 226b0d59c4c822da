// A scripted device that speaks TLS on loopback, through the system's OpenSSL: it takes one
// connection, completes the handshake, records the request, sends the reply's exact bytes in
// the pieces given (one record each, with a pause after each), then ends the connection with
// or without TLS's close_notify.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/posix/loopback_listener.h"

namespace ioswitch::testing {

struct TlsPiece {
  std::string bytes;
  std::chrono::milliseconds pause_after{0};
  // Sent as they are, outside TLS (a record that does not decrypt).
  bool raw = false;
  // More than 0: the piece's record goes out this many bytes at a time, with pause_after after
  // each part, so that a record takes long to arrive while bytes keep coming.
  std::size_t trickle = 0;
};

struct TlsScript {
  std::vector<TlsPiece> reply;
  bool close_notify = true;
  // The highest protocol version the device speaks (TLS1_2_VERSION...); 0: any.
  int max_version = 0;
  // Asks for a new handshake (TLS 1.2) once the request has come, before the reply.
  bool renegotiate = false;
};

class TlsDevice {
 public:
  // `certificate` and `key`: PEM files; the certificate file may hold its chain after it.
  TlsDevice(const std::string& certificate, const std::string& key, TlsScript script);
  ~TlsDevice();
  TlsDevice(const TlsDevice&) = delete;
  TlsDevice& operator=(const TlsDevice&) = delete;

  std::uint16_t port() const { return listener_.port; }
  // The request bytes that came before the reply, once the connection has ended (waits for it).
  const std::string& received();
  // Whether a client connected at all (after the connection has ended).
  bool connected();
  // Whether the client ended the connection with TLS's close_notify.
  bool client_sent_close_notify();
  // Whether the new handshake that the script asked for was made.
  bool renegotiated();

 private:
  void serve(const std::string& certificate, const std::string& key);

  LoopbackListener listener_;
  TlsScript script_;
  std::thread thread_;
  std::string received_;
  bool connected_ = false;
  bool client_close_notify_ = false;
  bool renegotiated_ = false;
};

}  // namespace ioswitch::testing
