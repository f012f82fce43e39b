// Black-box runs of the size monitor: its setup exits, rotation at the size
// limit, the files it follows after a rotation, reclamation, the ends that
// kill the capture processes, failed readings, and sizes beyond 32 bits.
// df answers from a sequence, and the capture files are held by real
// processes.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/capture_device.h"
#include "support/case_name.h"
#include "support/device_lines.h"
#include "support/df_sequence.h"

using testing_support::CaptureDevice;
using testing_support::CaseName;
using testing_support::count_line;
using testing_support::count_prefix;
using testing_support::data_df;
using testing_support::df_line;
using testing_support::DfSequence;
using testing_support::Holder;
using testing_support::kStartWrites;
using testing_support::logger_df;
using testing_support::LsofLayout;
using testing_support::wait_gone;

namespace {

using testing_support::operator<<;  // cases print as their names

const char kKillLine[] = "startMonitor exit , size is over than 5M, and kill logcat service";

// The end of capture: its line, then the holder lookups of the kills,
// kernel file first.
void expect_killed_in_order(const std::vector<std::string>& log) {
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], kKillLine);
  EXPECT_EQ(log[log.size() - 2].rfind("get_pid_by_file_name fileName=/logger/kernlog_1,", 0), 0u);
  EXPECT_EQ(log[log.size() - 1].rfind("get_pid_by_file_name fileName=/logger/mainlog_1,", 0), 0u);
}
const std::vector<std::string> kRotationWrites{"ctl.stop=logger_kernel", "ctl.stop=logger_android",
                                               "save_log_state=0", "ctl.start=logger_kernel",
                                               "ctl.start=logger_android"};

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const std::vector<std::string> kOn{"save_log_state=1"};
const std::vector<std::string> kOff{"save_log_state=0"};
// Ending capture: besides the kills, init is asked to stop both services.
const std::vector<std::string> kEnd{"ctl.stop=logger_kernel", "ctl.stop=logger_android",
                                    "save_log_state=0"};

struct SetupCase {
  const char* name;
  std::vector<std::string> held, unheld;
  std::string last_line;
};

class MonitorSetup : public ::testing::TestWithParam<SetupCase> {};

// Exits 1 to 3 stop nothing and kill nobody; only the property goes to 0.
TEST_P(MonitorSetup, EndsWithoutTouchingTheServices) {
  const SetupCase& c = GetParam();
  CaptureDevice d;
  d.tools.set_df(logger_df(100, 50));
  std::vector<std::unique_ptr<Holder>> holders;
  for (const auto& n : c.held) holders.push_back(std::make_unique<Holder>(d.dev.path("/logger/" + n)));
  for (const auto& n : c.unheld) d.capture_file(n);

  EXPECT_EQ(d.boot().status, 1);
  EXPECT_EQ(d.dev.property_log(), concat({kOn, kStartWrites, kOff}));
  EXPECT_EQ(d.dev.property("save_log_state"), "0");
  auto log = d.dev.log_messages();
  EXPECT_EQ(log.back(), c.last_line);
  for (auto& h : holders) EXPECT_TRUE(h->alive());
}

INSTANTIATE_TEST_SUITE_P(
    Exits, MonitorSetup,
    ::testing::Values(
        SetupCase{"no_kernlog", {"mainlog_1"}, {}, "startMonitor exit , can not find the kernlog file"},
        SetupCase{"no_mainlog", {"kernlog_1"}, {}, "startMonitor exit , can not find the mainlog file"},
        SetupCase{"kernlog_unheld", {"mainlog_1"}, {"kernlog_1"},
                  "startMonitor logger service not start, exit!!"},
        SetupCase{"mainlog_unheld", {"kernlog_1"}, {"mainlog_1"},
                  "startMonitor logger service not start, exit!!"}),
    CaseName());

TEST(MonitorSetup, NamesTheCurrentFilesBeforeTheHolderTest) {
  CaptureDevice d;
  d.tools.set_df(logger_df(100, 50));
  // The walk stops at the held file; a long name fits the path buffers.
  std::string kern = "kernlog_" + std::string(200, 'k');
  d.capture_file("kernlog_0");
  Holder k(d.dev.path("/logger/" + kern));
  d.capture_file("mainlog_1");
  d.boot();
  auto log = d.dev.log_messages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "startMonitor kernelFileName=/logger/" + kern +
                                     ", mainFileName=/logger/mainlog_1,\n");
  EXPECT_EQ(log.back(), "startMonitor logger service not start, exit!!");
}

struct Fixture {
  CaptureDevice d;
  std::unique_ptr<Holder> kern, main;
  // Two held capture files of the given sizes.
  Fixture(long long kern_size, long long main_size) {
    d.capture_file("kernlog_1", kern_size);
    d.capture_file("mainlog_1", main_size);
    kern = std::make_unique<Holder>(d.dev.path("/logger/kernlog_1"));
    main = std::make_unique<Holder>(d.dev.path("/logger/mainlog_1"));
  }
  bool killed() { return wait_gone(kern->pid()) && wait_gone(main->pid()); }
};

const long long MB = 1 << 20;

struct RotationCase {
  const char* name;
  int free_after_rotation;
  int reclaim_lookups;  // findOldestFileName lines: 0 for exit 4
  // The device's layout: the test binary's command (15 characters) widens
  // the command column, and the pid is still the writer's.
  LsofLayout lsof = LsofLayout::kColumns;
};

class AfterRotation : public ::testing::TestWithParam<RotationCase> {};

// Total 10 MB: the limit is 4 MB, which the two files reach exactly.
TEST_P(AfterRotation, EndsCaptureAndKillsTheHolders) {
  const RotationCase& c = GetParam();
  Fixture f(3 * MB, 1 * MB);
  f.d.tools.set_lsof(c.lsof);
  std::string roomy = logger_df(10, 50);
  // start (its total the monitor's), poll, the rotation's start, the
  // poll's second reading
  DfSequence df(f.d.dev, {roomy, roomy, roomy, logger_df(10, c.free_after_rotation)});

  EXPECT_EQ(f.d.boot().status, 1);
  EXPECT_EQ(f.d.dev.property_log(), concat({kOn, kStartWrites, kRotationWrites, kEnd}));
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, "totalSize=4194304, size=4194304\n"), 1);
  EXPECT_EQ(count_prefix(log, "startMonitor size="), 0);
  EXPECT_EQ(count_prefix(log, "findOldestFileName tag="), c.reclaim_lookups);
  expect_killed_in_order(log);
  EXPECT_EQ(df.calls(), 4);
  EXPECT_TRUE(f.killed());
}

INSTANTIATE_TEST_SUITE_P(Free, AfterRotation,
                         ::testing::Values(RotationCase{"one_mb_exit_4", 1, 0},
                                           // 2 MB goes on to reclaim, which finds nothing.
                                           RotationCase{"two_mb_exit_5", 2, 2},
                                           RotationCase{"device_lsof", 1, 0, LsofLayout::kDevice}),
                         CaseName());

// What init does at a rotation, played from within the df run of the
// rotation's start: the old capture processes end and new ones start, each
// holding a new file.  Processes it starts are ended with it.
class RotatingInit {
 public:
  explicit RotatingInit(const testing_support::Sandbox& dev) : dev_(dev) {}
  ~RotatingInit() {
    for (pid_t pid : started()) kill(pid, SIGKILL);
  }

  // A new capture file of |size| bytes held by a new process.
  void start(const std::string& name, long long size) {
    std::string f = "\"$PRIVLOG_ROOT/logger/" + name + "\"";
    script_ += ": >> " + f + "; /usr/bin/truncate -s " + std::to_string(size) + " " + f + "\n";
    script_ += "( exec 3>>" + f + "; exec /bin/sleep 300 ) </dev/null >/dev/null 2>&1 &\n";
    script_ += "echo $! >> \"$PRIVLOG_ROOT" + std::string(kStarted) + "\"\n";
  }
  void stop(pid_t pid) { script_ += "kill -KILL " + std::to_string(pid) + "\n"; }
  // Anything else that happens to the partition meanwhile.
  void also(const std::string& sh) { script_ += sh + "\n"; }
  const std::string& script() const { return script_; }

  // Whether every process it started has ended (a zombie has, as no file
  // is open in it any more).
  bool all_ended() const {
    for (pid_t pid : started()) {
      if (!wait_gone_or_zombie(pid)) return false;
    }
    return !started().empty();
  }

 private:
  static constexpr char kStarted[] = "/dev/init-started";
  std::vector<pid_t> started() const {
    std::vector<pid_t> out;
    std::ifstream in(dev_.path(kStarted));
    pid_t pid;
    while (in >> pid) out.push_back(pid);
    return out;
  }
  static bool wait_gone_or_zombie(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
      size_t close = text.rfind(')');
      if (!stat || close == std::string::npos || text.compare(close + 1, 3, " Z ") == 0) return true;
      usleep(10000);
    }
    return false;
  }
  const testing_support::Sandbox& dev_;
  std::string script_;
};

std::string df_with_data(int total_mb, int free_mb) { return logger_df(total_mb, free_mb) + data_df(50); }

struct FollowCase {
  const char* name;
  int free_after_rotation;  // 1: exit 4 right after it; 3: reclamation
  // At the rotation: the new kernlog_2, and the new mainlog_2 or, when
  // false, a FIFO planted under that name or no main file at all.
  bool main_held;
  const char* main_change;  // sh run at the rotation besides
  std::string pair_line, size_line;
};

class FollowsCapture : public ::testing::TestWithParam<FollowCase> {};

// Total 10 MB, limit 4 MB: the first files reach it and rotate.  From the
// poll after the rotation the monitor measures the new files, and the end
// of capture ends their holders.
TEST_P(FollowsCapture, MeasuresAndEndsTheFilesWrittenAfterARotation) {
  const FollowCase& c = GetParam();
  Fixture f(3 * MB, 1 * MB);
  std::string roomy = df_with_data(10, 50);
  // start, total, poll 1, the rotation's start, after it; then a roomy
  // poll and low free from there on.
  DfSequence df(f.d.dev, {roomy, roomy, roomy, roomy, df_with_data(10, c.free_after_rotation), roomy,
                          df_with_data(10, 3)});
  RotatingInit init(f.d.dev);
  init.stop(f.kern->pid());
  init.stop(f.main->pid());
  init.start("kernlog_2", 2 * MB);
  if (c.main_held) init.start("mainlog_2", MB + 5);
  init.also(c.main_change);
  df.on_call(3, init.script());

  EXPECT_EQ(f.d.boot().status, 1);
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, c.pair_line), 1);
  // The setup line once per monitor start, the rotation's pair its own.
  EXPECT_EQ(count_prefix(log, "startMonitor kernelFileName="), 1);
  // One lookup at the start and one for the rotation, none on other polls.
  EXPECT_EQ(count_prefix(log, "findNewestFileName tag=kernlog"), 2);
  if (!c.size_line.empty()) EXPECT_GE(count_line(log, c.size_line), 2);
  // The kills, kernel file first; a file nobody holds has no lookup line.
  std::vector<std::string> killed{"get_pid_by_file_name fileName=/logger/kernlog_2,"};
  if (c.main_held) killed.push_back("get_pid_by_file_name fileName=/logger/mainlog_2,");
  ASSERT_GT(log.size(), killed.size());
  auto tail = log.end() - static_cast<long>(killed.size());
  EXPECT_EQ(tail[-1], kKillLine);
  for (size_t i = 0; i < killed.size(); ++i) EXPECT_EQ(tail[i].rfind(killed[i], 0), 0u) << tail[i];
  EXPECT_TRUE(init.all_ended());
}

INSTANTIATE_TEST_SUITE_P(
    Rotation, FollowsCapture,
    ::testing::Values(
        FollowCase{"new_pair", 50, true, "",
                   "startMonitor after rotation kernelFileName=/logger/kernlog_2, mainFileName=/logger/mainlog_2,\n",
                   "totalSize=4194304, size=3145733\n"},
        FollowCase{"new_pair_exit_4", 1, true, "",
                   "startMonitor after rotation kernelFileName=/logger/kernlog_2, mainFileName=/logger/mainlog_2,\n",
                   ""},
        // Nothing left to reclaim on the rotation's poll: exit 5 at once.
        FollowCase{"new_pair_exit_5", 3, true,
                   "/bin/rm \"$PRIVLOG_ROOT/logger/kernlog_1\" \"$PRIVLOG_ROOT/logger/mainlog_1\"",
                   "startMonitor after rotation kernelFileName=/logger/kernlog_2, mainFileName=/logger/mainlog_2,\n",
                   ""},
        // No main file at all: the old path stays (gone, so 0 bytes).
        FollowCase{"main_missing_keeps_path", 50, false, "/bin/rm \"$PRIVLOG_ROOT/logger/mainlog_1\"",
                   "startMonitor after rotation kernelFileName=/logger/kernlog_2, mainFileName=/logger/mainlog_1,\n",
                   "totalSize=4194304, size=2097152\n"},
        // The newest main file is a FIFO nobody writes: it is no capture
        // file, so the regular one before it is measured.
        FollowCase{"main_fifo_passed_over", 50, false,
                   "/usr/bin/mkfifo \"$PRIVLOG_ROOT/logger/mainlog_2\"",
                   "startMonitor after rotation kernelFileName=/logger/kernlog_2, mainFileName=/logger/mainlog_1,\n",
                   "totalSize=4194304, size=3145728\n"}),
    CaseName());

// A policy that hides the services from lsof: while init shows them
// running, the monitor follows the newest file of each tag, rotates and
// reclaims as ever (the N newest files of a tag stay), and ends capture
// when no room is left.  Stopped or never started, it exits as before.
struct BlindMonitorCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> states;  // init.svc.NAME values
  bool watched;
};

class BlindMonitor : public ::testing::TestWithParam<BlindMonitorCase> {};

TEST_P(BlindMonitor, FollowsTheNewestFilesWhileInitRunsTheServices) {
  const BlindMonitorCase& c = GetParam();
  CaptureDevice d;
  d.tools.set_lsof(LsofLayout::kBlind);
  for (const auto& [service, state] : c.states) d.dev.set_property("init.svc." + service, state);
  // Named as the capture script names them, by each service's start:
  // logger_private's file is older than logger_android's before the
  // rotation and after it, and is written on across it.
  d.capture_file("t0_kernlog", 1);
  d.capture_file("t0_mainlog", 1);
  d.capture_file("t0_private_mainlog", 1);
  d.capture_file("t1_kernlog", 3 * MB);
  d.capture_file("t1_mainlog", 1 * MB);
  std::string roomy = df_with_data(10, 50);
  // start, total, poll 1 (rotates: 4 MB), the rotation's start, after it
  // 3 MB free from there on: reclamation until nothing old is left.
  DfSequence df(d.dev, {roomy, roomy, roomy, roomy, df_with_data(10, 3)});
  RotatingInit init(d.dev);
  init.start("t2_kernlog", 1);
  init.start("t2_mainlog", 1);
  df.on_call(3, init.script());

  EXPECT_EQ(d.boot().status, 1);
  auto log = d.dev.log_messages();
  const char kFollowing[] =
      "startMonitor lsof shows no holder but init runs the services: following the newest files\n";
  EXPECT_EQ(count_line(log, kFollowing), c.watched ? 1 : 0);
  EXPECT_EQ(count_line(log, "startMonitor logger service not start, exit!!"), c.watched ? 0 : 1);
  if (!c.watched) {
    EXPECT_EQ(d.dev.property_log(), concat({kOn, kStartWrites, kOff}));
    return;
  }
  EXPECT_EQ(d.dev.property_log(), concat({kOn, kStartWrites, kRotationWrites, kEnd}));
  EXPECT_EQ(count_line(log, "startMonitor after rotation kernelFileName=/logger/t2_kernlog, "
                            "mainFileName=/logger/t2_mainlog,\n"),
            1);
  EXPECT_GE(count_line(log, "totalSize=4194304, size=2\n"), 2);
  EXPECT_EQ(log.back(), kKillLine);
  // Reclaimed: all but the files the running services write (and the two
  // newest mainlog files while two mainlog services run).
  for (const char* gone : {"t0_kernlog", "t1_kernlog", "t0_mainlog"})
    EXPECT_FALSE(d.dev.exists(std::string("/logger/") + gone)) << gone;
  for (const char* kept : {"t2_kernlog", "t0_private_mainlog", "t1_mainlog", "t2_mainlog"})
    EXPECT_TRUE(d.dev.exists(std::string("/logger/") + kept)) << kept;
}

INSTANTIATE_TEST_SUITE_P(
    States, BlindMonitor,
    ::testing::Values(BlindMonitorCase{"all_running",
                                {{"logger_kernel", "running"},
                                 {"logger_android", "running"},
                                 {"logger_private", "running"}},
                                true},
                      BlindMonitorCase{"kernel_stopped",
                                {{"logger_kernel", "stopped"}, {"logger_android", "running"}},
                                false},
                      BlindMonitorCase{"none_started", {}, false}),
    CaseName());

struct WriterCase {
  const char* name;
  std::vector<std::string> read;  // files held by readers from the start
  bool rotate;                    // else the first poll ends capture (exit 5)
  std::vector<std::string> started;  // files the services write after it
  std::string pair_line;             // the last current files named
};

class WriterNotReader : public ::testing::TestWithParam<WriterCase> {};

// A reader (an export copying a file, a tail -f) holding an older capture
// file is not the writer: the monitor measures the newest held file, at its
// start and after a rotation, and ends only the holders of those.
TEST_P(WriterNotReader, CurrentFilesAreTheNewestHeldOnes) {
  const WriterCase& c = GetParam();
  Fixture f(3 * MB, 1 * MB);
  f.d.capture_file("kernlog_0", 1);
  f.d.capture_file("mainlog_0", 1);
  std::vector<std::unique_ptr<Holder>> readers;
  for (const std::string& n : c.read)
    readers.push_back(std::make_unique<Holder>(f.d.dev.path("/logger/" + n)));
  std::string roomy = df_with_data(c.rotate ? 10 : 100, 50);
  // Exit 4 right after the rotation, or exit 5 on the first poll.
  std::vector<std::string> readings{roomy, roomy, df_with_data(100, 3)};
  if (c.rotate) readings = {roomy, roomy, roomy, roomy, df_with_data(10, 1)};
  DfSequence df(f.d.dev, readings);
  RotatingInit init(f.d.dev);
  init.stop(f.kern->pid());
  init.stop(f.main->pid());
  for (const std::string& n : c.started) init.start(n, 1);
  if (c.rotate) df.on_call(3, init.script());

  EXPECT_EQ(f.d.boot().status, 1);
  auto log = f.d.dev.log_messages();
  auto pair = std::find_if(log.rbegin(), log.rend(), [](const std::string& l) {
    return l.rfind("startMonitor kernelFileName=", 0) == 0 ||
           l.rfind("startMonitor after rotation kernelFileName=", 0) == 0;
  });
  ASSERT_NE(pair, log.rend());
  EXPECT_EQ(*pair, c.pair_line);
  for (auto& r : readers) EXPECT_TRUE(r->alive()) << "a reader was killed";
  if (!c.rotate) EXPECT_TRUE(f.killed());
  if (!c.started.empty()) EXPECT_TRUE(init.all_ended());
}

INSTANTIATE_TEST_SUITE_P(
    Readers, WriterNotReader,
    ::testing::Values(
        WriterCase{"older_files_read_at_the_start", {"kernlog_0", "mainlog_0"}, false, {},
                   "startMonitor kernelFileName=/logger/kernlog_1, mainFileName=/logger/mainlog_1,\n"},
        // The files written before the rotation are read on after it.
        WriterCase{"files_read_across_a_rotation", {"kernlog_0", "kernlog_1", "mainlog_1"}, true,
                   {"kernlog_2", "mainlog_2"},
                   "startMonitor after rotation kernelFileName=/logger/kernlog_2, mainFileName=/logger/mainlog_2,\n"},
        // The services the rotation started hold nothing yet: an older file
        // a reader holds is still not theirs.
        WriterCase{"services_not_started_yet", {"kernlog_0", "mainlog_0"}, true, {},
                   "startMonitor after rotation kernelFileName=/logger/kernlog_1, mainFileName=/logger/mainlog_1,\n"}),
    CaseName());

// A device's init may start the services a rotation asked for after the
// poll that follows it: the monitor looks for their files again on the
// next polls, measures those, and at the end of capture ends their
// writers, not the old files' (no longer written, and reclaimed).
TEST(MonitorPolls, ServicesInitStartsAfterTheRotationsPollAreFollowed) {
  Fixture f(3 * MB, 1 * MB);
  std::string roomy = df_with_data(10, 50);
  // start, total, poll 1 (rotates), the rotation's start, after it, poll 2,
  // poll 3, then no room with nothing left to reclaim.
  DfSequence df(f.d.dev, {roomy, roomy, roomy, roomy, roomy, roomy, roomy, df_with_data(10, 3)});
  RotatingInit stops(f.d.dev);
  stops.stop(f.kern->pid());
  stops.stop(f.main->pid());
  // Reclaimed as room runs short: measured, they would weigh nothing.
  stops.also("/bin/rm \"$PRIVLOG_ROOT/logger/kernlog_1\" \"$PRIVLOG_ROOT/logger/mainlog_1\"");
  df.on_call(3, stops.script());
  // Within poll 2's reading, after its search for the new files.
  RotatingInit late(f.d.dev);
  late.start("kernlog_2", 1);
  late.start("mainlog_2", 1);
  df.on_call(5, late.script());

  EXPECT_EQ(f.d.boot().status, 1);
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, "startMonitor after rotation kernelFileName=/logger/kernlog_1, "
                            "mainFileName=/logger/mainlog_1,\n"),
            1);
  EXPECT_EQ(count_line(log, "startMonitor after rotation kernelFileName=/logger/kernlog_2, "
                            "mainFileName=/logger/mainlog_2,\n"),
            1);
  EXPECT_GE(count_line(log, "totalSize=4194304, size=2\n"), 1);
  EXPECT_EQ(log.back().rfind("get_pid_by_file_name fileName=/logger/mainlog_2,", 0), 0u) << log.back();
  EXPECT_TRUE(late.all_ended());
}

// Free is read before the sizes: files that cross the limit while df runs
// rotate on that poll instead of looking like a shortage with no rotation.
TEST(MonitorPolls, FilesCrossingTheLimitDuringTheFreeReadingRotate) {
  Fixture f(1, 1);
  std::string roomy = logger_df(10, 50);
  DfSequence df(f.d.dev, {roomy, roomy, logger_df(10, 3), roomy, logger_df(10, 1)});
  df.on_call(2, "/usr/bin/truncate -s 4194303 \"$PRIVLOG_ROOT/logger/kernlog_1\"");

  EXPECT_EQ(f.d.boot().status, 1);
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, "totalSize=4194304, size=4194304\n"), 1);
  EXPECT_EQ(f.d.dev.property_log(), concat({kOn, kStartWrites, kRotationWrites, kEnd}));
  EXPECT_TRUE(f.killed());
}

// A FIFO put where a current file was: the poll measures paths, and an
// open of a FIFO nobody writes would wait for ever.  It counts 0.
TEST(MonitorPolls, FifoAtACurrentPathCountsZero) {
  Fixture f(5, 1);
  std::string roomy = logger_df(10, 50);
  DfSequence df(f.d.dev, {roomy, roomy, roomy, logger_df(10, 3)});
  df.on_call(2, "m=\"$PRIVLOG_ROOT/logger/mainlog_1\"; /bin/rm \"$m\"; /usr/bin/mkfifo \"$m\"");

  EXPECT_EQ(f.d.boot().status, 1);
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, "totalSize=4194304, size=5\n"), 2);
  expect_killed_in_order(log);
  EXPECT_TRUE(f.killed());
}

TEST(MonitorReclaim, RemovesOldFilesThenEndsWhenNoneIsLeft) {
  Fixture f(1, 1);
  f.d.capture_file("kernlog_0", 0, "old");
  // The archive copy is not made: /data has 50 MB.
  std::string low = logger_df(100, 3) + data_df(50);
  DfSequence df(f.d.dev, {logger_df(100, 50), logger_df(100, 50), low});

  EXPECT_EQ(f.d.boot().status, 1);
  EXPECT_FALSE(f.d.dev.exists("/logger/kernlog_0"));
  EXPECT_FALSE(f.d.dev.exists("/data/data/com.kestronvel.logcopyservice/kernlog_0"));
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, "freeLoggerPartitionSpace name=/logger/kernlog_0\n"), 1);
  // The first poll goes on, and shows the free size from before reclaiming.
  EXPECT_EQ(count_line(log, "startMonitor size=2, freeSize=3\n"), 1);
  expect_killed_in_order(log);
  EXPECT_EQ(f.d.dev.property_log(), concat({kOn, kStartWrites, kEnd}));
  EXPECT_TRUE(f.killed());
}

// On a real file system less than 6 MB may be free before the pair reaches
// the limit (df's Size and Free are whole MB, the file system spends blocks
// of its own): when the pair takes all but 2 MB of the used room, nothing
// to reclaim rotates rather than ending capture, once; room taken by
// something else still ends it (above, and new_pair_exit_5).
TEST(MonitorReclaim, NothingToReclaimWhenThePairFillsThePartitionRotatesOnce) {
  Fixture f(3 * MB + MB / 2, 0);
  std::string roomy = logger_df(10, 50), low = logger_df(10, 5);
  // Total 10, free 5: 5 MB used, 3.5 of them the pair's.  The rotation
  // starts nothing here, so the next poll still finds nothing to reclaim.
  DfSequence df(f.d.dev, {roomy, roomy, low, roomy, low, low});

  EXPECT_EQ(f.d.boot().status, 1);
  EXPECT_EQ(f.d.dev.property_log(), concat({kOn, kStartWrites, kRotationWrites, kEnd}));
  EXPECT_TRUE(f.killed());
}

// A file system that keeps blocks for root (ext4 keeps 5% by default): the
// log user may write only what df shows free, so the pair fills the
// partition well below the limit, and the kept blocks are in no file.  The
// room the files take is df's Used, not Size less Free.
TEST(MonitorReclaim, BlocksKeptForRootAreNoOtherFilesRoom) {
  Fixture f(40 * MB + MB / 2, 2 * MB);
  // Size 50, 43 used, 3 free for the log user, 4 kept for root.
  std::string roomy = logger_df(50, 40), full = df_line("/logger", "50.0M", "43.0M", "3.0M");
  DfSequence df(f.d.dev, {roomy, roomy, full, roomy, full, full});

  EXPECT_EQ(f.d.boot().status, 1);
  EXPECT_EQ(f.d.dev.property_log(), concat({kOn, kStartWrites, kRotationWrites, kEnd}));
  EXPECT_TRUE(f.killed());
}

// A directory that is not empty under a capture name is no capture file:
// neither the start's loop nor the monitor tries it or repeats on it.
TEST(MonitorReclaim, DirectoryUnderACaptureNameIsPassedOver) {
  Fixture f(1, 1);
  f.d.dev.make_dir("/logger/kernlog_0");
  f.d.dev.write_file("/logger/kernlog_0/x", "x");
  f.d.dev.remove_all("/data/data/com.kestronvel.logcopyservice");
  DfSequence df(f.d.dev, {logger_df(100, 3)});

  EXPECT_EQ(f.d.boot().status, 1);
  EXPECT_TRUE(f.d.dev.exists("/logger/kernlog_0/x"));
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_prefix(log, "start_save_log_to_private_service freeSize="), 1);
  EXPECT_EQ(count_prefix(log, "freeLoggerPartitionSpace name="), 0);
  // Said by the start's search and by the monitor's reclamation; the
  // monitor's search for the newest file stops at the held kernlog_1.
  EXPECT_EQ(count_line(log, "entry skipped, not a regular file: /logger/kernlog_0\n"), 2);
  EXPECT_EQ(count_prefix(log, "startMonitor size="), 0);
  expect_killed_in_order(log);
  EXPECT_TRUE(f.killed());
}

// A free size that cannot be read is not a full partition.
TEST(MonitorReadings, UnreadableFreeSizeNeitherReclaimsNorEnds) {
  Fixture f(1, 1);
  std::string roomy = logger_df(100, 50);
  DfSequence df(f.d.dev, {roomy, roomy, "", "", "", logger_df(100, 3)});

  EXPECT_EQ(f.d.boot().status, 1);
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, "startMonitor size=2, freeSize=-1\n"), 3);
  // Only the poll that read 3 MB looked for files to reclaim.
  EXPECT_EQ(count_prefix(log, "findOldestFileName tag="), 2);
  expect_killed_in_order(log);
  EXPECT_TRUE(f.killed());
}

// No rotation on an unknown limit; the total is read again until known.
TEST(MonitorReadings, UnreadableTotalIsReadAgainOnLaterPolls) {
  Fixture f(3 * MB, 1 * MB);
  std::string roomy = logger_df(10, 50);
  // A poll's one df run gives its total and its free size alike.  A start
  // reading without the total does not serve the setup, which reads again.
  DfSequence df(f.d.dev, {"",                    // start: no sizes, no reclamation
                          "",                    // total at setup
                          "",                    // poll 1: total again, free
                          roomy,                 // poll 2: total now known, free
                          roomy, logger_df(10, 1)});  // rotation's start, free after it

  EXPECT_EQ(f.d.boot().status, 1);
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, "totalSize=-1, size=4194304\n"), 1);
  EXPECT_EQ(count_line(log, "startMonitor size=4194304, freeSize=-1\n"), 1);
  EXPECT_EQ(count_line(log, "totalSize=4194304, size=4194304\n"), 1);
  EXPECT_EQ(f.d.dev.property_log(), concat({kOn, kStartWrites, kRotationWrites, kEnd}));
  EXPECT_EQ(df.calls(), 6);
  EXPECT_TRUE(f.killed());
}

struct LargeCase {
  const char* name;
  long long kern_size;
  std::string total_line;
  int polls;
  bool rotates;
};

class LargePartition : public ::testing::TestWithParam<LargeCase> {};

// 3000 MB: the limit, 3139436544 bytes, is beyond 32 bits.
TEST_P(LargePartition, ComparesAndPrintsSizesInFull) {
  const LargeCase& c = GetParam();
  Fixture f(c.kern_size, 1);
  std::string roomy = logger_df(3000, 500);
  // start (its total the monitor's), poll 1; then the rotation's start and
  // exit 4, or two more polls and exit 5
  DfSequence df(f.d.dev, {roomy, roomy, roomy, logger_df(3000, 1)});

  EXPECT_EQ(f.d.boot().status, 1);
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, c.total_line), c.polls);
  auto writes = f.d.dev.property_log();
  // The rotation's stop, if any, and the end's.
  EXPECT_EQ(count_line(writes, "ctl.stop=logger_kernel"), c.rotates ? 2 : 1);
  expect_killed_in_order(log);
  EXPECT_TRUE(f.killed());
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LargePartition,
    ::testing::Values(LargeCase{"small_files_stay", 1, "totalSize=3139436544, size=2\n", 3, false},
                      LargeCase{"three_gb_file_rotates", 3 * 1024 * MB,
                                "totalSize=3139436544, size=3221225473\n", 1, true}),
    CaseName());

// With pauses shrunk, polls follow one another many times a second; each
// costs exactly one df run and leaves no descriptor or child behind.
TEST(MonitorPolls, ManyPollsCostOneDfEachAndLeakNothing) {
  const int kPolls = 200;
  Fixture f(1, 1);
  // The start's reading serves the monitor's total.
  std::vector<std::string> texts(1 + kPolls, logger_df(100, 50));
  texts.push_back(logger_df(100, 3));
  DfSequence df(f.d.dev, texts);

  EXPECT_EQ(f.d.boot().status, 1);
  auto log = f.d.dev.log_messages();
  EXPECT_EQ(count_line(log, "totalSize=98566144, size=2\n"), kPolls + 1);
  EXPECT_EQ(count_line(log, "startMonitor size=2, freeSize=50\n"), kPolls);
  EXPECT_EQ(df.calls(), 1 + kPolls + 1);
  auto fds = df.caller_fds();
  ASSERT_EQ(fds.size(), static_cast<size_t>(df.calls()));
  // A leak would grow with the polls.  The sanitizer build shows one
  // descriptor more now and then, never two, and never for long.
  for (size_t i = 1; i < fds.size(); ++i) ASSERT_LE(fds[i], fds[1] + 1) << "poll " << i;
  ASSERT_FALSE(df.caller_zombies().empty());
  for (int z : df.caller_zombies()) ASSERT_EQ(z, 0);
  EXPECT_TRUE(f.killed());
}

}  // namespace
