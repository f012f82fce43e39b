// capture_text.cpp - the lines a capture service writes.
#include "devsim/capture_text.h"

#include <stdio.h>
#include <sys/time.h>
#include <time.h>

namespace devsim {

namespace {

// Makes up one log line per call by cycling through a fixed table of formats, kernel lines from
// kKernel and main log lines from kMain. Each object counts its own lines in n_, and that counter
// picks the format and yields the numbers in the text, so only the time stamps depend on when a
// line is asked for. A line comes back with its newline, cut short if it outgrows the buffer.
constexpr const char* kKernel[] = {
    "<6>[%12.6f] binder: %llu:%llu transaction failed 29189/-22, size 0-0 line 3004",
    "<6>[%12.6f] healthd: battery l=87 v=4123 t=31.2 h=2 st=3 c=-212 fc=3001000 chg=",
    "<4>[%12.6f] lowmemorykiller: Killing 'ndroid.calendar' (%llu), adj %llu",
    "<6>[%12.6f] wlan: [%llu:I:HDD] hdd_conn_event: station connected, rssi -61",
    "<7>[%12.6f] init: Service 'logger_kernel' is being watched, seq %llu/%llu",
    "<3>[%12.6f] mdss_fb_blank_sub: unblank called, panel %llu, ref %llu",
};

// text is a printf format for exactly two unsigned long long values, which MainText::next passes
// to whichever entry it picks.
struct Tagged {
  char level;
  const char* tag;
  const char* text;
};
constexpr Tagged kMain[] = {
    {'I', "ActivityManager", "Start proc %llu:com.android.phone/1001 for service %llu"},
    {'D', "ConnectivityService", "NetworkAgentInfo [WIFI () - %llu] validation passed, %llu ms"},
    {'W', "PackageManager", "Not granting permission to package %llu (protectionLevel=%llu)"},
    {'I', "chatty", "uid=1000(system) Binder:%llu expire %llu lines"},
    {'E', "AudioFlinger", "invalid stream type %llu, session %llu"},
    {'V', "WindowManager", "Relayout Window{%llu u0 StatusBar}: viewVisibility=%llu"},
};

}  // namespace

std::string KernelText::next(double uptime) {
  const char* fmt = kKernel[n_ % (sizeof(kKernel) / sizeof(kKernel[0]))];
  char line[256];
  unsigned long long a = n_ * 7 + 1000, b = n_ % 97;
  int len = snprintf(line, sizeof(line) - 1, fmt, uptime, a, b);
  ++n_;
  if (len < 0) return "\n";
  // snprintf returns the length it wanted, not what it stored; a longer line is cut to the 254
  // characters that are in the buffer.
  std::string s(line, static_cast<size_t>(len) < sizeof(line) - 1 ? static_cast<size_t>(len)
                                                                  : sizeof(line) - 2);
  return s + "\n";
}

std::string MainText::next() {
  const Tagged& t = kMain[n_ % (sizeof(kMain) / sizeof(kMain[0]))];
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  // stamp_second_ starts at -1, so the first call fills stamp_.
  if (tv.tv_sec != stamp_second_) {
    localtime_r(&tv.tv_sec, &stamp_);
    stamp_second_ = tv.tv_sec;
  }
  const struct tm& tm = stamp_;
  char text[160];
  unsigned long long a = 1000 + n_ % 4000, b = n_ % 1000;
  snprintf(text, sizeof(text), t.text, a, b);
  char line[256];
  int len = snprintf(line, sizeof(line) - 1, "%02d-%02d %02d:%02d:%02d.%03ld %5d %5d %c %-8s: %s",
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     static_cast<long>(tv.tv_usec / 1000), 1000 + static_cast<int>(n_ % 50),
                     1000 + static_cast<int>(n_ % 80), t.level, t.tag, text);
  ++n_;
  if (len < 0) return "\n";
  std::string s(line, static_cast<size_t>(len) < sizeof(line) - 1 ? static_cast<size_t>(len)
                                                                  : sizeof(line) - 2);
  return s + "\n";
}

}  // namespace devsim
