// hand_over.cpp - the log copy app's user name and each copy's hand-over
// line.
#include "files/hand_over.h"

#include <string.h>

#include <string_view>

#include "files/owner_field.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/line_reader.h"
#include "platform/platform.h"
#include "platform/text_view.h"
#include "platform/wait_status.h"

namespace {

constexpr size_t kUidNameSize = kOwnerNameSize;
// The log copy app's user name, looked up until it begins with 'u'.  The
// only state privlog keeps for the life of a process.
char UidName[kUidNameSize];

// The app's own entry, whose owner is the app's user.
constexpr char kOwnerEntry[] = "cache";

}  // namespace

void getLogCopyServiceUserIdName() {
  const char* const argv[] = {platform::kToolLs, "-al", paths::kLogCopyDir, nullptr};
  platform::Command ls = platform::spawn_tool(argv);
  if (!ls) {
    platform::logE("getLogCopyServiceUserIdName ls -al %s failed: not started\n", paths::kLogCopyDir);
    return;
  }
  // The directory holds copies of capture files under any name: only the
  // line of the entry named exactly so shows the app's user.
  LineReader lines(ls.fd());
  std::optional<std::string_view> line;
  while ((line = lines.next())) {
    std::optional<std::string_view> name = listed_name(*line);
    if (name && same_view(*name, kOwnerEntry)) break;
  }
  // Without the entry's whole line the tool ended early (a line cut where
  // it was killed names another user): its end says why, when it tells.
  if (!line || line->back() != '\n') {
    char why[platform::kWaitTextSize];
    platform::wait_status_text(ls.close(), why);
    if (why[0]) {
      platform::logE("getLogCopyServiceUserIdName ls -al %s failed: %s\n", paths::kLogCopyDir, why);
    } else {
      platform::logE("getLogCopyServiceUserIdName ls -al %s failed: %s%s entry\n", paths::kLogCopyDir,
                     line ? "cut " : "no ", kOwnerEntry);
    }
    return;
  }

  char ret[kUidNameSize] = {};
  OwnerField field = owner_field(*line);
  memcpy(ret, field.text, field.size);
  std::string_view name = trim_owner_name(ret);
  if (!looks_like_user_name(name)) {
    platform::logE("getLogCopyServiceUserIdName ret=%s refused: not a user name\n", ret);
    return;
  }
  memcpy(UidName, name.data(), name.size());
  UidName[name.size()] = '\0';
  platform::logE("getLogCopyServiceUserIdName ret=%s, UidName=%s\n", ret, UidName);
}

void cached_owner_name(char (&name)[kOwnerNameSize]) { memcpy(name, UidName, sizeof(UidName)); }

void remember_owner_name(const char* name) {
  size_t n = length_within(name, kUidNameSize - 1);
  if (!looks_like_user_name(std::string_view(name, n))) return;
  memcpy(UidName, name, n);
  UidName[n] = '\0';
}

void HandOver::add(const char* desPath) {
  if (!begun_ && UidName[0] != 'u') getLogCopyServiceUserIdName();
  begun_ = true;
  // The line each copy has always had: the command that once handed it
  // over, USER:GROUP as one word.
  platform::logE("copyFile111 cmd=chown -h %s:%s %s,   desPath= %s, UidName=%s\n", UidName, UidName,
                 desPath, desPath, UidName);
}
