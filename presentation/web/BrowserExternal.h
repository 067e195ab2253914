// presentation/web: window.external of a browser window. CHtmlExt is the object a page's script
// calls by name: "reload" (1), "close" (2), "open" (3) and "getDocument" (4); any other name gets
// 5 + its place among the names the window has seen, and is either the engine object of the Lua
// global of that name (fetched as a property) or a script of that name (called as a method).
//
// BrowserExternalCalls carries page calls in and results out: a call is a JSON text, the results
// go back as JSON, and the objects a page holds are numbered handles kept until the document goes.
#pragma once
#include <map>
#include <string>

#include "engine/bridge/Dispatch.h"

class EngineBrowserWindow;

// The flags of a call: run (a method) and fetch (a property get).
constexpr unsigned BRIDGE_METHOD = 1;
constexpr unsigned BRIDGE_PROPERTY_GET = 2;

enum {
  EXTERNAL_RELOAD = 1,
  EXTERNAL_CLOSE = 2,
  EXTERNAL_OPEN = 3,
  EXTERNAL_GET_DOCUMENT = 4,
  EXTERNAL_FIRST_NAME = 5,
};

class CHtmlExt final : public Dispatch {
 public:
  explicit CHtmlExt(EngineBrowserWindow* window) : window_(window) {}
  ~CHtmlExt() override = default;

  // Not counted: the window owns the object.
  unsigned addRef() override { return 1; }
  unsigned release() override { return 1; }
  BridgeStatus getIDsOfNames(const std::u16string* names, unsigned count, int32_t* ids) override;
  BridgeStatus invoke(int32_t id, unsigned flags, const DispatchParams& params, Variant* result) override;

  // The name of an id of 5 or more (CP932); null for one never handed out.
  const char* nameOf(int32_t id) const;
  void clearNames();

 private:
  BridgeStatus runScript(const char* name, const DispatchParams& params);

  EngineBrowserWindow* window_;  // owns this object
  std::map<std::string, int> ids_;
  std::map<int, std::string> names_;
};

// True when a page may run the script of that name: a plain name, not inline script text nor a
// path, with no spaces or control characters.
bool vnExternalScriptNameAllowed(const char* name);

class BrowserExternalCalls {
 public:
  explicit BrowserExternalCalls(Dispatch* external) : external_(external) {}
  ~BrowserExternalCalls() { releaseHandles(); }
  BrowserExternalCalls(const BrowserExternalCalls&) = delete;
  BrowserExternalCalls& operator=(const BrowserExternalCalls&) = delete;

  // One call of the page (UTF-8 JSON):
  //   {"op":"external","name":N,"flags":F,"args":[...]}  a name of window.external
  //   {"op":"call","handle":H,"name":N,"args":[...]}     a method of an object the page holds
  //   {"op":"release","handle":H}                        the page no longer holds it
  // Arguments are booleans, numbers, texts, null, or {"handle":H}. The reply is {"value":V} (V as
  // an argument is) or {"error":TEXT,"status":S}.
  std::string call(const std::string& request);
  void releaseHandles();  // the document went: every object it held goes
  size_t handleCount() const { return handles_.size(); }

 private:
  // An object the page holds, under one number however often it was handed out: a page that
  // reads external.NAME in a loop holds one engine object, not one per read.
  struct Held {
    Dispatch* object;  // one reference
    int uses;          // releases the page still owes
  };
  std::string encodeResult(const Variant& value);

  Dispatch* external_;            // not owned
  std::map<int, Held> handles_;
  int nextHandle_ = 1;
};
