// Opening back-end modules from the executable's folder. Handles are kept by full path and never
// closed: objects made by a module (a movie graph, a web view env) may live until the process ends.
#include "platform/app/QelBackEndModule.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/files/QelPath.h"
#include "platform/log/QelLog.h"

namespace {

std::mutex gLock;
std::string gDir;  // empty: the executable's folder

}  // namespace

std::string qelBackEndModuleSetDir(const char* dir) {
  std::lock_guard<std::mutex> hold(gLock);
  std::string previous = gDir;
  gDir = dir ? dir : "";
  if (!gDir.empty() && gDir.back() != '/') gDir += '/';
  return previous;
}

void* qelBackEndModuleSymbol(const char* file, const char* symbol, bool shared) {
  std::lock_guard<std::mutex> hold(gLock);
  static std::map<std::string, void*> handles;  // full path -> handle
  const std::string path = (gDir.empty() ? qelPathExecutableDir() : gDir) + file;
  void*& handle = handles[path];
  if (!handle) {
    // RTLD_NOW: a module that does not fit this executable fails here, with the missing name,
    // instead of later in the middle of a game.
    handle = dlopen(path.c_str(), RTLD_NOW | (shared ? RTLD_GLOBAL : RTLD_LOCAL));
    if (!handle) {
      handles.erase(path);
      qelLogPrintf(2, "module %s does not open: %s\n", path.c_str(), dlerror());
      return nullptr;
    }
  }
  void* address = dlsym(handle, symbol);
  if (!address) qelLogPrintf(2, "module %s has no %s\n", path.c_str(), symbol);
  return address;
}
