// table.cpp - the one results table of the benchmarks, and the machine it
// ran on.
#include "table.h"

#include "rows.h"

#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>

namespace bench {

// Formats twice: the first pass writes nothing and only returns the length, the second fills a
// string of that size. A formatting error or an empty result gives an empty string.
std::string fmt(const char* f, ...) {
  va_list ap;
  va_start(ap, f);
  va_list again;
  // The first vsnprintf uses up |ap|, so the second pass needs a copy taken before it.
  va_copy(again, ap);
  int n = vsnprintf(nullptr, 0, f, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    // One byte more for the NUL that vsnprintf writes, cut off again after: "40960 B" is 7
    // characters, written into 8 and trimmed to 7.
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(&out[0], out.size(), f, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

std::string ratio(double ours, double floor) {
  // Written as a negation so that a NaN floor gives "n/a" as well as zero or a negative one.
  if (!(floor > 0)) return "n/a";
  return fmt("%.2fx", ours / floor);
}

// Takes |v| by value, so the sort leaves the caller's order alone. An even count averages the
// middle two: {4, 1, 2, 3} gives 2.5.
double median_of(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string ratio_spread(std::vector<double> ratios) {
  if (ratios.empty()) return "n/a";
  std::sort(ratios.begin(), ratios.end());
  // One run has no spread, so the brackets are left out.
  if (ratios.size() == 1) return fmt("%.2fx", ratios[0]);
  return fmt("%.2fx (%.2f-%.2f)", median_of(ratios), ratios.front(), ratios.back());
}

namespace {

// Display width: the table's few non-ASCII signs take one column each.
size_t width(const std::string& s) {
  // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx): "≤ 40960 B" is 11 bytes but
  // 9 columns.
  size_t w = 0;
  for (unsigned char c : s) w += (c & 0xC0) != 0x80;
  return w;
}

// The min keeps the unsigned subtraction from wrapping round to a huge count when |s| is wider
// than |w|; such a cell is left unpadded.
std::string pad(const std::string& s, size_t w) { return s + std::string(w - std::min(w, width(s)), ' '); }

// A "|" inside a cell would end it in Markdown.
std::string cell(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Works in two passes, since a column's width is known only once its every cell has been measured.
// The headings are row 0 and count towards the widths; cells are escaped before measuring, so an
// added backslash is counted too.
std::string render(const std::vector<Row>& rows) {
  constexpr int kColumns = 6;
  std::vector<Row> all = {{"what", "ours", "floor", "ratio (spread)", "processes / system calls", "target"}};
  for (const Row& r : rows)
    all.push_back({cell(r.what), cell(r.ours), cell(r.floor), cell(r.ratio), cell(r.procs), cell(r.target)});
  size_t w[kColumns] = {};
  for (const Row& r : all) {
    // The order here must match the headings and the same array in the printing loop below, or
    // widths would be applied to the wrong columns.
    const std::string* c[kColumns] = {&r.what, &r.ours, &r.floor, &r.ratio, &r.procs, &r.target};
    for (int i = 0; i < kColumns; ++i) w[i] = std::max(w[i], width(*c[i]));
  }
  std::string out;
  for (size_t k = 0; k < all.size(); ++k) {
    const Row& r = all[k];
    const std::string* c[kColumns] = {&r.what, &r.ours, &r.floor, &r.ratio, &r.procs, &r.target};
    out += "|";
    for (int i = 0; i < kColumns; ++i) out += " " + pad(*c[i], w[i]) + " |";
    out += "\n";
    // Markdown needs the dashed line straight after the headings; the 2 extra dashes cover the
    // blank on either side of each cell.
    if (k == 0) {
      out += "|";
      for (int i = 0; i < kColumns; ++i) out += std::string(w[i] + 2, '-') + "|";
      out += "\n";
    }
  }
  return out;
}

std::string legend(const Options& o) {
  std::string out = fmt(
      "Each time is a median of repeated whole-process runs, interleaved with its floor's (so the\n"
      "load of a shared machine falls on both alike); a ratio is ours over the floor, each\n"
      "comparison made %d time%s: the ratio shown is the median of those, with their lowest and\n"
      "highest in brackets. Processes / system calls: what one run starts, itself included, and\n"
      "the system calls of all of them, ours vs the floor's (counted once each under strace).\n\n",
      o.runs, o.runs == 1 ? "" : "s");
  // Appended as plain text, not through fmt, so a percent sign here would need no doubling.
  out +=
      "Floors, all built as privlog is (static C at the same options) or the shortest script:\n"
      "- requests: bench/request_floor.c, the request's own file work with privlog's calls (and,\n"
      "  for the size replies, the same df run and read), logging nothing; the app's files in\n"
      "  one child that has become the app's user, one message each way; beside them, privlog\n"
      "  refusing at once (no PRIVLOG_ROOT) against bench/noop.c: the command's own start;\n"
      "- exports: bench/export_floor.sh, the oops dump with `cat`, one `cp` of all files, one\n"
      "  `sync -f`, one `chown -R`, one `lsof` and one `rm` (its list through `xargs`, linear in\n"
      "  files), the file lists as globs; two of the files are held open, as capture services\n"
      "  hold theirs, and stay;\n"
      "- copy: privlog's whole export of one large file beside `cp` of it then `sync -f`, and\n"
      "  beside the same followed by `rm` of the source, which the export removes too;\n"
      "- boot: one run of the device's `ls /logger/`, beside the whole `privlog private` with the\n"
      "  private flag on, timed to the end of the monitor's first poll (its line in the log):\n"
      "  the decision, one reclamation pass that archives and removes the oldest file of each tag\n"
      "  (1 MB each, /data with room), the services' start and the monitor's setup; the\n"
      "  monitor's pauses scaled to microseconds; under each boot, the same tools it runs, run\n"
      "  alone one after another against the same `ls`;\n"
      "- monitor: bench/poll_floor.c, the same df run and read and the two stats per poll, CPU\n"
      "  time per poll of it and of privlog's monitor, each with the tools it ran.\n"
      "Peak memory is privlog's own process (VmHWM as it exits), not the tools'.\n";
  if (o.quick) out += "\nA quick run: a few rounds each, nothing checked against its target.\n";
  return out;
}

// Whatever can't be read is left as "unknown" or empty, so the list always has its three lines.
std::string machine() {
  std::string cpu = "unknown";
  if (FILE* f = fopen("/proc/cpuinfo", "re")) {
    char line[512];
    while (fgets(line, sizeof(line), f)) {
      // The line is repeated for each CPU, so the first match is enough; where the kernel gives no
      // such line, "unknown" stays.
      if (strncmp(line, "model name", 10) != 0) continue;
      const char* colon = strchr(line, ':');
      if (!colon) continue;
      cpu = colon + 1;
      cpu.erase(0, cpu.find_first_not_of(" \t"));
      // With nothing but blanks after the colon the search returns npos, and npos + 1 is 0, so the
      // whole string is erased.
      cpu.erase(cpu.find_last_not_of(" \t\n") + 1);
      break;
    }
    fclose(f);
  }
  // Zeroed first, so the fields print as empty strings if uname fails.
  utsname u{};
  uname(&u);
  // As nproc counts: the CPUs this process may run on.
  cpu_set_t set;
  // A process bound to 4 CPUs of 16 reports 4. The call fails where the kernel's CPU mask is
  // larger than cpu_set_t, and then the count of online CPUs is used.
  long n = sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : sysconf(_SC_NPROCESSORS_ONLN);
  return fmt("- nproc: %ld\n- CPU: %s\n- kernel: %s %s (%s)\n", n, cpu.c_str(), u.sysname, u.release,
             u.machine);
}

}  // namespace bench
