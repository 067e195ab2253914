// The native name layer: game data names files the way a Windows folder does (CP932, '\' as the
// separator, any letter case), while Linux names are UTF-8, '/'-separated and case-sensitive.
//
// A name is converted to UTF-8 first and its backslashes turned into slashes afterwards: in UTF-8
// no byte of a multi-byte character is below 0x80, so a CP932 trail byte 0x5C ("表" is 95 5C)
// can no longer be mistaken for a separator. When the exact path does not exist, the missing
// component is looked up without ASCII case in its folder's listing, recursively for the folders
// above it. Listings are cached per folder and checked against the folder's change time, so a miss
// costs two stat calls and a map lookup; the cache is shared by every thread that opens files.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "platform/files/files_internal.h"
#include "platform/util/QelCp932.h"

namespace {

std::string foldAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

struct FolderNames {
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  timespec ctime{};
  std::unordered_map<std::string, std::string> byFolded;  // folded name -> name on disk
};

bool sameStamp(const FolderNames& f, const struct stat& st) {
  return f.dev == st.st_dev && f.ino == st.st_ino && f.mtime.tv_sec == st.st_mtim.tv_sec &&
         f.mtime.tv_nsec == st.st_mtim.tv_nsec && f.ctime.tv_sec == st.st_ctim.tv_sec &&
         f.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

// A game touches few folders; past this many the cache starts over rather than growing forever.
constexpr size_t kMaxCachedFolders = 4096;

std::shared_mutex gCacheLock;
std::unordered_map<std::string, FolderNames> gCache;

// The on-disk name in folder `dir` ("" = the current folder) that equals `name` without case.
bool findInFolder(const std::string& dir, const std::string& name, std::string& actual) {
  const std::string listed = dir.empty() ? "." : dir;
  struct stat st;
  if (stat(listed.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::string key = foldAscii(name);
  {
    std::shared_lock lock(gCacheLock);
    auto it = gCache.find(listed);
    if (it != gCache.end() && sameStamp(it->second, st)) {
      auto hit = it->second.byFolded.find(key);
      if (hit == it->second.byFolded.end()) return false;
      actual = hit->second;
      return true;
    }
  }
  FolderNames names;
  names.dev = st.st_dev;
  names.ino = st.st_ino;
  names.mtime = st.st_mtim;
  names.ctime = st.st_ctim;
  DIR* d = opendir(listed.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    auto [it, added] = names.byFolded.emplace(foldAscii(n), n);
    // Two names that differ only in case: the smaller one wins, whatever readdir's order.
    if (!added && n < it->second) it->second = n;
  }
  closedir(d);
  bool found = false;
  auto hit = names.byFolded.find(key);
  if (hit != names.byFolded.end()) {
    actual = hit->second;
    found = true;
  }
  std::unique_lock lock(gCacheLock);
  if (gCache.size() >= kMaxCachedFolders) gCache.clear();
  gCache[listed] = std::move(names);
  return found;
}

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Splits at the last '/', ignoring trailing ones. False when there is nothing to split.
bool splitLast(const std::string& path, std::string& dir, std::string& last) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) {
    dir.clear();
    last = path.substr(0, end);
  } else {
    dir = path.substr(0, slash == 0 ? 1 : slash);
    last = path.substr(slash + 1, end - slash - 1);
  }
  return !last.empty() && last != "." && last != "..";
}

bool resolveExisting(const std::string& path, std::string& out, int depth) {
  struct stat st;
  if (path.empty()) return false;
  if (stat(path.c_str(), &st) == 0) {
    out = path;
    return true;
  }
  if ((errno != ENOENT && errno != ENOTDIR) || depth > 64) return false;
  std::string dir, last, realDir, actual;
  if (!splitLast(path, dir, last)) return false;
  if (!dir.empty() && !resolveExisting(dir, realDir, depth + 1)) return false;
  if (!findInFolder(realDir, last, actual)) return false;
  out = join(realDir, actual);
  return true;
}

}  // namespace

bool qelFileNativePath(const char* name, bool forCreate, std::string& path) {
  path = qelCp932ToUtf8(name ? name : "");
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  std::string resolved;
  if (resolveExisting(path, resolved, 0)) {
    path = std::move(resolved);
    return true;
  }
  if (!forCreate) return false;
  std::string dir, last, realDir;
  if (!splitLast(path, dir, last)) return false;
  if (!dir.empty() && !resolveExisting(dir, realDir, 0)) return false;
  path = join(realDir, last);
  return true;
}

void qelNativePathForgetCache() {
  std::unique_lock lock(gCacheLock);
  gCache.clear();
}

bool qelFilesIsFolder(const char* name) {
  std::string native;
  struct stat st;
  return qelFileNativePath(name, false, native) && stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
