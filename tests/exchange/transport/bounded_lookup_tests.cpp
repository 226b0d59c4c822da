/*
 * Exercises lookup_within, which runs a lookup passed as a callable, either directly or under a
 * time limit. The answer comes back as a Lookup, and the tests read its error, address and
 * passed_limit, while thread ids show where the callable ran. An exception thrown inside the
 * lookup has to reach the caller with its type kept. For the case where the limit passes, a Gate
 * holds the lookup back until lookup_within has returned, and the test then releases it and waits
 * for its end.
 */
#include "exchange/transport/bounded_lookup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "common/failures.h"

namespace ioswitch {
namespace {

using std::chrono::milliseconds;

// A lookup that waits until the test lets it go, then tells that it has ended.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  bool lookup_ended = false;

  void let_go() {
    const std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  bool wait_for_end() {
    std::unique_lock lock(mutex);
    // The 30 seconds turn a lookup that never ends into a failed expectation instead of a hanging
    // test. The predicate also covers an end that came before this wait began.
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return lookup_ended; });
  }
};

Lookup found_loopback() {
  Lookup found;
  found.address.bytes = {127, 0, 0, 1};
  return found;
}

TEST(BoundedLookup, WithoutALimitTheLookupRunsInTheCallersThread) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_in;
  const Lookup found = lookup_within(kNoTimeLimit, [&] {
    ran_in = std::this_thread::get_id();
    return Lookup{11001, {}};
  });
  EXPECT_EQ(ran_in, caller);
  EXPECT_EQ(found.error, 11001);
  EXPECT_FALSE(found.passed_limit);
}

TEST(BoundedLookup, ALookupWithinTheLimitGivesItsAnswer) {
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ran_in;
  const Lookup found = lookup_within(milliseconds(60000), [&ran_in] {
    ran_in = std::this_thread::get_id();
    return found_loopback();
  });
  EXPECT_NE(ran_in, caller);
  EXPECT_FALSE(found.passed_limit);
  EXPECT_EQ(found.error, 0);
  EXPECT_EQ(found.address.bytes, found_loopback().address.bytes);
  EXPECT_EQ(lookup_within(milliseconds(60000), [] { return Lookup{11004, {}}; }).error, 11004);
}

TEST(BoundedLookup, WhatTheLookupRaisesIsRaisedInTheCaller) {
  EXPECT_THROW(lookup_within(milliseconds(60000), []() -> Lookup { throw std::bad_alloc(); }), std::bad_alloc);
  EXPECT_THROW(lookup_within(milliseconds(60000), []() -> Lookup { throw EOutOfMemory(kOutOfMemory); }), EOutOfMemory);
}

// The caller goes on after the limit; the lookup left behind ends later, touching only what it
// owns (a sanitized build sees any use of freed memory).
TEST(BoundedLookup, ALookupThatPassesTheLimitIsLeftToEndOnItsOwn) {
  const auto gate = std::make_shared<Gate>();
  // The shared_ptr is captured by value, so the Gate stays alive for the lookup even if the test
  // returns first. The closed gate is what makes the lookup outlast the 50 ms.
  const Lookup found = lookup_within(milliseconds(50), [gate] {
    std::unique_lock lock(gate->mutex);
    gate->changed.wait(lock, [&] { return gate->open; });
    gate->lookup_ended = true;
    gate->changed.notify_all();
    return found_loopback();
  });
  EXPECT_TRUE(found.passed_limit);
  gate->let_go();
  EXPECT_TRUE(gate->wait_for_end());
}

}  // namespace
}  // namespace ioswitch
