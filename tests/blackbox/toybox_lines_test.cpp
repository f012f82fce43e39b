// The df and ls -al parsers fed the real output of toybox, the tools of
// current devices: df without -h (counts of 1K blocks, no unit letter) and
// ls -al with the link count between the mode and the owner.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/owner_field.h"
#include "probes/df_line.h"
#include "support/sandbox.h"

using testing_support::Sandbox;

namespace {

// The output lines of |command|, each with its newline.
std::vector<std::string> output_lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return lines;
  char line[1024];
  while (fgets(line, sizeof(line), out)) lines.emplace_back(line);
  EXPECT_EQ(pclose(out), 0) << command;
  return lines;
}

struct DfFigures {
  int64_t size_kib, free_kib;
  bool operator==(const DfFigures& o) const {
    return size_kib == o.size_kib && free_kib == o.free_kib;
  }
};

// What df shows as Size and Available, from the file system itself.
DfFigures statvfs_figures(const char* mount) {
  struct statvfs st = {};
  EXPECT_EQ(statvfs(mount, &st), 0);
  return {static_cast<int64_t>(st.f_blocks * st.f_frsize / 1024),
          static_cast<int64_t>(st.f_bavail * st.f_frsize / 1024)};
}

TEST(ToyboxDf, BlockCountsReadAsKiB) {
  // /dev barely changes; the figures are taken again until df ran between
  // two equal readings, so another process writing there cannot fail it.
  for (int attempt = 0; attempt < 5; ++attempt) {
    DfFigures before = statvfs_figures("/dev");
    std::vector<std::string> lines = output_lines("toybox df /dev");
    DfFigures after = statvfs_figures("/dev");
    if (!(before == after)) continue;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("1K-blocks"), std::string::npos) << lines[0];
    DfReading size = parse_df_line(lines[1], DfField::Size);
    DfReading free = parse_df_line(lines[1], DfField::Free);
    EXPECT_EQ(size.kib, before.size_kib) << lines[1];
    EXPECT_EQ(free.kib, before.free_kib) << lines[1];
    EXPECT_EQ(size.mb, before.size_kib / 1024);
    EXPECT_EQ(free.mb, before.free_kib / 1024);
    EXPECT_EQ(size.unit, ' ');
    return;
  }
  FAIL() << "/dev kept changing";
}

// Every mount df lists: the Size field is the file system's size.
TEST(ToyboxDf, EveryMountLineReadsItsSize) {
  std::vector<std::string> lines = output_lines("toybox df");
  ASSERT_GT(lines.size(), 1u);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::string mount = line.substr(line.rfind(' ') + 1);
    mount.pop_back();
    EXPECT_EQ(parse_df_line(line, DfField::Size).kib, statvfs_figures(mount.c_str()).size_kib)
        << line;
  }
}

// Owners the test picks: names shorter and longer than the 8 columns, and
// one that begins as an app user's does.
TEST(ToyboxLs, OwnerIsTheNameAfterTheLinkCount) {
  Sandbox dev;
  std::string dir = dev.path("/data/owners");
  ASSERT_EQ(mkdir(dir.c_str(), 0771), 0);
  std::vector<std::string> owners;
  for (const char* name : {"uucp", "daemon", "systemd-timesync", "root"}) {
    struct passwd* pw = getpwnam(name);
    if (!pw) continue;
    std::string file = dir + "/cache_" + name;
    dev.write_file("/data/owners/cache_" + std::string(name), "x");
    ASSERT_EQ(chown(file.c_str(), pw->pw_uid, pw->pw_gid), 0);
    owners.push_back(name);
  }
  ASSERT_GE(owners.size(), 3u);
  ASSERT_EQ(mkdir((dir + "/cache_many").c_str(), 0771), 0);  // a link count of 2

  std::vector<std::string> lines = output_lines("toybox ls -al " + dir + " | grep cache");
  ASSERT_EQ(lines.size(), owners.size() + 1);
  for (const std::string& line : lines) {
    std::string name = line.substr(line.rfind("cache_") + 6);
    name.pop_back();
    if (name == "many") name = "root";
    std::string column = (name + "        ").substr(0, 8);
    EXPECT_EQ(owner_field(line).view(), column) << line;
  }
}

}  // namespace
