// jobs.cpp - the crash suite's jobs: what a device holds before them, and
// what must hold after a point and after the rerun.
#include "crash/jobs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

namespace crash {

namespace {

// Lays out the capture files a device starts with and judges from its file system and log what a
// job left. Each file's bytes are generated from its name, so the size and hash in the layout are
// enough to recognise a whole copy later. state_of does that comparison, and check_kept and
// check_finished build their problem lists on it; an empty list means the check passed. The log
// functions go from raw lines to messages, then to those the baseline lacks, then to a verdict on
// one fault.
constexpr int64_t kKiB = 1024;
constexpr int64_t kMiB = 1024 * kKiB;
constexpr uid_t kLogCopyAppUid = 10055;
// The start reclaims while this much or less is free.
constexpr int64_t kReclaimAtMB = 5;
constexpr char kTempPrefix[] = ".privlog-copy.";
constexpr uint64_t kFnvOffset = 1469598103934665603ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

std::string slurp(const std::string& path, bool* exists) {
  std::ifstream in(path, std::ios::binary);
  *exists = static_cast<bool>(in);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool has_tag(const std::string& name) {
  return name.find("kernlog") != std::string::npos || name.find("mainlog") != std::string::npos;
}

// Sorted because readdir gives no fixed order and state_signature has to yield the same text for
// the same files. A directory that cannot be opened reads as empty.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") out.push_back(n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// "whole", "missing", or how it differs.
std::string state_of(const std::string& path, const CaptureFile& f, bool app_owned) {
  struct stat st;
  // lstat does not follow links, so a symlink left in place of a file is reported as not regular
  // even if its target has the right bytes.
  if (lstat(path.c_str(), &st) != 0) return "missing";
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  bool exists = false;
  std::string bytes = slurp(path, &exists);
  if (static_cast<int64_t>(bytes.size()) != f.size || hash_bytes(bytes) != f.hash)
    return std::to_string(bytes.size()) + " of " + std::to_string(f.size) + " bytes, or other bytes";
  if (app_owned && st.st_uid != kLogCopyAppUid) return "owned by uid " + std::to_string(st.st_uid);
  return "whole";
}

std::string unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash before n becomes a newline; before another character it is dropped, so two
    // backslashes give one. A lone backslash at the end is kept.
    if (s[i] == '\\' && i + 1 < s.size()) {
      out += s[i + 1] == 'n' ? '\n' : s[i + 1];
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Finds |word| only where no letter, digit or underscore touches it: ls is found in "ls: error"
// but not in "lsof". A hit inside a longer word moves the search on by one character.
bool names_word(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    auto part = [](char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool before = at == 0 || !part(text[at - 1]);
    bool after = at + word.size() == text.size() || !part(text[at + word.size()]);
    if (before && after) return true;
  }
  return false;
}

bool is_tool(const std::string& program) {
  for (const char* t : {"ls", "lsof", "df", "chown", "cat", "grep", "sh"}) {
    if (program == t) return true;
  }
  return false;
}

}  // namespace

const char* job_name(JobKind k) { return k == JobKind::kExport ? "export" : "reclaim"; }

uint64_t hash_bytes(const std::string& bytes) {
  uint64_t h = kFnvOffset;
  for (unsigned char c : bytes) h = (h ^ c) * kFnvPrime;
  return h;
}

std::string capture_bytes(const CaptureFile& f) {
  std::string out(static_cast<size_t>(f.size), '\0');
  // Lines of text that differ by name and offset, so a copy cut short or
  // taken from another file never matches.
  uint64_t x = hash_bytes(f.name) | 1;
  // The seed is odd, hence not zero, which matters because these shifts and xors would keep a zero
  // at zero. Each full 64-byte stretch is 63 letters and a newline.
  for (size_t i = 0; i < out.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out[i] = (i % 64 == 63) ? '\n' : static_cast<char>('a' + x % 26);
  }
  return out;
}

Layout layout_of(JobKind kind, bool holders) {
  Layout l{kind, {}};
  auto add = [&](const std::string& name, int64_t size, bool held) {
    CaptureFile f{name, size, 0, held && holders};
    f.hash = hash_bytes(capture_bytes(f));
    l.files.push_back(f);
  };
  if (kind == JobKind::kExport) {
    // The newest of each tag is being written by its capture service.
    const int64_t sizes[] = {48 * kKiB, 96 * kKiB, 160 * kKiB, 24 * kKiB};
    for (int i = 0; i < 4; ++i) {
      // The main logs take the sizes in reverse: kernlog_01 has 48 KiB and mainlog_01 24 KiB. Only
      // the pair numbered 04 can be held.
      add("kernlog_0" + std::to_string(i + 1), sizes[i], i == 3);
      add("mainlog_0" + std::to_string(i + 1), sizes[3 - i], i == 3);
    }
    add("kernlog_00_empty", 0, false);
  } else {
    // A 16 MB partition with 12 MB of capture: the start reclaims two
    // passes' worth; a reader holds one of the old files.  In a box the
    // capture wrapper names its files time first, so the old files are
    // named so too: by name they are then older than what the box writes.
    for (int i = 1; i <= 6; ++i) {
      const std::string n = std::to_string(i);
      add(holders ? "kernlog_0" + n : "20000101-00000" + n + "_kernlog", kMiB, i == 2);
      add(holders ? "mainlog_0" + n : "20000101-00000" + n + "_mainlog", kMiB, false);
    }
  }
  return l;
}

std::vector<std::string> check_kept(const DeviceView& dev, const Layout& layout) {
  std::vector<std::string> problems;
  for (const CaptureFile& f : layout.files) {
    std::string on = state_of(dev.logger() + f.name, f, false);
    std::string app = state_of(dev.log_copy() + f.name, f, true);
    // One whole copy on either side is enough, so a job stopped before it copied or after it
    // deleted the source passes. The app's side counts only if the app's uid owns the file.
    if (on != "whole" && app != "whole")
      problems.push_back("lost " + f.name + " (partition: " + on + "; log copy app: " + app + ")");
    if (f.held && on == "missing") problems.push_back("held file " + f.name + " deleted");
  }
  for (const std::string& name : entries(dev.log_copy())) {
    if (!has_tag(name)) continue;
    // Under a capture name the app's directory may hold only a whole copy; a partial one is a
    // problem here even when the loop above accepts the file for its intact original.
    auto it = std::find_if(layout.files.begin(), layout.files.end(),
                           [&](const CaptureFile& f) { return f.name == name; });
    if (it == layout.files.end()) {
      problems.push_back("copy " + name + " of no capture file");
      continue;
    }
    std::string s = state_of(dev.log_copy() + name, *it, true);
    if (s != "whole") problems.push_back("copy " + name + " is not its source: " + s);
  }
  return problems;
}

std::vector<std::string> check_finished(const DeviceView& dev, const Layout& layout) {
  std::vector<std::string> problems;
  for (const std::string& dir : {dev.log_copy(), dev.logger()}) {
    for (const std::string& name : entries(dir)) {
      if (name.compare(0, sizeof(kTempPrefix) - 1, kTempPrefix) == 0)
        problems.push_back("temporary " + dir + name + " left");
    }
  }
  if (layout.kind == JobKind::kExport) {
    for (const CaptureFile& f : layout.files) {
      struct stat st;
      bool on = lstat((dev.logger() + f.name).c_str(), &st) == 0;
      // Works both ways: a file without a holder must have left the partition, and a held one must
      // still be there.
      if (on != f.held) problems.push_back(f.name + (on ? " still on the partition" : " gone"));
      if (state_of(dev.log_copy() + f.name, f, true) != "whole")
        problems.push_back(f.name + " not exported");
    }
    return problems;
  }
  struct statvfs vfs;
  if (statvfs(dev.logger().c_str(), &vfs) != 0) return {"no partition"};
  // Rounds down to whole MB, so 5.9 MB free counts as 5 and is still short.
  int64_t free_mb = static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize) / kMiB;
  bool unheld_left = false;
  for (const CaptureFile& f : layout.files) {
    struct stat st;
    unheld_left = unheld_left || (!f.held && lstat((dev.logger() + f.name).c_str(), &st) == 0);
  }
  // Being short is a problem only while a file without a holder remains; the held ones must stay,
  // so they cannot be asked to make room.
  if (free_mb <= kReclaimAtMB && unheld_left)
    problems.push_back("partition still short of room: " + std::to_string(free_mb) + " MB free");
  return problems;
}

std::vector<std::string> log_messages(const std::string& device_log) {
  bool exists = false;
  std::istringstream in(slurp(device_log, &exists));
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    // threadtime: "MM-DD HH:MM:SS.mmm PID TID E logger  : message"
    size_t tag = line.find(" logger ");
    // Searching from the tag skips colons earlier in the line; the message starts two characters
    // on, past the colon and space. A line without the tag or the separator is dropped.
    size_t colon = tag == std::string::npos ? tag : line.find(": ", tag);
    if (colon == std::string::npos) continue;
    // One line a message, as the suite's result files carry them.
    std::string m = unescape(line.substr(colon + 2));
    for (char& c : m) c = c == '\n' ? ' ' : c;
    out.push_back(m);
  }
  return out;
}

std::vector<std::string> new_messages(const std::vector<std::string>& messages,
                                      const std::vector<std::string>& baseline) {
  // Compares whole texts and ignores counts: a baseline message logged more often is not new,
  // while a new one logged twice is returned twice.
  std::set<std::string> before(baseline.begin(), baseline.end());
  std::vector<std::string> out;
  for (const std::string& m : messages) {
    if (!before.count(m)) out.push_back(m);
  }
  return out;
}

bool fault_logged(const Hit& hit, Fault f, const std::vector<std::string>& messages,
                  const std::vector<std::string>& baseline) {
  std::vector<std::string> names;
  if (is_tool(hit.program) && !hit.privlog_child) names.push_back(hit.program);
  if (!hit.target.empty() && hit.target[0] == '/') {
    std::string base = hit.target.substr(hit.target.rfind('/') + 1);
    if (!base.empty()) names.push_back(base);
  }
  // A line that reports a failure, in the words privlog's lines use.
  static const char* const kReports[] = {"fail", "error", "killed", "signal", "ended", "kept",
                                         "unknown", "refused", "cannot", "not removed", "without",
                                         "No space", "Input/output"};
  (void)f;
  // Baseline messages are left out, so a line the fault-free run logs too cannot vouch for the
  // fault. Names must stand as whole words, while report words also match inside longer ones: fail
  // is found in failed.
  for (const std::string& m : new_messages(messages, baseline)) {
    for (const std::string& n : names) {
      if (names_word(m, n)) return true;
    }
    for (const char* r : kReports) {
      if (m.find(r) != std::string::npos) return true;
    }
  }
  return false;
}

std::string state_signature(const DeviceView& dev, const Layout& layout) {
  std::string sig;
  for (const std::string& dir : {dev.logger(), dev.log_copy()}) {
    for (const std::string& name : entries(dir)) {
      // A box's capture services write files of their own meanwhile.
      bool ours = name.compare(0, sizeof(kTempPrefix) - 1, kTempPrefix) == 0 ||
                  std::any_of(layout.files.begin(), layout.files.end(),
                              [&](const CaptureFile& f) { return f.name == name; });
      struct stat st;
      if (!ours || lstat((dir + name).c_str(), &st) != 0) continue;
      // The root is cut off so that devices in different folders compare equal: a line reads
      // "/logger/kernlog_01 49152".
      sig += dir.substr(dev.root.size()) + name + " " + std::to_string(st.st_size) + "\n";
    }
  }
  bool exists = false;
  std::string ops = slurp(dev.ops(), &exists);
  sig += "ops " + std::to_string(hash_bytes(ops)) + "\n";
  return sig;
}

}  // namespace crash
