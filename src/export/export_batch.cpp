// export_batch.cpp - exported capture files between their copies and the
// one lsof run that decides which of their sources go.
#include "export/export_batch.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "capture/active_files.h"
#include "files/paths.h"

namespace {

void log_kept(const char* srcPath, const char* why) {
  platform::logE("copy_all_log_to_sdcard kept %s: %s\n", srcPath, why);
}

}  // namespace

void ExportBatch::copy(const char* srcPath, const char* name) {
  struct stat st;
  platform::UniqueFd src = open_source(srcPath, &st);
  if (!src) {
    platform::logE("copy_all_log_to_sdcard not copied %s: %s\n", srcPath, strerror(errno));
    return;
  }
  if (!session_) session_.emplace(paths::kLogCopyDir);
  if (!session_->copy(src.get(), name)) {
    log_kept(srcPath, session_->failure());
    return;
  }
  // A source that cannot be remembered is kept: it goes with a later
  // export, and its place keeps the next sources' results in step.
  CopiedSource source{st.st_dev, st.st_ino, 0};
  if (!sources_.append(&source, sizeof(source)) || !sources_.append(srcPath, strlen(srcPath) + 1)) {
    source = CopiedSource();
    sources_.append(&source, sizeof(source));
    sources_.append("", 1);
  }
  ++count_;
}

void ExportBatch::finish() {
  if (!session_) return;
  // Durable together, then the directory, then each copy's check: all
  // before the holder lookup and any removal.
  platform::GrowBuffer results;
  CopySession::End end = session_->finish(&results);
  const char* failure = session_->failure();
  session_.reset();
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
    if (end == CopySession::End::NoAnswer) {
      log_kept(srcPath, failure);
      continue;
    }
    if (end == CopySession::End::NotDurable) {
      log_kept(srcPath, "sync failed");
      continue;
    }
    CopyResult result;
    memcpy(&result, results.data() + i * sizeof(result), sizeof(result));
    // Only a source whose copy is still the one put in place, and the
    // app's, may go; the others stay for the next export.
    if (result.step != static_cast<uint8_t>(CopyStep::None)) {
      CopyCause cause;
      cause.set(CopyFault{static_cast<CopyStep>(result.step), result.err});
      log_kept(srcPath, cause.text);
      continue;
    }
    source.bytes = static_cast<off_t>(result.bytes);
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
      log_kept(srcPath, "its capture service runs");
    } else {
      remove_copied_source(srcPath, source);
    }
  }
  sources_.clear();
  count_ = 0;
}
