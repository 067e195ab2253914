// The indexed-folder file system. One folder map, shared by every mount of the process, holds a
// name index per folder asked for; building an index lists the whole tree below the folder once,
// depth first in the listing's sorted order, so "the first file of a name wins" means the same
// file on every machine. Lookups from all threads (main, sound workers, server connections) are
// serialised by one lock, which is also held while an index is built.
//
// The class serves reads only: a write through an index would land on a same-named file anywhere
// in the tree.
#include "platform/files/QelIndexedFolder.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "platform/files/QelDir.h"
#include "platform/files/QelPath.h"
#include "platform/files/files_internal.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelHashMap.h"

namespace {

constexpr size_t kPathBufferSize = 2048;
constexpr size_t kListablePath = 1020;

constexpr unsigned kIndexBuckets = 503;

// The folder map: folder path -> that folder's name index (a text -> text map, file name -> full
// path), both without ASCII case; one map serves every mount of the process.
struct FolderMap {
  QelHashMap* folders;  // text -> word (QelHashMap*)
  int refs;             // mounts sharing the map
};

void destroyFolderMap(FolderMap* map) {
  for (QelHashIter* it = qelHashMapIterFirst(map->folders, 1); !qelHashMapIterAtEnd(it);
       qelHashMapIterNext(it)) {
    qelHashMapDestroy(static_cast<QelHashMap*>(qelHashMapIterValue(it)));
  }
  qelHashMapDestroy(map->folders);
  delete map;
}

struct IndexedMount {
  FolderMap* map;
  std::string marker;                 // a folder holding an entry of this name is left out
  const QelFileSystemClass* native;
  int markerMode;                     // QEL_FILE_READ
  void* nativeUser;                   // none
};

struct QelIndexedStream {
  QelStdioStream native;
  const QelStreamOps* nativeOps;  // saved by qelFileSystemNewStream
  IndexedMount* mount;
};

std::mutex gIndexLock;
FolderMap* gFolderMap = nullptr;
QelStreamOps gIndexedStreamOps;  // the native ops with open replaced, filled at the first mount

class IndexBuilder {
 public:
  IndexBuilder(const IndexedMount& mount, const std::string& root, QelHashMap* index)
      : mount_(mount), root_(root), index_(index),
        conflicts_(qelHashMapCreate(&gQelHashKeyTextNoCase, kIndexBuckets, 0)) {}
  ~IndexBuilder() { qelHashMapDestroy(conflicts_); }

  void run() {
    scan(root_);
    for (QelHashIter* it = qelHashMapIterFirst(conflicts_, 1); !qelHashMapIterAtEnd(it);
         qelHashMapIterNext(it)) {
      qelLogPrintf(2, "conflict: %s\n", static_cast<const char*>(qelHashMapIterValue(it)));
    }
  }

 private:
  std::string relative(const std::string& full) const { return full.substr(root_.size()); }

  void scan(const std::string& path) {
    const std::string markerPath = path + mount_.marker;
    if (!mount_.marker.empty() &&
        mount_.native->exists(markerPath.c_str(), mount_.markerMode, mount_.nativeUser) == 0)
      return;
    QelDir* dir = qelDirOps.open(path.c_str(), QEL_DIR_SKIP_DOTS);
    if (!dir) return;
    while (const char* entry = qelDirOps.next(dir)) {
      const std::string name = entry;
      if (path.size() + name.size() + 2 > kPathBufferSize) {
        qelLogPrintf(2, "too long path: %s%s\n", path.c_str(), name.c_str());
        break;
      }
      const std::string full = path + name;
      if (dir->isDirectory) {
        // A listing takes paths below 1020 bytes; a deeper folder would vanish without a word.
        if (full.size() + 1 >= kListablePath) {
          qelLogPrintf(2, "too long path: %s%s\n", path.c_str(), name.c_str());
          continue;
        }
        scan(full + "/");
        continue;
      }
      const auto* first = static_cast<const char*>(qelHashMapFind(index_, name.c_str()));
      if (!first) {
        qelHashMapInsert(index_, name.c_str(), full.c_str());
        continue;
      }
      if (name.find('.') == std::string::npos) continue;
      const auto* seen = static_cast<const char*>(qelHashMapFind(conflicts_, name.c_str()));
      const std::string text = (seen ? std::string(seen) : relative(first)) + ", " + relative(full);
      qelHashMapInsert(conflicts_, name.c_str(), text.c_str());
    }
    qelDirOps.close(dir);
  }

  const IndexedMount& mount_;
  const std::string& root_;
  QelHashMap* index_;
  QelHashMap* conflicts_;  // file name -> the relative paths found, ", " between them
};

// The folder of name (the text up to its last separator, end) as the key of its index: the module
// folder followed by the folder's path below it, with '/' between segments and no "." or empty
// segments, so that every spelling of one folder shares one index. False for a folder outside the
// module folder.
bool folderKey(const char* name, const char* end, std::string& key) {
  char moduleDir[QEL_MODULE_DIR_SIZE];
  qelPathGetModuleDir(moduleDir, sizeof moduleDir);
  const size_t dirLen = std::strlen(moduleDir);
  if (std::strncmp(name, moduleDir, dirLen) != 0) return false;
  // A name right inside the module folder ends its folder at the folder's own final separator.
  const char* from = name + dirLen;
  const std::string below = end > from ? std::string(from, end) : std::string();
  if (!qelPathIsContained(below.c_str())) return false;
  key.assign(moduleDir, dirLen);
  const char* segment = below.c_str();
  for (const char* p = segment;; ++p) {
    if (*p != '\0' && qelCp932IsLead(static_cast<unsigned char>(*p)) && p[1] != '\0') {
      ++p;
      continue;
    }
    if (*p != '\0' && *p != '/' && *p != '\\') continue;
    const size_t len = static_cast<size_t>(p - segment);
    if (len > 0 && !(len == 1 && *segment == '.')) {
      key.append(segment, len);
      key += '/';
    }
    if (*p == '\0') return true;
    segment = p + 1;
  }
}

// The full path that serves name, or false. Builds the folder's index at its first lookup.
bool lookup(IndexedMount* mount, const char* name, std::string& full) {
  const char* sep = name ? qelFilesLastSeparator(name) : nullptr;
  std::string folder;
  if (!mount || !sep || sep[1] == '\0' || !folderKey(name, sep, folder)) return false;
  std::lock_guard lock(gIndexLock);
  auto* index = static_cast<QelHashMap*>(qelHashMapFind(mount->map->folders, folder.c_str()));
  if (!index) {
    // Nothing is kept for a folder that is not there: a miss costs a look at the disk, never memory.
    if (!qelFilesIsFolder(folder.c_str())) return false;
    index = qelHashMapCreate(&gQelHashKeyTextNoCase, kIndexBuckets, 0);
    if (!index) return false;
    if (qelHashMapInsert(mount->map->folders, folder.c_str(), index) != 0) {
      qelHashMapDestroy(index);
      return false;
    }
    IndexBuilder(*mount, folder, index).run();
  }
  const auto* path = static_cast<const char*>(qelHashMapFind(index, sep + 1));
  if (!path) return false;
  full = path;
  return true;
}

int indexedOpen(QelStream* s, const char* name, int mode) {
  auto* st = reinterpret_cast<QelIndexedStream*>(s);
  std::string full;
  if ((mode & QEL_FILE_READWRITE) != QEL_FILE_READ || !lookup(st->mount, name, full)) return -1;
  return st->nativeOps->open(s, full.c_str(), QEL_FILE_READ);
}

int indexedCreate(const QelFileSystemClass*, const void* argument, void** user) {
  *user = nullptr;
  auto* m = new (std::nothrow) IndexedMount{
      nullptr, argument ? static_cast<const char*>(argument) : "", &qelStdioFileSystem,
      QEL_FILE_READ, nullptr};
  if (!m) return -1;
  std::lock_guard lock(gIndexLock);
  if (!gFolderMap) {
    QelHashMap* folders = qelHashMapCreate(&gQelHashKeyWordNoCase, kIndexBuckets, 0);
    gFolderMap = folders ? new (std::nothrow) FolderMap{folders, 0} : nullptr;
    if (!gFolderMap) {
      qelHashMapDestroy(folders);
      delete m;
      return -1;
    }
  }
  if (!gIndexedStreamOps.open) {  // once: streams of an earlier map may still be reading it
    gIndexedStreamOps = *qelStdioFileSystem.streamOps;
    gIndexedStreamOps.open = indexedOpen;
  }
  ++gFolderMap->refs;
  m->map = gFolderMap;
  *user = m;
  return 0;
}

void indexedDestroy(void* user) {
  auto* m = static_cast<IndexedMount*>(user);
  if (!m) return;
  std::lock_guard lock(gIndexLock);
  if (--gFolderMap->refs == 0) {
    destroyFolderMap(gFolderMap);
    gFolderMap = nullptr;
  }
  delete m;
}

int indexedExists(const char* name, int mode, void* user) {
  std::string full;
  if ((mode & QEL_FILE_READWRITE) != QEL_FILE_READ) return -1;
  return lookup(static_cast<IndexedMount*>(user), name, full) ? 0 : -1;
}

QelStream* indexedNewStream(const QelFileSystemClass*, const QelFileSystemClass* mostDerived,
                            void* user) {
  if (!user) return nullptr;
  QelStream* s = qelFileSystemNewStream(&qelIndexedFolderFileSystem, mostDerived,
                                        offsetof(QelIndexedStream, nativeOps), user);
  if (s) reinterpret_cast<QelIndexedStream*>(s)->mount = static_cast<IndexedMount*>(user);
  return s;
}

}  // namespace

size_t qelIndexedFolderCount() {
  std::lock_guard lock(gIndexLock);
  size_t count = 0;
  if (!gFolderMap) return 0;
  for (QelHashIter* it = qelHashMapIterFirst(gFolderMap->folders, 1); !qelHashMapIterAtEnd(it);
       qelHashMapIterNext(it)) {
    ++count;
  }
  return count;
}

const QelFileSystemClass qelIndexedFolderFileSystem = {
    &qelStdioFileSystem, sizeof(QelIndexedStream), &gIndexedStreamOps, indexedCreate,
    indexedDestroy,      indexedExists,            indexedNewStream};
