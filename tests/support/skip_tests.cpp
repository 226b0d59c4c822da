#include "tests/support/skip.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <optional>
#include <string>

namespace ioswitch::testing {
namespace {

// A test that cannot run; `went_on` tells whether it went on past the helper.
void cannot_run(bool& went_on) {
  // The macro expands to a return statement, so the next line runs only if that return is lost.
  IOSWITCH_CANNOT_RUN_HERE() << "the machine lacks it";
  went_on = true;
}

// CI set to `value` (unset where absent) for as long as it lives.
class CiVariable {
 public:
  explicit CiVariable(const char* value) {
    // Copied at once, because setenv and unsetenv can invalidate the pointer from getenv.
    if (const char* before = std::getenv("CI")) before_ = before;
    if (value != nullptr) {
      ::setenv("CI", value, 1);
    } else {
      ::unsetenv("CI");
    }
  }
  ~CiVariable() {
    if (before_) {
      ::setenv("CI", before_->c_str(), 1);
    } else {
      ::unsetenv("CI");
    }
  }
  CiVariable(const CiVariable&) = delete;
  CiVariable& operator=(const CiVariable&) = delete;

 private:
  std::optional<std::string> before_;
};

// The test-part results that `body` reports, caught into `results` instead of reported.
template <typename Body>
void catch_results(::testing::TestPartResultArray& results, Body body) {
  const ::testing::ScopedFakeTestPartResultReporter reporter(
      ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
  body();
}

// What GoogleTest adds after a message of a test part without a stack trace: nothing up to
// 1.15, a newline from 1.16 on. Taken from GTEST_SKIP()'s own message.
std::string framework_message_end() {
  ::testing::TestPartResultArray results;
  catch_results(results, [] { GTEST_SKIP() << "the machine lacks it"; });
  EXPECT_EQ(results.size(), 1);
  if (results.size() != 1) return "";
  const std::string message = results.GetTestPartResult(0).message();
  const std::string text = "the machine lacks it";
  EXPECT_EQ(message.substr(0, text.size()), text);
  const std::string end = message.substr(std::min(text.size(), message.size()));
  EXPECT_TRUE(end.empty() || end == "\n") << "GoogleTest ended the message with: " << end;
  return end;
}

TEST(CannotRunHere, SkipsOutsideCiAndFailsWithTheReasonInCi) {
  struct Case {
    const char* ci;
    ::testing::TestPartResult::Type type;
    const char* message;
  };
  const Case cases[] = {
      {nullptr, ::testing::TestPartResult::kSkip, "the machine lacks it"},
      {"", ::testing::TestPartResult::kSkip, "the machine lacks it"},
      {"false", ::testing::TestPartResult::kSkip, "the machine lacks it"},
      {"TRUE", ::testing::TestPartResult::kSkip, "the machine lacks it"},
      {"true", ::testing::TestPartResult::kFatalFailure,
       "in CI (CI=true) this test must run, but it cannot on this machine:\nthe machine lacks it"},
  };
  const std::string end = framework_message_end();
  for (const Case& c : cases) {
    const std::string name = c.ci == nullptr ? "CI unset" : std::string("CI=") + c.ci;
    bool went_on = false;
    ::testing::TestPartResultArray results;
    catch_results(results, [&] {
      const CiVariable ci(c.ci);
      cannot_run(went_on);
    });
    EXPECT_FALSE(went_on) << name;
    ASSERT_EQ(results.size(), 1) << name;
    EXPECT_EQ(results.GetTestPartResult(0).type(), c.type) << name;
    EXPECT_EQ(std::string(results.GetTestPartResult(0).message()), c.message + end) << name;
  }
}

}  // namespace
}  // namespace ioswitch::testing
