/*
 * Exposes one InputEvent to scripts as the "Event" type. kMethodTable maps each script method name
 * to a local id, and invoke answers that id by reading the held event, passing any id it does not
 * know to VNObject. mergeMethodTables merges the base object's table first, then this one, so one
 * map serves both.
 */
#include "engine/event/VNEvent.h"

#include "engine/object/IScriptThread.h"

namespace {

// The ids are local to this file and need only agree between kMethodTable and the switch in
// invoke.
enum EventMethod {
  M_IS_SELECT = 1, M_IS_CANCEL = 2, M_IS_SELECT_RELEASE = 3, M_IS_CANCEL_RELEASE = 4,
  M_GET_KEYSYM = 7, M_GET_POS_X = 8, M_GET_POS_Y = 9, M_GET_BUTTON = 10, M_GET_WHEEL = 11,
  M_GET_COMMAND = 12, M_GET_PARAM = 13, M_GET_VALUE = 14, M_GET_TYPE = 15,
};

}  // namespace

// The null entry ends the table.
const MethodEntry VNEvent::kMethodTable[] = {
    {"isSelect", M_IS_SELECT},   {"isCancel", M_IS_CANCEL},     {"isSelectRelease", M_IS_SELECT_RELEASE},
    {"isCancelRelease", M_IS_CANCEL_RELEASE}, {"getKeysym", M_GET_KEYSYM}, {"getPosX", M_GET_POS_X},
    {"getPosY", M_GET_POS_Y},    {"getButton", M_GET_BUTTON},   {"getWheel", M_GET_WHEEL},
    {"getCommand", M_GET_COMMAND}, {"getParam", M_GET_PARAM},   {"getValue", M_GET_VALUE},
    {"getType", M_GET_TYPE},     {nullptr, 0},
};

VNEvent::VNEvent(VNEngine* engine, IScriptThread*) : VNObject(engine) {}

const char* VNEvent::typeName() const { return "Event"; }

void VNEvent::invoke(IScriptThread* args, int id) {
  // Without a thread there is nowhere to put a result, so the call does nothing.
  if (!args) return;
  const InputEvent& e = event_;
  switch (id) {
    case M_IS_SELECT: args->setResultBool(e.isSelect()); break;
    case M_IS_CANCEL: args->setResultBool(e.isCancel()); break;
    case M_IS_SELECT_RELEASE: args->setResultBool(e.isSelectRelease()); break;
    case M_IS_CANCEL_RELEASE: args->setResultBool(e.isCancelRelease()); break;
    // Keysym and button give 0 unless the type's class bit matches. For a MOUSE_PRESS (515 = 512 +
    // 3, so 515 & 256 is 0) with param 1, getKeysym gives 0 while getParam gives 1.
    case M_GET_KEYSYM: args->setResultInt(e.type & KEY_MASK ? e.param : 0); break;
    case M_GET_POS_X: args->setResultInt(e.x); break;
    case M_GET_POS_Y: args->setResultInt(e.y); break;
    case M_GET_BUTTON: args->setResultInt(e.type & MOUSE_MASK ? e.param : 0); break;
    // getWheel and getValue read the same field.
    case M_GET_WHEEL: args->setResultInt(e.value); break;
    case M_GET_COMMAND: args->setResultString(e.command.c_str()); break;
    case M_GET_PARAM: args->setResultInt(e.param); break;
    case M_GET_VALUE: args->setResultInt(e.value); break;
    case M_GET_TYPE: args->setResultInt(e.type); break;
    // Ids not listed here belong to the base object.
    default: VNObject::invoke(args, id); break;
  }
}

void VNEvent::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
