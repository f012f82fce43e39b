// boot_decision_line.cpp - privlog's boot decision read back from its log.
#include "common/boot_decision_line.h"

#include <stdlib.h>

namespace sim {

namespace {

// Follows the log's messages in order as a small state machine. The message with the inputs must
// come first and may settle the outcome by its flags alone; if not, the first-boot message or the
// marker test and what follows it does. Once a decision is set, later messages are ignored.
constexpr std::string_view kInputs = "handlerPrivateLog private_flag=";
constexpr std::string_view kFirstBoot = "isFirstBoot=";
// The no-marker message begins with this text too, so both are compared whole; a prefix test would
// take that one for the marker test.
constexpr std::string_view kMarkerTest = "/data/system.notfirstrun 1";
constexpr std::string_view kNoMarker = "/data/system.notfirstrun 123";
constexpr std::string_view kCaptureStart = "start_save_log_to_private_service";

// The value after "NAME=" up to the next ", " (or the end, less an escaped
// newline).
std::string field(std::string_view message, std::string_view name) {
  size_t at = message.find(std::string(name) + "=");
  if (at == std::string_view::npos) return "";
  std::string_view v = message.substr(at + name.size() + 1);
  v = v.substr(0, v.find(", "));
  // The newline is escaped here: two characters, a backslash and an "n".
  if (v.size() >= 2 && v.substr(v.size() - 2) == "\\n") v.remove_suffix(2);
  return std::string(v);
}

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

}  // namespace

void BootDecisionReader::feed(std::string_view message) {
  if (!decision_.empty()) return;
  if (starts_with(message, kInputs)) {
    seen_inputs_ = true;
    int private_flag = atoi(field(message, "private_flag").c_str());
    int app_flag = atoi(field(message, "app_flag").c_str());
    rw_logger_ = field(message, "save_log_flag");
    // The app flag is tested first and wins: app_flag=1 with private_flag=0 is still a capture.
    if (app_flag == 1) {
      decision_ = "capture for this boot (app flag 1: the controller app asked)";
    } else if (private_flag == 0) {
      decision_ = "no capture (private flag 0)";
    } else if (private_flag == 1) {
      decision_ = "capture (private flag 1)";
    } else if (rw_logger_.find('1') == std::string::npos) {
      // With a '1' in rw.logger nothing is settled yet, and the messages that follow decide.
      decision_ = "no capture (no private flag; rw.logger=" + rw_logger_ + " asks for none)";
    }
    return;
  }
  if (!seen_inputs_) return;
  if (starts_with(message, kFirstBoot)) {
    if (atoi(std::string(message.substr(kFirstBoot.size())).c_str()) == 1)
      decision_ = "capture (no private flag; rw.logger=" + rw_logger_ + "; first boot: no /logger/boot_flag)";
  } else if (message == kMarkerTest) {
    marker_tested_ = true;
  } else if (marker_tested_ && message == kNoMarker) {
    decision_ = "no capture (no private flag; rw.logger=" + rw_logger_ +
                "; not the first boot and no /data/system.notfirstrun: private flag set to 0, rw.logger to 0)";
  } else if (marker_tested_ && starts_with(message, kCaptureStart)) {
    // A capture start counts only after the marker test was seen; before it, the message leaves
    // the decision open.
    decision_ = "capture (no private flag; rw.logger=" + rw_logger_ + "; not the first boot, /data/system.notfirstrun present)";
  }
}

}  // namespace sim
