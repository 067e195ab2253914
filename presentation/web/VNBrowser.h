// presentation/web: the hosted browser. VNBrowser (script type "Browser") shows HTML pages of the
// game, served by the engine's own HTTP server, in a web view over the game picture or in a
// window of its own. VNBrowserThread runs one page like a script until its window is hidden. The
// engine keeps named pop-up windows that pages open for themselves (VNEngine::openBrowserWindow).
//
// Pages of the engine's own server (and only those) reach the engine through window.external
// (BrowserExternal.h). Without a web engine or without a display a window has no view: isOK
// answers false, pages show nothing, and the window never counts as shown, so waits on it end at
// once.
#pragma once
#include <memory>
#include <string>

#include "engine/core/VNEngine.h"
#include "engine/object/VNThread.h"
#include "presentation/web/BrowserExternal.h"

struct QelWebView;
class VNBrowser;

// A page name as the address a window loads: a name that does not begin with "http://" (in any
// case) is a file of the engine's server, at the IPv4 loopback address and port.
std::string vnBrowserAddress(const char* page, int port);

class EngineBrowserWindow final : public VNPopupBrowser {
 public:
  // A window of a Browser object (owner set: no context menu, no new windows) or a named pop-up
  // (owner null); a window of its own when topLevel, else a child over the game picture.
  EngineBrowserWindow(VNEngine* engine, VNBrowser* owner, bool topLevel, bool namedPopup);
  ~EngineBrowserWindow() override;
  EngineBrowserWindow(const EngineBrowserWindow&) = delete;
  EngineBrowserWindow& operator=(const EngineBrowserWindow&) = delete;

  void navigate(const char* page) override;
  void refresh() override;
  bool gone() const override;
  bool reloadPending() const override { return reloadPending_; }
  bool screenRect(int* x, int* y, int* width, int* height) const override;
  void place(int x, int y, int width, int height) override;

  bool isOK() const { return view_ != nullptr; }
  bool shown() const { return shown_; }
  bool closed() const { return closed_; }
  bool namedPopup() const { return namedPopup_; }
  bool topLevel() const { return topLevel_; }
  int port() const { return port_; }
  const std::string& title() const { return title_; }  // CP932
  VNEngine* engine() const { return engine_; }
  void hide();  // the owner's waiters wake
  void back();
  void forward();
  void requestReload() { reloadPending_ = true; }
  void requestClose() { closed_ = true; }
  // window.external's way in: one page call (JSON) and its reply.
  std::string externalCall(const std::string& request);
  CHtmlExt& external() { return external_; }
  BrowserExternalCalls& calls() { return calls_; }

 private:
  static void onExternal(void* user, const std::string& request, std::string* reply);
  static void onTitle(void* user, const char* title);
  static void onClose(void* user);
  static void onDocument(void* user);

  VNEngine* engine_;
  VNBrowser* owner_;  // not owned; owns this window; null for a named pop-up
  QelWebView* view_ = nullptr;
  CHtmlExt external_;
  BrowserExternalCalls calls_;
  std::string title_;
  int port_ = 0;  // the HTTP server's, when the window was made
  bool topLevel_;
  bool namedPopup_;
  bool shown_ = false;
  bool closed_ = false;  // the user closed it
  bool reloadPending_ = false;
};

class VNBrowser : public VNObject {
 public:
  enum {
    METHOD_OPEN = 1,
    METHOD_CLOSE = 2,
    METHOD_SET_POS = 3,
    METHOD_BACK = 4,
    METHOD_FORWARD = 5,
    METHOD_IS_OK = 6,
  };

  // From a script: the first argument after the type name, popup (default false), asks for a
  // window of its own.
  explicit VNBrowser(VNEngine* engine, IScriptThread* args = nullptr);
  VNBrowser(VNEngine* engine, bool popup);
  ~VNBrowser() override;

  const char* typeName() const override;  // "Browser"
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  EngineBrowserWindow& window() { return *window_; }

 private:
  static const MethodEntry kMethodTable[];
  std::unique_ptr<EngineBrowserWindow> window_;
};

// Runs one page like a script: it waits while the page's window is shown and ends once hidden.
class VNBrowserThread : public VNThread {
 public:
  VNBrowserThread(VNEngine* engine, const char* page);
  ~VNBrowserThread() override;
  void step() override;
  VNBrowser* browser() const { return browser_; }

 private:
  VNBrowser* browser_;  // one reference
};

// Installs the pop-up factory and the ".htm" page factory in the engine.
void vnInstallBrowser();
