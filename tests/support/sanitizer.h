// Cases that limit a process's address space cannot run under the sanitizers.
#pragma once

#include <gtest/gtest.h>

// The sanitizers reserve far more address space than any limit here would leave the program.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define IOSWITCH_SKIP_UNDER_SANITIZER() GTEST_SKIP() << "the sanitizer's shadow memory needs the address space"
#else
#define IOSWITCH_SKIP_UNDER_SANITIZER() (void)0
#endif
