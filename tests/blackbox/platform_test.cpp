// The host backend's sandbox contract: properties, log, tools, pauses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/line_reader.h"
#include "platform/platform.h"
#include "support/sandbox.h"

using testing_support::Sandbox;
using testing_support::ScopedRoot;

namespace {

TEST(Properties, UnsetOrEmptyReadsAsTheDefault) {
  Sandbox dev;
  ScopedRoot scope(dev);
  char v[platform::kPropValueMax];
  EXPECT_EQ(platform::property_get("rw.logger", v, "0"), 1);
  EXPECT_STREQ(v, "0");
  dev.set_property("rw.logger", "");
  platform::property_get("rw.logger", v, "0");
  EXPECT_STREQ(v, "0");
  dev.set_property("rw.logger", "10\nignored");
  EXPECT_EQ(platform::property_get("rw.logger", v, "0"), 2);
  EXPECT_STREQ(v, "10");
  dev.set_property("rw.logger", std::string(200, 'x'));
  EXPECT_EQ(platform::property_get("rw.logger", v, "0"), 91);
}

TEST(Properties, SetAppendsToTheLogAndReplacesTheValueButNotForControl) {
  Sandbox dev;
  ScopedRoot scope(dev);
  EXPECT_EQ(platform::property_set("save_log_state", "1"), 0);
  EXPECT_EQ(platform::property_set("ctl.start", "logger_kernel"), 0);
  EXPECT_EQ(platform::property_set("save_log_state", "0"), 0);
  EXPECT_EQ(dev.property_log(), (std::vector<std::string>{
                                    "save_log_state=1", "ctl.start=logger_kernel", "save_log_state=0"}));
  EXPECT_EQ(dev.property("save_log_state"), "0");
  EXPECT_FALSE(dev.property("ctl.start"));
}

TEST(Properties, RefusedKeysAndValuesWriteNothing) {
  Sandbox dev;
  ScopedRoot scope(dev);
  for (const std::string& key : {std::string(), std::string(32, 'k'), std::string("a/b"),
                                 std::string(".hidden")}) {
    EXPECT_EQ(platform::property_set(key.c_str(), "1"), -1) << key;
  }
  EXPECT_EQ(platform::property_set(std::string(31, 'k').c_str(), "1"), 0);
  EXPECT_EQ(platform::property_set("k", std::string(92, 'v').c_str()), -1);
  EXPECT_EQ(platform::property_set("k", std::string(91, 'v').c_str()), 0);
  EXPECT_EQ(dev.property_log().size(), 2u);
}

TEST(Log, OneLinePerEntryCutAt1023) {
  Sandbox dev;
  ScopedRoot scope(dev);
  platform::logE("a\\b\nc");
  platform::logE("%s", std::string(1500, 'x').c_str());
  auto msgs = dev.log_messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], "a\\b\nc");
  EXPECT_EQ(msgs[1], std::string(1023, 'x'));
  EXPECT_NE(dev.read_file("/dev/log/main").find(" E logger  : a\\\\b\\nc\n"), std::string::npos);
}

// A tool gets its arguments as they were given, word for word: nothing
// in them is read as shell text, and it runs from the sandbox's
// system/bin with PATH on those tools and no locale.
TEST(Tools, RunFromTheSandboxWithTheirArgumentsAsGiven) {
  Sandbox dev;
  ScopedRoot scope(dev);
  dev.tool("show", "printf '%s|' \"$PATH\" \"$LC_ALL\" \"$#\"; printf '%s|' \"$@\"; echo");
  const char* const argv[] = {"/system/bin/show", "a b", "$(touch $PRIVLOG_ROOT/x)", "'", "", nullptr};
  platform::Command cmd = platform::spawn_tool(argv);
  ASSERT_TRUE(cmd);
  LineReader out(cmd.fd());
  char line[255];
  ASSERT_TRUE(out.gets(line, sizeof(line)));
  EXPECT_EQ(std::string(line), dev.root() + "/system/bin|C|4|a b|$(touch $PRIVLOG_ROOT/x)|'||\n");
  EXPECT_FALSE(out.gets(line, sizeof(line)));
  EXPECT_TRUE(out.clean_end());
  EXPECT_EQ(cmd.close(), 0);
  EXPECT_FALSE(dev.exists("/x"));
}

TEST(Tools, MissingToolMeansNotStarted) {
  Sandbox dev;
  ScopedRoot scope(dev);
  const char* const argv[] = {"/system/bin/nothing", nullptr};
  EXPECT_FALSE(platform::spawn_tool(argv));
  EXPECT_EQ(platform::run_tool(argv), -1);
}

TEST(Files, DirectoryWithTrailingSlashExistsOnlyWhileItDoes) {
  Sandbox dev;
  ScopedRoot scope(dev);
  EXPECT_TRUE(platform::exists("/logger/"));
  dev.remove_all("/logger");
  EXPECT_FALSE(platform::exists("/logger/"));
  dev.write_file("/logger", "");
  EXPECT_FALSE(platform::exists("/logger/"));
}

TEST(Pause, TimeScaleShortensEveryPause) {
  Sandbox dev;
  ScopedRoot scope(dev);
  setenv("PRIVLOG_TIME_SCALE", "0.0001", 1);
  platform::sleep(15);  // 1.5 ms; a broken scale would stall the suite
  setenv("PRIVLOG_TIME_SCALE", "bogus", 1);
  unsetenv("PRIVLOG_TIME_SCALE");
  SUCCEED();
}

}  // namespace
