// The engine object. Divisions in order: folders and the version record, construction and
// destruction, settings, variables, threads and script starts, the tick and input, modes, the
// menu, the script interface.
#include "engine/core/VNEngine.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "engine/core/VNGameFiles.h"
#include "engine/core/VNGameNames.h"
#include "engine/db/Database.h"
#include "engine/object/IScriptThread.h"
#include "engine/core/VNEngineServices.h"
#include "engine/script/VNLua.h"
#include "engine/object/VNThread.h"
#include "engine/db/Variable.h"
#include "platform/app/QelClock.h"
#include "platform/app/QelMessageBox.h"
#include "platform/files/QelDir.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelFileDialog.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelEvent.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelRandom.h"
#include "resources/VNResources.h"

namespace {

// When set with vnSetScriptLoader, loadNamed calls this loader instead of the script host's own
// loadScript; while it is null the host loads the scripts.
VNScriptLoader gScriptLoader = nullptr;

// The hosted kinds in the order a name is tried.
struct HostedKind {
  // Appended to the script path to form the file name that is tried, as in "script/intro" +
  // ".htm".
  const char* extension;
  // Makes the thread for a found file; it stays null until vnSetHostedThreadFactory installs one
  // for this extension.
  VNHostedThreadFactory factory;
};
// The order of this array is the search order of loadHosted: a ".htm" file is tried before a
// ".swf" file of the same name.
HostedKind gHostedKinds[] = {{".htm", nullptr}, {".swf", nullptr}};

// True only when stat succeeds and the path is a directory; a regular file at the path, or a path
// that cannot be read, gives false.
bool isNativeFolder(const std::string& native) {
  struct stat st {};
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The parent of the user folder, native text, without a trailing separator; empty when unknown.
std::string userFolderParent(int userPathType) {
  // Type 0 picks the documents folder; any other value picks the data home.
  const char* variable = userPathType == 0 ? "XDG_DOCUMENTS_DIR" : "XDG_DATA_HOME";
  std::string parent;
  // A variable that is set but empty counts as unset, so HOME is tried next; when HOME is unset or
  // empty too, parent stays empty.
  if (const char* value = std::getenv(variable); value && *value) {
    parent = value;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    // With HOME=/home/a, type 0 gives /home/a/Documents and type 1 gives /home/a/.local/share.
    parent = std::string(home) + (userPathType == 0 ? "/Documents" : "/.local/share");
  }
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  // Trailing separators are trimmed, but a lone "/" is kept: "/data//" becomes "/data" and "/"
  // stays "/".
  return parent;
}

}  // namespace

// Replaces any earlier loader; passing null returns loading to the script host.
void vnSetScriptLoader(VNScriptLoader loader) { gScriptLoader = loader; }

// Only the extensions listed in gHostedKinds can be set: an unknown or null extension changes
// nothing, and a null factory turns that kind off again.
void vnSetHostedThreadFactory(const char* extension, VNHostedThreadFactory factory) {
  for (HostedKind& kind : gHostedKinds) {
    if (extension && std::strcmp(kind.extension, extension) == 0) kind.factory = factory;
  }
}

// The first argument is ignored. Only "CompanyName" and "ProductName" are answered, from build
// constants; any other key, or a null key, returns false and leaves *out untouched.
bool vnGetVersionString(const char*, std::string* out, const char* key) {
  const char* value = nullptr;
  if (key && std::strcmp(key, "CompanyName") == 0) value = VN_COMPANY_NAME;
  if (key && std::strcmp(key, "ProductName") == 0) value = VN_PRODUCT_NAME;
  if (!value) return false;
  *out = value;
  return true;
}

// Takes a CP932 path and makes one folder level in native UTF-8 with owner-only permissions
// (0700). A folder that already exists counts as success; a file of that name makes it fail.
bool vnCreateDirectory(const std::string& path) {
  const std::string native = qelCp932ToUtf8(path);
  if (::mkdir(native.c_str(), 0700) == 0) return true;
  return errno == EEXIST && isNativeFolder(native);
}

// Builds parent/company/product/, making each level, and returns it in CP932 with a trailing
// separator. An empty name is skipped, and any failure returns empty. Example: parent
// /home/a/Documents, company "X", product "Y" give "/home/a/Documents/X/Y/".
std::string vnUserFolder(int userPathType, const VNGameNames& names) {
  const std::string parent = userFolderParent(userPathType);
  if (parent.empty()) return {};
  std::error_code error;
  std::filesystem::create_directories(parent, error);  // the shell's create flag
  // Errors from create_directories are not looked at; this stat check alone decides whether the
  // parent can be used.
  if (!isNativeFolder(parent)) return {};
  // The engine's paths are CP932, so the native parent is converted back before the CP932 names
  // are appended.
  std::string path = qelUtf8ToCp932(parent);
  for (const std::string* name : {&names.company, &names.product}) {
    if (name->empty()) continue;
    path += '/' + *name;
    if (!vnCreateDirectory(path)) return {};
  }
  return path + '/';
}

// ---- construction and destruction ------------------------------------------------------------

VNEngine::VNEngine(std::string basePath) : VNObject(this), basePath_(std::move(basePath)) {
  // system.db must open first: userPathType and the game names that pick the user folder are read
  // from it.
  openSystemDatabase();
  int userPathType = 0;
  getSystemInt("userPathType", &userPathType, 0);
  // One engine plays many games: each game's own names keep its settings, read marks and saves
  // apart from every other game's.
  userPath_ = vnUserFolder(userPathType, vnGameNames(systemVars_, basePath_));
  // When no user folder can be made, user.db and the user's files go in the game folder.
  if (userPath_.empty()) userPath_ = basePath_;
  // Its counterpart, vnGameFilesStopJudging, is the last call of the destructor.
  vnGameFilesJudgeReads(this);
  openUserDatabase();
  fillKeyMap();
  // The script host is made before the display and sound so that both can be registered with it as
  // global objects below.
  scripting_ = new VNScriptHost(this);
  scripting_->initScripting();
  scripting_->registerScriptConstants();
  // The host is given the address of exclusiveThread_, so that field must stay valid until
  // scripting_ is deleted in the destructor.
  scripting_->setExclusiveSlot(&exclusiveThread_);
  int width = 800, height = 600;
  // The defaults of 800 by 600 are used when system.db has no width or height.
  getSystemInt("width", &width, 800);
  getSystemInt("height", &height, 600);
  display_ = vnCreateDisplay(this, width, height);
  soundSystem_ = vnCreateSoundSystem(this, 44100, 2);
  scripting_->setGlobalObject("engine", this);
  scripting_->setGlobalObject("display", display_);
  scripting_->setGlobalObject("sound", soundSystem_);
  // Last, once userVars_ exists, so that each setting is read from user.db or falls back to its
  // default.
  readSettings();
}

// The order below is what keeps the databases open until every thread, handler, script state and
// object that may write to them is gone.
VNEngine::~VNEngine() {
  // Closes a listing that findFirst left open.
  if (findListing_) findListing_->ops->close(findListing_);
  housekeeping();
  // One transaction holds every write of the shutdown: the objects released below and the
  // settings, so the exit costs one sync.
  const bool inTransaction = userDb_ && userDb_->beginTransaction() == SQLITE_OK;
  // Browser windows are closed before the running threads are released.
  closeBrowserWindows();
  // Nothing may outlive the databases: a thread still running here (a scene player among them)
  // writes its state to user.db while it goes.
  releaseRunning();
  releaseQueuedHandlers();
  housekeeping();
  // The state goes before the objects its handles hold, and while the databases are still open.
  scripting_->closeScripting();
  // Collected again after closeScripting, while the objects and the databases are still there.
  scripting_->collectScriptGarbage();
  notifiers_.clear();
  if (soundSystem_) soundSystem_->release();
  soundSystem_ = nullptr;
  if (display_) display_->release();
  display_ = nullptr;
  // The settings are written inside the shutdown transaction, after everything that could still
  // change them is gone.
  writeSettings();
  if (userDb_) {
    const int committed = userDb_->commit();
    // A failed commit is reported through noteUserWrite with SQLite's own message, unless a
    // failure has already been told.
    if (inTransaction) noteUserWrite(committed == SQLITE_OK, sqlite3_errmsg(userDb_->handle()));
  }
  // Closed only after the settings are written and the commit is done, and before the script host
  // is deleted.
  closeDatabases();
  delete scripting_;
  scripting_ = nullptr;
  // Last, once its display and sound are gone: nothing of the game reads past its folders.
  vnGameFilesStopJudging(this);
}

// The Database and Variable made here are deleted in closeDatabases.
void VNEngine::openSystemDatabase() {
  // system.db belongs to the game and is only read: a missing one is reported and leaves the
  // defaults, and nothing is ever made or written in the game folder.
  systemDb_ = new Database(basePath_.c_str(), "system.db", DbOpen::kReadOnly);
  systemVars_ = new Variable(systemDb_);
}

void VNEngine::openUserDatabase() {
  // The player-file mode is used for user.db, unlike the read-only mode of system.db.
  userDb_ = new Database(userPath_.c_str(), "user.db", DbOpen::kPlayerFile);
  userVars_ = new Variable(userDb_);
  // The stored settings are read all the same; the player learns now, not after playing, that
  // what is set from here on goes with the run.
  if (!userDb_->openProblem().empty()) {
    noteUserWrite(false, userDb_->openProblem().c_str());
  } else if (sqlite3_db_readonly(userDb_->handle(), "main") == 1) {
    noteUserWrite(false, "it is read-only");
  }
}

// Reports at most once per engine: successful writes are ignored, and after the first failure
// userWritesLostTold_ silences the rest.
void VNEngine::noteUserWrite(bool written, const char* why) {
  if (written || userWritesLostTold_) return;
  userWritesLostTold_ = true;
  // The reason is optional: why = "disk full" adds " (disk full)", and a null why adds nothing.
  const std::string reason = why ? std::string(" (") + why + ")" : std::string();
  // Logged at level 2 with the user folder as a prefix, since userPath_ ends in a separator.
  qelLogPrintf(2, "%suser.db cannot be written%s: the settings, user variables and read marks of this run will not be kept\r\n",
               userPath_.c_str(), reason.c_str());
}

// Each Variable is deleted before the Database it reads; every pointer is nulled so that later
// checks such as userDb_ see it gone.
void VNEngine::closeDatabases() {
  delete systemVars_;
  systemVars_ = nullptr;
  delete systemDb_;
  systemDb_ = nullptr;
  delete userVars_;
  userVars_ = nullptr;
  delete userDb_;
  userDb_ = nullptr;
}

void VNEngine::fillKeyMap() {
  // Each pair maps an incoming key code onto the engine's own key constant.
  const int pairs[][2] = {{13, KEY_RETURN}, {32, KEY_SPACE},  {27, KEY_ESCAPE}, {38, KEY_UP},
                          {40, KEY_DOWN},   {37, KEY_LEFT},   {39, KEY_RIGHT},  {33, KEY_PAGEUP},
                          {34, KEY_PAGEDOWN}, {17, KEY_CONTROL}};
  for (const auto& pair : pairs) keyMap_[pair[0]] = pair[1];
  // Twelve consecutive codes from 112 map onto KEY_F1 onward, so 114 becomes KEY_F1 + 2.
  for (int f = 0; f < 12; ++f) keyMap_[112 + f] = KEY_F1 + f;
}

// A code with no entry in the map becomes KEY_NONE.
int VNEngine::translateKey(int virtualKey) const {
  auto it = keyMap_.find(virtualKey);
  return it == keyMap_.end() ? KEY_NONE : it->second;
}

// ---- settings ----------------------------------------------------------------------------------

namespace {

// One setting: exactly one of the member pointers is set. Read and written in this order.
struct SettingRow {
  // The key under which the setting is stored in user.db.
  const char* name;
  bool VNUserSettings::*flag;
  int VNUserSettings::*number;
  std::string VNUserSettings::*text;
};

// readSettings and writeSettings both walk this table, so adding a row here makes a setting both
// loaded and stored.
const SettingRow kSettings[] = {
    {"noEffect", &VNUserSettings::noEffect, nullptr, nullptr},
    {"skipAllText", &VNUserSettings::skipAllText, nullptr, nullptr},
    {"fastText", &VNUserSettings::fastText, nullptr, nullptr},
    {"eachEffectFlag", nullptr, &VNUserSettings::eachEffectFlag, nullptr},
    {"skipEffect", &VNUserSettings::skipEffect, nullptr, nullptr},
    {"skipSound", &VNUserSettings::skipSound, nullptr, nullptr},
    {"textSpeed", nullptr, &VNUserSettings::textSpeed, nullptr},
    {"autoWaitMul", nullptr, &VNUserSettings::autoWaitMul, nullptr},
    {"autoWaitAdd", nullptr, &VNUserSettings::autoWaitAdd, nullptr},
    {"autoWaitMulNoVoice", nullptr, &VNUserSettings::autoWaitMulNoVoice, nullptr},
    {"autoWaitAddNoVoice", nullptr, &VNUserSettings::autoWaitAddNoVoice, nullptr},
    {"fontFace", nullptr, nullptr, &VNUserSettings::fontFace},
    {"textMethod", nullptr, &VNUserSettings::textMethod, nullptr},
    {"textTrans", nullptr, &VNUserSettings::textTrans, nullptr},
    {"syncVoiceCode", &VNUserSettings::syncVoiceCode, nullptr, nullptr},
    {"syncVoiceText", &VNUserSettings::syncVoiceText, nullptr, nullptr},
    {"noDispMsgWinWithVoice", &VNUserSettings::noDispMsgWinWithVoice, nullptr, nullptr},
};

}  // namespace

// Each setting takes its stored user value, or the value a default-constructed VNUserSettings
// holds when none is stored.
void VNEngine::readSettings() {
  const VNUserSettings defaults;
  for (const SettingRow& row : kSettings) {
    if (row.flag) getUserBoolean(row.name, &(settings_.*row.flag), defaults.*row.flag);
    if (row.number) getUserInt(row.name, &(settings_.*row.number), defaults.*row.number);
    // The default text's c_str stays valid for the call, since defaults lives through the whole
    // loop.
    if (row.text) getUserString(row.name, &(settings_.*row.text), (defaults.*row.text).c_str());
  }
}

// Each set goes through noteUserWrite, so when user.db cannot be written only the first failed
// setting is logged.
void VNEngine::writeSettings() {
  for (const SettingRow& row : kSettings) {
    if (row.flag) setUserBoolean(row.name, settings_.*row.flag);
    if (row.number) setUserInt(row.name, settings_.*row.number);
    if (row.text) setUserString(row.name, (settings_.*row.text).c_str());
  }
}

// ---- variables ---------------------------------------------------------------------------------

void VNEngine::getSystemInt(const char* name, int* out, int def) { systemVars_->getInt(name, out, def); }
// Reads come from system.db, which is never written.
void VNEngine::getSystemString(const char* name, std::string* out, const char* def) {
  systemVars_->getString(name, out, def);
}
// The value is handed to the script thread as its result.
void VNEngine::getSystemVariable(const char* name, IScriptThread* result) {
  systemVars_->getScriptValue(name, result);
}
void VNEngine::getUserInt(const char* name, int* out, int def) { userVars_->getInt(name, out, def); }
void VNEngine::getUserBoolean(const char* name, bool* out, bool def) { userVars_->getBoolean(name, out, def); }
void VNEngine::getUserString(const char* name, std::string* out, const char* def) {
  userVars_->getString(name, out, def);
}
void VNEngine::getUserVariable(const char* name, IScriptThread* result) { userVars_->getScriptValue(name, result); }
// The setters give their success to noteUserWrite, so the first failed user write is logged once.
void VNEngine::setUserInt(const char* name, int value) { noteUserWrite(userVars_->setInt(name, value)); }
void VNEngine::setUserBoolean(const char* name, bool value) { noteUserWrite(userVars_->setBoolean(name, value)); }
void VNEngine::setUserString(const char* name, const char* value) { noteUserWrite(userVars_->setString(name, value)); }
void VNEngine::setUserVariable(const char* name, IScriptThread* args) {
  // The value is taken from argument 1, since argument 0 is the variable name that invoke passes
  // in.
  noteUserWrite(userVars_->setScriptValue(name, args, 1));
}

// ---- threads and script starts -----------------------------------------------------------------

bool VNEngine::runScript(const char* name, const char* argument, bool exclusive) {
  // The argument is given to a Lua thread as a string. No waiter is set, so the caller does not
  // wait for the script.
  return startNamed(name, exclusive, nullptr, argument, nullptr);
}

// The name comes from argument 0. No waiter is set, so the forked script runs beside its caller.
bool VNEngine::forkScript(IScriptThread* args, bool exclusive) {
  return startNamed(args ? args->argText(0) : nullptr, exclusive, nullptr, nullptr, args);
}

// The caller thread becomes a waiter of the new thread, so it waits until that thread ends.
bool VNEngine::callScript(IScriptThread* args, bool exclusive) {
  return startNamed(args ? args->argText(0) : nullptr, exclusive, args ? args->callerThread() : nullptr,
                    nullptr, args);
}

// Returns false only when nothing loads under the name.
bool VNEngine::startNamed(const char* name, bool exclusive, VNObject* waiter, const char* argument,
                          IScriptThread* args) {
  // While an exclusive thread is busy, a further exclusive start is dropped but still reported as
  // success, so invoke prints no failure message.
  if (exclusive && exclusiveBusy()) return true;
  VNThread* thread = loadNamed(name, argument, args);
  if (!thread) return false;
  startThread(thread, exclusive, waiter);
  return true;
}

// Unlike startNamed, this does not check exclusiveBusy: it replaces whatever runs.
bool VNEngine::execScript(IScriptThread* args, bool exclusive) {
  // Only a script that loads replaces what runs: a missing name leaves the game as it was.
  VNThread* thread = loadNamed(args ? args->argText(0) : nullptr, nullptr, args);
  if (!thread) return false;
  // Every running thread is stopped, none excepted, before the new thread is started, so the new
  // thread is not among those stopped.
  stopAllThreads(nullptr);
  startThread(thread, exclusive, nullptr);
  return true;
}

// A null name loads nothing and returns null.
VNThread* VNEngine::loadNamed(const char* name, const char* argument, IScriptThread* args) {
  if (!name) return nullptr;
  // An installed loader takes precedence over the script host.
  VNThread* thread = gScriptLoader ? gScriptLoader(this, name) : scripting_->loadScript(name, nullptr);
  // When no script loads under the name, a hosted page of that name is tried.
  if (!thread) return loadHosted(name);
  // Only Lua threads are given arguments; a hosted thread gets neither argument nor args.
  if (auto* script = dynamic_cast<VNLua*>(thread)) {
    if (argument) script->pushString(argument);
    // The arguments are pushed from index 1, skipping the script name in argument 0.
    if (args) script->pushArgs(args, 1);
  }
  return thread;
}

namespace {

// The parent of a script loaded only to see what it says: keeps the messages instead of logging.
class MessageKeeper : public IScriptThread {
 public:
  // Returns no caller, so nothing waits on a script loaded only to be checked.
  VNObject* callerThread() override { return nullptr; }
  // Each message is cut to 1023 characters by vsnprintf.
  void printMessageV(const char* format, va_list args) override {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    // Successive messages are joined with newlines.
    if (!said.empty()) said += '\n';
    said += text;
  }
  std::string said;
};

}  // namespace

// An empty result means the script loads. A thread that loads is released at once and never
// started.
std::string VNEngine::whyScriptDoesNotLoad(const char* name) {
  if (!name) return "no script name";
  MessageKeeper keeper;
  if (VNThread* thread = scripting_->loadScript(name, &keeper)) {
    thread->release();
    return {};
  }
  // The host's own messages are preferred; the fallback text is used only when the host said
  // nothing.
  if (!keeper.said.empty()) return keeper.said;
  // For the name "a" this gives "no script a (script/a.lua)".
  return "no script " + std::string(name) + " (script/" + name + ".lua)";
}

VNThread* VNEngine::loadHosted(const char* name) {
  if (!name) return nullptr;
  // A name with a slash is used as a path as it stands; any other name is looked up under script/,
  // so "intro" tries "script/intro.htm" and then "script/intro.swf".
  const std::string path = std::strchr(name, '/') ? std::string(name) : "script/" + std::string(name);
  for (const HostedKind& kind : gHostedKinds) {
    const std::string file = path + kind.extension;
    if (!qelFileExists(file.c_str(), QEL_FILE_READ)) continue;
    // The first kind whose file exists ends the search: without a factory it returns null and does
    // not try the next kind.
    return kind.factory ? kind.factory(this, file.c_str()) : nullptr;
  }
  return nullptr;
}

// Starts a hosted page only, with no Lua script tried first.
bool VNEngine::runHostedScript(const char* name, bool exclusive, VNObject* waiter) {
  VNThread* thread = loadHosted(name);
  if (!thread) return false;
  startThread(thread, exclusive, waiter);
  return true;
}

// Takes over the reference the caller got from loading.
void VNEngine::startThread(VNThread* thread, bool exclusive, VNObject* waiter) {
  thread->start();
  if (waiter) thread->addWaiter(waiter, -1, 0);
  // Exclusivity is recorded only when start has put the thread on the running list.
  if (exclusive && std::find(running_.begin(), running_.end(), thread) != running_.end()) {
    exclusiveThread_ = thread;
  }
  // When start did not put the thread on the running list, this release may be its last reference.
  thread->release();  // the running list keeps its own reference
}

// A thread already listed is ignored. Otherwise the list takes a reference, which runScheduler or
// releaseRunning later gives back.
void VNEngine::addRunningThread(VNThread* thread) {
  if (std::find(running_.begin(), running_.end(), thread) != running_.end()) return;
  thread->addRef();
  running_.push_back(thread);
}

// Each other live thread is made a waiter of except, in the same way callScript makes a caller
// wait, so they all wait on except; a null except pauses nothing.
void VNEngine::pauseAllThreads(VNObject* except) {
  if (!except) return;
  for (size_t i = 0; i < running_.size(); ++i) {
    VNThread* thread = running_[i];
    // Ended threads and except itself are left as they are.
    if (!thread->isEnded() && thread != except) except->addWaiter(thread, -1, 0);
  }
}

void VNEngine::stopAllThreads(VNObject* except) {
  // By index: a stopping thread may start others, which are appended and stopped as well.
  for (size_t i = 0; i < running_.size(); ++i) {
    VNThread* thread = running_[i];
    if (thread->isEnded() || thread == except) continue;
    KeepAlive alive(thread);
    // KeepAlive holds the thread for the length of stop.
    thread->stop();
  }
  // After the stops, any transition is finished, both modes end and the exclusive and dialog
  // states are cleared. The stopped threads stay listed until runScheduler removes them.
  if (display_) display_->finishTransition();
  setSkipMode(false);
  setAutoMode(false);
  exclusiveThread_ = nullptr;
  dialogMode_ = false;
}

// Stops every thread, then drops the list's references from the back until the list is empty.
void VNEngine::releaseRunning() {
  stopAllThreads(nullptr);
  while (!running_.empty()) {
    VNThread* thread = running_.back();
    running_.pop_back();
    thread->release();
  }
}

bool VNEngine::hasPopupBrowsers() const { return !popups_.empty(); }

// True only once quit is requested, every thread has been removed and no popup browser remains.
bool VNEngine::exiting() const { return quit_ && running_.empty() && !hasPopupBrowsers(); }

void VNEngine::confirmExit() {
  // When an endCheck script loads, it takes over the question; the native yes/no box is only the
  // fallback.
  if (runScript("endCheck", nullptr, false)) return;
  QelWindow* const owner = display_ ? display_->gameWindow() : nullptr;
  if (qelMessageBox(owner, "ゲームを終了してもよろしいですか？", "終了確認", QEL_MB_YESNO | QEL_MB_ICONQUESTION) == QEL_IDYES) {
    // Only the yes button ends the game.
    exit();
  }
}

void VNEngine::confirmTitle() {
  // titleCheck runs as exclusive, unlike endCheck.
  if (runScript("titleCheck", nullptr, true)) return;
  QelWindow* const owner = display_ ? display_->gameWindow() : nullptr;
  if (qelMessageBox(owner, "タイトルに戻ってもよろしいですか？", "終了確認", QEL_MB_YESNO | QEL_MB_ICONQUESTION) == QEL_IDYES) {
    // Everything is stopped first, so that the title script starts alone.
    stopAllThreads(nullptr);
    runScript("title", nullptr, false);
  }
}

// ---- the tick and input ------------------------------------------------------------------------

void VNEngine::update(int elapsed) {
  // Accumulates the elapsed time of every tick.
  clock_ += elapsed;
  const bool skipKey = display_ && display_->isSkipKeyDown();
  const bool skipping = isSkipping();
  // Skip key, skip mode or a key select interrupt waits only while skipLevel_ is below
  // SKIP_CONTROL.
  const bool interrupted = skipLevel_ < SKIP_CONTROL && (skipKey || skipMode_ || keySelect_);
  // A key select while no exclusive thread is busy ends skip and auto modes.
  if (keySelect_ && !exclusiveBusy()) {
    setSkipMode(false);
    setAutoMode(false);
  }
  if (display_) display_->update(skipping || interrupted, elapsed);
  // By index with KeepAlive, so threads appended during a tick are ticked as well and none is
  // freed under its own tick.
  for (size_t i = 0; i < running_.size(); ++i) {
    VNThread* thread = running_[i];
    KeepAlive alive(thread);
    thread->tick(skipping, interrupted, elapsed);
  }
  soundSystem_->update(skipping, interrupted);
  // After the ticks, runnable threads step and ended ones are dropped.
  runScheduler();
  housekeeping();
  // Once quit is set, every tick stops all threads and closes browsers until exiting() turns true.
  if (quit_) {
    stopAllThreads(nullptr);
    closeBrowserWindows();
  }
  pollBrowserWindows();
  // Cleared only after this tick has used the gathered input.
  keySelect_ = false;
  onFrame();
  if (display_) display_->resendMouseMove();
}

namespace {

// The earlier of two due times, where a negative one is never due.
int earlier(int a, int b) { return a < 0 ? b : b < 0 ? a : std::min(a, b); }

}  // namespace

// Returns 0 when the next tick should run now, a count when something is due later, and -1 when
// nothing is due at all.
int VNEngine::msUntilDue() const {
  // Skipping and a held skip key end interruptible waits in every tick; gathered input changes
  // the modes in the next one.
  if (quit_ || keySelect_ || isSkipping()) return 0;
  int due = earlier(display_ ? display_->msUntilDue() : -1, soundSystem_ ? soundSystem_->msUntilDue() : -1);
  for (const VNThread* thread : running_) {
    if (thread->isEnded()) continue;
    // A thread that can step right now makes the next tick due immediately.
    if (thread->isRunnable()) return 0;
    // A tick counts delays and timeouts down by its elapsed time and acts once they reach 0. A
    // delay that runs out during a wait changes nothing: the thread steps once its waits end.
    if (!thread->isWaiting()) due = earlier(due, thread->delay());
    for (const auto& [target, wait] : thread->waits()) {
      // A negative timeout never comes due and is skipped.
      if (wait.timeout >= 0) due = earlier(due, wait.timeout);
    }
  }
  return due;
}

// Ended threads are removed here, which gives back the list's reference to each.
void VNEngine::runScheduler() {
  // Passes repeat while one removed a thread, since its end may have woken a thread visited
  // earlier in the pass. Steps only append to the list, so an index stays on its thread; threads
  // appended during a pass are visited in it.
  bool removed = true;
  while (removed && !running_.empty()) {
    removed = false;
    for (size_t i = 0; i < running_.size();) {
      VNThread* thread = running_[i];
      while (thread->isRunnable()) thread->step();
      if (!thread->isEnded()) {
        ++i;
        continue;
      }
      // The exclusive slot is freed as its thread ends, so exclusiveBusy no longer holds back new
      // exclusive starts.
      if (exclusiveThread_ == thread) exclusiveThread_ = nullptr;
      // The index is not advanced after an erase, so the next thread, now at i, is visited next.
      running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(i));
      thread->release();
      removed = true;
    }
  }
}

void VNEngine::housekeeping() { scripting_->collectScriptGarbage(); }

void VNEngine::releaseLater(VNObject* object) { scripting_->releaseLater(object); }

// The event is routed to the display before the queued handlers run.
void VNEngine::handleInput(const InputEvent& event) {
  if (display_) display_->routeEvent(event);
  // Gathered until the tick: a mouse move after a click in the same loop pass must not take back
  // the click's interrupt and its end of skip and auto mode.
  keySelect_ = keySelect_ || event.isKeySelect();
  runQueuedHandlers();
}

// The queue takes over the handler's reference, which runQueuedHandlers or releaseQueuedHandlers
// gives back; null is ignored.
void VNEngine::queueHandler(VNLua* handler) {
  if (handler) queuedHandlers_.push_back(handler);
}

void VNEngine::runQueuedHandlers() {
  // By index: a handler that sends an event to an object queues that object's handler behind
  // itself, and it runs in this same walk.
  for (size_t i = 0; i < queuedHandlers_.size(); ++i) {
    VNLua* handler = queuedHandlers_[i];
    // The slot is nulled before the call, so the walk holds no pointer to the handler once it has
    // been released.
    queuedHandlers_[i] = nullptr;
    handler->callSync();
    handler->release();
  }
  // Cleared only after the walk, because handlers queued during it are run by it.
  queuedHandlers_.clear();
}

void VNEngine::releaseQueuedHandlers() {
  // Handlers queued by a script's own sendKey or sendCommand after the last input never ran.
  std::vector<VNLua*> handlers;
  // The member is emptied before any release runs, so the member queue is already empty during the
  // releases.
  handlers.swap(queuedHandlers_);
  for (VNLua* handler : handlers) handler->release();
}

// ---- modes -------------------------------------------------------------------------------------

bool VNEngine::isSkipping() const {
  // Skipping needs skipLevel_ below SKIP_NONE, and either the held skip key or skip mode.
  return skipLevel_ < SKIP_NONE && ((display_ && display_->isSkipKeyDown()) || skipMode_);
}

// Skip is allowed only while a notifier is registered, and only when the current line has been
// read or skipAllText is set.
bool VNEngine::canSkip() const { return hasNotifier() && (lineRead_ || settings_.skipAllText); }

// Auto mode is refused while skip mode is on.
bool VNEngine::canAuto() const { return hasNotifier() && !skipMode_; }

void VNEngine::setLineRead(bool read) {
  lineRead_ = read;
  // Reaching an unread line ends skip mode, unless skipAllText is set.
  if (!read && !settings_.skipAllText) setSkipMode(false);
}

void VNEngine::setSkipMode(bool on) {
  // The request is filtered through canSkip, so asking for skip when it is not allowed leaves it
  // off; notifiers hear only real changes.
  const bool mode = on && canSkip();
  if (mode == skipMode_) return;
  skipMode_ = mode;
  const std::vector<IModeChangeNotifier*> notifiers = notifiers_;  // one may remove itself
  for (IModeChangeNotifier* notifier : notifiers) notifier->skipModeChanged(mode);
}

void VNEngine::setAutoMode(bool on) {
  // Filtered through canAuto in the same way, so auto mode cannot be turned on while skip mode is
  // on.
  const bool mode = on && canAuto();
  if (mode == autoMode_) return;
  autoMode_ = mode;
  const std::vector<IModeChangeNotifier*> notifiers = notifiers_;
  for (IModeChangeNotifier* notifier : notifiers) notifier->autoModeChanged(mode);
}

// Null and duplicate notifiers are ignored, so each notifier hears a change once.
void VNEngine::addNotifier(IModeChangeNotifier* notifier) {
  if (notifier && std::find(notifiers_.begin(), notifiers_.end(), notifier) == notifiers_.end()) {
    notifiers_.push_back(notifier);
  }
}

// Removes every entry for the notifier; one not registered is left as it is.
void VNEngine::removeNotifier(IModeChangeNotifier* notifier) {
  notifiers_.erase(std::remove(notifiers_.begin(), notifiers_.end(), notifier), notifiers_.end());
}

// ---- display, menu and messages ----------------------------------------------------------------

int VNEngine::getScreenWidth() const { return display_ ? display_->width() : 0; }
// 0 without a display.
int VNEngine::getScreenHeight() const { return display_ ? display_->height() : 0; }

// Every menu call does nothing without a display or without a menu.
void VNEngine::enableMenuItem(unsigned id) {
  if (IVNMenu* menu = display_ ? display_->menu() : nullptr) menu->enableItem(id);
}
void VNEngine::disableMenuItem(unsigned id) {
  if (IVNMenu* menu = display_ ? display_->menu() : nullptr) menu->grayItem(id);
}
void VNEngine::checkMenuItem(unsigned id, bool checked) {
  if (IVNMenu* menu = display_ ? display_->menu() : nullptr) menu->checkItem(id, checked);
}
void VNEngine::redrawMenuBar() {
  if (IVNMenu* menu = display_ ? display_->menu() : nullptr) menu->redrawMenuBar();
}

void VNEngine::printMessageV(const char* format, va_list args) { vnWriteMessageV(format, args); }
// The menu command and frame hooks do nothing in the engine itself.
void VNEngine::onMenuCommand(unsigned) {}
void VNEngine::onFrame() {}

// Passes a printf-style message to printMessageV, which writes it through vnWriteMessageV.
void vnPrintMessage(VNEngine* engine, const char* format, ...) {
  va_list args;
  va_start(args, format);
  engine->printMessageV(format, args);
  va_end(args);
}

// Runs source text at once and returns its result as an int; it returns 0 without a script host,
// for null source, or when the text does not load.
int VNEngine::evalScript(const char* source) {
  if (!scripting_ || !source) return 0;
  auto* thread = new VNLua(scripting_, nullptr);
  int result = 0;
  if (thread->loadString(source)) {
    thread->callSync();
    result = thread->resultInt();
  }
  // Released whether or not the text loaded.
  thread->release();
  return result;
}

// ---- the script interface ----------------------------------------------------------------------

namespace {

// Ids from 30 to 43, 50 to 53 and 61 to 62 are not listed here; kSettingMethods answers them.
enum EngineMethod {
  M_TERMINATE = 0, M_EXIT = 1, M_EXEC = 2, M_FORK = 3, M_SYSTEM = 4, M_EXEC_DIALOG = 5, M_FORK_DIALOG = 6,
  M_STOP_ALL = 7, M_PAUSE_ALL = 8, M_SET_SKIP_LEVEL = 9, M_FIND_FIRST = 10, M_FIND_NEXT = 11, M_IS_EXIST = 12, M_GET_FILE_TIME = 13, M_GET_FILE_SIZE = 14,
  M_EXPAND = 15, M_OPEN_FILE_DIALOG = 16, M_RANDOM = 20, M_GET_CURRENT_TIME = 21, M_EXIST_OR_CREATE_DIR = 17, M_SYSTEM_DIALOG = 18, M_SET_DIALOG = 19,
  M_SET_AUTO_WAIT = 54, M_GET_AUTO_WAIT_ADD = 55, M_GET_AUTO_WAIT_MUL = 56, M_SET_AUTO_WAIT_NV = 57,
  M_GET_AUTO_WAIT_ADD_NV = 58, M_GET_AUTO_WAIT_MUL_NV = 59, M_CAN_SKIP = 70, M_SET_SKIP_MODE = 71,
  M_GET_SKIP_MODE = 72, M_CAN_AUTO = 73, M_SET_AUTO_MODE = 74, M_GET_AUTO_MODE = 75, M_TOGGLE_AUTO = 76,
  M_CAN_DISP = 77, M_GET_DISP_MODE = 78, M_SET_DISP_MODE = 79, M_TOGGLE_DISP = 80, M_TOGGLE_SKIP = 81,
  M_CAN_SAVE = 82, M_CAN_BACK = 83, M_GET_FONT_FACE = 84, M_SET_FONT_FACE = 85,
  M_GET_SYSTEM_VARIABLE = 1000, M_GET_USER_VARIABLE = 1001, M_SET_USER_VARIABLE = 1002,
  M_GET_RESULT_SET = 1003, M_GET_USER_RESULT_SET = 1004, M_GET_BASE_PATH = 1005, M_GET_USER_PATH = 1006,
  M_RECONFIG_ALL = 60, M_CREATE_OBJECT = 2000, M_DEBUG = 2001,
};

// The settings a script reads and writes through a plain set/get pair, with the set's default.
struct SettingMethod {
  // Each row answers both its set id and its get id.
  int setId, getId;
  bool VNUserSettings::*flag;
  int VNUserSettings::*number;
  // Used only by the set, when its argument is missing.
  int def;
};

// setSyncVoiceText with no argument turns the setting on, since its default is 1; the other rows
// default to 0 or false.
const SettingMethod kSettingMethods[] = {
    {30, 31, &VNUserSettings::noEffect, nullptr, 0},
    {32, 33, &VNUserSettings::skipAllText, nullptr, 0},
    {34, 35, &VNUserSettings::fastText, nullptr, 0},
    {36, 37, nullptr, &VNUserSettings::eachEffectFlag, 0},
    {38, 39, &VNUserSettings::skipEffect, nullptr, 0},
    {40, 41, &VNUserSettings::syncVoiceText, nullptr, 1},
    {42, 43, &VNUserSettings::syncVoiceCode, nullptr, 1},
    {50, 51, nullptr, &VNUserSettings::textSpeed, 0},
    {52, 53, nullptr, &VNUserSettings::textMethod, 0},
    {61, 62, &VNUserSettings::noDispMsgWinWithVoice, nullptr, 0},
};

}  // namespace

// Ends with a null name. The setting methods use bare numbers, which must match their rows in
// kSettingMethods.
const MethodEntry VNEngine::kMethodTable[] = {
    {"terminate", M_TERMINATE}, {"exit", M_EXIT}, {"exec", M_EXEC}, {"fork", M_FORK}, {"system", M_SYSTEM},
    {"execDialog", M_EXEC_DIALOG}, {"forkDialog", M_FORK_DIALOG}, {"systemDialog", M_SYSTEM_DIALOG},
    {"setDialog", M_SET_DIALOG}, {"stopToAllThread", M_STOP_ALL}, {"pauseToAllThread", M_PAUSE_ALL},
    {"setSkipLevel", M_SET_SKIP_LEVEL}, {"findFirst", M_FIND_FIRST}, {"findNext", M_FIND_NEXT},
    {"isExist", M_IS_EXIST}, {"getFileTime", M_GET_FILE_TIME}, {"getFileSize", M_GET_FILE_SIZE},
    {"expand", M_EXPAND}, {"openFileDialog", M_OPEN_FILE_DIALOG}, {"existOrCreateDir", M_EXIST_OR_CREATE_DIR},
    {"random", M_RANDOM}, {"getCurrentTime", M_GET_CURRENT_TIME},
    {"setNoEffect", 30}, {"getNoEffect", 31}, {"setSkipAllText", 32}, {"getSkipAllText", 33},
    {"setFastText", 34}, {"getFastText", 35}, {"setEachEffectFlag", 36}, {"getEachEffectFlag", 37},
    {"setSkipEffect", 38}, {"getSkipEffect", 39}, {"setSyncVoiceText", 40}, {"getSyncVoiceText", 41},
    {"setSyncVoiceCode", 42}, {"getSyncVoiceCode", 43}, {"setTextSpeed", 50}, {"getTextSpeed", 51},
    {"setTextMethod", 52}, {"getTextMethod", 53}, {"setAutoWait", M_SET_AUTO_WAIT},
    {"getAutoWaitAdd", M_GET_AUTO_WAIT_ADD}, {"getAutoWaitMul", M_GET_AUTO_WAIT_MUL},
    {"setAutoWaitNoVoice", M_SET_AUTO_WAIT_NV}, {"getAutoWaitAddNoVoice", M_GET_AUTO_WAIT_ADD_NV},
    {"getAutoWaitMulNoVoice", M_GET_AUTO_WAIT_MUL_NV}, {"reconfigAll", M_RECONFIG_ALL}, {"setNoDispWin", 61}, {"getNoDispWin", 62},
    {"canSkip", M_CAN_SKIP}, {"setSkipMode", M_SET_SKIP_MODE}, {"getSkipMode", M_GET_SKIP_MODE},
    {"canAuto", M_CAN_AUTO}, {"setAutoMode", M_SET_AUTO_MODE}, {"getAutoMode", M_GET_AUTO_MODE},
    {"toggleAutoMode", M_TOGGLE_AUTO}, {"canDisp", M_CAN_DISP}, {"getDispMode", M_GET_DISP_MODE},
    {"setDispMode", M_SET_DISP_MODE}, {"toggleDispMode", M_TOGGLE_DISP}, {"toggleSkipMode", M_TOGGLE_SKIP},
    {"canSave", M_CAN_SAVE}, {"canBack", M_CAN_BACK}, {"getFontFace", M_GET_FONT_FACE},
    {"setFontFace", M_SET_FONT_FACE}, {"getSystemVariable", M_GET_SYSTEM_VARIABLE},
    {"getUserVariable", M_GET_USER_VARIABLE}, {"setUserVariable", M_SET_USER_VARIABLE},
    {"getResultSet", M_GET_RESULT_SET}, {"getUserResultSet", M_GET_USER_RESULT_SET},
    {"getBasePath", M_GET_BASE_PATH}, {"getUserPath", M_GET_USER_PATH}, {"createObject", M_CREATE_OBJECT},
    {"debug", M_DEBUG}, {nullptr, 0},
};

const char* VNEngine::typeName() const { return "Engine"; }

// The base object's methods are merged first, then the engine's own.
void VNEngine::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

// Property reads go to the user variables, with the property name in argument 1.
void VNEngine::getProperty(IScriptThread* args) {
  if (const char* name = args->argText(1)) userVars_->getScriptValue(name, args);
}

void VNEngine::setProperty(IScriptThread* args) {
  // The value comes from argument 2, after the property name in argument 1.
  if (const char* name = args->argText(1)) noteUserWrite(userVars_->setScriptValue(name, args, 2));
}

// Returns true when the id belonged to a setting, so invoke looks no further.
bool VNEngine::invokeSetting(IScriptThread* args, int id) {
  for (const SettingMethod& m : kSettingMethods) {
    if (id == m.setId) {
      // A missing argument takes the row's default.
      if (m.flag) settings_.*m.flag = args->argBool(0, m.def != 0);
      if (m.number) settings_.*m.number = args->argInt(0, m.def);
      return true;
    }
    if (id == m.getId) {
      if (m.flag) args->setResultBool(settings_.*m.flag);
      if (m.number) args->setResultInt(settings_.*m.number);
      return true;
    }
  }
  return false;
}

void VNEngine::invoke(IScriptThread* args, int id) {
  // A null args does nothing, and a setting id is answered before the switch.
  if (!args || invokeSetting(args, id)) return;
  // The start methods: name of the script first, its arguments after it.
  auto start = [&](bool replace, bool call, bool exclusive, const char* failure) {
    // replace uses execScript, call uses callScript, and neither uses forkScript; so system, which
    // passes (false, true, false), waits for the script it starts.
    const bool ok = replace ? execScript(args, exclusive)
                            : call ? callScript(args, exclusive) : forkScript(args, exclusive);
    // The failure message gets the script name from argument 0, or "" when it is missing.
    if (!ok) args->printMessage(failure, args->argString(0, ""));
  };
  switch (id) {
    case M_TERMINATE: {
      // The same road as the window's close box: the input listener answers it with confirmExit.
      // PLACEHOLDER: the display's screen goes in the event once the real display owns one.
      QelEvent close{QEL_EVENT_CLOSE, nullptr, 0, 0, 0, 0, 0};
      // The close event is dispatched here rather than calling confirmExit directly.
      qelEventDispatch(&close);
      break;
    }
    case M_EXIT: exit(); break;
    case M_EXEC: start(true, false, false, "単独実行に失敗しました:%s"); break;
    case M_FORK: start(false, false, false, "並列実行に失敗しました:%s"); break;
    case M_SYSTEM: start(false, true, false, "実行に失敗しました:%s"); break;
    case M_EXEC_DIALOG: start(true, false, true, "単独実行に失敗しました:%s"); break;
    case M_FORK_DIALOG: start(false, false, true, "並列実行に失敗しました:%s"); break;
    case M_SYSTEM_DIALOG: start(false, true, true, "実行に失敗しました:%s"); break;
    // A call with no argument turns dialog mode on.
    case M_SET_DIALOG: dialogMode_ = args->argBool(0, true); break;
    // The calling thread is spared and keeps running.
    case M_STOP_ALL: stopAllThreads(args->callerThread()); break;
    case M_PAUSE_ALL: pauseAllThreads(args->callerThread()); break;
    // The level comes from argument 0, or 0 when it is missing.
    case M_SET_SKIP_LEVEL: skipLevel_ = args->argInt(0, 0); break;
    case M_FIND_FIRST: findFirst(args->argText(0), false); break;
    case M_FIND_NEXT: {
      std::string name;
      // When no further name is found, the result is left unset.
      if (findNext(&name)) args->setResultString(name.c_str());
      break;
    }
    // A name outside the game and its user folder is answered as a missing file.
    case M_IS_EXIST: {
      const char* name = args->argText(0);
      bool found = false;
      vnGameRead(this, name, "isExist", [&] { found = qelFileExists(name, QEL_FILE_READ); });
      // The result is false whenever vnGameRead does not run the check.
      args->setResultBool(found);
      break;
    }
    case M_GET_FILE_TIME:
    case M_GET_FILE_SIZE: {
      const char* name = args->argText(0);
      QelStream* stream = nullptr;
      vnGameRead(this, name, id == M_GET_FILE_SIZE ? "getFileSize" : "getFileTime",
                 [&] { stream = qelFileOpen(name, "rb"); });
      // A file that cannot be opened, or a refused name, leaves the result unset.
      if (!stream) break;
      if (id == M_GET_FILE_SIZE) {
        // The stream size is cast to int.
        args->setResultInt(static_cast<int>(stream->ops->size(stream)));
      } else {
        // The format comes from argument 1, "%T" when it is missing.
        args->setResultString(vnFormatTime(args->argString(1, "%T"), stream->ops->mtime(stream)).c_str());
      }
      stream->ops->close(stream);
      break;
    }
    case M_EXPAND: expand(args->argText(0), args->argText(1)); break;
    case M_OPEN_FILE_DIALOG: {
      // The chosen path must fit into 260 bytes, and the buffer starts empty.
      char path[260] = "";
      // Owned by the game window, so that it opens in front of it, in full screen too.
      if (qelFileDialog(display_ ? display_->gameScreen() : nullptr, args->argInt(0, 0), args->argString(1, "ファイル選択ダイアログ"),
                        args->argString(2, "*"), path, sizeof path) == 0) {
        args->setResultString(path);
      }
      break;
    }
    case M_RANDOM: {
      // The MT19937 output scaled into 0..n-1: truncation of output x 2^-32 x n.
      const int n = args->argInt(0, 0);
      const uint32_t r = qelRandomNext(nullptr);
      // r = 2^31 with n = 10 gives 0.5 x 10, which is 5. The largest r gives just under n, so a
      // positive n yields 0 to n-1, and n = 0 always yields 0.
      args->setResultInt(static_cast<int>(static_cast<double>(r) * (1.0 / 4294967296.0) * n));
      break;
    }
    case M_GET_CURRENT_TIME:
      args->setResultString(vnFormatTime(args->argString(0, "%T"), qelClockCalendarSeconds()).c_str());
      break;
    case M_EXIST_OR_CREATE_DIR: {
      std::string path;
      const char* name = args->argText(0);
      // 1 only when a name is given, the write path is allowed and the folder is made or already
      // exists.
      args->setResultInt(name && vnGameWritePath(this, name, "existOrCreateDir", &path) && vnCreateDirectory(path) ? 1 : 0);
      break;
    }
    case M_SET_AUTO_WAIT:
      // Argument 0 is the added wait and argument 1 the multiplier; a missing argument sets 0.
      settings_.autoWaitAdd = args->argInt(0, 0);
      settings_.autoWaitMul = args->argInt(1, 0);
      break;
    case M_GET_AUTO_WAIT_ADD: args->setResultInt(settings_.autoWaitAdd); break;
    case M_GET_AUTO_WAIT_MUL: args->setResultInt(settings_.autoWaitMul); break;
    case M_SET_AUTO_WAIT_NV:
      settings_.autoWaitAddNoVoice = args->argInt(0, 0);
      settings_.autoWaitMulNoVoice = args->argInt(1, 0);
      break;
    case M_GET_AUTO_WAIT_ADD_NV: args->setResultInt(settings_.autoWaitAddNoVoice); break;
    case M_GET_AUTO_WAIT_MUL_NV: args->setResultInt(settings_.autoWaitMulNoVoice); break;
    case M_CAN_SKIP: args->setResultBool(canSkip()); break;
    case M_SET_SKIP_MODE: setSkipMode(args->argBool(0, false)); break;
    case M_GET_SKIP_MODE: args->setResultBool(skipMode_); break;
    case M_CAN_AUTO: args->setResultBool(canAuto()); break;
    case M_SET_AUTO_MODE: setAutoMode(args->argBool(0, false)); break;
    case M_GET_AUTO_MODE: args->setResultBool(autoMode_); break;
    // The toggle still goes through canAuto, so it cannot turn auto mode on while skip mode is on.
    case M_TOGGLE_AUTO: setAutoMode(!autoMode_); break;
    case M_CAN_DISP: args->setResultBool(display_ && display_->canDisp()); break;
    // Reports false while the engine is exiting, even when the windows are hidden.
    case M_GET_DISP_MODE: args->setResultBool(display_ && display_->windowsHidden() && !exiting()); break;
    // The set passes the calling thread, while the toggle passes none.
    case M_SET_DISP_MODE: if (display_) display_->setDispMode(args->callerThread(), args->argBool(0, false)); break;
    case M_TOGGLE_DISP: if (display_) display_->setDispMode(nullptr, !display_->windowsHidden()); break;
    case M_TOGGLE_SKIP: setSkipMode(!skipMode_); break;
    case M_CAN_SAVE: args->setResultBool(canSave_); break;
    case M_CAN_BACK: args->setResultBool(canBack_); break;
    case M_GET_FONT_FACE: args->setResultString(settings_.fontFace.c_str()); break;
    // A missing argument sets an empty font face.
    case M_SET_FONT_FACE: settings_.fontFace = args->argString(0, ""); break;
    case M_GET_SYSTEM_VARIABLE:
      if (const char* name = args->argText(0)) getSystemVariable(name, args);
      break;
    case M_GET_USER_VARIABLE:
      if (const char* name = args->argText(0)) getUserVariable(name, args);
      break;
    case M_SET_USER_VARIABLE:
      if (const char* name = args->argText(0)) setUserVariable(name, args);
      break;
    // The SQL text in argument 0 is prepared on system.db, and the statement becomes the result.
    case M_GET_RESULT_SET: args->setResultStatement(systemDb_->createStatement(args->argText(0))); break;
    case M_GET_USER_RESULT_SET: args->setResultStatement(userDb_->createStatement(args->argText(0))); break;
    case M_GET_BASE_PATH: args->setResultString(basePath_.c_str()); break;
    case M_GET_USER_PATH: args->setResultString(userPath_.c_str()); break;
    case M_RECONFIG_ALL:
      if (scripting_) scripting_->reconfigAll();
      break;
    case M_CREATE_OBJECT:
      // The engine releases the object right after handing it over as the result, and keeps no
      // reference of its own.
      if (VNObject* object = vnCreateObject(this, args->argString(0, ""), args)) {
        args->setResultObject(object);
        object->release();
      }
      break;
    case M_DEBUG: {
      std::string text = "debug:";
      // Arguments are joined with spaces, a missing one as "nodata": ("a", nil) logs "debug:a
      // nodata " and a newline.
      for (int i = 0; i < args->argCount(); ++i) {
        const char* arg = args->argText(i);
        text += arg ? arg : "nodata";
        text += ' ';
      }
      text += '\n';
      qelLogWrite(2, text.c_str());
      break;
    }
    default:
      // Any id the engine does not know goes to the base object.
      VNObject::invoke(args, id);
      break;
  }
}
