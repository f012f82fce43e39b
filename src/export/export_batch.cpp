// export_batch.cpp - exported capture files between their copies and the
// one lsof run that decides which of their sources go.
#include "export/export_batch.h"

#include <string.h>
#include <sys/stat.h>

#include "capture/active_files.h"
#include "files/paths.h"

void ExportBatch::copy(const char* srcPath, const char* name) {
  struct stat st;
  platform::UniqueFd src = open_source(srcPath, &st);
  if (!src) return;
  if (!session_) session_.emplace(paths::kLogCopyDir);
  off_t bytes = 0;
  if (!session_->copy(src.get(), name, &bytes)) return;
  // A copied source that cannot be remembered is kept: it goes with a
  // later export, and its place keeps the next sources' results in step.
  CopiedSource source{st.st_dev, st.st_ino, bytes};
  if (!sources_.append(&source, sizeof(source)) || !sources_.append(srcPath, strlen(srcPath) + 1)) {
    source = CopiedSource();
    sources_.append(&source, sizeof(source));
    sources_.append("", 1);
  }
  ++count_;
}

void ExportBatch::finish() {
  if (!session_) return;
  // Durable together, then the directory, then the hand-over and each
  // copy's check: all before the holder lookup and any removal.
  platform::GrowBuffer passed;
  bool durable = session_->finish(&passed);
  session_.reset();
  if (count_ > 0 && !durable) {
    platform::logE("copy_all_log_to_sdcard sources kept: sync failed\n");
  } else if (count_ > 0) {
    // After the copies closed their sources: lsof sees other processes
    // only.  One reading for the whole export, taken at the first copy that
    // passed, and with it which capture services run: read after the
    // listing the batch came from, so a file newer than those is in no batch.
    std::optional<LsofReading> held;
    std::optional<ActiveFiles> active;
    size_t i = 0;
    for (size_t at = 0; at < sources_.size(); ++i) {
      CopiedSource source;
      memcpy(&source, sources_.data() + at, sizeof(source));
      const char* srcPath = sources_.data() + at + sizeof(source);
      at += sizeof(source) + strlen(srcPath) + 1;
      if (srcPath[0] == '\0') continue;
      // Only a source whose copy is still the one put in place, and the
      // app's, may go; the others stay for the next export.
      if (i >= passed.size() || !passed.data()[i]) {
        platform::logE("copy_all_log_to_sdcard kept %s: its copy is not the app's\n", srcPath);
        continue;
      }
      if (!held) {
        held.emplace(paths::kLoggerDir);
        active.emplace();
      }
      HeldPath path;
      path.path = srcPath;
      // Any holder keeps the file, also one without a readable pid; a
      // reading that cannot tell keeps every file.
      if (!held->lookup(path)) continue;
      if (path.mentioned) {
        log_holder(srcPath, path);
      } else if (active->contains(srcPath)) {
        platform::logE("copy_all_log_to_sdcard kept %s: its capture service runs\n", srcPath);
      } else {
        remove_copied_source(srcPath, source);
      }
    }
  }
  sources_.clear();
  count_ = 0;
}
