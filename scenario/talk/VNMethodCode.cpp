/*
 * Runs a parsed method-code blob one item per step. Each item selects a target object by name,
 * calls a method on the current target, or ends the target. Targets are looked up first in the
 * scene's environment and then among the script host's globals. While a call runs, current_ points
 * at its item, so the argument accessors answer from that item's literal arguments. Texts built
 * for those answers live in texts_ until the call returns.
 */
#include "scenario/talk/VNMethodCode.h"

#include <cstdlib>

#include "engine/core/VNEngine.h"
#include "engine/script/VNLua.h"
#include "presentation/widget/VNMessageWindow.h"
#include "scenario/stage/VNEnvironment.h"
#include "scenario/stage/VNTalkObject.h"

namespace {

// A borrowed object as a counted reference.
CountedRef<VNObject> counted(VNObject* object) {
  // adopt takes the pointer without adding a reference, so the addRef first gives the counted ref
  // its own reference and leaves the caller's borrowed one alone; null gives an empty ref.
  if (object) object->addRef();
  return CountedRef<VNObject>::adopt(object);
}

VNObject* globalObject(VNEngine* engine, const char* name) {
  VNScriptHost* host = engine ? engine->scripting() : nullptr;
  return host ? host->getGlobalObject(name) : nullptr;
}

}  // namespace

VNMethodCode::VNMethodCode(CScene* scene, const void* code, int length, IScriptThread* parent)
    : VNThread(scene ? scene->engine() : nullptr), IScriptThread(parent), scene_(scene) {
  // Messages go through this thread to its parent, which names the scene and line.
  vnParseMethodCode(code, length, scene ? scene->groupAtoms() : MethodCodeGroupAtoms{}, &items_, this);
}

// ---- running -----------------------------------------------------------------------------------

void VNMethodCode::step() {
  // Past the last item the thread stops, so a blob with no items stops on its first step.
  if (next_ >= items_.size()) {
    stop();
    return;
  }
  KeepAlive alive(this);  // a called method may stop the line that holds this thread
  const MethodCodeItem& item = items_[next_++];
  VNEnvironment* env = scene_ ? scene_->environment() : nullptr;
  // The swap comes before the item runs, whatever kind the item is.
  if ((item.flags & MC_SWAP_FIRST) && env) env->swap(this);
  if (item.flags & MC_CALL) {
    call(item);
  } else if (item.flags & MC_SELECT) {
    selectTarget(item);
  } else {
    endTarget(item);
  }
}

void VNMethodCode::call(const MethodCodeItem& item) {
  VNObject* target = target_.get();
  if (!target) return;
  int id = MC_METHOD_BY_NAME;
  // An atom of -1 invokes MC_METHOD_BY_NAME; otherwise the atom's name is looked up on the target,
  // and an unknown name is reported and the call skipped.
  if (item.atom != -1) {
    std::string name;
    if (scene_) scene_->getAtomName(&name, item.atom);
    id = target->methodId(name);
    if (id < 0) {
      printMessage("不明なメソッド:%s", name.c_str());
      return;
    }
  }
  // Holds the target through invoke, whatever happens to target_ while the method runs.
  KeepAlive keep(target);
  current_ = &item;
  // Clearing before and after keeps each call's argText answers to that call; pointers from
  // argText are invalid once call returns.
  texts_.clear();
  target->invoke(this, id);
  current_ = nullptr;
  texts_.clear();
  clearResult();  // the result of a method-code call has no reader
}

void VNMethodCode::selectTarget(const MethodCodeItem& item) {
  std::string name;
  if (scene_) scene_->getAtomName(&name, item.atom);
  VNEnvironment* env = scene_ ? scene_->environment() : nullptr;
  VNObject* found = nullptr;
  // An empty name selects the environment itself.
  if (name.empty()) {
    found = env;
  } else {
    if (env) found = env->getObject(name.c_str(), this);
    if (!found) found = globalObject(engine(), name.c_str());
  }
  if (!found) {
    printMessage("指定されたオブジェクト %s は存在しません", name.c_str());
    // A failed select leaves no target, so later calls do nothing until a select succeeds.
    target_ = CountedRef<VNObject>();
    return;
  }
  target_ = counted(found);
  if (item.flags & MC_HIDE_WINDOW) {
    // The talking object's own hide marks the stage changed, so the update runs its transition.
    auto* talk = dynamic_cast<VNTalkObject*>(found);
    if (talk && talk->textHide() && env) env->updateType(this, 7);
  }
}

void VNMethodCode::endTarget(const MethodCodeItem& item) {
  // The target is taken out and target_ emptied first, so the change below runs on an object this
  // thread no longer selects.
  CountedRef<VNObject> target = std::move(target_);
  target_ = CountedRef<VNObject>();
  if (!(item.flags & MC_CHANGE)) return;
  if (auto* object = dynamic_cast<VNEnvObject*>(target.get())) {
    object->change(this, (item.flags & MC_CHANGE_UPDATE) != 0, true, true);
  }
}

// ---- arguments ---------------------------------------------------------------------------------

const MethodCodeArg* VNMethodCode::arg(int index) const {
  // Outside a call, or for an index out of range, there is no argument.
  if (!current_ || index < 0 || index >= static_cast<int>(current_->args.size())) return nullptr;
  return &current_->args[static_cast<size_t>(index)];
}

int VNMethodCode::argCount() { return current_ ? static_cast<int>(current_->args.size()) : 0; }

int VNMethodCode::argType(int index) {
  const MethodCodeArg* a = arg(index);
  return a ? a->type : ARG_NONE;
}

VNObject* VNMethodCode::argObject(int index) {
  const MethodCodeArg* a = arg(index);
  if (!a || a->type != ARG_OBJECT || !scene_) return nullptr;
  std::string name;
  scene_->getAtomName(&name, a->value);
  // Unlike selectTarget, only global objects are searched, not the environment.
  return globalObject(engine(), name.c_str());
}

const char* VNMethodCode::argText(int index) {
  const MethodCodeArg* a = arg(index);
  if (!a) return nullptr;
  switch (a->type) {
    case ARG_BOOL:
      return a->value ? "true" : "false";
    case ARG_INT:
      // A deque keeps earlier strings in place as more are pushed, so earlier returned pointers
      // stay valid; an int 42 answers "42".
      texts_.push_back(std::to_string(a->value));
      return texts_.back().c_str();
    case ARG_STRING:
      return a->text.c_str();
    case ARG_OBJECT:
      texts_.emplace_back();
      if (scene_) scene_->getAtomName(&texts_.back(), a->value);
      return texts_.back().c_str();
    default:
      return nullptr;
  }
}

bool VNMethodCode::argBool(int index, bool def) {
  const MethodCodeArg* a = arg(index);
  if (!a) return def;
  switch (a->type) {
    case ARG_BOOL:
    case ARG_INT:
      return a->value != 0;
    case ARG_STRING:
      // Any non-empty text is true, even "0".
      return !a->text.empty();
    case ARG_OBJECT:
      return false;
    default:
      return def;
  }
}

int VNMethodCode::argInt(int index, int def) {
  const MethodCodeArg* a = arg(index);
  if (!a) return def;
  switch (a->type) {
    case ARG_BOOL:
    case ARG_INT:
      return a->value;
    case ARG_STRING:
      // atoi reads a leading number: "12abc" gives 12, "abc" gives 0.
      return std::atoi(a->text.c_str());
    case ARG_OBJECT:
      return 0;
    default:
      return def;
  }
}
