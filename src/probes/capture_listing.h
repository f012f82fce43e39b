// capture_listing.h - one listing of a directory shared by the finders of
// one decision, so a decision over both tags runs ls once.
#pragma once

#include <cstring>
#include <string_view>

#include "platform/grow_buffer.h"
#include "platform/text_view.h"

// Runs "ls DIR" at the first walk and keeps every entry.  A walk that
// reaches the end of the entries logs a failed listing as a walk of its
// own listing would ("findOldestFileName ls DIR failed: CAUSE"), so each
// finder still says it saw only part of the directory.
class CaptureListing {
 public:
  explicit CaptureListing(const char* dir) : dir_(dir) {}
  CaptureListing(const CaptureListing&) = delete;
  CaptureListing& operator=(const CaptureListing&) = delete;

  const char* dir() const { return dir_; }

  // Calls |visit| with each entry that holds |tag|, in listing order,
  // until it returns false.
  template <typename Visit>
  void walk(const char* tag, Visit visit) {
    take();
    const char* p = entries_.data();
    const char* end = p + entries_.size();
    for (; p < end; p += strlen(p) + 1) {
      // An empty entry is its terminator alone: *p is always readable.
      std::string_view entry(p);
      if (*p == kGone || !contains(entry, tag)) continue;
      if (!visit(entry)) return;
    }
    report_end();
  }

  // The same from the last entry back to the first.  A finder of the
  // newest file looks at the few entries it needs, not at every one.
  template <typename Visit>
  void walk_back(const char* tag, Visit visit) {
    take();
    const char* begin = entries_.data();
    const char* p = begin + entries_.size();
    while (p > begin) {
      // |p| is one past the terminator of the entry before it.
      const char* start = p - 1;
      while (start > begin && start[-1] != '\0') --start;
      std::string_view entry(start, static_cast<size_t>(p - 1 - start));
      p = start;
      if (*start == kGone || !contains(entry, tag)) continue;
      if (!visit(entry)) return;
    }
    report_end();
  }

  // An entry the decision removed: later walks no longer see it, as a
  // fresh listing would not.
  void forget(std::string_view entry);

 private:
  // No entry holds a "/": one overwritten with them is gone.
  static constexpr char kGone = '/';

  void take();
  void report_end() const;

  const char* dir_;
  bool taken_ = false;
  // The entries, each ended by a NUL.
  platform::GrowBuffer entries_;
  int status_ = -1;
  bool lost_ = false;
};
