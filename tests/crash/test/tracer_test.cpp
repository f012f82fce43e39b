// tracer_test.cpp - the crash tracer puts each fault where it says: the
// Nth call of the whole process tree, in the task that made it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "crash/tracer.h"

namespace {

using crash::Fault;

class TracerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/privlog-tracer-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { system(("rm -rf " + dir_).c_str()); }

  // A shell writes one file itself and has a forked echo write another.
  crash::Job job() const {
    crash::Job j;
    j.argv = {"/bin/sh", "-c", "cd " + dir_ + " && echo one > a && /bin/echo two > b"};
    j.env = {"PATH=/usr/bin:/bin"};
    j.count_from = "sh";
    j.device_root = dir_ + "/";
    j.timeout_seconds = 20;
    return j;
  }
  std::string read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;
};

TEST_F(TracerTest, CountsTheWholeTreeWithoutChangingIt) {
  crash::Trace t = crash::run_traced(job(), crash::Point());
  ASSERT_TRUE(t.started) << t.error;
  EXPECT_TRUE(WIFEXITED(t.status) && WEXITSTATUS(t.status) == 0);
  EXPECT_EQ(read("a"), "one\n");
  EXPECT_EQ(read("b"), "two\n");
  // Two creations and two writes at least, all in the folder.
  EXPECT_GE(t.calls[static_cast<int>(crash::Count::kEnospc)], 4u);
  EXPECT_GT(t.calls[0], t.calls[static_cast<int>(crash::Count::kEio)]);
}

// Each write-class call in turn fails: the call is the one named, it is
// the forked echo's when it falls there, and one of the files is wrong.
TEST_F(TracerTest, FailsTheNthCallOfTheTree) {
  crash::Trace clean = crash::run_traced(job(), crash::Point());
  uint64_t total = clean.calls[static_cast<int>(crash::Count::kEnospc)];
  bool hit_echo = false;
  for (uint64_t n = 1; n <= total; ++n) {
    unlink((dir_ + "/a").c_str());
    unlink((dir_ + "/b").c_str());
    crash::Point p;
    p.fault = Fault::kEnospc;
    p.n = n;
    crash::Trace t = crash::run_traced(job(), p);
    ASSERT_TRUE(t.fired) << n;
    EXPECT_EQ(t.hit.target.compare(0, dir_.size(), dir_), 0) << crash::describe(t.hit);
    hit_echo = hit_echo || t.hit.program == "echo";
    EXPECT_TRUE(read("a") != "one\n" || read("b") != "two\n") << crash::describe(t.hit);
    EXPECT_NE(t.hit.task_end, 0) << crash::describe(t.hit);
  }
  EXPECT_TRUE(hit_echo);
}

TEST_F(TracerTest, KillsTheTaskAtTheNthCall) {
  crash::Trace clean = crash::run_traced(job(), crash::Point());
  crash::Point p;
  p.fault = Fault::kKill;
  p.n = clean.calls[0];  // the last call of the job: echo's or the shell's exit
  crash::Trace t = crash::run_traced(job(), p);
  ASSERT_TRUE(t.fired);
  EXPECT_EQ(t.hit.task_end, 128 + SIGKILL) << crash::describe(t.hit);
  p.n = clean.calls[0] + 1;
  EXPECT_FALSE(crash::run_traced(job(), p).fired);
}

// A power cut while a parent waits in a vfork (beyond the reach of any
// stop until its child execs or ends): the parent counts as stopped while
// its child is, and the cut is taken at once.
TEST_F(TracerTest, PowerCutTakesAParentHeldInAVfork) {
  crash::Job j;
  j.argv = {VFORK_JOB, dir_};
  j.count_from = "privlog-crash-vfork-job";
  j.device_root = dir_ + "/";
  j.timeout_seconds = 60;
  crash::Point p;
  p.fault = Fault::kPowerCut;
  p.n = 1;  // the writer's creation of its file
  crash::Trace t = crash::run_traced(j, p);
  ASSERT_TRUE(t.fired) << t.error;
  EXPECT_EQ(t.hit.call, "openat") << crash::describe(t.hit);
  EXPECT_EQ(t.error, "");
  EXPECT_TRUE(t.snapshot_ok);
  EXPECT_FALSE(t.timed_out);
}

}  // namespace
