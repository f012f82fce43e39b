// copy.cpp - byte copy of a file, handed over to the log copy app when the
// copy is a capture file.
#include "files/copy.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string_view>

#include "files/owner_field.h"
#include "files/regular_file.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/platform.h"
#include "platform/shell_quote.h"

namespace {

constexpr size_t kUidNameSize = 10;
// The log copy app's user name, looked up until it begins with 'u'.  The
// only state privlog keeps for the life of a process.
char UidName[kUidNameSize];

constexpr char kListingFormat[] = "ls -al %s  | grep cache";
constexpr char kHandOverFormat[] = "chown -h %s %s";
// USER:GROUP, quoted too: the name is cut from a listing line of a
// directory the app owns, where a planted name can fake a line.
constexpr size_t kOwnerWordSize = platform::quoted_size(2 * kUidNameSize);
// Large enough for any destination path that fits a path buffer.
constexpr size_t kQuotedPathSize = platform::quoted_size(platform::kPathSize - 1);
constexpr size_t kHandOverSize = sizeof(kHandOverFormat) + kOwnerWordSize + kQuotedPathSize;
// Big enough that the copy costs about what cp costs.
constexpr size_t kCopyBufferSize = 256 * 1024;

bool write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies all of |from| into |to|; true when the whole of it arrived.
// |*written| counts the bytes that reached |to|.
bool copy_bytes(int from, int to, off_t* written) {
  std::unique_ptr<char[]> buf(new char[kCopyBufferSize]);
  for (;;) {
    ssize_t r = read(from, buf.get(), kCopyBufferSize);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) return true;
    if (!write_all(to, buf.get(), static_cast<size_t>(r))) return false;
    *written += r;
  }
}

void hand_over(const char* desPath, const char* quotedDesPath) {
  if (UidName[0] != 'u') getLogCopyServiceUserIdName();
  char owner[2 * kUidNameSize] = {};
  char quotedOwner[kOwnerWordSize] = {};
  char cmd[kHandOverSize] = {};
  if (!platform::bformat(owner, "%s:%s", UidName, UidName) ||
      !platform::shell_quote(quotedOwner, sizeof(quotedOwner), owner) ||
      !platform::bformat(cmd, kHandOverFormat, quotedOwner, quotedDesPath))
    return;
  platform::Command chown = platform::popen(cmd);
  platform::logE("copyFile111 cmd=%s,   desPath= %s, UidName=%s\n", cmd, desPath, UidName);
  // Reaped here: the size monitor hands over copies for as long as it runs.
  chown.close();
}

}  // namespace

bool copyFile(const char* srcPath, const char* desPath) {
  bool capture = paths::has_capture_tag(desPath);
  char quotedDesPath[kQuotedPathSize] = {};
  if (capture && (strlen(desPath) >= platform::kPathSize ||
                  !platform::shell_quote(quotedDesPath, sizeof(quotedDesPath), desPath))) {
    // Never copied without its hand-over, never handed over under a cut name.
    platform::logE("copyFile skipped, path too long: %s\n", desPath);
    return false;
  }

  // A link on the partition must not leak another file into an app's hands,
  // and only a regular file is copied: a FIFO would hold the copy (and the
  // monitor's reclamation) up for as long as nobody writes it, a device
  // would fill /data.
  platform::UniqueFd src = open_regular(srcPath, O_RDONLY, Links::NoFollow);
  if (!src) return false;
  // Both app directories are writable by their apps: a link or a FIFO
  // planted at the destination is not followed or used.
  platform::UniqueFd des = open_rewrite(desPath, Links::NoFollow);
  if (!des) return false;
  off_t written = 0;
  bool copied = copy_bytes(src.get(), des.get(), &written);
  bool closed = src.close();
  // Cut to what arrived, so no tail of an earlier copy is left behind.
  closed = finish_rewrite(des, written) && closed;

  // A short copy is handed over all the same, so the app can remove it.
  if (capture) hand_over(desPath, quotedDesPath);
  return copied && closed;
}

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
