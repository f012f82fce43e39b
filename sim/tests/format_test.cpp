// format_test.cpp - the toolbox's line formats at the columns privlog reads,
// checked by the column rules and by privlog's own parsers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "common/android_ids.h"
#include "common/device_root.h"
#include "common/formats.h"
#include "files/owner_field.h"
#include "probes/df_line.h"
#include "probes/lsof_line.h"

namespace {

constexpr int64_t K = 1024, M = K * K, G = M * K;

TEST(DfFormat, SizesKeepTheirIntegerPartBelow1024AndRoundDown) {
  struct Case {
    int64_t bytes;
    const char* text;
  } cases[] = {
      {0, "   0.0K"},          {1023, "   0.9K"},        {512 * K, " 512.0K"},
      {M - 1, "1023.9K"},      {M, "   1.0M"},         {24 * M, "  24.0M"},
      {12 * M + 950 * K, "  12.9M"}, {G - 1, "1023.9M"}, {3 * G / 2, "   1.5G"},
      {4096 * G, "4096.0G"}, {20000 * G, "9999.9G"},   {-5, "   0.0K"},
  };
  for (const Case& c : cases) EXPECT_EQ(sim::df_size(c.bytes), c.text) << c.bytes;
}

TEST(DfFormat, LineColumns) {
  std::string line = sim::df_line("/logger", 24 * M, 6 * M + 512 * K, 17 * M + 512 * K, 4096);
  ASSERT_GE(line.size(), 49u);
  EXPECT_EQ(line.substr(0, 22), "/logger" + std::string(15, ' '));
  EXPECT_EQ(line.substr(22, 7), "  24.0M");  // Size: integer in 22-25, unit at 28
  EXPECT_EQ(line.substr(29, 3), "   ");
  EXPECT_EQ(line.substr(32, 7), "   6.5M");  // Used
  EXPECT_EQ(line.substr(39, 3), "   ");
  EXPECT_EQ(line.substr(42, 7), "  17.5M");  // Free: integer in 42-45
  EXPECT_EQ(line.substr(49), "   4096\n");
  // What a reader of the fixed columns gets: the total from 23-27 with the
  // unit at 28, the free number from 41-45.
  EXPECT_EQ(strtol(line.substr(23, 5).c_str(), nullptr, 10), 24);
  EXPECT_EQ(line[28], 'M');
  EXPECT_EQ(strtol(line.substr(41, 5).c_str(), nullptr, 10), 17);

  // A four-digit total and a free size in another unit keep the layout.
  line = sim::df_line("/data", 1023 * M + 950 * K, 1023 * M, 300 * K, 4096);
  EXPECT_EQ(line.substr(22, 7), "1023.9M");
  EXPECT_EQ(line.substr(42, 7), " 300.0K");
  EXPECT_EQ(sim::df_header().find("Size"), 25u);  // the header lines up too
}

// A capture service's descriptor of its current file.
sim::LsofEntry capture_descriptor(int pid) {
  sim::LsofEntry e;
  e.command = "privlog-devsim";
  e.pid = pid;
  e.user = "root";
  e.fd = "3w";
  e.type = "REG";
  e.device = "254,0";
  e.size_off = "4096";
  e.node = "10952948";
  e.name = "/logger/kernlog_20240101-120000.000";
  return e;
}

TEST(LsofFormat, PidAtNineToFourteenNameFromEightyOne) {
  sim::LsofEntry e = capture_descriptor(977);  // its command is longer than its column: cut
  e.user = "u0_a1234567";
  e.size_off = "123456789012345";
  std::string line = sim::lsof_line(e);
  EXPECT_EQ(line.substr(sim::kLsofPidColumn, sim::kLsofPidWidth), "   977");
  EXPECT_EQ(line.substr(sim::kLsofNameColumn), e.name + "\n");
  EXPECT_EQ(line.substr(0, 9), "privlog- ");

  e.pid = 4194304;  // the largest pid Linux gives has 7 digits
  e.name = "/logger/x";
  line = sim::lsof_line(e);
  EXPECT_EQ(strtol(line.substr(9, 6).c_str(), nullptr, 10) > 0, true);
  EXPECT_EQ(sim::lsof_header().find("NAME"), sim::kLsofNameColumn);
  EXPECT_EQ(sim::lsof_header().find("PID"), 12u);  // right-aligned over 9-14
}

TEST(LsFormat, OwnerInColumnsElevenToEighteen) {
  std::string line = sim::ls_long_line(S_IFDIR | 0771, "u0_a55", "u0_a55", 4096, 0, "cache");
  EXPECT_EQ(line.substr(0, 11), "drwxrwx--x ");
  EXPECT_EQ(line.substr(11, 8), "u0_a55  ");
  EXPECT_EQ(line.substr(19, 1), " ");
  EXPECT_EQ(line.substr(20, 8), "u0_a55  ");
  EXPECT_EQ(line.substr(line.size() - 6), "cache\n");

  EXPECT_EQ(sim::mode_string(S_IFREG | 0644), "-rw-r--r--");
  EXPECT_EQ(sim::mode_string(S_IFLNK | 0777), "lrwxrwxrwx");
  EXPECT_EQ(sim::mode_string(S_IFDIR | 01777), "drwxrwxrwt");
}

TEST(AndroidIds, NamesBothWays) {
  struct Case {
    uid_t id;
    const char* name;
  } cases[] = {{0, "root"}, {1000, "system"}, {1007, "log"}, {2000, "shell"},
               {10000, "u0_a0"}, {10055, "u0_a55"}, {1234, "1234"}};
  for (const Case& c : cases) {
    EXPECT_EQ(sim::android_name(c.id), c.name);
    EXPECT_EQ(sim::android_id(c.name), c.id);
  }
  for (const char* bad : {"", "nobody", "u0_a", "u0_ax", "u0_a99999", "12x", "-1"})
    EXPECT_FALSE(sim::android_id(bad).has_value()) << bad;
}

TEST(DeviceRoot, MapsBothWaysOnlyUnderTheRoot) {
  EXPECT_EQ(sim::to_host("/tmp/dev", "/logger/flag"), "/tmp/dev/logger/flag");
  EXPECT_EQ(sim::to_host("/tmp/dev", "relative"), "relative");
  EXPECT_EQ(sim::to_device("/tmp/dev", "/tmp/dev/logger/x"), "/logger/x");
  EXPECT_EQ(sim::to_device("/tmp/dev", "/tmp/devX/logger/x"), "");
  EXPECT_EQ(sim::to_device("/tmp/dev", "/etc/passwd"), "");
  EXPECT_EQ(sim::to_device("", "/etc/passwd"), "/etc/passwd");
}

}  // namespace

namespace {

// The same lines through privlog's own parsers.
TEST(ProductParsers, ReadTheToolboxLines) {
  struct Case {
    int64_t size, free;
    int total_mb, free_mb;
  } cases[] = {
      {24 * M, 17 * M + 512 * K, 24, 17},
      {1023 * M + 950 * K, 300 * K, 1023, 0},  // four digits; free in K
      {3 * G / 2, 300 * M, 1536, 300},         // each number by its own unit
      {24 * M, 0, 24, 0},
  };
  for (const Case& c : cases) {
    std::string line = sim::df_line("/logger", c.size, c.size - c.free, c.free, 4096);
    EXPECT_EQ(parse_df_line(line, DfField::Size).mb, c.total_mb) << line;
    EXPECT_EQ(parse_df_line(line, DfField::Free).mb, c.free_mb) << line;
  }

  sim::LsofEntry e = capture_descriptor(31337);
  std::string line = sim::lsof_line(e);
  EXPECT_EQ(parse_pid(lsof_pid_text(line)), 31337);
  EXPECT_EQ(lsof_name_field(line), e.name);

  line = sim::ls_long_line(S_IFDIR | 0771, "u0_a55", "u0_a55", 4096, 0, "cache");
  EXPECT_EQ(trim_owner_name(owner_field(line).view()), "u0_a55");
}

}  // namespace
