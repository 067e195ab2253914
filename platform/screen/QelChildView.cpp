// Child views over the game window. The list lives on the screen and is touched on the main thread
// only. Rectangle, visibility and picture may change on any thread under the view's lock; the
// window is asked to repaint only from the view's message, on the main thread.
#include "platform/screen/QelChildView.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/app/QelApp.h"
#include "platform/screen/screen_internal.h"

namespace {
// The view's own message: its rectangle, visibility or picture changed.
constexpr uint32_t kRepaintMessage = 0x8001;  // the first private (application) message
}  // namespace

struct QelChildView {
  QelScreen* screen = nullptr;      // null once the screen is gone; main thread
  QelChildView* next = nullptr;     // in the screen's list; main thread
  QelWindow* notify = nullptr;      // receives kRepaintMessage on the main thread; owned
  mutable std::mutex lock;          // guards everything below
  QelRect rect{};                   // game pixels
  bool shown = false;
  QelRect painted{};                // what the window was last asked to repaint as shown; empty when hidden
  std::vector<uint32_t> picture;    // pictureWidth x pictureHeight words, rows packed
  int pictureWidth = 0, pictureHeight = 0;
  int pictureCount = 0;
  bool repaintPosted = false;       // one message at a time in the queue
};

namespace {

void invalidateArea(QelScreen* screen, const QelRect& r) {
  if (!screen || r.width <= 0 || r.height <= 0) return;
  const QelNativeWindowOps* native = qelWindowEnvNative();
  QelWindowInstance* in = qelWindowInstanceOf(screen);
  if (!native || !in || !in->window || !in->window->native) return;
  native->invalidate(in->window->native, r.x, r.y, r.width, r.height);
}

// The main thread's side of every change: repaint where the view was and where it is now.
intptr_t notifyProc(QelWindow* window, uint32_t message, uintptr_t, intptr_t) {
  if (message != kRepaintMessage) return 0;
  auto* v = static_cast<QelChildView*>(window->userData);
  QelRect before, now;
  {
    std::lock_guard<std::mutex> g(v->lock);
    v->repaintPosted = false;
    before = v->painted;
    now = v->shown ? v->rect : QelRect{};
    v->painted = now;
  }
  invalidateArea(v->screen, before);
  invalidateArea(v->screen, now);
  return 0;
}

// Called with the lock held.
void postRepaint(QelChildView* v) {
  if (v->repaintPosted) return;
  v->repaintPosted = true;
  qelAppPostMessage(v->notify, kRepaintMessage, 0, 0);
}

}  // namespace

QelChildView* qelChildViewCreate(QelScreen* screen) {
  auto* v = new (std::nothrow) QelChildView;
  if (!v) return nullptr;
  v->notify = qelWindowCreate(nullptr, notifyProc, v);
  if (!v->notify) {
    delete v;
    return nullptr;
  }
  v->screen = screen;
  if (screen) {
    v->next = screen->children;
    screen->children = v;
  }
  return v;
}

void qelChildViewDestroy(QelChildView* view) {
  if (!view) return;
  if (QelScreen* s = view->screen) {
    invalidateArea(s, view->painted);
    for (QelChildView** at = &s->children; *at; at = &(*at)->next) {
      if (*at == view) {
        *at = view->next;
        break;
      }
    }
  }
  qelAppDiscardMessages(view->notify);
  qelWindowDestroy(view->notify);
  delete view;
}

void qelChildViewSetRect(QelChildView* view, int x, int y, int width, int height) {
  if (!view) return;
  std::lock_guard<std::mutex> g(view->lock);
  view->rect = QelRect{x, y, width, height};
  postRepaint(view);
}

void qelChildViewShow(QelChildView* view, bool shown) {
  if (!view) return;
  std::lock_guard<std::mutex> g(view->lock);
  if (view->shown == shown) return;
  view->shown = shown;
  postRepaint(view);
}

void qelChildViewSetPicture(QelChildView* view, const void* pixels, int width, int height, int stride) {
  if (!view || !pixels || width <= 0 || height <= 0 || stride < width * 4) return;
  std::lock_guard<std::mutex> g(view->lock);
  view->picture.resize(static_cast<size_t>(width) * height);
  auto* from = static_cast<const uint8_t*>(pixels);
  for (int row = 0; row < height; ++row) {
    std::memcpy(&view->picture[static_cast<size_t>(row) * width], from + static_cast<size_t>(row) * stride,
                static_cast<size_t>(width) * 4);
  }
  view->pictureWidth = width;
  view->pictureHeight = height;
  ++view->pictureCount;
  if (view->shown) postRepaint(view);
}

bool qelChildViewShown(const QelChildView* view) {
  if (!view) return false;
  std::lock_guard<std::mutex> g(view->lock);
  return view->shown;
}

void qelChildViewGetRect(const QelChildView* view, int* x, int* y, int* width, int* height) {
  QelRect r{};
  if (view) {
    std::lock_guard<std::mutex> g(view->lock);
    r = view->rect;
  }
  *x = r.x;
  *y = r.y;
  *width = r.width;
  *height = r.height;
}

int qelChildViewPictureCount(const QelChildView* view) {
  if (!view) return 0;
  std::lock_guard<std::mutex> g(view->lock);
  return view->pictureCount;
}

bool qelChildViewPicturePixel(const QelChildView* view, int x, int y, uint32_t* out) {
  if (!view) return false;
  std::lock_guard<std::mutex> g(view->lock);
  if (x < 0 || y < 0 || x >= view->pictureWidth || y >= view->pictureHeight) return false;
  *out = view->picture[static_cast<size_t>(y) * view->pictureWidth + x];
  return true;
}

void qelChildViewPictureSize(const QelChildView* view, int* width, int* height) {
  if (!view) {
    *width = *height = 0;
    return;
  }
  std::lock_guard<std::mutex> g(view->lock);
  *width = view->pictureWidth;
  *height = view->pictureHeight;
}

void qelChildViewsPaint(QelScreen* screen, void* native, const QelNativeWindowOps* ops, uintptr_t paintContext) {
  if (!ops->paintChild) return;
  for (QelChildView* v = screen->children; v; v = v->next) {
    std::lock_guard<std::mutex> g(v->lock);
    if (!v->shown || v->rect.width <= 0 || v->rect.height <= 0 || v->picture.empty()) continue;
    ops->paintChild(native, v->picture.data(), v->pictureWidth, v->pictureHeight, v->pictureWidth * 4, v->rect.x,
                    v->rect.y, v->rect.width, v->rect.height, paintContext);
  }
}

void qelChildViewsDetach(QelScreen* screen) {
  for (QelChildView* v = screen->children; v;) {
    QelChildView* next = v->next;
    v->screen = nullptr;
    v->next = nullptr;
    v = next;
  }
  screen->children = nullptr;
}
