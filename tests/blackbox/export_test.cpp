// Black-box runs of the export request: the oops dump, then every capture
// file copied to the log copy app, and deleted when nobody holds it and
// its copy succeeded.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/device_tools.h"
#include "support/sandbox.h"

using testing_support::DeviceTools;
using testing_support::Holder;
using testing_support::Sandbox;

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
// its source; the next file is exported as usual.
TEST(Export, SourceWhoseCopyFailedIsKept) {
  Export e;
  e.dev.write_file("/logger/kernlog_1", "k");
  e.dev.write_file("/logger/mainlog_1", "m");
  e.dev.make_dir(std::string(kCopyDir) + "kernlog_1");

  e.run();
  EXPECT_EQ(export_lines(e.dev),
            (std::vector<std::string>{line_for("kernlog_1"), line_for("mainlog_1")}));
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

TEST(Export, OopsDumpRunsWithNoCaptureFile) {
  Export e;
  e.dev.make_dir("/sys/devices/platform/qemlo_oops");
  e.dev.write_file(kOops, "oops\n");
  auto r = e.run();
  EXPECT_EQ(r.out, "oops\n");
  EXPECT_TRUE(export_lines(e.dev).empty());
}

}  // namespace
