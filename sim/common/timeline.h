// timeline.h - what the device saw over device time: the partition's use
// and the marks of privlog's work, one record a line in dev/sim/timeline.
//
// Init writes it while it runs; plot and status read it back.  Records are
// facts as init saw them; what they add up to (which removal was a
// reclamation, how far back the logs reach) is worked out by the reader,
// which has the whole run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

constexpr char kTimelineFile[] = "/dev/sim/timeline";

enum class Mark {
  Boot,         // init came up
  Use,          // a sample of the partition
  New,          // a capture file appeared on the partition
  Gone,         // a capture file left it
  Rotation,     // privlog stopped the capture services to start them again
  Stop,         // a stop request
  Reclaim,      // privlog named the file for reclamation
  Export,       // privlog exported the file
  MonitorExit,  // the size monitor logged its end
  BootEnd,      // the boot-time process (the monitor) ended
  Shutdown,     // init went down
};

struct Record {
  double t = 0;  // device seconds since boot
  Mark mark = Mark::Use;
  int64_t used = 0;       // Use: bytes on the partition
  int64_t pair = 0;       // Use: the newest kernlog and mainlog together
  bool archived = false;  // Gone: a copy under its name in the log copy app's folder
  std::string name;       // New, Gone, Reclaim, Export: the file's name
};

// "T WORD [FIELDS]" with T in device seconds; a name always comes last, so
// it may hold blanks.
std::string format_record(const Record& r);
std::optional<Record> parse_record(std::string_view line);
std::vector<Record> parse_timeline(std::string_view text);

// The message of a logcat threadtime line, still escaped; empty when the
// line has none.
std::string_view logcat_message(std::string_view line);
// The mark a privlog message makes, if any: Reclaim or Export with the
// file's name, or MonitorExit.  Its time is the caller's.
std::optional<Record> mark_of_message(std::string_view message);

// The rotation limit in bytes that a size monitor poll logged
// ("totalSize=N, size=M\n", still escaped); nothing for any other message
// or for a poll that could not read the partition's size.
std::optional<int64_t> rotation_limit_of_message(std::string_view message);

// What a run adds up to, up to the time |end| (the last record's when 0).
struct RunSummary {
  double end = 0;
  int rotations = 0;
  int stops = 0;
  // The removals privlog's reclamation made, with whether a copy was left
  // for the log copy app, in time order.
  std::vector<Record> reclamations;
  int archived = 0;
  int exported = 0;   // export lines
  int64_t peak_used = 0;
  // Device seconds from the oldest capture file still on the partition
  // being opened to |end|; files older than the boot count from the boot.
  double retention = 0;
  // The most it reached in the run: just before a removal, or at the end.
  double longest_retention = 0;
  bool monitor_exit = false;    // the monitor logged its end
  double monitor_end = -1;      // when the boot-time process ended, -1 while it runs
};
RunSummary summarize(const std::vector<Record>& records);

// "42 s", "12.5 min", "3.2 h": a device duration as people read it.
std::string duration_text(double seconds);

}  // namespace sim
