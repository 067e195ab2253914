/*
 * Routes input events to a scripted object and keeps that object's waiting threads, script
 * handlers and accelerator target. dispatchEvent tries, in order, threads waiting for a matching
 * event, then a handler stored by event type, by released key code or by command name, then
 * onEvent, and last the accelerator target, stopping at the first that takes the event. Handlers
 * are script references kept in three maps, and each one runs as a new VNLua thread queued on the
 * engine. An accelerator target is held either strongly (referenced) or weakly, and a weak target
 * that is itself an event system records its referrers so its destructor can cut their links.
 */
#include "engine/event/VNEventSystem.h"

#include <algorithm>

#include "engine/object/IScriptThread.h"
#include "engine/core/VNEngine.h"
#include "engine/event/VNEvent.h"
#include "engine/script/VNLua.h"
#include "engine/object/VNThread.h"

namespace {

// The hops of the events being handed from an object to its accelerator target, innermost last.
// The same event coming back to an object already on its way is a loop of targets.
struct AcceleHop {
  // Compared by address only, never dereferenced.
  const VNObject* object;
  const InputEvent* event;
};
// A hop is pushed and popped around each forward, so the list holds only the chain of forwards now
// on the call stack.
std::vector<AcceleHop> gAcceleHops;

// The event travels by reference, so its address stays the same along the chain. When A forwards
// to B and B forwards to A, B's forward finds the hop {A, &event} and stops.
bool onAcceleWay(const VNObject* object, const InputEvent* event) {
  return std::any_of(gAcceleHops.begin(), gAcceleHops.end(),
                     [&](const AcceleHop& hop) { return hop.object == object && hop.event == event; });
}

// A null engine gives a null host, which every caller treats as no scripting.
VNScriptHost* scriptHost(VNEngine* engine) { return engine ? engine->scripting() : nullptr; }

}  // namespace

// ---- EventWaitInfo -----------------------------------------------------------------------------

EventWaitInfo::EventWaitInfo(VNThread* waiter, int mode, int match, InputEvent* out, VNObject* holder)
    : WaitInfo(waiter), mode_(mode), match_(match), out_(out), holder_(holder) {
  // The entry holds a reference on holder, the VNEvent that owns the InputEvent out_ points into,
  // so out_ stays valid as long as the entry exists.
  if (holder_) holder_->addRef();
}

EventWaitInfo::EventWaitInfo(const EventWaitInfo& other)
    : WaitInfo(other), mode_(other.mode_), match_(other.match_), out_(other.out_), holder_(other.holder_) {
  // A copy takes its own reference, which the destructor balances.
  if (holder_) holder_->addRef();
}

EventWaitInfo::~EventWaitInfo() {
  if (holder_) holder_->release();
}

bool EventWaitInfo::matches(const InputEvent& event) const {
  // Match 257 (KEY_PRESS) has low byte 1, so only KEY_PRESS matches. Match 768 (KEY_MASK |
  // MOUSE_MASK) has low byte 0, so any key or mouse type matches.
  if (mode_ == MATCH_TYPE) {
    // A match with a low byte names one type; without, it is a set of classes.
    return (match_ & 0xff) != 0 ? event.type == match_ : (event.type & match_) != 0;
  }
  // Any mode other than the two known ones matches nothing.
  if (mode_ != MATCH_WORK) return false;
  const int code = event.eventCode();
  switch (match_) {
    case EVENT_WORK_SELECT: return code == EVENT_SELECT;
    case EVENT_WORK_SELECT_OR_CANCEL: return code == EVENT_SELECT || code == EVENT_CANCEL;
    case EVENT_WORK_CANCEL: return code == EVENT_CANCEL;
    case EVENT_WORK_KEYSELECT: return event.isKeySelect();
    // Only a mouse release or a key press counts here, not a mouse press or a key release.
    case EVENT_WORK_ANYINPUT: return event.type == MOUSE_RELEASE || event.type == KEY_PRESS;
    default: return false;
  }
}

// ---- construction and destruction --------------------------------------------------------------

const MethodEntry VNEventSystem::kMethodTable[] = {
    {"sendKey", METHOD_SEND_KEY},
    {"sendCommand", METHOD_SEND_COMMAND},
    {"flushevent", METHOD_FLUSH_EVENT},
    {"waitEvent", METHOD_WAIT_EVENT},
    {"waitEventWork", METHOD_WAIT_EVENT_WORK},
    {"addScript", METHOD_ADD_SCRIPT},
    {"delScript", METHOD_DEL_SCRIPT},
    {"addEventScript", METHOD_ADD_EVENT_SCRIPT},
    {"delEventScript", METHOD_DEL_EVENT_SCRIPT},
    {"clearScript", METHOD_CLEAR_SCRIPT},
    {"setAccele", METHOD_SET_ACCELE},
    {"unsetAccele", METHOD_UNSET_ACCELE},
    {"setEventMask", METHOD_SET_EVENT_MASK},
    {"setCatchEvent", METHOD_SET_CATCH_EVENT},
    {nullptr, 0},
};

VNEventSystem::VNEventSystem(VNEngine* engine) : VNObject(engine) {}

// Handlers are dropped first, then this object's own target link, then the links of systems that
// point here weakly. Waiting threads are woken last, so none is left waiting on this object.
VNEventSystem::~VNEventSystem() {
  clearScript();
  clearAccele();
  forgetWeakReferrers();
  wakeEventWaiters();
}

void VNEventSystem::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

// ---- waiters -----------------------------------------------------------------------------------

void VNEventSystem::addEventWaiter(VNObject* waiter, int mode, int match, InputEvent* out, int timeout,
                                   int interrupt, VNObject* holder) {
  // Only script threads can wait. A timeout of 0 starts no wait, so the script gets back its event
  // object unfilled at once.
  auto* thread = dynamic_cast<VNThread*>(waiter);
  if (!thread || timeout == 0) return;
  thread->waitFor(this, timeout, interrupt);
  eventWaiters_.emplace_back(thread, mode, match, out, holder);
}

void VNEventSystem::removeWaiter(VNObject* waiter) {
  // Released only after the base has done its part: an entry may hold the last reference to the
  // waiter or to the event it fills.
  std::list<EventWaitInfo> removed = takeEntriesOf(eventWaiters_, waiter);
  VNObject::removeWaiter(waiter);
}

void VNEventSystem::wakeEventWaiters() {
  // Wakes can run script code that drops the last reference to this object.
  KeepAlive alive(this);
  while (!eventWaiters_.empty()) {
    // Unlinked first, so a wake that edits the list cannot free the entry in use.
    std::list<EventWaitInfo> first;
    first.splice(first.begin(), eventWaiters_, eventWaiters_.begin());
    // The entry in first is destroyed at the end of each pass, which releases its holder
    // reference.
    first.front().waiter()->wake(this);
  }
}

bool VNEventSystem::wakeMatchingWaiters(const InputEvent& event) {
  std::list<EventWaitInfo> matched;
  // Matching entries are moved out before any wake, so a wake that adds or removes waiters cannot
  // disturb this loop. next is read before the splice because splice moves the node.
  for (auto it = eventWaiters_.begin(); it != eventWaiters_.end();) {
    auto next = std::next(it);
    if (it->matches(event)) matched.splice(matched.end(), eventWaiters_, it);
    it = next;
  }
  // Filled before the wake, so whatever the wake runs already sees the event.
  for (EventWaitInfo& info : matched) {
    if (info.out()) *info.out() = event;
    info.waiter()->wake(this);
  }
  // True when at least one waiter took the event, which ends dispatch, so no handler sees that
  // event.
  return !matched.empty();
}

// ---- dispatch ----------------------------------------------------------------------------------

bool VNEventSystem::dispatchEvent(const InputEvent& event) {
  // With catchAll_ off, an event whose class bits are not in eventMask_ is refused. A mask of 256
  // passes KEY_RELEASE (258) but refuses COMMAND (1025).
  if (!catchAll_ && (event.type & eventMask_) == 0) return false;
  // A waiter's wake or the accelerator target may drop the last other reference to this object.
  KeepAlive alive(this);
  if (wakeMatchingWaiters(event)) return true;
  if (auto it = eventScripts_.find(event.type); it != eventScripts_.end()) {
    if (queueHandler(it->second, event.param, event, true)) return true;
  }
  // Key handlers from addScript fire on release, not on press.
  if (event.type == KEY_RELEASE) {
    if (auto it = keyScripts_.find(event.param); it != keyScripts_.end()) {
      if (queueHandler(it->second, event.param, event, false)) return true;
    }
  }
  if (event.type == COMMAND) {
    if (auto it = commandScripts_.find(event.command); it != commandScripts_.end()) {
      if (queueHandler(it->second, event.param, event, false)) return true;
    }
  }
  if (onEvent(event)) return true;
  // catchAll_ also claims any event that nothing else handled.
  return forwardToAccele(event) || catchAll_;
}

// The base hook takes nothing, so the event goes on to the accelerator target.
bool VNEventSystem::onEvent(const InputEvent&) { return false; }

bool VNEventSystem::queueHandler(int ref, int subKey, const InputEvent& event, bool commandName) {
  VNEngine* engine = this->engine();
  VNScriptHost* host = scriptHost(engine);
  // Without a host or a Lua state the handler does not run, and the event stays unhandled.
  if (!host || !host->lua()) return false;
  auto* thread = new VNLua(host, nullptr);
  // When the stored reference does not load, the new thread is released and the event falls
  // through to the later steps.
  if (!thread->loadEventHandler(ref, subKey)) {
    thread->release();
    return false;
  }
  if (event.type & KEY_MASK) {
    thread->pushInt(event.param);
  } else if (event.type & MOUSE_MASK) {
    thread->pushInt(event.param);
    thread->pushInt(event.x);
    thread->pushInt(event.y);
    thread->pushInt(event.value);
  } else if (event.type == COMMAND) {
    // Only a handler found by type receives the command name; one found by name gets only param
    // and value.
    if (commandName) thread->pushString(event.command.c_str());
    thread->pushInt(event.param);
    thread->pushInt(event.value);
  }
  // The thread is queued, not run here, so true means the event was taken, not that the handler
  // has finished.
  engine->queueHandler(thread);
  return true;
}

bool VNEventSystem::forwardToAccele(const InputEvent& event) {
  VNObject* target = acceleTarget_;
  // An object that is its own target, or an event coming round a loop of targets, stops here.
  if (!target || target == this || onAcceleWay(target, &event)) return false;
  // The target's dispatch may drop this object's reference to the target.
  KeepAlive alive(target);
  // The hop is popped right after the call, so the list stays balanced.
  gAcceleHops.push_back({this, &event});
  const bool handled = target->dispatchEvent(event);
  gAcceleHops.pop_back();
  return handled;
}

void vnSendCommandEvent(VNObject* object, const char* name, int param, int value) {
  // A null object or name sends nothing, and the result of dispatch is not used.
  if (!object || !name) return;
  InputEvent event;
  event.type = COMMAND;
  event.param = param;
  event.value = value;
  event.command = name;
  object->dispatchEvent(event);
}

// ---- the accelerator target --------------------------------------------------------------------

void VNEventSystem::setAccele(VNObject* target, bool weak) {
  // A reference on itself would keep the object alive for ever.
  if (target == this) weak = true;
  // The old target is noted now but released only at the very end.
  VNObject* old = acceleTarget_;
  const bool oldStrong = old && !acceleWeak_;
  // Any weak registration with the previous target system is withdrawn before the new link is
  // made.
  if (VNEventSystem* system = weakSystem_) {
    auto& list = system->weakReferrers_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    weakSystem_ = nullptr;
  }
  acceleTarget_ = target;
  // acceleWeak_ is false whenever there is no target.
  acceleWeak_ = target ? weak : false;
  if (target && !weak) target->addRef();
  if (target && weak) {
    // Only a weak target that is an event system other than this one records this object, so its
    // destructor can clear the link.
    if (auto* system = dynamic_cast<VNEventSystem*>(target); system && system != this) {
      system->weakReferrers_.push_back(this);
      weakSystem_ = system;
    }
  }
  if (oldStrong) old->release();  // last: it may be the new target as well
}

void VNEventSystem::unsetAccele(VNObject* target) {
  // A null target clears whatever is set; a non-null one clears the link only when it is the
  // current target.
  if (!target || target == acceleTarget_) clearAccele();
}

void VNEventSystem::clearAccele() { setAccele(nullptr, false); }

void VNEventSystem::forgetWeakReferrers() {
  // The list is swapped out first, so it is already empty while referrers are edited.
  std::vector<VNEventSystem*> referrers;
  referrers.swap(weakReferrers_);
  for (VNEventSystem* referrer : referrers) {
    // The fields are cleared directly rather than through setAccele: a weak link holds no
    // reference to release, and its registration is the list just taken.
    referrer->acceleTarget_ = nullptr;
    referrer->acceleWeak_ = false;
    referrer->weakSystem_ = nullptr;
  }
}

// ---- handlers ----------------------------------------------------------------------------------

void VNEventSystem::dropHandler(int ref) {
  // Without a host the reference is only forgotten, not released.
  if (VNScriptHost* host = scriptHost(engine())) host->releaseScriptHandler(ref);
}

template <class Map>
void VNEventSystem::dropHandlerOf(Map& map, const typename Map::key_type& key) {
  // A missing key does nothing.
  if (auto it = map.find(key); it != map.end()) {
    dropHandler(it->second);
    map.erase(it);
  }
}

template <class Map>
void VNEventSystem::replaceHandler(Map& map, const typename Map::key_type& key, IScriptThread* args, int maskBit) {
  // The old handler goes even when the new one is no function.
  dropHandlerOf(map, key);
  VNScriptHost* host = scriptHost(engine());
  // A ref of 0 means nothing was stored, and the key is then left without a handler.
  const int ref = host ? host->storeScriptHandler(args) : 0;
  if (!ref) return;
  map[key] = ref;
  // Adding a handler also opens the mask for its class, so dispatch stops refusing those events.
  eventMask_ |= maskBit;
}

void VNEventSystem::addScript(IScriptThread* args) {
  const int kind = args->argType(0);
  // An integer first argument keys a key-release handler; a string keys a command handler by name;
  // any other kind is ignored.
  if (kind == IScriptThread::ARG_INT) replaceHandler(keyScripts_, args->argInt(0, 0), args, KEY_MASK);
  if (kind == IScriptThread::ARG_STRING) replaceHandler(commandScripts_, args->argString(0, ""), args, COMMAND_MASK);
}

void VNEventSystem::delScript(IScriptThread* args) {
  const int kind = args->argType(0);
  if (kind == IScriptThread::ARG_INT) dropHandlerOf(keyScripts_, args->argInt(0, 0));
  if (kind == IScriptThread::ARG_STRING) dropHandlerOf(commandScripts_, args->argString(0, ""));
}

void VNEventSystem::addEventScript(IScriptThread* args) {
  VNScriptHost* host = scriptHost(engine());
  const int ref = host ? host->storeScriptHandler(args) : 0;
  if (!ref) return;  // the old handler stays
  const int type = args->argInt(0, 0);
  if (auto it = eventScripts_.find(type); it != eventScripts_.end()) dropHandler(it->second);
  eventScripts_[type] = ref;
  // The type's class bits open the mask: for KEY_PRESS (257) that is 256.
  eventMask_ |= type & 0xff00;
}

void VNEventSystem::delEventScript(IScriptThread* args) { dropHandlerOf(eventScripts_, args->argInt(0, 0)); }

void VNEventSystem::clearScript() {
  // Every reference is released before the maps are cleared.
  for (const auto& [key, ref] : keyScripts_) dropHandler(ref);
  for (const auto& [name, ref] : commandScripts_) dropHandler(ref);
  for (const auto& [type, ref] : eventScripts_) dropHandler(ref);
  keyScripts_.clear();
  commandScripts_.clear();
  eventScripts_.clear();
}

// ---- the script interface ----------------------------------------------------------------------

void VNEventSystem::waitEvent(IScriptThread* args, int mode) {
  // The VNEvent is returned whether or not a wait starts. The local reference is dropped after the
  // result is set, so the object lives on only through other references, such as the waiter
  // entry's.
  auto* event = new VNEvent(engine(), nullptr);
  // The arguments are match, then timeout (default -1), then interrupt (default 0).
  addEventWaiter(args->callerThread(), mode, args->argInt(0, 0), &event->event(), args->argInt(1, -1),
                 args->argInt(2, 0), event);
  args->setResultObject(event);
  event->release();
}

void VNEventSystem::invoke(IScriptThread* args, int id) {
  if (!args) {
    VNObject::invoke(args, id);
    return;
  }
  switch (id) {
    case METHOD_SEND_KEY: {
      InputEvent event;
      // The second argument picks press (the default) or release; key handlers from addScript
      // respond only to a release.
      event.type = args->argBool(1, true) ? KEY_PRESS : KEY_RELEASE;
      event.param = args->argInt(0, 0);
      dispatchEvent(event);
      break;
    }
    case METHOD_SEND_COMMAND:
      // Commands sent from a script always carry value 0.
      vnSendCommandEvent(this, args->argText(0), args->argInt(1, 0), 0);
      break;
    case METHOD_FLUSH_EVENT:
      break;  // nothing is buffered: events are dispatched as they come
    case METHOD_WAIT_EVENT: waitEvent(args, EventWaitInfo::MATCH_TYPE); break;
    case METHOD_WAIT_EVENT_WORK: waitEvent(args, EventWaitInfo::MATCH_WORK); break;
    case METHOD_ADD_SCRIPT: addScript(args); break;
    case METHOD_DEL_SCRIPT: delScript(args); break;
    case METHOD_ADD_EVENT_SCRIPT: addEventScript(args); break;
    case METHOD_DEL_EVENT_SCRIPT: delEventScript(args); break;
    case METHOD_CLEAR_SCRIPT: clearScript(); break;
    case METHOD_SET_ACCELE: setAccele(args->argObject(0), false); break;
    case METHOD_UNSET_ACCELE: unsetAccele(args->argObject(0)); break;
    // This replaces the whole mask, including class bits that adding handlers had set.
    case METHOD_SET_EVENT_MASK: eventMask_ = args->argInt(0, 0); break;
    case METHOD_SET_CATCH_EVENT: catchAll_ = args->argBool(0, false); break;
    default: VNObject::invoke(args, id); break;
  }
}
