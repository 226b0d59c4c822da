// A test that cannot run on this machine for want of something the machine lacks (a library,
// a program, locale sources, the right to mount or to make a network namespace). Outside CI it
// is skipped with the reason; in CI (CI=true), whose machine is given all that the tests need,
// it fails with the reason instead, so that no CI run passes without it:
//
//   if (!idn2_installed()) IOSWITCH_CANNOT_RUN_HERE() << "libidn2.so.0 is not installed here";
//
// Like GTEST_SKIP() and FAIL(), it returns from the function it is used in (a test body, SetUp).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace ioswitch::testing {

// True in CI: the environment variable CI is "true".
inline bool running_in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace ioswitch::testing

#define IOSWITCH_CANNOT_RUN_HERE()                                                                      \
  return GTEST_MESSAGE_(::ioswitch::testing::running_in_ci()                                            \
                            ? "in CI (CI=true) this test must run, but it cannot on this machine:"      \
                            : "",                                                                       \
                        ::ioswitch::testing::running_in_ci() ? ::testing::TestPartResult::kFatalFailure \
                                                             : ::testing::TestPartResult::kSkip)
