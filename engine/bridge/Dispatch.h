// engine/bridge: reference-counted objects that page script calls by name, in the manner of OLE
// automation: names become ids once (getIDsOfNames), calls go by id with their arguments stored
// last first (invoke), and results come back as a Variant. Status codes keep the automation
// values, so a page's script sees the same errors it was written for.
#pragma once
#include <cstdint>
#include <string>

#include "engine/bridge/Variant.h"

using BridgeStatus = int32_t;
constexpr BridgeStatus BRIDGE_OK = 0;
constexpr BridgeStatus BRIDGE_NOT_IMPLEMENTED = static_cast<int32_t>(0x80004001u);
constexpr BridgeStatus BRIDGE_NO_INTERFACE = static_cast<int32_t>(0x80004002u);
constexpr BridgeStatus BRIDGE_POINTER = static_cast<int32_t>(0x80004003u);
constexpr BridgeStatus BRIDGE_UNKNOWN_NAME = static_cast<int32_t>(0x80020006u);

constexpr int32_t kUnknownDispatchId = -1;

// The interfaces a caller may ask an object for.
enum class BridgeInterface { Unknown, Dispatch, Other };

// The arguments of one call, last argument first: argument i of the method is
// args[count - 1 - i].
struct DispatchParams {
  const Variant* args;
  unsigned count;
};

class Dispatch {
 public:
  // Unknown and Dispatch give this object with one more reference; anything else gives
  // BRIDGE_NO_INTERFACE, and a null out BRIDGE_POINTER.
  BridgeStatus queryInterface(BridgeInterface which, Dispatch** out);
  virtual unsigned addRef() = 0;
  virtual unsigned release() = 0;  // deletes the object at 0
  // Every name is looked up; an unknown one gets kUnknownDispatchId and the call reports
  // BRIDGE_UNKNOWN_NAME.
  virtual BridgeStatus getIDsOfNames(const std::u16string* names, unsigned count, int32_t* ids) = 0;
  // result may be null when the caller wants none.
  virtual BridgeStatus invoke(int32_t id, unsigned flags, const DispatchParams& params, Variant* result) = 0;

 protected:
  virtual ~Dispatch() = default;
};

// Argument i of a call, or null past the end.
inline const Variant* dispatchArg(const DispatchParams& params, int i) {
  if (i < 0 || static_cast<unsigned>(i) >= params.count || !params.args) return nullptr;
  return &params.args[params.count - 1 - static_cast<unsigned>(i)];
}
