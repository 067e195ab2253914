// Single-instance guard: an exclusive flock on a lock file named after the instance name. The
// kernel drops the lock when the process dies, so a crashed game never blocks the next start.
#pragma once
#include <string>

enum : int {
  QEL_INSTANCE_ALREADY_RUNNING = -1,
  QEL_INSTANCE_NO_LOCK = -2,  // the lock file could not be made; the program runs unguarded
};

// The lock file for a name: in $XDG_RUNTIME_DIR when set, else /tmp with the user id in the name.
// Blanks, separators and control bytes become '_'. A name that continues the program's own name
// (program + "/" + a game's names) has its part after the program written so that two such names
// never share a file: there a '_' stands for a '/' only, and a blank, '\\', '_', '%' or control
// byte is written as '%' and two hexadecimal digits.
std::string qelInstanceLockPath(const char* name, const char* program = nullptr);

// A descriptor (>= 0) that holds the lock, or one of the negative codes above.
int qelInstanceLockAcquire(const char* name, const char* program = nullptr);
void qelInstanceLockRelease(int handle);
