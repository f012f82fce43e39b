// hand_over.cpp - giving copies to the log copy app's user with one chown.
#include "files/hand_over.h"

#include <string.h>
#include <sys/wait.h>

#include <string_view>

#include "files/owner_field.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/line_reader.h"

namespace {

constexpr size_t kUidNameSize = 10;
// The log copy app's user name, looked up until it begins with 'u'.  The
// only state privlog keeps for the life of a process.
char UidName[kUidNameSize];

// The app's own entry, whose owner is the app's user.
constexpr char kOwnerEntry[] = "cache";
constexpr char kNoDereference[] = "-h";

}  // namespace

void getLogCopyServiceUserIdName() {
  const char* const argv[] = {platform::kToolLs, "-al", paths::kLogCopyDir, nullptr};
  platform::Command ls = platform::spawn_tool(argv);
  if (!ls) return;
  // The directory holds copies of capture files under any name: only the
  // line of the entry named exactly so shows the app's user.
  LineReader lines(ls.stream());
  std::optional<std::string_view> line;
  while ((line = lines.next()) && listed_name(*line) != std::string_view(kOwnerEntry)) {
  }
  if (!line) return;

  char ret[kUidNameSize] = {};
  OwnerField field = owner_field(*line);
  memcpy(ret, field.text, field.size);
  std::string_view name = trim_owner_name(ret);
  memcpy(UidName, name.data(), name.size());
  UidName[name.size()] = '\0';
  platform::logE("getLogCopyServiceUserIdName ret=%s, UidName=%s\n", ret, UidName);
}

bool HandOver::has_room() const {
  return count_ < kMaxPaths && used_ + platform::kPathSize <= sizeof(text_);
}

bool HandOver::begin() {
  if (UidName[0] != 'u') getLogCopyServiceUserIdName();
  // USER:GROUP, one argument whatever the listing line held: no shell
  // reads it.
  if (!platform::bformat(owner_, "%s:%s", UidName, UidName)) return false;
  argv_[0] = platform::kToolChown;
  argv_[1] = kNoDereference;
  argv_[2] = owner_;
  used_ = 0;
  return true;
}

bool HandOver::add(const char* desPath) {
  size_t n = strlen(desPath);
  if (count_ == kMaxPaths || used_ + n + 1 > sizeof(text_)) return false;
  if (count_ == 0 && !begin()) return false;
  char* arg = text_ + used_;
  memcpy(arg, desPath, n + 1);
  used_ += n + 1;
  argv_[kFixedArgs + count_++] = arg;
  // The line each copy has always had: the command that hands it over.
  platform::logE("copyFile111 cmd=chown %s %s %s,   desPath= %s, UidName=%s\n", kNoDereference,
                 owner_, desPath, desPath, UidName);
  return true;
}

bool HandOver::run() {
  if (count_ == 0) return true;
  argv_[kFixedArgs + count_] = nullptr;
  platform::Command chown = platform::spawn_tool(argv_);
  // Reaped here: the size monitor hands over copies for as long as it runs.
  int status = chown.close();
  used_ = count_ = 0;
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
