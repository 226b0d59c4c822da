#include "device/answer.h"

#include <charconv>

#include "device/request.h"

namespace ioswitch::device {

namespace {

std::string_view reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
  }
}

Reply error(int status, std::string_view why) {
  Reply reply;
  reply.status = status;
  reply.body = std::to_string(status) + " " + std::string(reason(status)) + ": " + std::string(why) + "\n";
  return reply;
}

// Decimal digits only, 1 to N; anything else names no output.
std::optional<std::size_t> output_index(std::string_view text, const Outputs& outputs) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  unsigned number = 0;
  auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (failed != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (number < 1 || number > outputs.on.size()) return std::nullopt;
  return number - 1;
}

std::string_view on_off(bool on) { return on ? "ON" : "OFF"; }

std::string status_page(const Outputs& outputs, std::size_t switched) {
  std::string page =
      "<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"><title>ioswitch-device</title></head>\n<body>\n";
  page += "<p>Output " + std::to_string(switched + 1) + " is " + std::string(on_off(outputs.on[switched])) + ".</p>\n";
  page += "<ul>\n";
  for (std::size_t i = 0; i < outputs.on.size(); ++i)
    page += "<li>Output " + std::to_string(i + 1) + ": " + std::string(on_off(outputs.on[i])) + "</li>\n";
  page += "</ul>\n</body>\n</html>\n";
  return page;
}

}  // namespace

bool same_secret(std::string_view given, std::string_view expected) {
  // Runs over the whole given text whatever it holds, so the time tells nothing about
  // how much of it was right.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < given.size(); ++i) {
    unsigned char want = expected.empty() ? 0 : static_cast<unsigned char>(expected[i % expected.size()]);
    difference |= static_cast<unsigned char>(static_cast<unsigned char>(given[i]) ^ want);
  }
  return difference == 0;
}

bool password_matches(std::string_view given, std::string_view expected) {
  // Both ways are compared, always, so the time tells nothing about which one matched.
  const bool as_sent = same_secret(given, expected);
  const bool decoded = same_secret(percent_decoded(given), expected);
  return as_sent || decoded;
}

Reply answer(std::string_view head, Outputs& outputs, const std::string& password) {
  auto line = parse_request_line(first_line(head));
  if (!line) return error(400, "not an HTTP request");
  if (line->method != "GET") return error(405, "only GET is served");
  auto request = parse_switch_target(line->target);
  if (!request) return error(404, "no such page; use /outputaccessN?PW=...&State=ON|OFF|TOGGLE&");
  if (!password.empty() && !password_matches(request->password.value_or(""), password))
    return error(403, "wrong password");
  auto index = output_index(request->output, outputs);
  if (!index) return error(404, "no such output; outputs are 1 to " + std::to_string(outputs.on.size()));

  std::string_view state = request->state.value_or("");
  bool now = outputs.on[*index];
  if (equals_ignoring_case(state, "ON")) {
    now = true;
  } else if (equals_ignoring_case(state, "OFF")) {
    now = false;
  } else if (equals_ignoring_case(state, "TOGGLE")) {
    now = !now;
  } else {
    return error(400, "unknown state; use ON, OFF or TOGGLE");
  }
  outputs.on[*index] = now;

  Reply reply;
  reply.content_type = "text/html; charset=utf-8";
  reply.body = status_page(outputs, *index);
  return reply;
}

Reply refusal(int status) {
  switch (status) {
    case 408: return error(status, "the request did not arrive in time");
    case 431: return error(status, "the request head is too large");
    default: return error(status, "incomplete request");
  }
}

std::string reply_bytes(const Reply& reply) {
  std::string bytes = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason(reply.status)) + "\r\n";
  bytes += "Content-Type: " + reply.content_type + "\r\n";
  bytes += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  if (reply.status == 405) bytes += "Allow: GET\r\n";
  bytes += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  return bytes + reply.body;
}

}  // namespace ioswitch::device
