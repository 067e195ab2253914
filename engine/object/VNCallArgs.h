// VNCallArgs: the arguments of the engine's own calls on objects by method name (numbers, booleans
// and texts), for layers that must not include the class they call: the Flash window's sound
// track, the settings pages' sound system and display. The result is kept by the base.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "engine/object/IScriptThread.h"
#include "engine/object/VNObject.h"

class VNCallArgs : public IScriptThread {
 public:
  struct Arg {
    int kind;  // ARG_INT, ARG_BOOL or ARG_STRING
    int number;
    std::string text;
  };
  static Arg n(int v) { return {ARG_INT, v, {}}; }
  static Arg b(bool v) { return {ARG_BOOL, v ? 1 : 0, {}}; }
  static Arg t(const char* v) { return {ARG_STRING, 0, v ? v : ""}; }

  explicit VNCallArgs(std::vector<Arg> args = {}) : args_(std::move(args)) {}
  int argCount() override { return static_cast<int>(args_.size()); }
  int argType(int i) override { return valid(i) ? args_[i].kind : ARG_NONE; }
  const char* argText(int i) override { return valid(i) && args_[i].kind == ARG_STRING ? args_[i].text.c_str() : nullptr; }
  int argInt(int i, int def) override { return valid(i) && args_[i].kind != ARG_STRING ? args_[i].number : def; }
  bool argBool(int i, bool def) override { return valid(i) && args_[i].kind != ARG_STRING ? args_[i].number != 0 : def; }
  VNObject* callerThread() override { return nullptr; }

 private:
  bool valid(int i) const { return i >= 0 && i < static_cast<int>(args_.size()); }
  std::vector<Arg> args_;
};

// Calls the named method of object with args; false when there is no object or no such method.
inline bool vnCallMethod(VNObject* object, const char* name, VNCallArgs& args) {
  int id = object ? object->methodIdOf(name) : -1;
  if (id < 0) return false;
  object->invoke(&args, id);
  return true;
}
