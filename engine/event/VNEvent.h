// VNEvent: the script's copy of one input event (script type "Event"). waitEvent hands one back
// and fills it when the awaited event arrives; it stays all zero when the wait ends otherwise.
#pragma once
#include "engine/event/InputEvent.h"
#include "engine/object/VNObject.h"

class VNEvent : public VNObject {
 public:
  VNEvent(VNEngine* engine, IScriptThread* args);  // arguments ignored

  const char* typeName() const override;  // "Event"
  void invoke(IScriptThread* args, int id) override;

  InputEvent& event() { return event_; }

  static void mergeMethodTables(VNMethodMap& map);

 private:
  static const MethodEntry kMethodTable[];

  InputEvent event_;
};
