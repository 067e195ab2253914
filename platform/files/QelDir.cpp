// Directory listings over opendir/readdir. The listing is read and sorted at the first next():
// readdir's order is whatever the file system keeps, and callers that pick the first of several
// entries (the indexed folders, the scripts' find-first) must see the same order everywhere.
#include "platform/files/QelDir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/files/QelPath.h"
#include "platform/files/files_internal.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"

struct QelDirListing {
  struct Entry {
    std::string name;  // CP932
    int isDirectory;
    int64_t mtime;
  };
  std::vector<Entry> entries;
  size_t pos = 0;
};

namespace {

// Shared empty listing kept for a failed first read: each later next() ends at once without
// searching again, and dirClose never deletes it.
QelDirListing gFailedListing;  // marks a listing whose first search failed

constexpr char kPattern[] = "*.*";

QelDirListing* readListing(const char* pattern) {
  std::string folder(pattern, std::strlen(pattern) - (sizeof kPattern - 1));
  std::string native;
  if (!qelFileNativePath(folder.c_str(), false, native)) return nullptr;
  DIR* d = opendir(native.c_str());
  if (!d) return nullptr;
  auto* listing = new (std::nothrow) QelDirListing;
  if (!listing) {
    closedir(d);
    return nullptr;
  }
  while (dirent* e = readdir(d)) {
    if (!qelUtf8FitsCp932(e->d_name)) continue;
    QelDirListing::Entry entry{qelUtf8ToCp932(e->d_name), 0, 0};
    // dirNext copies each name into QelDir::name, so a name without room for its terminator there
    // is left out.
    if (entry.name.size() >= sizeof(QelDir::name)) continue;
    struct stat st;
    // Follows links first; a dangling link falls back to the link itself, and if both fail the
    // entry stays a non-directory with mtime 0.
    if (fstatat(dirfd(d), e->d_name, &st, 0) == 0 ||
        fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      entry.isDirectory = S_ISDIR(st.st_mode) ? 1 : 0;
      entry.mtime = st.st_mtime;
    }
    listing->entries.push_back(std::move(entry));
  }
  closedir(d);
  // Ties without case are broken by bytes, so the order is total: "A.txt" sorts before "a.txt"
  // because 'A' is 0x41 and 'a' is 0x61.
  std::sort(listing->entries.begin(), listing->entries.end(), [](const auto& a, const auto& b) {
    int c = qelFilesCompareNoCase(a.name.c_str(), b.name.c_str());
    return c != 0 ? c < 0 : a.name < b.name;
  });
  return listing;
}

QelDir* dirOpen(const char* path, int flags) {
  if (!path) return nullptr;
  size_t len = std::strlen(path);
  // A 1019-byte path, plus '/', plus "*.*" and its terminator fills all 1024 bytes of name.
  if (len >= 1020) return nullptr;
  auto* dir = static_cast<QelDir*>(qelMemAllocZero(sizeof(QelDir)));
  if (!dir) return nullptr;
  dir->ops = &qelDirOps;
  std::memcpy(dir->name, path, len);
  if (len > 0 && qelFilesLastSeparator(path) != path + len - 1) dir->name[len++] = '/';
  std::memcpy(dir->name + len, kPattern, sizeof kPattern);
  dir->flags = flags;
  return dir;
}

const char* dirNext(QelDir* dir) {
  if (!dir) return nullptr;
  // The listing must be read before the first entry overwrites the pattern held in name.
  if (!dir->find) {
    dir->find = readListing(dir->name);
    if (!dir->find) dir->find = &gFailedListing;
  }
  QelDirListing* l = dir->find;
  while (l->pos < l->entries.size()) {
    const QelDirListing::Entry& e = l->entries[l->pos++];
    if ((dir->flags & QEL_DIR_SKIP_DOTS) && (e.name == "." || e.name == "..")) continue;
    std::memcpy(dir->name, e.name.c_str(), e.name.size() + 1);
    dir->isDirectory = e.isDirectory;
    dir->mtime = e.mtime;
    return dir->name;
  }
  return nullptr;
}

int dirClose(QelDir* dir) {
  if (!dir) return 0;
  // Deleting null is harmless when next() was never called.
  if (dir->find != &gFailedListing) delete dir->find;
  qelMemFree(dir);
  return 0;
}

}  // namespace

const QelDirOps qelDirOps = {dirOpen, dirClose, dirNext};

QelDir* qelDirOpen(const char* path, int flags) {
  char buffer[1024];
  const char* resolved = qelPathResolve(path, 0, buffer, sizeof buffer);
  return resolved ? qelDirOps.open(resolved, flags) : nullptr;
}
