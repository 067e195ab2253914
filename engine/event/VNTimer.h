// VNTimer: a stopwatch on the engine clock (script type "Timer"). Its base is the clock at
// construction or at setBase; wait (t) lasts until the clock reaches base + t, so a time already
// passed, or the default negative timeout, returns at once.
#pragma once
#include "engine/object/VNObject.h"

class VNTimer : public VNObject {
 public:
  VNTimer(VNEngine* engine, IScriptThread* args);  // arguments ignored

  const char* typeName() const override;  // "Timer"
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;
  void invoke(IScriptThread* args, int id) override;

  int base() const { return base_; }
  void setBase();
  int diff() const;  // ms since the base

  static void mergeMethodTables(VNMethodMap& map);

  enum { METHOD_SET_BASE = 0, METHOD_GET_DIFF = 1 };

 private:
  int now() const;

  static const MethodEntry kMethodTable[];

  int base_;
};
