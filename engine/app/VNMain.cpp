// The application main and its helpers, in the order vnMain uses them: the base folder, the search
// roots, the updater, and the engine run loop.
#include "engine/app/VNMain.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include "engine/object/VNTypeRegistry.h"
#include "engine/app/Adv.h"
#include "engine/app/VNInputListener.h"
#include "engine/core/VNGameNames.h"
#include "engine/db/Database.h"
#include "engine/script/VNLua.h"
#include "platform/app/QelClock.h"
#include "platform/app/QelMessageBox.h"
#include "platform/files/QelArchive.h"
#include "platform/files/QelDir.h"
#include "platform/files/QelIndexedFolder.h"
#include "platform/files/QelPath.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelEvent.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelRandom.h"
#include "resources/VNResources.h"

extern char** environ;

namespace {

bool gUpdateOnExit = false;

const char* const kArchiveExtensions[] = {
    "axr",  "ax2",  "ax3",  "ax4",  "ax5",  "ax6",  "ax7",  "ax8",  "ax9",  "ax10", "ax11",
    "ax12", "ax13", "ax14", "ax15", "ax16", "ax17", "ax18", "ax19", "ax20", nullptr,
};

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

int vnSearchRootCreate(const QelSearchPathProvider*, const void* rootName, void** outRoot) {
  *outRoot = nullptr;
  char dir[QEL_MODULE_DIR_SIZE];
  std::string root = qelPathGetModuleDir(dir, sizeof dir);
  root += rootName ? static_cast<const char*>(rootName) : "";
  if (root.empty() || (root.back() != '/' && root.back() != '\\')) root += '/';
  if (root.size() >= 1024) return -1;  // a root that does not fit is refused, never cut
  char* text = static_cast<char*>(std::malloc(root.size() + 1));
  if (!text) return -1;
  std::memcpy(text, root.c_str(), root.size() + 1);
  *outRoot = text;
  return 0;
}

void vnSearchRootDestroy(void* root) { std::free(root); }

const char* vnSearchRootResolve(void* rootText, int, const char* name, char* buf, size_t size) {
  if (!name || !buf || size == 0) return nullptr;
  if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return name;
  const char* root = static_cast<const char*>(rootText);
  size_t rootLen = std::strlen(root);
  size_t nameLen = std::strlen(name);
  if (rootLen + nameLen + 1 > size) return nullptr;
  std::memcpy(buf, root, rootLen);
  std::memcpy(buf + rootLen, name, nameLen + 1);
  return buf;
}

const QelSearchPathProvider vnSearchRoots = {vnSearchRootCreate, vnSearchRootDestroy, vnSearchRootResolve};

bool vnHasUpdateFolder() {
  QelDir* dir = qelDirOpen(".", QEL_DIR_SKIP_DOTS);
  if (!dir) return false;
  bool found = false;
  while (const char* name = dir->ops->next(dir)) {
    if (dir->isDirectory && strcasecmp(name, "update") == 0) {
      found = true;
      break;
    }
  }
  dir->ops->close(dir);
  return found;
}

void vnMountSources(int readOrder) {
  static int previous = -1;
  if (previous != -1) {
    // A remount starts from nothing but native files.
    qelFileSystemUnregisterAll();
    qelFileSystemRegister(&qelStdioFileSystem, nullptr);
  }
  auto archives = [] {
    // The newest registration is searched first, so "ax20" wins over "ax19" and "axr" is last.
    for (const char* const* ext = kArchiveExtensions; *ext; ++ext) qelFileSystemRegister(&qelArchiveFileSystem, *ext);
  };
  auto indexed = [] { qelFileSystemRegister(&qelIndexedFolderFileSystem, "ignore"); };
  switch (readOrder) {
    case VN_CMD_READ_ARCHIVE_THEN_FOLDER: indexed(); archives(); break;
    case VN_CMD_READ_FOLDER_THEN_ARCHIVE: archives(); indexed(); break;
    case VN_CMD_READ_ARCHIVE_ONLY: archives(); break;
    case VN_CMD_READ_FOLDER_ONLY: indexed(); break;
    default: return;
  }
  previous = readOrder;
}

namespace {

// The base folder test opens the file for reading, as any data file is opened.
bool opensForReading(const std::string& path) {
  QelStream* s = qelFileOpen(path.c_str(), "rb");
  if (!s) return false;
  s->ops->close(s);
  return true;
}

}  // namespace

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
  auto reap = [](pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  };
  if (wait) {
    const int status = reap(pid);
    if (logExitCode && WIFEXITED(status)) qelLogPrintf(2, "... %x\n", WEXITSTATUS(status));
  } else {
    // Nobody waits for a program started to run on its own, so a thread of its own collects it
    // when it ends; otherwise it stays a zombie for as long as the engine runs.
    std::thread([reap, pid] { reap(pid); }).detach();
  }
  return 1;
}

void vnRequestUpdate() { gUpdateOnExit = true; }
bool vnUpdateRequested() { return gUpdateOnExit; }

void vnRunUpdaterConfig(const char* baseFolder) {
  vnRunProcess({std::string(baseFolder ? baseFolder : "") + "updater.exe", "-config"}, true, false, false, false);
}

Adv* vnCreateEngine(const char* baseFolder) { return new Adv(baseFolder); }

std::string vnPrepareSources() {
  bool update = vnHasUpdateFolder();
  char moduleDir[QEL_MODULE_DIR_SIZE];
  std::string base = vnBaseFolder(qelPathGetModuleDir(moduleDir, sizeof moduleDir), update, opensForReading);
  vnMountSources(VN_CMD_READ_ARCHIVE_ONLY);
  // The newest root is searched first.
  if (update) {
    qelFileAddSearchPath(&vnSearchRoots, "");
    qelFileAddSearchPath(&vnSearchRoots, "update");
  } else {
    qelFileAddSearchPath(&vnSearchRoots, "..");
    qelFileAddSearchPath(&vnSearchRoots, "");
  }
  return base;
}

int vnLoopWaitMs(int due, uint32_t sinceTick) {
  if (due < 0) return -1;
  const int64_t left = static_cast<int64_t>(due) - sinceTick;
  return static_cast<int>(std::max<int64_t>(left, 1));
}

void vnRunEngineLoop(VNEngine* engine, const std::function<bool()>& giveUp) {
  uint32_t previous = qelClockNow();
  for (;;) {
    // A quit signal ends the game as the menu's exit does once the player said yes.
    if (const int signal = qelAppQuitSignal(); signal != 0 && !engine->quitRequested()) {
      qelLogPrintf(0, "vnengine: SIG%s: the game ends\n", sigabbrev_np(signal));
      engine->exit();
    }
    uint32_t now = qelClockNow();
    engine->update(static_cast<int>(now - previous));
    previous = now;
    if (giveUp && giveUp()) break;
    qelAppPumpMessages();
    QelMsg msg;
    bool dispatched = false;
    while (qelAppPeekMessage(&msg)) {
      qelAppDispatchMessage(&msg);
      dispatched = true;
    }
    // Input may have changed what is due (a handler's state, a menu command), so a tick follows
    // it at once; otherwise the loop sleeps until the engine's next due time or the next input.
    // A signal that came during this pass may have been taken off its fd by the pump: it is
    // read here, since nothing after this would end the wait for it.
    const int due = dispatched || qelAppQuitSignal() != 0 ? 0 : engine->msUntilDue();
    qelAppWaitMessages(vnLoopWaitMs(due, qelClockNow() - now));
    if (engine->exiting()) break;
  }
}

void vnReportStartFailure(const std::string& why) {
  qelLogPrintf(2, "vnengine: %s\n", why.c_str());
  // The headless box would only log the same text again.
  if (gsQelMessageBoxEnv != &qelHeadlessMessageBoxEnv)
    qelMessageBox(nullptr, why.c_str(), "起動エラー", QEL_MB_OK | QEL_MB_ICONERROR);
}

std::string vnStartScriptFailure(VNEngine* engine, VNThread* start) {
  auto* script = dynamic_cast<VNLua*>(start);
  // A game that is ending (a thread asked for it) ends as it asked.
  if (!script || !script->isEnded() || script->error().empty() || engine->quitRequested() ||
      engine->hasPopupBrowsers()) {
    return {};
  }
  for (VNThread* thread : engine->running()) {
    if (thread != start && !thread->isEnded()) return {};
  }
  return script->error();
}

int vnMain() {
  gUpdateOnExit = false;
  vnRegisterAllTypes();
  qelRandomSeed(nullptr, qelClockCalendarSeconds());
  std::string base = vnPrepareSources();
  // The hosted browser and Flash windows need no host set-up on this platform.

  // A game that cannot run ends and says why, rather than leaving a black window that never
  // closes by itself.
  std::string systemDb;
  if (!vnFindDatabaseFile(&systemDb, base, "system.db")) {
    vnReportStartFailure("no system.db in " + base + ": this folder holds no game");
    return 1;
  }
  bool restart = false;
  do {
    Adv* engine = vnCreateEngine(base.c_str());
    qelEventAddHook(vnInputListener, kVnInputListenerMask, static_cast<VNEngine*>(engine));
    const bool started = engine->runScript("system_start", nullptr, false);
    const std::string why = started ? std::string() : engine->whyScriptDoesNotLoad("system_start");
    // Watched until it ends: failing with nothing else running leaves the game nothing to do.
    VNThread* start = started && !engine->running().empty() ? engine->running().back() : nullptr;
    if (start) start->addRef();
    std::string failure;
    if (started) vnRunEngineLoop(engine, [&] { return !(failure = vnStartScriptFailure(engine, start)).empty(); });
    if (start) start->release();
    restart = started && failure.empty() && engine->restartRequested();
    qelEventRemoveHook(vnInputListener);
    delete engine;
    if (!started) {
      vnReportStartFailure("the start script does not run: " + (why.empty() ? std::string("it did not start") : why));
      return 1;
    }
    if (!failure.empty()) {
      vnReportStartFailure("the start script stopped with an error and nothing else runs: " + failure);
      return 1;
    }
  } while (restart);

  if (gUpdateOnExit) vnRunProcess({base + "updater.exe", "-on"}, true, false, false, false);
  return 0;
}

std::string vnGameInstanceName() {
  char moduleDir[QEL_MODULE_DIR_SIZE];
  // The modules have not started, so the base folder's test looks at the disk itself.
  const std::string base = vnBaseFolder(qelPathGetModuleDir(moduleDir, sizeof moduleDir), vnHasUpdateFolder(), vnIsRegularFile);
  const VNGameNames names = vnReadGameNames(base);
  return qelCp932ToUtf8(std::string(kVnInstanceName) + "/" + names.company + "/" + names.product);
}

const QelAppDescriptor* vnAppDescriptor() {
  static const QelAppDescriptor app = {
      kVnInstanceName, &vnSearchRoots, kArchiveExtensions, vnResources(), vnMain, vnGameInstanceName,
  };
  return &app;
}
