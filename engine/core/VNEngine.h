// engine/core: the engine object with its folders, databases, settings, modes and tick
// (VNEngine), the names that give each game its own user folder and lock (VNGameNames), its file
// and time script methods (VNEngineFiles), and the interfaces and stand-ins for the display,
// sound and menu it drives (VNEngineServices).
//
// VNEngine: the engine object, script type "Engine". It owns the base and user folders, the two
// databases (system.db for system variables, user.db for settings and user variables), the display
// and the sound system, the running threads and the engine clock, and holds the player settings,
// the skip and auto modes and the key map.
//
// Its tick (update) is the heart of the main loop and keeps one fixed order: clock and flags,
// display, the time of every running thread, sound, the cooperative scheduler, housekeeping,
// quitting, the per-frame hook, the deferred mouse re-send. Nothing runs between two steps of the
// scheduler, so no locks are needed anywhere in the engine.
#pragma once
#include <cstdarg>
#include <map>
#include <string>
#include <vector>

#include "engine/event/InputEvent.h"
#include "engine/object/VNObject.h"

class Database;
class Variable;
struct VNGameNames;
class VNThread;
struct QelDir;

class VNEngineDisplay;
class VNEngineSound;
class IVNMenu;
class VNScriptHost;
class VNLua;

// Told when skip or auto mode changes; scene players register themselves.
class IModeChangeNotifier {
 public:
  virtual void skipModeChanged(bool on) = 0;
  virtual void autoModeChanged(bool on) = 0;

 protected:
  ~IModeChangeNotifier() = default;
};

enum { SKIP_ALL = 0, SKIP_CONTROL = 1, SKIP_NONE = 2 };

// The player settings, kept in user.db under their field names.
struct VNUserSettings {
  bool noEffect = false;
  bool skipAllText = false;
  bool fastText = true;
  int eachEffectFlag = 0xffff;
  bool skipEffect = true;
  bool skipSound = true;
  int textSpeed = 2;
  int autoWaitMul = 0;
  int autoWaitAdd = 0;
  int autoWaitMulNoVoice = 10;
  int autoWaitAddNoVoice = 1100;
  std::string fontFace = "ＭＳ 明朝";
  int textMethod = 1;
  int textTrans = 100;
  bool syncVoiceCode = true;
  bool syncVoiceText = false;
  bool noDispMsgWinWithVoice = false;
};

// Loads a named script as a thread that is not started yet (one creation reference), or null.
using VNScriptLoader = VNThread* (*)(VNEngine* engine, const char* name);
// A test seam: a loader set here replaces the engine's own Lua loading; null restores it.
void vnSetScriptLoader(VNScriptLoader loader);

// Makes the thread of a hosted page or movie from its file's name (extension included), not
// started, with one creation reference; null when it cannot. The presentation layer installs one
// per kind: ".htm" pages and ".swf" Flash movies. Null removes it.
using VNHostedThreadFactory = VNThread* (*)(VNEngine* engine, const char* file);
void vnSetHostedThreadFactory(const char* extension, VNHostedThreadFactory factory);

// A named pop-up browser window as the engine keeps it. The hosted browser makes them.
class VNPopupBrowser {
 public:
  virtual ~VNPopupBrowser() = default;  // destroys the window
  // Marks the window shown, loads the page (a name or a full address) and shows the window.
  virtual void navigate(const char* page) = 0;
  virtual void refresh() = 0;             // loads the page again; clears reload-pending
  virtual bool gone() const = 0;          // the window went away, or it was closed
  virtual bool reloadPending() const = 0;
  // The window's screen rectangle; false while it has none.
  virtual bool screenRect(int* x, int* y, int* width, int* height) const = 0;
  virtual void place(int x, int y, int width, int height) = 0;
};
// Makes a pop-up window (a window of its own when topLevel, else a child of the game window),
// hidden, or null when it cannot. The presentation layer installs it; null removes it.
using VNPopupBrowserFactory = VNPopupBrowser* (*)(VNEngine* engine, bool topLevel);
void vnSetPopupBrowserFactory(VNPopupBrowserFactory factory);
// The pop-up's screen rectangle in the user variables "browser." + name + ".x", ".y", ".w" and
// ".h", in one transaction; nothing while it has none.
void vnSaveBrowserWindowRect(VNEngine* engine, const char* name, VNPopupBrowser* window);
// Places the pop-up at its saved rectangle when one with a positive size was saved, moving an
// edge that lies wholly off the left or top of the screen to 0.
void vnRestoreBrowserWindowRect(VNEngine* engine, const char* name, VNPopupBrowser* window);

// The compiled-in version record: CompanyName and ProductName, the names a game without names of
// its own is filed under (VNGameNames.h). False for any other key.
bool vnGetVersionString(const char* executable, std::string* out, const char* key);
// True when the folder (engine text) was created or already exists as a folder.
bool vnCreateDirectory(const std::string& path);
// The user folder for a userPathType (0 documents, else local application data): the folder named
// after the game's company and product below it, created, ending with '/'; empty when that fails.
std::string vnUserFolder(int userPathType, const VNGameNames& names);
// The local time of a calendar time (seconds since 1970) in a strftime format ("%T" for null),
// cut to 99 bytes.
std::string vnFormatTime(const char* format, int64_t time);

class VNEngine : public VNObject {
 public:
  explicit VNEngine(std::string basePath);
  ~VNEngine() override;
  VNEngine(const VNEngine&) = delete;
  VNEngine& operator=(const VNEngine&) = delete;

  const char* typeName() const override;  // "Engine"
  void getProperty(IScriptThread* args) override;
  void setProperty(IScriptThread* args) override;
  void invoke(IScriptThread* args, int id) override;
  virtual void printMessageV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  virtual void onMenuCommand(unsigned id);
  virtual void onFrame();

  static void mergeMethodTables(VNMethodMap& map);

  // Threads. Each start returns true when something runs, and also when an exclusive start is
  // refused because a dialog mode or an exclusive thread is active.
  bool runScript(const char* name, const char* argument, bool exclusive);
  // Why a script of that name does not load: what loading it says (a syntax error and its line),
  // or that the game has no such script. Empty when it loads; nothing is logged or run.
  std::string whyScriptDoesNotLoad(const char* name);
  // Runs inline Lua text (never a function or file name) at once and answers its result as an
  // int: 0 when it has none or does not load. Conditions of choices and scene branches use it.
  int evalScript(const char* source);
  bool forkScript(IScriptThread* args, bool exclusive);
  bool callScript(IScriptThread* args, bool exclusive);
  // Loads the named script first and, only when it loads, stops every thread and starts it.
  bool execScript(IScriptThread* args, bool exclusive);
  bool runHostedScript(const char* name, bool exclusive, VNObject* waiter);
  void addRunningThread(VNThread* thread);
  void pauseAllThreads(VNObject* except);
  void stopAllThreads(VNObject* except);
  const std::vector<VNThread*>& running() const { return running_; }
  VNObject* exclusiveThread() const { return exclusiveThread_; }
  bool dialogMode() const { return dialogMode_; }
  void setDialogMode(bool on) { dialogMode_ = on; }
  bool exclusiveBusy() const { return dialogMode_ || exclusiveThread_; }
  // Objects whose script handles were collected, released at the next housekeeping.
  void releaseLater(VNObject* object);
  // The Lua state with its globals, handler references and housekeeping.
  VNScriptHost* scripting() const { return scripting_; }
  // Takes over the creation reference of a loaded input handler, which the next handleInput runs
  // once the display has routed its event.
  void queueHandler(VNLua* handler);

  // The tick and input.
  void update(int elapsed);
  void handleInput(const InputEvent& event);
  int clock() const { return clock_; }
  // How many ms after the last tick the next one is due, so that the main loop may sleep until
  // then: the earliest delay or wait timeout of a running thread (timers' waits among them), the
  // display's next frame and the sound system's next service; 0 when the next tick has work at
  // once (a runnable thread, quitting, skipping, input gathered for the tick); -1 when nothing is
  // due before the next input. Handlers queued outside input wait for the next input anyway.
  int msUntilDue() const;

  void exit() { quit_ = true; }
  bool quitRequested() const { return quit_; }
  bool restartRequested() const { return restart_; }
  // The main loop may end: quit is set, nothing runs and no pop-up browser is open.
  bool exiting() const;
  void confirmExit();
  void confirmTitle();

  // Modes.
  bool isSkipping() const;
  void setLineRead(bool read);
  void setSkipMode(bool on);
  void setAutoMode(bool on);
  bool skipMode() const { return skipMode_; }
  bool autoMode() const { return autoMode_; }
  bool lineRead() const { return lineRead_; }
  bool canSkip() const;
  bool canAuto() const;
  int skipLevel() const { return skipLevel_; }
  void setSkipLevel(int level) { skipLevel_ = level; }
  bool canSave() const { return canSave_; }
  bool canBack() const { return canBack_; }
  void setCanSave(bool on) { canSave_ = on; }
  void setCanBack(bool on) { canBack_ = on; }
  // A notifier stands in the list once; remove takes it out before it goes away.
  void addNotifier(IModeChangeNotifier* notifier);
  void removeNotifier(IModeChangeNotifier* notifier);
  bool hasNotifier() const { return !notifiers_.empty(); }

  // Key map: platform virtual key to KEY_* code; 0 for an unmapped key.
  void mapKey(int virtualKey, int code) { keyMap_[virtualKey] = code; }
  int translateKey(int virtualKey) const;

  // Folders and variables.
  const std::string& basePath() const { return basePath_; }
  const std::string& userPath() const { return userPath_; }
  Database* systemDb() const { return systemDb_; }
  Database* userDb() const { return userDb_; }
  void getSystemInt(const char* name, int* out, int def);
  void getSystemString(const char* name, std::string* out, const char* def);
  void getSystemVariable(const char* name, IScriptThread* result);
  void getUserInt(const char* name, int* out, int def);
  void getUserBoolean(const char* name, bool* out, bool def);
  void getUserString(const char* name, std::string* out, const char* def);
  void getUserVariable(const char* name, IScriptThread* result);
  void setUserInt(const char* name, int value);
  void setUserBoolean(const char* name, bool value);
  void setUserString(const char* name, const char* value);
  void setUserVariable(const char* name, IScriptThread* args);  // argument 1 is stored

  VNUserSettings& settings() { return settings_; }
  const VNUserSettings& settings() const { return settings_; }

  VNEngineDisplay* display() const { return display_; }
  VNEngineSound* soundSystem() const { return soundSystem_; }
  int getScreenWidth() const;
  int getScreenHeight() const;
  bool hasPopupBrowsers() const;

  // Named pop-up browser windows. Opening a name that is open refreshes that window and ignores
  // page. The poll (every tick) destroys the windows that went away or were closed, saving their
  // rectangles, and refreshes those with a reload pending; closing destroys them all.
  void openBrowserWindow(const char* name, const char* page, bool topLevel);
  VNPopupBrowser* findBrowserWindow(const char* name) const;
  void pollBrowserWindows();
  void closeBrowserWindows();

  // The window surface's menu; nothing happens without one.
  void enableMenuItem(unsigned id);
  void disableMenuItem(unsigned id);
  void checkMenuItem(unsigned id, bool checked);

  // Script file helpers: a listing of the base or user folder matched against a wildcard pattern,
  // and copying a file of the file layer (perhaps in an archive) out to a native file.
  bool findFirst(const char* pattern, bool inUserFolder);
  bool findNext(std::string* out);
  void expand(const char* file, const char* destination);
  void redrawMenuBar();

 protected:
  bool quit_ = false;
  bool restart_ = false;

 private:
  void openSystemDatabase();
  void openUserDatabase();
  // Tells the player, once per run, that what this run sets will not reach user.db (why: the
  // reason when known, or null).
  void noteUserWrite(bool written, const char* why = nullptr);
  void closeDatabases();
  void fillKeyMap();
  void readSettings();
  void writeSettings();
  void runScheduler();
  void housekeeping();
  void runQueuedHandlers();
  void releaseQueuedHandlers();
  void releaseRunning();
  // The named script's thread gets the text argument, or the arguments of args from index 1 on.
  bool startNamed(const char* name, bool exclusive, VNObject* waiter, const char* argument, IScriptThread* args);
  // The named script, or else its hosted page, loaded with its arguments but not started.
  VNThread* loadNamed(const char* name, const char* argument, IScriptThread* args);
  VNThread* loadHosted(const char* name);
  void startThread(VNThread* thread, bool exclusive, VNObject* waiter);
  bool invokeSetting(IScriptThread* args, int id);

  static const MethodEntry kMethodTable[];

  std::string basePath_;
  std::string userPath_;
  std::vector<VNThread*> running_;        // one reference each, in start order
  VNScriptHost* scripting_ = nullptr;    // owned
  QelDir* findListing_ = nullptr;         // of findFirst/findNext
  std::string findPattern_;
  std::vector<VNLua*> queuedHandlers_;    // one reference each, in dispatch order
  bool dialogMode_ = false;
  VNObject* exclusiveThread_ = nullptr;   // not owned; cleared when it leaves the running list
  VNEngineDisplay* display_ = nullptr;    // one reference
  VNEngineSound* soundSystem_ = nullptr;  // one reference
  std::map<int, int> keyMap_;
  int skipLevel_ = SKIP_ALL;
  bool keySelect_ = false;
  int clock_ = 0;
  VNUserSettings settings_;
  std::vector<IModeChangeNotifier*> notifiers_;
  bool lineRead_ = false, canSave_ = false, canBack_ = false, skipMode_ = false, autoMode_ = false;
  Database* systemDb_ = nullptr;
  Database* userDb_ = nullptr;
  Variable* systemVars_ = nullptr;
  Variable* userVars_ = nullptr;
  bool userWritesLostTold_ = false;
  std::map<std::string, VNPopupBrowser*> popups_;  // owned
};

// The engine's own message: 1024 bytes at most (cut at 1023), then "\r\n", to log level 2.
void vnPrintMessage(VNEngine* engine, const char* format, ...) __attribute__((format(printf, 2, 3)));
