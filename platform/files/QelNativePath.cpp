// The native name layer: game data names files the way a Windows folder does (CP932, '\' as the
// separator, any letter case), while Linux names are UTF-8, '/'-separated and case-sensitive.
//
// A name is converted to UTF-8 first and its backslashes turned into slashes afterwards: in UTF-8
// no byte of a multi-byte character is below 0x80, so a CP932 trail byte 0x5C ("表" is 95 5C)
// can no longer be mistaken for a separator. When the exact path does not exist, the missing
// component is looked up without ASCII case in its folder's listing, recursively for the folders
// above it. Listings are cached per folder and checked against the folder's stamp (device, inode,
// change and modification times), so a miss costs two stat calls and a map lookup; the cache is
// shared by every thread that opens files.
//
// One open asks for many names that cannot exist (an archive beside every folder under twenty
// extensions, in two roots), and a numbered search asks for a hundred. Inside a lookup batch each
// path is stat'ed once, and a name missing from its folder's listing is a miss without a stat of
// its own, provided the listing is settled: the folder was last changed well before it was read,
// so that any later change gives the folder a different stamp. File times come from a clock that
// moves in ticks and are cut to the file system's granularity, so a change in the same tick as the
// one before leaves the stamp as it was; a folder changed lately is therefore asked name by name.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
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
  bool settled = false;  // changed long enough before it was read that no later change keeps the stamp
  std::unordered_map<std::string, std::string> byFolded;  // folded name -> name on disk
};

bool sameStamp(const FolderNames& f, const struct stat& st) {
  return f.dev == st.st_dev && f.ino == st.st_ino && f.mtime.tv_sec == st.st_mtim.tv_sec &&
         f.mtime.tv_nsec == st.st_mtim.tv_nsec && f.ctime.tv_sec == st.st_ctim.tv_sec &&
         f.ctime.tv_nsec == st.st_ctim.tv_nsec;
}

int64_t nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// Whether a folder with these times, read at `readAt`, has a stamp that every change after the
// read alters. A later change is stamped no earlier than the clock's tick before the read, cut to
// the file system's granularity: times with nanoseconds come from a fine file system (a tick is at
// most 10 ms); whole seconds may be cut to two (FAT), so those must be older by three.
bool settledAt(const struct stat& st, const timespec& readAt) {
  const bool fine = st.st_mtim.tv_nsec != 0 && st.st_ctim.tv_nsec != 0;
  const int64_t margin = fine ? 100000000 : 3000000000;
  const int64_t latest = std::max(nanoseconds(st.st_mtim), nanoseconds(st.st_ctim));
  return latest + margin <= nanoseconds(readAt);
}

// A game touches few folders; past this many the cache starts over rather than growing forever.
constexpr size_t kMaxCachedFolders = 4096;

std::shared_mutex gCacheLock;
std::unordered_map<std::string, FolderNames> gCache;

std::atomic<uint64_t> gStatCalls{0};

// The stat results of this thread's lookup batch, by path; depth counts the open batches.
struct LookupBatch {
  int depth = 0;
  std::unordered_map<std::string, std::pair<int, struct stat>> seen;  // path -> (errno or 0, stat)
};
thread_local LookupBatch tBatch;

// stat(path): 0 or the errno. Inside a batch a path is asked once and its answer kept.
int statOnce(const std::string& path, struct stat& st) {
  if (tBatch.depth > 0) {
    auto it = tBatch.seen.find(path);
    if (it != tBatch.seen.end()) {
      st = it->second.second;
      return it->second.first;
    }
  }
  gStatCalls.fetch_add(1, std::memory_order_relaxed);
  const int err = stat(path.c_str(), &st) == 0 ? 0 : errno;
  if (tBatch.depth > 0) tBatch.seen.emplace(path, std::make_pair(err, st));
  return err;
}

enum class Listed { kAbsent, kPresent, kUnknown };

// Whether folder `listed`, whose stat is st, holds a name equal to key (folded) without case; the
// on-disk name goes to actual. The listing is read when the cache has none with st's stamp. With
// settledOnly, kUnknown unless the listing is settled, and no folder is listed that the search
// without case has not listed before: a folder whose files are all found by their exact names
// costs no listing (a folder changed lately is not read again until it has settled).
Listed lookUpListing(const std::string& listed, const struct stat& st, const std::string& key,
                     std::string* actual, bool settledOnly) {
  auto answer = [&](const FolderNames& names) {
    auto hit = names.byFolded.find(key);
    if (hit == names.byFolded.end()) return Listed::kAbsent;
    if (actual) *actual = hit->second;
    return Listed::kPresent;
  };
  timespec now{};
  {
    std::shared_lock lock(gCacheLock);
    auto it = gCache.find(listed);
    if (it == gCache.end() && settledOnly) return Listed::kUnknown;
    if (it != gCache.end() && sameStamp(it->second, st) && (it->second.settled || !settledOnly))
      return answer(it->second);
  }
  // Taken before the listing is read: a change during the read may be missed by it.
  clock_gettime(CLOCK_REALTIME, &now);
  if (settledOnly && !settledAt(st, now)) return Listed::kUnknown;
  FolderNames names;
  names.dev = st.st_dev;
  names.ino = st.st_ino;
  names.mtime = st.st_mtim;
  names.ctime = st.st_ctim;
  names.settled = settledAt(st, now);
  DIR* d = opendir(listed.c_str());
  if (!d) return settledOnly ? Listed::kUnknown : Listed::kAbsent;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    auto [it, added] = names.byFolded.emplace(foldAscii(n), n);
    // Two names that differ only in case: the smaller one wins, whatever readdir's order.
    if (!added && n < it->second) it->second = n;
  }
  closedir(d);
  const Listed found = answer(names);
  std::unique_lock lock(gCacheLock);
  if (gCache.size() >= kMaxCachedFolders) gCache.clear();
  gCache[listed] = std::move(names);
  return found;
}

// The on-disk name in folder `dir` ("" = the current folder), whose stat is st, that equals `name`
// without case.
bool findInFolder(const std::string& dir, const struct stat& st, const std::string& name, std::string& actual) {
  if (!S_ISDIR(st.st_mode)) return false;
  return lookUpListing(dir.empty() ? "." : dir, st, foldAscii(name), &actual, false) == Listed::kPresent;
}

// Inside a batch: true when `last` is surely not in folder `dir`, whose settled listing lacks it
// under any case, so that neither the exact path nor the search without case could find it.
bool knownAbsent(const std::string& dir, const std::string& last) {
  if (tBatch.depth == 0 || dir.empty()) return false;
  struct stat st;
  if (statOnce(dir, st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return lookUpListing(dir, st, foldAscii(last), nullptr, true) == Listed::kAbsent;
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

// The existing path that path names, exactly or without case. When the path itself was stat'ed,
// its stat goes to st and *haveStat is set.
bool resolveExisting(const std::string& path, std::string& out, int depth, struct stat* st, bool* haveStat) {
  if (haveStat) *haveStat = false;
  if (path.empty()) return false;
  std::string dir, last, realDir, actual;
  const bool split = splitLast(path, dir, last);
  if (split && knownAbsent(dir, last)) return false;
  struct stat own;
  const int err = statOnce(path, own);
  if (err == 0) {
    out = path;
    if (st) *st = own;
    if (haveStat) *haveStat = true;
    return true;
  }
  if ((err != ENOENT && err != ENOTDIR) || depth > 64 || !split) return false;
  struct stat dirStat;
  bool haveDirStat = false;
  if (!dir.empty() && !resolveExisting(dir, realDir, depth + 1, &dirStat, &haveDirStat)) return false;
  if (!haveDirStat && statOnce(realDir.empty() ? "." : realDir, dirStat) != 0) return false;
  if (!findInFolder(realDir, dirStat, last, actual)) return false;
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
  if (resolveExisting(path, resolved, 0, nullptr, nullptr)) {
    path = std::move(resolved);
    return true;
  }
  if (!forCreate) return false;
  std::string dir, last, realDir;
  if (!splitLast(path, dir, last)) return false;
  if (!dir.empty() && !resolveExisting(dir, realDir, 0, nullptr, nullptr)) return false;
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
  return qelFileNativePath(name, false, native) && statOnce(native, st) == 0 && S_ISDIR(st.st_mode);
}

uint64_t qelNativePathStatCount() { return gStatCalls.load(std::memory_order_relaxed); }

QelFileLookupBatch::QelFileLookupBatch() { ++tBatch.depth; }

QelFileLookupBatch::~QelFileLookupBatch() {
  if (--tBatch.depth == 0) tBatch.seen.clear();
}
