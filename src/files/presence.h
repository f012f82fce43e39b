// presence.h - whether a directory privlog depends on is there.
#pragma once

// True when |path| is there, and also when access(2) fails with anything
// but "no such entry": a read error must not pass for a missing directory.
// That failure is logged as "WHO access PATH failed: CAUSE".
bool present_unless_absent(const char* path, const char* who);

// The errno values that mean the path is simply not there.
bool means_absent(int err);
