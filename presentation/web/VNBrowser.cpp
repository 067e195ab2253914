// The hosted browser: its windows over web views of the platform, the Browser script type, the
// thread that runs a page like a script, and the engine's pop-up factory.
#include "presentation/web/VNBrowser.h"

#include <strings.h>

#include "engine/object/IScriptThread.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelWebView.h"
#include "platform/util/QelCp932.h"
#include "presentation/display/VNDisplay.h"

std::string vnBrowserAddress(const char* page, int port) {
  if (!page) return {};
  if (strncasecmp(page, "http://", 7) == 0) return page;
  // The server listens on the IPv4 loopback address only; "localhost" may resolve to ::1.
  return "http://127.0.0.1:" + std::to_string(port) + "/" + page;
}

// ---- the window ------------------------------------------------------------------------------

EngineBrowserWindow::EngineBrowserWindow(VNEngine* engine, VNBrowser* owner, bool topLevel, bool namedPopup)
    : engine_(engine), owner_(owner), external_(this), calls_(&external_), topLevel_(topLevel), namedPopup_(namedPopup) {
  VNDisplay* display = vnDisplayOf(engine);
  if (display) port_ = display->getHttpPort();
  QelScreen* screen = display ? display->screen() : nullptr;
  // Only pages of the engine's own server get window.external; without a server none does.
  const std::string origin = port_ > 0 ? "http://127.0.0.1:" + std::to_string(port_) : std::string();
  QelWebViewOptions options{};
  options.topLevel = topLevel;
  // A Browser object's window offers no context menu and opens no new windows; a pop-up's
  // page behaves as in any browser.
  options.contextMenu = namedPopup;
  options.newWindows = namedPopup;
  options.externalOrigin = origin.c_str();
  QelWebViewEvents events{};
  events.user = this;
  events.external = onExternal;
  events.titleChanged = onTitle;
  events.closeRequested = onClose;
  events.documentStarted = onDocument;
  if (topLevel || screen) view_ = qelWebViewCreate(screen, &options, &events);
  if (!view_) {
    qelLogPrintf(2, "Browser: no web view can be shown (no web engine or no display); the page stays unseen\n");
    return;
  }
  if (!topLevel && engine) qelWebViewSetRect(view_, 0, 0, engine->getScreenWidth(), engine->getScreenHeight());
}

EngineBrowserWindow::~EngineBrowserWindow() {
  if (view_) qelWebViewShow(view_, false);
  shown_ = false;
  calls_.releaseHandles();
  external_.clearNames();
  qelWebViewDestroy(view_);
}

void EngineBrowserWindow::navigate(const char* page) {
  // A window without a view is never shown: a wait on a page nobody can see or close would
  // never end.
  if (!view_) return;
  shown_ = true;
  if (page && *page) qelWebViewLoad(view_, vnBrowserAddress(page, port_).c_str());
  qelWebViewShow(view_, true);
}

void EngineBrowserWindow::refresh() {
  reloadPending_ = false;
  qelWebViewReload(view_);
}

// A pop-up without a view is gone at once: nobody could close it, and the engine would never end.
bool EngineBrowserWindow::gone() const { return closed_ || !qelWebViewAlive(view_); }

bool EngineBrowserWindow::screenRect(int* x, int* y, int* width, int* height) const {
  return qelWebViewGetRect(view_, x, y, width, height);
}

void EngineBrowserWindow::place(int x, int y, int width, int height) { qelWebViewSetRect(view_, x, y, width, height); }

void EngineBrowserWindow::hide() {
  qelWebViewShow(view_, false);
  if (!shown_) return;
  shown_ = false;
  if (owner_) owner_->wakeWaiters();
}

void EngineBrowserWindow::back() { qelWebViewGoBack(view_); }
void EngineBrowserWindow::forward() { qelWebViewGoForward(view_); }

std::string EngineBrowserWindow::externalCall(const std::string& request) {
  // The owner stays while the page's call runs, whatever the call does with it.
  VNBrowser* owner = owner_;
  if (owner) owner->addRef();
  std::string reply = calls_.call(request);
  if (owner) owner->release();
  return reply;
}

void EngineBrowserWindow::onExternal(void* user, const std::string& request, std::string* reply) {
  *reply = static_cast<EngineBrowserWindow*>(user)->externalCall(request);
}

void EngineBrowserWindow::onTitle(void* user, const char* title) {
  static_cast<EngineBrowserWindow*>(user)->title_ = qelUtf8ToCp932(title ? title : "");
}

void EngineBrowserWindow::onClose(void* user) { static_cast<EngineBrowserWindow*>(user)->closed_ = true; }

void EngineBrowserWindow::onDocument(void* user) { static_cast<EngineBrowserWindow*>(user)->calls_.releaseHandles(); }

// ---- the Browser object ----------------------------------------------------------------------

const MethodEntry VNBrowser::kMethodTable[] = {
    {"open", METHOD_OPEN},
    {"close", METHOD_CLOSE},
    {"setPos", METHOD_SET_POS},
    {"back", METHOD_BACK},
    {"forward", METHOD_FORWARD},
    {"isOK", METHOD_IS_OK},
    {nullptr, 0},
};

VNBrowser::VNBrowser(VNEngine* engine, IScriptThread* args) : VNBrowser(engine, args && args->argBool(1, false)) {}

VNBrowser::VNBrowser(VNEngine* engine, bool popup) : VNObject(engine) {
  window_ = std::make_unique<EngineBrowserWindow>(engine, this, popup, false);
}

VNBrowser::~VNBrowser() { window_.reset(); }

const char* VNBrowser::typeName() const { return "Browser"; }

void VNBrowser::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNBrowser::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  if (window_->shown()) VNObject::addWaiter(waiter, timeout, interrupt);
}

void VNBrowser::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case METHOD_OPEN:
      window_->navigate(args->argCount() >= 1 ? args->argString(0, "") : nullptr);
      break;
    case METHOD_CLOSE: window_->hide(); break;
    case METHOD_SET_POS:
      window_->place(args->argInt(0, 0), args->argInt(1, 0), args->argInt(2, engine()->getScreenWidth()),
                     args->argInt(3, engine()->getScreenHeight()));
      break;
    case METHOD_BACK: window_->back(); break;
    case METHOD_FORWARD: window_->forward(); break;
    case METHOD_IS_OK: args->setResultBool(window_->isOK()); break;
    default: VNObject::invoke(args, id); break;
  }
}

// ---- a page run like a script ----------------------------------------------------------------

VNBrowserThread::VNBrowserThread(VNEngine* engine, const char* page)
    : VNThread(engine), browser_(new VNBrowser(engine, false)) {
  browser_->window().navigate(page);
}

VNBrowserThread::~VNBrowserThread() { browser_->release(); }

void VNBrowserThread::step() {
  if (browser_->window().shown()) {
    browser_->addWaiter(this, -1, INTERRUPT_NONE);
  } else {
    stop();
  }
}

void vnInstallBrowser() {
  vnSetPopupBrowserFactory([](VNEngine* engine, bool topLevel) -> VNPopupBrowser* {
    return new EngineBrowserWindow(engine, nullptr, topLevel, true);
  });
  vnSetHostedThreadFactory(".htm", [](VNEngine* engine, const char* file) -> VNThread* {
    return new VNBrowserThread(engine, file);
  });
}
