// regular_file.h - opening the files privlog reads and writes for others.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/platform.h"

// True when a regular file stands at |path| itself.  privlog's fixed
// files are such files; a link, a FIFO or a directory there is no flag
// and counts as missing.
bool regular_file_exists(const char* path);

// Opens |path| only as a regular file at the path itself: a link planted
// there (the apps can write their directories, privlog runs as root) does
// not redirect the read or write to another file, and a FIFO or device
// neither blocks the open nor takes or gives the bytes.
// |st|, when given, receives the opened file's status.
platform::UniqueFd open_regular(const char* path, int flags, struct stat* st = nullptr);

// Opens |path| to be written anew from its start: created when missing,
// not truncated first, so a reader finds the old bytes or the new ones but
// never an empty file, and the file system does not flush a truncated
// file on close.  finish_rewrite() cuts it to what was written.  A missing
// file is created only where nothing stands, and a file with a second name
// is refused: written through, a hard link planted in an app's directory
// would change a file elsewhere.
platform::UniqueFd open_rewrite(const char* path);
// Cuts the file to |length| and closes it; true when both succeeded.
bool finish_rewrite(platform::UniqueFd& fd, off_t length);
