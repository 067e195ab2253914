#include "presentation/layer/VNLayerBase.h"

#include "platform/compose/QelPlain.h"
#include "presentation/display/VNDisplay.h"

VNLayerBase::VNLayerBase(VNEngine* engine) : VNEventSystem(engine) {}

VNLayerBase::~VNLayerBase() {
  if (VNDisplay* d = display()) d->forgetLayer(this);
  delete image_;
}

VNDisplay* VNLayerBase::display() const { return vnDisplayOf(engine()); }

void VNLayerBase::getPosition(int* x, int* y) const {
  int px = 0, py = 0;
  if (QelObject* p = plain()) p->ops->getPosition(p, &px, &py);
  if (x) *x = px;
  if (y) *y = py;
}

void VNLayerBase::getSize(int* width, int* height) const {
  ImageBuffer* b = image_ ? image_->source() : nullptr;
  if (width) *width = b ? b->width : 0;
  if (height) *height = b ? b->height : 0;
}

void VNLayerBase::getOffset(int* x, int* y) const { getPosition(x, y); }

void VNLayerBase::applyOffset(int x, int y) {
  QelObject* p = plain();
  if (!p) return;
  int px = 0, py = 0;
  p->ops->getPosition(p, &px, &py);
  if (px == x && py == y) return;
  invalidate();
  p->ops->setPosition(p, x, y);
  invalidate();
}

bool VNLayerBase::isMouseOver() const {
  VNDisplay* d = display();
  if (!d) return false;
  int x = 0, y = 0, w = 0, h = 0;
  getPosition(&x, &y);
  getSize(&w, &h);
  const int mx = d->mouseX(), my = d->mouseY();
  // In 64 bits: a layer placed near the edge of the int range must not wrap into view.
  return mx >= x && static_cast<long long>(mx) < static_cast<long long>(x) + w && my >= y &&
         static_cast<long long>(my) < static_cast<long long>(y) + h;
}

void VNLayerBase::show() {
  if (VNDisplay* d = display()) d->showLayer(this);
}

void VNLayerBase::hide() {
  if (VNDisplay* d = display()) d->hideLayer(this, true);
  wakeWaiters();
}

void VNLayerBase::setLevel(int level, int order) {
  VNDisplay* d = display();
  if (d && isShown()) {
    d->reinsertLayer(this, level, order);
  } else {
    storeLevel(level, order);
  }
}

void VNLayerBase::getBounds(int* left, int* top, int* right, int* bottom) const {
  int l = 0, t = 0, r = 0, b = 0;
  getSize(&r, &b);
  if (QelObject* p = plain()) {
    qelPlainOps(p)->getBounds(p, &l, &t, &r, &b);
    int x = 0, y = 0;
    p->ops->getPosition(p, &x, &y);
    l += x, t += y, r += x, b += y;
  }
  *left = l, *top = t, *right = r, *bottom = b;
}

void VNLayerBase::invalidateRect(int left, int top, int right, int bottom) {
  if (planeBits_ == 0 || !plain()) return;
  VNDisplay* d = display();
  if (!d) return;
  QelObject* p = plain();
  qelPlainOps(p)->getBounds(p, &left, &top, &right, &bottom);
  int x = 0, y = 0;
  p->ops->getPosition(p, &x, &y);
  d->invalidate(planeBits_, left + x, top + y, right + x, bottom + y);
}

void VNLayerBase::invalidate() {
  int w = 0, h = 0;
  getSize(&w, &h);
  invalidateRect(0, 0, w, h);
}

bool VNLayerBase::isShown() const {
  VNDisplay* d = display();
  return d && (planeBits_ & (1 << d->currentPlane())) != 0;
}

bool VNLayerBase::isShownOnOtherPlane() const {
  VNDisplay* d = display();
  return d && (planeBits_ & (1 << (1 - d->currentPlane()))) != 0;
}

void VNLayerBase::setImage(ImageBuffer* buffer) {
  invalidate();
  if (!image_) image_ = new LayerImage;
  image_->setSource(buffer);
  if (VNDisplay* d = display()) d->layerImageChanged(this);
}

int VNLayerBase::getMouseX() const {
  VNDisplay* d = display();
  return d ? d->mouseX() : 0;
}

int VNLayerBase::getMouseY() const {
  VNDisplay* d = display();
  return d ? d->mouseY() : 0;
}
