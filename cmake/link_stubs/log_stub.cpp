// log_stub.cpp - link stub of liblog for device builds of a CPU that
// Debian's liblog is not installed for: the calls privlog makes, under
// the platform's own declarations.  Never run.
#include <android/log.h>
#include <log/log.h>

int __android_log_vprint(int, const char*, const char*, va_list) { return 0; }
void __android_log_close() {}
