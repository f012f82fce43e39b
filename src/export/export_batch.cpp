// export_batch.cpp - exported capture files between their copies and the
// one lsof run that decides which of their sources go.
#include "export/export_batch.h"

#include <string.h>
#include <unistd.h>

#include "capture/active_files.h"
#include "files/paths.h"

void ExportBatch::copy(const char* srcPath, const char* desPath, const char* name) {
  if (strlen(desPath) >= platform::kPathSize) {
    // Never copied without its hand-over, never handed over under a cut name.
    platform::logE("copyFile skipped, path too long: %s\n", desPath);
    return;
  }
  if (!dir_) dir_ = open_copy_dir(paths::kLogCopyDir);
  CopiedSource source;
  if (!dir_ || !copy_into(srcPath, dir_.get(), name, &source)) return;
  // A list the system would refuse is handed over now; the sources wait
  // for the one lookup at the end.
  if (!handOver_.has_room(desPath)) handedOver_ = handOver_.run() && handedOver_;
  if (!handOver_.add(desPath)) {
    handedOver_ = false;
    return;
  }
  // A source that cannot be remembered is kept: it goes with a later export.
  if (sources_.append(&source, sizeof(source)) &&
      sources_.append(srcPath, strlen(srcPath) + 1)) {
    ++count_;
  }
}

void ExportBatch::finish() {
  if (count_ == 0 && handOver_.empty()) return;
  // The copies' new names reach the disk before any source goes.
  bool durable = fsync(dir_.get()) == 0;
  // The app owns each copy before its source goes: a copy it cannot read
  // is no copy of the log for it.
  bool handedOver = handOver_.run() && handedOver_;
  if (!durable || !handedOver) {
    platform::logE("copy_all_log_to_sdcard sources kept: %s failed\n",
                   durable ? "hand-over" : "sync");
  } else if (count_ > 0) {
    // After the copies closed their sources: lsof sees other processes only.
    LsofReading held(paths::kLoggerDir);
    // Read after the listing the batch came from: a file newer than those
    // is in no batch.
    ActiveFiles active;
    for (size_t at = 0; at < sources_.size();) {
      CopiedSource source;
      memcpy(&source, sources_.data() + at, sizeof(source));
      const char* srcPath = sources_.data() + at + sizeof(source);
      at += sizeof(source) + strlen(srcPath) + 1;
      HeldPath path;
      path.path = srcPath;
      // Any holder keeps the file, also one without a readable pid; a
      // reading that cannot tell keeps every file.
      if (!held.lookup(path)) continue;
      if (path.mentioned) {
        log_holder(srcPath, path);
      } else if (active.contains(srcPath)) {
        platform::logE("copy_all_log_to_sdcard kept %s: its capture service runs\n", srcPath);
      } else {
        remove_copied_source(srcPath, source);
      }
    }
  }
  sources_.clear();
  count_ = 0;
  handedOver_ = true;
}
