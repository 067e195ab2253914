/*
 * Serves a page's calls on one engine object. getIDsOfNames turns names into the object's method
 * ids. invoke points the wrapper at the call's arguments and lets the object run the method with
 * the wrapper as its IScriptThread. vnBridgeResultOf then turns what the method left into a
 * Variant. The arg accessors only have arguments while invoke has params_ set.
 */
#include "engine/bridge/IDispatchObject.h"

#include <new>

#include "engine/bridge/IDispatchResultSet.h"
#include "engine/object/VNObject.h"
#include "platform/util/QelCp932.h"

IDispatchObject::IDispatchObject(VNObject* object, VNObject* callerThread) : object_(object), caller_(callerThread) {
  if (object_) object_->addRef();
  if (caller_) caller_->addRef();
}

IDispatchObject::~IDispatchObject() {
  // Drops what the last call left before both engine references are given back.
  clearResult();
  if (caller_) caller_->release();
  if (object_) object_->release();
}

unsigned IDispatchObject::release() {
  const unsigned left = --refCount_;
  if (left == 0) delete this;
  return left;
}

BridgeStatus IDispatchObject::getIDsOfNames(const std::u16string* names, unsigned count, int32_t* ids) {
  if (!names || !ids) return BRIDGE_POINTER;
  BridgeStatus status = BRIDGE_OK;
  for (unsigned i = 0; i < count; ++i) {
    // Each name is converted to CP932 before the lookup; one unknown name does not stop the rest,
    // so every slot of ids gets an answer.
    const std::string name = qelUtf16ToCp932(names[i]);
    ids[i] = object_ ? object_->methodId(name) : kUnknownDispatchId;
    if (ids[i] < 0) {
      ids[i] = kUnknownDispatchId;
      status = BRIDGE_UNKNOWN_NAME;
    }
  }
  return status;
}

BridgeStatus IDispatchObject::invoke(int32_t id, unsigned, const DispatchParams& params, Variant* result) {
  // A method may call back into this wrapper (a page's script run by it): the outer call's
  // arguments and the texts already handed out survive the inner one.
  const DispatchParams* outerParams = params_;
  // Swapping leaves texts_ empty for this call; this call's texts end up in outerTexts and die at
  // return, so argText pointers last only for the call.
  std::map<int, std::string> outerTexts;
  outerTexts.swap(texts_);
  params_ = &params;
  // Cleared first: a method that sets nothing answers null, not the previous call's result (nor a
  // new wrapper of an object an earlier call returned).
  clearResult();
  if (object_) object_->invoke(this, id);
  params_ = outerParams;
  texts_.swap(outerTexts);
  // Read after the outer state is restored; the status is BRIDGE_OK whatever the method did.
  if (result) *result = vnBridgeResultOf(*this, caller_);
  return BRIDGE_OK;
}

Variant vnBridgeResultOf(IScriptThread& carrier, VNObject* callerThread) {
  switch (carrier.resultKind()) {
    case IScriptThread::RESULT_BOOL: return Variant::boolean(carrier.resultInt() != 0);
    case IScriptThread::RESULT_INT: return Variant::i4(carrier.resultInt());
    case IScriptThread::RESULT_STRING: return Variant::text(qelCp932ToUtf16(carrier.resultString()));
    case IScriptThread::RESULT_OBJECT: {
      auto* wrapper = new (std::nothrow) IDispatchObject(carrier.resultObject(), callerThread);
      // Out of memory: null, never an object value without an object.
      if (!wrapper) return Variant::null();
      // The new wrapper starts at 1 and the Variant adds one (2); this release leaves the Variant
      // the only owner (1).
      Variant v = Variant::dispatch(wrapper);
      wrapper->release();
      return v;
    }
    case IScriptThread::RESULT_STATEMENT: {
      auto* wrapper = new (std::nothrow) IDispatchResultSet(carrier.takeResultStatement());
      if (!wrapper) return Variant::null();
      Variant v = Variant::dispatch(wrapper);
      wrapper->release();
      return v;
    }
    default: return Variant::null();
  }
}

int IDispatchObject::argCount() { return params_ ? static_cast<int>(params_->count) : 0; }

int IDispatchObject::argType(int index) {
  const Variant* arg = params_ ? dispatchArg(*params_, index) : nullptr;
  // By-reference arguments are read through to their target; an index past count or a broken chain
  // gives ARG_NONE.
  const Variant* v = arg ? arg->resolved() : nullptr;
  if (!v) return ARG_NONE;
  switch (v->type()) {
    case VAR_BOOL: return ARG_BOOL;
    case VAR_I2:
    case VAR_I4: return ARG_INT;
    case VAR_BSTR: return ARG_STRING;
    case VAR_DISPATCH:
    // Only a Dispatch that is also a VNObject counts, so a bridge wrapper passed back is no
    // argument.
    case VAR_UNKNOWN: return dynamic_cast<VNObject*>(v->object()) ? ARG_OBJECT : ARG_NONE;
    default: return ARG_NONE;
  }
}

VNObject* IDispatchObject::argObject(int index) {
  if (argType(index) != ARG_OBJECT) return nullptr;
  return dynamic_cast<VNObject*>(dispatchArg(*params_, index)->resolved()->object());
}

const char* IDispatchObject::argText(int index) {
  if (argType(index) == ARG_NONE) return nullptr;
  auto cached = texts_.find(index);
  if (cached != texts_.end()) return cached->second.c_str();
  Variant text;
  // The slot exists before converting, so a text that cannot convert is cached and answered as "";
  // std::map keeps the string in place while other indices are added.
  std::string& slot = texts_[index];
  if (variantChangeType(*dispatchArg(*params_, index), VAR_BSTR, &text)) slot = qelUtf16ToCp932(text.bstr());
  return slot.c_str();
}

bool IDispatchObject::argBool(int index, bool def) {
  if (argType(index) == ARG_NONE) return def;
  Variant v;
  // A failed conversion answers false; def is only for a missing argument.
  return variantChangeType(*dispatchArg(*params_, index), VAR_BOOL, &v) && v.integer() != 0;
}

int IDispatchObject::argInt(int index, int def) {
  if (argType(index) == ARG_NONE) return def;
  Variant v;
  // Text converts by value, so " 3.5 " gives 4 and "2.5" gives 2.
  return variantChangeType(*dispatchArg(*params_, index), VAR_I4, &v) ? v.integer() : 0;
}
