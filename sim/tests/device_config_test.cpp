// device_config_test.cpp - what a box's init reads from the project's
// device files: the services it may run as root's child, the commands of
// an rc block, and the partition's fstab line.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mount.h>

#include <string>
#include <vector>

#include "common/fstab_line.h"
#include "common/rc_services.h"
#include "support/case_name.h"

namespace {

using Words = std::vector<std::vector<std::string>>;

// Each row is an rc text with a single service. The refused paths include near misses: a ".." that
// climbs out of /system, a directory that merely begins with "/system", a path with no leading
// slash, and a directory with no program name.
TEST(ServiceRefusal, RootAndCommandsOutsideTheSystemPartitionsAreRefused) {
  struct Case {
    const char* rc;
    const char* refused;  // part of the reason, "" when it may run
  } cases[] = {
      {"service a /system/bin/privlog private\n    user log\n", ""},
      {"service a /system_ext/bin/privlog\n    user log\n", ""},
      {"service a /system/bin/privlog\n    user root\n", "would run as root"},
      {"service a /system/bin/privlog\n    user 0\n", "would run as root"},
      // No user line: init runs it as root.
      {"service a /system/bin/privlog\n    group log\n", "would run as root"},
      {"service a /data/local/tmp/privlog\n    user log\n", "not a program under /system/"},
      {"service a /system/../tmp/x\n    user log\n", "not a program under /system/"},
      {"service a /systemx/bin/sh\n    user log\n", "not a program under /system/"},
      {"service a system/bin/privlog\n    user log\n", "not a program under /system/"},
      {"service a /system/bin/\n    user log\n", "not a program under /system/"},
  };
  for (const Case& c : cases) {
    std::vector<sim::RcService> s = sim::parse_rc(c.rc);
    // Stops the test here if parsing gave no service, since s[0] is read next.
    ASSERT_EQ(s.size(), 1u) << c.rc;
    std::string why = sim::service_refusal(s[0]);
    // Accepted rows need an exact comparison: find("") matches any string at position 0, so the
    // search below would pass whatever the reason said.
    if (*c.refused == '\0') {
      EXPECT_EQ(why, "") << c.rc;
    } else {
      EXPECT_NE(why.find(c.refused), std::string::npos) << c.rc << " -> " << why;
    }
  }
}

TEST(RcActions, TheCommandsOfEveryBlockOfTheTriggerInOrder) {
  const char* rc =
      "on early-init\n"
      "    mkdir /early\n"
      "on post-fs-data\n"
      "    # a comment\n"
      "    chown log log /logger\n"
      "service x /system/bin/x\n"
      "    user log\n"
      "on post-fs-data && property:a=1\n"
      "    chmod 0700 /logger\n"
      "on post-fs-data\n"
      "\tchmod 0770 /logger\n"
      "import /other.rc\n"
      "    chmod 0777 /logger\n";
  // Two of the three post-fs-data blocks count. The one with a property condition is left out, so
  // no "chmod 0700" appears. The service and import lines each end a block, which keeps "user log"
  // and "chmod 0777" out as well. Comments are skipped, and a tab indents as well as spaces do.
  EXPECT_EQ(sim::rc_actions(rc, "post-fs-data"),
            (Words{{"chown", "log", "log", "/logger"}, {"chmod", "0770", "/logger"}}));
  // A trigger without a block gives an empty list.
  EXPECT_EQ(sim::rc_actions(rc, "boot"), Words{});
}

TEST(FstabLine, OptionsSplitIntoMountFlagsAndTheFileSystemsOwn) {
  // Fields are parted by runs of spaces or by a tab. Of the six options, the first four are mount
  // flags, and the other two must reach the file system as text.
  std::optional<sim::FstabEntry> e = sim::parse_fstab_line(
      "/dev/block/by-name/logger  /logger\text4  noatime,nosuid,nodev,noexec,errors=remount-ro,discard  wait,check");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->mount_point, "/logger");
  EXPECT_EQ(e->type, "ext4");
  EXPECT_EQ(e->flags, static_cast<unsigned long>(MS_NOATIME | MS_NOSUID | MS_NODEV | MS_NOEXEC));
  // What is no mount flag stays in its order, joined by commas again.
  EXPECT_EQ(e->data, "errors=remount-ro,discard");
  EXPECT_EQ(e->fs_mgr, "wait,check");
  // Blank lines and comments are no entries, nor is the last string, which has four fields and
  // lacks the fifth.
  for (const char* not_entry : {"", "   ", "# /dev/x /logger ext4 noatime", "/dev/x /logger ext4"})
    EXPECT_FALSE(sim::parse_fstab_line(not_entry)) << not_entry;
}

TEST(FstabLine, TheEntryOfTheMountPointForTheFileSystem) {
  const char* fstab =
      "# the log partition\n"
      "/dev/block/by-name/userdata /data f2fs noatime x\n"
      "/dev/block/by-name/logger /logger ext4 noatime,nodev wait\n"
      "/dev/block/by-name/logger /logger f2fs noatime,background_gc=on wait";  // no newline at the end
  // Both entries share a device and mount point, so only the type tells them apart. The f2fs one
  // also shows that a last line without a newline is read.
  std::optional<sim::FstabEntry> ext4 = sim::find_fstab_entry(fstab, "/logger", "ext4");
  std::optional<sim::FstabEntry> f2fs = sim::find_fstab_entry(fstab, "/logger", "f2fs");
  ASSERT_TRUE(ext4 && f2fs);
  EXPECT_EQ(ext4->flags, static_cast<unsigned long>(MS_NOATIME | MS_NODEV));
  // noatime became a flag, so only the option f2fs itself understands is left.
  EXPECT_EQ(f2fs->data, "background_gc=on");
  EXPECT_FALSE(sim::find_fstab_entry(fstab, "/logger", "vfat"));
  // The mount point must match whole: "/log" is merely the start of "/logger".
  EXPECT_FALSE(sim::find_fstab_entry(fstab, "/log", "ext4"));
}

// A file that can't be opened gives "". The test below still fails then, as no fstab entry is
// found or the list of names comes out short.
std::string slurp(const std::string& path) {
  std::string out;
  if (FILE* f = fopen(path.c_str(), "re")) {
    char buf[4096];
    // fread may return less than a full buffer, so just the n bytes read are appended; 0 ends the
    // loop.
    for (size_t n; (n = fread(buf, 1, sizeof(buf), f)) > 0;) out.append(buf, n);
    fclose(f);
  }
  return out;
}

// The files a box runs: both file systems' lines, and services it accepts.
TEST(DeviceFiles, TheProjectsRcAndFstabAreWhatABoxAccepts) {
  const std::string top = PRIVLOG_SOURCE_DIR;
  std::string fstab = slurp(top + "/device/fstab.logger");
  for (const char* fs : {"ext4", "f2fs"}) {
    std::optional<sim::FstabEntry> e = sim::find_fstab_entry(fstab, "/logger", fs);
    ASSERT_TRUE(e) << fs;
    // Only logs live there.
    EXPECT_EQ(e->flags & (MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_NOATIME),
              static_cast<unsigned long>(MS_NOSUID | MS_NODEV | MS_NOEXEC | MS_NOATIME)) << fs;
  }
  std::vector<std::string> names;
  for (const char* rc : {"/privlog.rc", "/device/logger_capture.rc"}) {
    for (const sim::RcService& s : sim::parse_rc(slurp(top + rc))) {
      EXPECT_EQ(sim::service_refusal(s), "") << rc;
      EXPECT_EQ(s.user, "log") << s.name;
      names.push_back(s.name);
    }
  }
  // Comparing the whole list catches a service that is missing, added or moved, and keeps the
  // loops above from passing on empty files. The order is that of the two rc files, then of the
  // services within each.
  EXPECT_EQ(names, (std::vector<std::string>{"privlog_boot", "privlog_request", "logger_kernel", "logger_android",
                                             "logger_private"}));
}

}  // namespace
