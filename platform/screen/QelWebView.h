// A hosted web view: a page shown over the game picture (a child of the game window) or in a
// window of its own. The installed env (gsQelWebViewEnv) is the web engine of the platform; there
// is none without one or without a display, and then every create answers null.
//
// A page may talk back to its host through window.external, but only a page whose origin is the
// view's external origin (the engine's own server): the page's calls arrive on the main thread as
// request texts, and the reply text is what the page gets back, synchronously. Both are UTF-8.
//
// Everything here belongs to the main thread.
#pragma once
#include <string>

struct QelScreen;
struct QelWebView;

struct QelWebViewEvents {
  void* user;
  // window.external of a page of the external origin; null: pages get none.
  void (*external)(void* user, const std::string& request, std::string* reply);
  void (*titleChanged)(void* user, const char* title);  // may be null
  // The user asked to close a window of its own (the window stays); may be null.
  void (*closeRequested)(void* user);
  // A new document starts loading: whatever the old one was handed through window.external goes.
  void (*documentStarted)(void* user);  // may be null
};

struct QelWebViewOptions {
  bool topLevel;               // a window of its own; else a child over the game picture
  bool contextMenu;            // the page's context menu is offered
  bool newWindows;             // links and page script may open new windows
  const char* externalOrigin;  // "http://127.0.0.1:PORT"; null or empty: no page gets window.external
};

struct QelWebViewEnv {
  const char* name;
  // Hidden until shown; screen may be null for a window of its own.
  QelWebView* (*create)(QelScreen* screen, const QelWebViewOptions* options, const QelWebViewEvents* events);
  void (*destroy)(QelWebView* view);
  void (*load)(QelWebView* view, const char* uri);
  void (*reload)(QelWebView* view);
  void (*goBack)(QelWebView* view);
  void (*goForward)(QelWebView* view);
  void (*show)(QelWebView* view, bool shown);
  // A child view: game pixels of the picture. A window of its own: its screen rectangle.
  void (*setRect)(QelWebView* view, int x, int y, int width, int height);
  // The view's screen rectangle; false when it has none (never shown, or its window is gone).
  bool (*getRect)(QelWebView* view, int* x, int* y, int* width, int* height);
  bool (*alive)(QelWebView* view);  // false once the native window went away by itself
};

extern const QelWebViewEnv* gsQelWebViewEnv;

// The env's operations, each doing nothing for a null view (create: null without an env).
QelWebView* qelWebViewCreate(QelScreen* screen, const QelWebViewOptions* options, const QelWebViewEvents* events);
void qelWebViewDestroy(QelWebView* view);
void qelWebViewLoad(QelWebView* view, const char* uri);
void qelWebViewReload(QelWebView* view);
void qelWebViewGoBack(QelWebView* view);
void qelWebViewGoForward(QelWebView* view);
void qelWebViewShow(QelWebView* view, bool shown);
void qelWebViewSetRect(QelWebView* view, int x, int y, int width, int height);
bool qelWebViewGetRect(QelWebView* view, int* x, int* y, int* width, int* height);
bool qelWebViewAlive(QelWebView* view);
