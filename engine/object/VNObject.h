// engine/object: the object model every script-visible thing is built on: reference-counted
// objects with waiters (VNObject), cooperative threads and their waits (VNThread), the argument
// and result carrier of every call (IScriptThread), and the type registry that creates objects
// by name and maps method names to ids (VNTypeRegistry).
//
// VNObject: every engine object a script can see. It is reference counted (one reference from
// creation, deleted by the last release), keeps the threads waiting on it, and binds its type record
// lazily from typeName().
//
// A wait is recorded on both sides: the target's waiter list holds a counted WaitInfo for the thread,
// and the thread's wait map holds the target by plain pointer. That pointer is safe only because every
// path that ends a wait also removes the other side (wake erases the map entry, removeWaiter drops the
// WaitInfo and the map entry, destruction wakes every waiter). Keep those paths here and in VNThread;
// nothing else may edit one side alone.
#pragma once
#include <list>
#include <iterator>
#include <string_view>

#include "engine/object/VNTypeRegistry.h"

class VNEngine;
class VNThread;
class IScriptThread;
struct InputEvent;

// One counted reference to a thread waiting on an object.
class WaitInfo {
 public:
  explicit WaitInfo(VNThread* waiter);
  WaitInfo(const WaitInfo& other);
  WaitInfo& operator=(const WaitInfo& other);
  virtual ~WaitInfo();

  VNThread* waiter() const { return waiter_; }

 private:
  VNThread* waiter_;  // holds one reference
};

class VNObject {
 public:
  explicit VNObject(VNEngine* engine);

  virtual const char* typeName() const;                               // "Object"
  virtual ~VNObject();                                                // wakes every waiter
  virtual void addWaiter(VNObject* waiter, int timeout, int interrupt);  // timeout ms, <0 no limit
  virtual void removeWaiter(VNObject* waiter);  // every entry and the thread's wait, without waking
  virtual void getProperty(IScriptThread* args);
  virtual void setProperty(IScriptThread* args);
  virtual void invoke(IScriptThread* args, int id);
  virtual void reconfig();
  virtual bool dispatchEvent(const InputEvent& event);

  // Takes one reference; holders (WaitInfo, the running list, script handles, results) call it.
  int addRef() { return ++refCount_; }
  // Drops one reference and deletes the object when it was the last; returns the new count.
  int release();
  int refCount() const { return refCount_; }

  VNEngine* engine() const { return engine_; }

  // Wakes the waiters in registration order and drops them. A waiter may drop the last reference to
  // this object from its wake; a caller that goes on using the object holds a KeepAlive around it.
  void wakeWaiters();
  bool hasWaiters() const { return !waiters_.empty(); }

  void bindRegistType();
  RegistType* registType() { bindRegistType(); return registType_; }
  int methodId(std::string_view name);  // -1 when unknown here or the type is not registered
  int methodIdOf(const char* name);     // the same for a C text; null gives -1

  static void mergeMethodTables(VNMethodMap& map);

  enum { METHOD_WAIT = 400 };

 protected:
  // Moves the entries of one waiter out of a waiter list, the others keeping their order. The
  // caller drops them only when it no longer touches its members: one may hold the last reference
  // to the object itself.
  template <class List>
  static List takeEntriesOf(List& list, const VNObject* waiter) {
    List taken;
    for (auto it = list.begin(); it != list.end();) {
      auto next = std::next(it);
      if (static_cast<const VNObject*>(it->waiter()) == waiter) taken.splice(taken.end(), list, it);
      it = next;
    }
    return taken;
  }

  // Keeps an object alive across calls that may drop its last reference (a waiter releasing it, a
  // self-wait being undone). Does nothing for an object already being destroyed, whose count is 0.
  class KeepAlive {
   public:
    explicit KeepAlive(VNObject* object) : object_(object->refCount_ > 0 ? object : nullptr) {
      if (object_) object_->addRef();
    }
    ~KeepAlive() {
      if (object_) object_->release();
    }
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

   private:
    VNObject* object_;
  };

 private:
  static const MethodEntry kMethodTable[];

  VNEngine* engine_;                    // not owned; the engine object passes itself
  int refCount_ = 1;                    // the creation reference
  std::list<WaitInfo> waiters_;         // in order of registration; a thread may stand twice
  RegistType* registType_ = nullptr;    // bound on first use
};
