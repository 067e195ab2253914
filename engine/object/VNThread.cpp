#include "engine/object/VNThread.h"

#include "engine/object/IScriptThread.h"
#include "engine/core/VNEngine.h"

namespace {

VNAddRunningThreadHook gAddRunningThread = nullptr;

}  // namespace

void vnSetAddRunningThreadHook(VNAddRunningThreadHook hook) { gAddRunningThread = hook; }

const MethodEntry VNThread::kMethodTable[] = {
    {"stop", METHOD_STOP},
    {"isEnd", METHOD_IS_END},
    {nullptr, 0},
};

VNThread::VNThread(VNEngine* engine) : VNObject(engine) {}

const char* VNThread::typeName() const { return "Thread"; }

VNThread::~VNThread() { VNThread::stop(); }

void VNThread::invoke(IScriptThread* args, int id) {
  switch (id) {
    case METHOD_STOP:
      stop();
      break;
    case METHOD_IS_END:
      if (args) args->setResultBool(ended_);
      break;
    default:
      VNObject::invoke(args, id);
      break;
  }
}

void VNThread::waitFor(VNObject* target, int timeout, int interrupt) {
  // A second wait on the same object replaces the first.
  waits_.insert_or_assign(target, WaitEntry{interrupt, timeout});
}

void VNThread::wake(VNObject* from) { waits_.erase(from); }

bool VNThread::tick(bool skipping, bool interrupted, int elapsed) {
  if (delay_ > 0) delay_ -= elapsed;
  const int level = skipping ? 0 : interrupted ? 1 : 2;
  // Wraps instead of overflowing: a thread such as the scene player may run for weeks.
  runTime_ = static_cast<int>(static_cast<unsigned>(runTime_) + static_cast<unsigned>(elapsed));

  if (waits_.empty()) return false;

  // Ending a wait calls removeWaiter, which may run anything and, for a thread waiting on itself,
  // drop this thread's last other reference; so the thread is held for the walk, and the walk goes
  // on from the next key instead of a kept iterator.
  KeepAlive alive(this);
  bool anyInterrupted = false;
  for (auto it = waits_.begin(); it != waits_.end();) {
    WaitEntry& entry = it->second;
    const bool interruptedNow = level < entry.interrupt;
    anyInterrupted = anyInterrupted || interruptedNow;
    bool ends = interruptedNow;
    if (entry.timeout >= 0) {
      entry.timeout -= elapsed;
      ends = ends || entry.timeout <= 0;
    }
    if (!ends) {
      ++it;
      continue;
    }
    VNObject* target = it->first;
    endWait(target);
    it = waits_.upper_bound(target);
  }
  return anyInterrupted;
}

void VNThread::start() {
  runTime_ = 0;
  ended_ = false;
  if (engine()) {
    engine()->addRunningThread(this);
  } else if (gAddRunningThread) {
    gAddRunningThread(engine(), this);
  }
}

void VNThread::stop() {
  KeepAlive alive(this);
  ended_ = true;
  wakeWaiters();
  endAllWaits();
}

void VNThread::endWait(VNObject* target) {
  auto it = waits_.find(target);
  if (it == waits_.end()) return;
  waits_.erase(it);
  target->removeWaiter(this);
}

void VNThread::endAllWaits() {
  while (!waits_.empty()) endWait(waits_.begin()->first);
}

void VNThread::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
