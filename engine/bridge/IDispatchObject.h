// engine/bridge: an engine object as a Dispatch, with the method names and ids of its script type,
// so a page calls the same methods by the same names as a Lua script. The wrapper is also the
// IScriptThread the object's invoke reads its arguments from and leaves its result in.
//
// Argument kinds follow the value's type (a by-reference value by what it points to): booleans,
// 16- and 32-bit integers and text; an object only when it is an engine object itself, which no
// wrapper of this bridge is. Anything else, a fractional number included, is "no argument" and
// gives the method its default.
#pragma once
#include <map>
#include <string>

#include "engine/bridge/Dispatch.h"
#include "engine/object/IScriptThread.h"

class VNObject;

class IDispatchObject final : public Dispatch, public IScriptThread {
 public:
  // Holds one reference on object and on callerThread (the thread a waiting method makes wait;
  // null for the objects pages reach directly).
  IDispatchObject(VNObject* object, VNObject* callerThread);

  unsigned addRef() override { return ++refCount_; }
  unsigned release() override;
  BridgeStatus getIDsOfNames(const std::u16string* names, unsigned count, int32_t* ids) override;
  BridgeStatus invoke(int32_t id, unsigned flags, const DispatchParams& params, Variant* result) override;

  int argCount() override;
  int argType(int index) override;
  VNObject* argObject(int index) override;
  const char* argText(int index) override;
  bool argBool(int index, bool def) override;
  int argInt(int index, int def) override;
  VNObject* callerThread() override { return caller_; }

  VNObject* object() const { return object_; }

 private:
  ~IDispatchObject() override;
  void fillResult(Variant* result);

  unsigned refCount_ = 1;
  VNObject* object_;                      // one engine reference
  VNObject* caller_;                      // one engine reference, or null
  const DispatchParams* params_ = nullptr;  // the call being served
  std::map<int, std::string> texts_;      // CP932 forms of text arguments, for this call only
};

// The value a script sees of a result: what an IScriptThread holds after a call, as a Variant.
// An object becomes a new IDispatchObject over it with the same caller thread; a statement is
// taken over by a new IDispatchResultSet.
Variant vnBridgeResultOf(IScriptThread& carrier, VNObject* callerThread);
