// safe_path.h - opening files of a device folder without following what
// its writers may have planted there, and whether root may trust a folder.
//
// The simulator runs as root for boxes and for the folder device's requests
// and boots.  A device folder is data: a symbolic link or a FIFO put in it
// must never make root write, truncate, chmod or block on something else.
#pragma once

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/file.h"

namespace sim {

// Opens |rel| (a device path such as "/dev/sim/events") beneath the folder
// |base| ("" is the real root), following no symbolic link at any step
// below |base|, and refusing "..".  Every open is close-on-exec and
// non-blocking (a FIFO cannot hold it up).  Unless |flags| asks for a
// directory or O_PATH, what opens must be a regular file: anything else is
// closed again with errno ENXIO.
Fd open_under(const std::string& base, std::string_view rel, int flags, mode_t mode = 0);

// Opens |host_path| with no link followed at its last step, non-blocking,
// and a regular file only (as open_under); for paths whose folders are
// already known to be trusted.
Fd open_leaf(const std::string& host_path, int flags, mode_t mode = 0);

// Makes every missing folder of |rel| beneath |base| (|mode|, as the umask
// lets it) with no link followed, and opens the last; an invalid Fd and
// errno when a step is no folder.
Fd make_dirs_under(const std::string& base, std::string_view rel, mode_t mode);

// A stream over |fd| that owns it; nullptr (|fd| closed) when there is no
// descriptor or no stream.
FILE* fdopen_owned(Fd fd, const char* mode);

// The whole of an open file; false on a read error.
bool read_fd(int fd, std::string* out);

// Why root may not trust a folder with these attributes, or "".
// |group_writer| is a group besides root's that may write it (-1: none);
// |sticky_ok| lets others write when the sticky bit keeps them to their
// own names (as /tmp does), which is sound for the folders above a device,
// not for its own.
std::string folder_distrust(const struct stat& st, bool is_link, gid_t group_writer, bool sticky_ok);

// As root: the first of the device folder |root|, the folders above it and
// its control folders that root may not trust, as "PATH: why"; "" when all
// pass or when not root (a user's own folder device is his to use).
std::string untrusted_device(const std::string& root);
// As root: the same for a folder about to be made under |parent|: the
// parent and the folders above it; "" when they pass or when not root.
std::string untrusted_parent(const std::string& parent);

// The group besides root's that may write a device's property folder:
// privlog and the services write properties there as the log user.
constexpr gid_t kDeviceLogGid = 1007;

}  // namespace sim
