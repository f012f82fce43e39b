// timeline.cpp - the device's timeline records, the marks privlog's log
// lines make, and what a run adds up to.
#include "common/timeline.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>

#include "platform/bounded.h"

namespace sim {

namespace {

// Turns timeline records into text lines and back, finds marks in log messages, and adds a run's
// records up. The word table serves both directions, so a record written by format_record is read
// by parse_record with the same words. Log lines go through logcat_message first, and
// mark_of_message then matches fixed beginnings of the message; the record it returns has no time
// until the caller sets one. summarize takes the records of a whole run, because a later export
// changes what an earlier removal counts as.
struct Word {
  Mark mark;
  std::string_view text;
};
constexpr Word kWords[] = {
    {Mark::Boot, "boot"},         {Mark::Use, "use"},
    {Mark::New, "new"},           {Mark::Gone, "gone"},
    {Mark::Rotation, "rotation"}, {Mark::Stop, "stop"},
    {Mark::Reclaim, "reclaim"},   {Mark::Export, "export"},
    {Mark::MonitorExit, "monitor-exit"}, {Mark::BootEnd, "boot-end"},
    {Mark::Shutdown, "shutdown"},
};
constexpr std::string_view kArchived = "copy";
constexpr std::string_view kNotArchived = "nocopy";

// The capture files' folder as privlog's log lines name it.
constexpr std::string_view kLoggerPrefix = "/logger/";
constexpr std::string_view kReclaimText = "freeLoggerPartitionSpace name=";
constexpr std::string_view kExportText = "copy_all_log_to_sdcard srcPath=";
constexpr std::string_view kExportEnd = ", desPath=";
constexpr std::string_view kMonitorExitText = "startMonitor exit";
// A backslash and an "n", two characters: the messages are matched while still escaped.
constexpr std::string_view kEscapedNewline = "\\n";

bool has_name(Mark m) {
  return m == Mark::New || m == Mark::Gone || m == Mark::Reclaim || m == Mark::Export;
}

// The next blank-separated field of |rest|, taken off its front.
std::string_view take_field(std::string_view* rest) {
  // Without a blank, |end| is npos and the field is all that is left; two blanks in a row give an
  // empty field, which the callers refuse.
  size_t end = rest->find(' ');
  std::string_view field = rest->substr(0, end);
  *rest = end == std::string_view::npos ? std::string_view() : rest->substr(end + 1);
  return field;
}

template <typename T>
bool read_number(std::string_view field, T* out) {
  if (field.empty()) return false;
  auto r = std::from_chars(field.data(), field.data() + field.size(), *out);
  // The number must fill the field: "12x" parses as 12 but stops early and is refused.
  return r.ec == std::errc() && r.ptr == field.data() + field.size();
}

// The file name in a path under the partition; empty for any other path.
std::string_view logger_name(std::string_view path) {
  if (path.substr(0, kLoggerPrefix.size()) != kLoggerPrefix) return {};
  return path.substr(kLoggerPrefix.size());
}

// When the oldest of |present| appeared; |now| when there is none.
double oldest_since(const std::map<std::string, double>& present, double now) {
  // Starting from |now| makes an empty map give an age of zero.
  double oldest = now;
  for (const auto& p : present) oldest = std::min(oldest, p.second);
  return oldest;
}

}  // namespace

std::string format_record(const Record& r) {
  std::string_view word;
  for (const Word& w : kWords) {
    if (w.mark == r.mark) word = w.text;
  }
  char head[96];
  bool ok = r.mark == Mark::Use
                ? platform::bformat(head, "%.3f %.*s %lld %lld", r.t, static_cast<int>(word.size()),
                                    word.data(), static_cast<long long>(r.used),
                                    static_cast<long long>(r.pair))
                : platform::bformat(head, "%.3f %.*s", r.t, static_cast<int>(word.size()), word.data());
  if (!ok) return "";
  std::string line = head;
  if (r.mark == Mark::Gone) line += " " + std::string(r.archived ? kArchived : kNotArchived);
  // The name goes after the copy word, as parse_record takes everything left over as the name.
  if (has_name(r.mark)) line += " " + r.name;
  return line + "\n";
}

// Each take_field shortens |line|, so the fields must be taken in the order they were written.
// "12.500 gone copy my file" gives time 12.5, Gone, archived, and the name "my file".
std::optional<Record> parse_record(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  Record r;
  if (!read_number(take_field(&line), &r.t) || r.t < 0) return std::nullopt;
  std::string_view word = take_field(&line);
  const Word* found = nullptr;
  for (const Word& w : kWords) {
    if (w.text == word) found = &w;
  }
  if (!found) return std::nullopt;
  r.mark = found->mark;
  if (r.mark == Mark::Use) {
    if (!read_number(take_field(&line), &r.used) || !read_number(take_field(&line), &r.pair) ||
        !line.empty())
      return std::nullopt;
  }
  if (r.mark == Mark::Gone) {
    std::string_view copy = take_field(&line);
    if (copy != kArchived && copy != kNotArchived) return std::nullopt;
    r.archived = copy == kArchived;
  }
  if (has_name(r.mark)) {
    if (line.empty()) return std::nullopt;
    r.name = std::string(line);
  } else if (!line.empty()) {
    // A mark without a name must have used up its line; leftover text makes the record invalid.
    return std::nullopt;
  }
  return r;
}

std::vector<Record> parse_timeline(std::string_view text) {
  std::vector<Record> out;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    // A last line without its newline is still being written.
    if (nl == std::string_view::npos) break;
    // A line that does not parse is skipped and the ones after it are still read.
    if (std::optional<Record> r = parse_record(text.substr(0, nl))) out.push_back(std::move(*r));
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::string_view logcat_message(std::string_view line) {
  // The date and time hold colons but never a colon and a blank.
  size_t sep = line.find(": ");
  if (sep == std::string_view::npos) return {};
  std::string_view msg = line.substr(sep + 2);
  if (!msg.empty() && msg.back() == '\n') msg.remove_suffix(1);
  return msg;
}

std::optional<Record> mark_of_message(std::string_view message) {
  Record r;
  if (message.substr(0, kReclaimText.size()) == kReclaimText) {
    std::string_view path = message.substr(kReclaimText.size());
    if (path.size() >= kEscapedNewline.size() &&
        path.substr(path.size() - kEscapedNewline.size()) == kEscapedNewline)
      path.remove_suffix(kEscapedNewline.size());
    r.mark = Mark::Reclaim;
    r.name = std::string(logger_name(path));
  } else if (message.substr(0, kExportText.size()) == kExportText) {
    std::string_view path = message.substr(kExportText.size());
    // The last separator counts, so a source path that holds the same text is not cut short.
    size_t end = path.rfind(kExportEnd);
    if (end == std::string_view::npos) return std::nullopt;
    r.mark = Mark::Export;
    r.name = std::string(logger_name(path.substr(0, end)));
  } else if (message.substr(0, kMonitorExitText.size()) == kMonitorExitText) {
    r.mark = Mark::MonitorExit;
    return r;
  } else {
    return std::nullopt;
  }
  // A path outside "/logger/" left the name empty, so it makes no mark.
  if (r.name.empty()) return std::nullopt;
  return r;
}

std::optional<int64_t> rotation_limit_of_message(std::string_view message) {
  constexpr std::string_view kPollText = "totalSize=";
  if (message.substr(0, kPollText.size()) != kPollText) return std::nullopt;
  std::string_view rest = message.substr(kPollText.size());
  int64_t limit = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), limit);
  // The end is tested before the character there is read. "totalSize=1000, size=20" gives 1000;
  // "totalSize=1000" with nothing after it may be cut off and gives nothing.
  if (ec != std::errc() || end == rest.data() || end == rest.data() + rest.size() || *end != ',' ||
      limit <= 0)
    return std::nullopt;
  return limit;
}

RunSummary summarize(const std::vector<Record>& records) {
  RunSummary s;
  std::map<std::string, double> present;  // name -> when it appeared
  std::map<std::string, bool> named_for_reclaim;  // a removal of these is a reclamation
  // An export logs a file after removing it, so a removal followed by an
  // export line of the file was the export's, whatever named it before.
  std::map<std::string, double> last_export;
  // A pass of its own, since the removals below must know of exports that come later in the
  // records.
  for (const Record& r : records) {
    if (r.mark == Mark::Export) last_export[r.name] = r.t;
  }
  for (const Record& r : records) {
    s.end = std::max(s.end, r.t);
    switch (r.mark) {
      case Mark::Use: s.peak_used = std::max(s.peak_used, r.used); break;
      // emplace keeps the first time when a name is reported again, so a file does not grow
      // younger.
      case Mark::New: present.emplace(r.name, r.t); break;
      case Mark::Gone:
        // Measured before the erase, while the leaving file still counts. With files from 0 and
        // 50, removing the first at 100 gives 100; afterwards the oldest is from 50.
        s.longest_retention = std::max(s.longest_retention, r.t - oldest_since(present, r.t));
        present.erase(r.name);
        if (named_for_reclaim.count(r.name) &&
            !(last_export.count(r.name) && last_export[r.name] >= r.t)) {
          s.reclamations.push_back(r);
          if (r.archived) ++s.archived;
        }
        break;
      case Mark::Rotation: ++s.rotations; break;
      case Mark::Stop: ++s.stops; break;
      case Mark::Reclaim: named_for_reclaim[r.name] = true; break;
      case Mark::Export: ++s.exported; break;
      case Mark::MonitorExit: s.monitor_exit = true; break;
      case Mark::BootEnd: s.monitor_end = r.t; break;
      case Mark::Boot:
      case Mark::Shutdown: break;
    }
  }
  // Must follow the loop, when |end| is final and |present| holds just the files that are left: an
  // end of 200 and an oldest file from 50 give 150.
  s.retention = s.end - oldest_since(present, s.end);
  s.longest_retention = std::max(s.longest_retention, s.retention);
  return s;
}

std::string duration_text(double seconds) {
  char buf[32];
  // Each unit starts at two of itself: 90 gives "90 s", 120 gives "2.0 min", 7200 gives "2.0 h".
  bool ok = seconds < 120    ? platform::bformat(buf, "%.0f s", seconds)
            : seconds < 7200 ? platform::bformat(buf, "%.1f min", seconds / 60)
                             : platform::bformat(buf, "%.1f h", seconds / 3600);
  return ok ? buf : "";
}

}  // namespace sim
