// partition_watch.h - what must hold on the partition while capture runs,
// looked at again and again as it runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device.h"

namespace simtest {

class PartitionWatch {
 public:
  PartitionWatch(const Device& dev, int64_t capacity);

  // One look: capture files leave only from the old end of each tag's
  // sequence, the partition holds no more than its size, and no running
  // process holds a file of the partition that was deleted.
  void sample();
  // Fails the test on anything a look saw, and on what the capture
  // services recorded: a held file deleted under them, a write that found
  // no room.
  void check() const;

  int64_t peak() const { return peak_; }
  int samples() const { return samples_; }
  // Held files found deleted (the target ends in " (deleted)").
  int held_deleted() const { return held_deleted_; }

 private:
  const Device& dev_;
  int64_t capacity_;
  int64_t peak_ = 0;
  int samples_ = 0;
  int held_deleted_ = 0;
  std::vector<std::string> violations_;
};

// The rotations whose start reclaimed while a capture service still held
// a file, that is, before init had stopped the services the rotation
// stopped (nothing else runs capture before the start's ctl.start).  Each
// rotation's first reclamation is looked at, made when its start measured
// 5 MB or less free.
struct RotationReclaims {
  int looked_at = 0;
  int held = 0;  // of those, the ones that saw a capture file held
};
RotationReclaims rotation_reclaims(const Device& dev);

}  // namespace simtest
