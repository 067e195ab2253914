/*
 * Wraps a text layer in a VNWindow frame that it creates, updates after the text for placement,
 * showing and levels, and lets go of in its destructor. The frame takes every blend-type and
 * opacity change and the image and window script methods, while the text keeps everything else.
 */
#include "presentation/widget/VNTextWindow.h"

#include "engine/object/IScriptThread.h"
#include "presentation/widget/VNWindow.h"

VNTextWindow::VNTextWindow(VNEngine* engine, IScriptThread* args) : VNTextLayer(engine, args) {
  // The frame takes the rectangle the base constructor left on the text, at levelPlus of the
  // text's level and 1.
  frame_ = new VNWindow(engine, x(), y(), width(), height(), levelPlus(level(), 1));
  // Not counted: the frame is ours, and what it leaves unhandled comes back to the text.
  frame_->setAccele(this, true);
}

VNTextWindow::~VNTextWindow() {
  // frame_ is cleared before the frame is told anything, so any override here that runs during the
  // teardown finds no frame and leaves it alone.
  VNWindow* frame = frame_;
  frame_ = nullptr;
  frame->unsetAccele(this);
  frame->hide();
  frame->release();
}

const char* VNTextWindow::typeName() const { return "TextWindow"; }

void VNTextWindow::resize(int x, int y, int width, int height, int top, int left, int bottom, int right) {
  VNTextLayer::resize(x, y, width, height, top, left, bottom, right);
  if (frame_) frame_->create(x, y, width, height);
}

void VNTextWindow::applyOffset(int x, int y) {
  VNTextLayer::applyOffset(x, y);
  if (frame_) frame_->applyOffset(x, y);
}

void VNTextWindow::show() {
  VNTextLayer::show();
  if (frame_) frame_->show();
}

void VNTextWindow::hide() {
  KeepAlive alive(this);
  VNTextLayer::hide();
  if (frame_) frame_->hide();
}

void VNTextWindow::setLevel(int level, int order) {
  VNTextLayer::setLevel(level, order);
  if (frame_) frame_->setLevel(levelPlus(level, 1), order);
}

void VNTextWindow::setType(int type) {
  if (frame_) frame_->setType(type);
}

void VNTextWindow::applyOpacity(int percent) {
  if (frame_) frame_->applyOpacity(percent);
}

void VNTextWindow::invoke(IScriptThread* args, int id) {
  if (!args) return;
  // The image-layer and window methods (drawing, background, frame parts, buttons) are the frame's.
  if ((id >= VNLayer::METHOD_DRAW && id <= 11) || id == VNWindow::METHOD_WINDOW_DRAW_POS) {
    if (frame_) frame_->invoke(args, id);
    return;
  }
  VNTextLayer::invoke(args, id);
}

void VNTextWindow::mergeMethodTables(VNMethodMap& map) {
  VNTextLayer::mergeMethodTables(map);
  VNWindow::mergeMethodTables(map);
}
