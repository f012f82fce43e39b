// export_batch.cpp - exported capture files between their copies and the
// one lsof run that decides which of their sources go.
#include "export/export_batch.h"

#include <string.h>
#include <unistd.h>

#include "files/paths.h"

bool ExportBatch::has_room() const {
  return count_ < kEntries && used_ + platform::kPathSize <= sizeof(paths_) && handOver_.has_room();
}

void ExportBatch::copy(const char* srcPath, const char* desPath, const char* name) {
  if (strlen(desPath) >= platform::kPathSize) {
    // Never copied without its hand-over, never handed over under a cut name.
    platform::logE("copyFile skipped, path too long: %s\n", desPath);
    return;
  }
  if (!has_room()) finish();
  if (!dir_) dir_ = open_copy_dir(paths::kLogCopyDir);
  CopiedSource source;
  if (!dir_ || !copy_into(srcPath, dir_.get(), name, &source)) return;
  handOver_.add(desPath);

  size_t n = strlen(srcPath);
  memcpy(paths_ + used_, srcPath, n + 1);
  held_[count_] = HeldPath();
  held_[count_].path = std::string_view(paths_ + used_, n);
  sources_[count_] = source;
  used_ += n + 1;
  ++count_;
}

void ExportBatch::finish() {
  if (count_ == 0) return;
  // The copies' new names reach the disk before any source goes.
  bool durable = fsync(dir_.get()) == 0;
  // The app owns each copy before its source goes: a copy it cannot read
  // is no copy of the log for it.
  bool handedOver = handOver_.run();
  if (!durable || !handedOver) {
    platform::logE("copy_all_log_to_sdcard sources kept: %s failed\n",
                   durable ? "hand-over" : "sync");
  } else if (find_holders(held_, count_)) {
    // After the copies closed their sources: lsof sees other processes only.
    for (size_t i = 0; i < count_; ++i) {
      const char* srcPath = held_[i].path.data();
      // Any holder keeps the file, also one without a readable pid.
      if (held_[i].mentioned) {
        log_holder(srcPath, held_[i]);
      } else {
        remove_copied_source(srcPath, sources_[i]);
      }
    }
  }
  count_ = used_ = 0;
}
