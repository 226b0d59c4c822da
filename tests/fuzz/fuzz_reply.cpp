// The reply reader fed with arbitrary bytes as the device's reply.
//
// The first byte steers the run: bits 0-3 pick how many bytes each receive hands over,
// bits 4-5 how the device ends (close, reset, or silence with the connection open),
// bit 6 whether the URL carried a user name. The rest is the reply.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/failures.h"
#include "exchange/reply/input_buffer.h"
#include "exchange/reply/reply_head.h"
#include "exchange/reply/reply_reader.h"
#include "tests/fuzz/require.h"
#include "tests/support/memory_stream.h"

namespace {

constexpr std::size_t kPieces[] = {0, 1, 2, 3, 5, 7, 13, 64, 255, 1000, 4096, 16383, 16384, 16385, 32767, 65536};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ioswitch;
  using namespace ioswitch::testing;
  using fuzzing::require;
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  std::string device(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t device_bytes = device.size();

  std::vector<Arrival> script{bytes(std::move(device))};
  switch ((control >> 4) & 3) {
    case 0:
    case 1: script.push_back(peer_close()); break;
    case 2: script.push_back(peer_reset()); break;
    case 3: script.push_back(silence()); break;
  }
  // wait_readable answers at once, so the redirect wait costs nothing here.
  MemoryStream stream(std::move(script), kPieces[control & 0xF]);
  Reply reply;
  try {
    InputBuffer input(stream);
    read_reply(input, reply, (control & 0x40) != 0);
  } catch (const Exception&) {
    // Every failure the reply rules allow is an ioswitch::Exception.
  } catch (const std::logic_error& e) {
    // The reader waits for more on a silent open connection: the rules wait without limit there.
    require(std::strcmp(e.what(), "receive would wait for ever") == 0, e.what());
  }
  require(reply.header_lines.size() <= kMaxHeaderLines, "more header lines than the limit");
  require(reply.body.size() <= device_bytes, "a body larger than what the device sent");
  for (const TimeLimit wait : stream.waits)
    require(wait == std::chrono::milliseconds(5000), "a wait other than the redirect wait");
  return 0;
}
