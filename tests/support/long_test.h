// long_test.h - what a test that runs longer than about ten seconds does
// first: it says what it is doing, so a run that looks stuck (ctest shows
// nothing until a test ends) can be told from one at work: in its log,
// when the test binary is run by hand, and as it starts under make test
// (scripts/run-ctest follows the file PRIVLOG_LONG_TEST_LOG names).
#pragma once

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "platform/bounded.h"
#include "platform/unique.h"

namespace testing_support {

__attribute__((format(printf, 1, 2))) inline void long_test_starts(const char* fmt, ...) {
  char what[400];
  va_list ap;
  va_start(ap, fmt);
  platform::vbformat(what, sizeof(what), fmt, ap);  // a cut line still tells what runs
  va_end(ap);
  char line[sizeof(what) + 16];
  if (!platform::bformat(line, "long test: %s\n", what)) return;
  fputs(line, stdout);
  // Under ctest standard output is a pipe: without this the line would
  // come out only once the test ends.
  fflush(stdout);
  const char* notices = getenv("PRIVLOG_LONG_TEST_LOG");
  if (!notices || !*notices) return;
  platform::UniqueFd fd(open(notices, O_WRONLY | O_APPEND | O_CLOEXEC));
  // One write, so the lines of tests running side by side never mix; the
  // notice is a courtesy, so a failed write is let go.
  if (fd && write(fd.get(), line, strlen(line)) < 0) return;
}

}  // namespace testing_support
