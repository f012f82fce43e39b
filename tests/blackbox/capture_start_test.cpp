// Black-box runs of the start of capture: the free-space loop before the
// services are started, the archive copies for the log copy app, and what
// an unreadable free size does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <memory>

#include "support/capture_device.h"
#include "support/case_name.h"
#include "support/df_sequence.h"
#include "support/long_test.h"

using testing_support::CaptureDevice;
using testing_support::CaseName;
using testing_support::count_line;
using testing_support::count_prefix;
using testing_support::data_df;
using testing_support::DfSequence;
using testing_support::Holder;
using testing_support::kStartWrites;
using testing_support::logger_df;

namespace {

using testing_support::operator<<;  // cases print as their names

const char kCopyDir[] = "/data/data/com.kestronvel.logcopyservice";

// Makes a file immutable while it lives, so not even root removes it.
class Immutable {
 public:
  explicit Immutable(const std::string& host_path) : path_(host_path) { set(FS_IMMUTABLE_FL); }
  ~Immutable() { set(0); }

 private:
  void set(int flags) {
    int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path_;
    int old = 0;
    EXPECT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &old), 0);
    int now = (old & ~FS_IMMUTABLE_FL) | flags;
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &now), 0) << "chattr +i needs a file system that has it";
    close(fd);
  }
  std::string path_;
};

// The services were started, right after save_log_state=1.
void expect_started(const testing_support::Sandbox& dev) {
  auto writes = dev.property_log();
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(writes.begin() + 1, writes.begin() + 3), kStartWrites);
}

// Two files of each tag to reclaim, the newest of each held by a service.
struct Partition {
  CaptureDevice d;
  std::unique_ptr<Holder> kern, main;
  Partition() {
    d.capture_file("kernlog_1", 0, "k1");
    d.capture_file("kernlog_2", 0, "k2");
    d.capture_file("mainlog_1", 0, "m1");
    kern = std::make_unique<Holder>(d.dev.path("/logger/kernlog_3"));
    main = std::make_unique<Holder>(d.dev.path("/logger/mainlog_3"));
  }
  std::vector<std::string> start_lines() const {
    std::vector<std::string> out;
    for (const auto& l : d.dev.log_messages()) {
      if (l.rfind("start_save_log_to_private_service", 0) == 0 ||
          l.rfind("freeLoggerPartitionSpace", 0) == 0)
        out.push_back(l);
    }
    return out;
  }
  // The same up to the start's last reading, without the monitor's.
  std::vector<std::string> start_loop_lines() const {
    std::vector<std::string> out = start_lines();
    while (!out.empty() && out.back().rfind("start_save_log_to_private_service freeSize=", 0) != 0)
      out.pop_back();
    return out;
  }
};

// Pass 1 reclaims kernlog_1 and mainlog_1, pass 2 kernlog_2, pass 3 finds
// nothing and capture starts.  Only a /data above 100 MB gets a copy, and
// one df run serves a pass: its first copy takes /data from 101 MB to just
// below it, so the pass's second file gets none.
TEST(StartLoop, ReclaimsPassByPassWithArchiveCopiesAbove100MB) {
  Partition p;
  std::vector<int> data_free{101, 101, 0};
  std::vector<std::string> texts;
  for (int f : data_free) texts.push_back(logger_df(100, 3) + data_df(f));
  DfSequence df(p.d.dev, texts);

  p.d.tools.count_runs("lsof");

  EXPECT_EQ(p.d.boot().status, 1);
  EXPECT_EQ(p.start_lines(), (std::vector<std::string>{
                                 "start_save_log_to_private_service",
                                 "start_save_log_to_private_service freeSize=3",
                                 "freeLoggerPartitionSpace name=/logger/kernlog_1\n",
                                 "freeLoggerPartitionSpace name=/logger/mainlog_1\n",
                                 "start_save_log_to_private_service freeSize=3",
                                 "freeLoggerPartitionSpace name=/logger/kernlog_2\n",
                                 "start_save_log_to_private_service freeSize=3",
                             }));
  for (const char* gone : {"kernlog_1", "kernlog_2", "mainlog_1"}) {
    EXPECT_FALSE(p.d.dev.exists(std::string("/logger/") + gone)) << gone;
  }
  EXPECT_TRUE(p.d.dev.exists("/logger/kernlog_3"));
  EXPECT_TRUE(p.d.dev.exists("/logger/mainlog_3"));
  EXPECT_EQ(p.d.dev.read_file(std::string(kCopyDir) + "/kernlog_1"), "k1");
  EXPECT_EQ(p.d.dev.read_file(std::string(kCopyDir) + "/kernlog_2"), "k2");
  EXPECT_FALSE(p.d.dev.exists(std::string(kCopyDir) + "/mainlog_1"));
  expect_started(p.d.dev);
  // Each /data size a copy was weighed on is logged from its pass's reading.
  EXPECT_EQ(count_line(p.d.dev.log_messages(),
                       "getLoggerPartitionFreeSize ret=101.0, size=101, szBuf[28]=M\n"),
            3);
  // One reading a pass, the last serving the monitor's total, then one
  // poll (exit 5).
  EXPECT_EQ(df.calls(), 4);
  // One lsof a pass (three), one for the monitor's setup, one for its
  // poll's pass, one for each of the two kills.
  EXPECT_EQ(p.d.tools.runs("lsof"), 7u);
}

TEST(StartLoop, WithoutTheLogCopyDirRemovesWithoutMeasuringData) {
  Partition p;
  p.d.dev.remove_all(kCopyDir);
  DfSequence df(p.d.dev, {logger_df(100, 3)});

  EXPECT_EQ(p.d.boot().status, 1);
  EXPECT_EQ(count_prefix(p.start_lines(), "start_save_log_to_private_service freeSize=3"), 3);
  for (const char* gone : {"kernlog_1", "kernlog_2", "mainlog_1"}) {
    EXPECT_FALSE(p.d.dev.exists(std::string("/logger/") + gone)) << gone;
  }
  EXPECT_FALSE(p.d.dev.exists(kCopyDir));
  // Three start readings, the last serving the monitor's total, then one
  // poll (exit 5).
  EXPECT_EQ(df.calls(), 4);
}

// One listing serves a pass's search of both tags, and a file the pass
// removed is not offered to the next tag, as a fresh listing would not
// show it: a name holding both tags is the oldest of each here.
TEST(StartLoop, OnePassListsThePartitionOnce) {
  CaptureDevice d;
  d.dev.remove_all(kCopyDir);
  for (const char* n : {"kernlog_0_mainlog", "kernlog_1", "mainlog_1"}) d.capture_file(n);
  DfSequence df(d.dev, {logger_df(100, 3), logger_df(100, 50)});
  d.tools.count_runs("ls");

  EXPECT_EQ(d.boot().status, 1);
  auto log = d.dev.log_messages();
  EXPECT_EQ(count_line(log, "freeLoggerPartitionSpace name=/logger/kernlog_0_mainlog\n"), 1);
  EXPECT_EQ(count_line(log, "freeLoggerPartitionSpace name=/logger/mainlog_1\n"), 1);
  EXPECT_EQ(count_prefix(log, "entry skipped"), 0);
  EXPECT_TRUE(d.dev.exists("/logger/kernlog_1"));
  // The pass's listing and the monitor setup's (no copy dir: no ls -al).
  EXPECT_EQ(d.tools.runs("ls"), 2u);
}

// Something refills the partition with empty capture files as fast as
// they go: a pass that removed only empty files made no room, so the loop
// ends there and capture starts.
TEST(StartLoop, PassThatRemovesOnlyEmptyFilesEndsIt) {
  CaptureDevice d;
  d.dev.remove_all(kCopyDir);
  for (const char* n : {"kernlog_1", "kernlog_2", "mainlog_1", "mainlog_2"}) d.capture_file(n);
  DfSequence df(d.dev, {logger_df(100, 3)});

  EXPECT_EQ(d.boot().status, 1);
  auto log = d.dev.log_messages();
  EXPECT_EQ(count_prefix(log, "start_save_log_to_private_service freeSize=3"), 2);
  EXPECT_EQ(count_line(log, "freeLoggerPartitionSpace name=/logger/kernlog_1\n"), 1);
  EXPECT_EQ(count_line(log, "freeLoggerPartitionSpace name=/logger/mainlog_1\n"), 1);
  expect_started(d.dev);
}

// Files that each make a little room, but never enough: the loop still
// ends after its bounded number of reclamations.
TEST(StartLoop, EndsAfterBoundedPasses) {
  testing_support::long_test_starts("a boot whose start reclaims pass after pass, never making enough room");
  CaptureDevice d;
  d.dev.remove_all(kCopyDir);
  for (int i = 0; i < 80; ++i) {
    std::string n = std::to_string(100 + i);
    d.capture_file("kernlog_" + n, 0, "k");
    d.capture_file("mainlog_" + n, 0, "m");
  }
  DfSequence df(d.dev, {logger_df(100, 3)});

  EXPECT_EQ(d.boot().status, 1);
  auto log = d.dev.log_messages();
  EXPECT_EQ(count_prefix(log, "start_save_log_to_private_service freeSize=3"), 65);
  EXPECT_EQ(count_prefix(log, "freeLoggerPartitionSpace name=/logger/kernlog_"), 64);
  EXPECT_TRUE(d.dev.exists("/logger/kernlog_164"));
  EXPECT_FALSE(d.dev.exists("/logger/kernlog_163"));
}

// The oldest file cannot be removed (immutable): the next one of its tag
// goes in the same call, so the start still makes its room.
TEST(StartLoop, UnremovableOldestGivesWayToTheNext) {
  Partition p;
  p.d.dev.remove_all(kCopyDir);
  Immutable stuck(p.d.dev.path("/logger/kernlog_1"));
  DfSequence df(p.d.dev, {logger_df(100, 3), logger_df(100, 6), logger_df(100, 3)});

  EXPECT_EQ(p.d.boot().status, 1);
  EXPECT_EQ(p.start_loop_lines(), (std::vector<std::string>{
                                 "start_save_log_to_private_service",
                                 "start_save_log_to_private_service freeSize=3",
                                 "freeLoggerPartitionSpace name=/logger/kernlog_1\n",
                                 "freeLoggerPartitionSpace not removed: /logger/kernlog_1: Operation not permitted\n",
                                 "freeLoggerPartitionSpace name=/logger/kernlog_2\n",
                                 "freeLoggerPartitionSpace name=/logger/mainlog_1\n",
                                 "start_save_log_to_private_service freeSize=6",
                             }));
  EXPECT_TRUE(p.d.dev.exists("/logger/kernlog_1"));
  EXPECT_FALSE(p.d.dev.exists("/logger/kernlog_2"));
  // The monitor's reclamation tries it once per call and, with only held
  // files behind it, ends capture instead of repeating on it.
  EXPECT_EQ(p.start_lines().back(), "freeLoggerPartitionSpace not removed: /logger/kernlog_1: Operation not permitted\n");
  EXPECT_EQ(p.d.dev.property_log().back(), "save_log_state=0");
  EXPECT_FALSE(p.d.dev.exists("/logger/mainlog_1"));
}

struct FreeCase {
  const char* name;
  std::string df;
  std::string free_line;
  int readings;
  bool kept;
};

class StartFree : public ::testing::TestWithParam<FreeCase> {};

// Nobody holds the files, so the monitor ends at once (exit 3 or 1).
TEST_P(StartFree, ReclaimsOnlyOnAReadingOf5MBOrLess) {
  const FreeCase& c = GetParam();
  CaptureDevice d;
  d.capture_file("kernlog_1");
  d.capture_file("mainlog_1");
  d.tools.set_df(c.df);

  EXPECT_EQ(d.boot().status, 1);
  auto log = d.dev.log_messages();
  EXPECT_EQ(count_line(log, c.free_line), c.readings);
  EXPECT_EQ(count_prefix(log, "start_save_log_to_private_service freeSize="), c.readings);
  EXPECT_EQ(d.dev.exists("/logger/kernlog_1"), c.kept);
  EXPECT_EQ(d.dev.exists("/logger/mainlog_1"), c.kept);
  expect_started(d.dev);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, StartFree,
    ::testing::Values(
        FreeCase{"unreadable", "", "start_save_log_to_private_service freeSize=-1", 1, true},
        FreeCase{"six_mb", logger_df(100, 6), "start_save_log_to_private_service freeSize=6", 1,
                 true},
        FreeCase{"five_mb", logger_df(100, 5) + data_df(0),
                 "start_save_log_to_private_service freeSize=5", 2, false}),
    CaseName());

}  // namespace
