#include "engine/core/VNGameFiles.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "engine/core/VNEngine.h"
#include "platform/files/QelPath.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"

namespace {

// The real path of a native path, or empty when it does not resolve.
std::string realPath(const std::string& native) {
  char* real = realpath(native.c_str(), nullptr);
  if (!real) return {};
  std::string out = real;
  std::free(real);
  return out;
}

// Whether the real path is root (a real path without a final '/') or below it.
bool isInside(const std::string& real, const std::string& root) {
  if (real.empty() || root.empty()) return false;
  if (root == "/") return true;
  return real.compare(0, root.size(), root) == 0 && (real.size() == root.size() || real[root.size()] == '/');
}

// Whether the file at a native path lies inside the folder (engine text) once symbolic links are
// followed: the folder it is in, and the file itself when it is a link. A file that is not there
// is judged by its folder; a folder that is not there cannot hold anything, so it passes here and
// whatever opens or writes there reports the missing folder itself.
bool leadsInside(std::string native, const std::string& folder) {
  std::string rootNative;
  const std::string root = qelFileNativePath(folder.empty() ? "." : folder.c_str(), false, rootNative) ? realPath(rootNative) : "";
  if (root.empty()) return false;
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const size_t slash = native.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  struct stat st;
  if (::stat(parent.c_str(), &st) == 0 && !isInside(realPath(parent), root)) return false;
  return !(::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) || isInside(realPath(native), root);
}

// The engine keeps its settings, read marks and the game's tables in databases of these names, in
// the game and user folders and their "update" folders, with numbered copies and SQLite's files
// beside them: none of them is a game's to write, in any letter case.
bool isEngineDatabaseName(std::string_view component) {
  for (const char* base : {"user.db", "system.db"}) {
    const size_t n = std::strlen(base);
    if (component.size() < n || strncasecmp(component.data(), base, n) != 0) continue;
    std::string_view rest = component.substr(n);
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
    if (rest.empty()) return true;
    for (const char* companion : {"-wal", "-shm", "-journal"}) {
      if (rest.size() == std::strlen(companion) && strncasecmp(rest.data(), companion, rest.size()) == 0) return true;
    }
  }
  return false;
}

bool namesEngineDatabase(std::string_view name) {
  size_t start = 0;
  for (size_t i = 0;; i += qelCp932CharLen(name, i)) {
    if (i >= name.size() || name[i] == '/' || name[i] == '\\') {
      if (isEngineDatabaseName(name.substr(start, std::min(i, name.size()) - start))) return true;
      if (i >= name.size()) return false;
      start = i + 1;
    }
  }
}

// The part of a name below its folder: all of a contained name, the rest after the folder else.
const std::string* folderOf(const VNEngine* engine, const char* name, const char** rest) {
  *rest = name;
  if (!name || !engine) return nullptr;
  if (qelPathIsContained(name)) return &engine->basePath();
  for (const std::string* folder : {&engine->userPath(), &engine->basePath()}) {
    if (folder->empty()) continue;
    // A folder that does not end in '/' gets one, so a name can only match it by going below it.
    const std::string prefix = folder->back() == '/' ? *folder : *folder + '/';
    if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0 && qelPathIsContained(name + prefix.size())) {
      *rest = name + prefix.size();
      return folder;
    }
  }
  return nullptr;
}

void logRefused(const char* what, const char* name) {
  qelLogPrintf(2, "%s %s: outside the user and game folders; refused\r\n", what, name ? name : "(none)");
}

void logLeadsOutside(const char* what, const char* name) {
  qelLogPrintf(2, "%s %s: leads outside the user and game folders; refused\r\n", what, name);
}

// The engines whose folders bound the file layer's reads, the newest last.
std::mutex gJudgingLock;
std::vector<const VNEngine*> gJudging;

bool judgeRead(const char* name, std::string* folder, const void* engine) {
  const std::string* found = vnGameFileFolder(static_cast<const VNEngine*>(engine), name, "file");
  if (!found) return false;
  *folder = found->empty() ? "." : *found;
  return true;
}

}  // namespace

const std::string* vnGameFileFolder(const VNEngine* engine, const char* name, const char* what) {
  const char* rest = nullptr;
  if (const std::string* folder = folderOf(engine, name, &rest)) return folder;
  if (name) logRefused(what, name);
  return nullptr;
}

bool vnGameWritePath(const VNEngine* engine, const char* name, const char* what, std::string* resolved) {
  const char* rest = nullptr;
  const std::string* folder = folderOf(engine, name, &rest);
  if (!folder || namesEngineDatabase(rest)) {
    if (name) logRefused(what, name);
    return false;
  }
  char buffer[1024];
  const char* joined = qelPathResolve(name, QEL_FILE_WRITE, buffer, sizeof buffer);
  if (!joined) {
    qelLogPrintf(2, "%s %s: the path is too long; refused\r\n", what, name);
    return false;
  }
  std::string native;
  qelFileNativePath(joined, true, native);
  if (!leadsInside(native, *folder)) {
    logLeadsOutside(what, name);
    return false;
  }
  *resolved = joined;
  return true;
}

bool vnGameDataFile(const VNEngine* engine, const char* name, const std::string& path, const char* what) {
  if (!engine || !qelPathIsContained(name) || namesEngineDatabase(name)) {
    logRefused(what, name);
    return false;
  }
  std::string native;
  qelFileNativePath(path.c_str(), false, native);
  if (!leadsInside(native, engine->basePath())) {
    logLeadsOutside(what, name);
    return false;
  }
  // Scene databases are opened for writing too (a game's SQL runs in them): a name of the game's
  // own that is a link to the engine's databases is refused as the name itself would be.
  const std::string real = realPath(native);
  if (!real.empty() && namesEngineDatabase(std::string_view(real).substr(real.rfind('/') + 1))) {
    logRefused(what, name);
    return false;
  }
  return true;
}

void vnGameFilesJudgeReads(const VNEngine* engine) {
  std::lock_guard lock(gJudgingLock);
  gJudging.push_back(engine);
  qelFileSetReadJudge(judgeRead, engine);
}

void vnGameFilesStopJudging(const VNEngine* engine) {
  std::lock_guard lock(gJudgingLock);
  std::erase(gJudging, engine);
  qelFileSetReadJudge(gJudging.empty() ? nullptr : judgeRead, gJudging.empty() ? nullptr : gJudging.back());
}
