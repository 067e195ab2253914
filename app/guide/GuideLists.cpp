// Prints the generated part of the authors' guide (docs/authoring.md): every script type the
// program registers with its methods and their ids (aliases share an id), the global functions
// and objects the engine gives scripts, and every numeric constant. It registers exactly what the
// program registers and asks a real engine for its Lua globals, so the guide follows the code.
// The engine is made over an empty temporary game folder with its user folders inside it, on the
// headless screen and the null sound device; nothing outside that folder is touched.
#include <lua.hpp>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/VNAppRegistration.h"
#include "engine/core/VNEngine.h"
#include "engine/object/VNTypeRegistry.h"
#include "engine/script/VNLua.h"
#include "platform/app/QelApp.h"
#include "platform/blit/QelBpix.h"
#include "platform/font/QelFont.h"
#include "platform/headless/QelHeadlessScreen.h"
#include "platform/screen/QelScreen.h"
#include "resources/VNResources.h"

namespace {

// Names a plain Lua state with the same libraries already has: those are Lua's, not the engine's.
std::vector<std::string> plainLuaGlobals() {
  std::vector<std::string> names;
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING) names.emplace_back(lua_tostring(L, -2));
    lua_pop(L, 1);
  }
  lua_close(L);
  return names;
}

void printTypes() {
  std::map<std::string, const RegistType*> types;
  for (const auto& [name, type] : vnTypeRegistry()) types[name] = type;
  std::printf("### Script types\n\n");
  std::printf("Made with `engine.createObject(\"TYPE\", arguments...)`; each method is called as "
              "`object.method(arguments...)`. Names on one line are one method (aliases).\n\n");
  std::printf("| type | methods |\n|---|---|\n");
  for (const auto& [name, type] : types) {
    // Methods by id, each id's names in name order, the ids in order.
    std::map<int, std::vector<std::string>> byId;
    for (const auto& [method, id] : type->methods()) byId[id].push_back(method);
    std::string cell;
    for (auto& [id, names] : byId) {
      std::sort(names.begin(), names.end());
      std::string one;
      for (const std::string& n : names) one += (one.empty() ? "" : " = ") + ("`" + n + "`");
      cell += (cell.empty() ? "" : ", ") + one;
    }
    std::printf("| `%s` | %s |\n", name.c_str(), cell.c_str());
  }
  std::printf("\n");
}

void printGlobals(lua_State* L) {
  const std::vector<std::string> plain = plainLuaGlobals();
  std::map<std::string, int> constants;
  std::vector<std::string> functions, objects;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX)) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::string name = lua_tostring(L, -2);
      if (std::find(plain.begin(), plain.end(), name) == plain.end()) {
        switch (lua_type(L, -1)) {
          case LUA_TNUMBER: constants[name] = static_cast<int>(lua_tointeger(L, -1)); break;
          case LUA_TFUNCTION: functions.push_back(name); break;
          case LUA_TTABLE:
          case LUA_TUSERDATA: objects.push_back(name); break;
          default: break;
        }
      }
    }
    lua_pop(L, 1);
  }
  std::sort(functions.begin(), functions.end());
  std::sort(objects.begin(), objects.end());
  std::printf("### Global functions and objects\n\n");
  std::printf("Functions:");
  for (size_t i = 0; i < functions.size(); ++i) std::printf("%s `%s`", i ? "," : "", functions[i].c_str());
  std::printf(".\n\nObjects and tables:");
  for (size_t i = 0; i < objects.size(); ++i) std::printf("%s `%s`", i ? "," : "", objects[i].c_str());
  std::printf(".\n\n");
  // Constants by the prefix before their first underscore, each group in value order.
  std::map<std::string, std::vector<std::pair<int, std::string>>> groups;
  for (const auto& [name, value] : constants) {
    const size_t cut = name.find('_');
    groups[cut == std::string::npos ? name : name.substr(0, cut)].emplace_back(value, name);
  }
  std::printf("### Constants\n\n| group | constants (value) |\n|---|---|\n");
  for (auto& [group, rows] : groups) {
    std::sort(rows.begin(), rows.end());
    std::string cell;
    for (const auto& [value, name] : rows) {
      cell += (cell.empty() ? "" : ", ") + ("`" + name + "` " + std::to_string(value));
    }
    std::printf("| %s | %s |\n", group.c_str(), cell.c_str());
  }
}

}  // namespace

int main() {
  char pattern[] = "/tmp/vnguide.XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string folder = pattern;
  setenv("XDG_DOCUMENTS_DIR", folder.c_str(), 1);
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  qelAppInit(vnResources());
  qelBpixModuleStart();
  qelFontModuleStart();
  vnRegisterProgram();
  qelScreenUseEnv(qelHeadlessScreenEnv);
  int status = 1;
  {
    auto engine = std::make_unique<VNEngine>(folder + "/");
    if (engine->scripting() && engine->scripting()->lua()) {
      printTypes();
      printGlobals(engine->scripting()->lua());
      status = 0;
    } else {
      std::fprintf(stderr, "guide-lists: the engine has no script state\n");
    }
  }
  qelFontModuleStop();
  qelScreenUseEnv(nullptr);
  std::filesystem::remove_all(folder);
  return status;
}
