// safe_path_test.cpp - opening a device folder's files follows no link and
// waits on no FIFO; which folders root trusts; the /proc lines that say
// whether a recorded box is still the boot's.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/proc_info.h"
#include "common/safe_path.h"
#include "device.h"
#include "support/case_name.h"

namespace {

using testing_support::operator<<;  // cases print as their names

// A temporary folder with a regular file, a folder, a link to each, and a
// FIFO; removed with everything in it.
class Planted : public ::testing::Test {
 protected:
  // googletest still runs TearDown after a failed ASSERT here, but skips the test body, so the
  // tests may rely on the whole tree being there.
  void SetUp() override {
    char t[] = "/tmp/safe-path-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    dir_ = t;
    ASSERT_EQ(mkdir((dir_ + "/d").c_str(), 0755), 0);
    simtest::spit(dir_ + "/d/file", "text");
    // This file lies beside d, not in it, and its text is the tell-tale: anything that wrote or
    // truncated through d/link would change it.
    simtest::spit(dir_ + "/outside", "not to be touched");
    ASSERT_EQ(symlink((dir_ + "/outside").c_str(), (dir_ + "/d/link").c_str()), 0);
    ASSERT_EQ(symlink((dir_ + "/d").c_str(), (dir_ + "/dirlink").c_str()), 0);
    // Nothing ever opens the other end, so a plain blocking open of this FIFO would hang the test
    // instead of failing it.
    ASSERT_EQ(mkfifo((dir_ + "/d/fifo").c_str(), 0600), 0);
  }
  void TearDown() override { simtest::run({"/bin/rm", "-rf", dir_}); }
  std::string dir_;
};

// Each refusal has its own errno, so a case that fails for the wrong reason is caught too.
// "/d/../outside" would still end inside the base, yet EXDEV is expected: a ".." step is refused
// wherever it leads. A folder opened without O_DIRECTORY gets ENXIO, the same answer as a FIFO.
TEST_F(Planted, OpenUnderFollowsNoLinkAtAnyStepAndWaitsOnNoFifo) {
  struct Case {
    const char* name;
    const char* rel;
    int flags;
    int error;  // 0: opens
  } cases[] = {
      {"regular_file", "/d/file", O_RDONLY, 0},
      {"folder", "/d", O_RDONLY | O_DIRECTORY, 0},
      {"the_base_itself", "/", O_RDONLY | O_DIRECTORY, 0},
      {"link_at_the_last_step", "/d/link", O_WRONLY | O_TRUNC, ELOOP},
      {"link_at_a_middle_step", "/dirlink/file", O_RDONLY, ENOTDIR},
      {"climbing_out", "/d/../outside", O_RDONLY, EXDEV},
      {"fifo_for_reading", "/d/fifo", O_RDONLY, ENXIO},
      {"fifo_for_writing", "/d/fifo", O_WRONLY, ENXIO},
      {"folder_as_a_file", "/d", O_RDONLY, ENXIO},
  };
  for (const Case& c : cases) {
    // Cleared so that a value left by the case before cannot pass for this one's. The descriptor
    // object lives to the end of the loop body, so its destructor runs only after errno has been
    // compared.
    errno = 0;
    sim::Fd fd = sim::open_under(dir_, c.rel, c.flags);
    EXPECT_EQ(static_cast<bool>(fd), c.error == 0) << c.name;
    if (c.error != 0) EXPECT_EQ(errno, c.error) << c.name;
  }
  // A failed open does not prove the target was left alone: O_TRUNC through the link would have
  // emptied this file.
  EXPECT_EQ(simtest::slurp(dir_ + "/outside"), "not to be touched");
}

TEST_F(Planted, OpenLeafAndMakeDirsRefuseALinkInPlace) {
  EXPECT_FALSE(sim::open_leaf(dir_ + "/d/link", O_WRONLY | O_TRUNC));
  EXPECT_FALSE(sim::open_leaf(dir_ + "/d/fifo", O_RDONLY));
  // The counterpart to the two refusals: an open_leaf that refused everything would fail here.
  EXPECT_TRUE(sim::open_leaf(dir_ + "/d/file", O_RDONLY));
  // A folder to make where a link stands: the link's target gets nothing.
  EXPECT_FALSE(sim::make_dirs_under(dir_, "/dirlink/new", 0755));
  // Had the link been followed, the new folder would stand in d, so that is where it is looked
  // for; file_size is negative for a missing path.
  EXPECT_FALSE(simtest::file_size(dir_ + "/d/new") >= 0);
  // None of the three levels exists yet, so one call has to make them all.
  EXPECT_TRUE(sim::make_dirs_under(dir_, "/a/b/c", 0755));
  struct stat st;
  EXPECT_TRUE(stat((dir_ + "/a/b/c").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  EXPECT_EQ(simtest::slurp(dir_ + "/outside"), "not to be touched");
}

struct TrustCase {
  const char* name;
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool link;
  bool sticky_ok;
  const char* why;  // "" when trusted
};
using testing_support::operator<<;

class FolderTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(FolderTrust, SaysWhyRootMayNotTrustIt) {
  const TrustCase& c = GetParam();
  // Zeroed first, so the cases differ only in the owner, group and mode they set.
  struct stat st {};
  st.st_uid = c.uid;
  st.st_gid = c.gid;
  // The cases give permission bits alone. The type is a folder even for the link case, so the link
  // is told by the separate argument.
  st.st_mode = S_IFDIR | c.mode;
  std::string why = sim::folder_distrust(st, c.link, sim::kDeviceLogGid, c.sticky_ok);
  // An empty string is found in any text, so a search would let a trusted case pass with any
  // complaint; it needs an exact comparison.
  if (*c.why == '\0') {
    EXPECT_EQ(why, "");
  } else {
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
}

// Mode 0775 is accepted for groups 0 and 1007 but refused for 4242. Mode 01777 is judged both
// ways, by sticky_ok alone. The link's 0777 lets others write as well, yet the answer must name
// the link.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderTrust,
    ::testing::Values(TrustCase{"roots_own", 0, 0, 0755, false, false, ""},
                      TrustCase{"roots_group_may_write", 0, 0, 0775, false, false, ""},
                      TrustCase{"the_log_group_may_write", 0, 1007, 0775, false, false, ""},
                      TrustCase{"another_users", 4242, 0, 0755, false, false, "belongs to uid 4242"},
                      TrustCase{"others_may_write", 0, 0, 0757, false, false, "others may write it (mode 0757)"},
                      TrustCase{"another_group_may_write", 0, 4242, 0775, false, false, "its group 4242 may write"},
                      TrustCase{"sticky_is_no_excuse_inside", 0, 0, 01777, false, false, "others may write"},
                      TrustCase{"sticky_above_the_device", 0, 0, 01777, false, true, ""},
                      TrustCase{"a_link", 0, 0, 0777, true, false, "symbolic link"}),
    testing_support::CaseName());

TEST(ProcLocks, TheGrantedLocksLineGivesKindPidAndFile) {
  std::optional<sim::LockLine> l = sim::parse_lock_line("1: FLOCK  ADVISORY  WRITE 1234 fd:01:131074 0 EOF");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->kind, "FLOCK");
  EXPECT_TRUE(l->write);
  EXPECT_EQ(l->pid, 1234);
  // The device numbers are hexadecimal and the inode is decimal: "fd:01:131074" is major 253,
  // minor 1, inode 131074.
  EXPECT_EQ(l->major, 0xfdu);
  EXPECT_EQ(l->minor, 1u);
  EXPECT_EQ(l->inode, 131074u);
  std::optional<sim::LockLine> shared = sim::parse_lock_line("12: FLOCK  ADVISORY  READ 77 00:2a:9 0 EOF");
  ASSERT_TRUE(shared);
  EXPECT_FALSE(shared->write);
  EXPECT_EQ(shared->minor, 0x2au);
  // A waiter holds nothing; an OFD lock has no pid; broken lines are none.
  for (const char* none : {"1: -> FLOCK  ADVISORY  WRITE 1234 fd:01:131074 0 EOF",
                           "3: OFDLCK ADVISORY  WRITE -1 fd:01:5 0 EOF", "1: FLOCK ADVISORY WRITE 12 fd01:5 0 EOF",
                           "1: FLOCK ADVISORY WRITE 12x fd:01:5 0 EOF", "", "garbage"}) {
    // Two of the broken lines are nearly right: "fd01:5" lacks the colon between major and minor,
    // and "12x" has a letter after the pid.
    EXPECT_FALSE(sim::parse_lock_line(none)) << none;
  }
}

TEST(ProcStat, ParentPidComesAfterTheLastParenthesis) {
  EXPECT_EQ(sim::parse_stat_ppid("42 (privlog-devsim) S 7 42 42 0 -1"), 7);
  // A command may hold ") S 99 " itself.
  EXPECT_EQ(sim::parse_stat_ppid("42 (a) S 99 (b) R 8 1 1"), 8);
  EXPECT_FALSE(sim::parse_stat_ppid("42 (cut"));
  EXPECT_FALSE(sim::parse_stat_ppid("42 (x) S"));
}

TEST(ProcLocks, TheHolderOfAnFlockIsThisProcess) {
  char t[] = "/tmp/safe-lock-XXXXXX";
  int raw = mkstemp(t);
  ASSERT_GE(raw, 0);
  sim::Fd fd(raw);
  // Zero stands for a file nobody has locked; asking before and after the lock shows that the
  // answer follows the lock and not the open file.
  EXPECT_EQ(sim::flock_holder(fd.get()), 0);
  ASSERT_EQ(::flock(fd.get(), LOCK_EX), 0);
  EXPECT_EQ(sim::flock_holder(fd.get()), getpid());
  unlink(t);
}

}  // namespace
