// The lsof line reader over what the device's own lsof printed: commands
// and pids that widen its columns, names with blanks, a deleted file,
// descriptors the caller may not read.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "probes/lsof_line.h"
#include "support/case_name.h"
#include "toybox_lsof_output.h"

using testing_support::CaseName;

namespace {

using testing_support::operator<<;  // cases print as their names

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t n = text.find('\n');
    n = n == std::string_view::npos ? text.size() : n + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

struct HolderCase {
  const char* name;
  const char* output;
  std::string path;
  std::string pid_text;  // as the log shows it
  int pid;
};

class ToyboxLsof : public ::testing::TestWithParam<HolderCase> {};

// The first line that names the path gives the holder, as the lookup takes it.
TEST_P(ToyboxLsof, FirstLineNamingThePathGivesItsHolder) {
  const HolderCase& c = GetParam();
  bool found = false;
  for (std::string_view text : lines_of(c.output)) {
    LsofLine line = parse_lsof_line(text);
    if (!lsof_line_names(line, c.path)) continue;
    EXPECT_EQ(line.pid, c.pid_text) << text;
    EXPECT_EQ(line.pidNumber, c.pid) << text;
    EXPECT_EQ(line.fd, 3) << text;  // every holder there holds it as its descriptor 3
    found = true;
    break;
  }
  EXPECT_TRUE(found);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToyboxLsof,
    ::testing::Values(
        HolderCase{"four_digits", toybox_lsof::kAsRoot, "/logger/20261221-084500_kernlog", "978",
                   978},
        HolderCase{"long_command", toybox_lsof::kAsRoot,
                   "/logger/20261221-084502_private_mainlog", "31001", 31001},
        HolderCase{"six_digits", toybox_lsof::kAsRoot, "/logger/20261221-084500_mainlog",
                   "123456", 123456},
        HolderCase{"seven_digits_name_with_blanks", toybox_lsof::kAsRoot,
                   "/logger/20261221-084501_main log with blanks", "1234567", 1234567},
        HolderCase{"deleted", toybox_lsof::kAsRoot, "/logger/20261221-084503_deleted_mainlog",
                   "4194201", 4194201},
        HolderCase{"other_user_long_command", toybox_lsof::kAsOtherUser,
                   "/logger/20261221-084502_private_mainlog", "31001", 31001},
        HolderCase{"other_user_seven_digits", toybox_lsof::kAsOtherUser,
                   "/logger/20261221-084501_main log with blanks", "1234567", 1234567}),
    CaseName());

// Each line is a file, a descriptor lsof could not read, or (the header
// and the command with a blank) unparsed; a file's name is the whole name.
TEST(ToyboxLsof, EveryLineReadsAsItsKind) {
  for (const char* output : {toybox_lsof::kAsRoot, toybox_lsof::kAsOtherUser}) {
    std::vector<std::string_view> lines = lines_of(output);
    size_t unreadable = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string_view text = lines[i];
      LsofLine line = parse_lsof_line(text);
      bool denied = text.find(" (readlink: ") != std::string_view::npos ||
                    text.find(" (opendir: ") != std::string_view::npos;
      if (i == 0 || text.substr(0, 4) == "a b ") {
        EXPECT_EQ(line.kind, LsofLineKind::kUnparsed) << text;
      } else if (denied) {
        EXPECT_EQ(line.kind, LsofLineKind::kUnreadable) << text;
        EXPECT_FALSE(lsof_line_names(line, "/proc/"));
        ++unreadable;
      } else {
        ASSERT_EQ(line.kind, LsofLineKind::kFile) << text;
        EXPECT_TRUE(line.name[0] == '/' || line.name.substr(0, 5) == "pipe:") << text;
        EXPECT_EQ(text.substr(text.size() - line.name.size() - 1), std::string(line.name) + "\n");
      }
    }
    EXPECT_EQ(unreadable, output == toybox_lsof::kAsRoot ? 0u : 8u);
  }
  // The command with a blank still names the file it holds.
  size_t held = 0;
  for (std::string_view text : lines_of(toybox_lsof::kAsRoot)) {
    if (text.substr(0, 4) != "a b " || text.find("/logger/") == std::string_view::npos) continue;
    EXPECT_TRUE(lsof_line_names(parse_lsof_line(text), "20261221-084500_kernlog")) << text;
    ++held;
  }
  EXPECT_EQ(held, 1u);
}

}  // namespace
