// The stand-in device tools print the device's columns for sandbox files.
#include "support/device_tools.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/sandbox.h"

using testing_support::DeviceTools;
using testing_support::Holder;
using testing_support::Sandbox;

namespace {

// Runs a command line in the sandbox's own shell, with PATH pointing at the sandbox's tools, and
// returns standard output alone. The tests that use it first write sandbox files or set what a
// tool prints, then compare the text, often at fixed character positions.
std::string sh(const Sandbox& dev, const std::string& command) {
  return dev.run_program({dev.path("/system/bin/sh"), "-c", command},
                         {{"PATH", dev.path("/system/bin")}})
      .out;
}

TEST(DeviceTools, LsListsNamesInByteOrderAndLongFormKeepsTheColumns) {
  Sandbox dev;
  DeviceTools tools(dev);
  dev.write_file("/logger/mainlog_1", "");
  dev.write_file("/logger/Kernlog", "");
  dev.write_file("/logger/kernlog_2", "ab");
  dev.write_file("/logger/.hidden", "");
  // Byte order puts K (0x4B) before k (0x6B), and a plain ls leaves out the name that starts with
  // a dot.
  EXPECT_EQ(sh(dev, "ls /logger/"), "Kernlog\nkernlog_2\nmainlog_1\n");

  dev.make_dir("/data/data/com.kestronvel.logcopyservice/cache");
  tools.set_owner("/data/data/com.kestronvel.logcopyservice/cache", "u0_a55");
  std::string out = sh(dev, "ls -al /data/data/com.kestronvel.logcopyservice/  | grep cache");
  ASSERT_GE(out.size(), 20u);
  EXPECT_EQ(out.substr(0, 1), "d");
  // The mode takes characters 0 to 9; then come one blank, the owner padded to eight and a
  // separating blank, so u0_a55 is followed by three.
  EXPECT_EQ(out.substr(10, 10), " u0_a55   ") << out;
  EXPECT_EQ(out.substr(out.size() - 6), "cache\n");

  std::string all = sh(dev, "ls -al /logger/");
  EXPECT_EQ(all.find(' ', 0), 10u);
  EXPECT_NE(all.find(" ..\n"), std::string::npos);
  EXPECT_NE(all.find(" root     root            2 2024-01-01 00:00 kernlog_2\n"),
            std::string::npos)
      << all;
}

TEST(DeviceTools, LsofShowsAHeldFileAtTheDeviceColumns) {
  Sandbox dev;
  DeviceTools tools(dev);
  Holder holder(dev.path("/logger/kernlog_7"));
  std::string out = sh(dev, "lsof | grep /logger/");
  std::string pid = std::to_string(holder.pid());
  ASSERT_GE(out.size(), 82u) << out;
  // The pid is right-aligned over columns 9 to 14: 977 would show as three blanks and the number.
  EXPECT_EQ(out.substr(9, 6), std::string(6 - pid.size(), ' ') + pid);
  EXPECT_EQ(out.substr(81), " /logger/kernlog_7\n");
  holder.stop();
  EXPECT_EQ(sh(dev, "lsof | grep /logger/"), "");
}

TEST(DeviceTools, LineHelpersFormatTheDeviceColumns) {
  std::string df = testing_support::df_line("/logger", "1023.9M", "1.5G", "300.0M");
  EXPECT_EQ(df.substr(0, 22), "/logger               ");
  // Sizes are right-aligned in nine characters: 1.5G gets five blanks, 300.0M three.
  EXPECT_EQ(df.substr(22), "1023.9M     1.5G   300.0M   4096\n");
  std::string lsof = testing_support::lsof_line(977, "/logger/kernlog_1");
  EXPECT_EQ(lsof.substr(0, 16), "logcat      977 ");
  EXPECT_EQ(lsof.substr(81), " /logger/kernlog_1\n");
  std::string ls = testing_support::ls_al_line("system", "cache");
  EXPECT_EQ(ls.substr(10, 10), " system   ");
}

TEST(DeviceTools, DfPrintsTheSetTextAndChownRecordsItsArguments) {
  Sandbox dev;
  DeviceTools tools(dev);
  EXPECT_EQ(sh(dev, "df"), "");
  tools.set_df("Filesystem\n" + testing_support::df_line("/logger", "1.5G", "1.0M", "1.4G"));
  EXPECT_EQ(sh(dev, "df | grep /logger"),
            testing_support::df_line("/logger", "1.5G", "1.0M", "1.4G"));

  dev.write_file("/logger/a b", "x");
  // The quotes keep the blank inside one argument, and the bare chown must still be recorded, as a
  // call with an empty list.
  sh(dev, "chown -h u0_a55:u0_a55 '/logger/a b'; chown");
  auto calls = tools.chown_calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0], (std::vector<std::string>{"-h", "u0_a55:u0_a55", "/logger/a b"}));
  EXPECT_TRUE(calls[1].empty());

  // Only root may give a file to another user, so other users skip this part.
  if (geteuid() == 0) {
    tools.chown_as(65534, 65534);
    sh(dev, "chown -h u0_a55:u0_a55 '/logger/a b'");
    struct stat st;
    ASSERT_EQ(lstat(dev.path("/logger/a b").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
  }
  EXPECT_EQ(sh(dev, "cat '/logger/a b'"), "x");
}

}  // namespace
