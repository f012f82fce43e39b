// listing.cpp - the entries of a directory, in the order ls lists them.
#include "probes/listing.h"

#include <string.h>

#include "platform/wait_status.h"
#include "probes/listing_entry.h"

namespace {

platform::Command start_ls(const char* dir) {
  if (strlen(dir) >= platform::kPathSize) {
    platform::logE("listing skipped, path too long: %s\n", dir);
    return {};
  }
  const char* const argv[] = {platform::kToolLs, dir, nullptr};
  return platform::spawn_tool(argv);
}

}  // namespace

// out_ reads from the descriptor of ls_, so ls_ must stay declared before it; dir_ keeps only the
// pointer, which close_reporting() still reads.
Listing::Listing(const char* dir) : dir_(dir), ls_(start_ls(dir)), out_(ls_.fd()) {}

std::optional<std::string_view> Listing::next() {
  while (out_.gets(line_, sizeof(line_))) {
    std::string_view piece(line_);
    // The later pieces of a long line come with after_piece_ set, so it is logged once.
    if (!after_piece_ && starts_overlong_line(piece, sizeof(line_), out_.peek())) {
      platform::logE("listing line skipped, longer than %zu: %s\n", sizeof(line_) - 1, line_);
    }
    std::optional<std::string_view> entry = listing_entry(piece, after_piece_);
    // Set only after listing_entry() has used the previous value; any earlier, the tail of a long
    // line would pass as a name.
    after_piece_ = !ends_line(piece);
    if (entry) return entry;
  }
  return std::nullopt;
}

void Listing::close_reporting(const char* who) {
  // Read before close(), since arguments of one call may be evaluated in either order.
  bool lost = out_.failed();
  platform::log_tool_failure(who, "ls", dir_, close(), lost);
}

bool Listing::output_lost() const { return out_.failed(); }
