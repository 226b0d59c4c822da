#include "exchange/transport/bounded_lookup.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace ioswitch {

namespace {

// What the waiting caller and the thread share; whichever of them is the last to let go of it
// frees it, so that a thread left running never touches freed memory.
struct Outcome {
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<Lookup> found;
  std::exception_ptr failure;
  bool done = false;
};

}  // namespace

Lookup lookup_within(TimeLimit limit, std::function<Lookup()> lookup) {
  if (!limit) return lookup();
  const auto outcome = std::make_shared<Outcome>();
  try {
    std::thread([outcome, lookup = std::move(lookup)] {
      std::optional<Lookup> found;
      std::exception_ptr failure;
      try {
        found = lookup();
      } catch (...) {
        failure = std::current_exception();
      }
      const std::lock_guard lock(outcome->mutex);
      outcome->found = found;
      outcome->failure = failure;
      outcome->done = true;
      outcome->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    // The system has no room for one more thread.
    throw std::bad_alloc();
  }
  std::unique_lock lock(outcome->mutex);
  if (!outcome->finished.wait_for(lock, *limit, [&] { return outcome->done; })) {
    Lookup passed;
    passed.passed_limit = true;
    return passed;
  }
  if (outcome->failure) std::rethrow_exception(outcome->failure);
  return *outcome->found;
}

}  // namespace ioswitch
