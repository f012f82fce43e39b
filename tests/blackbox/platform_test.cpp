// The host backend's sandbox contract: properties, log, tools, pauses;
// and the packet channel to an app's child.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/app_owner.h"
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

// Sends |data| with |fds| in one header, as no privlog process does but a
// peer could.
void send_with(int channel, const std::string& data, const std::vector<int>& fds) {
  iovec iov = {const_cast<char*>(data.data()), data.size()};
  msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = CMSG_SPACE(fds.size() * sizeof(int));
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(fds.size() * sizeof(int));
  memcpy(CMSG_DATA(c), fds.data(), fds.size() * sizeof(int));
  ASSERT_EQ(sendmsg(channel, &msg, 0), static_cast<ssize_t>(data.size()));
}

size_t open_fds() {
  size_t n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (d && readdir(d)) ++n;
  if (d) closedir(d);
  return n;
}

// One descriptor is taken from a packet and any more in it are closed; a
// packet cut short is no packet (EMSGSIZE), and leaves no descriptor open.
TEST(Channel, OneDescriptorTakenTheRestClosedAndCutPacketsRefused) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv), 0);
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  char buf[8];
  const size_t before = open_fds();

  send_with(sv[0], "two", {pipe_fds[0], pipe_fds[1]});
  int fd = -1;
  ASSERT_EQ(recv_packet(sv[1], buf, sizeof(buf), &fd), 3);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(open_fds(), before + 1);
  close(fd);

  send_with(sv[0], "longer than eight", {pipe_fds[0]});
  fd = -1;
  errno = 0;
  EXPECT_EQ(recv_packet(sv[1], buf, sizeof(buf), &fd), -1);
  EXPECT_EQ(errno, EMSGSIZE);
  EXPECT_EQ(fd, -1);
  EXPECT_EQ(open_fds(), before);

  // Asked for no descriptor, one that came is closed.
  send_with(sv[0], "one", {pipe_fds[0]});
  EXPECT_EQ(recv_packet(sv[1], buf, sizeof(buf)), 3);
  EXPECT_EQ(open_fds(), before);
  for (int f : {sv[0], sv[1], pipe_fds[0], pipe_fds[1]}) close(f);
}

}  // namespace
