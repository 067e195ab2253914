// Single-instance guard: an exclusive flock on a lock file named after the instance name. The
// kernel drops the lock when the process dies, so a crashed game never blocks the next start.
#pragma once
#include <string>

enum : int {
  QEL_INSTANCE_ALREADY_RUNNING = -1,
  QEL_INSTANCE_NO_LOCK = -2,  // the lock file could not be made; the program runs unguarded
};

// The lock file for a name: in $XDG_RUNTIME_DIR when set, else /tmp with the user id in the name.
std::string qelInstanceLockPath(const char* name);

// A descriptor (>= 0) that holds the lock, or one of the negative codes above.
int qelInstanceLockAcquire(const char* name);
void qelInstanceLockRelease(int handle);
