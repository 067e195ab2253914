// VNThread: a cooperative thread. The engine ticks every running thread once per pass (time, delay,
// waits) and its scheduler calls step() again and again while the thread is neither delayed, waiting
// nor ended. Script threads, talks, the scene player, animations and text threads derive from it.
//
// A thread waits on objects through their addWaiter; each wait has an interrupt level and an optional
// timeout. Stopping a thread wakes the threads waiting on it and takes it off every object it waited
// on, so no waiter list keeps a stopped thread and no wait map keeps a pointer to a dead object.
#pragma once
#include <map>

#include "engine/object/VNObject.h"

enum {
  INTERRUPT_NONE = 0,   // only the object or the timeout ends the wait
  INTERRUPT_SKIP = 1,   // skipping ends it too
  INTERRUPT_CLICK = 2,  // skipping or an interrupting input ends it too
};

struct WaitEntry {
  int interrupt;  // INTERRUPT_*
  int timeout;    // remaining ms; negative = no limit
};

class VNThread : public VNObject {
 public:
  using WaitMap = std::map<VNObject*, WaitEntry>;  // ordered by pointer value

  explicit VNThread(VNEngine* engine);

  const char* typeName() const override;  // "Thread"
  ~VNThread() override;
  void invoke(IScriptThread* args, int id) override;

  virtual void waitFor(VNObject* target, int timeout, int interrupt);
  virtual void wake(VNObject* from);
  // One engine tick; true when some wait was interrupted in it.
  virtual bool tick(bool skipping, bool interrupted, int elapsed);
  virtual void step() = 0;  // one step of the subclass's work
  virtual void start();
  virtual void stop();

  int runTime() const { return runTime_; }
  int delay() const { return delay_; }
  void setDelay(int ms) { delay_ = ms; }
  bool isEnded() const { return ended_; }
  bool isWaiting() const { return !waits_.empty(); }
  // The scheduler steps a thread while this holds.
  bool isRunnable() const { return delay_ <= 0 && !ended_ && waits_.empty(); }
  const WaitMap& waits() const { return waits_; }

  // Ends the wait on target from this side: erases the map entry and takes this thread off target's
  // waiter list, without waking anyone. Nothing when there is no such wait.
  void endWait(VNObject* target);
  // The object's side of removeWaiter: erases the entry for target and nothing else.
  void forgetWait(VNObject* target) { waits_.erase(target); }

  static void mergeMethodTables(VNMethodMap& map);

  enum { METHOD_STOP = 410, METHOD_IS_END = 411 };

 private:
  void endAllWaits();

  static const MethodEntry kMethodTable[];

  int runTime_ = 0;     // ms since the last start
  WaitMap waits_;       // targets by plain pointer; see the note in VNObject.h
  int delay_ = 0;       // ms; not stepped while above 0
  bool ended_ = true;   // until start, and again after stop
};

// A thread with an engine joins the engine's running list on start(). A thread made without an
// engine (the object-model tests) hands itself to this hook instead; it must append the thread once
// and take one reference for its list.
using VNAddRunningThreadHook = void (*)(VNEngine* engine, VNThread* thread);
void vnSetAddRunningThreadHook(VNAddRunningThreadHook hook);
