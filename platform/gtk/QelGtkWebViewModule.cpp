// The web view env the GTK screen installs: a stand-in that opens the WebKitGTK module on the first
// view a game asks for and then hands over to the module's env, so a game that shows no page never
// maps WebKitGTK and its libraries. Without the module no view is made, as without a display, and
// the log says why.
#include "platform/app/QelBackEndModule.h"
#include "platform/gtk/QelGtkScreen.h"
#include "platform/screen/QelWebView.h"

#if ENGINE_WEBKIT

namespace {

const QelWebViewEnv* moduleEnv() {
  static const QelWebViewEnv* env = nullptr;
  if (!env) {
    using EnvFn = const QelWebViewEnv* (*)();
    auto fn = reinterpret_cast<EnvFn>(qelBackEndModuleSymbol("vnengine-webview.so", "qelWebViewModuleEnv"));
    if (fn) env = fn();
  }
  return env;
}

QelWebView* create(QelScreen* screen, const QelWebViewOptions* options, const QelWebViewEvents* events) {
  const QelWebViewEnv* env = moduleEnv();
  if (!env) return nullptr;
  // Views are made only while this stand-in is installed and no view exists yet, so the module's
  // env takes over before any view of it is seen by the other operations.
  gsQelWebViewEnv = env;
  return env->create(screen, options, events);
}

// Views come from the module's env only; these forward to it in case one reaches the stand-in.
void destroy(QelWebView* view) { moduleEnv()->destroy(view); }
void load(QelWebView* view, const char* uri) { moduleEnv()->load(view, uri); }
void reload(QelWebView* view) { moduleEnv()->reload(view); }
void goBack(QelWebView* view) { moduleEnv()->goBack(view); }
void goForward(QelWebView* view) { moduleEnv()->goForward(view); }
void show(QelWebView* view, bool shown) { moduleEnv()->show(view, shown); }
void setRect(QelWebView* view, int x, int y, int w, int h) { moduleEnv()->setRect(view, x, y, w, h); }
bool getRect(QelWebView* view, int* x, int* y, int* w, int* h) { return moduleEnv()->getRect(view, x, y, w, h); }
bool alive(QelWebView* view) { return moduleEnv()->alive(view); }

const QelWebViewEnv kStandIn = {"webkitgtk (not yet loaded)", create, destroy, load, reload, goBack, goForward,
                                show, setRect, getRect, alive};

}  // namespace

void qelGtkWebViewInstall() { gsQelWebViewEnv = &kStandIn; }

#else

void qelGtkWebViewInstall() {}

#endif
