// Reads a global of the engine's Lua state as text ("nil" when it is no string or number).
#pragma once
#include <lua.hpp>

#include <string>

#include "engine/core/VNEngine.h"
#include "engine/script/VNLua.h"

inline std::string scriptGlobal(VNEngine& engine, const char* name) {
  lua_State* L = engine.scripting()->lua();
  lua_getglobal(L, name);
  const char* text = lua_tostring(L, -1);
  std::string value = text ? text : "nil";
  lua_pop(L, 1);
  return value;
}
