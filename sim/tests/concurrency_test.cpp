// concurrency_test.cpp - requests served one after another while the
// boot-time process watches a running capture on the simulated device:
// none crashes, none loses a held file, every reply is a whole integer and
// every request word is cleared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "device.h"
#include "support/long_test.h"

namespace {

using simtest::Boot;
using simtest::Device;
using simtest::wait_until;

constexpr double kScale = 0.02;  // a 15 s poll in 0.3 s
constexpr int kRequests = 240;
const std::string kApp = "/data/data/com.kestronvel.loggerservice/";

struct Request {
  const char* name;
  int32_t word;
  enum { kNone, kFlag, kTotal, kFree } reply;
};
// Interleaved as a user at the controller app might: the sizes, the flag
// on and off with its reply, exports; a stop now and then (below).
const Request kMix[] = {
    {"free-size", 0x20, Request::kFree}, {"export", 0x08, Request::kNone},
    {"flag-on", 0x01, Request::kNone},   {"get-flag", 0x10, Request::kFlag},
    {"total-size", 0x40, Request::kTotal}, {"flag-off", 0x02, Request::kNone},
    {"get-flag", 0x10, Request::kFlag},  {"export", 0x08, Request::kNone},
};
constexpr int kStopEvery = 60;
constexpr uid_t kControllerAppUid = 10054;

void write_word(const std::string& path, int32_t v) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(&v), sizeof(v));
}

// The file's bytes as one integer; nothing unless it holds exactly one.
std::optional<int32_t> whole_int(const std::string& path) {
  std::string bytes = simtest::slurp(path);
  if (bytes.size() != sizeof(int32_t)) return std::nullopt;
  int32_t v;
  memcpy(&v, bytes.data(), sizeof(v));
  return v;
}

int count_messages(const Device& dev, const std::string& part) {
  int n = 0;
  for (const std::string& m : dev.log_messages()) n += m.find(part) != std::string::npos;
  return n;
}

TEST(Concurrency, RequestsDuringCaptureAreServedWhole) {
  testing_support::long_test_starts(
      "%d requests while the boot-time process watches a running capture", kRequests);
  Device dev({"--logger-mb", "24", "--rate-kbps", "48"});
  Boot boot(dev, kScale);
  ASSERT_TRUE(wait_until([&] { return count_messages(dev, "startMonitor size=") > 0; }, 60))
      << "the boot-time process never began to watch";

  int polls_before = count_messages(dev, "startMonitor size=");
  const std::string ops = dev.path(kApp + "log_ops.txt");
  const std::string result = dev.path(kApp + "result.txt");
  const std::string privlog = dev.path("/system/bin/privlog");
  int served = 0;
  for (int i = 0; i < kRequests; ++i) {
    bool stop = i % kStopEvery == kStopEvery - 1;
    const Request r = stop ? Request{"stop", 0x04, Request::kNone} : kMix[i % std::size(kMix)];
    // As the app asks: an empty reply file, then the word.
    if (r.reply != Request::kNone) std::ofstream(result, std::ios::trunc);
    write_word(ops, r.word);
    // The app's own files, as it writes them.
    if (geteuid() == 0) {
      for (const std::string& f : {ops, result}) chown(f.c_str(), kControllerAppUid, kControllerAppUid);
    }
    simtest::Outcome o = simtest::run({privlog}, {"PRIVLOG_ROOT=" + dev.root()});
    ASSERT_EQ(o.status, 1) << r.name << " at " << i << ": " << o.err;
    EXPECT_EQ(whole_int(ops), 0) << r.name << " at " << i;
    if (r.reply != Request::kNone) {
      std::optional<int32_t> v = whole_int(result);
      ASSERT_TRUE(v.has_value()) << r.name << " at " << i << ": not one whole integer";
      if (r.reply == Request::kFlag) EXPECT_TRUE(*v == 0 || *v == 1) << *v;
      if (r.reply == Request::kTotal) EXPECT_EQ(*v, 24);
      if (r.reply == Request::kFree) EXPECT_TRUE(*v >= 0 && *v <= 24) << *v;
    }
    if (stop) {
      // As the system would: capture started again for the next round.
      std::ofstream(dev.path("/dev/properties.log"), std::ios::app)
          << "ctl.start=logger_kernel\nctl.start=logger_android\n";
    }
    ++served;
  }
  EXPECT_EQ(served, kRequests);
  // The monitor went on polling while the requests were served.
  int polls = count_messages(dev, "startMonitor size=") - polls_before;
  printf("concurrency: %d requests served during %d polls of the monitor\n", served, polls);
  EXPECT_GT(polls, 3);
  // The capture services record any file of theirs deleted while held.
  for (const std::string& e : dev.events()) EXPECT_NE(e.rfind("lost ", 0), 0u) << e;
  EXPECT_GT(count_messages(dev, "copy_all_log_to_sdcard srcPath=/logger/"), 0);
  EXPECT_EQ(boot.stop(), 0);
}

}  // namespace
