// readable_log.cpp - the device log's entries as people read them.
#include "common/readable_log.h"

#include "common/timeline.h"

namespace sim {

namespace {

// "MM-DD HH:MM:SS.mmm": the time of day is what tells entries apart.
constexpr size_t kTimeBegin = 6;
// The length of "HH:MM:SS.mmm"; the date and its blank fill the six characters before it.
constexpr size_t kTimeWidth = 12;
// Two blanks part the time from the message, so continuation lines start in column 14, counted
// from 0.
constexpr size_t kIndent = kTimeWidth + 2;

std::string unescaped(std::string_view msg) {
  std::string out;
  for (size_t i = 0; i < msg.size(); ++i) {
    // An escape is consumed as a pair, so two backslashes and an "n" become one backslash and an
    // "n", not a newline. Other backslashes stay as they are.
    if (msg[i] == '\\' && i + 1 < msg.size() && (msg[i + 1] == 'n' || msg[i + 1] == '\\')) {
      out += msg[++i] == 'n' ? '\n' : '\\';
    } else {
      out += msg[i];
    }
  }
  return out;
}

// |text| after |prefix|, broken at blanks to |width|.
void wrap(std::string prefix, std::string_view text, size_t width, std::string* out) {
  const std::string indent(kIndent, ' ');
  for (;;) {
    size_t room = width > prefix.size() ? width - prefix.size() : 0;
    if (text.size() <= room) break;
    // The blank may stand right at |room|, since it is not printed: with room 5, "hello world"
    // breaks after "hello".
    size_t cut = text.rfind(' ', room);
    // No usable blank fits, so the line runs over to the next one; a cut at 0 would print an empty
    // piece.
    if (cut == std::string_view::npos || cut == 0) cut = text.find(' ', room > 0 ? room : 1);
    if (cut == std::string_view::npos) break;  // one word to the end: kept whole
    *out += prefix + std::string(text.substr(0, cut)) + "\n";
    text.remove_prefix(cut + 1);
    prefix = indent;
  }
  *out += prefix + std::string(text) + "\n";
}

}  // namespace

std::string readable_entry(std::string_view logcat_line, size_t width) {
  std::string_view time = logcat_line.size() >= kTimeBegin + kTimeWidth
                              ? logcat_line.substr(kTimeBegin, kTimeWidth)
                              : std::string_view();
  std::string msg = unescaped(logcat_message(logcat_line));
  while (!msg.empty() && msg.back() == '\n') msg.pop_back();
  std::string out;
  // A line too short to hold a time gets 14 blanks instead, which keeps its message aligned.
  std::string first = std::string(time) + std::string(kIndent - time.size(), ' ');
  size_t start = 0;
  for (;;) {
    size_t nl = msg.find('\n', start);
    std::string_view part = std::string_view(msg).substr(start, nl == std::string::npos ? std::string::npos
                                                                                       : nl - start);
    wrap(first, part, width, &out);
    if (nl == std::string::npos) break;
    first = std::string(kIndent, ' ');
    start = nl + 1;
  }
  return out;
}

}  // namespace sim
