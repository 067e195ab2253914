// engine/script: the Lua binding: the one Lua state, its libraries, globals and constants
// (VNScriptHost) and script threads as coroutines (VNLua).
//
// The Lua binding. One Lua state per engine (VNScriptHost, the engine's scripting half) runs every
// script; each script thread (VNLua) owns a coroutine of that state and is stepped by the engine's
// scheduler. Scripts reach engine objects through handles whose method names map to the ids of the
// object's type; a method call that leaves the calling thread waiting suspends its coroutine, and the
// next step after the wake-up resumes it with the call's results.
//
// The interpreter is Lua 5.1 standing in for the 5.0 the game scripts were written for: only the
// base (with coroutine), table, string and math libraries are opened, and collectgarbage(number),
// table.setn and require behave as 5.0 scripts expect. math.random draws from the engine rand.
//
// Lua raises errors with longjmp, so no C function of this binding keeps a C++ object with a
// destructor alive across a Lua call that can raise.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/object/IScriptThread.h"
#include "engine/object/VNThread.h"

struct lua_State;
struct LuaHandle;
class VNLua;

// One numeric script constant; a table of them ends with a null name.
struct VNScriptConstant {
  const char* name;
  int value;
};

// Sets each constant of the table as a numeric global.
void vnRegisterScriptConstants(lua_State* L, const VNScriptConstant* table);

// True when source is inline Lua text rather than a script name: it holds ';' or a newline.
bool vnIsScriptText(const char* source);

// The script thread whose coroutine is L; null for the main state and for coroutines a script made
// itself.
VNLua* vnLuaCurrentThread(lua_State* L);

class VNScriptHost {
 public:
  explicit VNScriptHost(VNEngine* engine);
  ~VNScriptHost();  // closes the state and releases what its handles held
  VNScriptHost(const VNScriptHost&) = delete;
  VNScriptHost& operator=(const VNScriptHost&) = delete;

  // Opens the state with its libraries, shims, the global functions and the table "event".
  bool initScripting();
  // The constants of the engine core: event types, keys, event codes, wait modes, interrupt
  // levels, skip levels and file dialog flags. Other subsystems add theirs with
  // vnRegisterScriptConstants.
  void registerScriptConstants();
  void setGlobalObject(const char* name, VNObject* object);
  void setGlobalNumber(const char* name, int value);
  VNObject* getGlobalObject(const char* name);  // null unless the global holds an object handle
  void reconfigAll();                           // reconfig of every object held by a text-keyed global
  void closeScripting();

  // A new thread loaded with source (inline text, global function or script file); null when it
  // does not load.
  VNLua* loadScript(const char* source, IScriptThread* parent);
  // Stores argument 1 (a function or a table) in "event"; its reference, or 0.
  int storeScriptHandler(IScriptThread* args);
  void releaseScriptHandler(int ref);
  void releaseLater(VNObject* object);  // takes over one reference, dropped at the next housekeeping
  void collectScriptGarbage();

  // The engine's exclusive-thread field, so that exec hands the place on to the new thread; the
  // engine passes it at construction. Not owned.
  void setExclusiveSlot(VNObject** slot) { exclusiveSlot_ = slot; }
  VNObject** exclusiveSlot() const { return exclusiveSlot_; }

  lua_State* lua() const { return lua_; }
  VNEngine* engine() const { return engine_; }
  int nextHandlerRef() const { return nextHandlerRef_; }

  // Pushes a new object handle (one reference) onto L; nil for null.
  void pushObjectHandle(lua_State* L, VNObject* object);
  // Pushes a new query handle that owns statement; nil for null.
  void pushStatementHandle(lua_State* L, SqlStatement* statement);

  static VNScriptHost* of(lua_State* L);

  // A script thread that runs this long (ms of the real monotonic clock) without waiting is
  // stopped with a script error; 0 turns the check off.
  void setRunLimit(int ms) { runLimitMs_ = ms; }
  int runLimit() const { return runLimitMs_; }

  // One uninterrupted run of script code: a step of a thread or a synchronous call. Runs nest
  // (a method of one run may call a script synchronously); each has a limit of its own.
  struct Run {
    bool active = false;
    bool over = false;   // the limit was reached; every instruction now raises the error
    bool stopped = false;  // exec ended the synchronous call; every instruction now unwinds it
    uint32_t last = 0;   // ms of the last check
    uint32_t used = 0;   // ms counted against the limit
  };
  Run beginRun();                                // the outer run, to hand back to endRun
  void endRun(const Run& outer, lua_State* co);  // co: the coroutine the run resumed
  // Called from the count hook: true once the running script has used up its limit.
  bool runOverLimit(lua_State* L);
  // Ends the synchronous call running on L (its caller called exec): raises an error that no pcall
  // of the script keeps, since every instruction after it raises it again. Does not return.
  int stopSyncRun(lua_State* L);
  bool runStopped() const { return run_.stopped; }

 private:
  void openLibraries();
  LuaHandle* pushHandle(lua_State* L, int kind);  // a new handle with its metatable, pointer null

  VNEngine* engine_;
  lua_State* lua_ = nullptr;
  std::vector<VNObject*> releaseLater_;
  std::vector<int> handlerRefsToDrop_;
  int nextHandlerRef_ = 1;
  VNObject** exclusiveSlot_ = nullptr;
  int runLimitMs_ = 5000;
  Run run_;
  // Registry references of the shared handle metamethods, so that a handle's own metatable costs
  // no new closures.
  int handleGcRef_ = 0, objectIndexRef_ = 0, objectNewIndexRef_ = 0, queryIndexRef_ = 0;
};

class VNLua : public VNThread, public IScriptThread {
 public:
  VNLua(VNScriptHost* host, IScriptThread* parent);
  ~VNLua() override;

  void step() override;
  void stop() override;

  bool load(const char* source);
  bool loadString(const char* text);
  bool pushGlobalFunction(const char* name);
  bool loadFile(const char* name);  // false without a message when the file does not open
  bool loadEventHandler(int ref, int subKey);

  void pushNil();
  void pushBool(bool value);
  void pushInt(int value);
  void pushString(const char* text);
  void pushObject(VNObject* object);
  void pushArgs(IScriptThread* args, int first);
  // Room on co for count more values; false when the stack would pass Lua's limit. Values pushed
  // past that limit are dropped, and the thread then reports the fault instead of running.
  bool reserveArgs(int count);

  int pushResult();   // the result onto co; the number of values pushed
  void storeResult();  // the value on top of co becomes the result, and is popped
  void callSync();

  // Argument i is the value at stack index i + 1 of co's current call.
  int argCount() override;
  int argType(int index) override;
  VNObject* argObject(int index) override;
  const char* argText(int index) override;
  bool argBool(int index, bool def) override;
  int argInt(int index, int def) override;
  bool pushFunctionArg(int index, lua_State* target) override;
  VNObject* callerThread() override { return this; }

  lua_State* co() const { return co_; }
  VNScriptHost* host() const { return host_; }
  int nargs() const { return nargs_; }
  void addNargs(int count) { nargs_ += count; }
  bool isSync() const { return sync_; }
  // The run-time error that ended the thread; empty while it runs or when it ended otherwise.
  const std::string& error() const { return error_; }
  VNLua* paraParent() const { return paraParent_; }
  void setParaParent(VNLua* parent) { paraParent_ = parent; }
  // Texts made from number arguments live until this is called at the start of the next call.
  void clearArgTexts() { argTexts_.clear(); }

 private:
  // With arguments dropped for want of room: says so, stops the thread and answers true.
  bool refuseDroppedArgs();

  VNScriptHost* host_;
  lua_State* co_ = nullptr;
  int coRef_ = 0;        // the registry reference that keeps co alive
  int nargs_ = 0;
  int droppedArgs_ = 0;  // arguments that found no room on co; the thread does not run then
  std::string error_;
  VNLua* paraParent_ = nullptr;
  bool sync_ = false;
  std::list<std::string> argTexts_;
};

// Ends every child the parent started with para and still waits on, taking the waits away
// without waking the parent again.
void vnStopChildThreads(VNLua* parent);
