// show.cpp - privlog-devsim status and logcat: the device at a glance.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>

#include <string>
#include <vector>

#include "common/box.h"
#include "common/device_root.h"
#include "common/settings.h"
#include "devsim/cli.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"
#include "devsim/device_status.h"
#include "common/readable_log.h"
#include "common/timeline.h"
#include "devsim/tail.h"

namespace devsim {

namespace {

// Divisor for sizes printed as MB: 25165824 bytes comes out as 24.0.
constexpr double kMiB = 1024.0 * 1024.0;
// Wide enough for most entries on one line, narrow enough for a terminal.
constexpr size_t kReadableWidth = 120;


// What the boots recorded, over device time.
void print_timeline(const std::string& root, int64_t capacity) {
  std::vector<sim::Record> records =
      sim::parse_timeline(read_text(sim::to_host(root, sim::kTimelineFile)));
  // With no records there is nothing to sum up, so the whole section, heading included, is left
  // out.
  if (records.empty()) return;
  sim::RunSummary t = sim::summarize(records);
  printf("the last boot, over %s of device time (from its timeline):\n", sim::duration_text(t.end).c_str());
  printf("  rotations:                   %d\n", t.rotations);
  printf("  capture files reclaimed:     %zu, %d of them archived for the log copy app\n",
         t.reclamations.size(), t.archived);
  printf("  capture files exported:      %d\n", t.exported);
  printf("  peak use of /logger:         %.1f of %.1f MB\n", static_cast<double>(t.peak_used) / kMiB,
         static_cast<double>(capacity) / kMiB);
  printf("  the logs on /logger go back: %s now, %s at the most\n", sim::duration_text(t.retention).c_str(),
         sim::duration_text(t.longest_retention).c_str());
  // The monitor has three states, tested in this order: it exited on its own, it has an end time
  // without that mark, or its end is still negative and it counts as running.
  if (t.monitor_exit) {
    printf("  size monitor:                exited on its own after %s\n", sim::duration_text(t.monitor_end).c_str());
  } else if (t.monitor_end >= 0) {
    printf("  size monitor:                ran until the device stopped it, after %s\n",
           sim::duration_text(t.monitor_end).c_str());
  } else {
    printf("  size monitor:                running\n");
  }
}

}  // namespace

// Prints the device's main log, whole or as the last entries, raw or reformatted. Options and DIR
// may come in any order. Returns 2 for wrong usage, 1 when device_root gives no root, otherwise 0.
int logcat_main(const std::vector<std::string>& args) {
  bool readable = false;
  // -1 means that no --last was given; 0 is a valid count and prints no entries.
  long last = -1;
  std::vector<std::string> dir;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--readable") {
      readable = true;
    } else if (args[i] == "--last") {
      if (i + 1 >= args.size()) {
        fprintf(stderr, "logcat: --last takes a count of entries\n");
        return 2;
      }
      char* end = nullptr;
      last = strtol(args[++i].c_str(), &end, 10);
      // The empty string needs its own test, as strtol then leaves |end| on the terminator, just
      // as after a good number. "5x" fails on the x, and a negative count is refused, which keeps
      // -1 free as the mark for no count. A number too big for a long becomes LONG_MAX and so
      // selects every entry.
      if (args[i].empty() || *end != '\0' || last < 0) {
        fprintf(stderr, "logcat: --last takes a count of entries\n");
        return 2;
      }
    } else if (args[i][0] == '-') {
      fprintf(stderr, "logcat: unknown option %s (privlog-devsim logcat --help)\n", args[i].c_str());
      return 2;
    } else {
      dir.push_back(args[i]);
    }
  }
  if (dir.size() != 1) {
    fprintf(stderr, "logcat: one DIR needed (privlog-devsim logcat --help)\n");
    return 2;
  }
  std::string root = device_root("logcat", dir[0]);
  if (root.empty()) return 1;
  std::string text = read_text(sim::to_host(root, kMainLog));
  // With no option the text goes out as it stands, including a last line that has no newline yet.
  if (!readable && last < 0) {
    fputs(text.c_str(), stdout);
    return 0;
  }
  // The entries are views into |text|, which must stay alive and unchanged until the loop below is
  // done. Each keeps its newline; a tail without one is no entry.
  std::vector<std::string_view> entries;
  for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    entries.push_back(std::string_view(text).substr(start, nl + 1 - start));
  // With 10 entries, --last 3 starts at 7, --last 0 at 10 and so prints nothing, and --last 12
  // starts at 0.
  size_t from = last >= 0 && static_cast<size_t>(last) < entries.size() ? entries.size() - static_cast<size_t>(last) : 0;
  for (size_t i = from; i < entries.size(); ++i) {
    // A view has no terminator at the entry's end, so fputs needs a string of its own.
    std::string out = readable ? sim::readable_entry(entries[i], kReadableWidth) : std::string(entries[i]);
    fputs(out.c_str(), stdout);
  }
  return 0;
}

// Gathers the device's state first, then prints it. |root| is the device's folder, where the box
// record, logs, properties and timeline are read; |view| is where the partition is looked at, and
// differs from |root| only while a box runs.
int status_main(const std::vector<std::string>& args) {
  if (args.size() != 1) {
    fprintf(stderr, "status: one DIR needed (privlog-devsim status --help)\n");
    return 2;
  }
  std::string root = device_root("status", args[0]);
  if (root.empty()) return 1;
  // While the device runs in a box its paths are the box's.
  const std::string view = sim::view_root(root);
  std::optional<sim::BoxRecord> box = sim::read_box_record(root);
  DeviceStatus s = read_device(view, true);
  s.services = read_services(root);
  // A Tail that starts at offset 0 returns every complete line in its first call, so the counters
  // are rebuilt from the full logs at each run.
  Tail props(sim::to_host(root, kPropertiesLog), false);
  for (const std::string& l : props.lines()) s.counters.feed_property(l);
  Tail log(sim::to_host(root, kMainLog), false);
  for (const std::string& l : log.lines()) s.counters.feed_log(l);

  if (box) {
    // A box record with |view| equal to |root| tells of a box that has ended, hence "ran".
    printf("%s in a box: /logger %s on a %lld MB image (%.1f MB as df sees it), /data tmpfs with %lld MB free, tools %s\n",
           view != root ? "running" : "ran", box->fs.c_str(), static_cast<long long>(box->logger_mb),
           static_cast<double>(box->fs_size_kb) / 1024, static_cast<long long>(box->data_free_mb),
           box->tools.c_str());
  } else {
    // Integer division: the folder's capacity is cut to whole MB here, while the partition line
    // below shows a decimal.
    printf("folder device: the partition is a folder of %lld MB by the simulator's count, tools %s\n",
           static_cast<long long>(s.capacity / (1 << 20)), sim::load_settings(root).tools.c_str());
  }
  printf("partition /logger: %.1f of %.1f MB used%s\n", static_cast<double>(s.used) / kMiB,
         static_cast<double>(s.capacity) / kMiB,
         box && view == root ? " (the folder the box starts from; its partition went with it)" : "");
  printf("capture: %s\n", capture_on(s) ? "on" : "off");
  printf("capture files:\n");
  if (s.files.empty()) printf("  none\n");
  for (const CaptureFile& f : s.files) {
    printf("  %-32s %10lld bytes", f.name.c_str(), static_cast<long long>(f.size));
    for (pid_t p : f.holders) printf("  held by %d", static_cast<int>(p));
    printf("\n");
  }
  printf("services running:");
  if (s.services.empty()) printf(" none");
  for (const auto& svc : s.services) printf(" %s(%d)", svc.first.c_str(), static_cast<int>(svc.second));
  printf("\nproperties:\n");
  std::vector<std::string> names;
  std::string dir = sim::to_host(root, kPropertiesDir);
  // A folder that cannot be opened leaves the list empty, and the heading stands alone.
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  // readdir promises no order; sorting keeps the output the same from run to run.
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string v = read_text(dir + "/" + n);
    // Only the value's first line is shown. Without a newline find gives npos, and substr then
    // keeps the whole value.
    printf("  %s=%s%s\n", n.c_str(), v.substr(0, v.find('\n')).c_str(),
           n == "save_log_state" ? "  (privlog's marker, not whether capture runs: 1 from the boot decision to the first rotation)" : "");
  }
  printf("all boots of this device (from its property and device logs):\n");
  printf("  rotations %d, stop requests %d, files named for reclamation %d, files exported %d, "
         "files removed without their archive copy %d%s\n",
         s.counters.rotations, s.counters.stops, s.counters.reclaimed, s.counters.exported,
         s.counters.unarchived, s.counters.monitor_ended ? ", the size monitor ended on its own" : "");
  // These figures cover the last boot only, unlike the counters above.
  print_timeline(root, s.capacity);
  return 0;
}

}  // namespace devsim
