// disk.h - the ext4 images a crash point's device keeps its partition and
// /data on: made, loop-attached (let go with their last mount), mounted,
// and after a power cut checked with e2fsck.
#pragma once

#include <string>
#include <vector>

namespace crash {

// Runs argv, waits: its exit status (-1 when it did not exit), with its
// standard output and error in |output|.
int run_code(const std::vector<std::string>& argv, std::string* output = nullptr);
// Runs argv, waits; true on exit status 0 (or one of |ok_codes|).
bool run_quiet(const std::vector<std::string>& argv, const std::vector<int>& ok_codes = {},
               std::string* output = nullptr);

bool make_ext4(const std::string& image, int size_mb);

// Attaches |image| to a free loop device that lets go of it with its last
// unmount and mounts that on |dir|; the loop device's path, or "".
std::string mount_image(const std::string& image, const std::string& dir, unsigned long flags = 0);

// e2fsck -fy on an image: its exit status (0 and 1: clean, or repaired).
int fsck_image(const std::string& image, std::string* output);

}  // namespace crash
