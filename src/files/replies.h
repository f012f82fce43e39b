// replies.h - the replies privlog writes into the controller app's
// result.txt, written by a child that is the app's user.
#pragma once

#include <stdint.h>

// The private flag's bytes, never more than one integer of them.
void reply_private_flag();
// |probe|'s size, only into an existing result.txt; |probe| runs (as
// privlog) only once the reply file was found.
void reply_size(int (*probe)());
