// hand_over.cpp - giving copies to the log copy app's user with one chown.
#include "files/hand_over.h"

#include <string.h>
#include <sys/wait.h>

#include <string_view>

#include "files/owner_field.h"
#include "files/paths.h"
#include "platform/bounded.h"

namespace {

constexpr size_t kUidNameSize = kOwnerNameSize;
// The log copy app's user name, looked up until it begins with 'u'.  The
// only state privlog keeps for the life of a process.
char UidName[kUidNameSize];

constexpr char kListingFormat[] = "ls -al %s  | grep cache";
constexpr char kHandOverFormat[] = "chown -h %s";

}  // namespace

void getLogCopyServiceUserIdName() {
  char command[platform::kPathSize] = {};
  if (!platform::bformat(command, kListingFormat, paths::kLogCopyDir)) return;
  platform::Command ls = platform::popen(command);
  if (!ls) return;
  char line[platform::kOutputLineSize] = {};
  if (!ls.gets(line, sizeof(line))) return;

  char ret[kUidNameSize] = {};
  OwnerField field = owner_field(line);
  memcpy(ret, field.text, field.size);
  std::string_view name = trim_owner_name(ret);
  memcpy(UidName, name.data(), name.size());
  UidName[name.size()] = '\0';
  platform::logE("getLogCopyServiceUserIdName ret=%s, UidName=%s\n", ret, UidName);
}

void cached_owner_name(char (&name)[kOwnerNameSize]) { memcpy(name, UidName, sizeof(UidName)); }

void remember_owner_name(const char* name) {
  size_t n = strnlen(name, kUidNameSize - 1);
  memcpy(UidName, name, n);
  UidName[n] = '\0';
}

bool HandOver::begin() {
  if (UidName[0] != 'u') getLogCopyServiceUserIdName();
  char owner[2 * kUidNameSize] = {};
  char quotedOwner[platform::quoted_size(sizeof(owner) - 1)] = {};
  // USER:GROUP, quoted too: the name is cut from a listing line of a
  // directory the app owns, where a planted name can fake a line.
  bool ok = platform::bformat(owner, "%s:%s", UidName, UidName) &&
            platform::shell_quote(quotedOwner, sizeof(quotedOwner), owner) &&
            platform::bformat(cmd_, kPrefixMax, kHandOverFormat, quotedOwner);
  prefix_ = len_ = ok ? strlen(cmd_) : 0;
  return ok;
}

bool HandOver::add(const char* desPath, const char* quotedDesPath) {
  if (count_ == 0 && !begin()) return false;
  size_t n = strlen(quotedDesPath);
  if (len_ + 1 + n >= sizeof(cmd_)) return false;
  cmd_[len_++] = ' ';
  memcpy(cmd_ + len_, quotedDesPath, n + 1);
  len_ += n;
  ++count_;
  // The line each copy has always had: the command that hands it over.
  platform::logE("copyFile111 cmd=%.*s %s,   desPath= %s, UidName=%s\n",
                 static_cast<int>(prefix_), cmd_, quotedDesPath, desPath, UidName);
  return true;
}

bool HandOver::run() {
  if (count_ == 0) return true;
  platform::Command chown = platform::popen(cmd_);
  // Reaped here: the size monitor hands over copies for as long as it runs.
  int status = chown.close();
  prefix_ = len_ = count_ = 0;
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
