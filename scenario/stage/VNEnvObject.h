// scenario/stage: the stage of the game. The environment owns every stage object by name; the
// objects are the characters, the stage layers and the environment itself.
//
// VNEnvObject: the base of every stage object. A stage object never draws when a script calls it:
// calls record pending settings, change applies them to the object's screen layers, and the
// environment's update shows the whole changed stage through one screen transition. A skipping
// caller never animates: its change is cancelled (pending times cleared, action dropped), the object
// stays changed and the environment remembers that something was skipped, so that changeAll can
// catch up later without a transition.
#pragma once
#include "engine/object/VNObject.h"

class VNEnvironment;

class VNEnvObject : public VNObject {
 public:
  // environment is not counted: the environment owns its objects (and points to itself).
  VNEnvObject(VNEngine* engine, VNEnvironment* environment);
  ~VNEnvObject() override;

  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  // The stage protocol, in this order after VNObject's operations.
  // Applies the pending settings; update asks the environment to show them through a transition,
  // cancelIfSkipping cancels for a skipping caller, applyLevels has the environment re-apply the
  // depth order. A null caller changes silently (no messages, no sounds or scripts).
  virtual void change(IScriptThread* caller, bool update, bool cancelIfSkipping, bool applyLevels) = 0;
  virtual void reset() {}
  // Makes pending animations instant.
  virtual void cancelPending() {}

  // When a caller is given and it is skipping: the environment and this object are marked changed,
  // the pending animations are made instant, and the answer is true. Both flags are set so that
  // changeAll, which changes only flagged objects, catches every skipped object up.
  bool cancelIfSkipping(IScriptThread* caller);

  VNEnvironment* environment() const { return environment_; }
  // The environment going away clears the link of every object it releases: a script handle may
  // keep an object alive after its environment, and then every operation that needs the
  // environment does nothing.
  void detachEnvironment() { environment_ = nullptr; }
  // How the environment lets go of an object it removes from its map: the object leaves the
  // screen (an env layer hides its screen layer, which a script handle could otherwise keep on
  // the screen for good), forgets the environment and loses the map's reference.
  void dropFromStage();

  bool isChanged() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }

  enum {
    METHOD_RESET = 100,
    METHOD_CHANGE = 101,
    METHOD_UPDATE = 102,
    METHOD_UPDATE_TYPE = 103,
    METHOD_SWAP = 104,
  };

 private:
  static const MethodEntry kMethodTable[];

  VNEnvironment* environment_;  // not counted; null once the environment released this object
  bool changed_ = true;         // to be changed by changeAll (set at creation and by a skipped change)
};
