// A trace line that cannot be made for lack of memory is left out, and the run goes on as it
// would without the trace: the failure is never the trace's. Each case lets exactly the
// allocation right after a point of the run fail, where the next thing made is a trace line.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/trace_output.h"
#include "common/failures.h"
#include "common/trace.h"
#include "exchange/body/encoded_body.h"
#include "exchange/http_client.h"
#include "exchange/transport/socket_connector.h"
#include "tests/support/memory_stream.h"
#include "tests/support/posix/loopback_listener.h"
#include "tests/support/replaced_new.h"
#include "tests/support/scripted_device.h"
#include "tests/support/stream_connector.h"

namespace ioswitch {
namespace {

using testing::failing_allocations;

// Keeps the lines; after the line that begins with `arm_after`, the next allocation fails.
struct ArmingSink final : TraceSink {
  explicit ArmingSink(std::u16string arm_after) : arm_after_(std::move(arm_after)) {}
  void write_line(TextView line) noexcept override {
    try {
      lines.emplace_back(line);
    } catch (...) {
    }
    if (!arm_after_.empty() && line.find(u" ms] " + arm_after_) != TextView::npos) failing_allocations = 1;
  }
  std::vector<Text> lines;

 private:
  std::u16string arm_after_;
};

TEST(TraceOutOfMemory, TheProgramsFirstLinesNeverRaise) {
  ArmingSink sink(u"ioswitch ");
  const TraceScope scope(&sink);
  set_trace_password(u"");
  EXPECT_NO_THROW(trace_program());
  failing_allocations = 0;
}

TEST(TraceOutOfMemory, TheRequestsSizeLineNeverRaises) {
  ArmingSink sink(u"> User-Agent: ");
  testing::MemoryStream stream({testing::bytes("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")});
  testing::StreamConnector connector(stream);
  const TraceScope scope(&sink);
  set_trace_password(u"pw");
  HttpClient client(connector);
  EXPECT_NO_THROW(client.get(u"http://192.0.2.10/outputaccess1?PW=pw&State=ON&"));
  failing_allocations = 0;
  EXPECT_EQ(client.status_code(), 200);
}

// Where the head gave the charset is looked up for the trace alone: with no memory at all,
// the body is still decoded as without the trace.
TEST(TraceOutOfMemory, TheDecodingsLineNeverRaises) {
  ArmingSink sink(u"");
  const TraceScope scope(&sink);
  set_trace_password(u"pw");
  const HeaderLines lines{u"Content-Type: application/octet-stream"};
  const BodyDeclarations declared{.media_type = u"application/octet-stream", .charset = u"", .header_lines = lines};
  std::optional<TextDecoding> decoding;
  failing_allocations = 1 << 30;
  try {
    decoding = body_decoding("ok", declared);
  } catch (const std::bad_alloc&) {
  }
  failing_allocations = 0;
  ASSERT_TRUE(decoding) << "the decoding raised std::bad_alloc";
  EXPECT_EQ(decoding->form, TextDecoding::Form::BytePerCharacter);
}

// Answers every name with the loopback address, then lets the next allocation fail: the
// line of the lookup is the next thing made.
class LoopbackResolver final : public Resolver {
 public:
  Lookup lookup(const std::string&, bool) override {
    Lookup found;
    found.address.bytes = {127, 0, 0, 1};
    failing_allocations = 1;
    return found;
  }
};

TEST(TraceOutOfMemory, TheLookupsLineNeverRaises) {
  const testing::RefusingPort refusing;
  ArmingSink sink(u"");
  LoopbackResolver resolver;
  SocketConnector connector(resolver);
  const TraceScope scope(&sink);
  set_trace_password(u"pw");
  EXPECT_THROW(connector.open(Endpoint{u"device.test", refusing.port(), false}), EIdSocketError);
  failing_allocations = 0;
}

}  // namespace
}  // namespace ioswitch
