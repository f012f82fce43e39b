// export_batch.cpp - exported capture files between their copies and the
// one lsof run that decides which of their sources go.
#include "export/export_batch.h"

#include <string.h>
#include <sys/stat.h>

#include "files/paths.h"

bool ExportBatch::has_room() const {
  return count_ < kEntries && used_ + platform::kPathSize <= sizeof(paths_);
}

void ExportBatch::copy(const char* srcPath, const char* name) {
  if (!has_room()) finish();
  struct stat st;
  platform::UniqueFd src = open_source(srcPath, &st);
  if (!src) return;
  if (!session_) session_.emplace(paths::kLogCopyDir);
  off_t bytes = 0;
  CopySession::Copy r = session_->copy(src.get(), name, &bytes);
  if (r == CopySession::Copy::Full) {
    finish();
    session_.emplace(paths::kLogCopyDir);
    r = session_->copy(src.get(), name, &bytes);
  }
  if (r != CopySession::Copy::Done) return;

  size_t n = strlen(srcPath);
  memcpy(paths_ + used_, srcPath, n + 1);
  held_[count_] = HeldPath();
  held_[count_].path = std::string_view(paths_ + used_, n);
  sources_[count_] = CopiedSource{st.st_dev, st.st_ino, bytes};
  used_ += n + 1;
  ++count_;
}

void ExportBatch::finish() {
  if (!session_) return;
  bool passed[kEntries] = {};
  // Durable together, then the directory, then the hand-over and each
  // copy's check: all before the holder lookup and any removal.
  bool durable = session_->finish(passed, count_);
  session_.reset();
  size_t kept = 0;
  if (count_ > 0 && !durable) {
    platform::logE("copy_all_log_to_sdcard sources kept: sync failed\n");
  } else {
    // Only a source whose copy is still the one put in place, and the
    // app's, may go; the others stay for the next export.
    for (size_t i = 0; i < count_; ++i) {
      if (!passed[i]) {
        platform::logE("copy_all_log_to_sdcard kept %s: its copy is not the app's\n",
                       held_[i].path.data());
        continue;
      }
      held_[kept] = held_[i];
      sources_[kept++] = sources_[i];
    }
  }
  // After the copies closed their sources: lsof sees other processes only.
  if (kept > 0 && find_holders(held_, kept)) {
    for (size_t i = 0; i < kept; ++i) {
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
