#include "engine/core/VNGameFiles.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "engine/core/VNEngine.h"
#include "platform/files/QelPath.h"
#include "platform/log/QelLog.h"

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

}  // namespace

const std::string* vnGameFileFolder(const VNEngine* engine, const char* name, const char* what) {
  if (!name) return nullptr;
  if (engine) {
    if (qelPathIsContained(name)) return &engine->basePath();
    for (const std::string* folder : {&engine->userPath(), &engine->basePath()}) {
      if (folder->empty()) continue;
      // A folder that does not end in '/' gets one, so a name can only match it by going below it.
      const std::string prefix = folder->back() == '/' ? *folder : *folder + '/';
      if (std::strncmp(name, prefix.c_str(), prefix.size()) == 0 && qelPathIsContained(name + prefix.size()))
        return folder;
    }
  }
  qelLogPrintf(2, "%s %s: outside the user and game folders; refused\r\n", what, name);
  return nullptr;
}

bool vnGameWritePath(const VNEngine* engine, const char* name, const char* what, std::string* resolved) {
  const std::string* folder = vnGameFileFolder(engine, name, what);
  if (!folder) return false;
  char buffer[1024];
  const char* joined = qelPathResolve(name, QEL_FILE_WRITE, buffer, sizeof buffer);
  if (!joined) {
    qelLogPrintf(2, "%s %s: the path is too long; refused\r\n", what, name);
    return false;
  }
  std::string rootNative;
  const std::string root = qelFileNativePath(folder->c_str(), false, rootNative) ? realPath(rootNative) : "";
  std::string native;
  qelFileNativePath(joined, true, native);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const size_t slash = native.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
  // A folder that is not there cannot be written into, and the write reports that itself.
  struct stat st;
  const bool parentThere = ::stat(parent.c_str(), &st) == 0;
  bool inside = !root.empty() && (!parentThere || isInside(realPath(parent), root));
  if (inside && ::lstat(native.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) inside = isInside(realPath(native), root);
  if (!inside) {
    qelLogPrintf(2, "%s %s: leads outside the user and game folders; refused\r\n", what, name);
    return false;
  }
  *resolved = joined;
  return true;
}
