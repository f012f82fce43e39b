// log_stub.cpp - link stub of liblog for device builds of a CPU that
// Debian's liblog is not installed for: the one call privlog makes, under
// the platform's own declaration.  Never run.
#include <android/log.h>

int __android_log_vprint(int, const char*, const char*, va_list) { return 0; }
