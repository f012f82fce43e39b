// Black-box runs of the boot-time decision: each row of the table, told by
// the property writes, the flags left behind and the decision's log lines.
// No capture file exists, so the monitor of the capture rows ends at once.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/case_name.h"
#include "support/sandbox.h"

using testing_support::CaseName;
using testing_support::Sandbox;

namespace {

using testing_support::operator<<;  // cases print as their names

const char kFlag[] = "/logger/flag";
const char kBootFlag[] = "/logger/boot_flag";
const char kAppFlag[] = "/data/data/com.kestronvel.loggerservice/app_flag.txt";
const char kMarker[] = "/data/system.notfirstrun";
const std::vector<std::pair<std::string, std::string>> kFast{{"PRIVLOG_TIME_SCALE", "0.001"}};

const std::vector<std::string> kCaptureWrites{"save_log_state=1", "ctl.start=logger_kernel",
                                              "ctl.start=logger_android", "save_log_state=0"};

// The log lines that follow the decision's summary line.
std::vector<std::string> after_summary(const std::vector<std::string>& log) {
  auto it = std::find_if(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("handlerPrivateLog private_flag=", 0) == 0;
  });
  return it == log.end() ? std::vector<std::string>{} : std::vector<std::string>(it + 1, log.end());
}

// A flag as the readers give it: 0 or 1, else -1.
std::string shown(std::optional<int32_t> flag) {
  return std::to_string(flag == 0 || flag == 1 ? *flag : -1);
}

bool starts_with(const std::vector<std::string>& lines, const std::vector<std::string>& prefix) {
  return lines.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), lines.begin());
}

struct Row {
  const char* name;
  std::optional<int32_t> app_flag, private_flag;  // nothing: no file
  std::optional<std::string> rw_logger;           // nothing: unset
  bool boot_flag, marker;
  // Expected:
  std::vector<std::string> property_writes;
  std::vector<std::string> decision_lines;  // right after the summary line
  std::optional<int32_t> app_flag_after, private_flag_after;
  bool boot_flag_after;
  std::string rw_logger_after;  // "" for unset
};

class BootDecision : public ::testing::TestWithParam<Row> {};

TEST_P(BootDecision, TakesTheFirstMatchingRow) {
  const Row& r = GetParam();
  Sandbox dev;
  if (r.app_flag) dev.write_int(kAppFlag, *r.app_flag);
  if (r.private_flag) dev.write_int(kFlag, *r.private_flag);
  if (r.rw_logger) dev.set_property("rw.logger", *r.rw_logger);
  if (r.boot_flag) dev.write_int(kBootFlag, 1);
  if (r.marker) dev.write_file(kMarker, "");
  dev.set_property("save_log_state", "7");

  auto res = dev.run({"private"}, kFast);
  EXPECT_EQ(res.status, 1);

  EXPECT_EQ(dev.exists("/dev/properties.log") ? dev.property_log() : std::vector<std::string>{},
            r.property_writes);
  bool captured = r.property_writes == kCaptureWrites;
  bool written = !r.property_writes.empty() && r.property_writes.back() == "save_log_state=0";
  EXPECT_EQ(dev.property("save_log_state"), written ? "0" : "7");
  EXPECT_EQ(dev.property("rw.logger").value_or(""), r.rw_logger_after);
  EXPECT_EQ(dev.read_int(kAppFlag), r.app_flag_after);
  EXPECT_EQ(dev.read_int(kFlag), r.private_flag_after);
  EXPECT_EQ(dev.exists(kBootFlag), r.boot_flag_after);
  if (r.boot_flag_after) EXPECT_EQ(dev.read_int(kBootFlag), 1);

  auto log = dev.log_messages();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1], "handlerPrivateLog");
  std::string summary = "handlerPrivateLog private_flag=" + shown(r.private_flag) +
                        ", app_flag=" + shown(r.app_flag) + ", save_log_flag=" +
                        r.rw_logger.value_or("0") + ", save_log_state=7\n";
  EXPECT_NE(std::find(log.begin(), log.end(), summary), log.end()) << summary;
  auto rest = after_summary(log);
  EXPECT_TRUE(starts_with(rest, r.decision_lines)) << ::testing::PrintToString(rest);
  if (captured) {
    EXPECT_EQ(rest.at(r.decision_lines.size()), "start_save_log_to_private_service");
    EXPECT_EQ(rest.back(), "startMonitor exit , can not find the kernlog file");
  } else {
    EXPECT_EQ(rest.size(), r.decision_lines.size()) << ::testing::PrintToString(rest);
  }
}

const std::vector<std::string> kFirstBoot{"isFirstBoot\n", "isFirstBoot=1\n"};
const std::vector<std::string> kMarkerFound{"isFirstBoot\n", "isFirstBoot=0\n",
                                            "/data/system.notfirstrun 1"};
const std::vector<std::string> kMarkerMissing{"isFirstBoot\n", "isFirstBoot=0\n",
                                              "/data/system.notfirstrun 1",
                                              "/data/system.notfirstrun 123", "write_flag flag=0"};

INSTANTIATE_TEST_SUITE_P(
    Rows, BootDecision,
    ::testing::Values(
        // Row 1: the app's one-boot request wins over a stored 0 and is
        // consumed before the monitor begins.
        Row{"app_flag_over_private_0", 1, 0, "1", true, false, kCaptureWrites, {}, 0, 0, true,
            "1"},
        Row{"private_0", 0, 0, "1", false, true, {"save_log_state=0"}, {}, 0, 0, false, "1"},
        Row{"private_0_no_app_flag", std::nullopt, 0, std::nullopt, false, false,
            {"save_log_state=0"}, {}, std::nullopt, 0, false, ""},
        Row{"private_1", 0, 1, std::nullopt, false, false, kCaptureWrites, {}, 0, 1, false, ""},
        // An out-of-range app flag reads as -1.
        Row{"private_1_app_flag_2", 2, 1, std::nullopt, false, false, kCaptureWrites, {}, 2, 1,
            false, ""},
        Row{"no_flags_rw_unset", std::nullopt, std::nullopt, std::nullopt, false, false, {}, {},
            std::nullopt, std::nullopt, false, ""},
        Row{"rw_true_is_not_1", std::nullopt, std::nullopt, "true", false, false, {}, {},
            std::nullopt, std::nullopt, false, "true"},
        Row{"first_boot", std::nullopt, std::nullopt, "1", false, false, kCaptureWrites, kFirstBoot,
            std::nullopt, std::nullopt, true, "1"},
        Row{"first_boot_rw_10", std::nullopt, std::nullopt, "10", false, false, kCaptureWrites,
            kFirstBoot, std::nullopt, std::nullopt, true, "10"},
        Row{"marker_found_rw_01", std::nullopt, std::nullopt, "01", true, true, kCaptureWrites,
            kMarkerFound, std::nullopt, std::nullopt, true, "01"},
        Row{"marker_missing", std::nullopt, std::nullopt, "1", true, false, {"rw.logger=0"},
            kMarkerMissing, std::nullopt, 0, true, "0"}),
    CaseName());

TEST(BootDecisionAppFlag, IsClearedBeforeTheMonitorBegins) {
  Sandbox dev;
  dev.write_int(kAppFlag, 1);
  dev.run({"private"}, kFast);
  auto log = dev.log_messages();
  auto cleared = std::find(log.begin(), log.end(), "write_flag flag=0");
  auto started = std::find(log.begin(), log.end(), "start_save_log_to_private_service");
  auto ended = std::find(log.begin(), log.end(), "startMonitor exit , can not find the kernlog file");
  EXPECT_LT(started, cleared);
  EXPECT_LT(cleared, ended);
  EXPECT_NE(ended, log.end());
  EXPECT_EQ(dev.read_int(kAppFlag), 0);
}

// The first boot stores the boot flag, so the next boot is decided by the
// marker.
TEST(BootDecisionAcrossBoots, FirstBootThenMarker) {
  Sandbox dev;
  dev.set_property("rw.logger", "1");
  dev.run({"private"}, kFast);
  EXPECT_EQ(dev.property_log(), kCaptureWrites);
  dev.remove_all("/dev/log");
  dev.run({"private"}, kFast);
  auto rest = after_summary(dev.log_messages());
  EXPECT_EQ(rest, kMarkerMissing);
  EXPECT_EQ(dev.read_int(kFlag), 0);
  EXPECT_EQ(dev.property("rw.logger"), "0");
  // The stored 0 now settles later boots.
  dev.remove_all("/dev/properties.log");
  dev.run({"private"}, kFast);
  EXPECT_EQ(dev.property_log(), std::vector<std::string>{"save_log_state=0"});
}

// The boot flag and the marker count by existence alone, as access(F_OK)
// has it: a directory or a link to a file is there, a dangling link is not.
// (Taking a directory at the marker for a missing one would write flag 0
// and rw.logger=0, turning capture off for every later boot.)  A link at
// the boot flag is never written through.
struct PlantedCase {
  const char* name;
  const char* path;
  void (*plant)(const Sandbox& dev, const char* path);
  std::vector<std::string> decision_lines;
};

class BootDecisionExistence : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(BootDecisionExistence, IsTheExistenceOfAnythingAtThePath) {
  const PlantedCase& c = GetParam();
  Sandbox dev;
  dev.set_property("rw.logger", "1");
  if (std::string(c.path) == kMarker) dev.write_int(kBootFlag, 1);
  dev.write_file("/data/elsewhere", "");
  c.plant(dev, c.path);
  dev.run({"private"}, kFast);
  auto rest = after_summary(dev.log_messages());
  EXPECT_TRUE(starts_with(rest, c.decision_lines)) << ::testing::PrintToString(rest);
  bool captured = c.decision_lines != kMarkerMissing;
  EXPECT_EQ(dev.property_log(), captured ? kCaptureWrites : std::vector<std::string>{"rw.logger=0"});
  EXPECT_EQ(dev.read_int(kFlag), captured ? std::nullopt : std::optional<int32_t>(0));
  EXPECT_FALSE(dev.exists("/data/made_at_boot"));
}

void directory(const Sandbox& dev, const char* path) { dev.make_dir(path); }
void link_to_file(const Sandbox& dev, const char* path) {
  dev.symlink(dev.path("/data/elsewhere"), path);
}
void dangling_link(const Sandbox& dev, const char* path) {
  dev.symlink(dev.path("/data/made_at_boot"), path);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, BootDecisionExistence,
    ::testing::Values(
        // Not the first boot: the marker (missing) decides.
        PlantedCase{"boot_flag_directory", kBootFlag, directory, kMarkerMissing},
        PlantedCase{"boot_flag_link", kBootFlag, link_to_file, kMarkerMissing},
        // The first boot: its flag is not written through the link.
        PlantedCase{"boot_flag_dangling_link", kBootFlag, dangling_link, kFirstBoot},
        PlantedCase{"marker_directory", kMarker, directory, kMarkerFound},
        PlantedCase{"marker_link", kMarker, link_to_file, kMarkerFound},
        PlantedCase{"marker_dangling_link", kMarker, dangling_link, kMarkerMissing}),
    CaseName());

// A link at the private flag is no flag, and the decision writes nothing
// through it.
TEST(BootDecisionLinks, PrivateFlagLinkIsNoFlag) {
  Sandbox dev;
  dev.write_int("/data/elsewhere", 1);
  dev.symlink(dev.path("/data/elsewhere"), kFlag);
  dev.run({"private"}, kFast);
  EXPECT_FALSE(dev.exists("/dev/properties.log"));
  EXPECT_EQ(dev.read_int("/data/elsewhere"), 1);
}

}  // namespace
