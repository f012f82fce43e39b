// request_word.h - what privlog makes of a request word the controller app
// posted, as the simulator's request command tells it.
#pragma once

#include <cstdint>
#include <string>

namespace devsim {

// The outcome of a served word that asks for no reply: "done" for a word
// of one request bit; otherwise which request ran, which privlog left
// (it serves one a run) and which bits mean nothing, or that the word
// asks for nothing.
std::string word_outcome(uint32_t word);

}  // namespace devsim
