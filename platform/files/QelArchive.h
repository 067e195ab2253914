// The "axr" archive file system: the files of folder F are served from the archive file "F.axr"
// lying beside it (or "F.ax2" ... "F.ax20": one mounted instance per extension, the argument of
// qelFileSystemRegister; null means "axr"). Archives are read-only and read at the first lookup
// that names their folder. The file format is described in QelArchive.cpp.
#pragma once
#include "platform/files/QelFile.h"

extern const QelFileSystemClass qelArchiveFileSystem;
