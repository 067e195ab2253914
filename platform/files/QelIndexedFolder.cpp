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
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/files/QelDir.h"
#include "platform/files/files_internal.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"

namespace {

constexpr size_t kPathBufferSize = 2048;

// Hash and equality for CP932 names without ASCII case; equal names hash equal because the hash
// folds exactly the bytes the comparison folds.
struct NoCaseHash {
  size_t operator()(const std::string& s) const {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (qelCp932IsLead(c) && i + 1 < s.size()) {
        h = (h ^ c) * 1099511628211ull;
        c = static_cast<unsigned char>(s[++i]);
      } else if (c >= 'A' && c <= 'Z') {
        c = static_cast<unsigned char>(c + 32);
      }
      h = (h ^ c) * 1099511628211ull;
    }
    return static_cast<size_t>(h);
  }
};
struct NoCaseEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    return qelFilesCompareNoCase(a.c_str(), b.c_str()) == 0;
  }
};

// A folder's name index: file name -> full path. The platform hash map was not available when
// this was written; the index sits behind this one type so it can move onto it unchanged.
using NameIndex = std::unordered_map<std::string, std::string, NoCaseHash, NoCaseEqual>;

struct FolderMap {
  std::unordered_map<std::string, std::unique_ptr<NameIndex>, NoCaseHash, NoCaseEqual> folders;
  int refs = 0;  // mounts sharing the map
};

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
  IndexBuilder(const IndexedMount& mount, const std::string& root, NameIndex& index)
      : mount_(mount), root_(root), index_(index) {}

  void run() {
    scan(root_);
    for (const auto& c : conflicts_) qelLogPrintf(2, "conflict: %s\n", c.second.c_str());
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
        scan(full + "/");
        continue;
      }
      auto [it, added] = index_.emplace(name, full);
      if (added || name.find('.') == std::string::npos) continue;
      auto c = conflictAt_.find(name);
      if (c == conflictAt_.end()) {
        conflictAt_.emplace(name, conflicts_.size());
        conflicts_.emplace_back(name, relative(it->second) + ", " + relative(full));
      } else {
        conflicts_[c->second].second += ", " + relative(full);
      }
    }
    qelDirOps.close(dir);
  }

  const IndexedMount& mount_;
  const std::string& root_;
  NameIndex& index_;
  std::vector<std::pair<std::string, std::string>> conflicts_;  // in the order found
  std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual> conflictAt_;
};

// The full path that serves name, or false. Builds the folder's index at its first lookup.
bool lookup(IndexedMount* mount, const char* name, std::string& full) {
  const char* sep = name ? qelFilesLastSeparator(name) : nullptr;
  if (!mount || !sep || sep[1] == '\0') return false;
  const std::string folder(name, static_cast<size_t>(sep - name) + 1);
  std::lock_guard lock(gIndexLock);
  auto& slot = mount->map->folders[folder];
  if (!slot) {
    slot.reset(new (std::nothrow) NameIndex);
    if (!slot) {
      mount->map->folders.erase(folder);
      return false;
    }
    IndexBuilder(*mount, folder, *slot).run();
  }
  auto it = slot->find(sep + 1);
  if (it == slot->end()) return false;
  full = it->second;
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
    gFolderMap = new (std::nothrow) FolderMap;
    if (!gFolderMap) {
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
    delete gFolderMap;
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

const QelFileSystemClass qelIndexedFolderFileSystem = {
    &qelStdioFileSystem, sizeof(QelIndexedStream), &gIndexedStreamOps, indexedCreate,
    indexedDestroy,      indexedExists,            indexedNewStream};
