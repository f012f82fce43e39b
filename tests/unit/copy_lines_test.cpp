// The owner cut and the entry's name of an ls -al line, shell quoting of
// one word, the writer of a temporary copy told by its name, and the names
// of a directory's entries as the kernel hands them out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/copy.h"
#include "files/owner_field.h"
#include "support/case_name.h"
#include "support/device_lines.h"

using testing_support::CaseName;
using testing_support::ls_al_line;

namespace {

using testing_support::operator<<;  // cases print as their names

struct OwnerCase {
  const char* name;
  std::string line;
  std::string field, owner;
  bool user = true;  // the trimmed owner taken for a user's name
};

class OwnerField : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerField, FieldByPositionPaddedToEightAndTrimmedToTheLastDigit) {
  const OwnerCase& c = GetParam();
  ::OwnerField field = owner_field(c.line);
  EXPECT_EQ(field.view(), c.field);
  EXPECT_EQ(trim_owner_name(field.view()), c.owner);
  EXPECT_EQ(looks_like_user_name(trim_owner_name(field.view())), c.user);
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
                      // A user without a name: its number, in either layout.
                      OwnerCase{"toybox_number",
                                "drwxr-xr-x 2 10055 10055 4096 2026-12-21 02:45 cache\n",
                                "10055   ", "10055"},
                      OwnerCase{"toolbox_number", ls_al_line("10055", "cache"), "10055   ",
                                "10055"},
                      OwnerCase{"line_ends_after_owner", "drwxrwx--x u0_a7\n", "u0_a7   ", "u0_a7"},
                      OwnerCase{"only_numbers", "drwxrwx--x 2 \n", "", "", false},
                      OwnerCase{"mode_only", "drwxrwx--x ", "", "", false},
                      OwnerCase{"empty", "", "", "", false},
                      // A forged line's words: an option, shell text.
                      OwnerCase{"option", ls_al_line("-Rfh", "cache"), "-Rfh    ", "-R", false},
                      OwnerCase{"backquotes", ls_al_line("u`tch`1", "cache"), "u`tch`1 ", "u`tch`1", false},
                      OwnerCase{"dash_inside", ls_al_line("media-1", "cache"), "media-1 ", "media-1"}),
    CaseName());

struct NameCase {
  const char* name;
  std::string line;
  std::optional<std::string> listed;
};

class ListedName : public ::testing::TestWithParam<NameCase> {};

TEST_P(ListedName, IsTheRestOfTheLineAfterTheTime) {
  const NameCase& c = GetParam();
  std::optional<std::string_view> name = listed_name(c.line);
  ASSERT_EQ(name.has_value(), c.listed.has_value());
  if (name) {
    EXPECT_EQ(*name, *c.listed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListedName,
    ::testing::Values(
        NameCase{"toolbox", ls_al_line("u0_a55", "cache"), "cache"},
        NameCase{"toybox", "drwxrwx--x  3 u0_a55 u0_a55 4096 2024-01-01 00:00 cache\n", "cache"},
        NameCase{"no_newline", "drwxrwx--x 2 1 1 4096 2024-01-01 9:05 cache", "cache"},
        NameCase{"name_around_cache", ls_al_line("root", "bkernlog_cache", "-rw-------"),
                 "bkernlog_cache"},
        // Blanks and a time inside the name are the name's.
        NameCase{"time_in_name", ls_al_line("root", "a 00:00 cache"), "a 00:00 cache"},
        NameCase{"leading_blank", ls_al_line("root", " cache"), " cache"},
        NameCase{"no_time", "drwxrwx--x u;x;1234 cache\n", std::nullopt},
        NameCase{"mode_shaped_as_time", "00:00 cache\n", std::nullopt},
        NameCase{"nothing_after_time", "drwx 2024-01-01 00:00\n", std::nullopt},
        NameCase{"empty", "", std::nullopt}),
    CaseName());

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

// One record of |size| bytes as the kernel lays it out: inode, offset,
// |length| (the record's own, unless told otherwise), type, name.
std::string dirent_record(const std::string& name, uint16_t length, size_t size = 0) {
  std::string r(size ? size : length, '\0');
  memcpy(&r[16], &length, sizeof(length));
  memcpy(&r[19], name.data(), std::min(name.size(), r.size() - 19));
  return r;
}

std::vector<std::string> dirent_names(const std::string& records) {
  std::vector<std::string> names;
  size_t at = 0;
  while (std::optional<std::string_view> n = next_dirent_name(records, &at)) names.emplace_back(*n);
  return names;
}

// The names of a real read of a directory, every one; a record that does
// not fit the read, or whose name has no terminator, ends the walk.
TEST(DirentNames, AsTheKernelGivesThemAndNoFurtherThanTheRecordsHold) {
  char dir[] = "/tmp/privlog-dirent-XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::set<std::string> want = {".", ".."};
  for (int i = 0; i < 40; ++i) {
    std::string name = "entry_" + std::to_string(i) + std::string(i, 'x');
    want.insert(name);
    close(open((std::string(dir) + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  }
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::set<std::string> got;
  char buf[1024];  // several reads
  for (long n; (n = syscall(SYS_getdents64, fd, buf, sizeof(buf))) > 0;) {
    for (const std::string& name : dirent_names(std::string(buf, static_cast<size_t>(n)))) got.insert(name);
  }
  close(fd);
  EXPECT_EQ(got, want);
  for (const std::string& name : want) unlink((std::string(dir) + "/" + name).c_str());
  rmdir(dir);

  const std::string a = dirent_record("a", 24);
  EXPECT_EQ(dirent_names(a + dirent_record("bb", 24)), (std::vector<std::string>{"a", "bb"}));
  EXPECT_EQ(dirent_names(a + dirent_record("long", 48).substr(0, 30)), std::vector<std::string>{"a"});
  EXPECT_EQ(dirent_names(a + dirent_record("", 0, 24) + a), std::vector<std::string>{"a"});
  EXPECT_EQ(dirent_names(a + dirent_record("no_end", 25)), std::vector<std::string>{"a"});
  EXPECT_EQ(dirent_names(a.substr(0, 18)), std::vector<std::string>{});
}

}  // namespace
