// window.external: the names a page uses, what each does, and the JSON carriage of page calls.
#include "presentation/web/BrowserExternal.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/bridge/IDispatchObject.h"
#include "engine/core/VNEngine.h"
#include "engine/script/VNLua.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"
#include "presentation/web/VNBrowser.h"
#include "presentation/web/WebJson.h"

namespace {

// A page holding more objects than this at once is refused further ones.
constexpr size_t kMaxHandles = 4096;

// The CP932 text of an argument converted to text; false when it has none.
bool argText(const DispatchParams& params, int index, std::string* out) {
  // Fails when the argument is missing or cannot be changed to text; otherwise the UTF-16 text is
  // converted to CP932 before it is stored.
  const Variant* arg = dispatchArg(params, index);
  Variant text;
  if (!arg || !variantChangeType(*arg, VAR_BSTR, &text)) return false;
  *out = qelUtf16ToCp932(text.bstr());
  return true;
}

}  // namespace

// Null, empty, and anything vnIsScriptText takes as script text are refused before the bytes are
// scanned. For example, "title" passes, "../save" fails at the dot, and "a b" fails at the space.
bool vnExternalScriptNameAllowed(const char* name) {
  if (!name || !*name || vnIsScriptText(name)) return false;
  for (const char* p = name; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    // Each byte is read as unsigned, so bytes above 0x7F, such as CP932 lead and trail bytes,
    // pass. Control characters, space, DEL, slashes, dots and colons are refused.
    if (c <= 0x20 || c == 0x7F || c == '/' || c == '\\' || c == '.' || c == ':') return false;
  }
  return true;
}

// ---- the names -------------------------------------------------------------------------------

BridgeStatus CHtmlExt::getIDsOfNames(const std::u16string* names, unsigned count, int32_t* ids) {
  if (!names || !ids) return BRIDGE_POINTER;
  // The four fixed names keep their fixed ids. Any other name is learned in CP932 and numbered
  // from 5 in the order first seen. For example, "save" gets 5, then "load" gets 6, and "save"
  // asked again gets 5.
  for (unsigned i = 0; i < count; ++i) {
    const std::u16string& name = names[i];
    if (name == u"reload") {
      ids[i] = EXTERNAL_RELOAD;
    } else if (name == u"close") {
      ids[i] = EXTERNAL_CLOSE;
    } else if (name == u"open") {
      ids[i] = EXTERNAL_OPEN;
    } else if (name == u"getDocument") {
      ids[i] = EXTERNAL_GET_DOCUMENT;
    } else {
      const std::string text = qelUtf16ToCp932(name);
      // emplace leaves an existing entry alone, and the index is the map size before insertion.
      // names_ is filled only for a new name, so both maps stay one-to-one.
      auto [it, added] = ids_.emplace(text, static_cast<int>(ids_.size()));
      if (added) names_[it->second] = text;
      ids[i] = EXTERNAL_FIRST_NAME + it->second;
    }
  }
  return BRIDGE_OK;
}

const char* CHtmlExt::nameOf(int32_t id) const {
  // Ids below 5 give negative keys that are never stored, so they yield null.
  auto it = names_.find(id - EXTERNAL_FIRST_NAME);
  return it == names_.end() ? nullptr : it->second.c_str();
}

void CHtmlExt::clearNames() {
  // Numbering restarts at 5 afterwards, so ids handed out earlier may then name nothing or a
  // different name.
  ids_.clear();
  names_.clear();
}

// ---- the calls -------------------------------------------------------------------------------

BridgeStatus CHtmlExt::invoke(int32_t id, unsigned flags, const DispatchParams& params, Variant* result) {
  VNEngine* engine = window_->engine();
  // A property get that has a result and a learned id is served first, with or without the method
  // bit. An id with no known name, or a Lua global with no object, gives null and still returns
  // OK.
  if ((flags & BRIDGE_PROPERTY_GET) && result && id >= EXTERNAL_FIRST_NAME) {
    const char* name = nameOf(id);
    VNObject* object = name && engine->scripting() ? engine->scripting()->getGlobalObject(name) : nullptr;
    if (!object) {
      *result = Variant::null();
      return BRIDGE_OK;
    }
    auto* wrapper = new IDispatchObject(object, nullptr);
    *result = Variant::dispatch(wrapper);
    wrapper->release();
    return BRIDGE_OK;
  }
  // Only method calls reach the fixed names and the scripts; flags of 0, or a property get of a
  // fixed id, are refused.
  if (!(flags & BRIDGE_METHOD)) return BRIDGE_NOT_IMPLEMENTED;
  switch (id) {
    case EXTERNAL_RELOAD:
      // For a named pop-up, the page only raises a request that the engine reads through
      // reloadPending or gone. A Browser object's window reloads or hides at once.
      if (window_->namedPopup()) {
        window_->requestReload();
      } else {
        window_->refresh();
      }
      return BRIDGE_OK;
    case EXTERNAL_CLOSE:
      if (window_->namedPopup()) {
        window_->requestClose();
      } else {
        window_->hide();
      }
      return BRIDGE_OK;
    case EXTERNAL_OPEN: {
      std::string name, page;
      // With fewer than two arguments, or one that cannot become text, nothing opens, yet the call
      // still reports OK.
      if (params.count >= 2 && argText(params, 0, &name) && argText(params, 1, &page)) {
        engine->openBrowserWindow(name.c_str(), page.c_str(), true);
      }
      return BRIDGE_OK;
    }
    case EXTERNAL_GET_DOCUMENT:
      // Another window's document lives in its own page context and cannot be handed across;
      // the page gets null for a pop-up that is open as for one that is not.
      if (result && params.count >= 1) *result = Variant::null();
      return BRIDGE_OK;
    default: break;
  }
  // Only ids from 5 upward can name a script; any other id the switch did not take is unknown.
  if (id < EXTERNAL_FIRST_NAME) return BRIDGE_NOT_IMPLEMENTED;
  const char* name = nameOf(id);
  return name ? runScript(name, params) : BRIDGE_NOT_IMPLEMENTED;
}

BridgeStatus CHtmlExt::runScript(const char* name, const DispatchParams& params) {
  VNScriptHost* scripting = window_->engine()->scripting();
  // The name is checked before any load, so a page cannot reach a path or inline script text.
  if (!vnExternalScriptNameAllowed(name)) {
    qelLogPrintf(2, "Browser: a page asked to run \"%s\", which is no script name\n", name);
    return BRIDGE_NOT_IMPLEMENTED;
  }
  VNLua* script = scripting ? scripting->loadScript(name, nullptr) : nullptr;
  if (!script) return BRIDGE_NOT_IMPLEMENTED;
  for (unsigned i = 0; i < params.count; ++i) {
    const Variant* arg = dispatchArg(params, static_cast<int>(i))->resolved();
    const uint16_t type = arg ? arg->type() : uint16_t{VAR_EMPTY};
    // Booleans, texts and 16- or 32-bit integers keep their kind; reals, objects, null and
    // anything else become nil, so 2.5 arrives as nil.
    if (type == VAR_BOOL) {
      script->pushBool(arg->integer() != 0);
    } else if (type == VAR_BSTR) {
      script->pushString(qelUtf16ToCp932(arg->bstr()).c_str());
    } else if (type == VAR_I4 || type == VAR_I2) {
      script->pushInt(arg->integer());
    } else {
      script->pushNil();
    }
  }
  // The script is started and this reference is dropped; the reply is OK whatever the script then
  // does.
  script->start();
  script->release();
  return BRIDGE_OK;
}

// ---- the carriage ----------------------------------------------------------------------------

namespace {

// `what` goes in unescaped, so it must be one of the fixed texts passed in this file.
std::string errorReply(const char* what, BridgeStatus status) {
  char text[160];
  std::snprintf(text, sizeof text, "{\"error\":\"%s\",\"status\":%d}", what, static_cast<int>(status));
  return text;
}

}  // namespace

// Reals that are NaN or infinite become null, since JSON has no such numbers. %.17g keeps every
// bit of a double, so 0.1 is written as 0.10000000000000001.
std::string BrowserExternalCalls::encodeResult(const Variant& value) {
  const Variant* v = value.resolved();
  switch (v ? v->type() : uint16_t{VAR_EMPTY}) {
    case VAR_BOOL: return v->integer() ? "true" : "false";
    case VAR_I2:
    case VAR_I4: return std::to_string(v->integer());
    case VAR_R8: {
      if (!std::isfinite(v->real())) return "null";
      char text[40];
      std::snprintf(text, sizeof text, "%.17g", v->real());
      return text;
    }
    case VAR_BSTR: {
      std::string out;
      webJsonAppendString(&out, v->bstr());
      return out;
    }
    case VAR_DISPATCH:
    case VAR_UNKNOWN: {
      if (!v->object()) return "null";
      const auto* wrapper = dynamic_cast<const IDispatchObject*>(v->object());
      // An object already held keeps its number if it is the same pointer, or if it wraps the same
      // engine object. For example, reading external.save twice gives {"handle":1} both times with
      // uses 2, and only the second release frees it.
      for (auto& [handle, held] : handles_) {
        const auto* heldWrapper = dynamic_cast<const IDispatchObject*>(held.object);
        if (held.object == v->object() || (wrapper && heldWrapper && heldWrapper->object() == wrapper->object())) {
          ++held.uses;
          return "{\"handle\":" + std::to_string(handle) + "}";
        }
      }
      // At 4096 held objects, further objects come back as null. Numbers only grow, so a released
      // number is never reused.
      if (handles_.size() >= kMaxHandles) return "null";
      const int handle = nextHandle_++;
      v->object()->addRef();
      handles_[handle] = Held{v->object(), 1};
      return "{\"handle\":" + std::to_string(handle) + "}";
    }
    default: return "null";
  }
}

std::string BrowserExternalCalls::call(const std::string& request) {
  WebJson json;
  // Any text that does not parse to a JSON object is refused as a bad request.
  if (!webJsonParse(request, &json) || json.kind != WebJson::OBJECT) return errorReply("bad request", BRIDGE_POINTER);
  const WebJson* op = json.member(u"op");
  const WebJson* name = json.member(u"name");
  const WebJson* handleField = json.member(u"handle");
  Dispatch* target = nullptr;
  int handle = 0;
  // Only whole-range positive handles are looked up; 0, negatives, too-large numbers and unknown
  // handles leave target null.
  if (handleField && handleField->kind == WebJson::NUMBER && handleField->number >= 1 &&
      handleField->number <= 2147483647.0) {
    handle = static_cast<int>(handleField->number);
    auto it = handles_.find(handle);
    if (it != handles_.end()) target = it->second.object;
  }
  if (!op || op->kind != WebJson::STRING) return errorReply("bad request", BRIDGE_POINTER);
  if (op->text == u"release") {
    // A non-null target means the handle is present. An unknown handle is answered as if the
    // release had worked.
    if (target && --handles_[handle].uses <= 0) {
      handles_.erase(handle);
      target->release();
    }
    return "{\"value\":null}";
  }
  unsigned flags = BRIDGE_METHOD;
  if (op->text == u"external") {
    target = external_;
    const WebJson* f = json.member(u"flags");
    // Flags from the page must lie in 0 to 3 and are truncated, so 2.7 becomes 2; a missing or
    // out-of-range value keeps the method flag.
    if (f && f->kind == WebJson::NUMBER && f->number >= 0 && f->number <= 3) flags = static_cast<unsigned>(f->number);
  } else if (op->text != u"call") {
    return errorReply("bad request", BRIDGE_POINTER);
  }
  if (!target) return errorReply("no such object", BRIDGE_POINTER);
  if (!name || name->kind != WebJson::STRING) return errorReply("bad request", BRIDGE_POINTER);

  // The arguments, last first, as the bridge keeps them.
  std::vector<Variant> args;
  if (const WebJson* list = json.member(u"args"); list && list->kind == WebJson::ARRAY) {
    // The items are walked backwards, so [1,"a"] is stored as "a" then 1.
    for (auto it = list->items.rbegin(); it != list->items.rend(); ++it) {
      const WebJson& a = *it;
      switch (a.kind) {
        case WebJson::BOOLEAN: args.push_back(Variant::boolean(a.boolean)); break;
        case WebJson::NUMBER:
          // Whole numbers in the int32 range become I4; others become R8. So 3 becomes I4 3, while
          // 3.5 and 3e10 become R8.
          if (a.number == std::trunc(a.number) && a.number >= -2147483648.0 && a.number <= 2147483647.0) {
            args.push_back(Variant::i4(static_cast<int32_t>(a.number)));
          } else {
            args.push_back(Variant::r8(a.number));
          }
          break;
        case WebJson::STRING: args.push_back(Variant::text(a.text)); break;
        case WebJson::OBJECT: {
          const WebJson* h = a.member(u"handle");
          // An object argument passes on a held object by its handle; an unknown handle or any
          // other object becomes null.
          auto found = h && h->kind == WebJson::NUMBER ? handles_.find(static_cast<int>(h->number)) : handles_.end();
          args.push_back(found != handles_.end() ? Variant::dispatch(found->second.object) : Variant::null());
          break;
        }
        default: args.push_back(Variant::null()); break;
      }
    }
  }
  int32_t id = kUnknownDispatchId;
  // CHtmlExt learns every unknown name, so for window.external this lookup does not fail.
  if (target->getIDsOfNames(&name->text, 1, &id) != BRIDGE_OK) return errorReply("unknown name", BRIDGE_UNKNOWN_NAME);
  // The object stays while its method runs, even if the page lets go of it meanwhile.
  target->addRef();
  Variant result;
  const BridgeStatus status = target->invoke(id, flags, DispatchParams{args.data(), static_cast<unsigned>(args.size())}, &result);
  target->release();
  // Every failing status is reported with the text "not implemented" and its own number.
  if (status != BRIDGE_OK) return errorReply("not implemented", status);
  return "{\"value\":" + encodeResult(result) + "}";
}

void BrowserExternalCalls::releaseHandles() {
  std::map<int, Held> handles;
  // handles_ is emptied before any release runs, so a release that calls back in finds no handles
  // to touch twice.
  handles.swap(handles_);
  for (auto& [handle, held] : handles) held.object->release();
}
