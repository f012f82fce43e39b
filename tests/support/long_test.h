// long_test.h - what a test that runs longer than about ten seconds does
// first: it says what it is doing, so a run that looks stuck (ctest shows
// nothing until a test ends) can be told from one at work, in its log or
// when the test binary is run by hand.
#pragma once

#include <stdarg.h>
#include <stdio.h>

namespace testing_support {

__attribute__((format(printf, 1, 2))) inline void long_test_starts(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  fputs("long test: ", stdout);
  vprintf(fmt, ap);
  fputs("\n", stdout);
  va_end(ap);
  // Under ctest standard output is a pipe: without this the line would
  // come out only once the test ends.
  fflush(stdout);
}

}  // namespace testing_support
