// How the simulated device answers: the outputs it keeps, the decision for one request
// head, the status page and the bytes of a reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ioswitch::device {

// The state of outputs 1 to N; all are off at start.
struct Outputs {
  explicit Outputs(int count) : on(static_cast<std::size_t>(count), false) {}
  std::vector<bool> on;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain; charset=utf-8";
};

// Judges a complete request head and, for a valid switch, changes `outputs`.
// An empty `password` accepts any PW value.
Reply answer(std::string_view head, Outputs& outputs, const std::string& password);

// A reply without a valid request behind it: a head that is too large, cut off or late.
Reply refusal(int status);

// Status line, headers and body, ready to send. Every reply closes the connection.
std::string reply_bytes(const Reply& reply);

// Whether two texts are equal, in a time that does not depend on where they differ.
bool same_secret(std::string_view given, std::string_view expected);

// Whether the PW value a request gave is the password: as sent (ioswitch sends "%" as it
// was typed, so "50%41" is the password 50%41) or percent-decoded (curl's "two%20words").
bool password_matches(std::string_view given, std::string_view expected);

}  // namespace ioswitch::device
