#include "presentation/layer/VNLayer.h"

#include "presentation/image/ImageBuffer.h"
#include "presentation/image/VNAnimation.h"
#include "presentation/image/ImageSource.h"

#include <algorithm>
#include <climits>
#include <string>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "engine/object/IScriptThread.h"
#include "platform/blit/QelBlit.h"
#include "platform/log/QelLog.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayerImages.h"

const MethodEntry VNLayer::kMethodTable[] = {
    {"draw", METHOD_DRAW},
    {"merge", METHOD_MERGE},
    {"setOffsetMode", METHOD_SET_OFFSET_MODE},
    {"setTransEnter", METHOD_SET_TRANS_ENTER},
    {"drawPos", METHOD_DRAW_POS},
    {nullptr, 0},
};

// ---- construction ----------------------------------------------------------------------------

VNLayer::VNLayer(VNEngine* engine) : VNLayerBase(engine) {}

VNLayer::VNLayer(VNEngine* engine, int x, int y, int width, int height, bool hasAlpha, int level, int offsetMode,
                 int order)
    : VNLayerBase(engine), hasAlpha_(hasAlpha), offsetMode_(offsetMode) {
  storeLevel(level, order);
  create(x, y, width, height);
}

VNLayer::VNLayer(VNEngine* engine, const char* imageName, int level, int offsetMode, int order)
    : VNLayerBase(engine), offsetMode_(offsetMode) {
  storeLevel(level, order);
  createShowing(0, 0, imageName);
}

VNLayer::VNLayer(VNEngine* engine, IScriptThread* args) : VNLayerBase(engine) {
  if (args && args->argType(1) == IScriptThread::ARG_STRING) {
    initFromLayerInit(args->argString(1, ""));
    return;
  }
  const int x = args ? args->argInt(1, 0) : 0, y = args ? args->argInt(2, 0) : 0;
  const int width = args ? args->argInt(3, -1) : -1, height = args ? args->argInt(4, -1) : -1;
  hasAlpha_ = args ? args->argBool(5, true) : true;
  storeLevel(args ? args->argInt(6, 0) : 0, 0);
  offsetMode_ = args ? args->argInt(7, 0) : 0;
  create(x, y, width, height);
}

VNLayer::VNLayer(const VNLayer& other)
    : VNLayerBase(other.engine()), hasAlpha_(other.hasAlpha_), offsetMode_(other.offsetMode_) {
  storeLevel(other.level(), other.order());
  int w = 0, h = 0;
  other.getSize(&w, &h);
  create(other.offsetX_, other.offsetY_, w, h);
  if (other.image() && other.image()->source()) {
    setImage(other.image()->source());
    if (image()) image()->shareBlur(*other.image());
  }
  setType(other.blendType());
  applyOpacity(other.opacity());
  applyRotate(other.angle());
  applyZoom(other.zoomX(), other.zoomY());
  setAffineOffset(other.originX(), other.originY());
  storeBlurType(other.blurType());
}

const char* VNLayer::typeName() const { return "Layer"; }

void VNLayer::create(int x, int y, int width, int height) {
  if (width < 0) width = engine() ? engine()->getScreenWidth() : 0;
  if (height < 0) height = engine() ? engine()->getScreenHeight() : 0;
  if (!ImageBuffer::sizeAllowed(width, height)) {
    qelLogPrintf(2, "layer %dx%d: larger than a picture may be (%zu MiB), left empty\n", width, height,
                 kQelImageMaxBytes >> 20);
    width = height = 0;
  }
  createImage(width, height, hasAlpha_);
  applyOffset(x, y);
  // A shown layer is re-inserted, as any change of place does.
  setLevel(level(), order());
}

// The whole lookup, animations included: an animation's layer starts at 100 x 100 and shows its
// frames as they come due. Without a name (a LayerInit row without image) nothing is looked up.
void VNLayer::createShowing(int x, int y, const char* name) {
  ImageSource* source = name ? vnLoadImageSource(engine(), name, true) : nullptr;
  if (!source) {
    create(x, y, -1, -1);
    return;
  }
  int w = 0, h = 0;
  source->getSize(&w, &h);
  create(x, y, w, h);
  setImage(*source);
  delete source;
}

void VNLayer::initFromLayerInit(const char* name) {
  std::string imageName;
  int type = 0, opacity = 100, x = 0, y = 0;
  Database* db = engine() ? engine()->systemDb() : nullptr;
  if (db) {
    SqlStatement st(db->handle(), "select image,type,opacity,x,y,offsetMode,level from LayerInit where name=?;");
    st.bindText(name);
    if (st.isPrepared() && st.next()) {
      if (!st.isNull(0)) imageName = st.getText(0);
      if (!st.isNull(1)) type = st.getInt(1);
      if (!st.isNull(2)) opacity = st.getInt(2);
      if (!st.isNull(3)) x = st.getInt(3);
      if (!st.isNull(4)) y = st.getInt(4);
      if (!st.isNull(5)) offsetMode_ = st.getInt(5);
      if (!st.isNull(6)) storeLevel(st.getInt(6), order());
      st.reset();
    }
  }
  createShowing(x, y, imageName.empty() ? nullptr : imageName.c_str());
  setType(type);
  applyOpacity(opacity);
}

// ---- position ----------------------------------------------------------------------------------

void VNLayer::getOffset(int* x, int* y) const {
  if (x) *x = offsetX_;
  if (y) *y = offsetY_;
}

void VNLayer::applyOffset(int x, int y) {
  offsetX_ = x;
  offsetY_ = y;
  updatePosition();
}

// The anchor: which point of the picture sits at the logical position. Halves round toward zero.
// Modes outside 0-8 anchor at the top-left.
void VNLayer::updatePosition() {
  int w = 0, h = 0;
  getSize(&w, &h);
  int dx = 0, dy = 0;
  switch (offsetMode_) {
    case 1: dx = w / 2; break;
    case 2: dx = w; break;
    case 3: dx = w, dy = h / 2; break;
    case 4: dx = w, dy = h; break;
    case 5: dx = w / 2, dy = h; break;
    case 6: dy = h; break;
    case 7: dy = h / 2; break;
    case 8: dx = w / 2, dy = h / 2; break;
    default: break;
  }
  // In 64 bits: a logical position near the end of the int range must not wrap.
  auto sub = [](int a, int b) { return static_cast<int>(std::clamp<long long>(static_cast<long long>(a) - b, INT_MIN, INT_MAX)); };
  VNLayerBase::applyOffset(sub(offsetX_, dx), sub(offsetY_, dy));
}

void VNLayer::setOffsetMode(int mode) {
  offsetMode_ = mode;
  applyOffset(offsetX_, offsetY_);
}

bool VNLayer::isMouseOver() const {
  if (!VNLayerBase::isMouseOver()) return false;
  ImageBuffer* b = image() ? image()->source() : nullptr;
  if (!transEnter_ || !b || !b->alpha) return true;
  int x = 0, y = 0;
  getPosition(&x, &y);
  return *qelPixmapAt(b->alpha, getMouseX() - x, getMouseY() - y) != 0;
}

// ---- pictures ----------------------------------------------------------------------------------

void VNLayer::placeAfterNewPicture() {
  // Also while hidden: a centred layer whose picture changed size is placed by the new size.
  applyOffset(offsetX_, offsetY_);
  invalidate();
}

VNLayer::~VNLayer() { setAnimation(nullptr); }

void VNLayer::hide() {
  stopAnimation();
  VNLayerBase::hide();
}

void VNLayer::stopAnimation() { setAnimation(nullptr); }

void VNLayer::setImage(ImageSource& source) {
  stopAnimation();
  if (isShown()) invalidate();
  source.applyTo(*this);
  if (isShown()) placeAfterNewPicture();
}

bool VNLayer::drawImage(const char* name) {
  ImageSource* source = vnLoadImageSource(engine(), name ? name : "", true);
  if (!source) return false;
  setImage(*source);
  delete source;
  return true;
}

bool VNLayer::loadImage(const char* name) {
  stopAnimation();
  if (!image()) return false;
  if (isShown()) invalidate();
  if (!makeRoomFor(name) && !image()->makeWritableBlank()) return false;
  ImageBuffer* b = image()->source();
  if (!b || !b->load(name, nullptr, nullptr, false)) return false;
  // Copy mode may have given the planes a new size: the drawing object is bound again.
  VNLayerBase::setImage(b);
  placeAfterNewPicture();
  return true;
}

// Loading sizes the planes to the picture but cannot grow them past the pixels they were made
// with: a picture larger than that gets a new blank buffer of its own size, which is private.
// False when the planes are large enough (or the picture's size cannot be read). A shared buffer
// is not the one that will be written: its private copy is made at the buffer's present size.
bool VNLayer::makeRoomFor(const char* name) {
  ImageBuffer* b = image()->source();
  int w = 0, h = 0;
  if (!b || !vnGetImageFileSize(name, &w, &h)) return false;
  const int roomW = b->shared() ? b->width : b->colour->capacityWidth;
  const int roomH = b->shared() ? b->height : b->colour->capacityHeight;
  if (w <= roomW && h <= roomH) return false;
  ImageBuffer* room = ImageBuffer::create(w, h, b->alpha != nullptr);
  if (!room) return false;  // refused as too large: the picture is cut to the planes there are
  VNLayerBase::setImage(room);
  ImageBuffer::release(room);
  return true;
}

ImageBuffer* VNLayer::sourceImage() { return image()->source(); }

void VNLayer::setSourceImage(ImageBuffer* picture) {
  VNLayerBase::setImage(picture);
  placeAfterNewPicture();
}

void VNLayer::eraseImage() {
  if (image()->makeWritableBlank()) {
    ImageBuffer* b = image()->source();
    if (b) {
      qelPixmapFillAll(b->colour, 0);
      if (b->alpha) qelPixmapFillAll(b->alpha, 0);
    }
  }
  image()->setBlurKernel(nullptr, 0, 0);
  invalidate();
}

void VNLayer::setAnimation(VNAnimation* animation) {
  if (animation) animation->addRef();
  if (animation_) {
    VNAnimation* old = animation_;
    animation_ = nullptr;
    old->stop();
    old->release();
  }
  animation_ = animation;
}

void VNLayer::waitDisplayUpdate(VNThread* thread) {
  if (VNDisplay* display = vnDisplayOf(engine())) display->waitUpdate(thread);
}

bool VNLayer::mergeImage(const char* name) {
  stopAnimation();
  if (isShown()) invalidate();
  // The file is alpha-blended over the pixels the layer already has, so they are kept.
  if (!image()->makeWritable()) return false;
  ImageBuffer* b = image()->source();
  if (!b || !b->load(name, nullptr, nullptr, true)) return false;
  image()->reapplyBlur();
  placeAfterNewPicture();
  return true;
}

// Copies both planes of buffer to (x, y) of the source, which must be writable. An opaque buffer
// makes its area of an alpha plane opaque; alphaShift > 0 shifts the copied alpha right.
void VNLayer::copyPlanes(ImageBuffer* buffer, int x, int y, int alphaShift) {
  ImageBuffer* b = image()->source();
  qelPixmapBlit(b->colour, x, y, buffer->colour, 0, 0, buffer->width, buffer->height);
  if (!b->alpha) return;
  if (!buffer->alpha) {
    qelPixmapFillRect(b->alpha, x, y, buffer->width, buffer->height, 0xFF);
    // An opaque picture dims like one whose alpha is full everywhere.
    if (alphaShift > 0)
      qelPixmapCopyShifted(b->alpha, x, y, b->alpha, x, y, buffer->width, buffer->height, alphaShift);
  } else if (alphaShift > 0) {
    qelPixmapCopyShifted(b->alpha, x, y, buffer->alpha, 0, 0, buffer->width, buffer->height, alphaShift);
  } else {
    qelPixmapBlit(b->alpha, x, y, buffer->alpha, 0, 0, buffer->width, buffer->height);
  }
}

// A still picture only; unlike the other drawing operations it leaves a running animation alone.
bool VNLayer::drawPos(int x, int y, const char* name) {
  ImageBuffer* picture = vnLayerLookUpImage(engine(), name);
  if (!picture) return false;
  blitBuffer(x, y, picture);
  ImageBuffer::release(picture);
  return true;
}

void VNLayer::drawBuffer(int x, int y, ImageBuffer* buffer) {
  // The animation's next frame would replace what is drawn here.
  stopAnimation();
  blitBuffer(x, y, buffer);
}

void VNLayer::blitBuffer(int x, int y, ImageBuffer* buffer) {
  if (!buffer || !image() || !writablePixels(true)) return;
  copyPlanes(buffer, x, y, 0);
  image()->reapplyBlur();
  invalidateRect(x, y, x + buffer->width, y + buffer->height);
}

void VNLayer::copyImage(ImageBuffer* buffer) { copyImageAlphaShift(buffer, 0); }

void VNLayer::copyImageAlphaShift(ImageBuffer* buffer, int shift) {
  stopAnimation();
  if (!buffer || !image()) return;
  invalidate();
  if (!writablePixels(false)) return;
  copyPlanes(buffer, 0, 0, shift);
  image()->reapplyBlur();
  invalidate();
  applyOffset(offsetX_, offsetY_);
}

void VNLayer::setImageAlphaShift(ImageSource& source, int shift) {
  if (source.image()) {
    copyImageAlphaShift(source.image(), shift);
  } else if (source.animation()) {
    setImage(source);
  }
}

void VNLayer::copyImageTo(ImageBuffer* buffer) const {
  ImageBuffer* b = image() ? image()->source() : nullptr;
  if (!buffer || !b) return;
  qelPixmapBlit(buffer->colour, 0, 0, b->colour, 0, 0, b->width, b->height);
  if (buffer->alpha && b->alpha) qelPixmapBlit(buffer->alpha, 0, 0, b->alpha, 0, 0, b->width, b->height);
}

void VNLayer::drawColor(uint32_t colour, int alpha) {
  stopAnimation();
  if (!image() || !writablePixels(false)) return;
  ImageBuffer* b = image()->source();
  qelPixmapFill(b->colour, colour & 0xFFFFFF);
  if (b->alpha) qelPixmapFill(b->alpha, static_cast<uint32_t>(std::clamp(alpha, 0, 255)));
  // A solid colour has nothing to blur; blurType keeps its value.
  image()->setBlurKernel(nullptr, 0, 0);
  invalidate();
}

void VNLayer::fillRect(int x, int y, int width, int height, uint32_t colour, int alpha) {
  stopAnimation();
  if (!image() || width <= 0 || height <= 0 || !writablePixels(true)) return;
  ImageBuffer* b = image()->source();
  qelPixmapFillRect(b->colour, x, y, width, height, colour & 0xFFFFFF);
  if (b->alpha) qelPixmapFillRect(b->alpha, x, y, width, height, static_cast<uint32_t>(std::clamp(alpha, 0, 255)));
  image()->reapplyBlur();
  invalidateRect(x, y, x + width, y + height);
}

// ---- script methods --------------------------------------------------------------------------

void VNLayer::invoke(IScriptThread* args, int id) {
  if (!args) return;
  auto showIf = [&](int index) {
    if (args->argBool(index, false)) show();
  };
  switch (id) {
    case METHOD_DRAW:
      if (args->argType(0) == IScriptThread::ARG_INT) {
        drawColor(static_cast<uint32_t>(args->argInt(0, 0)), args->argInt(1, 255));
        showIf(2);
      } else if (args->argType(0) == IScriptThread::ARG_STRING) {
        const char* name = args->argString(0, "");
        if (drawImage(name)) {
          showIf(1);
        } else {
          args->printMessage("%sの画像を開くことができません。", name);
        }
      }
      break;
    case METHOD_MERGE:
      if (args->argType(0) == IScriptThread::ARG_STRING) {
        const char* name = args->argString(0, "");
        if (mergeImage(name)) {
          showIf(1);
        } else {
          args->printMessage("%sの画像ファイルを開くことができません。", name);
        }
      }
      break;
    case METHOD_SET_OFFSET_MODE: setOffsetMode(args->argInt(0, 8)); break;
    case METHOD_SET_TRANS_ENTER: setTransEnter(args->argBool(0, false)); break;
    case METHOD_DRAW_POS:
      if (args->argType(2) == IScriptThread::ARG_STRING) {
        const char* name = args->argString(2, "");
        if (drawPos(args->argInt(0, 0), args->argInt(1, 0), name)) {
          showIf(3);
        } else {
          args->printMessage("%sの画像を開くことができません。", name);
        }
      }
      break;
    default: VNLayerBase::invoke(args, id); break;
  }
}

void VNLayer::mergeMethodTables(VNMethodMap& map) {
  VNLayerBase::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
