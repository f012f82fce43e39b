// partition_watch.cpp - what must hold on the partition while capture runs.
#include "partition_watch.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "common/device_root.h"
#include "common/proc_fds.h"
#include "common/usage.h"

namespace simtest {

namespace {

constexpr char kDeleted[] = " (deleted)";

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// A name with neither tag gets "", so such files share one group in sample().
std::string tag_of(const std::string& name) {
  for (const char* tag : {"kernlog", "mainlog"}) {
    if (name.find(tag) != std::string::npos) return tag;
  }
  return "";
}

}  // namespace

PartitionWatch::PartitionWatch(const Device& dev, int64_t capacity)
    : dev_(dev), capacity_(capacity) {}

void PartitionWatch::sample() {
  std::map<std::string, std::vector<std::string>> created;
  // Events before the listing: a file created after it is not missed.
  for (const std::string& e : dev_.events()) {
    if (e.rfind("open ", 0) == 0) created[tag_of(e.substr(5))].push_back(e.substr(5));
  }
  std::vector<std::string> present = dev_.capture_files();
  peak_ = std::max(peak_, dev_.partition_used());
  for (auto& [tag, names] : created) {
    // Names carry a timestamp after the tag, as in kernlog_20240101-120000.000, so sorting them as
    // text puts the oldest first.
    std::sort(names.begin(), names.end());
    // Every file whose creation was recorded is on the partition or gone;
    // once one is present, every younger one must be present too.
    bool seen_present = false;
    for (const std::string& n : names) {
      bool here = std::find(present.begin(), present.end(), n) != present.end();
      // With files 1, 2 and 3 in age order, losing 1 alone is allowed, while losing 2 with 1 still
      // present is recorded against 2.
      if (seen_present && !here) violations_.push_back(n + " removed while an older " + tag + " file stayed");
      seen_present = seen_present || here;
    }
  }
  for (const sim::OpenFile& f : sim::open_files_under(dev_.partition_prefix(), dev_.proc_dir())) {
    if (!ends_with(f.target, kDeleted)) continue;
    // Counted per descriptor and per look, so a file held across three looks adds three.
    ++held_deleted_;
    violations_.push_back(f.proc + " holds " + f.target);
  }
  ++samples_;
}

void PartitionWatch::check() const {
  // The message is evaluated only when the expectation fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(violations_.empty()) << violations_.size() << " faults, the first: " << violations_.front();
  EXPECT_LE(peak_, capacity_);
  EXPECT_GT(samples_, 10);
  for (const std::string& e : dev_.events()) {
    EXPECT_NE(e.rfind("lost ", 0), 0u) << e;
    EXPECT_NE(e.rfind("full ", 0), 0u) << e;
  }
}

RotationReclaims rotation_reclaims(const Device& dev) {
  constexpr char kStart[] = "start_save_log_to_private_service";
  constexpr char kMeasured[] = "start_save_log_to_private_service freeSize=";
  constexpr char kLookup[] = "findOldestFileName tag=";
  constexpr char kInUse[] = "usingFileName=";
  constexpr char kEscapedNewline[] = "\\n";
  constexpr int kReclaimAtMB = 5;
  enum { kIdle, kMeasure, kReclaim } state = kIdle;
  bool boot_start = true;
  RotationReclaims r;
  for (const std::string& l : simtest::lines(simtest::slurp(dev.path("/dev/log/main")))) {
    size_t at;
    // Tested before kStart because kMeasured begins with the same text; the other way round, each
    // measurement would be taken for a new start.
    if ((at = l.find(kMeasured)) != std::string::npos) {
      // Only the first measurement after a start decides: freeSize=5 leads to kReclaim, freeSize=6
      // back to kIdle.
      if (state == kMeasure) state = atoi(l.c_str() + at + strlen(kMeasured)) <= kReclaimAtMB ? kReclaim : kIdle;
    } else if (l.find(kStart) != std::string::npos) {
      // The first start in the log is the boot's and not a rotation, so its measurement is passed
      // over.
      state = boot_start ? kIdle : kMeasure;
      boot_start = false;
    } else if (state == kReclaim && l.find(kLookup) != std::string::npos) {
      std::string in_use = l.substr(l.find(kInUse) + strlen(kInUse));
      size_t end = in_use.size() >= 2 ? in_use.size() - 2 : 0;
      // The newline stands in the log as a backslash and an n. Unless both are cut,
      // "usingFileName=\n" would count as a held file. A value under two characters is left as it
      // is.
      if (in_use.compare(end, 2, kEscapedNewline) == 0) in_use.resize(end);
      ++r.looked_at;
      r.held += in_use.empty() ? 0 : 1;
      // Later lookups of the same rotation are ignored until another start is measured.
      state = kIdle;
    }
  }
  return r;
}

}  // namespace simtest
