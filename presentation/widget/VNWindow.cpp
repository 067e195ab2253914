#include "presentation/widget/VNWindow.h"

#include <algorithm>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/widget/VNButton.h"
#include "presentation/widget/WidgetArgs.h"
#include "presentation/widget/WidgetImages.h"

const MethodEntry VNWindow::kMethodTable[] = {
    {"setBackground", METHOD_SET_BACKGROUND},
    {"setFrame", METHOD_SET_FRAME},
    {"entryButton", METHOD_ENTRY_BUTTON},
    {"drawPos", METHOD_WINDOW_DRAW_POS},
    {nullptr, 0},
};

VNWindow::VNWindow(VNEngine* engine, IScriptThread* args) : VNLayer(engine) {
  const WidgetRect r = vnWidgetArgRect(engine, args, 1);
  storeLevel(args ? args->argInt(5, 0) : 0, 0);
  // Called here, not from a base constructor, where the window's own create would not run.
  create(r.x, r.y, r.width, r.height);
}

VNWindow::VNWindow(VNEngine* engine, int x, int y, int width, int height, int level) : VNLayer(engine) {
  storeLevel(level, 0);
  create(x, y, width, height);
}

VNWindow::~VNWindow() {
  for (VNButton* b : buttons_) {
    b->unsetAccele(this);
    b->release();
  }
  buttons_.clear();
  releaseFrame();
  for (ImageBuffer*& p : parts_) {
    ImageBuffer::release(p);
    p = nullptr;
  }
}

const char* VNWindow::typeName() const { return "Window"; }

void VNWindow::create(int x, int y, int width, int height) {
  VNLayer::create(x, y, width, height);
  // The new picture starts with the drawing defaults; a window keeps the look it was given (a
  // message window's transparency from the settings would be lost on every resize).
  VNLayerBase::setType(blendType());
  VNLayerBase::applyOpacity(opacity());
  getSize(&width_, &height_);
  applyBackground();
  rebuildFrame();
}

// ---- background and frame --------------------------------------------------------------------

void VNWindow::applyBackground() {
  if (!backgroundImage_.empty()) {
    if (ImageBuffer* picture = vnWidgetLookUpImage(engine(), backgroundImage_.c_str())) {
      setImage(picture);
      ImageBuffer::release(picture);
      int x = 0, y = 0;
      getOffset(&x, &y);
      VNLayer::applyOffset(x, y);
      invalidate();
    }
  } else if (backgroundAlpha_ >= 1) {
    drawColor(static_cast<uint32_t>(backgroundColour_), backgroundAlpha_);
  }
}

void VNWindow::releaseFrame() {
  if (!frame_) return;
  VNLayer* frame = frame_;
  frame_ = nullptr;
  frame->hide();
  frame->release();
}

// The frame: an optional whole-frame image, then the edges tiled from the top-left corner (bottom
// and right fall back to top and left), then the four corners over them.
void VNWindow::rebuildFrame() {
  releaseFrame();
  if (frameImage_.empty() && !parts_[PART_TOP]) return;
  int x = 0, y = 0;
  getOffset(&x, &y);
  frame_ = new VNLayer(engine(), x, y, width_, height_, true, levelPlus(level(), -2), 0, order());
  frame_->drawColor(0, 0);
  if (!frameImage_.empty()) {
    if (ImageBuffer* picture = vnWidgetLookUpImage(engine(), frameImage_.c_str())) {
      frame_->drawBuffer(0, 0, picture);
      ImageBuffer::release(picture);
    }
  }
  const int w = width_, h = height_;
  if (ImageBuffer* top = parts_[PART_TOP]) {
    ImageBuffer* bottom = parts_[PART_BOTTOM] ? parts_[PART_BOTTOM] : top;
    // Parts always have a size above 0; the guards keep a bad one from looping for ever.
    for (int px = 0; top->width > 0 && px < w; px += top->width) frame_->drawBuffer(px, 0, top);
    for (int px = 0; bottom->width > 0 && px < w; px += bottom->width) frame_->drawBuffer(px, h - bottom->height, bottom);
  }
  if (ImageBuffer* left = parts_[PART_LEFT]) {
    ImageBuffer* right = parts_[PART_RIGHT] ? parts_[PART_RIGHT] : left;
    for (int py = 0; left->height > 0 && py < h; py += left->height) frame_->drawBuffer(0, py, left);
    for (int py = 0; right->height > 0 && py < h; py += right->height) frame_->drawBuffer(w - right->width, py, right);
  }
  if (ImageBuffer* p = parts_[PART_TOP_LEFT]) frame_->drawBuffer(0, 0, p);
  if (ImageBuffer* p = parts_[PART_TOP_RIGHT]) frame_->drawBuffer(w - p->width, 0, p);
  if (ImageBuffer* p = parts_[PART_BOTTOM_RIGHT]) frame_->drawBuffer(w - p->width, h - p->height, p);
  if (ImageBuffer* p = parts_[PART_BOTTOM_LEFT]) frame_->drawBuffer(0, h - p->height, p);
  // A new frame layer looks like the window and stands with it.
  frame_->setType(blendType());
  frame_->applyOpacity(opacity());
  if (isShown()) frame_->show();
}

void VNWindow::setBackgroundColour(int colour, int alpha) {
  backgroundColour_ = colour;
  backgroundAlpha_ = alpha;
  backgroundImage_.clear();
  frameImage_.clear();
  applyBackground();
}

void VNWindow::setBackgroundImage(const char* background, const char* frame) {
  backgroundImage_ = background ? background : "";
  applyBackground();
  frameImage_ = frame ? frame : "";
  rebuildFrame();
}

void VNWindow::setFrameParts(const char* const* names, int count) {
  for (int i = 0; i < count && i < PART_COUNT; ++i) {
    if (!names[i]) continue;
    ImageBuffer* picture = vnWidgetLookUpImage(engine(), names[i]);
    if (!picture || picture->width <= 0 || picture->height <= 0) {
      ImageBuffer::release(picture);
      continue;
    }
    ImageBuffer::release(parts_[i]);
    parts_[i] = picture;
  }
  rebuildFrame();
}

// ---- buttons ---------------------------------------------------------------------------------

void VNWindow::entryButton(VNButton* button) {
  if (!button) return;
  // Weak: the button does not keep the window alive, and loses the pointer when the window goes.
  button->setAccele(this, true);
  button->setLevel(levelPlus(level(), -3), 0);
  for (VNButton* b : buttons_) {
    if (b == button) return;
  }
  button->addRef();
  buttons_.push_back(button);
}

// ---- place and look --------------------------------------------------------------------------

void VNWindow::applyOffset(int x, int y) {
  VNLayer::applyOffset(x, y);
  if (frame_) frame_->applyOffset(x, y);
}

void VNWindow::show() {
  VNLayerBase::show();
  if (frame_) frame_->show();
  for (VNButton* b : buttons_) b->show();
}

void VNWindow::hide() {
  KeepAlive alive(this);
  VNLayerBase::hide();
  if (frame_) frame_->hide();
  // A copy: a button's hide may run a waiter's wake, which must not see the walk change.
  std::vector<VNButton*> buttons = buttons_;
  for (VNButton* b : buttons) b->hide();
}

void VNWindow::setLevel(int level, int order) {
  VNLayerBase::setLevel(level, order);
  if (frame_) frame_->setLevel(levelPlus(level, -2), order);
  for (VNButton* b : buttons_) b->setLevel(levelPlus(level, -3), 0);
}

void VNWindow::setType(int type) {
  VNLayerBase::setType(type);
  if (frame_) frame_->setType(type);
  for (VNButton* b : buttons_) b->setType(type);
}

void VNWindow::applyOpacity(int percent) {
  VNLayerBase::applyOpacity(percent);
  if (frame_) frame_->applyOpacity(percent);
  for (VNButton* b : buttons_) b->applyOpacity(percent);
}

// ---- script methods --------------------------------------------------------------------------

void VNWindow::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    case METHOD_SET_BACKGROUND:
      if (args->argType(0) == IScriptThread::ARG_INT) {
        setBackgroundColour(args->argInt(0, 0), args->argInt(1, 100));
      } else if (args->argType(0) == IScriptThread::ARG_STRING) {
        setBackgroundImage(args->argString(0, ""), args->argString(1, ""));
      } else {
        setBackgroundColour(0, 0);
      }
      break;
    case METHOD_SET_FRAME: {
      const char* names[PART_COUNT] = {};
      const int count = std::min(args->argCount(), static_cast<int>(PART_COUNT));
      // A value that is not a name counts as none and leaves its part alone.
      for (int i = 0; i < count; ++i) names[i] = args->argType(i) == IScriptThread::ARG_STRING ? args->argText(i) : nullptr;
      setFrameParts(names, count);
      break;
    }
    case METHOD_ENTRY_BUTTON: entryButton(dynamic_cast<VNButton*>(args->argObject(0))); break;
    case METHOD_WINDOW_DRAW_POS: VNLayer::invoke(args, VNLayer::METHOD_DRAW_POS); break;
    default: VNLayer::invoke(args, id); break;
  }
}

void VNWindow::mergeMethodTables(VNMethodMap& map) {
  VNLayer::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
