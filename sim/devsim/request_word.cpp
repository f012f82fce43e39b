// request_word.cpp - a request word's outcome in words.
#include "devsim/request_word.h"

#include <stdio.h>

namespace devsim {

namespace {

constexpr uint32_t kRequestBits = 0x7f;  // 0x01 to 0x40; the rest mean nothing

struct RequestBit {
  uint32_t bit;
  const char* name;
};
// In the order privlog serves them: the first set bit runs, and only it.
constexpr RequestBit kServeOrder[] = {
    {0x01, "flag-on"},   {0x02, "flag-off"},  {0x08, "export"},     {0x10, "get-flag"},
    {0x20, "free-size"}, {0x04, "stop"},      {0x40, "total-size"},
};

}  // namespace

std::string word_outcome(uint32_t word) {
  if (word == 0) return "nothing done: the word 0 asks for nothing";
  const uint32_t meaningless = word & ~kRequestBits;
  const uint32_t requests = word & kRequestBits;
  if (meaningless == 0 && (requests & (requests - 1)) == 0) return "done";
  std::string ran, left;
  for (const RequestBit& r : kServeOrder) {
    if ((word & r.bit) == 0) continue;
    if (ran.empty()) {
      ran = r.name;
    } else {
      left += (left.empty() ? "" : ", ") + std::string(r.name);
    }
  }
  std::string out = ran.empty() ? "nothing done: no request bit in it" : "done: " + ran + " ran";
  if (!left.empty()) out += "; not served, privlog serves one request a run: " + left;
  if (meaningless != 0) {
    char bits[96];
    snprintf(bits, sizeof(bits), "; 0x%x mean%s nothing (bits 0x80 and above)", meaningless,
             (meaningless & (meaningless - 1)) == 0 ? "s" : "");
    out += bits;
  }
  return out + "; the word was cleared";
}

}  // namespace devsim
