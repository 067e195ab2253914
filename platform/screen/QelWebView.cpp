// The web view operations over the installed env. A view is made by the env in force and goes
// back to it; envs are installed at start-up and by tests, never while views exist.
#include "platform/screen/QelWebView.h"

const QelWebViewEnv* gsQelWebViewEnv = nullptr;

QelWebView* qelWebViewCreate(QelScreen* screen, const QelWebViewOptions* options, const QelWebViewEvents* events) {
  if (!gsQelWebViewEnv || !options || !events) return nullptr;
  return gsQelWebViewEnv->create(screen, options, events);
}

void qelWebViewDestroy(QelWebView* view) {
  if (view && gsQelWebViewEnv) gsQelWebViewEnv->destroy(view);
}
void qelWebViewLoad(QelWebView* view, const char* uri) {
  if (view && uri && gsQelWebViewEnv) gsQelWebViewEnv->load(view, uri);
}
void qelWebViewReload(QelWebView* view) {
  if (view && gsQelWebViewEnv) gsQelWebViewEnv->reload(view);
}
void qelWebViewGoBack(QelWebView* view) {
  if (view && gsQelWebViewEnv) gsQelWebViewEnv->goBack(view);
}
void qelWebViewGoForward(QelWebView* view) {
  if (view && gsQelWebViewEnv) gsQelWebViewEnv->goForward(view);
}
void qelWebViewShow(QelWebView* view, bool shown) {
  if (view && gsQelWebViewEnv) gsQelWebViewEnv->show(view, shown);
}
void qelWebViewSetRect(QelWebView* view, int x, int y, int width, int height) {
  if (view && gsQelWebViewEnv) gsQelWebViewEnv->setRect(view, x, y, width, height);
}
bool qelWebViewGetRect(QelWebView* view, int* x, int* y, int* width, int* height) {
  return view && gsQelWebViewEnv && gsQelWebViewEnv->getRect(view, x, y, width, height);
}
bool qelWebViewAlive(QelWebView* view) { return view && gsQelWebViewEnv && gsQelWebViewEnv->alive(view); }
