// The application main and its helpers, in the order vnMain uses them: the base folder, the search
// roots, the engine run loop, and the updater.
#include "engine/app/VNMain.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/VNTypeRegistry.h"
#include "engine/app/Adv.h"
#include "platform/app/QelClock.h"
#include "platform/app/QelMessageBox.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"
#include "resources/VNResources.h"

extern char** environ;

namespace {

bool gUpdateOnExit = false;

const char* const kArchiveExtensions[] = {
    "axr",  "ax2",  "ax3",  "ax4",  "ax5",  "ax6",  "ax7",  "ax8",  "ax9",  "ax10", "ax11",
    "ax12", "ax13", "ax14", "ax15", "ax16", "ax17", "ax18", "ax19", "ax20", nullptr,
};

// The base folder test opens a native file: the path is CP932 like every engine text.
bool nativeIsFile(const std::string& path) {
  struct stat st;
  return stat(qelCp932ToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string quoteForMessage(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) {
    if (!line.empty()) line += ' ';
    line += '"' + a + '"';
  }
  return line;
}

}  // namespace

std::string vnBaseFolder(const std::string& moduleDir, bool hasUpdateFolder,
                         bool (*isFile)(const std::string& path)) {
  std::string base = moduleDir;
  if (hasUpdateFolder || !isFile(base + "../system.db")) return base;
  // Cut after the separator before the last one; '/' is never a CP932 trail byte.
  for (size_t i = base.size() >= 2 ? base.size() - 2 : 0; i >= 1; --i) {
    if (base[i] == '/') {
      base.resize(i + 1);
      break;
    }
  }
  return base;
}

int vnSearchRootCreate(const void*, const char* rootName, char** outRoot) {
  *outRoot = nullptr;
  // PLACEHOLDER: the module folder comes from the file layer once it lands; until then the
  // working directory, which start-up makes the game folder.
  std::string root = "./";
  root += rootName ? rootName : "";
  if (root.back() != '/' && root.back() != '\\') root += '/';
  if (root.size() >= 1024) return -1;  // a root that does not fit is refused, never cut
  char* text = static_cast<char*>(std::malloc(root.size() + 1));
  if (!text) return -1;
  std::memcpy(text, root.c_str(), root.size() + 1);
  *outRoot = text;
  return 0;
}

void vnSearchRootDestroy(char* root) { std::free(root); }

const char* vnSearchRootResolve(const char* root, uintptr_t, const char* name, char* buf, size_t size) {
  if (!name || !buf || size == 0) return nullptr;
  if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return name;
  size_t rootLen = std::strlen(root);
  size_t nameLen = std::strlen(name);
  if (rootLen + nameLen + 1 > size) return nullptr;
  std::memcpy(buf, root, rootLen);
  std::memcpy(buf + rootLen, name, nameLen + 1);
  return buf;
}

int vnRunProcess(const std::vector<std::string>& argv, bool reportErrors, bool, bool wait, bool logExitCode) {
  if (argv.empty()) return 0;
  std::vector<std::string> native;
  std::vector<char*> args;
  for (const std::string& a : argv) native.push_back(qelCp932ToUtf8(a));
  for (std::string& a : native) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int err = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (err != 0) {
    if (reportErrors) {
      std::string text = qelUtf8ToCp932(std::strerror(err)) + "\n" + quoteForMessage(argv);
      qelMessageBox(nullptr, text.c_str(), "起動エラー", QEL_MB_OK | QEL_MB_ICONERROR);
    }
    return 0;
  }
  if (wait) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (logExitCode && WIFEXITED(status)) qelLogPrintf(2, "... %x\n", WEXITSTATUS(status));
  }
  return 1;
}

void vnRequestUpdate() { gUpdateOnExit = true; }
bool vnUpdateRequested() { return gUpdateOnExit; }

void vnRunUpdaterConfig(const char* baseFolder) {
  vnRunProcess({std::string(baseFolder ? baseFolder : "") + "updater.exe", "-config"}, true, false, false, false);
}

Adv* vnCreateEngine(const char* baseFolder) { return new Adv(baseFolder); }

int vnMain() {
  gUpdateOnExit = false;
  vnRegisterAllTypes();
  // PLACEHOLDER: the shared generator is seeded here once the random numbers land.
  (void)std::time(nullptr);
  bool update = false;  // PLACEHOLDER: vnHasUpdateFolder once the directory listing lands
  std::string base = vnBaseFolder("./", update, nativeIsFile);

  bool restart = false;
  do {
    Adv* engine = vnCreateEngine(base.c_str());
    // Without a start-up script the loop still runs, until a close request is confirmed.
    engine->runScript("system_start", nullptr, false);
    uint32_t previous = qelClockNow();
    for (;;) {
      uint32_t now = qelClockNow();
      engine->update(static_cast<int>(now - previous));
      previous = now;
      qelAppPumpMessages();
      QelMsg msg;
      while (qelAppPeekMessage(&msg)) qelAppDispatchMessage(&msg);
      qelClockSleep(1);
      if (engine->exiting()) break;
    }
    restart = engine->restartRequested();
    delete engine;
  } while (restart);

  if (gUpdateOnExit) vnRunProcess({base + "updater.exe", "-on"}, true, false, false, false);
  return 0;
}

const QelAppDescriptor* vnAppDescriptor() {
  static const QelAppDescriptor app = {
      "FERO KOVA QEL/vnengine", nullptr, kArchiveExtensions, vnResources(), vnMain,
  };
  return &app;
}
