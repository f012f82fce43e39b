// Hostile input: names on the partition, tool output, integer files,
// planted links and missing pieces.  Whatever the input, no command runs
// that a name did not ask for, nothing outside the partition and the two
// app directories changes, no copy lands under another name, only files
// that the run means to delete go, and the run ends.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "support/case_name.h"
#include "support/device_tools.h"
#include "support/hostile_world.h"
#include "support/sandbox.h"

using testing_support::df_line;
using testing_support::DeviceTools;
using testing_support::Holder;
using testing_support::Sandbox;
using namespace testing_support::hostile;

namespace {

using testing_support::operator<<;  // cases print as their names

// --- names on the partition ---------------------------------------------

struct NameCase {
  const char* label;
  std::string name;
  bool held;       // a process holds it open
  bool exported;   // copied and then removed by the export
  bool reclaimed;  // removed by the start's reclamation
};

std::string long_name(const char* tag, size_t length) {
  std::string n = std::string(tag) + "_";
  return n + std::string(length - n.size(), 'a');
}

std::vector<NameCase> name_cases() {
  return {
      {"substitution", "kernlog_$(touch x)", false, true, true},
      {"backquotes", "kernlog_`reboot`", false, true, true},
      {"separator", "kernlog_;reboot", false, true, true},
      {"pipe_and", "mainlog_|reboot&&x", false, true, true},
      {"blanks", "kernlog_ a  b\tc", false, true, true},
      {"single_quotes", "kernlog_'x'''", false, true, true},
      {"double_quotes", "mainlog_\"$(x)\"", false, true, true},
      {"glob_and_vars", "kernlog_* $HOME ${x:-reboot}", false, true, true},
      {"backslash", "kernlog_\\;x\\", false, true, true},
      {"leading_dash", "-kernlog_x", false, true, true},
      {"dash_options", "--mainlog -rf", false, true, true},
      {"dots_inside", "kernlog_..", false, true, true},
      // ls shows no dot names, so such a file is never taken.
      {"dots_leading", "..kernlog_..", false, false, false},
      // Each line of such a name is taken as a name of its own; none is.
      {"newline", "kernlog_a\nreboot", false, false, false},
      {"newline_command", "x\nmainlog_;x", false, false, false},
      {"capitals_only", "KERNLOG_x", false, false, false},
      {"mixed_capitals", "MainLog_x", false, false, false},
      {"len40", long_name("kernlog", 40), false, true, true},
      {"len49", long_name("kernlog", 49), false, true, true},
      {"len50", long_name("mainlog", 50), false, true, true},
      // The copy path in the log copy app's directory fits up to 213; a
      // longer name is never taken, so it never holds its tag up.
      {"len213", long_name("kernlog", 213), false, true, true},
      {"len214", long_name("kernlog", 214), false, false, false},
      {"len246", long_name("mainlog", 246), false, false, false},
      {"len247", long_name("mainlog", 247), false, false, false},
      {"len254", long_name("kernlog", 254), false, false, false},
      // Held files whose name field is cut in the in-use list.
      {"held_len40", long_name("mainlog", 40), true, false, false},
      {"held_len50", long_name("mainlog", 50), true, false, false},
      {"held_quotes", "mainlog_'$(x)'", true, false, false},
      {"held_high_bytes", "mainlog_\xe9t\xe9\xff", true, false, false},
  };
}

// Test names carry the label; the bytes of a case say nothing.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class HostileName : public ::testing::TestWithParam<NameCase> {
 protected:
  // A device with the hostile file, an untagged bystander and a held
  // capture file of the main tag, real tools from the simulator.
  void SetUp() override {
    use_toolbox(dev_);
    dev_.write_file("/logger/notes.txt", "not a capture file");
    held_ = std::make_unique<Holder>(dev_.path("/logger/mainlog_held"));
    const NameCase& c = GetParam();
    dev_.write_file("/logger/" + c.name, std::string("captured ") + c.label);
    if (c.held) name_holder_ = std::make_unique<Holder>(dev_.path("/logger/" + c.name));
    tools_.set_df(df_line("/logger", "24.0M", "23.0M", "1.0M") +
                  df_line("/data", "2.0G", "1.5G", "500.0M"));
  }

  Sandbox dev_;
  DeviceTools tools_{dev_};
  std::unique_ptr<Holder> held_, name_holder_;
};

void expect_removed_only(const Tree& before, const Tree& after, const std::string& name,
                         bool removed) {
  for (const auto& [path, node] : before) {
    bool gone = after.count(path) == 0;
    EXPECT_EQ(gone, removed && path == name) << printable(path);
    if (!gone) EXPECT_EQ(after.at(path), node) << printable(path);
  }
  EXPECT_LE(after.size(), before.size());
}

TEST_P(HostileName, ExportCopiesWholeNamesAndDeletesOnlyCopiedFreeFiles) {
  const NameCase& c = GetParam();
  World world(dev_);
  Tree partition = tree(dev_, "/logger");
  dev_.write_int(kOps, 0x08);
  ASSERT_EQ(run_bounded(dev_), 1);

  world.expect_unchanged();
  expect_removed_only(partition, tree(dev_, "/logger"), c.name, c.exported);
  expect_copies_of(dev_, partition);
  bool copied = exists_node(dev_, kCopyDir + c.name);
  EXPECT_EQ(copied, c.exported || (c.held && c.name.size() <= 213)) << printable(c.name);
  expect_no_chown(tools_);
  EXPECT_TRUE(held_->alive());
  EXPECT_EQ(dev_.read_int(kOps), 0);
}

TEST_P(HostileName, ReclamationRemovesOnlyWholeFreeCaptureFiles) {
  const NameCase& c = GetParam();
  World world(dev_);
  Tree partition = tree(dev_, "/logger");
  dev_.write_int("/logger/flag", 1);
  partition = tree(dev_, "/logger");
  ASSERT_EQ(run_bounded(dev_, {"private"}), 1);

  world.expect_unchanged();
  expect_removed_only(partition, tree(dev_, "/logger"), c.name, c.reclaimed);
  expect_copies_of(dev_, partition);
  expect_no_chown(tools_);
  EXPECT_TRUE(held_->alive());
  EXPECT_EQ(dev_.property("save_log_state"), "0");
}

INSTANTIATE_TEST_SUITE_P(Names, HostileName, ::testing::ValuesIn(name_cases()),
                         [](const ::testing::TestParamInfo<NameCase>& i) {
                           return std::string(i.param.label);
                         });

// --- tool output -----------------------------------------------------------

struct ToolCase {
  const char* label;
  const char* tool;  // "lsof" or "df"
  std::string text;
  bool kept;         // the free capture file survives the export
  int32_t total, free;  // the size replies
};

const std::string kPath = "/logger/kernlog_1";
const std::string kGoodDf = df_line("/logger", "24.0M", "20.0M", "4.0M");

std::vector<ToolCase> tool_cases() {
  std::string bin = std::string("\x01\x02\xff\xfe\x80\x1b[31m\t\r\x7f", 12);
  return {
      // No header: this is no output of a working lsof, so nothing it
      // fails to show may be deleted.
      {"lsof_empty", "lsof", "", true, 24, 4},
      {"lsof_header_only", "lsof", "COMMAND     PID  USER   FD   TYPE  DEVICE SIZE/OFF NODE NAME\n",
       false, 24, 4},
      // A line that names the file but shows no pid: held, not free.
      {"lsof_short", "lsof", kPath + "\n", true, 24, 4},
      {"lsof_overlong", "lsof", std::string(400, 'x') + " " + kPath + "\n", true, 24, 4},
      {"lsof_binary", "lsof", bin + " " + kPath + bin + "\n", true, 24, 4},
      {"lsof_zero_byte", "lsof", std::string("ab\0cd ", 6) + kPath + "\n", true, 24, 4},
      {"lsof_no_newline", "lsof", "logcat   abc " + kPath, true, 24, 4},
      {"df_empty", "df", "", false, 0, 0},
      {"df_blank_line", "df", "\n", false, 0, 0},
      {"df_short", "df", "/logger 1.5G\n/data 3G\n", false, 0, 0},
      {"df_overlong", "df", "/logger /data " + std::string(500, '9') + "M\n", false, 0, 0},
      {"df_binary", "df", "/logger /data" + bin + bin + bin + "\n", false, 0, 0},
      {"df_zero_byte", "df", std::string("/logger /data\0 1.5G", 19) + "\n", false, 0, 0},
      {"df_huge_numbers", "df", df_line("/logger", "9999.9G", "1.0M", "9999.9G"), false, 10239897,
       10239897},
  };
}

void PrintTo(const ToolCase& c, std::ostream* os) { *os << c.label; }

class HostileTool : public ::testing::TestWithParam<ToolCase> {};

TEST_P(HostileTool, RepliesAreWholeIntegersAndOnlyFreeFilesGo) {
  const ToolCase& c = GetParam();
  Sandbox dev;
  DeviceTools tools(dev);
  use_toolbox(dev);
  tools.set_df(kGoodDf);
  if (std::string(c.tool) == "lsof") {
    dev.tool_prints("lsof", c.text);
  } else {
    tools.set_df(c.text);
  }
  dev.write_file(kPath, "kernel");
  World world(dev);

  dev.write_int(kResult, 77);
  for (auto [op, want] : {std::pair{0x40, c.total}, std::pair{0x20, c.free}}) {
    dev.write_int(kOps, op);
    ASSERT_EQ(run_bounded(dev), 1);
    ASSERT_EQ(dev.read_file(kResult).size(), 4u);
    EXPECT_EQ(dev.read_int(kResult), want) << std::hex << op;
  }
  dev.write_int(kOps, 0x08);
  ASSERT_EQ(run_bounded(dev), 1);
  EXPECT_EQ(dev.exists(kPath), c.kept);
  EXPECT_EQ(dev.read_file(kCopyDir + "kernlog_1"), "kernel");
  // The boot-time run ends too: no service holds the file.
  dev.write_int("/logger/flag", 1);
  ASSERT_EQ(run_bounded(dev, {"private"}), 1);
  EXPECT_EQ(dev.property("save_log_state"), "0");
  world.expect_unchanged();
}

INSTANTIATE_TEST_SUITE_P(Output, HostileTool, ::testing::ValuesIn(tool_cases()),
                         [](const ::testing::TestParamInfo<ToolCase>& i) {
                           return std::string(i.param.label);
                         });

// --- integer files, links and missing pieces --------------------------------

struct SetupCase {
  const char* label;
  void (*setup)(const Sandbox& dev);
  int32_t ops;  // the request posted (when the setup leaves log_ops.txt)
  bool source_kept;  // kernlog_1 on the partition after the export
};

void ops_empty(const Sandbox& dev) { dev.write_file(kOps, ""); }
void ops_short(const Sandbox& dev) { dev.write_file(kOps, std::string("\x08\x00", 2)); }
void ops_long(const Sandbox& dev) {
  dev.write_file(kOps, std::string("\x08\x00\x00\x00\xff\xff\xff\xff\x01", 9));
}
// A link planted for each integer file of the controller app.
void ops_link(const Sandbox& dev) {
  dev.write_int(kVictim, 0x08);
  dev.symlink(dev.path(kVictim), kOps);
}
void result_link(const Sandbox& dev) {
  dev.write_int(kVictim, 5);
  dev.symlink(dev.path(kVictim), kResult);
  dev.write_int(kOps, 0x20);
}
void app_flag_link(const Sandbox& dev) {
  dev.write_int(kVictim, 1);
  dev.symlink(dev.path(kVictim), kAppFlag);
  dev.write_int(kOps, 0x08);
}
void flag_reply_link(const Sandbox& dev) {
  dev.write_int("/logger/flag", 1);
  dev.symlink(dev.path(kVictim), kResult);
  dev.write_int(kOps, 0x10);
}
// Links planted in the log copy app's directory under the copy's name.
void copy_link_to_file(const Sandbox& dev) { dev.symlink(dev.path(kVictim), kCopyDir + "kernlog_1"); }
void copy_link_to_dir(const Sandbox& dev) {
  dev.symlink(dev.path("/data/outside"), kCopyDir + "kernlog_1");
}
void copy_fifo(const Sandbox& dev) {
  ASSERT_EQ(mkfifo(dev.path(kCopyDir + "kernlog_1").c_str(), 0666), 0);
}
// A second name for a file elsewhere, planted where privlog writes: the
// write must not land in that file, and the source must not go on the
// word of a copy that was never made.
void copy_hard_link(const Sandbox& dev) {
  ASSERT_EQ(link(dev.path(kVictim).c_str(), dev.path(kCopyDir + "kernlog_1").c_str()), 0);
}
void copy_is_the_source(const Sandbox& dev) {
  ASSERT_EQ(link(dev.path(kPath).c_str(), dev.path(kCopyDir + "kernlog_1").c_str()), 0);
}
void reply_hard_link(const Sandbox& dev) {
  dev.write_int("/logger/flag", 1);
  ASSERT_EQ(link(dev.path(kVictim).c_str(), dev.path(kResult).c_str()), 0);
  dev.write_int(kOps, 0x10);
}
void copy_dir_link(const Sandbox& dev) {
  dev.remove_all(kCopyDir);
  dev.symlink(dev.path("/data/outside"), kCopyDir.substr(0, kCopyDir.size() - 1));
}
void copy_dir_missing(const Sandbox& dev) { dev.remove_all(kCopyDir); }
// The controller app's directory a link to a directory of an app's user:
// refused, so its request word is neither read nor cleared through it.
void controller_dir_link(const Sandbox& dev) {
  const std::string ops(kOps);
  const std::string dir = ops.substr(0, ops.rfind('/'));
  dev.remove_all(dir);
  dev.make_dir("/data/outside/app");
  dev.write_int("/data/outside/app/log_ops.txt", 0x08);
  if (geteuid() == 0) ASSERT_EQ(chown(dev.path("/data/outside/app").c_str(), testing_support::kControllerAppUid,
                    testing_support::kControllerAppUid), 0);
  dev.symlink(dev.path("/data/outside/app"), dir);
}
void copy_dir_is_file(const Sandbox& dev) {
  dev.remove_all(kCopyDir);
  dev.write_file(kCopyDir.substr(0, kCopyDir.size() - 1), "not a directory");
}
// A link on the partition must not leak another file to the app.
void partition_link(const Sandbox& dev) {
  dev.remove_all(kPath);
  dev.symlink(dev.path(kVictim), kPath);
}
// Capture names on the partition that are no regular files: a FIFO must
// not hold the copy up (nobody ever writes it), a directory is no file.
void partition_fifo(const Sandbox& dev) {
  dev.remove_all(kPath);
  ASSERT_EQ(mkfifo(dev.path(kPath).c_str(), 0666), 0);
}
void partition_dir(const Sandbox& dev) {
  dev.remove_all(kPath);
  dev.make_dir(kPath);
}
// A name with a newline in the app's directory forges a listing line whose
// owner field would run as commands in the hand-over.
void forged_owner_line(const Sandbox& dev) {
  dev.write_file(kCopyDir + "a\ndrwxrwx--x u;x;1234 cache", "");
}
void no_shell(const Sandbox& dev) { dev.remove_all("/system/bin/sh"); }
void no_tools(const Sandbox& dev) {
  for (const char* t : {"ls", "lsof", "df", "chown", "cat"}) dev.remove_all(std::string("/system/bin/") + t);
}
void tools_fail(const Sandbox& dev) {
  for (const char* t : {"ls", "lsof", "df", "chown", "cat"}) {
    dev.tool(t, "/usr/bin/printf 'x\\n' >&2; exit 127");
  }
}

std::vector<SetupCase> setup_cases() {
  return {
      {"ops_empty", ops_empty, -1, true},
      {"ops_short", ops_short, -1, false},  // the bytes it holds are read
      {"ops_long", ops_long, -1, false},
      {"ops_link", ops_link, -1, true},
      {"result_link", result_link, -1, true},
      {"app_flag_link", app_flag_link, -1, false},
      {"flag_reply_link", flag_reply_link, -1, true},
      {"copy_link_to_file", copy_link_to_file, 0x08, true},
      {"copy_link_to_dir", copy_link_to_dir, 0x08, true},
      {"copy_fifo", copy_fifo, 0x08, true},
      {"copy_hard_link", copy_hard_link, 0x08, true},
      {"copy_is_the_source", copy_is_the_source, 0x08, true},
      {"reply_hard_link", reply_hard_link, -1, true},
      {"copy_dir_link", copy_dir_link, 0x08, true},
      {"copy_dir_missing", copy_dir_missing, 0x08, true},
      {"controller_dir_link", controller_dir_link, -1, true},
      {"copy_dir_is_file", copy_dir_is_file, 0x08, true},
      {"partition_link", partition_link, 0x08, true},
      {"partition_fifo", partition_fifo, 0x08, true},
      {"partition_dir", partition_dir, 0x08, true},
      {"forged_owner_line", forged_owner_line, 0x08, false},
      {"no_shell", no_shell, 0x08, false},  // the tools run without one
      {"no_tools", no_tools, 0x08, true},
      {"tools_fail", tools_fail, 0x08, true},
  };
}

void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.label; }

class HostileSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(HostileSetup, NothingOutsideChangesAndTheRunsEnd) {
  const SetupCase& c = GetParam();
  Sandbox dev;
  DeviceTools tools(dev);
  use_toolbox(dev);
  tools.set_df(df_line("/logger", "24.0M", "23.0M", "1.0M") +
               df_line("/data", "2.0G", "1.5G", "500.0M"));
  dev.make_dir("/data/outside");
  dev.write_file("/data/outside/keep", "outside");
  dev.write_file(kVictim, "victim");
  dev.write_file(kPath, "kernel");
  c.setup(dev);
  if (c.ops >= 0) dev.write_int(kOps, c.ops);
  World world(dev);

  ASSERT_EQ(run_bounded(dev), 1);
  EXPECT_EQ(dev.exists(kPath), c.source_kept);
  // A link planted for log_ops.txt (or for its directory) stays a link,
  // and no request word is left behind anywhere else.
  struct stat st, dir;
  const std::string ops = dev.path(kOps);
  if (lstat(ops.substr(0, ops.rfind('/')).c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
      lstat(ops.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    EXPECT_EQ(dev.read_int(kOps), 0);
  }
  expect_no_chown(tools);

  // The boot-time run with capture asked for: reclamation and the monitor's
  // setup over the same hostile device.
  if (!exists_node(dev, kPath)) dev.write_file(kPath, "kernel");
  dev.write_int("/logger/flag", 1);
  ASSERT_EQ(run_bounded(dev, {"private"}), 1);
  expect_no_chown(tools);
  world.expect_unchanged();
}

INSTANTIATE_TEST_SUITE_P(Setups, HostileSetup, ::testing::ValuesIn(setup_cases()),
                         [](const ::testing::TestParamInfo<SetupCase>& i) {
                           return std::string(i.param.label);
                         });

}  // namespace
