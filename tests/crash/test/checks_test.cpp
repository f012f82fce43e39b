// checks_test.cpp - what the crash suite calls lost, unlogged or in scope.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "crash/jobs.h"
#include "crash/syscalls.h"
#include "support/case_name.h"

namespace {

// One target and device root, with the scope verdict expected for the pair. The root either ends
// in a slash or is empty; with an empty root, device files are named straight from /, as in
// /logger/kernlog_1.
struct ScopeCase {
  const char* name;
  const char* target;
  const char* root;
  bool in_scope;
};
using testing_support::operator<<;

class Scope : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(Scope, FaultsGoToTheDevicesFilesPipesAndSockets) {
  EXPECT_EQ(crash::target_in_scope(GetParam().target, GetParam().root), GetParam().in_scope);
}

// The near misses matter most here. /rx/logger/kernlog_1 shares the characters /r with the root
// /r/, so only the root's closing slash tells them apart, and /r/dev/log/main lies under the root
// yet stays out of scope.
INSTANTIATE_TEST_SUITE_P(
    Cases, Scope,
    ::testing::Values(ScopeCase{"partition_file", "/r/logger/kernlog_1", "/r/", true},
                      ScopeCase{"pipe", "pipe:[77]", "/r/", true},
                      ScopeCase{"socket", "socket:[78]", "", true},
                      ScopeCase{"device_log", "/r/dev/log/main", "/r/", false},
                      ScopeCase{"properties", "/r/dev/properties.log", "/r/", false},
                      ScopeCase{"library", "/lib/x86_64-linux-gnu/libc.so.6", "/r/", false},
                      ScopeCase{"other_root", "/rx/logger/kernlog_1", "/r/", false},
                      ScopeCase{"box_partition", "/logger/kernlog_1", "", true},
                      ScopeCase{"box_proc", "/proc/1/fd", "", false}),
    testing_support::CaseName());

// A device folder with the export's layout as it was before the job.
class Kept : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/privlog-checks-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dev_.root = tmpl;
    // Both folders must exist before the first put, since an ofstream creates a file but not its
    // directory.
    system(("mkdir -p " + dev_.logger() + " " + dev_.log_copy()).c_str());
    layout_ = crash::layout_of(crash::JobKind::kExport);
    for (const crash::CaptureFile& f : layout_.files) put(dev_.logger() + f.name, crash::capture_bytes(f));
  }
  void TearDown() override { system(("rm -rf " + dev_.root).c_str()); }
  // Replaces whatever the file held. The temporary stream is closed at the end of its statement,
  // so the bytes are written before the owner changes. Only root may give a file away, so an
  // unprivileged run leaves copies with the test's own user.
  void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    if (geteuid() == 0 && path.compare(0, dev_.log_copy().size(), dev_.log_copy()) == 0) {
      ASSERT_EQ(chown(path.c_str(), 10055, 10055), 0);
    }
  }
  // The returned reference points into layout_, so it holds as long as layout_ is not reassigned.
  // An unknown name fails the test but still needs something to return, hence the first entry.
  const crash::CaptureFile& file(const std::string& name) {
    for (const crash::CaptureFile& f : layout_.files) {
      if (f.name == name) return f;
    }
    ADD_FAILURE() << name;
    return layout_.files[0];
  }
  crash::DeviceView dev_;
  crash::Layout layout_;
};

TEST_F(Kept, AFileMovedWholeIsKeptAndAnythingElseIsNot) {
  const crash::CaptureFile& moved = file("kernlog_01");
  put(dev_.log_copy() + moved.name, crash::capture_bytes(moved));
  unlink((dev_.logger() + moved.name).c_str());
  EXPECT_TRUE(crash::check_kept(dev_, layout_).empty());

  // Cut short in the app's directory and gone from the partition: lost, and
  // the copy is not its source.
  put(dev_.log_copy() + moved.name, crash::capture_bytes(moved).substr(0, 100));
  std::vector<std::string> p = crash::check_kept(dev_, layout_);
  // Fatal on a wrong count, since the next lines index both entries. One short copy gives two
  // problems, the loss first.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_NE(p[0].find("lost kernlog_01"), std::string::npos) << p[0];
  EXPECT_NE(p[1].find("copy kernlog_01 is not its source"), std::string::npos) << p[1];
}

TEST_F(Kept, AHeldFileGoneIsCalledSoEvenWhenItsCopyIsWhole) {
  const crash::CaptureFile& held = file("kernlog_04");
  // Checks the premise: were this file not held, the test would prove nothing about held files.
  ASSERT_TRUE(held.held);
  put(dev_.log_copy() + held.name, crash::capture_bytes(held));
  unlink((dev_.logger() + held.name).c_str());
  std::vector<std::string> p = crash::check_kept(dev_, layout_);
  // The whole copy adds no second problem; the deletion alone is reported.
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0], "held file kernlog_04 deleted");
}

TEST(FaultLogged, ANewLineNamingTheToolTheFileOrAFailure) {
  crash::Hit ls;
  ls.program = "ls";
  crash::Hit copy;
  copy.program = "privlog";
  copy.privlog_child = true;
  copy.target = "/data/data/com.kestronvel.logcopyservice/.privlog-copy.9.0";
  const std::vector<std::string> base = {"loggger", "copyFile111 cmd=chown x",
                                         "lsof failed (no header): every capture file counts as held"};
  // The first line is also in base, so the verdict rests on the second, which names ls as a word
  // of its own.
  EXPECT_TRUE(crash::fault_logged(ls, crash::Fault::kKill, {"loggger", "listing: ls ended by signal 9"}, base));
  // This line contains neither the program's name nor the hit's target path, yet a new report of a
  // failed copy is enough.
  EXPECT_TRUE(crash::fault_logged(copy, crash::Fault::kEio, {"archive copy of kernlog_1 failed"}, base));
  // Lines the fault-free run writes too say nothing of the fault, and a
  // tool's name inside a word is not the tool.
  EXPECT_FALSE(crash::fault_logged(ls, crash::Fault::kKill, base, base));
  EXPECT_FALSE(crash::fault_logged(ls, crash::Fault::kKill, {"findOldestFileName tag=kernlog, ret="}, base));
}

}  // namespace
