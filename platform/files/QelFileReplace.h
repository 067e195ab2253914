// Replacing a native file whole: the new bytes go to a temporary file beside it, which is synced
// and then renamed over the old one. A rename within one folder is atomic, so whatever fails (a
// full disk, a write error, the process killed half way) the file holds either all of its old
// bytes or all of its new ones. Saves are written this way.
#pragma once
#include <cstddef>

// name is CP932 text naming a native file (the search roots are not asked). The temporary file is
// a fresh name + "." + six letters + ".tmp" in the same folder, made exclusively; a link at the
// target is replaced, never written through. 0, or -1 after a log message; on failure the old file
// is untouched. A replace that succeeds also removes the temporary files of the same name that a
// replace killed half way left behind (regular files of that exact pattern, a minute old or more).
int qelFileReplace(const char* name, const void* data, size_t length);

// A test seam: runs after the temporary file is written and closed and before the rename; null
// removes it.
using QelFileReplaceHook = void (*)(const char* temporaryPath);
void qelFileSetReplaceHook(QelFileReplaceHook hook);
