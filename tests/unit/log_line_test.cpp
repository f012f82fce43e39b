// Cut and escape of log messages.
#include <gtest/gtest.h>

#include "platform/bounded.h"
#include "platform/log_line.h"

namespace {

// Pins the lengths and texts that escaping and formatting give right at their buffer limits.
TEST(EscapeLogMessage, BackslashAndNewlineBecomeTwoCharacters) {
  char out[32];
  EXPECT_EQ(platform::escape_log_message("a\\b\nc", out, sizeof(out)), 7u);
  EXPECT_STREQ(out, "a\\\\b\\nc");
}

TEST(EscapeLogMessage, NeverSplitsAnEscapeAtTheEnd) {
  // The whole escape would need five bytes with the terminator, so it is dropped entirely, leaving
  // no lone backslash.
  char out[4];
  platform::escape_log_message("ab\n", out, sizeof(out));
  EXPECT_STREQ(out, "ab");
}

TEST(EscapeLogMessage, FullCutMessageFits) {
  // The worst case: each of the 1023 characters doubles, giving 2046.
  std::string msg(1023, '\n');
  char out[platform::kEscapedMax];
  EXPECT_EQ(platform::escape_log_message(msg, out, sizeof(out)), 2046u);
}

// Turns plain arguments into the va_list that format_log_message takes.
void format(char (&msg)[1024], size_t* n, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  *n = platform::format_log_message(msg, fmt, ap);
  va_end(ap);
}

TEST(FormatLogMessage, CutsTo1023) {
  char msg[1024];
  size_t n = 0;
  format(msg, &n, "%s", std::string(2000, 'y').c_str());
  EXPECT_EQ(n, 1023u);
  EXPECT_EQ(std::string(msg), std::string(1023, 'y'));
}

TEST(FormatLogMessage, EndsAtAZeroByteFromAnArgument) {
  char msg[1024];
  size_t n = 0;
  format(msg, &n, "unit=%c, after\n", '\0');
  // The count stops at the zero byte too, leaving out ", after".
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(msg, "unit=");
}

TEST(Bformat, ReportsTruncation) {
  char buf[8];
  // Seven characters and the terminator fill the eight bytes exactly; one more is cut.
  EXPECT_TRUE(platform::bformat(buf, "%s", "1234567"));
  EXPECT_FALSE(platform::bformat(buf, "%s", "12345678"));
}

}  // namespace
