// Fuzzes the walk of a directory read's records: every name handed out
// lies inside the records, holds no NUL and is followed by its
// terminator, and each step moves forward without passing the end.
#include <stdint.h>

#include <optional>
#include <string_view>

#include "files/copy.h"
#include "fuzz_support.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view records(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  while (true) {
    size_t before = at;
    std::optional<std::string_view> name = next_dirent_name(records, &at);
    if (!name) {
      check(at == before);
      break;
    }
    check(at > before && at <= records.size());
    check(name->data() >= records.data() + before && name->data() + name->size() < records.data() + at);
    check(name->find('\0') == std::string_view::npos);
    check(name->data()[name->size()] == '\0');
  }
  return 0;
}
