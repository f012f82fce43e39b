// hand_over.cpp - giving copies to the log copy app's user with one chown.
#include "files/hand_over.h"

#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

#include "files/owner_field.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/line_reader.h"

extern char** environ;

namespace {

constexpr size_t kUidNameSize = kOwnerNameSize;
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

namespace {

// What the argument list of a tool may take: the system's limit, less the
// environment the tool gets and a margin for what the backend adds to it.
size_t argument_room() {
  constexpr size_t kMargin = 8 * 1024;
  long limit = sysconf(_SC_ARG_MAX);
  size_t room = limit > 0 ? static_cast<size_t>(limit) : 128 * 1024;
  size_t env = 0;
  for (char** e = environ; e && *e; ++e) env += strlen(*e) + 1 + sizeof(char*);
  return room > env + kMargin ? room - env - kMargin : 0;
}

// Bytes a list of |count| paths holding |text| bytes takes of the limit.
size_t list_bytes(size_t count, size_t text) {
  return text + (count + 4) * sizeof(char*) + sizeof(kNoDereference) + 2 * 10 + 16;
}

}  // namespace

bool HandOver::has_room(const char* desPath) const {
  size_t room = count_ == 0 ? argument_room() : room_;
  return list_bytes(count_ + 1, text_.size() + strlen(desPath) + 1) <= room;
}

void cached_owner_name(char (&name)[kOwnerNameSize]) { memcpy(name, UidName, sizeof(UidName)); }

void remember_owner_name(const char* name) {
  size_t n = strnlen(name, kUidNameSize - 1);
  memcpy(UidName, name, n);
  UidName[n] = '\0';
}

bool HandOver::begin() {
  if (UidName[0] != 'u') getLogCopyServiceUserIdName();
  // USER:GROUP, one argument whatever the listing line held: no shell
  // reads it.
  if (!platform::bformat(owner_, "%s:%s", UidName, UidName)) return false;
  text_.clear();
  room_ = argument_room();
  return true;
}

bool HandOver::add(const char* desPath) {
  if (!has_room(desPath)) return false;
  if (count_ == 0 && !begin()) return false;
  if (!text_.append(desPath, strlen(desPath) + 1)) return false;
  ++count_;
  // The line each copy has always had: the command that hands it over.
  platform::logE("copyFile111 cmd=chown %s %s %s,   desPath= %s, UidName=%s\n", kNoDereference,
                 owner_, desPath, desPath, UidName);
  return true;
}

bool HandOver::run() {
  if (count_ == 0) return true;
  platform::GrowBuffer args;
  const char* fixed[kFixedArgs] = {platform::kToolChown, kNoDereference, owner_};
  bool built = args.append(fixed, sizeof(fixed));
  for (size_t at = 0; built && at < text_.size(); at += strlen(text_.data() + at) + 1) {
    const char* path = text_.data() + at;
    built = args.append(&path, sizeof(path));
  }
  const char* end = nullptr;
  built = built && args.append(&end, sizeof(end));
  int status = -1;
  if (built) {
    const char* const* argv = reinterpret_cast<const char* const*>(args.data());
    platform::Command chown = platform::spawn_tool(argv);
    // Reaped here: the size monitor hands over copies for as long as it runs.
    status = chown.close();
  }
  text_.clear();
  count_ = 0;
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
