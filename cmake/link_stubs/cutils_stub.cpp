// cutils_stub.cpp - link stub of libcutils for the device build on a build
// machine: the two property calls privlog makes, under the platform's own
// declarations.  Never run; the device's libcutils is what privlog loads.
#include <cutils/properties.h>

int property_get(const char*, char* value, const char* default_value) {
  value[0] = '\0';
  (void)default_value;
  return 0;
}

int property_set(const char*, const char*) { return -1; }
