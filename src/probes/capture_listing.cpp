// capture_listing.cpp - one listing of a directory shared by the finders
// of one decision.
#include "probes/capture_listing.h"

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
  while (std::optional<std::string_view> entry = ls.next()) {
    // An entry fits a line buffer; it is kept with its NUL in one append.
    char item[platform::kOutputLineSize + 1];
    size_t n = entry->size() < platform::kOutputLineSize ? entry->size() : platform::kOutputLineSize;
    memcpy(item, entry->data(), n);
    item[n] = '\0';
    // Out of memory the rest is not kept: the listing then counts as cut.
    if (!entries_.append(item, n + 1)) {
      lost_ = true;
      break;
    }
  }
  lost_ = lost_ || ls.output_lost();
  status_ = ls.close();
}

void CaptureListing::report_end() const { platform::log_tool_failure(kWho, "ls", dir_, status_, lost_); }

void CaptureListing::forget(std::string_view entry) {
  // The buffer's own memory, written in place: nothing is appended now.
  char* p = const_cast<char*>(entries_.data());
  char* end = p + entries_.size();
  for (; p < end; p += strlen(p) + 1) {
    if (same_view(entry, p)) {
      memset(p, kGone, entry.size());
      return;
    }
  }
}
