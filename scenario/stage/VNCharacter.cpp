#include "scenario/stage/VNCharacter.h"

#include "scenario/stage/VNEnvironment.h"

const MethodEntry VNCharacter::kMethodTable[] = {
    {nullptr, 0},
};

// PLACEHOLDER: the character's tables, setters, image composition and change come with the
// characters.
VNCharacter::VNCharacter(VNEngine* engine, VNEnvironment* environment, const char* name, const char* voiceBase)
    : VNTalkObject(engine, environment, environment ? environment->originZ() : 0),
      name_(name ? name : ""),
      prevDepth_(z_) {
  setName(voiceBase);
}

VNCharacter::~VNCharacter() = default;

const char* VNCharacter::typeName() const { return "Character"; }

void VNCharacter::mergeMethodTables(VNMethodMap& map) {
  VNTalkObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNCharacter::addWaiter(VNObject*, int, int) {}
void VNCharacter::invoke(IScriptThread* args, int id) { VNTalkObject::invoke(args, id); }
void VNCharacter::change(IScriptThread*, bool, bool, bool) {}
void VNCharacter::reset() {}
void VNCharacter::cancelPending() { VNTalkObject::cancelPending(); }
void VNCharacter::updatePosition(int, bool) {}
void VNCharacter::hide() {}
void VNCharacter::swap(IScriptThread*) {}
void VNCharacter::applyLevel() {}
VNMessageWindow* VNCharacter::getMessageWindow() {
  VNMessageWindow* own = VNTalkObject::getMessageWindow();
  return own || !environment() ? own : environment()->getMessageWindow();
}
void VNCharacter::showName(IScriptThread*, const char*) {}
void VNCharacter::clearEmotion() {}
