// Partition probes, capture-file finders and holders against the stand-in
// device tools: size replies end to end, in-use files, hostile and
// oversized names, and ending a real holder process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "probes/capture_files.h"
#include "probes/df_probe.h"
#include "probes/holders.h"
#include "support/case_name.h"
#include "support/device_tools.h"
#include "support/sandbox.h"
#include "unit/toybox_lsof_output.h"

using testing_support::CaseName;
using testing_support::df_line;
using testing_support::DeviceTools;
using testing_support::Holder;
using testing_support::lsof_header_line;
using testing_support::lsof_line;
using testing_support::lsof_line_text;
using testing_support::Sandbox;
using testing_support::ScopedRoot;

namespace {

using testing_support::operator<<;  // cases print as their names

const char kOps[] = "/data/data/com.kestronvel.loggerservice/log_ops.txt";
const char kResult[] = "/data/data/com.kestronvel.loggerservice/result.txt";
const std::string kDfHeader = "Filesystem               Size     Used     Free   Blksize\n";

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

struct SizeReply {
  const char* name;
  std::string df;
  int32_t ops;
  int32_t reply;
  std::string log;  // a line the probe writes; empty for none
};

class SizeReplies : public ::testing::TestWithParam<SizeReply> {};

TEST_P(SizeReplies, WriteTheSizeOrZeroIntoTheReply) {
  const SizeReply& c = GetParam();
  Sandbox dev;
  DeviceTools tools(dev);
  tools.set_df(c.df);
  dev.write_int(kResult, 77);
  dev.write_int(kOps, c.ops);
  dev.run();
  EXPECT_EQ(dev.read_int(kResult), c.reply);
  auto log = dev.log_messages();
  if (c.log.empty()) {
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const std::string& l) { return l.find("szBuf[28]") != l.npos; }),
              0);
  } else {
    EXPECT_TRUE(has_line(log, c.log)) << c.log;
  }
}

const std::string kDf = kDfHeader + df_line("/dev/block/dm-3", "3.9G", "1.0G", "2.9G") +
                        df_line("/logger", "1.5G", "1.2G", "300.0M") +
                        df_line("/data", "51.2G", "20.0G", "31.2G") +
                        df_line("/logger/extra", "9.0M", "1.0M", "8.0M");

INSTANTIATE_TEST_SUITE_P(
    Cases, SizeReplies,
    ::testing::Values(
        SizeReply{"free", kDf, 0x20, 300,
                  "getLoggerPartitionFreeSize ret=300.0, size=300, szBuf[28]=M\n"},
        SizeReply{"total", kDf, 0x40, 1536,
                  "getLoggerPartitionTotalSize ret=1.5, size=1536  szBuf[28]=G\n"},
        SizeReply{"four_digit_total", df_line("/logger", "1023.9M", "1.0M", "1022.9M"), 0x40,
                  1023, "getLoggerPartitionTotalSize ret=1023.9, size=1023  szBuf[28]=M\n"},
        // A failed reading is replied as 0, as the controller app expects.
        SizeReply{"terabytes", df_line("/logger", "1.5T", "1.0T", "0.5T"), 0x20, 524288,
                  "getLoggerPartitionFreeSize ret=0.5, size=524288, szBuf[28]=T\n"},
        SizeReply{"unknown_unit", df_line("/logger", "1.5X", "1.0X", "0.5X"), 0x20, 0,
                  "getLoggerPartitionFreeSize ret=0.5, size=0, szBuf[28]=X\n"},
        SizeReply{"no_partition", kDfHeader + df_line("/data", "1.0G", "0.5G", "0.5G"), 0x40, 0,
                  ""},
        SizeReply{"no_df_output", "", 0x20, 0, ""}),
    CaseName());

TEST(Probes, TellAFailedReadingFromZero) {
  Sandbox dev;
  DeviceTools tools(dev);
  ScopedRoot root(dev);
  EXPECT_EQ(probeLoggerPartitionFreeSize(), std::nullopt);
  EXPECT_EQ(getLoggerPartitionFreeSize(), 0);
  tools.set_df(df_line("/logger", "1.0G", "1.0G", "0.0M") + df_line("/data", "2.0G", "1.0G",
                                                                      "500.0K"));
  EXPECT_EQ(probeLoggerPartitionFreeSize(), 0);
  EXPECT_EQ(probeLoggerPartitionTotalSize(), 1024);
  EXPECT_EQ(probeDataPartitionFreeSize(), 0);
  EXPECT_TRUE(has_line(dev.log_messages(),
                       "getLoggerPartitionFreeSize ret=500.0, size=0, szBuf[28]=K\n"));
}

// One df run serves every size of a decision: the first line of each
// mount, one line serving both when it names both, each size logged from
// its line as it is asked for.
TEST(Probes, OneSnapshotReadsBothPartitions) {
  Sandbox dev;
  DeviceTools tools(dev);
  ScopedRoot root(dev);
  tools.set_df(kDf);
  DfSnapshot s = DfSnapshot::take();
  EXPECT_EQ(s.loggerTotal(), 1536);
  EXPECT_EQ(s.loggerFree(), 300);
  EXPECT_EQ(s.loggerUsedKiB(), int64_t{1258291});
  EXPECT_EQ(s.dataFree(), 31948);
  EXPECT_EQ(dev.log_messages(), (std::vector<std::string>{
                                    "getLoggerPartitionTotalSize ret=1.5, size=1536  szBuf[28]=G\n",
                                    "getLoggerPartitionFreeSize ret=300.0, size=300, szBuf[28]=M\n",
                                    "getLoggerPartitionFreeSize ret=31.2, size=31948, szBuf[28]=G\n",
                                }));

  tools.set_df(kDfHeader + df_line("/data/logger", "9.0M", "1.0M", "8.0M") + kDf);
  s = DfSnapshot::take();
  EXPECT_EQ(s.loggerFree(), 8);
  EXPECT_EQ(s.dataFree(), 8);

  tools.set_df("");
  s = DfSnapshot::take();
  EXPECT_EQ(s.loggerTotal(), std::nullopt);
  EXPECT_EQ(s.loggerUsedKiB(), std::nullopt);
  EXPECT_EQ(s.dataFree(), std::nullopt);
  EXPECT_EQ(dev.log_messages().size(), 5u);
}

// A sandbox with the device tools, the library pointed at it.
struct Device {
  Sandbox dev;
  DeviceTools tools{dev};
  ScopedRoot root{dev};
  std::vector<std::unique_ptr<Holder>> holders;

  void files(const std::vector<std::string>& names) {
    for (const auto& n : names) dev.write_file("/logger/" + n, n);
  }
  void hold(const std::string& name) {
    holders.push_back(std::make_unique<Holder>(dev.path("/logger/" + name)));
  }
  std::string oldest(const char* tag = "kernlog", int* rc = nullptr) {
    return find(findOldestFileName, tag, rc);
  }
  std::string newest(const char* tag = "kernlog", int* rc = nullptr) {
    return find(findNewestFileName, tag, rc);
  }
  std::string find(int (*finder)(char*, size_t, const char*, const char*), const char* tag,
                   int* rc) {
    char ret[255] = "unchanged";
    int r = finder(ret, sizeof(ret), "/logger/", tag);
    if (rc) *rc = r;
    return ret;
  }
};

struct HeldCase {
  const char* name;
  std::vector<std::string> held;
  std::string oldest, newest;
};

class Finders : public ::testing::TestWithParam<HeldCase> {};

TEST_P(Finders, OldestIsFreeAndNewestIsTheLastHeld) {
  Device d;
  d.files({"kernlog_1", "kernlog_2", "kernlog_3", "mainlog_1", "old_kernlog_a"});
  for (const auto& h : GetParam().held) d.hold(h);
  EXPECT_EQ(d.oldest(), GetParam().oldest);
  EXPECT_EQ(d.newest(), GetParam().newest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Finders,
    ::testing::Values(HeldCase{"none_held", {}, "kernlog_1", "old_kernlog_a"},
                      HeldCase{"second_held", {"kernlog_2"}, "kernlog_1", "kernlog_2"},
                      HeldCase{"first_held", {"kernlog_1"}, "kernlog_2", "kernlog_1"},
                      // A reader of an older file besides the writer.
                      HeldCase{"two_held", {"kernlog_1", "kernlog_3"}, "kernlog_2", "kernlog_3"},
                      // Containment: a held kernlog_10 makes kernlog_1 in use,
                      // and is the newest held itself.
                      HeldCase{"longer_name_held", {"kernlog_10"}, "kernlog_2", "kernlog_10"}),
    CaseName());

TEST(Finders, NothingFoundKeepsRetAndStillLogs) {
  Device d;
  d.files({"mainlog_1"});
  int rc = 0;
  EXPECT_EQ(d.oldest("kernlog", &rc), "unchanged");
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(d.newest("kernlog", &rc), "unchanged");
  EXPECT_EQ(rc, -1);
  d.hold("mainlog_1");
  EXPECT_EQ(d.newest("mainlog", &rc), "mainlog_1");
  EXPECT_EQ(rc, 1);
  auto log = d.dev.log_messages();
  EXPECT_TRUE(has_line(log, "findOldestFileName tag=kernlog, ret=unchanged\n    usingFileName=\n"));
  EXPECT_TRUE(has_line(
      log, "findNewestFileName tag=mainlog, ret=mainlog_1\n    usingFileName=/logger/mainlog_1\n"));
}

TEST(Finders, ThirteenthHeldFileAndNamesPastTheCutAreNotInUse) {
  Device d;
  std::string lsof = "COMMAND     PID\n";
  std::vector<std::string> names;
  for (int i = 1; i <= 13; ++i) {
    names.push_back("kernlog_" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    lsof += lsof_line(100 + i, "/logger/" + names.back());
    lsof += lsof_line(200 + i, "/logger/" + names.back());  // held twice, counted once
  }
  d.files(names);
  d.dev.tool_prints("lsof", lsof);
  EXPECT_EQ(d.oldest(), "kernlog_13");

  // Name fields end at 40 characters: the blank before the name,
  // "/logger/" and 31 more.
  std::string longName = "kernlog_" + std::string(30, 'x');
  d.dev.remove_all("/logger");
  d.dev.make_dir("/logger");
  d.files({longName});
  d.dev.tool_prints("lsof", lsof_line(5, "/logger/" + longName));
  EXPECT_EQ(d.oldest(), longName);
}

TEST(Finders, OddListingLinesAreNeverNames) {
  Device d;
  std::string longLine = "kernlog_" + std::string(300, 'k') + "\n";
  d.files({"kernlog_ok", "kernlog_2", "kernlog_much_too_long"});
  d.dev.tool_prints("ls", ".\n..\nkernlog/x\n" + longLine + "kernlog_ok\nkernlog_cut");
  EXPECT_EQ(d.oldest(), "kernlog_ok");
  EXPECT_EQ(d.newest(), "kernlog_ok");
  // A last line without its newline is no name, but it was not too long;
  // nor is one that fills the buffer exactly, with its newline or without.
  d.dev.tool_prints("ls", std::string(254, 'k') + "\nkernlog_ok\n" + std::string(254, 'k'));
  EXPECT_EQ(d.newest(), "kernlog_ok");
  auto log = d.dev.log_messages();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.rfind("listing line skipped", 0) == 0; }),
            2);
  EXPECT_TRUE(has_line(log, "listing line skipped, longer than 254: " + longLine.substr(0, 254) + "\n"));

  // An entry too long for the caller's buffer is skipped, not cut.
  d.dev.tool_prints("ls", "kernlog_much_too_long\nkernlog_2\n");
  char ret[12] = "unchanged";
  EXPECT_EQ(findOldestFileName(ret, sizeof(ret), "/logger/", "kernlog"), 1);
  EXPECT_STREQ(ret, "kernlog_2");
  d.dev.tool_prints("ls", "kernlog_much_too_long\n");
  strcpy(ret, "unchanged");
  EXPECT_EQ(findNewestFileName(ret, sizeof(ret), "/logger/", "kernlog"), -1);
  EXPECT_STREQ(ret, "unchanged");
}

// Entries that could never be reclaimed are passed over by both finders:
// a directory, a FIFO, links, a name too long for its path on the partition
// and one whose archive copy path in the log copy app's directory (41
// characters before it) would not fit.
TEST(Finders, OnlyRegularFilesWhosePathsFitAreTaken) {
  Device d;
  d.dev.make_dir("/logger/kernlog_1");
  d.dev.write_file("/logger/kernlog_1/x", "x");
  ASSERT_EQ(mkfifo(d.dev.path("/logger/kernlog_2").c_str(), 0666), 0);
  d.dev.write_file("/data/elsewhere", "x");
  d.dev.symlink(d.dev.path("/data/elsewhere"), "/logger/kernlog_3");
  d.dev.symlink(d.dev.path("/data/nowhere"), "/logger/kernlog_4");
  std::string fits = "kernlog_6" + std::string(213 - 9, 'a');
  std::string too_long = "kernlog_7" + std::string(214 - 9, 'a');
  std::string source_too_long = "kernlog_0" + std::string(240, 'a');
  d.files({"kernlog_5", fits, too_long, source_too_long});
  d.dev.make_dir("/logger/kernlog_8");

  EXPECT_EQ(d.oldest(), "kernlog_5");
  EXPECT_EQ(d.newest(), fits);
  char ret[255] = "unchanged";
  EXPECT_EQ(findOldestFileName(ret, sizeof(ret), "/logger/", "kernlog", 1), 1);
  EXPECT_EQ(ret, fits);
  EXPECT_EQ(findOldestFileName(ret, sizeof(ret), "/logger/", "kernlog", 2), -1);
  auto log = d.dev.log_messages();
  for (const char* n : {"kernlog_1", "kernlog_2", "kernlog_3", "kernlog_4", "kernlog_8"})
    EXPECT_TRUE(has_line(log, "entry skipped, not a regular file: /logger/" + std::string(n) + "\n"))
        << n;
  for (const std::string& n : {too_long, source_too_long})
    EXPECT_TRUE(has_line(log, "entry skipped, path too long: " + n + "\n"));
}

// The newest is searched for from the end of the listing: entries older
// than the newest usable one are looked at only when they are held, so a
// partition's old files are not stat'ed through on every search (each
// entry looked at and passed over says so in the log).
TEST(Finders, NewestLooksOnlyAtEntriesThatCanChangeItsAnswer) {
  Device d;
  for (int i = 0; i < 20; ++i) d.dev.make_dir("/logger/kernlog_0" + std::to_string(i));
  d.dev.make_dir("/logger/kernlog_9");
  d.files({"kernlog_00x", "kernlog_5"});
  auto skipped = [&d] {
    auto log = d.dev.log_messages();
    return std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("entry skipped", 0) == 0; });
  };
  EXPECT_EQ(d.newest(), "kernlog_5");
  EXPECT_EQ(skipped(), 1);  // kernlog_9, the one entry after it
  d.hold("kernlog_00x");
  EXPECT_EQ(d.newest(), "kernlog_00x");
  EXPECT_EQ(skipped(), 2);
}

TEST(Holders, HostileNamesAreMatchedLiterallyAndRunNothing) {
  Device d;
  for (const char* tool : {"touch", "reboot"}) {
    d.dev.tool(tool, std::string("/usr/bin/touch \"$PRIVLOG_ROOT/dev/ran-") + tool + "\"");
  }
  const std::vector<std::string> names = {"kernlog_$(touch x)", "kernlog_;reboot",
                                          "kernlog_'q'", "kernlog_-e"};
  d.files(names);
  d.hold(names[0]);
  d.hold(names[1]);
  EXPECT_EQ(get_pid_by_file_name(("/logger/" + names[0]).c_str()), d.holders[0]->pid());
  EXPECT_EQ(get_pid_by_file_name(("/logger/" + names[1]).c_str()), d.holders[1]->pid());
  EXPECT_EQ(get_pid_by_file_name(("/logger/" + names[2]).c_str()), -1);
  EXPECT_EQ(get_pid_by_file_name("-e"), -1);  // not an option to grep
  EXPECT_EQ(d.oldest(), "kernlog_'q'");
  EXPECT_EQ(d.newest(), names[1]);  // the last held: ';' sorts after the dollar
  EXPECT_FALSE(d.dev.exists("/dev/ran-touch"));
  EXPECT_FALSE(d.dev.exists("/dev/ran-reboot"));
}

TEST(Holders, PidLookupReadsTheFirstLine) {
  Device d;
  d.dev.tool_prints("lsof", lsof_header_line() + lsof_line(977, "/logger/kernlog_10") +
                                lsof_line(978, "/logger/kernlog_1"));
  EXPECT_EQ(get_pid_by_file_name("/logger/kernlog_1"), 977);
  d.dev.tool_prints("lsof", lsof_header_line() + lsof_line_text("      ", "/logger/kernlog_1"));
  EXPECT_EQ(get_pid_by_file_name("/logger/kernlog_1"), 0);
  kill_file_holder("/logger/kernlog_1");  // no number: nobody is signalled
  auto log = d.dev.log_messages();
  // ret= shows the pid field as read, also from a line whose fields do not parse.
  EXPECT_TRUE(has_line(log, "get_pid_by_file_name fileName=/logger/kernlog_1,  ret=977, pid=977\n"));
  EXPECT_TRUE(has_line(log, "get_pid_by_file_name fileName=/logger/kernlog_1,  ret=root, pid=0\n"));
  // A path no lsof line can show whole is reported held, never free.
  EXPECT_EQ(get_pid_by_file_name(("/logger/" + std::string(300, 'k')).c_str()), 0);
  EXPECT_EQ(get_pid_by_file_name("/logger/kernlog_1\nx"), 0);
}

// An lsof that did not run cleanly proves nothing: the file nobody holds
// must still count as held (0), or a file being written would be deleted
// on its word.  A healthy run of the same kind gives -1.
struct LsofRun {
  const char* name;
  std::string body;  // the lsof tool's script; empty: no lsof at all
  int pid;
};

class LsofRuns : public ::testing::TestWithParam<LsofRun> {};

TEST_P(LsofRuns, OnlyACleanRunCanSayNobodyHoldsTheFile) {
  const LsofRun& c = GetParam();
  Device d;
  d.files({"kernlog_1"});
  if (c.body.empty()) {
    d.dev.remove_all("/system/bin/lsof");
  } else {
    d.dev.tool("lsof", c.body);
  }
  EXPECT_EQ(get_pid_by_file_name("/logger/kernlog_1"), c.pid);
}

void PrintTo(const LsofRun& c, std::ostream* os) { *os << c.name; }

std::string prints(const std::string& text) { return "/usr/bin/printf '%s' '" + text + "'\n"; }

INSTANTIATE_TEST_SUITE_P(
    Cases, LsofRuns,
    ::testing::Values(
        LsofRun{"healthy_header_only", prints(lsof_header_line()), -1},
        LsofRun{"healthy_other_file", prints(lsof_header_line() + lsof_line(5, "/logger/mainlog_1")), -1},
        LsofRun{"healthy_held", prints(lsof_header_line() + lsof_line(5, "/logger/kernlog_1")), 5},
        LsofRun{"missing", "", 0},
        LsofRun{"silent", "exit 0", 0},
        LsofRun{"exit_status_1", prints(lsof_header_line()) + "exit 1", 0},
        LsofRun{"killed", prints(lsof_header_line()) + "kill -9 $$", 0},
        LsofRun{"no_header", prints(lsof_line(5, "/logger/mainlog_1")), 0},
        LsofRun{"header_not_first", prints(lsof_line(5, "/logger/mainlog_1") + lsof_header_line()), 0},
        // A line longer than any lsof prints cannot be matched whole.
        LsofRun{"overlong_line", prints(lsof_header_line() + std::string(20000, 'x') + "\n"), 0}),
    CaseName());

TEST(Holders, KillEndsTheProcessHoldingTheFile) {
  Device d;
  setenv("PRIVLOG_TIME_SCALE", "0.01", 1);
  d.hold("kernlog_1");
  pid_t pid = d.holders[0]->pid();
  kill_file_holder("/logger/kernlog_1");
  EXPECT_TRUE(testing_support::process_gone(pid));
  // Nobody holds it now: no wait.  A pause would last a minute at this
  // scale, far beyond what any load makes of one lsof run.
  setenv("PRIVLOG_TIME_SCALE", "60", 1);
  auto start = std::chrono::steady_clock::now();
  kill_file_holder("/logger/kernlog_1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  unsetenv("PRIVLOG_TIME_SCALE");
}

// A pid read from a line is signalled only when that process's own
// descriptors hold the file: a misread pid ends nobody, the writer still
// ends, also in the device's wide layout.
TEST(Holders, KillSignalsOnlyAProcessHoldingTheFile) {
  Device d;
  setenv("PRIVLOG_TIME_SCALE", "0.01", 1);
  d.hold("other");
  pid_t other = d.holders[0]->pid();
  d.dev.tool_prints("lsof", lsof_header_line() + lsof_line(other, "/logger/kernlog_1"));
  kill_file_holder("/logger/kernlog_1");
  EXPECT_TRUE(d.holders[0]->alive());
  EXPECT_TRUE(has_line(d.dev.log_messages(), "kill_file_holder skipped, pid " +
                                                 std::to_string(other) +
                                                 " does not hold /logger/kernlog_1\n"));
  DeviceTools tools(d.dev);
  tools.set_lsof(testing_support::LsofLayout::kDevice);
  d.hold("kernlog_1");
  kill_file_holder("/logger/kernlog_1");
  EXPECT_TRUE(testing_support::process_gone(d.holders[1]->pid()));
  EXPECT_TRUE(d.holders[0]->alive());
  unsetenv("PRIVLOG_TIME_SCALE");
}

// The finders and the lookup over lines the device's lsof printed: wide
// commands and pids, a name with blanks, a process lsof may not read.
TEST(Finders, ReadTheDeviceLsofsLines) {
  Device d;
  d.files({"20261221-084500_kernlog", "20261221-084500_mainlog",
           "20261221-084501_main log with blanks", "20261221-084502_private_mainlog",
           "20261221-090000_kernlog", "20261221-090000_mainlog"});
  for (const char* output : {toybox_lsof::kAsRoot, toybox_lsof::kAsOtherUser}) {
    d.dev.tool_prints("lsof", output);
    // The newest held file of each tag, not the last one.
    EXPECT_EQ(d.newest("kernlog"), "20261221-084500_kernlog");
    EXPECT_EQ(d.newest("mainlog"), "20261221-084502_private_mainlog");
    EXPECT_EQ(d.oldest("mainlog"), "20261221-090000_mainlog");
    EXPECT_EQ(get_pid_by_file_name("/logger/20261221-084502_private_mainlog"), 31001);
    EXPECT_EQ(get_pid_by_file_name("/logger/20261221-084500_mainlog"), 123456);
    EXPECT_EQ(get_pid_by_file_name("/logger/20261221-084501_main log with blanks"), 1234567);
    EXPECT_EQ(get_pid_by_file_name("/logger/20261221-090000_kernlog"), -1);
  }
  auto log = d.dev.log_messages();
  EXPECT_TRUE(has_line(log, "get_pid_by_file_name fileName=/logger/20261221-084500_mainlog,  "
                            "ret=123456, pid=123456\n"));
}

// Only a regular file has a size, a link to one is followed.  (A FIFO is
// among the monitor's cases, where a blocked reading cannot hang the suite.)
TEST(FileSize, BytesOfARegularFileElseZero) {
  Device d;
  d.dev.write_file("/logger/kernlog_1", std::string(12345, 'x'));
  d.dev.symlink(d.dev.path("/logger/kernlog_1"), "/logger/kernlog_link");
  d.dev.make_dir("/logger/kernlog_dir");
  const std::pair<const char*, int64_t> cases[] = {
      {"/logger/kernlog_1", 12345}, {"/logger/kernlog_link", 12345}, {"/logger/none", 0},
      {"/logger/kernlog_dir", 0}};
  for (const auto& [path, size] : cases) EXPECT_EQ(get_file_size(path), size) << path;
}

}  // namespace
