/*
 * Implements the type registry: method tables are merged into each entry's map, names resolve to
 * ids there, and a single process-wide map holds the entries that vnRegisterAllTypes fills and
 * vnCreateObject uses.
 */
#include "engine/object/VNTypeRegistry.h"

#include "engine/core/VNEngine.h"
#include "engine/event/VNEvent.h"
#include "engine/object/VNObject.h"
#include "engine/object/VNThread.h"
#include "engine/event/VNTimer.h"

// Stops at the row with a null name; insert_or_assign lets a later row replace an earlier one of
// the same name.
void vnMergeMethodTable(VNMethodMap& map, const MethodEntry* table) {
  for (const MethodEntry* row = table; row->name; ++row) map.insert_or_assign(row->name, row->id);
}

int RegistType::methodId(std::string_view name) const {
  auto it = methods_.find(name);
  return it == methods_.end() ? -1 : it->second;
}

VNTypeMap& vnTypeRegistry() {
  static VNTypeMap registry;
  return registry;
}

void vnRegisterType(RegistType* type) {
  if (type) vnTypeRegistry().insert_or_assign(type->typeName(), type);
}

RegistType* vnFindType(std::string_view name) {
  VNTypeMap& registry = vnTypeRegistry();
  auto it = registry.find(name);
  return it == registry.end() ? nullptr : it->second;
}

void vnRegisterAllTypes() {
  // Object, Thread and Engine have no-create entries, so vnCreateObject gives null for them;
  // repeated calls re-insert the same static entries.
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<VNObject>>("Object");
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<VNThread>>("Thread");
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<VNEngine>>("Engine");
  vnRegisterTypeOnce<RegistTypeFactory<VNEvent>>("Event");
  vnRegisterTypeOnce<RegistTypeFactory<VNTimer>>("Timer");
}

VNObject* vnCreateObject(VNEngine* engine, std::string_view typeName, IScriptThread* args) {
  RegistType* type = vnFindType(typeName);
  if (!type) return nullptr;
  VNObject* object = type->create(engine, args);
  // reconfig runs only when create returned an object.
  if (object) object->reconfig();
  return object;
}
