// cli_test.cpp - privlog-devsim's command line as a newcomer meets it: help,
// arguments that are no device, refusals that change nothing, one boot at
// a time, and the replies and decisions it shows.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/boot_decision_line.h"
#include "device.h"
#include "support/case_name.h"

namespace {

using testing_support::operator<<;  // cases print as their names

using simtest::Device;
using simtest::Outcome;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// A bool adds as 0 or 1, so a line holding the part twice still counts once.
int count_lines_with(const std::vector<std::string>& lines, const std::string& part) {
  int n = 0;
  for (const std::string& l : lines) n += contains(l, part);
  return n;
}

// Runs the tool with nothing but these arguments and keeps its status, output and errors apart, so
// a test can say which stream a text must come on.
Outcome devsim(const std::vector<std::string>& args) {
  std::vector<std::string> argv{simtest::bin("privlog-devsim")};
  argv.insert(argv.end(), args.begin(), args.end());
  return simtest::run(argv);
}

TEST(DevsimCli, HelpGoesToStandardOutputWithTheDefaults) {
  // Help is asked for both in place of a command and after one, so either of the two wordings
  // below will do.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"create", "--help"}, {"boot", "-h"}}) {
    Outcome r = devsim(args);
    EXPECT_EQ(r.status, 0) << args[0];
    EXPECT_EQ(r.err, "") << args[0];
    EXPECT_TRUE(contains(r.out, "usage: privlog-devsim") || contains(r.out, "privlog-devsim COMMAND --help"))
        << r.out;
  }
  std::string create = devsim({"create", "--help"}).out;
  // These defaults are the tool's own words: a default changed there has to be changed here too.
  for (const char* fact : {"--logger-mb N", "default 24", "default 4096", "default 64"})
    EXPECT_TRUE(contains(create, fact)) << fact << "\n" << create;
  std::string boot = devsim({"boot", "--help"}).out;
  for (const char* fact : {"--time-scale X", "smaller is faster", "default 1", "until Ctrl-C"})
    EXPECT_TRUE(contains(boot, fact)) << fact << "\n" << boot;
  // Help that was not asked for is a usage error: status 2, with the hint on standard error rather
  // than standard output.
  Outcome none = devsim({});
  EXPECT_EQ(none.status, 2);
  EXPECT_TRUE(contains(none.err, "privlog-devsim COMMAND --help")) << none.err;
}

TEST(DevsimCli, EveryCommandRefusesAFolderOrFileThatIsNoDevice) {
  Device dev;  // a parent for the impostors
  std::string empty = dev.root() + "/../empty", file = dev.root() + "/../file";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  simtest::spit(file, "x");
  // Three impostors by five commands make fifteen runs. The picture of "plot" is aimed into the
  // empty folder, so one written in spite of the refusal shows in the listing after the loop.
  for (const std::string& dir : {empty, file, dev.root() + "/../missing"}) {
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"status", dir}, {"logcat", dir}, {"plot", dir, empty + "/p.svg"}, {"request", dir, "get-flag"},
             {"boot", dir, "--seconds", "1"}}) {
      Outcome r = devsim(args);
      EXPECT_EQ(r.status, 1) << args[0] << " " << dir;
      EXPECT_TRUE(contains(r.err, "not a device: " + dir)) << args[0] << ": " << r.err;
      EXPECT_EQ(r.out, "") << args[0];
    }
  }
  EXPECT_EQ(simtest::list_dir(empty), std::vector<std::string>{}) << "a refusal left something behind";
  EXPECT_EQ(simtest::slurp(file), "x");
}

// One command line that must fail. The text in "says" need only be a part of what standard error
// holds.
struct Refusal {
  const char* name;
  std::vector<std::string> args;  // DEV stands for a device's root, NEW for a free path
  const char* says;
};

class DevsimRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(DevsimRefusal, FailsWithItsReasonAndChangesNothing) {
  Device dev;
  std::string fresh = dev.root() + "/../fresh";
  std::vector<std::string> args;
  // Only an argument that is exactly DEV or NEW is replaced; "NEW/a/b" and "NEW.png" are passed on
  // as they stand.
  for (const std::string& a : GetParam().args) args.push_back(a == "DEV" ? dev.root() : a == "NEW" ? fresh : a);
  // Taken before the run, so that a device created beside this one shows up as a new name, and a
  // run of privlog as a longer log.
  std::vector<std::string> before = simtest::list_dir(dev.root() + "/..");
  std::string log = simtest::slurp(dev.path("/dev/log/main"));
  Outcome r = devsim(args);
  // Any status but 0 passes here; it is the reason's text that tells one refusal from another.
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, GetParam().says)) << r.err;
  EXPECT_EQ(simtest::list_dir(dev.root() + "/.."), before);
  EXPECT_EQ(simtest::slurp(dev.path("/dev/log/main")), log) << "privlog ran";
  // A size of -1 means there is no such file: a new device has no timeline until it is booted.
  EXPECT_EQ(simtest::file_size(dev.path("/dev/sim/timeline")), -1) << "init ran";
}

// The time scale multiplies device time into real time: 3600 s by 2 gives the 7200 s in the
// refusal. The word -1 must be taken for an operation and not for an option, hence its own
// message.
INSTANTIATE_TEST_SUITE_P(
    Cases, DevsimRefusal,
    testing::Values(Refusal{"empty_partition", {"create", "NEW", "--logger-mb", "0"}, "at least 1"},
                    Refusal{"missing_parent", {"create", "NEW/a/b"}, "no folder"},
                    Refusal{"unknown_logcat_option", {"logcat", "DEV", "--bogus"}, "unknown option --bogus"},
                    Refusal{"picture_not_svg", {"plot", "DEV", "NEW.png"}, "must end in .svg"},
                    Refusal{"slower_than_real_time", {"boot", "DEV", "--time-scale", "2"}, "1 device hour = 7200 s"},
                    Refusal{"negative_word", {"request", "DEV", "-1"}, "unknown operation -1"}),
    testing_support::CaseName());

TEST(DevsimCli, CreateRefusesAFolderTheAppsUsersCannotReach) {
  if (geteuid() != 0) GTEST_SKIP() << "the apps get uids of their own only as root";
  Device dev;  // a parent for the closed folder
  std::string closed = dev.root() + "/../closed";
  // Root can enter this folder whatever its mode, so the refusal has to come from looking at the
  // permission bits, not from a failed access.
  ASSERT_EQ(mkdir(closed.c_str(), 0700), 0);
  Outcome r = devsim({"create", closed + "/device"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "is closed to other users")) << r.err;
  EXPECT_EQ(simtest::list_dir(closed), std::vector<std::string>{});
  // 0711 lets other users pass through the folder without listing it, which is enough. chmod sets
  // the mode exactly, where mkdir's would be cut by the umask.
  ASSERT_EQ(chmod(closed.c_str(), 0711), 0);
  EXPECT_EQ(devsim({"create", closed + "/device"}).status, 0);
}

TEST(DevsimCli, OneBootAtATimeAndACrashedBootLeavesTheDeviceFree) {
  Device dev;
  simtest::spit(dev.path("/dev/properties/rw.logger"), "0");  // no capture: nothing outlives a killed boot
  simtest::Boot boot(dev, 0.01);
  // Once the decision is printed the boot surely holds the device; a second boot started earlier
  // might win the race for it.
  ASSERT_TRUE(simtest::wait_until([&] { return contains(boot.output(), "privlog decided"); }, 30)) << boot.output();
  // The running boot may go on writing its timeline, so the later check asks for no less than this
  // size instead of the same size.
  int64_t timeline = simtest::file_size(dev.path("/dev/sim/timeline"));

  Outcome second = dev.devsim({"boot", dev.root(), "--seconds", "5"});
  EXPECT_EQ(second.status, 1);
  EXPECT_TRUE(contains(second.err, "already booted")) << second.err;
  EXPECT_EQ(second.out, "");
  Outcome create = dev.devsim({"create", dev.root()});
  EXPECT_EQ(create.status, 1);
  EXPECT_TRUE(contains(create.err, "privlog-devsim boot (pid ")) << create.err;
  EXPECT_EQ(count_lines_with(dev.events(), "init boot"), 1);
  EXPECT_GE(simtest::file_size(dev.path("/dev/sim/timeline")), timeline) << "the second boot restarted the timeline";
  EXPECT_TRUE(boot.running());

  // SIGKILL leaves the boot no chance to tidy up, so the next one must get past whatever it left
  // behind.
  boot.end_with(SIGKILL);
  // At a scale of 0.01 a device hour of 3600 s takes 36 s, the figure looked for in the output.
  Outcome after = dev.devsim({"boot", dev.root(), "--seconds", "0.5", "--time-scale", "0.01"});
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_TRUE(contains(after.out, "1 device hour = 36 s")) << after.out;
  EXPECT_TRUE(contains(after.out, "privlog decided: no capture (no private flag; rw.logger=0 asks for none)"))
      << after.out;
  // The killed boot and this one make two; the refused boot added none, and the earlier events are
  // kept across boots.
  EXPECT_EQ(count_lines_with(dev.events(), "init boot"), 2);
}

// A file reclaimed although its archive copy failed (something that is no
// copy stands at its name, both times) is counted by status from privlog's
// own line.
TEST(DevsimCli, StatusCountsFilesRemovedWithoutTheirArchiveCopy) {
  Device dev({"--logger-mb", "16"});
  // 13 of 16 MB used: the start reclaims.
  simtest::spit(dev.path("/logger/kernlog_1"), std::string(13 << 20, 'k'));
  // A folder at the copy's name makes opening it for writing fail even for root, whom file
  // permissions would not stop.
  const std::string copy = dev.path("/data/data/com.kestronvel.logcopyservice/kernlog_1");
  ASSERT_EQ(mkdir(copy.c_str(), 0755), 0);
  const int32_t on = 1;
  // The flag is a raw 32-bit integer, not the text "1". The length is given because the value has
  // zero bytes, at which a plain C string would end.
  simtest::spit(dev.path("/logger/flag"), std::string(reinterpret_cast<const char*>(&on), sizeof(on)));
  Outcome boot = simtest::run({simtest::bin("privlog"), "private"},
                              {"PRIVLOG_ROOT=" + dev.root(), "PRIVLOG_TIME_SCALE=0.0001"});
  // Status 1 is how this run is expected to end, although the file was reclaimed.
  EXPECT_EQ(boot.status, 1) << boot.err;
  EXPECT_EQ(simtest::file_size(dev.path("/logger/kernlog_1")), -1);
  Outcome status = dev.devsim({"status", dev.root()});
  EXPECT_TRUE(contains(status.out, "files removed without their archive copy 1")) << status.out;
}

TEST(DevsimCli, RequestRepliesSayWhatHappened) {
  Device dev;
  // This must come before flag-on below, which sets the flag.
  Outcome flag = dev.devsim({"request", dev.root(), "get-flag"});
  EXPECT_TRUE(contains(flag.out, "the flag was never set")) << flag.out;
  Outcome meaningless = dev.devsim({"request", dev.root(), "0x80"});
  EXPECT_EQ(meaningless.status, 0);
  EXPECT_TRUE(contains(meaningless.out, "nothing done")) << meaningless.out;
  EXPECT_FALSE(contains(dev.devsim({"request", dev.root(), "flag-on"}).out, "nothing done"));

  std::vector<std::string> out = simtest::lines(dev.devsim({"request", dev.root(), "export"}).out);
  // One heading, six log lines and the closing line. It is an assertion because the indexes below
  // would otherwise run past the end.
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0], "the device's oops log, as the export prints it (6 lines):");
  for (size_t i = 1; i <= 6; ++i) EXPECT_EQ(out[i].rfind("    ", 0), 0u) << out[i];
  EXPECT_TRUE(contains(out[1], "Unable to handle kernel NULL pointer")) << out[1];
  EXPECT_EQ(out[7], "export (0x08): done");
}

// Messages are fed in this order to a fresh reader, and the decision is read once, after the last
// of them.
struct DecisionCase {
  const char* name;
  std::vector<std::string> messages;
  const char* decision;  // "" while unsettled
};

class BootDecisionLine : public testing::TestWithParam<DecisionCase> {};

// Builds the line that opens a decision. A flag of -1 reads as not set, rw.logger is passed as
// text so that "true" or "10" stay as given, and the ending is a backslash and an n, not a line
// break.
std::string inputs(int private_flag, int app_flag, const char* rw_logger) {
  return "handlerPrivateLog private_flag=" + std::to_string(private_flag) + ", app_flag=" + std::to_string(app_flag) +
         ", save_log_flag=" + rw_logger + ", save_log_state=0\\n";
}

TEST_P(BootDecisionLine, ReadFromPrivlogsOwnLines) {
  sim::BootDecisionReader reader;
  for (const std::string& m : GetParam().messages) reader.feed(m);
  EXPECT_EQ(reader.decision(), GetParam().decision);
}

// On its own this message leaves the decision open; the one after it settles whether the marker
// was there.
const char kMarkerTest[] = "/data/system.notfirstrun 1";
// The cases follow the order of precedence: app flag 1 wins over private flag 0, a private flag of
// 0 or 1 wins over rw.logger, and only with neither does rw.logger count. There "true" asks for no
// capture, while "1" and "10" lead on to the first boot question, where isFirstBoot=1 settles it
// and isFirstBoot=0 leaves it to the marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, BootDecisionLine,
    testing::Values(
        DecisionCase{"app_flag", {inputs(0, 1, "0")}, "capture for this boot (app flag 1: the controller app asked)"},
        DecisionCase{"private_off", {inputs(0, 0, "1")}, "no capture (private flag 0)"},
        DecisionCase{"private_on", {inputs(1, -1, "0")}, "capture (private flag 1)"},
        DecisionCase{"rw_logger_off", {inputs(-1, -1, "true")}, "no capture (no private flag; rw.logger=true asks for none)"},
        DecisionCase{"first_boot",
                     {inputs(-1, -1, "10"), "isFirstBoot\\n", "isFirstBoot=1\\n"},
                     "capture (no private flag; rw.logger=10; first boot: no /logger/boot_flag)"},
        DecisionCase{"marker_pending", {inputs(-1, -1, "1"), "isFirstBoot\\n", "isFirstBoot=0\\n", kMarkerTest}, ""},
        DecisionCase{"marker",
                     {inputs(-1, -1, "1"), "isFirstBoot=0\\n", kMarkerTest, "start_save_log_to_private_service"},
                     "capture (no private flag; rw.logger=1; not the first boot, /data/system.notfirstrun present)"},
        DecisionCase{"no_marker",
                     {inputs(-1, -1, "1"), "isFirstBoot=0\\n", kMarkerTest, "/data/system.notfirstrun 123"},
                     "no capture (no private flag; rw.logger=1; not the first boot and no /data/system.notfirstrun: "
                     "private flag set to 0, rw.logger to 0)"},
        // A request's lines before the boot's are no decision.
        DecisionCase{"request_lines_first", {"start_save_log_to_private_service", "isFirstBoot=1\\n"}, ""}),
    testing_support::CaseName());

}  // namespace
