// boot_decision_line.h - what privlog decided at boot, in one line, told
// from its own log messages (privlog states its inputs, not the outcome).
#pragma once

#include <string>
#include <string_view>

namespace sim {

class BootDecisionReader {
 public:
  // One message of the device log (as logcat_message gives it), in order.
  void feed(std::string_view message);
  // "capture (REASON)" or "no capture (REASON)", once the messages
  // seen settle it; "" before.
  const std::string& decision() const { return decision_; }

 private:
  bool seen_inputs_ = false;
  bool marker_tested_ = false;
  std::string rw_logger_;
  std::string decision_;
};

}  // namespace sim
