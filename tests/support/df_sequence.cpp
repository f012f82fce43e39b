// df_sequence.cpp - a stand-in df whose output changes from call to call.
#include "support/df_sequence.h"

#include <sstream>

#include "support/device_tools.h"

namespace testing_support {

namespace {

constexpr char kDir[] = "/dev/df-seq";

// $PPID is popen's shell; its parent is the process under test.
constexpr char kDf[] = R"sh(d="$PRIVLOG_ROOT/dev/df-seq"
n=0
[ -f "$d/count" ] && read -r n < "$d/count"
echo $((n + 1)) > "$d/count"
read -r last < "$d/last"
i=$n
[ "$i" -gt "$last" ] && i=$last
# What the world does while this reading is taken.
[ -f "$d/hook.$n" ] && . "$d/hook.$n"
read -r _ _ _ caller _ < "/proc/$PPID/stat"
set -- /proc/$caller/fd/*
echo $# >> "$d/fds"
# Zombies stay, so looking once the texts have run out is enough.
[ "$n" -ge "$last" ] && /usr/bin/ps -o stat= --ppid "$caller" | /bin/grep -c Z >> "$d/zombies"
exec /bin/cat "$d/$i"
)sh";

}  // namespace

// Each text becomes a file named by its index, and "last" holds the highest index, to which the
// script clamps. Three texts give files 0, 1 and 2 with last 2, so the fourth run prints file 2
// again.
DfSequence::DfSequence(const Sandbox& dev, const std::vector<std::string>& texts) : dev_(dev) {
  dev_.make_dir(kDir);
  for (size_t i = 0; i < texts.size(); ++i) {
    dev_.write_file(std::string(kDir) + "/" + std::to_string(i), texts[i]);
  }
  dev_.write_file(std::string(kDir) + "/last", std::to_string(texts.size() - 1) + "\n");
  dev_.tool("df", kDf);
}

// The script sources the hook after choosing the index but before printing, so a hook can still
// rewrite the text of its own run. The hook number is not clamped: hook 5 fires on the sixth run
// even when only two texts exist.
void DfSequence::on_call(int n, const std::string& script) const {
  dev_.write_file(std::string(kDir) + "/hook." + std::to_string(n), script);
}

// A file that no run has written yet gives an empty list, not a failure.
std::vector<int> DfSequence::numbers(const std::string& device_file) const {
  std::vector<int> out;
  if (!dev_.exists(device_file)) return out;
  std::istringstream in(dev_.read_file(device_file));
  int n;
  while (in >> n) out.push_back(n);
  return out;
}

// The script overwrites this file with n + 1 on each run, so it holds one number, the total so
// far.
int DfSequence::calls() const {
  auto n = numbers(std::string(kDir) + "/count");
  return n.empty() ? 0 : n.front();
}

std::vector<int> DfSequence::caller_fds() const { return numbers(std::string(kDir) + "/fds"); }

// Entry 0 belongs to the run that prints the last text for the first time, not to run 0: with
// three texts it is the third run.
std::vector<int> DfSequence::caller_zombies() const {
  return numbers(std::string(kDir) + "/zombies");
}

std::string logger_df(int total_mb, int free_mb) {
  // Used is what is not free, as on a file system that keeps no blocks.
  int used_mb = total_mb > free_mb ? total_mb - free_mb : 0;
  // logger_df(1000, 50) gives "1000M", "950.0M" and "50.0M". A field of up to 7 characters fits;
  // "10000.0M" has 8 and would shift the columns after it.
  return df_line("/logger", std::to_string(total_mb) + "M", std::to_string(used_mb) + ".0M",
                 std::to_string(free_mb) + ".0M");
}

// Only the free size varies; total and used are fixed and need not add up with it.
std::string data_df(int free_mb) {
  return df_line("/data", "8000M", "1.0M", std::to_string(free_mb) + ".0M");
}

}  // namespace testing_support
