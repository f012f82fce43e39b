// monitor.cpp - the size monitor of a running capture.
//
// The current capture files are found at the start and again after each
// rotation; an ordinary poll costs two file sizes and one df run, which
// serves its total, free and /data sizes alike.
#include "capture/monitor.h"

#include <inttypes.h>
#include <stdint.h>
#include <string.h>

#include <optional>
#include <utility>

#include "capture/active_files.h"
#include "capture/names.h"
#include "capture/service.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/platform.h"
#include "platform/text_view.h"
#include "probes/capture_files.h"
#include "probes/capture_listing.h"
#include "probes/df_probe.h"
#include "probes/holders.h"

namespace {

constexpr unsigned kSetupPauseSeconds = 2;
constexpr unsigned kPollPauseSeconds = 15;
// Rotation once the two files come within this much of the partition.
constexpr int64_t kRotationMarginMB = 6;
// Ended when a rotation leaves this little free.
constexpr int kAfterRotationExitMB = 1;
// Reclaimed while this little is free.
constexpr int kReclaimAtMB = 5;
// How much of the used room may be other than the pair's when the pair is
// taken to fill the partition: df's figures may be whole MB, each up to
// 1 MB below the file system's, and a real file system spends blocks of its
// own (folders, lost+found, block rounding), so less than 6 MB may be free
// before the pair reaches the limit.
constexpr int64_t kRotationSlackMB = 2;
constexpr int64_t kMiB = int64_t{1} << 20;
constexpr char kAtStart[] = "";
constexpr char kAfterRotation[] = "after rotation ";
// Stands in the log lines for a reading that failed.
constexpr int kUnreadLog = -1;

std::optional<int64_t> size_limit(std::optional<int> totalMB) {
  if (!totalMB) return std::nullopt;
  return (static_cast<int64_t>(*totalMB) - kRotationMarginMB) * (int64_t{1} << 20);
}

// Finds the newest file of |tag| in the listing's directory into |path|,
// none older than the file at |previous| (a path in it) when given; false
// when there is none, or when its path would not fit.
bool find_current(const LsofReading& held, CaptureListing& listing, char (&path)[platform::kPathSize],
                  const char* tag, const char* previous = nullptr) {
  char name[platform::kPathSize];
  name[0] = '\0';  // only its C string is read
  const char* dir = listing.dir();
  const char* after = previous ? previous + strlen(dir) : nullptr;
  if (findNewestFileName(held, listing, name, sizeof(name), tag, after) <= 0) return false;
  return platform::bformat(path, "%s%s", dir, name);
}

// The two files being written: the ones measured and, at the end, whose
// holders are ended.
struct CurrentFiles {
  // Only their C strings are read, each once a finder has formatted it.
  CurrentFiles() { kernel[0] = main[0] = '\0'; }
  char kernel[platform::kPathSize];
  char main[platform::kPathSize];

  // "startMonitor kernelFileName=..." once per monitor start (a log reader
  // counts starts by it); a pair found again after a rotation is logged
  // with "after rotation " before kernelFileName.
  void log(const char* when) const {
    platform::logE("startMonitor %skernelFileName=%s, mainFileName=%s,\n", when, kernel, main);
  }
  int64_t size() const { return get_file_size(kernel) + get_file_size(main); }
};

// The tags whose new files, since the last rotation, are still to be found.
struct Wanted {
  bool kernel = false, main = false;
  bool any() const { return kernel || main; }
};

// The newest file of |tag| from |current| on, when it is another file: it
// is then current, and no longer wanted.
bool move_on(const LsofReading& held, CaptureListing& listing, char (&current)[platform::kPathSize],
             const char* tag, bool* wanted) {
  char path[platform::kPathSize] = {};
  if (!*wanted || !find_current(held, listing, path, tag, current) || same_text(path, current))
    return false;
  memcpy(current, path, sizeof(path));
  *wanted = false;
  return true;
}

// A rotation makes the services write new files, none older than the ones
// before (a reader may still hold those).  A tag with no such file keeps
// its path rather than measuring nothing, and is looked for again on the
// next polls: a device's init starts services asynchronously, and may not
// have started them by the poll after the rotation; the old files, no
// longer written and soon reclaimed, would be measured for ever while the
// new ones grew unwatched.  A search again is logged when it finds a file.
void follow(CurrentFiles& files, const char* dir, Wanted* wanted, bool again) {
  LsofReading held(paths::kLoggerDir);
  CaptureListing listing(dir);
  bool moved = move_on(held, listing, files.kernel, paths::kKernelTag, &wanted->kernel);
  moved = move_on(held, listing, files.main, paths::kMainTag, &wanted->main) || moved;
  if (!again || moved) files.log(kAfterRotation);
}

// Polls the current files; returns only when no room can be made and
// capture is to be ended, with |files| naming what the services write then.
void poll(CurrentFiles& files, const char* dir, std::optional<int64_t> limit) {
  bool rotated = false;
  bool rotated_for_room = false;  // and no room since
  Wanted wanted;
  for (;;) {
    // Once per rotation, on the poll after it: the services have had the
    // poll's pause to open their new files, and ordinary polls list nothing
    // while no new file is still to be found.
    if (rotated) wanted = Wanted{true, true};
    if (wanted.any()) {
      follow(files, dir, &wanted, !rotated);
      rotated = false;
    }
    // Free before the sizes: files that cross the limit between the two
    // readings then rotate instead of looking like a shortage.
    DfSnapshot df = DfSnapshot::take();
    // A total that could not be read is read again until it is known, and
    // no rotation is made on an unknown limit.
    if (!limit) limit = size_limit(df.loggerTotal());
    std::optional<int> free = df.loggerFree();
    int64_t size = files.size();
    platform::logE("totalSize=%" PRId64 ", size=%" PRId64 "\n", limit.value_or(kUnreadLog), size);

    if (limit && size >= *limit) {
      restart_save_log_to_private_service(df);
      rotated = true;
      df.retake();
      free = df.loggerFree();
      if (free && *free <= kAfterRotationExitMB) break;
    }
    // An unreadable free size is not a full partition.
    if (free && *free <= kReclaimAtMB) {
      if (freeLoggerPartitionSpace(df) != -1) {
        rotated_for_room = false;
      } else {
        // Nothing old to remove.  When the pair takes all the used room
        // but the slack, the room is the pair's: a rotation frees it for
        // the next poll's reclamation, where ending capture would lose the
        // rest of the boot's logs.  Room taken by anything else, or a
        // rotation for room that freed nothing, still ends capture.  The
        // used room is df's Used: blocks a file system keeps for root are
        // neither free to the log user nor any file's.
        const std::optional<int64_t> usedKiB = df.loggerUsedKiB();
        const int64_t others = usedKiB ? *usedKiB * 1024 - size : 0;
        if (rotated || rotated_for_room || !limit || !usedKiB || others > kRotationSlackMB * kMiB)
          break;
        restart_save_log_to_private_service(df);
        rotated = rotated_for_room = true;
        df.retake();
        free = df.loggerFree();
        if (free && *free <= kAfterRotationExitMB) break;
      }
    } else {
      rotated_for_room = false;  // the rotation made room
    }

    platform::logE("startMonitor size=%" PRId64 ", freeSize=%d\n", size, free.value_or(kUnreadLog));
    platform::sleep(kPollPauseSeconds);
  }
  // Ended on the poll of a rotation: the services it stopped hold nothing,
  // the ones it started hold the files whose holders are to be ended.
  if (rotated) {
    wanted = Wanted{true, true};
    follow(files, dir, &wanted, false);
  }
}

// Whether the services write the current files: lsof shows each held, or,
// for a file lsof shows nobody holding, init shows a service of its tag
// running.  A policy may hide the services from lsof; the monitor then
// follows the newest file of each tag, so that rotation and reclamation go
// on instead of capture running unwatched until the partition is full.
bool capture_is_running(const CurrentFiles& files, const LsofReading& held) {
  bool unseen = false;
  for (const auto& [path, tag] : {std::pair<const char*, const char*>{files.main, paths::kMainTag},
                                  {files.kernel, paths::kKernelTag}}) {
    if (get_pid_by_file_name(path, held) != -1) continue;
    if (running_capture_services(tag) == 0) return false;
    unseen = true;
  }
  if (unseen) {
    platform::logE("startMonitor lsof shows no holder but init runs the services: "
                   "following the newest files\n");
  }
  return true;
}

void watch(const char* dir, const DfSnapshot* start) {
  // A partition's size does not change as its files are written: the
  // start's reading serves when it holds one, so no df runs for it.
  std::optional<int> totalMB =
      start && start->knowsLoggerTotal() ? start->loggerTotal() : probeLoggerPartitionTotalSize();
  platform::sleep(kSetupPauseSeconds);

  CurrentFiles files;
  // One lsof and one listing for the setup: both finders and both holder
  // checks.
  LsofReading held(paths::kLoggerDir);
  CaptureListing listing(dir);
  if (!find_current(held, listing, files.kernel, paths::kKernelTag)) {
    platform::logE("startMonitor exit , can not find the kernlog file");
    return;
  }
  if (!find_current(held, listing, files.main, paths::kMainTag)) {
    platform::logE("startMonitor exit , can not find the mainlog file");
    return;
  }
  files.log(kAtStart);
  if (!capture_is_running(files, held)) {
    platform::logE("startMonitor logger service not start, exit!!");
    return;
  }

  poll(files, dir, size_limit(totalMB));
  platform::logE("startMonitor exit , size is over than 5M, and kill logcat service");
  kill_file_holder(files.kernel);
  kill_file_holder(files.main);
  // The kills reach only processes that hold the files already.  Right
  // after a rotation init may not have started the services yet (it does
  // so asynchronously), and a service may hold a file the monitor does not
  // know; init acts on control requests in order, so these stops end the
  // services whenever they start.
  stop_capture_services();
}

}  // namespace

void startMonitor(const char* dir, const DfSnapshot* start) {
  watch(dir, start);
  // Every way out, the setup exits included.
  platform::property_set(names::kSaveLogState, "0");
}
