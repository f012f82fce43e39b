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
  EXPECT_EQ(line, "/logger" + std::string(13, ' ') + "    24.0M     6.5M    17.5M   4096\n");
  // The total's number in 22-27 with its unit at 28, the free size's number
  // in 40-45 with its unit at 46.
  EXPECT_EQ(line.substr(sim::kDfTotalColumn, sim::kDfSizeWidth), "  24.0M");
  EXPECT_EQ(line.substr(sim::kDfFreeColumn, sim::kDfSizeWidth), "  17.5M");
  EXPECT_EQ(strtol(line.substr(23, 5).c_str(), nullptr, 10), 24);
  EXPECT_EQ(line[28], 'M');
  EXPECT_EQ(strtol(line.substr(41, 5).c_str(), nullptr, 10), 17);
  EXPECT_EQ(line[46], 'M');

  // Four digits and another unit keep every column where it is.
  line = sim::df_line("/data", 1023 * M + 950 * K, 1023 * M, 300 * K, 4096);
  EXPECT_EQ(line.substr(20), "  1023.9M  1023.0M   300.0K   4096\n");
  std::string header = sim::df_header();
  EXPECT_EQ(header.find("Size") + 4, sim::kDfTotalColumn + sim::kDfSizeWidth) << header;
  EXPECT_EQ(header.find("Free") + 4, sim::kDfFreeColumn + sim::kDfSizeWidth) << header;
}

// A capture service's descriptor of its current file.
sim::LsofEntry capture_descriptor(int pid) {
  sim::LsofEntry e;
  e.command = "privlog-devsim";
  e.pid = pid;
  e.user = "root";
  e.fd = "3";
  e.type = "REG";
  e.device = "254,0";
  e.size_off = "4096";
  e.node = "10952948";
  e.name = "/logger/kernlog_20240101-120000.000";
  return e;
}

TEST(LsofFormat, FieldsAtTheDeviceColumnsNameFromEightyTwo) {
  sim::LsofEntry e = capture_descriptor(977);
  e.mode = 'w';
  std::string line = sim::lsof_line(e);
  //        COMMAND   PID   USER       FD    TYPE    DEVICE             SIZE/OFF  NODE       NAME
  EXPECT_EQ(line, "privlog-d   977 root          3w  REG                  254,0      4096   10952948 " +
                      e.name + "\n");
  EXPECT_EQ(line.substr(9, 6), "   977");  // the pid as a reader of 9-14 gets it
  EXPECT_EQ(line.substr(sim::kLsofNameColumn - 1), " " + e.name + "\n");

  // Overlong fields are cut and a pid of more than 5 digits takes room from
  // the command, so the name never moves.
  e.user = "u0_a1234567890";
  e.size_off = "123456789012345";
  e.device = std::string(30, '9');
  for (pid_t pid : {1, 99999, 123456, 4194304}) {
    e.pid = pid;
    line = sim::lsof_line(e);
    EXPECT_EQ(line.substr(sim::kLsofNameColumn), e.name + "\n") << line;
    std::string digits = std::to_string(pid);
    EXPECT_EQ(line.substr(sim::kLsofPidEnd - digits.size(), digits.size() + 1), digits + " ")
        << line;
  }
  std::string header = sim::lsof_header();
  EXPECT_EQ(header.find("NAME"), sim::kLsofNameColumn);
  EXPECT_EQ(header.find("PID") + 3, sim::kLsofPidEnd);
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
  LsofLine fields = parse_lsof_line(line);
  EXPECT_EQ(fields.kind, LsofLineKind::kFile);
  EXPECT_EQ(fields.pidNumber, 31337);
  EXPECT_EQ(fields.name, e.name);

  line = sim::ls_long_line(S_IFDIR | 0771, "u0_a55", "u0_a55", 4096, 0, "cache");
  EXPECT_EQ(trim_owner_name(owner_field(line).view()), "u0_a55");
}

}  // namespace
