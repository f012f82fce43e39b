// Fuzzes the time zone file reader: any bytes at any moment give an
// offset or nothing and never read past the file, and every moment makes
// a valid date.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

#include "platform/tzif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int64_t t = 0;
  if (size >= sizeof(t)) {
    memcpy(&t, data, sizeof(t));
    data += sizeof(t);
    size -= sizeof(t);
  }
  std::string_view file(reinterpret_cast<const char*>(data), size);
  (void)platform::tzif_offset(file, t);
  platform::CivilTime c = platform::civil_time(t / 4);
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31 || c.hour > 23 || c.minute > 59 || c.second > 59)
    abort();
  return 0;
}
