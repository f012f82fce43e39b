// capture_listing.cpp - one listing of a directory shared by the finders
// of one decision.
#include "probes/capture_listing.h"

#include <algorithm>

#include "platform/wait_status.h"
#include "probes/listing.h"

namespace {

// The failure line's first word, whichever finder walks.
constexpr char kWho[] = "findOldestFileName";

}  // namespace

void CaptureListing::take() {
  if (taken_) return;
  taken_ = true;
  Listing ls(dir_);
  while (std::optional<std::string_view> entry = ls.next()) entries_.emplace_back(*entry);
  lost_ = ls.output_lost();
  status_ = ls.close();
}

void CaptureListing::report_end() const { platform::log_tool_failure(kWho, "ls", dir_, status_, lost_); }

void CaptureListing::forget(std::string_view entry) {
  auto it = std::find(entries_.begin(), entries_.end(), entry);
  if (it != entries_.end()) entries_.erase(it);
}
