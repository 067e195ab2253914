#include "engine/event/VNTimer.h"

#include <climits>
#include <cstdint>

#include "engine/object/IScriptThread.h"
#include "engine/core/VNEngine.h"

const MethodEntry VNTimer::kMethodTable[] = {
    {"setBase", METHOD_SET_BASE},
    {"getDiff", METHOD_GET_DIFF},
    {nullptr, 0},
};

VNTimer::VNTimer(VNEngine* engine, IScriptThread*) : VNObject(engine), base_(now()) {}

const char* VNTimer::typeName() const { return "Timer"; }

int VNTimer::now() const { return engine() ? engine()->clock() : 0; }

void VNTimer::setBase() { base_ = now(); }

int VNTimer::diff() const { return static_cast<int>(static_cast<unsigned>(now()) - static_cast<unsigned>(base_)); }

void VNTimer::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  // The wait ends by its timeout alone: what is left of base + timeout. Counted in 64 bits so a
  // huge timeout from a script cannot overflow; a remainder that no int holds waits without end.
  const int64_t left = static_cast<int64_t>(timeout) - diff();
  if (left <= 0) return;
  VNObject::addWaiter(waiter, left > INT_MAX ? -1 : static_cast<int>(left), interrupt);
}

void VNTimer::invoke(IScriptThread* args, int id) {
  switch (id) {
    case METHOD_SET_BASE:
      setBase();
      break;
    case METHOD_GET_DIFF:
      if (args) args->setResultInt(diff());
      break;
    default:
      VNObject::invoke(args, id);
      break;
  }
}

void VNTimer::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
