// The system's lookup keeps the address it has always used, the first of the family, and,
// while the run is traced, every address the system gave, for the trace to show.
#include "exchange/transport/system_resolver.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/trace.h"
#include "exchange/transport/socket_calls.h"

namespace ioswitch {
namespace {

// Records as a system's lookup gives them: a family, an address and the next one.
struct Ipv4Record {
  std::uint16_t family;
  std::uint16_t port;
  std::array<std::uint8_t, 4> sin_addr;
};
struct Ipv6Record {
  std::uint16_t family;
  std::uint16_t port;
  std::uint32_t flow;
  std::array<std::uint8_t, 16> sin6_addr;
};
struct Answer {
  int ai_family;
  std::size_t ai_addrlen;
  const std::byte* ai_addr;
  const Answer* ai_next;
};

constexpr AnswerTerms kTerms{.ipv4_family = 2, .ipv6_family = 23, .no_answer = 11004, .other_family = 11003};

HostAddress v4(std::uint8_t last) { return {false, {10, 0, 0, last}}; }

HostAddress v6(std::uint8_t last) {
  HostAddress address{true, {}};
  address.bytes = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, last};
  return address;
}

// A chain of answers: two IPv4 addresses, one of neither family, one IPv6 address.
class Chain {
 public:
  Chain() {
    first_.sin_addr = {10, 0, 0, 1};
    second_.sin_addr = {10, 0, 0, 2};
    sixth_.sin6_addr = v6(6).bytes;
    answers_[3] = {23, sizeof sixth_, reinterpret_cast<const std::byte*>(&sixth_), nullptr};
    answers_[2] = {17, sizeof second_, reinterpret_cast<const std::byte*>(&second_), &answers_[3]};
    answers_[1] = {2, sizeof second_, reinterpret_cast<const std::byte*>(&second_), &answers_[2]};
    answers_[0] = {2, sizeof first_, reinterpret_cast<const std::byte*>(&first_), &answers_[1]};
  }
  const Answer* from(std::size_t at) const { return &answers_[at]; }

 private:
  Ipv4Record first_{}, second_{};
  Ipv6Record sixth_{};
  Answer answers_[4]{};
};

Lookup first_of(const Answer* answer, bool every_address) {
  return first_answer<Ipv4Record, Ipv6Record>(answer, kTerms, every_address);
}

TEST(SystemLookup, TheFirstAnswerIsUsedAndEveryAddressIsKeptOnlyWhenAsked) {
  const Chain chain;
  const Lookup plain = first_of(chain.from(0), false);
  EXPECT_EQ(plain.error, 0);
  EXPECT_EQ(plain.address, v4(1));
  EXPECT_TRUE(plain.given.empty());

  const Lookup every = first_of(chain.from(0), true);
  EXPECT_EQ(every.error, 0);
  EXPECT_EQ(every.address, v4(1));
  // In the system's order; the record of neither family is left out.
  EXPECT_EQ(every.given, (std::vector<HostAddress>{v4(1), v4(2), v6(6)}));

  const Lookup sixth = first_of(chain.from(3), true);
  EXPECT_EQ(sixth.address, v6(6));
  EXPECT_EQ(sixth.given, std::vector<HostAddress>{v6(6)});
}

TEST(SystemLookup, NoAnswerOrAFirstOfNeitherFamilyIsAFailureWithNoAddresses) {
  const Chain chain;
  for (const bool every_address : {false, true}) {
    const Lookup none = first_of(nullptr, every_address);
    EXPECT_EQ(none.error, kTerms.no_answer);
    EXPECT_TRUE(none.given.empty());
    // The first answer decides, as it always has, though an address follows it.
    const Lookup other = first_of(chain.from(2), every_address);
    EXPECT_EQ(other.error, kTerms.other_family);
    EXPECT_TRUE(other.given.empty());
  }
}

TEST(SystemLookup, TheSystemsAnswerForANumberAndForLocalhost) {
  start_sockets();
  // "127.1" is a name to the program, a number to the system's resolver: no lookup leaves
  // the machine.
  const Lookup number = system_lookup("127.1", false, true);
  ASSERT_EQ(number.error, 0);
  EXPECT_EQ(number.address, (HostAddress{false, {127, 0, 0, 1}}));
  EXPECT_EQ(number.given, std::vector<HostAddress>{number.address});
  EXPECT_TRUE(system_lookup("127.1", false).given.empty());

  // What localhost gives depends on the machine; the one used is the first it gave.
  const Lookup localhost = system_lookup("localhost", false, true);
  ASSERT_EQ(localhost.error, 0);
  EXPECT_FALSE(localhost.address.ipv6);
  EXPECT_EQ(localhost.address.bytes[0], 127);
  ASSERT_FALSE(localhost.given.empty());
  EXPECT_EQ(localhost.given.front(), localhost.address);
}

struct NoSink final : TraceSink {
  void write_line(TextView) noexcept override {}
};

TEST(SystemLookup, TheResolverKeepsEveryAddressWhileTracedInEitherThread) {
  start_sockets();
  for (const TimeLimit limit : {kNoTimeLimit, TimeLimit(std::chrono::seconds(30))}) {
    SystemResolver resolver(limit);
    EXPECT_TRUE(resolver.lookup("127.1", false).given.empty());
    NoSink sink;
    const TraceScope scope(&sink);
    const Lookup traced = resolver.lookup("127.1", false);
    EXPECT_EQ(traced.error, 0);
    EXPECT_EQ(traced.given, std::vector<HostAddress>{traced.address});
  }
}

}  // namespace
}  // namespace ioswitch
