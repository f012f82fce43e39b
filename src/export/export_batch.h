// export_batch.h - exported capture files between their copies and the
// one lsof run that decides which of their sources go.
#pragma once

#include <cstddef>

#include "files/copy.h"
#include "files/hand_over.h"
#include "platform/platform.h"
#include "probes/holders.h"

// Copies sources into the log copy app's directory one by one, then, for
// all of them at once: makes the copies' names durable, hands the copies
// over with one chown, asks lsof once who holds the sources, and removes
// each source nobody holds that is still the file copied.  The tools' cost
// is therefore per batch, not per file; a batch is only cut short when
// its fixed room fills (hundreds of files).
class ExportBatch {
 public:
  ExportBatch() = default;
  ExportBatch(const ExportBatch&) = delete;
  ExportBatch& operator=(const ExportBatch&) = delete;
  ~ExportBatch() { finish(); }

  // Copies |srcPath| to |desPath| (in the log copy app's directory, named
  // |name|); a source whose copy failed is kept and not remembered.
  void copy(const char* srcPath, const char* desPath, const char* name);
  // Hands over, looks up the holders and removes the free sources.
  void finish();

 private:
  static constexpr size_t kEntries = 512;
  static constexpr size_t kPathBytes = 32 * 1024;

  bool has_room() const;

  platform::UniqueFd dir_;
  HandOver handOver_;
  HeldPath held_[kEntries];
  CopiedSource sources_[kEntries];
  char paths_[kPathBytes] = {};
  size_t count_ = 0, used_ = 0;
};
