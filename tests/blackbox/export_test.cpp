// Black-box runs of the export request: the oops dump, then every capture
// file copied to the log copy app, and deleted when nobody holds it and
// its copy succeeded.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/capture_device.h"
#include "support/case_name.h"
#include "support/device_lines.h"
#include "support/device_tools.h"
#include "support/hostile_world.h"
#include "support/sandbox.h"
#include "support/traced_calls.h"

using testing_support::count_prefix;
using testing_support::df_line;
using testing_support::DeviceTools;
using testing_support::Holder;
using testing_support::Sandbox;
using testing_support::TracedRun;
using testing_support::count_calls;
using testing_support::find_call;
using testing_support::traced_run;

namespace {

const char kOps[] = "/data/data/com.kestronvel.loggerservice/log_ops.txt";
const char kCopyDir[] = "/data/data/com.kestronvel.logcopyservice/";
const char kOops[] = "/sys/devices/platform/qemlo_oops/oops_log";

std::vector<std::string> export_lines(const Sandbox& dev) {
  std::vector<std::string> out;
  for (const auto& l : dev.log_messages()) {
    if (l.rfind("copy_all_log_to_sdcard", 0) == 0) out.push_back(l);
  }
  return out;
}

std::string line_for(const std::string& name) {
  return "copy_all_log_to_sdcard srcPath=/logger/" + name + ", desPath=" + kCopyDir + name + "\n";
}

struct Export {
  Sandbox dev;
  DeviceTools tools{dev};
  Sandbox::Result run() {
    dev.write_int(kOps, 0x08);
    auto r = dev.run();
    EXPECT_EQ(dev.read_int(kOps), 0);
    return r;
  }
  // Puts |body| before the stand-in |name|: it runs first, each time the
  // tool is started.
  void before(const std::string& name, const std::string& body) const {
    std::string tool = dev.path("/system/bin/" + name);
    EXPECT_EQ(rename(tool.c_str(), (tool + ".real").c_str()), 0);
    dev.tool(name, body + "\nexec \"$PRIVLOG_ROOT/system/bin/" + name + ".real\" \"$@\"");
  }
  void before_lsof(const std::string& body) const { before("lsof", body); }
  void count_runs(const std::string& tool) const { tools.count_runs(tool); }
  size_t runs(const std::string& tool) const { return tools.runs(tool); }
};

TEST(Export, CopiesEveryTaggedFileAndDeletesThoseNobodyHolds) {
  Export e;
  e.dev.make_dir("/sys/devices/platform/qemlo_oops");
  e.dev.write_file(kOops, "oops text\n");
  e.dev.write_int("/logger/flag", 1);
  e.dev.write_int("/logger/boot_flag", 1);
  e.dev.write_file("/logger/KERNLOG_X", "caps");
  e.dev.write_file("/logger/MAINLOG", "caps");
  e.dev.write_file("/logger/mainlog_1", "main");
  e.dev.write_file("/logger/old_kernlog_a", "old");
  e.dev.write_file("/logger/kernlog_1", "kern");
  Holder held(e.dev.path("/logger/kernlog_1"));

  auto r = e.run();
  EXPECT_EQ(r.out, "oops text\n");
  // In listing order, tagged names only (the tags are case-sensitive).
  EXPECT_EQ(export_lines(e.dev), (std::vector<std::string>{line_for("kernlog_1"),
                                                           line_for("mainlog_1"),
                                                           line_for("old_kernlog_a")}));
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "kernlog_1"), "kern");
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "mainlog_1"), "main");
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "old_kernlog_a"), "old");
  EXPECT_TRUE(e.dev.exists("/logger/kernlog_1"));
  EXPECT_FALSE(e.dev.exists("/logger/mainlog_1"));
  EXPECT_FALSE(e.dev.exists("/logger/old_kernlog_a"));
  for (const char* kept : {"KERNLOG_X", "MAINLOG", "flag", "boot_flag"}) {
    EXPECT_TRUE(e.dev.exists(std::string("/logger/") + kept)) << kept;
    EXPECT_FALSE(e.dev.exists(std::string(kCopyDir) + kept)) << kept;
  }
  EXPECT_TRUE(held.alive());
}

TEST(Export, WithoutTheLogCopyDirLogsEmptyPathsAndKeepsEverything) {
  Export e;
  e.dev.remove_all(kCopyDir);
  e.dev.write_file("/logger/kernlog_1", "k");
  e.dev.write_file("/logger/mainlog_1", "m");
  e.dev.write_file("/logger/other", "o");

  e.run();
  const std::string empty = "copy_all_log_to_sdcard srcPath=, desPath=\n";
  EXPECT_EQ(export_lines(e.dev), (std::vector<std::string>{empty, empty}));
  EXPECT_TRUE(e.dev.exists("/logger/kernlog_1"));
  EXPECT_TRUE(e.dev.exists("/logger/mainlog_1"));
  EXPECT_FALSE(e.dev.exists(kCopyDir));
}

// A copy that cannot be written (the destination is a directory) keeps
// its source, saying why; the next file is exported as usual.
TEST(Export, SourceWhoseCopyFailedIsKept) {
  Export e;
  e.dev.write_file("/logger/kernlog_1", "k");
  e.dev.write_file("/logger/mainlog_1", "m");
  e.dev.make_dir(std::string(kCopyDir) + "kernlog_1");

  e.run();
  EXPECT_EQ(export_lines(e.dev),
            (std::vector<std::string>{line_for("kernlog_1"), line_for("mainlog_1"),
                                      "copy_all_log_to_sdcard kept /logger/kernlog_1: its copy's name "
                                      "is taken by something that is no copy\n"}));
  EXPECT_EQ(e.dev.read_file("/logger/kernlog_1"), "k");
  EXPECT_FALSE(e.dev.exists("/logger/mainlog_1"));
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "mainlog_1"), "m");
}

// Only whole listing lines that name a file of the partition are entries:
// not the tail of a line too long for the buffer, not a name with "/".
TEST(Export, ListingLinesThatAreNoEntryAreLeftAlone) {
  Export e;
  e.dev.tool_prints("ls", std::string(254, 'a') + "kernlog_tail\n../kernlog_out\nkernlog_ok\n");
  for (const char* f : {"/logger/kernlog_tail", "/kernlog_out", "/logger/kernlog_ok"})
    e.dev.write_file(f, "x");

  e.run();
  EXPECT_EQ(export_lines(e.dev), std::vector<std::string>{line_for("kernlog_ok")});
  EXPECT_FALSE(e.dev.exists("/logger/kernlog_ok"));
  EXPECT_TRUE(e.dev.exists("/logger/kernlog_tail"));
  EXPECT_TRUE(e.dev.exists("/kernlog_out"));
  EXPECT_FALSE(e.dev.exists(std::string(kCopyDir) + "kernlog_tail"));
  EXPECT_FALSE(e.dev.exists(std::string(kCopyDir) + "kernlog_out"));
}

// The tools' cost does not follow the number of files: one lsof, after
// all the copies, and no chown; each entry keeps its log lines.
TEST(Export, OneLsofAndNoChownForAllFiles) {
  Export e;
  e.count_runs("lsof");
  std::vector<std::string> names;
  std::set<std::string> held_names;
  std::vector<std::unique_ptr<Holder>> held;
  for (int i = 0; i < 700; ++i) {
    names.push_back((i % 2 ? "mainlog_" : "kernlog_") + std::to_string(1000 + i));
    e.dev.write_file("/logger/" + names.back(), names.back());
    if (i % 300 == 299 || i == 699) {
      held.push_back(std::make_unique<Holder>(e.dev.path("/logger/" + names.back())));
      held_names.insert(names.back());
    }
  }
  e.run();
  std::sort(names.begin(), names.end());  // the listing's order
  EXPECT_EQ(e.runs("lsof"), 1u);
  EXPECT_TRUE(e.tools.chown_calls().empty());
  auto log = e.dev.log_messages();
  EXPECT_EQ(count_prefix(log, "copyFile111 cmd=chown -h "), names.size());
  EXPECT_EQ(count_prefix(log, "get_pid_by_file_name fileName="), held.size());
  EXPECT_EQ(export_lines(e.dev).size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + names[i]), names[i]);
    EXPECT_EQ(e.dev.exists("/logger/" + names[i]), held_names.count(names[i]) == 1) << names[i];
  }
}

// A lookup whose lsof failed keeps every source, in the export and in the
// reclamation, and says so once per run.
TEST(Export, FailedLsofKeepsEverySource) {
  Export e;
  e.dev.write_file("/logger/kernlog_1", "k");
  e.dev.write_file("/logger/mainlog_1", "m");
  e.before_lsof("\"$PRIVLOG_ROOT/system/bin/lsof.real\"; exit 1");
  e.run();
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "kernlog_1"), "k");
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "mainlog_1"), "m");
  EXPECT_TRUE(e.dev.exists("/logger/kernlog_1"));
  EXPECT_TRUE(e.dev.exists("/logger/mainlog_1"));
  EXPECT_EQ(count_prefix(e.dev.log_messages(), "lsof failed (exit status not 0)"), 1u);

  // Reclamation with the partition full: nothing goes either.
  e.tools.set_df(df_line("/logger", "24.0M", "23.0M", "1.0M") +
                 df_line("/data", "2.0G", "1.5G", "500.0M"));
  e.dev.write_int("/logger/flag", 1);
  e.dev.run({"private"}, {{"PRIVLOG_TIME_SCALE", "0.001"}});
  EXPECT_TRUE(e.dev.exists("/logger/kernlog_1"));
  EXPECT_TRUE(e.dev.exists("/logger/mainlog_1"));
}

// Between the copy and the removal a writer appends its last lines, and a
// rename rotation puts another file under a name: both stay for the next
// export, the untouched one goes.
TEST(Export, SourceChangedAfterItsCopyIsKept) {
  Export e;
  e.dev.write_file("/logger/kernlog_1", "k1");
  e.dev.write_file("/logger/mainlog_1", "m1");
  e.dev.write_file("/logger/kernlog_3", "k3");
  e.before_lsof("L=\"$PRIVLOG_ROOT/logger\"\n"
                "/usr/bin/printf 'late' >> \"$L/kernlog_1\"\n"
                "/bin/mv \"$L/mainlog_1\" \"$L/mainlog_2\" && /usr/bin/printf 'new' > \"$L/mainlog_1\"");
  e.run();
  EXPECT_EQ(e.dev.read_file("/logger/kernlog_1"), "k1late");
  EXPECT_EQ(e.dev.read_file("/logger/mainlog_1"), "new");
  EXPECT_EQ(e.dev.read_file("/logger/mainlog_2"), "m1");
  EXPECT_FALSE(e.dev.exists("/logger/kernlog_3"));
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "kernlog_1"), "k1");
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "mainlog_1"), "m1");
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "kernlog_3"), "k3");
  EXPECT_EQ(count_prefix(e.dev.log_messages(), "copy_all_log_to_sdcard kept "), 2u);
}

// Each source goes only when its own copy is still the one put in place
// and the app's: a log copy app that takes a copy away as it lands (or
// puts another file under its name) keeps that source alone, and a
// failing owner listing keeps none by itself.  The listing runs in the
// copier after the first copy is placed, before the check.
struct HandOverCase {
  const char* name;
  const char* listing;  // what runs before the owner listing, as the app's user
  bool firstKept;       // whether kernlog_1 stays on the partition
};

using testing_support::operator<<;

class HandOverCheck : public ::testing::TestWithParam<HandOverCase> {};

TEST_P(HandOverCheck, EachSourceGoesByItsOwnCopy) {
  Export e;
  for (const char* n : {"kernlog_1", "kernlog_2", "mainlog_1"}) e.dev.write_file(std::string("/logger/") + n, n);
  e.before("ls", std::string("D=\"$PRIVLOG_ROOT") + kCopyDir + "\"\n[ \"$1\" != -al ] || { " +
                     GetParam().listing + "; }");
  e.run();
  EXPECT_FALSE(e.dev.exists("/logger/kernlog_2"));
  EXPECT_FALSE(e.dev.exists("/logger/mainlog_1"));
  EXPECT_EQ(e.dev.exists("/logger/kernlog_1"), GetParam().firstKept);
  EXPECT_EQ(count_prefix(e.dev.log_messages(), "copy_all_log_to_sdcard kept /logger/kernlog_1: its copy is not the app's\n"),
            GetParam().firstKept ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, HandOverCheck,
    ::testing::Values(HandOverCase{"taken_away", "/bin/rm \"$D/kernlog_1\"", true},
                      HandOverCase{"replaced", "/bin/cp \"$D/kernlog_1\" \"$D/x\" && /bin/mv \"$D/x\" \"$D/kernlog_1\"", true},
                      HandOverCase{"listing_fails", "exit 1", false}),
    testing_support::CaseName());

// The copies' bytes and names are on disk before any source goes, made
// durable for the whole batch by one flush of the app's file system (not
// one per copy), then the directory's: a crash in between leaves the
// sources, never a lost log.  The copies are written by privlog's child
// that is the app's user, the sources removed by privlog.
TEST(Export, CopiesAreOnDiskTogetherBeforeAnySourceGoes) {
  Export e;
  e.dev.write_file("/logger/kernlog_1", "k");
  e.dev.write_file("/logger/mainlog_1", "m");
  e.dev.write_int(kOps, 0x08);
  TracedRun t = traced_run(e.dev);
  ASSERT_EQ(t.status, 1) << t.err;
  const std::vector<std::string>& calls = t.calls;
  size_t dir = find_call(calls, 0, {"openat(", "logcopyservice\"", "O_CLOEXEC|O_DIRECTORY)"});
  ASSERT_NE(dir, std::string::npos) << t.text();
  std::string dirFd = calls[dir].substr(calls[dir].rfind("= ") + 2);
  size_t kern = find_call(calls, 0, {"rename", ".privlog-copy.", "\"kernlog_1\"", "= 0"});
  size_t main = find_call(calls, 0, {"rename", ".privlog-copy.", "\"mainlog_1\"", "= 0"});
  ASSERT_NE(kern, std::string::npos) << t.text();
  ASSERT_NE(main, std::string::npos) << t.text();
  size_t synced = find_call(calls, std::max(kern, main), {"syncfs(" + dirFd + ")", "= 0"});
  size_t dirSynced = find_call(calls, synced, {"fsync(" + dirFd + ")", "= 0"});
  ASSERT_NE(dirSynced, std::string::npos) << t.text();
  EXPECT_EQ(find_call(calls, 0, {"unlink", "/logger/"}), find_call(calls, dirSynced, {"unlink", "/logger/"}))
      << t.text();
  EXPECT_NE(find_call(calls, dirSynced, {"unlink", "/logger/kernlog_1\"", "= 0"}), std::string::npos) << t.text();
  EXPECT_NE(find_call(calls, dirSynced, {"unlink", "/logger/mainlog_1\"", "= 0"}), std::string::npos) << t.text();
  // One flush for the batch, one for its directory.
  EXPECT_EQ(count_calls(calls, "syncfs("), 1u) << t.text();
  EXPECT_EQ(count_calls(calls, "fsync("), 1u) << t.text();
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "kernlog_1"), "k");
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "mainlog_1"), "m");
}

// The copies stream to the copier without an answer each: the messages
// of a run do not grow by one a file both ways.
TEST(Export, CopiesStreamWithOneAnswerForTheBatch) {
  Export e;
  constexpr size_t kFiles = 40;
  for (size_t i = 0; i < kFiles; ++i) e.dev.write_file("/logger/kernlog_" + std::to_string(100 + i), "k");
  e.dev.write_int(kOps, 0x08);
  TracedRun t = traced_run(e.dev, {}, {}, "sendmsg");
  ASSERT_EQ(t.status, 1) << t.err;
  // One a copy from privlog, a few for the batch's end and the request.
  EXPECT_LT(count_calls(t.calls, "sendmsg("), kFiles + 10) << t.text();
  EXPECT_FALSE(e.dev.exists("/logger/kernlog_100"));
  EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + "kernlog_139"), "k");
}

// A copy killed midway leaves its temporary in the app's directory; the
// next export removes those whose process is gone and only those: a live
// copier's (another user's here) and any other name stay.
TEST(Export, RemovesTheTemporariesOfKilledCopies) {
  Export e;
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  const std::string dir = kCopyDir;
  const std::string deadTemp = dir + ".privlog-copy." + std::to_string(dead) + ".0";
  const std::string liveTemp = dir + ".privlog-copy." + std::to_string(getpid()) + ".3";
  const std::string other = dir + ".privlog-copy." + std::to_string(dead) + ".0x";
  for (const std::string& f : {deadTemp, liveTemp, other}) e.dev.write_file(f, std::string(4096, 'x'));
  // More entries than one read of the directory holds, dead temporaries
  // among them.
  std::vector<std::string> moreDead;
  for (int i = 0; i < 300; ++i) {
    e.dev.write_file(dir + "a_name_long_enough_that_few_fit_in_one_read_" + std::to_string(i), "");
    if (i % 10 == 0) moreDead.push_back(dir + ".privlog-copy." + std::to_string(dead) + "." + std::to_string(i + 1));
  }
  for (const std::string& f : moreDead) e.dev.write_file(f, "x");
  e.dev.write_file("/logger/kernlog_1", "k");
  e.run();
  for (const std::string& f : moreDead) EXPECT_FALSE(e.dev.exists(f)) << f;
  EXPECT_FALSE(e.dev.exists(deadTemp));
  EXPECT_TRUE(e.dev.exists(liveTemp));
  EXPECT_TRUE(e.dev.exists(other));
  EXPECT_EQ(e.dev.read_file(dir + "kernlog_1"), "k");
}

// A listing of the partition that fails, or is killed after a first
// entry, is said so: the export did none or only part of its work.
TEST(Export, FailedListingIsLogged) {
  for (const auto& [script, why] : std::vector<std::pair<std::string, std::string>>{
           {"exit 2", "exit status 2"},
           {"/usr/bin/printf 'kernlog_1\\n'; kill -KILL $$", "killed by signal 9"}}) {
    Export e;
    e.dev.write_file("/logger/kernlog_1", "k");
    e.dev.tool("ls", "[ \"$1\" = -al ] && exit 0\n" + script);
    e.run();
    auto log = e.dev.log_messages();
    EXPECT_EQ(count_prefix(log, "copy_all_log_to_sdcard ls /logger/ failed: " + why + "\n"), 1) << script;
  }
}

TEST(Export, OopsDumpRunsWithNoCaptureFile) {
  Export e;
  e.dev.make_dir("/sys/devices/platform/qemlo_oops");
  e.dev.write_file(kOops, "oops\n");
  auto r = e.run();
  EXPECT_EQ(r.out, "oops\n");
  EXPECT_TRUE(export_lines(e.dev).empty());
}

// The dump and the listing read different things: ls starts while a slow
// cat still runs, and no copy is made before the dump has ended.
TEST(Export, ListingRunsBesideTheDumpAndCopiesWaitForIt) {
  Export e;
  e.dev.make_dir("/sys/devices/platform/qemlo_oops");
  e.dev.write_file(kOops, "oops\n");
  e.dev.write_file("/logger/kernlog_1", "k");
  // cat waits (5 s at most) for ls to start, then takes a while more.
  e.before("cat",
           "d=\"$PRIVLOG_ROOT/dev\"; i=0\n"
           "while [ ! -e \"$d/ls-started\" ] && [ $i -lt 50 ]; do /bin/sleep 0.1; i=$((i+1)); done\n"
           "[ -e \"$d/ls-started\" ] && : > \"$d/ls-beside-cat\"\n"
           "/bin/sleep 0.3; : > \"$d/cat-ended\"");
  e.before("ls", "[ \"$1\" = -al ] || : > \"$PRIVLOG_ROOT/dev/ls-started\"");
  auto r = e.run();
  EXPECT_EQ(r.out, "oops\n");
  EXPECT_TRUE(e.dev.exists("/dev/ls-beside-cat"));
  struct stat ended, copy;
  ASSERT_EQ(stat(e.dev.path("/dev/cat-ended").c_str(), &ended), 0);
  ASSERT_EQ(stat(e.dev.path(std::string(kCopyDir) + "kernlog_1").c_str(), &copy), 0);
  EXPECT_GE(copy.st_mtim.tv_sec * 1000000000LL + copy.st_mtim.tv_nsec,
            ended.st_mtim.tv_sec * 1000000000LL + ended.st_mtim.tv_nsec);
}

}  // namespace

namespace {

struct BlindCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> states;  // init.svc.NAME values
  std::set<std::string> kept;
  std::vector<std::string> files = {"kernlog_1", "kernlog_2", "mainlog_0", "mainlog_1",
                                    "mainlog_2"};
};

using testing_support::operator<<;  // cases print as their names

class BlindLsof : public ::testing::TestWithParam<BlindCase> {};

// A policy that hides the services from lsof gives a clean run that shows
// nothing held: while N capture services of a tag run, the N newest files
// of that tag stay all the same, in the export and in reclamation.
TEST_P(BlindLsof, NewestFilesOfTheRunningServicesStay) {
  const BlindCase& c = GetParam();
  const std::vector<std::string>& files = c.files;
  auto device = [&](Sandbox& dev, DeviceTools& tools) {
    for (const std::string& f : files) dev.write_file("/logger/" + f, f);
    for (const auto& [service, state] : c.states) dev.set_property("init.svc." + service, state);
    dev.tool_prints("lsof", testing_support::lsof_header_line());
    // Full: the start reclaims until nothing more can go.
    tools.set_df(df_line("/logger", "24.0M", "23.0M", "1.0M") +
                 df_line("/data", "2.0G", "1.5G", "500.0M"));
  };
  Export e;
  device(e.dev, e.tools);
  e.run();
  Sandbox boot;
  DeviceTools boot_tools(boot);
  device(boot, boot_tools);
  boot.write_int("/logger/flag", 1);
  boot.run({"private"}, {{"PRIVLOG_TIME_SCALE", "0.001"}});

  for (const std::string& f : files) {
    bool kept = c.kept.count(f) > 0;
    EXPECT_EQ(e.dev.exists("/logger/" + f), kept) << "export: " << f;
    EXPECT_EQ(e.dev.read_file(std::string(kCopyDir) + f), f);
    EXPECT_EQ(boot.exists("/logger/" + f), kept) << "reclamation: " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(
    States, BlindLsof,
    ::testing::Values(
        BlindCase{"both_running",
                  {{"logger_kernel", "running"}, {"logger_android", "running"}},
                  {"kernlog_2", "mainlog_2"}},
        // logger_private's file is older than logger_android's after any
        // rotation: both stay.
        BlindCase{"all_three_running",
                  {{"logger_kernel", "running"},
                   {"logger_android", "running"},
                   {"logger_private", "restarting"}},
                  {"kernlog_2", "mainlog_1", "mainlog_2"}},
        // Named as the capture script names them, after two rotations:
        // logger_private's file is kept by its name, older than the two
        // newest.
        BlindCase{"private_file_by_name",
                  {{"logger_android", "running"}, {"logger_private", "running"}},
                  {"t0_private_mainlog", "t1_mainlog", "t2_mainlog"},
                  {"t0_private_mainlog", "t0_mainlog", "t1_mainlog", "t2_mainlog"}},
        BlindCase{"kernel_stopped",
                  {{"logger_kernel", "stopped"}, {"logger_android", "running"}},
                  {"mainlog_2"}},
        // logger_private writes mainlog files too.
        BlindCase{"private_running", {{"logger_private", "running"}}, {"mainlog_2"}},
        // Signalled, not yet gone: it may still write.
        BlindCase{"kernel_stopping", {{"logger_kernel", "stopping"}}, {"kernlog_2"}},
        BlindCase{"none_started", {}, {}}),
    testing_support::CaseName());

}  // namespace
