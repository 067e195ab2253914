// Path helpers: the module folder (the game's folder, ending in '/'), resolving a relative name
// against it, wildcard matching and the last-dot search. All text is CP932.
#pragma once
#include <cstddef>
#include <string>

constexpr size_t QEL_MODULE_DIR_SIZE = 260;

// Makes `dir` (a native UTF-8 path, for instance the game folder named on the command line) the
// module folder; qelPathInitModuleDir then keeps it. Null or empty forgets it. 0, or -1 when the
// folder does not exist or its path does not fit the module-folder buffer in CP932.
int qelPathSetModuleDir(const char* dir);
// Fills the module folder once: the folder set above, else the executable's folder. 0, or -1 with
// a log message when the folder cannot be expressed in CP932 within the buffer.
int qelPathInitModuleDir(void* instance);
// The executable's own folder as a native (UTF-8) path ending in '/'; empty when it cannot be read.
std::string qelPathExecutableDir();
// Copies the module folder, always terminated at size-1; null for a null buffer or size 0.
char* qelPathGetModuleDir(char* buffer, size_t size);

// A name beginning with '/' or '\', or whose second character is ':', comes back unchanged;
// any other becomes module folder + name in buffer. Null when the joined path does not fit,
// so a cut path never opens a different file.
const char* qelPathResolve(const char* name, int mode, char* buffer, size_t size);

// True when name stays inside the folder it is taken relative to: it does not begin with '/' or
// '\' or a drive letter and ':', and no segment between separators of either kind is "..".
// Separators are whole characters: in CP932 0x95 0x5C is one character, not a backslash.
bool qelPathIsContained(const char* name);
// True when name is one folder or file name of its own, as a name taken from outside data must be
// before it becomes part of a path: not empty, not "." or "..", contained, and holding no
// separator of either kind and no control character.
bool qelPathIsSingleName(const char* name);

int qelPathMatchWildcard(const char* pattern, const char* name);  // 1 match, 0 no match
const char* qelPathFindLastDot(const char* text);                 // the last '.' or null
