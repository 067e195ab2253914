#include "engine/script/VNLua.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/core/VNGameFiles.h"
#include "engine/db/SqlStatement.h"
#include "platform/app/QelClock.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"
#include "platform/util/QelRandom.h"

// A script's handle of an engine object or a query.
struct LuaHandle {
  int kind;       // HANDLE_*
  void* pointer;  // VNObject* holding one reference, or an owned SqlStatement*; null once finalised
};

namespace {

enum HandleKind { HANDLE_OBJECT = 0, HANDLE_QUERY = 1 };

// Registry keys: their addresses are unique light userdata.
char gHostKey;
char gLoadedKey;

// Every full userdata of the state is a handle except newproxy's, which have no size.
LuaHandle* toHandle(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(LuaHandle)) return nullptr;
  return static_cast<LuaHandle*>(lua_touserdata(L, index));
}

VNObject* toObject(lua_State* L, int index) {
  LuaHandle* handle = toHandle(L, index);
  return handle && handle->kind == HANDLE_OBJECT ? static_cast<VNObject*>(handle->pointer) : nullptr;
}

// Truncation toward zero, saturated to the int range; NaN gives 0.
int truncateNumber(lua_Number value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(value);
}

// The calling script thread, only when L is its own coroutine.
VNLua* callingThread(lua_State* L) {
  VNLua* thread = vnLuaCurrentThread(L);
  return thread && thread->co() == L ? thread : nullptr;
}

// Scripts load as Lua source only. A precompiled chunk is refused: the undumper trusts its input,
// and a damaged chunk can ask for any amount of memory or run bad bytecode.
bool isPrecompiled(const char* text, size_t size) { return size > 0 && text[0] == LUA_SIGNATURE[0]; }

int refusePrecompiled(lua_State* L, const char* chunkName) {
  lua_pushfstring(L, "%s: precompiled chunk refused; scripts are loaded as text only", chunkName);
  return LUA_ERRSYNTAX;
}

// ---- Reading script text ----
//
// Scripts are CP932 text, and many double-byte characters have 0x5C, Lua's backslash, as their
// second byte ("表" is 95 5C, "ソ" 83 5C). Lua's lexer reads bytes, so inside a quoted string it
// would take such a trail byte for the start of an escape and lose it, or the closing quote after
// it. The text is therefore read here the way the text markup reads it, a lead byte with its trail,
// and the trail 0x5C of a character in a quoted string is written as an escaped backslash before
// Lua sees the text. Everything else is followed exactly as Lua's lexer reads it, so that the
// filter and Lua agree on where every string and comment begins and ends: long brackets and
// comments are copied untouched, a backslash that is no trail byte keeps its meaning, and no line
// break is added or removed (error messages keep their lines).

// A byte that can follow a lead byte in a double-byte character.
bool isCp932Trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The level of the long bracket opening at text[i] ('[', some '=', '['), or -1 when there is none.
int longBracketLevel(const char* text, size_t size, size_t i) {
  if (i >= size || text[i] != '[') return -1;
  size_t j = i + 1;
  while (j < size && text[j] == '=') ++j;
  return j < size && text[j] == '[' ? static_cast<int>(j - i - 1) : -1;
}

// The position after the long bracket of that level closing at or after i; size when it never does.
size_t skipLongBracket(const char* text, size_t size, size_t i, int level) {
  for (; i < size; ++i) {
    if (text[i] != ']') continue;
    size_t j = i + 1;
    while (j < size && j - i - 1 < static_cast<size_t>(level) && text[j] == '=') ++j;
    if (j - i - 1 == static_cast<size_t>(level) && j < size && text[j] == ']') return j + 1;
  }
  return size;
}

// The text Lua is to compile for a script's text: out, true, when some trail byte had to be
// escaped; false (out untouched) when the text stands as it is.
bool escapeTrailBackslashes(const char* text, size_t size, std::string& out) {
  size_t copied = 0;  // text before this has been appended to out
  bool changed = false;
  // The character at i is in a quoted string: steps over it, escaping a trail backslash.
  auto stringCharacter = [&](size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (!qelCp932IsLead(lead) || i + 1 >= size || !isCp932Trail(static_cast<unsigned char>(text[i + 1]))) return i + 1;
    if (text[i + 1] == '\\') {
      if (!changed) out.reserve(size + 16);
      changed = true;
      out.append(text + copied, i + 2 - copied);
      out.push_back('\\');
      copied = i + 2;
    }
    return i + 2;
  };
  size_t i = 0;
  while (i < size) {
    const char c = text[i];
    if (c == '-' && i + 1 < size && text[i + 1] == '-') {
      i += 2;
      const int level = longBracketLevel(text, size, i);
      if (level >= 0) {
        i = skipLongBracket(text, size, i + static_cast<size_t>(level) + 2, level);
      } else {
        while (i < size && text[i] != '\n' && text[i] != '\r') ++i;
      }
    } else if (c == '[') {
      const int level = longBracketLevel(text, size, i);
      i = level >= 0 ? skipLongBracket(text, size, i + static_cast<size_t>(level) + 2, level) : i + 1;
    } else if (c == '"' || c == '\'') {
      ++i;
      while (i < size && text[i] != c && text[i] != '\n' && text[i] != '\r') {
        if (text[i] != '\\') {
          i = stringCharacter(i);
          continue;
        }
        // An escape: the backslash and the character after it, a line break as one.
        if (++i >= size) break;
        if (text[i] == '\n' || text[i] == '\r') {
          const char first = text[i++];
          if (i < size && (text[i] == '\n' || text[i] == '\r') && text[i] != first) ++i;
        } else {
          i = stringCharacter(i);
        }
      }
      if (i < size && text[i] == c) ++i;  // an unfinished string is left for Lua to report
    } else {
      ++i;
    }
  }
  if (changed) out.append(text + copied, size - copied);
  return changed;
}

// The status of luaL_loadbuffer, with the message on L when it is not 0. Every script text the
// engine compiles comes through here.
int loadText(lua_State* L, const char* text, size_t size, const char* chunkName) {
  if (isPrecompiled(text, size)) return refusePrecompiled(L, chunkName);
  // lua_load catches its own errors, so the copy is always freed.
  std::string escaped;
  if (escapeTrailBackslashes(text, size, escaped)) return luaL_loadbuffer(L, escaped.data(), escaped.size(), chunkName);
  return luaL_loadbuffer(L, text, size, chunkName);
}

// Reads the script file at path whole through the file layer, finding only files inside the
// game's folders once links are followed: a file of the game folder or of an archive there, never
// one that a link or the search root above the game leads to. A host without an engine reads
// under the module folder. False when nothing is read; a name that leaves the folders is refused
// with a log line first.
bool readScriptFile(lua_State* L, const char* path, const char* what, std::string& text) {
  VNScriptHost* host = VNScriptHost::of(L);
  if (const VNEngine* engine = host ? host->engine() : nullptr) {
    bool read = false;
    return vnGameRead(engine, path, what, [&] { read = qelFileReadWhole(path, text); }) && read;
  }
  if (!qelPathIsContained(path)) {
    qelLogPrintf(2, "%s %s: outside the user and game folders; refused\r\n", what, path);
    return false;
  }
  char folder[QEL_MODULE_DIR_SIZE];
  const QelFileConfinement confined(qelPathGetModuleDir(folder, sizeof folder));
  return qelFileReadWhole(path, text);
}

// Compiles the script file at path onto L; what names the caller for the log. 0 on success, -1
// when the file is not read (missing or refused), else a load status with the message on L.
int loadTextFile(lua_State* L, const char* path, const char* what) {
  bool precompiled = false;
  int status = 0;
  {
    // The text goes before anything that can raise a Lua error; luaL_loadbuffer never does.
    std::string text;
    if (!readScriptFile(L, path, what, text)) return -1;
    precompiled = isPrecompiled(text.data(), text.size());
    if (!precompiled) status = loadText(L, text.data(), text.size(), path);
  }
  return precompiled ? refusePrecompiled(L, path) : status;
}

// Compiles script/<name>.lua onto L, as loadTextFile answers. The name must stay inside the
// script folder.
int loadScriptChunk(lua_State* L, const char* name, const char* what) {
  if (!qelPathIsContained(name)) {
    lua_pushfstring(L, "script name leaves the script folder: %s", name);
    return LUA_ERRFILE;
  }
  const std::string path = std::string("script/") + name + ".lua";
  return loadTextFile(L, path.c_str(), what);
}

// ---- Runaway scripts ----

// The count hook looks at the clock every this many instructions: often enough to stop a loop
// within a millisecond, rarely enough to cost nothing measurable.
constexpr int kCheckEvery = 1000;
// A gap this long between two checks is one call into C that has returned (a file read, a large
// string operation), not the script looping: only the script's own time counts against the limit.
constexpr uint32_t kLongCallMs = 50;

void runawayHook(lua_State* L, lua_Debug*) {
  VNScriptHost* host = VNScriptHost::of(L);
  if (host && host->runStopped()) host->stopSyncRun(L);
  if (host && host->runOverLimit(L)) {
    luaL_error(L, "script ran for %d ms without waiting and was stopped", host->runLimit());
  }
}

// ---- Object handles ----

int handleGc(lua_State* L) {
  LuaHandle* handle = toHandle(L, 1);
  if (!handle || !handle->pointer) return 0;
  if (handle->kind == HANDLE_OBJECT) {
    // Releasing here could run any destructor in the middle of a collection.
    VNScriptHost* host = VNScriptHost::of(L);
    if (host) host->releaseLater(static_cast<VNObject*>(handle->pointer));
  } else {
    delete static_cast<SqlStatement*>(handle->pointer);
  }
  handle->pointer = nullptr;
  return 0;
}

// Upvalues: the handle (keeping its object alive) and the method id.
int callMethod(lua_State* L) {
  VNLua* thread = callingThread(L);
  VNObject* object = toObject(L, lua_upvalueindex(1));
  if (!thread || !object) return 0;
  const int id = static_cast<int>(lua_tonumber(L, lua_upvalueindex(2)));
  thread->clearArgTexts();
  thread->clearResult();
  object->invoke(thread, id);
  const int count = thread->pushResult();
  if (thread->isSync() || (!thread->isEnded() && !thread->isWaiting())) return count;
  return lua_yield(L, count);
}

int objectIndex(lua_State* L) {
  VNObject* object = toObject(L, 1);
  if (!object) return 0;
  const int id = lua_type(L, 2) == LUA_TSTRING ? object->methodIdOf(lua_tostring(L, 2)) : -1;
  if (id >= 0) {
    lua_pushvalue(L, 1);
    lua_pushnumber(L, id);
    lua_pushcclosure(L, callMethod, 2);
    return 1;
  }
  // Not a method: a property read, answered through the calling thread.
  VNLua* thread = callingThread(L);
  if (!thread) {
    lua_pushnil(L);
    return 1;
  }
  thread->clearArgTexts();
  thread->clearResult();
  object->getProperty(thread);
  return thread->pushResult();
}

int objectNewIndex(lua_State* L) {
  VNObject* object = toObject(L, 1);
  VNLua* thread = callingThread(L);
  if (!object || !thread) return 0;
  thread->clearArgTexts();
  object->setProperty(thread);
  return 0;
}

// ---- Query handles ----

enum QueryMethod {
  QUERY_NEXT = 1,
  QUERY_GET,
  QUERY_GET_INT,
  QUERY_GET_BOOLEAN,
  QUERY_BIND,
  QUERY_EXEC,
  QUERY_OPEN,
  QUERY_CLOSE,
  QUERY_RESET,
};

const struct {
  const char* name;
  int method;
} kQueryMethods[] = {
    {"next", QUERY_NEXT}, {"get", QUERY_GET},   {"getInt", QUERY_GET_INT}, {"getBoolean", QUERY_GET_BOOLEAN},
    {"bind", QUERY_BIND}, {"exec", QUERY_EXEC}, {"open", QUERY_OPEN},      {"close", QUERY_CLOSE},
    {"reset", QUERY_RESET},
};

int doNothing(lua_State*) { return 0; }

// The column argument: a number, or a column name.
int queryColumn(lua_State* L, SqlStatement* statement) {
  if (lua_type(L, 1) == LUA_TSTRING) return statement->columnIndex(lua_tostring(L, 1));
  return truncateNumber(lua_tonumber(L, 1));
}

// Upvalues: the handle and the method number.
int callQuery(lua_State* L) {
  LuaHandle* handle = toHandle(L, lua_upvalueindex(1));
  auto* statement = handle && handle->kind == HANDLE_QUERY ? static_cast<SqlStatement*>(handle->pointer) : nullptr;
  if (!statement) return 0;
  const int method = static_cast<int>(lua_tonumber(L, lua_upvalueindex(2)));
  switch (method) {
    case QUERY_NEXT:
      lua_pushboolean(L, statement->next());
      return 1;
    case QUERY_GET:
    case QUERY_GET_INT:
    case QUERY_GET_BOOLEAN: {
      const int column = queryColumn(L, statement);
      if (statement->isNull(column)) {
        lua_pushnil(L);
      } else if (method == QUERY_GET) {
        lua_pushstring(L, statement->getText(column));  // null (no such column) pushes nil
      } else if (method == QUERY_GET_INT) {
        lua_pushnumber(L, statement->getInt(column));
      } else {
        lua_pushboolean(L, statement->getBoolean(column));
      }
      return 1;
    }
    case QUERY_BIND: {
      if (lua_gettop(L) < 1) return 0;
      const int index = truncateNumber(lua_tonumber(L, 2));
      switch (lua_type(L, 1)) {
        case LUA_TBOOLEAN:
          statement->bindBoolean(lua_toboolean(L, 1) != 0, index);
          break;
        case LUA_TNUMBER:
          statement->bindInt(truncateNumber(lua_tonumber(L, 1)), index);
          break;
        case LUA_TSTRING:
          statement->bindTextCopy(lua_tostring(L, 1), index);
          break;
        default:
          statement->bindNull(index);
          break;
      }
      return 0;
    }
    case QUERY_EXEC:
      lua_pushboolean(L, statement->exec() == 0);
      return 1;
    case QUERY_OPEN:
      lua_pushboolean(L, lua_type(L, 1) == LUA_TSTRING && statement->open(lua_tostring(L, 1)));
      return 1;
    case QUERY_CLOSE:
      statement->close();
      return 0;
    case QUERY_RESET:
      statement->reset();
      return 0;
    default:
      return 0;
  }
}

int queryIndex(lua_State* L) {
  const char* name = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : nullptr;
  if (name) {
    for (const auto& entry : kQueryMethods) {
      if (std::strcmp(entry.name, name) != 0) continue;
      lua_pushvalue(L, 1);
      lua_pushnumber(L, entry.method);
      lua_pushcclosure(L, callQuery, 2);
      return 1;
    }
  }
  lua_pushcfunction(L, doNothing);
  return 1;
}

// ---- Global functions ----

bool isLuaFunction(lua_State* L, int index) { return lua_isfunction(L, index) && !lua_iscfunction(L, index); }

// The new thread for fork, delay and exec: a Lua function at index first, or a script name there;
// the values after it become its arguments. Null when first is neither or the script does not load.
VNLua* newThreadFrom(lua_State* L, VNLua* caller, int first) {
  VNScriptHost* host = caller->host();
  VNLua* thread = nullptr;
  if (isLuaFunction(L, first)) {
    thread = new VNLua(host, caller->parent());
    lua_pushvalue(L, first);
    lua_xmove(L, thread->co(), 1);
  } else if (lua_type(L, first) == LUA_TSTRING) {
    thread = host->loadScript(lua_tostring(L, first), caller->parent());
  }
  if (!thread) return nullptr;
  const int top = lua_gettop(L);
  if (!thread->reserveArgs(top - first)) {
    thread->release();
    luaL_error(L, "too many arguments for a new thread (%d)", top - first);
  }
  for (int i = first + 1; i <= top; ++i) {
    lua_pushvalue(L, i);
    lua_xmove(L, thread->co(), 1);
    thread->addNargs(1);
  }
  return thread;
}

// Suspends the caller, except inside a synchronous call, which cannot yield.
int suspend(lua_State* L, VNLua* caller) { return caller->isSync() ? 0 : lua_yield(L, 0); }

int luaPara(lua_State* L) {
  VNLua* caller = callingThread(L);
  if (!caller) return 0;
  const int top = lua_gettop(L);
  for (int i = 1; i <= top; ++i) {
    if (!isLuaFunction(L, i)) continue;
    auto* child = new VNLua(caller->host(), caller);
    lua_pushvalue(L, i);
    lua_xmove(L, child->co(), 1);
    child->setParaParent(caller);
    child->addWaiter(caller, -1, INTERRUPT_NONE);
    child->start();
    child->release();
  }
  if (caller->isWaiting() || caller->isEnded()) return suspend(L, caller);
  return 0;
}

// fork and delay: the function or name at index first; delayMs before the first step.
int startThread(lua_State* L, int first, int delayMs) {
  VNLua* caller = callingThread(L);
  if (!caller || lua_gettop(L) < first) return 0;
  VNLua* thread = newThreadFrom(L, caller, first);
  if (!thread) return 0;
  caller->host()->pushObjectHandle(L, thread);
  if (delayMs) thread->setDelay(delayMs);
  thread->start();
  thread->release();
  return 1;
}

int luaFork(lua_State* L) { return startThread(L, 1, 0); }

int luaDelay(lua_State* L) {
  if (lua_gettop(L) < 2) return 0;
  return startThread(L, 2, truncateNumber(lua_tonumber(L, 1)));
}

int luaExec(lua_State* L) {
  VNLua* caller = callingThread(L);
  if (!caller || lua_gettop(L) < 1) return 0;
  if (VNLua* thread = newThreadFrom(L, caller, 1)) {
    thread->start();
    VNObject** exclusive = caller->host()->exclusiveSlot();
    if (exclusive && *exclusive == caller) *exclusive = thread;
    thread->release();
  }
  caller->stop();
  // The caller never goes on; a synchronous one cannot yield, so its call is unwound.
  if (caller->isSync()) return caller->host()->stopSyncRun(L);
  return lua_yield(L, 0);
}

// ---- Library shims ----

// 5.0 scripts call collectgarbage(limit) to force a collection; 5.1 rejects a number.
int luaCollectGarbage(lua_State* L) {
  if (lua_type(L, 1) == LUA_TNUMBER) {
    lua_gc(L, LUA_GCCOLLECT, 0);
    return 0;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// 5.0's require: a script of the game, run once; its value (or true) is kept and returned.
int luaRequire(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  lua_pushlightuserdata(L, &gLoadedKey);
  lua_rawget(L, LUA_REGISTRYINDEX);  // 2: the loaded table
  lua_pushvalue(L, 1);
  lua_rawget(L, 2);
  if (lua_toboolean(L, -1)) return 1;
  lua_pop(L, 1);
  const int status = loadScriptChunk(L, name, "require");
  if (status < 0) return luaL_error(L, "could not load package `%s'", name);
  if (status != 0) return lua_error(L);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushboolean(L, 1);
  }
  lua_pushvalue(L, 1);
  lua_pushvalue(L, -2);
  lua_rawset(L, 2);
  return 1;
}

// The base library's loaders, text only and through the file layer.
int luaLoadString(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  // Lua names a chunk after its text; a precompiled one would put raw bytes in the message.
  const char* chunkName = luaL_optstring(L, 2, isPrecompiled(text, size) ? "loadstring" : text);
  if (loadText(L, text, size, chunkName) == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int luaLoadFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  const int status = loadTextFile(L, path, "loadfile");
  if (status == 0) return 1;
  if (status < 0) lua_pushfstring(L, "cannot open %s", path);
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int luaDoFile(lua_State* L) {
  const char* path = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  const int status = loadTextFile(L, path, "dofile");
  if (status < 0) return luaL_error(L, "cannot open %s", path);
  if (status != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// Lua's own random rule over the engine rand, whose range is 0..32767.
int luaRandom(lua_State* L) {
  const lua_Number r = static_cast<lua_Number>(qelRand() % kQelRandMax) / static_cast<lua_Number>(kQelRandMax);
  switch (lua_gettop(L)) {
    case 0:
      lua_pushnumber(L, r);
      break;
    case 1: {
      const int upper = luaL_checkint(L, 1);
      luaL_argcheck(L, 1 <= upper, 1, "interval is empty");
      lua_pushnumber(L, std::floor(r * upper) + 1);
      break;
    }
    case 2: {
      const int lower = luaL_checkint(L, 1);
      const int upper = luaL_checkint(L, 2);
      luaL_argcheck(L, lower <= upper, 2, "interval is empty");
      lua_pushnumber(L, std::floor(r * (upper - lower + 1)) + lower);
      break;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
  return 1;
}

int luaRandomSeed(lua_State* L) {
  qelSRand(static_cast<uint32_t>(luaL_checkint(L, 1)));
  return 0;
}

void setTableFunction(lua_State* L, const char* table, const char* name, lua_CFunction function) {
  lua_getglobal(L, table);
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

int cacheFunction(lua_State* L, lua_CFunction function) {
  lua_pushcfunction(L, function);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// ---- Constants of the engine core ----

const VNScriptConstant kEventConstants[] = {
    {"KEY_MASK", 256},        {"KEY_PRESS", 257},      {"KEY_RELEASE", 258},  {"MOUSE_MASK", 512},
    {"MOUSE_MOVE", 513},      {"MOUSE_LEAVE", 514},    {"MOUSE_PRESS", 515},  {"MOUSE_RELEASE", 516},
    {"MOUSE_WHEEL", 517},     {"COMMAND_MASK", 1024},  {"COMMAND", 1025},     {"SYSTEM_MASK", 2048},
    {"SYSTEM_CLOSE", 2049},   {"SYSTEM_MENU", 2050},

    {"MOUSE_NONE", 0},        {"MOUSE_LEFT", 1},       {"MOUSE_RIGHT", 2},

    {"KEY_NONE", 0},          {"KEY_RETURN", 1},       {"KEY_SPACE", 2},      {"KEY_ESCAPE", 3},
    {"KEY_UP", 4},            {"KEY_DOWN", 5},         {"KEY_LEFT", 6},       {"KEY_RIGHT", 7},
    {"KEY_PAGEUP", 8},        {"KEY_PAGEDOWN", 9},     {"KEY_F1", 10},        {"KEY_F2", 11},
    {"KEY_F3", 12},           {"KEY_F4", 13},          {"KEY_F5", 14},        {"KEY_F6", 15},
    {"KEY_F7", 16},           {"KEY_F8", 17},          {"KEY_F9", 18},        {"KEY_F10", 19},
    {"KEY_F11", 20},          {"KEY_F12", 21},         {"KEY_CONTROL", 22},   {"KEY_END", 23},

    {"EVENT_NONE", 0},        {"EVENT_SELECT", 1},     {"EVENT_CANCEL", 2},   {"EVENT_UP", 3},
    {"EVENT_DOWN", 4},        {"EVENT_MOTION", 5},     {"EVENT_PAGEUP", 6},   {"EVENT_PAGEDOWN", 7},
    {"EVENT_LEFT", 8},        {"EVENT_RIGHT", 9},      {"EVENT_WHEEL_UP1", 10}, {"EVENT_WHEEL_UP2", 11},
    {"EVENT_WHEEL_UP3", 12},  {"EVENT_WHEEL_DN1", 13}, {"EVENT_WHEEL_DN2", 14}, {"EVENT_WHEEL_DN3", 15},
    {"EVENT_SOME_KEY", 16},

    {"EVENT_WORK_SELECT", 0}, {"EVENT_WORK_CANCEL", 2}, {"EVENT_WORK_KEYSELECT", 3},
    {"EVENT_WORK_ANYINPUT", 4},

    {"INTERRUPT_NONE", INTERRUPT_NONE}, {"INTERRUPT_SKIP", INTERRUPT_SKIP}, {"INTERRUPT_CLICK", INTERRUPT_CLICK},
    {nullptr, 0},
};

const VNScriptConstant kEngineConstants[] = {
    {"SKIP_ALL", 0},           {"SKIP_CONTROL", 1},         {"SKIP_NONE", 2},
    {"FILEDIALOG_SAVE", 1},    {"FILEDIALOG_CREATE", 2},    {"FILEDIALOG_OVERWRITE", 4},
    {"FILEDIALOG_MUSTEXIST", 8}, {"FILEDIALOG_MULTISEL", 16},
    {nullptr, 0},
};

}  // namespace

void vnRegisterScriptConstants(lua_State* L, const VNScriptConstant* table) {
  for (const VNScriptConstant* row = table; row->name; ++row) {
    lua_pushnumber(L, row->value);
    lua_setglobal(L, row->name);
  }
}

bool vnIsScriptText(const char* source) { return source && std::strpbrk(source, ";\n") != nullptr; }

VNLua* vnLuaCurrentThread(lua_State* L) {
  lua_pushlightuserdata(L, L);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* thread = static_cast<VNLua*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return thread;
}

// ---- VNScriptHost ----

VNScriptHost::Run VNScriptHost::beginRun() {
  Run outer = run_;
  run_ = Run{};
  run_.active = true;
  run_.last = qelMonotonicClockEnv.now();
  return outer;
}

void VNScriptHost::endRun(const Run& outer, lua_State* co) {
  if ((run_.over || run_.stopped) && co && lua_) lua_sethook(co, runawayHook, LUA_MASKCOUNT, kCheckEvery);
  run_ = outer;
}

int VNScriptHost::stopSyncRun(lua_State* L) {
  if (!run_.stopped) {
    run_.stopped = true;
    lua_sethook(L, runawayHook, LUA_MASKCOUNT, 1);
  }
  lua_pushliteral(L, "the script was replaced by exec");
  return lua_error(L);
}

bool VNScriptHost::runOverLimit(lua_State* L) {
  if (!run_.active || runLimitMs_ <= 0) return false;
  if (run_.over) return true;
  const uint32_t now = qelMonotonicClockEnv.now();
  const uint32_t gap = now - run_.last;
  run_.last = now;
  if (gap < kLongCallMs) run_.used += gap;
  if (run_.used < static_cast<uint32_t>(runLimitMs_)) return false;
  run_.over = true;
  // From here every instruction raises the error, so a pcall in a loop cannot swallow it and
  // carry on: the first instruction outside the innermost pcall raises it again.
  lua_sethook(L, runawayHook, LUA_MASKCOUNT, 1);
  return true;
}

VNScriptHost::VNScriptHost(VNEngine* engine) : engine_(engine) {}

VNScriptHost::~VNScriptHost() {
  closeScripting();
  collectScriptGarbage();
}

VNScriptHost* VNScriptHost::of(lua_State* L) {
  lua_pushlightuserdata(L, &gHostKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* host = static_cast<VNScriptHost*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return host;
}

void VNScriptHost::openLibraries() {
  lua_State* L = lua_;
  const lua_CFunction openers[] = {luaopen_base, luaopen_table, luaopen_string, luaopen_math};
  for (lua_CFunction opener : openers) {
    lua_pushcfunction(L, opener);
    lua_pushstring(L, "");
    lua_call(L, 1, 0);
  }
  lua_getglobal(L, "collectgarbage");
  lua_pushcclosure(L, luaCollectGarbage, 1);
  lua_setglobal(L, "collectgarbage");
  setTableFunction(L, "table", "setn", doNothing);
  setTableFunction(L, "math", "random", luaRandom);
  setTableFunction(L, "math", "randomseed", luaRandomSeed);
  lua_pushlightuserdata(L, &gLoadedKey);
  lua_newtable(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
  lua_register(L, "require", luaRequire);
  lua_register(L, "loadstring", luaLoadString);
  // The language the scripts are written for has no base function "load": a game's own
  // script "load" (the menu's load command) must not find one in its place.
  lua_pushnil(L);
  lua_setglobal(L, "load");
  lua_register(L, "loadfile", luaLoadFile);
  lua_register(L, "dofile", luaDoFile);
}

bool VNScriptHost::initScripting() {
  if (lua_) return true;
  lua_ = luaL_newstate();
  if (!lua_) return false;
  lua_State* L = lua_;
  lua_pushlightuserdata(L, &gHostKey);
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_REGISTRYINDEX);
  openLibraries();
  // Every coroutine made later, the scripts' own included, inherits the hook.
  lua_sethook(L, runawayHook, LUA_MASKCOUNT, kCheckEvery);
  lua_register(L, "para", luaPara);
  lua_register(L, "fork", luaFork);
  lua_register(L, "delay", luaDelay);
  lua_register(L, "exec", luaExec);
  lua_newtable(L);
  lua_setglobal(L, "event");
  handleGcRef_ = cacheFunction(L, handleGc);
  objectIndexRef_ = cacheFunction(L, objectIndex);
  objectNewIndexRef_ = cacheFunction(L, objectNewIndex);
  queryIndexRef_ = cacheFunction(L, queryIndex);
  return true;
}

void VNScriptHost::registerScriptConstants() {
  if (!lua_) return;
  vnRegisterScriptConstants(lua_, kEventConstants);
  vnRegisterScriptConstants(lua_, kEngineConstants);
}

void VNScriptHost::closeScripting() {
  if (!lua_) return;
  lua_State* L = lua_;
  lua_ = nullptr;  // threads destroyed by the finalizers must not touch the closing state
  lua_close(L);
}

LuaHandle* VNScriptHost::pushHandle(lua_State* L, int kind) {
  auto* handle = static_cast<LuaHandle*>(lua_newuserdata(L, sizeof(LuaHandle)));
  handle->kind = kind;
  handle->pointer = nullptr;
  // Each handle has a metatable of its own; the functions in it are shared.
  lua_createtable(L, 0, 3);
  lua_rawgeti(L, LUA_REGISTRYINDEX, handleGcRef_);
  lua_setfield(L, -2, "__gc");
  lua_rawgeti(L, LUA_REGISTRYINDEX, kind == HANDLE_OBJECT ? objectIndexRef_ : queryIndexRef_);
  lua_setfield(L, -2, "__index");
  if (kind == HANDLE_OBJECT) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, objectNewIndexRef_);
    lua_setfield(L, -2, "__newindex");
  }
  lua_setmetatable(L, -2);
  return handle;
}

void VNScriptHost::pushObjectHandle(lua_State* L, VNObject* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  LuaHandle* handle = pushHandle(L, HANDLE_OBJECT);
  // Counted only once nothing above can fail any more, so a failure cannot leak a reference.
  object->addRef();
  handle->pointer = object;
}

void VNScriptHost::pushStatementHandle(lua_State* L, SqlStatement* statement) {
  if (!statement) {
    lua_pushnil(L);
    return;
  }
  pushHandle(L, HANDLE_QUERY)->pointer = statement;
}

void VNScriptHost::setGlobalObject(const char* name, VNObject* object) {
  if (!lua_) return;
  pushObjectHandle(lua_, object);
  lua_setglobal(lua_, name);
}

void VNScriptHost::setGlobalNumber(const char* name, int value) {
  if (!lua_) return;
  lua_pushnumber(lua_, value);
  lua_setglobal(lua_, name);
}

VNObject* VNScriptHost::getGlobalObject(const char* name) {
  if (!lua_) return nullptr;
  lua_getglobal(lua_, name);
  VNObject* object = toObject(lua_, -1);
  lua_pop(lua_, 1);
  return object;
}

void VNScriptHost::reconfigAll() {
  if (!lua_) return;
  // Collected first: a reconfig that changes globals would break the walk.
  std::vector<VNObject*> objects;
  lua_State* L = lua_;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      if (VNObject* object = toObject(L, -1)) {
        object->addRef();
        objects.push_back(object);
      }
    }
    lua_pop(L, 1);
  }
  for (VNObject* object : objects) {
    object->reconfig();
    object->release();
  }
}

VNLua* VNScriptHost::loadScript(const char* source, IScriptThread* parent) {
  if (!lua_) return nullptr;
  auto* thread = new VNLua(this, parent);
  if (thread->load(source)) return thread;
  thread->release();
  return nullptr;
}

int VNScriptHost::storeScriptHandler(IScriptThread* args) {
  if (!lua_ || !args) return 0;
  lua_State* L = lua_;
  lua_getglobal(L, "event");
  if (!lua_istable(L, -1) || !args->pushFunctionArg(1, L)) {
    lua_pop(L, 1);
    return 0;
  }
  const int ref = nextHandlerRef_++;
  lua_rawseti(L, -2, ref);
  lua_pop(L, 1);
  return ref;
}

void VNScriptHost::releaseScriptHandler(int ref) { handlerRefsToDrop_.push_back(ref); }

void VNScriptHost::releaseLater(VNObject* object) {
  if (object) releaseLater_.push_back(object);
}

void VNScriptHost::collectScriptGarbage() {
  if (lua_ && !handlerRefsToDrop_.empty()) {
    lua_State* L = lua_;
    lua_getglobal(L, "event");
    if (lua_istable(L, -1)) {
      for (int ref : handlerRefsToDrop_) {
        lua_pushnil(L);
        lua_rawseti(L, -2, ref);
      }
    }
    lua_pop(L, 1);
    handlerRefsToDrop_.clear();
    if (lua_gc(L, LUA_GCCOUNT, 0) > 0) lua_gc(L, LUA_GCCOLLECT, 0);
  }
  handlerRefsToDrop_.clear();
  // A release may queue more (a thread's destructor freeing handles); those wait for the next round.
  std::vector<VNObject*> objects;
  objects.swap(releaseLater_);
  for (VNObject* object : objects) object->release();
}

// ---- VNLua ----

VNLua::VNLua(VNScriptHost* host, IScriptThread* parent)
    : VNThread(host->engine()), IScriptThread(parent), host_(host) {
  lua_State* L = host->lua();
  if (!L) return;
  co_ = lua_newthread(L);
  lua_pushlightuserdata(L, co_);
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_REGISTRYINDEX);
  coRef_ = luaL_ref(L, LUA_REGISTRYINDEX);  // pops the thread
}

VNLua::~VNLua() {
  lua_State* L = host_->lua();
  if (L && co_) {
    lua_settop(co_, 0);
    lua_pushlightuserdata(L, co_);
    lua_pushnil(L);
    lua_rawset(L, LUA_REGISTRYINDEX);
    luaL_unref(L, LUA_REGISTRYINDEX, coRef_);
  }
}

void VNLua::step() {
  // Nothing loaded (or nothing left to run): resuming would start below the stack's base.
  if (!co_ || (lua_status(co_) == 0 && lua_gettop(co_) <= nargs_)) {
    stop();
    return;
  }
  if (refuseDroppedArgs()) return;
  const VNScriptHost::Run outer = host_->beginRun();
  const int status = lua_resume(co_, nargs_);
  host_->endRun(outer, co_);
  if (status != 0 && status != LUA_YIELD) {
    const char* message = lua_tostring(co_, -1);
    error_ = message ? message : "(error object is not a string)";
    printMessage("%s", error_.c_str());
    lua_settop(co_, 0);
    nargs_ = 0;
    clearResult();
    stop();
    return;
  }
  nargs_ = lua_gettop(co_);
  // Suspended inside a method call that left this thread waiting or ended: the next resume hands
  // these values back as the call's results.
  if (status == LUA_YIELD && (isEnded() || isWaiting())) return;
  stop();
  if (nargs_ > 0) {
    storeResult();
  } else {
    clearResult();
  }
  lua_settop(co_, 0);
  nargs_ = 0;
}

void VNLua::stop() {
  // Children of a para of this thread report through it; they cannot outlive it.
  vnStopChildThreads(this);
  // Waking the parent drops the reference its wait held, which may have been its last (a handler
  // or evalScript that called para has returned long ago): it must live until its other children
  // are stopped.
  VNLua* parent = paraParent_;
  paraParent_ = nullptr;
  if (parent) parent->addRef();
  VNThread::stop();
  if (parent) {
    vnStopChildThreads(parent);
    parent->release();
  }
}

void vnStopChildThreads(VNLua* parent) {
  std::vector<VNLua*> children;
  for (const auto& [object, entry] : parent->waits()) {
    auto* child = dynamic_cast<VNLua*>(object);
    if (child && child->paraParent() == parent) {
      child->addRef();
      children.push_back(child);
    }
  }
  for (VNLua* child : children) {
    child->setParaParent(nullptr);
    child->removeWaiter(parent);  // also erases the parent's wait on it
    child->stop();
    child->release();
  }
}

bool VNLua::load(const char* source) {
  if (!source || !co_) return false;
  bool loaded;
  if (vnIsScriptText(source)) {
    loaded = loadString(source);
  } else {
    loaded = pushGlobalFunction(source) || loadFile(source);
  }
  if (loaded) nargs_ = 0;
  return loaded;
}

bool VNLua::loadString(const char* text) {
  if (!co_ || !text) return false;
  if (loadText(co_, text, std::strlen(text), "script") != 0) {
    printMessage("%s", lua_tostring(co_, -1));
    lua_pop(co_, 1);
    return false;
  }
  return true;
}

bool VNLua::pushGlobalFunction(const char* name) {
  if (!co_ || !name) return false;
  lua_getglobal(co_, name);
  if (lua_isfunction(co_, -1)) return true;
  lua_pop(co_, 1);
  return false;
}

bool VNLua::loadFile(const char* name) {
  if (!co_ || !name) return false;
  const int status = loadScriptChunk(co_, name, "script");
  if (status < 0) return false;
  if (status != 0) {
    printMessage("%s", lua_tostring(co_, -1));
    lua_pop(co_, 1);
    return false;
  }
  return true;
}

bool VNLua::loadEventHandler(int ref, int subKey) {
  if (!co_) return false;
  const int base = lua_gettop(co_);
  lua_getglobal(co_, "event");
  if (lua_istable(co_, -1)) {
    lua_rawgeti(co_, -1, ref);
    if (lua_istable(co_, -1)) {
      lua_rawgeti(co_, -1, subKey);
      lua_remove(co_, -2);
    }
    if (lua_isfunction(co_, -1)) {
      lua_remove(co_, -2);
      nargs_ = 0;
      return true;
    }
  }
  lua_settop(co_, base);
  return false;
}

void VNLua::pushNil() {
  if (!reserveArgs(1)) return;
  lua_pushnil(co_);
  ++nargs_;
}

void VNLua::pushBool(bool value) {
  if (!reserveArgs(1)) return;
  lua_pushboolean(co_, value);
  ++nargs_;
}

void VNLua::pushInt(int value) {
  if (!reserveArgs(1)) return;
  lua_pushnumber(co_, value);
  ++nargs_;
}

void VNLua::pushString(const char* text) {
  if (!reserveArgs(1)) return;
  lua_pushstring(co_, text ? text : "");
  ++nargs_;
}

void VNLua::pushObject(VNObject* object) {
  if (!reserveArgs(1)) return;
  host_->pushObjectHandle(co_, object);
  ++nargs_;
}

bool VNLua::reserveArgs(int count) {
  if (!co_) return false;
  // Once one is dropped the rest are too: the thread never runs with a gap in its arguments.
  // Two more for the metatable a handle is built with on top of it.
  if (droppedArgs_ == 0 && (count <= 0 || lua_checkstack(co_, count + 2))) return true;
  droppedArgs_ += std::max(count, 1);
  return false;
}

void VNLua::pushArgs(IScriptThread* args, int first) {
  const int count = args->argCount();
  // One check for the lot, so a call with too many arguments is refused before any is copied.
  if (!reserveArgs(count - first)) return;
  for (int i = first; i < count; ++i) {
    switch (args->argType(i)) {
      case ARG_BOOL:
        pushBool(args->argBool(i, false));
        break;
      case ARG_INT:
        pushInt(args->argInt(i, 0));
        break;
      case ARG_STRING:
        pushString(args->argString(i, ""));
        break;
      case ARG_OBJECT:
        pushObject(args->argObject(i));
        break;
      default:
        pushNil();
        break;
    }
  }
}

int VNLua::pushResult() {
  if (!co_) return 0;
  switch (resultKind()) {
    case RESULT_BOOL:
      lua_pushboolean(co_, resultInt() != 0);
      return 1;
    case RESULT_INT:
      lua_pushnumber(co_, resultInt());
      return 1;
    case RESULT_STRING: {
      const char* text = resultString();
      if (!text) return 0;
      lua_pushstring(co_, text);
      return 1;
    }
    case RESULT_OBJECT: {
      VNObject* object = resultObject();
      if (!object) return 0;
      host_->pushObjectHandle(co_, object);
      return 1;
    }
    case RESULT_STATEMENT: {
      SqlStatement* statement = takeResultStatement();
      if (!statement) return 0;
      host_->pushStatementHandle(co_, statement);
      return 1;
    }
    default:
      lua_pushnil(co_);
      return 1;
  }
}

void VNLua::storeResult() {
  if (!co_ || lua_gettop(co_) == 0) {
    clearResult();
    return;
  }
  switch (lua_type(co_, -1)) {
    case LUA_TBOOLEAN:
      setResultInt(lua_toboolean(co_, -1) ? 1 : 0);
      break;
    case LUA_TNUMBER:
      setResultInt(truncateNumber(lua_tonumber(co_, -1)));
      break;
    case LUA_TSTRING:
      setResultString(lua_tostring(co_, -1));
      break;
    default:
      if (VNObject* object = toObject(co_, -1)) {
        setResultObject(object);
      } else {
        clearResult();
      }
      break;
  }
  lua_pop(co_, 1);
}

bool VNLua::refuseDroppedArgs() {
  if (droppedArgs_ == 0) return false;
  error_ = "too many arguments for a script (" + std::to_string(nargs_ + droppedArgs_) + "); it does not run";
  printMessage("%s", error_.c_str());
  lua_settop(co_, 0);
  nargs_ = 0;
  clearResult();
  stop();
  return true;
}

void VNLua::callSync() {
  if (!co_) return;
  if (refuseDroppedArgs()) return;
  sync_ = true;
  const int count = nargs_;
  nargs_ = 0;
  const VNScriptHost::Run outer = host_->beginRun();
  const int status = lua_pcall(co_, count, 1, 0);
  const bool replaced = host_->runStopped();
  host_->endRun(outer, co_);
  if (status == 0) {
    storeResult();
  } else if (replaced) {
    // exec ended it: no error, and no result, since the rest of the call never ran.
    lua_settop(co_, 0);
    clearResult();
  } else {
    const char* message = lua_tostring(co_, -1);
    printMessage("error:%s", message ? message : "(error object is not a string)");
    lua_pop(co_, 1);
    clearResult();
  }
}

int VNLua::argCount() { return co_ ? lua_gettop(co_) : 0; }

int VNLua::argType(int index) {
  if (!co_ || index < 0 || index >= lua_gettop(co_)) return ARG_NONE;
  switch (lua_type(co_, index + 1)) {
    case LUA_TBOOLEAN:
      return ARG_BOOL;
    case LUA_TNUMBER:
      return ARG_INT;
    case LUA_TSTRING:
      return ARG_STRING;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA:
      return ARG_OBJECT;
    default:
      return ARG_NONE;
  }
}

VNObject* VNLua::argObject(int index) {
  if (!co_ || index < 0 || index >= lua_gettop(co_)) return nullptr;
  return toObject(co_, index + 1);
}

const char* VNLua::argText(int index) {
  if (!co_ || index < 0 || index >= lua_gettop(co_)) return nullptr;
  switch (lua_type(co_, index + 1)) {
    case LUA_TSTRING:
      return lua_tostring(co_, index + 1);
    case LUA_TNUMBER: {
      // lua_tostring would turn the slot itself into a string; the text is made on the side.
      char text[LUAI_MAXNUMBER2STR];
      std::snprintf(text, sizeof text, LUA_NUMBER_FMT, lua_tonumber(co_, index + 1));
      argTexts_.emplace_back(text);
      return argTexts_.back().c_str();
    }
    default:
      return nullptr;
  }
}

bool VNLua::argBool(int index, bool def) {
  if (!co_ || index < 0 || index >= lua_gettop(co_) || lua_isnil(co_, index + 1)) return def;
  return lua_toboolean(co_, index + 1) != 0;
}

int VNLua::argInt(int index, int def) {
  if (!co_ || index < 0 || index >= lua_gettop(co_)) return def;
  switch (lua_type(co_, index + 1)) {
    case LUA_TNIL:
      return def;
    case LUA_TBOOLEAN:
      return lua_toboolean(co_, index + 1) ? 1 : 0;
    default:
      return truncateNumber(lua_tonumber(co_, index + 1));
  }
}

bool VNLua::pushFunctionArg(int index, lua_State* target) {
  if (!co_ || !target || index < 0 || index >= lua_gettop(co_)) return false;
  if (!lua_isfunction(co_, index + 1) && !lua_istable(co_, index + 1)) return false;
  if (!lua_checkstack(target, 1)) return false;
  // A copy: moving it would shift the arguments after it.
  lua_pushvalue(co_, index + 1);
  lua_xmove(co_, target, 1);
  return true;
}
