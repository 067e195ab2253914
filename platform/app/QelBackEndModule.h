// Back ends that are shared modules of their own (the window, SDL audio, the web view, the movie
// player), opened the first time the program needs one, so a run that never uses one never maps its
// libraries. A module is a file beside the executable; it resolves the platform functions it calls
// against the executable, which exports them.
#pragma once
#include <string>

// The address of symbol in module file (a plain file name such as "vnengine-movie.so") of the
// module folder, opening the module on first use; modules stay open until the process ends. Null,
// with a log line naming the file and the reason, when the module or the symbol is missing. A module
// opened with shared set also lends its own functions to the modules opened after it (the web view
// calls into the window's module); a module opened without it keeps them to itself.
void* qelBackEndModuleSymbol(const char* file, const char* symbol, bool shared = false);

// The folder modules are opened from: the executable's own folder (the default, and what null or
// an empty text restores) or dir, for tests. The previous choice comes back (empty: the default).
std::string qelBackEndModuleSetDir(const char* dir);
