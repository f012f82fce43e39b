// The owner cut of an ls -al line, shell quoting of one word, and the
// writer of a temporary copy told by its name.
#include <gtest/gtest.h>
#include <stdio.h>

#include <string>

#include "files/copy.h"
#include "files/owner_field.h"
#include "platform/shell_quote.h"
#include "support/case_name.h"
#include "support/device_lines.h"

using testing_support::CaseName;
using testing_support::ls_al_line;

namespace {

struct OwnerCase {
  const char* name;
  std::string line;
  std::string field, owner;
};

class OwnerField : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerField, FirstNameAfterTheModePaddedToEightAndTrimmedToTheLastDigit) {
  const OwnerCase& c = GetParam();
  ::OwnerField field = owner_field(c.line);
  EXPECT_EQ(field.view(), c.field);
  EXPECT_EQ(trim_owner_name(field.view()), c.owner);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnerField,
    ::testing::Values(OwnerCase{"app", ls_al_line("u0_a55", "cache"), "u0_a55  ", "u0_a55"},
                      OwnerCase{"letter_last", ls_al_line("u0_a5x", "cache"), "u0_a5x  ", "u0_a5"},
                      OwnerCase{"system", ls_al_line("system", "cache"), "system  ", "sy"},
                      OwnerCase{"eight_characters", ls_al_line("u0_a1234", "cache"), "u0_a1234",
                                "u0_a1234"},
                      OwnerCase{"nine_characters", ls_al_line("u0_a12345", "cache"), "u0_a1234",
                                "u0_a1234"},
                      // The link count stands between the mode and the owner.
                      OwnerCase{"link_count",
                                "drwxrwx--x  3 u0_a55 u0_a55 4096 2024-01-01 00:00 cache\n",
                                "u0_a55  ", "u0_a55"},
                      OwnerCase{"label_and_link_count",
                                "drwxrwx--x. 12 u0_a155 u0_a155 4096 2024-01-01 00:00 cache\n",
                                "u0_a155 ", "u0_a155"},
                      OwnerCase{"line_ends_after_owner", "drwxrwx--x u0_a7\n", "u0_a7   ", "u0_a7"},
                      OwnerCase{"only_numbers", "drwxrwx--x 2 \n", "", ""},
                      OwnerCase{"mode_only", "drwxrwx--x ", "", ""},
                      OwnerCase{"empty", "", "", ""}),
    CaseName());

TEST(ShellQuote, OneWordWithEachQuoteWrittenAsQuoteBackslashQuoteQuote) {
  char out[64];
  ASSERT_TRUE(platform::shell_quote(out, sizeof(out), "/logger/kernlog_$(touch x);reboot"));
  EXPECT_STREQ(out, "'/logger/kernlog_$(touch x);reboot'");
  ASSERT_TRUE(platform::shell_quote(out, sizeof(out), "a'b"));
  EXPECT_STREQ(out, "'a'\\''b'");
  ASSERT_TRUE(platform::shell_quote(out, sizeof(out), ""));
  EXPECT_STREQ(out, "''");
}

TEST(ShellQuote, FalseAndEmptyWhenTheWordDoesNotFit) {
  std::string word = "ab'c";  // quoted: 'ab'\''c' = 9 characters
  char out[10];
  EXPECT_TRUE(platform::shell_quote(out, 10, word));
  EXPECT_STREQ(out, "'ab'\\''c'");
  EXPECT_FALSE(platform::shell_quote(out, 9, word));
  EXPECT_STREQ(out, "");
  EXPECT_FALSE(platform::shell_quote(out, sizeof(out), std::string_view("a\0b", 3)));
  EXPECT_FALSE(platform::shell_quote(out, 0, ""));
  std::string quotes(10, '\'');
  char big[platform::quoted_size(10)];
  EXPECT_TRUE(platform::shell_quote(big, sizeof(big), quotes));
}

// What a real shell makes of the quoted word: it must print the word back
// byte for byte, expanding and running nothing.
TEST(ShellQuote, RoundTripsThroughTheShell) {
  const std::string words[] = {
      "kernlog_$(echo RAN)",  "kernlog_`echo RAN`", "kernlog_;echo RAN", "a'b''c'",
      "'",                    "-n",                 "--",                "a b\tc\n",
      "two\nlines",          "$HOME ${X:-RAN} *",  "\\'\\",          "|& < > #!",
      std::string(200, '\''), "x\001\177\377",
  };
  for (const std::string& word : words) {
    char quoted[platform::quoted_size(300)];
    ASSERT_TRUE(platform::shell_quote(quoted, sizeof(quoted), word)) << word;
    std::string command = std::string("/bin/sh -c 'printf %s \"$0\"' ") + quoted;
    FILE* sh = popen(command.c_str(), "r");
    ASSERT_NE(sh, nullptr);
    std::string out;
    char buf[256];
    for (size_t n; (n = fread(buf, 1, sizeof(buf), sh)) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(sh), 0) << word;
    EXPECT_EQ(out, word);
  }
}

struct TempCase {
  const char* name;
  const char* file;
  pid_t pid;  // 0: no temporary copy's name
};

class TempCopyName : public ::testing::TestWithParam<TempCase> {};

// Only a name privlog itself gives a temporary is ever removed as one.
TEST_P(TempCopyName, GivesTheWritersPidOnlyForATemporarysName) {
  const TempCase& c = GetParam();
  std::optional<pid_t> pid = temp_copy_pid(c.file);
  EXPECT_EQ(pid.value_or(0), c.pid);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TempCopyName,
    ::testing::Values(TempCase{"temporary", ".privlog-copy.4242.0", 4242},
                      TempCase{"later_attempt", ".privlog-copy.7.15", 7},
                      TempCase{"capture_name", "kernlog_1", 0},
                      TempCase{"no_attempt", ".privlog-copy.4242.", 0},
                      TempCase{"no_pid", ".privlog-copy..0", 0},
                      TempCase{"pid_zero", ".privlog-copy.0.0", 0},
                      TempCase{"pid_beyond_the_kernels", ".privlog-copy.99999999999.0", 0},
                      TempCase{"trailing_text", ".privlog-copy.4242.0x", 0},
                      TempCase{"third_field", ".privlog-copy.42.4.2", 0},
                      TempCase{"signed", ".privlog-copy.-1.0", 0}),
    CaseName());

}  // namespace
