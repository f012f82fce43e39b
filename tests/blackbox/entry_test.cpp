// Black-box runs of privlog: command-line shapes, the missing partition,
// and request dispatch.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "support/case_name.h"
#include "support/sandbox.h"
#include "support/traced_calls.h"

using testing_support::CaseName;
using testing_support::Sandbox;

namespace {

using testing_support::operator<<;  // cases print as their names

// The tests drive privlog from outside: a request word goes into kOps, privlog runs once in a
// fresh sandbox, and the files it leaves and the messages it logs show what it served. kResult
// takes the size replies and kFlag the on/off state. A handled word reads back as 0, so a nonzero
// kOps afterwards means the request is still pending.
const char kOps[] = "/data/data/com.kestronvel.loggerservice/log_ops.txt";
const char kResult[] = "/data/data/com.kestronvel.loggerservice/result.txt";
const char kFlag[] = "/logger/flag";

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// An empty optional expects no number to be found: the test writes no flag beforehand, so a case
// that does not switch it stays empty.
struct OpsCase {
  const char* name;
  int32_t ops;
  std::optional<int32_t> flag;    // /logger/flag afterwards
  std::optional<int32_t> result;  // result.txt afterwards (starts at 77)
};

class OpsDispatch : public ::testing::TestWithParam<OpsCase> {};

TEST_P(OpsDispatch, ServesOnlyTheFirstSetBitAndClearsTheWord) {
  const OpsCase& c = GetParam();
  Sandbox dev;
  dev.write_int(kOps, c.ops);
  // No case replies with 77, so an untouched reply file can be told from a reply of 0.
  dev.write_int(kResult, 77);
  auto r = dev.run();
  EXPECT_EQ(r.status, 1);
  // The word is cleared even when no known bit was set, so an unknown bit is dropped, not kept for
  // a later run.
  EXPECT_EQ(dev.read_int(kOps), 0);
  EXPECT_EQ(dev.read_int(kFlag), c.flag);
  EXPECT_EQ(dev.read_int(kResult), c.result);
  auto log = dev.log_messages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "loggger");
  EXPECT_EQ(log[1], "handlerOps ops=" + std::to_string(c.ops) + "\n");
}

// 0x03 holds 0x01 and 0x02 but leaves the flag at 1, so 0x01 is served first; 0x24 is 0x20 plus
// 0x04 and gets the size reply. -1 has every bit set and still only switches the flag on.
INSTANTIATE_TEST_SUITE_P(
    Table, OpsDispatch,
    ::testing::Values(OpsCase{"flag_on", 0x01, 1, 77}, OpsCase{"on_before_off", 0x03, 1, 77},
                      OpsCase{"flag_off", 0x02, 0, 77}, OpsCase{"every_bit", -1, 1, 77},
                      // Free size without a df to ask: the reply is 0.
                      OpsCase{"free_size_before_stop", 0x24, std::nullopt, 0},
                      OpsCase{"unknown_bit", 0x80, std::nullopt, 77},
                      OpsCase{"none", 0, std::nullopt, 77}),
    CaseName());

struct ChannelCase {
  const char* name;
  int32_t ops;
  size_t messages;  // each way between privlog and the controller app's child
};

class RequestChannel : public ::testing::TestWithParam<ChannelCase> {};

// The child sends the word unasked and gets the run's writes in one
// message; only the size replies ask it once more (whether result.txt
// exists, before the probe runs).
TEST_P(RequestChannel, CostsOneMessageEachWayButForASizesQuestion) {
  const ChannelCase& c = GetParam();
  Sandbox dev;
  dev.write_int(kFlag, 1);
  dev.write_int(kResult, 77);
  dev.write_int(kOps, c.ops);
  testing_support::TracedRun t = testing_support::traced_run(dev, {}, {}, "sendmsg");
  EXPECT_EQ(t.status, 1);
  EXPECT_EQ(dev.read_int(kOps), 0);
  // The trace holds the sends of both processes, so one message each way counts as 2 calls and
  // free_size's two as 4.
  EXPECT_EQ(testing_support::count_calls(t.calls, "sendmsg("), 2 * c.messages) << t.text();
}

INSTANTIATE_TEST_SUITE_P(Requests, RequestChannel,
                         ::testing::Values(ChannelCase{"flag_reply", 0x10, 1}, ChannelCase{"flag_on", 0x01, 1},
                                           ChannelCase{"no_bit", 0x00, 1}, ChannelCase{"free_size", 0x20, 2}),
                         CaseName());

// 0x04 is tested after 0x08 and before 0x40, whatever the bits' values.
TEST(Dispatch, ExportWinsOverStop) {
  Sandbox dev;
  dev.tool_prints("ls", "kernlog_1\n");
  dev.write_int(kOps, 0x0C);
  dev.run();
  // Stopping sets properties, which would show up in this log, so its absence means that 0x04 was
  // not served.
  EXPECT_FALSE(dev.exists("/dev/properties.log"));
  EXPECT_TRUE(has_line(dev.log_messages(),
                       "copy_all_log_to_sdcard srcPath=/logger/kernlog_1, "
                       "desPath=/data/data/com.kestronvel.logcopyservice/kernlog_1\n"));
  EXPECT_EQ(dev.read_int(kOps), 0);
}

TEST(Dispatch, StopWinsOverTotalSize) {
  Sandbox dev;
  dev.write_int(kOps, 0x44);
  dev.write_int(kResult, 77);
  dev.run();
  // The comparison is exact, so the order counts: the three services are stopped before the saved
  // state goes to 0.
  EXPECT_EQ(dev.property_log(),
            (std::vector<std::string>{"ctl.stop=logger_private", "ctl.stop=logger_kernel",
                                      "ctl.stop=logger_android", "save_log_state=0"}));
  EXPECT_TRUE(has_line(dev.log_messages(), "stop_save_log_to_private_service"));
  EXPECT_EQ(dev.read_int(kResult), 77);
  EXPECT_EQ(dev.read_int(kOps), 0);
}

TEST(Dispatch, MissingRequestFileIsCreatedHoldingZero) {
  Sandbox dev;
  dev.run();
  EXPECT_EQ(dev.read_int(kOps), 0);
  EXPECT_TRUE(has_line(dev.log_messages(), "handlerOps ops=0\n"));
}

TEST(Dispatch, ShortRequestFileIsServedWithTheBytesItHolds) {
  Sandbox dev;
  // The length is passed so that the file holds exactly one byte. It fills the low byte of a
  // little-endian word whose other bytes are 0, giving ops=1, although the short read is logged as
  // a failure.
  dev.write_file(kOps, std::string("\x01", 1));
  dev.run();
  EXPECT_EQ(dev.read_int(kFlag), 1);
  EXPECT_EQ(dev.read_int(kOps), 0);
  auto log = dev.log_messages();
  EXPECT_TRUE(has_line(log, "get_index fail rc=0  !!\n"));
  EXPECT_TRUE(has_line(log, "handlerOps ops=1\n"));
}

// A size reply goes only into a result.txt that already exists; here there is none, and the
// request is still cleared.
TEST(Dispatch, SizeReplyNeverCreatesTheReplyFile) {
  Sandbox dev;
  dev.write_int(kOps, 0x20);
  dev.run();
  EXPECT_FALSE(dev.exists(kResult));
  EXPECT_EQ(dev.read_int(kOps), 0);
}

struct CommandLine {
  const char* name;
  std::vector<std::string> args;
  bool usage;  // a usage line on standard error
};

class CommandLines : public ::testing::TestWithParam<CommandLine> {};

// None of these shapes serves the pending request.
TEST_P(CommandLines, DoNothingAndExitOne) {
  Sandbox dev;
  dev.write_int(kOps, 0x01);
  auto r = dev.run(GetParam().args);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dev.read_int(kOps), 1);
  EXPECT_FALSE(dev.exists(kFlag));
  EXPECT_EQ(!r.err.empty(), GetParam().usage) << r.err;
  EXPECT_EQ(dev.log_messages().front(), "loggger");
}

// Only the exact word private is accepted: a capital or a trailing blank makes it a usage error.
// The private run prints no usage, yet it too leaves the request pending, since requests belong to
// the run without arguments.
INSTANTIATE_TEST_SUITE_P(
    Shapes, CommandLines,
    ::testing::Values(CommandLine{"private", {"private"}, false},
                      CommandLine{"capital_p", {"Private"}, true},
                      CommandLine{"trailing_blank", {"private "}, true},
                      CommandLine{"extra_word", {"private", "x"}, true},
                      CommandLine{"three_words", {"a", "b", "c"}, true}),
    CaseName());

struct Unsandboxed {
  const char* name;
  std::vector<std::string> env;  // how env(1) leaves PRIVLOG_ROOT
  std::vector<std::string> args;
};

class WithoutRoot : public ::testing::TestWithParam<Unsandboxed> {};

// Outside a box the host build would take the build machine's /dev for the
// device's: it refuses before touching any path and says how to run it.
TEST_P(WithoutRoot, RefusesOnStandardErrorAndTouchesNothing) {
  struct stat before;
  ASSERT_NE(::stat("/dev/privlog-box", &before), 0) << "this machine must not look like a box";
  // The machine may have its own /dev/log, so its presence is recorded first and compared after
  // the run.
  const bool had_log = ::stat("/dev/log", &before) == 0;
  const bool had_props = ::stat("/dev/properties.log", &before) == 0;
  Sandbox dev;
  std::vector<std::string> argv{"/usr/bin/env"};
  // env takes its options before the program and passes on the rest, as in env -u PRIVLOG_ROOT
  // privlog private.
  argv.insert(argv.end(), GetParam().env.begin(), GetParam().env.end());
  argv.push_back(PRIVLOG_BIN);
  argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
  auto r = dev.run_program(argv);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("PRIVLOG_ROOT=DIR"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("privlog-devsim boot DIR"), std::string::npos) << r.err;
  // The missing root is reported before the arguments are judged: even the bad line a b gets no
  // usage text.
  EXPECT_EQ(r.err.find("usage"), std::string::npos) << r.err;
  struct stat after;
  EXPECT_EQ(::stat("/dev/log", &after) == 0, had_log);
  EXPECT_EQ(::stat("/dev/properties.log", &after) == 0, had_props);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, WithoutRoot,
    ::testing::Values(Unsandboxed{"unset_request", {"-u", "PRIVLOG_ROOT"}, {}},
                      Unsandboxed{"unset_private", {"-u", "PRIVLOG_ROOT"}, {"private"}},
                      Unsandboxed{"empty_private", {"PRIVLOG_ROOT="}, {"private"}},
                      Unsandboxed{"unset_bad_line", {"-u", "PRIVLOG_ROOT"}, {"a", "b"}}),
    CaseName());

struct MissingPartition {
  const char* name;
  std::vector<std::string> args;
  bool logcopy_dir;
};

class WithoutPartition : public ::testing::TestWithParam<MissingPartition> {};

TEST_P(WithoutPartition, NoModeRunsAndTheRequestIsDroppedOnlyWithTheLogCopyDir) {
  Sandbox dev;
  dev.remove_all("/logger");
  if (!GetParam().logcopy_dir) dev.remove_all("/data/data/com.kestronvel.logcopyservice");
  dev.write_int(kOps, 0x01);
  auto r = dev.run(GetParam().args);
  EXPECT_EQ(r.status, 1);
  // Without the log copy directory the word must stay 1; with it, the word is cleared to 0 though
  // nothing is served, in both modes.
  EXPECT_EQ(dev.read_int(kOps), GetParam().logcopy_dir ? 0 : 1);
  EXPECT_FALSE(dev.exists("/logger"));
  // The single message shows that dispatch was not reached, as it would have logged a handlerOps
  // line.
  EXPECT_EQ(dev.log_messages(), std::vector<std::string>{"loggger"});
}

INSTANTIATE_TEST_SUITE_P(Modes, WithoutPartition,
                         ::testing::Values(MissingPartition{"boot", {}, true},
                                           MissingPartition{"private", {"private"}, true},
                                           MissingPartition{"boot_no_logcopy_dir", {}, false},
                                           MissingPartition{"private_no_logcopy_dir", {"private"},
                                                            false}),
                         CaseName());

TEST(Dispatch, LinkPlantedAsTheRequestFileIsNotFollowed) {
  Sandbox dev;
  dev.write_int("/logger/victim", 0x01);
  // The link's target is the sandbox's full path on the machine, so following it would really
  // reach the victim, whose 0x01 would then switch the flag on.
  dev.symlink(dev.path("/logger/victim"), kOps);
  dev.run();
  // The word behind the link is neither served nor overwritten.
  EXPECT_EQ(dev.read_int("/logger/victim"), 0x01);
  EXPECT_FALSE(dev.exists(kFlag));
  EXPECT_TRUE(has_line(dev.log_messages(), "handlerOps ops=0\n"));
}

TEST(Dispatch, LinkPlantedAsTheReplyFileIsNotWritten) {
  Sandbox dev;
  dev.write_int("/logger/victim", 5);
  dev.symlink(dev.path("/logger/victim"), kResult);
  // 0x40 asks for a size reply, which gives privlog a number to write; the victim's 5 must survive
  // it.
  dev.write_int(kOps, 0x40);
  dev.run();
  EXPECT_EQ(dev.read_int("/logger/victim"), 5);
}

}  // namespace
