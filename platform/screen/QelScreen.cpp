// The generic screen: creation with the env's table copied and completed from the defaults, views
// of the surface, the mode and decor bookkeeping, and destruction.
//
// A view is a pixmap wrapped over part of the surface. The driver may recreate the surface (a
// refused full screen), so every view is listed on its screen and re-bound by viewRefresh. When
// the screen goes away, its views stay valid pixmaps but shrink to nothing: their memory was the
// surface, and a later draw must not reach it.
#include "platform/screen/QelScreen.h"

#include <cstring>

#include "platform/blit/QelBlit.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/screen/screen_internal.h"
#include "platform/util/QelMem.h"

const char kQelScreenNoChange[] = "NOCHANGE";
namespace {
const char kCopiedMarker[] = "COPYED";
}
const QelScreenDecor* const kQelScreenCopied = reinterpret_cast<const QelScreenDecor*>(kCopiedMarker);

struct QelScreenView {
  QelScreenView* previous;
  QelScreenView* next;
  QelScreen* screen;   // null once the screen is gone
  QelPixmap* view;
  int x, y;            // surface pixel of the view's origin
};

namespace {

size_t alignUp(size_t n) { return (n + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t); }

void unlinkView(QelScreenView* v) {
  if (v->screen) {
    if (v->previous) v->previous->next = v->next;
    else v->screen->views = v->next;
    if (v->next) v->next->previous = v->previous;
  }
  qelMemFree(v);
}

void viewReleased(QelPixmap*, void* user) { unlinkView(static_cast<QelScreenView*>(user)); }

// The view's updateRect: drawing into a view tells the env which surface area changed.
void viewUpdateRect(QelPixmap* pixmap, int x, int y, int width, int height) {
  auto* v = static_cast<QelScreenView*>(pixmap->releaseUser);
  if (v && v->screen) gsQelScreenEnv->convertRect(v->screen, x + v->x, y + v->y, width, height);
}

void bindView(QelScreenView* v, const QelPixmap* surface) {
  QelPixmap* p = v->view;
  p->data = surface->data + static_cast<ptrdiff_t>(v->y) * surface->stride + static_cast<ptrdiff_t>(v->x) * surface->pixelStep;
  p->stride = surface->stride;
  p->pixelStep = surface->pixelStep;
  p->bitsPerPixel = surface->bitsPerPixel;
  p->bytesPerPixel = surface->bytesPerPixel;
  // The format travels with the layout: a recreated surface of another format must not be
  // written in the old one.
  p->flags = surface->flags;
  p->ops->getPixel = surface->ops->getPixel;
  p->ops->putPixel = surface->ops->putPixel;
}

void defaultViewRefresh(QelScreen* screen) {
  QelPixmap* surface = gsQelScreenEnv->getPixmap(screen);
  if (!surface) return;
  for (QelScreenView* v = screen->views; v; v = v->next) bindView(v, surface);
}

int defDestroy(QelScreen* screen) {
  qelChildViewsDetach(screen);
  if (gsQelScreenEnv->destroy) gsQelScreenEnv->destroy(screen);
  for (QelScreenView* v = screen->views; v;) {
    QelScreenView* next = v->next;
    QelPixmap* p = v->view;
    p->releaseHook = nullptr;
    p->releaseUser = nullptr;
    p->width = p->height = p->capacityWidth = p->capacityHeight = 0;
    p->data = nullptr;
    qelMemFree(v);
    v = next;
  }
  screen->views = nullptr;
  qelMemFree(screen);
  return 0;
}

QelPixmap* defCreateView(QelScreen* screen, int x, int y, int width, int height) {
  QelPixmap* surface = gsQelScreenEnv->getPixmap ? gsQelScreenEnv->getPixmap(screen) : nullptr;
  if (!surface) return nullptr;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (width < 0) width = surface->width;
  if (height < 0) height = surface->height;
  if (x + width > surface->width) width = surface->width - x;
  if (y + height > surface->height) height = surface->height - y;
  // A view that starts outside the surface would wrap an empty or negative area.
  if (width <= 0 || height <= 0) return nullptr;
  uint8_t* at = surface->data + static_cast<ptrdiff_t>(y) * surface->stride + static_cast<ptrdiff_t>(x) * surface->pixelStep;
  QelPixmap* view = qelPixmapWrap(width, height, QEL_FORMAT_XRGB32, at, surface->stride, surface->pixelStep);
  if (!view) return nullptr;
  auto* v = static_cast<QelScreenView*>(qelMemAllocZero(sizeof(QelScreenView)));
  if (v) {
    v->screen = screen;
    v->view = view;
    v->x = x;
    v->y = y;
    bindView(v, surface);
    v->next = screen->views;
    if (v->next) v->next->previous = v;
    screen->views = v;
    view->setReleaseHook(view, viewReleased, v);
    view->ops->updateRect = viewUpdateRect;
  }
  return view;
}

void defPresentRect(QelScreen*, int, int, int, int) {}
int defPresentRectOffset(QelScreen*, int, int, int, int, int, int, intptr_t) { return 0; }

int defSetMode(QelScreen* screen, int depth, int mode, const QelScreenDecor* decor) {
  QelScreen old = *screen;
  screen->depth = depth;
  screen->mode = mode;
  if (!decor) screen->decor = QelScreenDecor{};
  else if (decor != kQelScreenCopied) screen->decor = *decor;
  return gsQelScreenEnv->changeMode ? (gsQelScreenEnv->changeMode(screen, &old) < 0 ? -1 : 0) : 0;
}

int defSetDecor(QelScreen*, const QelScreenDecor*) { return -1; }
int defGetPosition(QelScreen*, int*, int*) { return -1; }

int defSetPosition(QelScreen* screen, int x, int y) {
  if (x == kQelScreenDefaultPosition) x = screen->x;
  if (y == kQelScreenDefaultPosition) y = screen->y;
  return gsQelScreenEnv->move ? gsQelScreenEnv->move(screen, x, y) : 0;
}

int defShow(QelScreen*, int) { return 0; }
void defMenu(QelScreen*) {}
void defMenuId(QelScreen*, unsigned) {}
void defMenuRadio(QelScreen*, unsigned, unsigned, unsigned) {}
void defMenuCheck(QelScreen*, unsigned, int) {}
void defFonts(QelScreen*, QelFontFamilyFn, void*) {}

}  // namespace

const QelScreenOps qelScreenDefaultOps = {
    defDestroy,     defCreateView, defPresentRect, defPresentRectOffset, defSetMode, defSetDecor,
    defGetPosition, defSetPosition, defShow,      defMenu,              defMenu,    defMenu,
    defMenuId,      defMenuId,     defMenuRadio,  defMenuCheck,         defFonts,
};

QelScreen* qelScreenCreate(int x, int y, int width, int height, int depth, int mode, const QelScreenDecor* decor) {
  const QelScreenEnv* env = gsQelScreenEnv;
  size_t opCount = env->opCount;
  if (opCount < kQelScreenOpCount) {
    qelDebugMessage("invalid gsQelScreenEnv");
  }
  size_t headBytes = alignUp(sizeof(QelScreen));
  size_t opsBytes = alignUp(sizeof(QelScreenOps));
  auto* block = static_cast<uint8_t*>(qelMemAllocZero(headBytes + opsBytes + env->instanceSize));
  if (!block) return nullptr;
  auto* screen = reinterpret_cast<QelScreen*>(block);
  auto* ops = reinterpret_cast<QelScreenOps*>(block + headBytes);
  // Only the slots the env really has are copied; a short table is not read past its end.
  using Slot = void (*)();
  auto* dst = reinterpret_cast<Slot*>(ops);
  auto* defaults = reinterpret_cast<const Slot*>(&qelScreenDefaultOps);
  auto* src = reinterpret_cast<const Slot*>(env->ops);
  for (size_t i = 0; i < kQelScreenOpCount; ++i) {
    Slot s = (src && i < opCount) ? src[i] : nullptr;
    dst[i] = s ? s : defaults[i];
  }
  screen->ops = ops;
  screen->instance = env->instanceSize ? block + headBytes + opsBytes : nullptr;
  screen->x = x;
  screen->y = y;
  screen->width = width;
  screen->height = height;
  screen->depth = depth;
  screen->mode = mode;
  if (decor) screen->decor = *decor;
  screen->viewRefresh = defaultViewRefresh;
  if (env->create && env->create(screen) < 0) {
    qelMemFree(screen);
    return nullptr;
  }
  return screen;
}

namespace {
int gComCount = 0;
}

int qelComStart() {
  // No component system stands behind the count; the first start reports success as the real
  // initialisation would.
  if (gComCount++ == 0) return 0;
  return gComCount;
}

void qelComStop() {
  if (gComCount > 0) --gComCount;
}
