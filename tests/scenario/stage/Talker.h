// The smallest talking stage object, for tests of what every talking object does: it has nothing
// to show.
#pragma once
#include "scenario/stage/VNTalkObject.h"

class Talker : public VNTalkObject {
 public:
  Talker(VNEngine* engine, VNEnvironment* environment) : VNTalkObject(engine, environment, 0) {}
  void change(IScriptThread*, bool, bool, bool) override {}
  void hide() override {}
  void swap(IScriptThread*) override {}
  void showName(IScriptThread*, const char*) override {}
};
