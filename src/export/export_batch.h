// export_batch.h - exported capture files between their copies and the
// one lsof run that decides which of their sources go.
#pragma once

#include <cstddef>
#include <optional>

#include "files/copy.h"
#include "files/copy_session.h"
#include "platform/platform.h"
#include "probes/holders.h"

// Copies sources into the log copy app's directory one by one (through a
// child that is the app's user), then, for all of them at once: makes the
// copies durable, hands them over with one chown, checks each copy, asks
// lsof once who holds the sources whose copies passed, and removes each
// of those nobody holds that is still the file copied.  The tools' cost
// is therefore per batch, not per file; a batch is only cut short when
// its fixed room fills (hundreds of files).
class ExportBatch {
 public:
  ExportBatch() = default;
  ExportBatch(const ExportBatch&) = delete;
  ExportBatch& operator=(const ExportBatch&) = delete;
  ~ExportBatch() { finish(); }

  // Copies |srcPath| to |name| in the log copy app's directory; a source
  // whose copy failed is kept and not remembered.
  void copy(const char* srcPath, const char* name);
  // Makes the batch durable, hands over, checks each copy, looks up the
  // holders and removes the free sources whose copies passed.
  void finish();

 private:
  static constexpr size_t kEntries = CopySession::kMaxCopies;
  static constexpr size_t kPathBytes = 32 * 1024;

  bool has_room() const;

  std::optional<CopySession> session_;
  HeldPath held_[kEntries];
  CopiedSource sources_[kEntries];
  char paths_[kPathBytes] = {};
  size_t count_ = 0, used_ = 0;
};
