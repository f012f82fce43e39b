// The capture services' file names (device/logger_capture.sh) against the
// capture file finders: files started one after another, by any service of
// a tag, must come out of findOldestFileName oldest first and out of
// findNewestFileName last, since reclamation deletes in that order.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "probes/capture_files.h"
#include "support/device_tools.h"
#include "support/sandbox.h"

using testing_support::DeviceTools;
using testing_support::Sandbox;
using testing_support::ScopedRoot;

namespace {

// The script's clock, logcat and sleep are stand-ins: date formats the next
// instant of dev/clock (seconds since the epoch, one a line) with the
// script's own format, logcat creates the file it is given with -f and
// notes the name in dev/started.
struct CaptureDevice {
  Sandbox dev;
  DeviceTools tools{dev};
  ScopedRoot root{dev};

  CaptureDevice() {
    std::string clock = dev.path("/dev/clock");
    dev.tool("date", "t=$(/usr/bin/head -n 1 '" + clock + "')\n/bin/sed -i 1d '" + clock +
                         "'\nexec /bin/date -d \"@$t\" \"$@\"");
    dev.tool("sleep", ":");
    dev.tool("logcat", "while [ $# -gt 0 ]; do\n"
                       "  [ \"$1\" = -f ] && : >\"$2\" && printf %s \"${2##*/}\" >'" +
                           dev.path("/dev/started") + "'\n  shift\ndone");
  }

  // One service start, the script reading the clock values in turn; the
  // name of the file it started.
  std::string start(const char* name, const std::vector<long>& clock) {
    std::string text;
    for (long t : clock) text += std::to_string(t) + "\n";
    dev.write_file("/dev/clock", text);
    // A zone with daylight saving: local time runs backwards once a year.
    Sandbox::Result r = dev.run_program(
        {"/usr/bin/env", "PATH=" + dev.path("/system/bin") + ":/usr/bin:/bin",
         "LOGGER_DIR=" + dev.path("/logger"), "TZ=America/New_York", "/bin/sh",
         PRIVLOG_CAPTURE_SCRIPT, name, "-b", "kernel", "-v", "threadtime"});
    EXPECT_EQ(r.status, 0) << r.err;
    return dev.read_file("/dev/started");
  }

  std::string find(int (*finder)(char*, size_t, const char*, const char*), const char* tag) {
    char ret[255] = "none";
    finder(ret, sizeof(ret), "/logger/", tag);
    return ret;
  }
};

TEST(CaptureNames, ReclamationTakesTheStartsInTheirOrder) {
  // The three example services started in turn, at times where the digits
  // of a careless format roll over out of order (second, minute, hour,
  // day, month and year), in the hour that the New York clock repeats in
  // autumn, two services within one second, and a restart within the same
  // second, for which the script waits for the next one.  logger_private's
  // files are mainlog files: a private file older than a mainlog one must
  // go first.
  struct Start {
    const char* service;
    std::vector<long> clock;
  };
  const std::vector<Start> starts = {
      {"kernlog", {946684799}},            // 1999-12-31 23:59:59 UTC
      {"private_mainlog", {946684800}},    // 2000-01-01 00:00:00
      {"mainlog", {946684809}},            // 00:00:09
      {"kernlog", {946684810}},            // 00:00:10
      {"mainlog", {946720799}},            // 09:59:59
      {"private_mainlog", {946720800}},    // 10:00:00
      {"kernlog", {947462400}},            // 2000-01-10
      {"mainlog", {949363200}},            // 2000-02-01
      {"private_mainlog", {972797400}},    // 2000-10-29 05:30, 01:30 daylight time in New York
      {"kernlog", {972799800}},            // 06:10, 01:10 standard time
      {"mainlog", {972799800}},            // another service in that second
      {"private_mainlog", {972799800}},
      {"kernlog", {972799800, 972799801}},  // the same second again
  };
  CaptureDevice d;
  std::map<std::string, std::vector<std::string>> names;  // by tag, in start order
  for (const Start& s : starts) {
    const char* tag = std::string(s.service) == "kernlog" ? "kernlog" : "mainlog";
    names[tag].push_back(d.start(s.service, s.clock));
    // Each new file sorts after every earlier one of its tag.
    ASSERT_EQ(d.find(findNewestFileName, tag), names[tag].back());
  }
  ASSERT_EQ(names["mainlog"].size(), 8u);

  // Deleting the oldest free file of a tag, as reclamation does, walks the
  // starts of every service of the tag.
  for (const auto& [tag, started] : names) {
    for (const std::string& name : started) {
      EXPECT_EQ(d.find(findOldestFileName, tag.c_str()), name);
      EXPECT_EQ(d.find(findNewestFileName, tag.c_str()), started.back());
      d.dev.remove_all("/logger/" + name);
    }
    EXPECT_EQ(d.find(findOldestFileName, tag.c_str()), "none");
  }
}

}  // namespace
