// engine/event: input as the engine sees it: the event record and its codes (InputEvent), the
// receiving side with waiters, handlers and accelerator targets (VNEventSystem), and the script
// types "Event" (VNEvent) and "Timer" (VNTimer).
//
// VNEventSystem: an object that receives input. The display routes each event to one of them (the
// grabbing, focused or hit layer) through dispatchEvent, which in a fixed order wakes the threads
// waiting for a matching event, queues the script handler registered for the event's type, key or
// command, lets the object react itself (onEvent) and finally hands what is left to the accelerator
// target. The display, every layer and every widget derive from it; it has no script type of its
// own, its method table is merged into theirs.
//
// Handlers are Lua functions (or tables of functions) kept in the script table "event" under a
// reference; dispatch only queues a handler thread with the engine, which runs it once the display
// has routed the event, so no handler runs inside dispatchEvent.
#pragma once
#include <list>
#include <map>
#include <string>
#include <vector>

#include "engine/event/InputEvent.h"
#include "engine/object/VNObject.h"

class VNEvent;

// A thread waiting on an object for an input event.
class EventWaitInfo : public WaitInfo {
 public:
  enum { MATCH_TYPE = 0, MATCH_WORK = 1 };

  // holder, when set, owns *out and is kept alive (one reference) as long as the wait lasts, so a
  // script that drops its Event while the wait is pending cannot leave out pointing at freed memory.
  EventWaitInfo(VNThread* waiter, int mode, int match, InputEvent* out, VNObject* holder);
  EventWaitInfo(const EventWaitInfo& other);
  EventWaitInfo& operator=(const EventWaitInfo& other) = delete;
  ~EventWaitInfo() override;

  bool matches(const InputEvent& event) const;
  int mode() const { return mode_; }
  int match() const { return match_; }
  InputEvent* out() const { return out_; }

 private:
  int mode_;
  int match_;
  InputEvent* out_;
  VNObject* holder_;
};

class VNEventSystem : public VNObject {
 public:
  explicit VNEventSystem(VNEngine* engine);
  ~VNEventSystem() override;

  void removeWaiter(VNObject* waiter) override;
  void invoke(IScriptThread* args, int id) override;
  bool dispatchEvent(const InputEvent& event) override;
  // The object's own reaction, after waiters and handlers; true when it handled the event.
  virtual bool onEvent(const InputEvent& event);
  // Nothing for a waiter that is not a thread or a timeout of 0. out, when set, receives the
  // matching event; holder (optional) owns out and is kept alive by the wait.
  virtual void addEventWaiter(VNObject* waiter, int mode, int match, InputEvent* out, int timeout,
                              int interrupt, VNObject* holder = nullptr);

  // Wakes every event waiter in registration order and drops them.
  void wakeEventWaiters();
  bool hasEventWaiters() const { return !eventWaiters_.empty(); }

  // A weak target is not counted; when it is an event system it clears this pointer as it goes, so
  // the pointer never outlives it. An object pointing at itself is never counted.
  void setAccele(VNObject* target, bool weak);
  void unsetAccele(VNObject* target);  // null, or the current target, clears it
  VNObject* acceleTarget() const { return acceleTarget_; }
  bool acceleWeak() const { return acceleWeak_; }

  int eventMask() const { return eventMask_; }
  void setEventMask(int mask) { eventMask_ = mask; }
  bool catchAll() const { return catchAll_; }
  void setCatchAll(bool on) { catchAll_ = on; }

  // Drops every key, command and event handler; their references are removed at the next script
  // housekeeping.
  void clearScript();

  static void mergeMethodTables(VNMethodMap& map);

  enum {
    METHOD_SEND_KEY = 300,
    METHOD_SEND_COMMAND = 301,
    METHOD_FLUSH_EVENT = 302,
    METHOD_WAIT_EVENT = 303,
    METHOD_WAIT_EVENT_WORK = 304,
    METHOD_ADD_SCRIPT = 307,
    METHOD_DEL_SCRIPT = 308,
    METHOD_ADD_EVENT_SCRIPT = 309,
    METHOD_DEL_EVENT_SCRIPT = 310,
    METHOD_CLEAR_SCRIPT = 311,
    METHOD_SET_ACCELE = 313,
    METHOD_UNSET_ACCELE = 314,
    METHOD_SET_EVENT_MASK = 315,
    METHOD_SET_CATCH_EVENT = 316,
  };

 private:
  bool wakeMatchingWaiters(const InputEvent& event);
  // Queues the handler stored under ref (sub key for a table of handlers) with the event's
  // arguments; false when it no longer loads.
  bool queueHandler(int ref, int subKey, const InputEvent& event, bool commandArgs);
  bool forwardToAccele(const InputEvent& event);
  void waitEvent(IScriptThread* args, int mode);
  void addScript(IScriptThread* args);
  void delScript(IScriptThread* args);
  void addEventScript(IScriptThread* args);
  void delEventScript(IScriptThread* args);
  void dropHandler(int ref);
  template <class Map>
  void dropHandlerOf(Map& map, const typename Map::key_type& key);
  template <class Map>
  void replaceHandler(Map& map, const typename Map::key_type& key, IScriptThread* args, int maskBit);
  void clearAccele();
  void forgetWeakReferrers();

  static const MethodEntry kMethodTable[];

  bool catchAll_ = false;
  int eventMask_ = COMMAND_MASK;
  VNObject* acceleTarget_ = nullptr;  // counted unless acceleWeak_
  bool acceleWeak_ = true;
  std::map<int, int> keyScripts_;              // key code -> handler reference
  std::map<std::string, int> commandScripts_;  // command name -> handler reference
  std::map<int, int> eventScripts_;            // event type -> handler reference
  std::list<EventWaitInfo> eventWaiters_;      // in registration order
  // A weak target that is an event system, which clears this side when it goes; and the event
  // systems whose weak target is this one.
  VNEventSystem* weakSystem_ = nullptr;
  std::vector<VNEventSystem*> weakReferrers_;
};

// Sends a COMMAND event {param, value, command = name} to object; nothing without a name.
void vnSendCommandEvent(VNObject* object, const char* name, int param, int value);
