#include "engine/object/VNObject.h"

#include "engine/object/IScriptThread.h"
#include "engine/object/VNThread.h"
#include "platform/log/QelLog.h"

// Every table of every type starts with these two rows through this one.
const MethodEntry VNObject::kMethodTable[] = {
    {"処理待ち", METHOD_WAIT},
    {"wait", METHOD_WAIT},
    {nullptr, 0},
};

WaitInfo::WaitInfo(VNThread* waiter) : waiter_(waiter) { waiter_->addRef(); }

WaitInfo::WaitInfo(const WaitInfo& other) : waiter_(other.waiter_) { waiter_->addRef(); }

WaitInfo& WaitInfo::operator=(const WaitInfo& other) {
  VNThread* old = waiter_;
  waiter_ = other.waiter_;
  waiter_->addRef();
  old->release();
  return *this;
}

WaitInfo::~WaitInfo() { waiter_->release(); }

VNObject::VNObject(VNEngine* engine) : engine_(engine) {}

const char* VNObject::typeName() const { return "Object"; }

VNObject::~VNObject() { wakeWaiters(); }

int VNObject::release() {
  int count = --refCount_;
  if (count == 0) {
    delete this;
  } else if (count < 0) {
    // Typically a holder dropping its reference while the object is already being destroyed.
    qelLogWrite(2, "warn invalid release\r\n");
  }
  return count;
}

void VNObject::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  // A zero timeout never waits. Only threads can be woken, so anything else cannot wait either.
  VNThread* thread = dynamic_cast<VNThread*>(waiter);
  if (!thread || timeout == 0) return;
  thread->waitFor(this, timeout, interrupt);
  waiters_.emplace_back(thread);
}

void VNObject::removeWaiter(VNObject* waiter) {
  // The thread's side goes too: a wait map entry left behind would point at this object after it is
  // gone, since nothing would wake the thread any more.
  if (auto* thread = dynamic_cast<VNThread*>(waiter)) thread->forgetWait(this);
  // The entries are moved out first and released last: one of them may hold the last reference to
  // this very object (a thread waiting on itself), so nothing here may touch a member after that.
  std::list<WaitInfo> removed = takeEntriesOf(waiters_, waiter);
}

void VNObject::wakeWaiters() {
  KeepAlive alive(this);
  while (!waiters_.empty()) {
    // Unlinked before the call, so a waiter that edits this list from wake() cannot free the entry
    // in use; the entry's reference keeps the waiter alive until wake() has returned.
    std::list<WaitInfo> first;
    first.splice(first.begin(), waiters_, waiters_.begin());
    first.front().waiter()->wake(this);
  }
}

void VNObject::getProperty(IScriptThread*) {}

void VNObject::setProperty(IScriptThread*) {}

void VNObject::invoke(IScriptThread* args, int id) {
  if (id == METHOD_WAIT && args) addWaiter(args->callerThread(), args->argInt(0, -1), args->argInt(1, 0));
}

void VNObject::reconfig() {}

bool VNObject::dispatchEvent(const InputEvent&) { return false; }

void VNObject::bindRegistType() {
  if (!registType_) registType_ = vnFindType(typeName());
}

int VNObject::methodId(std::string_view name) {
  RegistType* type = registType();
  return type ? type->methodId(name) : -1;
}

int VNObject::methodIdOf(const char* name) { return name ? methodId(name) : -1; }

void VNObject::mergeMethodTables(VNMethodMap& map) { vnMergeMethodTable(map, kMethodTable); }
