#include "cli/last_resort.h"

#include <gtest/gtest.h>

#include <new>

#include "tests/cli/expectations.h"
#include "tests/cli/fake_console_device.h"

namespace ioswitch {

// Raised, it is no failure; its name is read from its type.
struct NotAFailure {};

namespace {

using testing::FakeConsoleDevice;

TEST(LastResortText, FullStopRuleAndCut) {
  EXPECT_EQ(last_resort_text(u"EInOutError", u"ioswitch", 0x00ABCDEF, u"E/A-Fehler 105"),
            u"Exception EInOutError in Modul ioswitch bei 00ABCDEF.\r\nE/A-Fehler 105.\r\n");
  EXPECT_EQ(last_resort_text(u"E", u"m", 0xFFFFFFFF, u"Ende."), u"Exception E in Modul m bei FFFFFFFF.\r\nEnde.\r\n");
  EXPECT_EQ(last_resort_text(u"std::bad_alloc", u"m", 0, u""),
            u"Exception std::bad_alloc in Modul m bei 00000000.\r\n\r\n");
  EXPECT_EQ(last_resort_text(u"E", u"m", 0, u"zwei\r\nZeilen"),
            u"Exception E in Modul m bei 00000000.\r\nzwei\r\nZeilen.\r\n");

  const Text long_message(2000, u'x');
  const Text cut = last_resort_text(u"E", u"m", 0, long_message);
  EXPECT_EQ(cut.size(), 1024u);
  EXPECT_EQ(cut, (u"Exception E in Modul m bei 00000000.\r\n" + long_message).substr(0, 1024));
}

// A device whose character set cannot be had: every way to a converter needs memory.
class NoMemoryDevice : public FakeConsoleDevice {
 public:
  std::string charset() override { throw std::bad_alloc(); }
};

// Writes the last-resort report of `raised` as the driver does, while it is handled.
template <typename Raised>
std::vector<std::string> report_of(ConsoleDevice& device, const Raised& raised, TextView program_name) {
  try {
    throw raised;
  } catch (const Exception& failure) {
    write_last_resort(device, &failure, program_name, 0x00ABCDEF);
  } catch (...) {
    write_last_resort(device, nullptr, program_name, 0x00ABCDEF);
  }
  return static_cast<FakeConsoleDevice&>(device).writes;
}

// Without memory or a converter the report still goes out, in one write, as ASCII: what the
// character set would have shown is a question mark, and the kind is read from the type.
TEST(LastResort, WithoutMemoryAsAscii) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::string expected;
  };
  NoMemoryDevice devices[6];
  const Case cases[] = {
      {"a failure", report_of(devices[0], EInOutError(105, u"E/A-Fehler 105"), u"io\u00DFswitch"),
       "Exception EInOutError in Modul io?switch bei 00ABCDEF.\r\nE/A-Fehler 105.\r\n\r\n"},
      {"a failure of a derived kind", report_of(devices[1], EIdNotASocket(10038, u"Ung\u00FCltig"), u"ioswitch"),
       "Exception EIdNotASocket in Modul ioswitch bei 00ABCDEF.\r\nUng?ltig.\r\n\r\n"},
      {"a pair of surrogates", report_of(devices[2], EOSError(1, u"\U0001F600 Ende."), u"ioswitch"),
       "Exception EOSError in Modul ioswitch bei 00ABCDEF.\r\n? Ende.\r\n\r\n"},
      {"no memory", report_of(devices[3], std::bad_alloc(), u"ioswitch"),
       "Exception EOutOfMemory in Modul ioswitch bei 00ABCDEF.\r\nZu wenig Arbeitsspeicher.\r\n\r\n"},
      {"an object of ours that is no failure", report_of(devices[4], NotAFailure(), u"ioswitch"),
       "Exception ioswitch::NotAFailure in Modul ioswitch bei 00ABCDEF.\r\n\r\n\r\n"},
      {"a number", report_of(devices[5], 42, u"ioswitch"), "Exception i in Modul ioswitch bei 00ABCDEF.\r\n\r\n\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.writes, std::vector<std::string>{c.expected}) << c.what;
  }
}

// Memory that ran out is reported with the kind and message every other report of it has,
// in the device's set, without memory, and straight as ASCII.
TEST(LastResort, MemoryThatRanOutIsEOutOfMemory) {
  const std::string expected =
      "Exception EOutOfMemory in Modul ioswitch bei 00ABCDEF.\r\nZu wenig Arbeitsspeicher.\r\n\r\n";
  FakeConsoleDevice device;
  EXPECT_EQ(report_of(device, std::bad_alloc(), u"ioswitch"), std::vector<std::string>{expected});
  FakeConsoleDevice ascii_device;
  try {
    throw std::bad_alloc();
  } catch (...) {
    write_last_resort_as_ascii(ascii_device, nullptr, u"ioswitch", 0x00ABCDEF);
  }
  EXPECT_EQ(ascii_device.writes, std::vector<std::string>{expected});
  // A kind derived from it is a fault of its own, named as it is.
  FakeConsoleDevice length_device;
  const std::vector<std::string> length = report_of(length_device, std::bad_array_new_length(), u"ioswitch");
  ASSERT_EQ(length.size(), 1u);
  EXPECT_TRUE(length[0].starts_with("Exception std::bad_array_new_length in Modul")) << length[0];
}

TEST(LastResort, WithoutMemoryCutLikeTheText) {
  NoMemoryDevice device;
  const Text long_message(2000, u'x');
  const std::vector<std::string> writes = report_of(device, EOSError(1, long_message), u"m");
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], to_utf8(last_resort_text(u"EOSError", u"m", 0x00ABCDEF, long_message)) + "\r\n");
}

}  // namespace
}  // namespace ioswitch
