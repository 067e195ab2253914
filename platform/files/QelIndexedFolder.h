// The indexed-folder file system: a file is found by its name anywhere below the folder it is
// asked for. The first lookup in a folder lists its whole tree once and indexes it by file name
// (the first file of a name in sorted, depth-first order wins; others are logged as "conflict:");
// sub-trees holding an entry named like the marker (the argument of qelFileSystemRegister, for
// instance "ignore") are left out. The index is never refreshed. Read-only.
//
// Only folders inside the module folder (the game's folder) are indexed: a name outside it,
// absolute or through "..", is not served, so no lookup can make the class list a whole system
// folder. A folder that does not exist keeps nothing, so lookups of missing names cost no memory.
#pragma once
#include <cstddef>

#include "platform/files/QelFile.h"

extern const QelFileSystemClass qelIndexedFolderFileSystem;

// The folders indexed so far, over every mount (tests).
size_t qelIndexedFolderCount();
