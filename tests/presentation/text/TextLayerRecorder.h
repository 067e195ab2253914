// A text layer for the context tests: the layer side of IVNTextLayer over a Letter surface with the
// generated "QelBox" face, so advances are exact (24 px for a double-byte character at size 24,
// 12 for ASCII). It owns the runs, scrolls and clears as a text layer does, and logs the calls a
// test wants to see in order.
#pragma once
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/object/VNObject.h"
#include "platform/font/QelLetter.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/text/IVNTextLayer.h"
#include "presentation/text/VNTextContext.h"

class TextLayerRecorder : public VNObject, public IVNTextLayer {
 public:
  TextLayerRecorder() : VNObject(nullptr) {
    letter_ = qelLetterCreate(qelPixmapCreate(8, 8, 0), qelPixmapCreate(8, 8, 6));
    qelLetterOps(letter_)->setFace(letter_, 1, 7, "QelBox");
    qelLetterOps(letter_)->setQuality(letter_, 2);
  }
  ~TextLayerRecorder() override {
    if (letter_) letter_->ops->destroy(letter_);
  }

  VNObject* textLayerObject() override { return this; }
  int textAreaWidth() override { return areaWidth; }
  int visibleHeight() override { return visible; }
  int topMargin() override { return top; }
  int scrollOffset() override { return scroll; }
  int textBottom() override { return bottom; }
  void setTextBottom(int y) override { bottom = y; }
  bool keepLines() override { return keep; }
  bool autoRoll() override { return roll; }
  bool warnOnOverflow() override { return warn; }
  bool isShown() override { return shown; }
  bool pendingClear() override { return clearPending; }
  int currentId() override { return id; }
  int waitPerChar() override { return wait; }
  int defaultColour() override { return colour; }
  int defaultEdgeColour() override { return edge; }
  int defaultAttr() override { return attr; }
  int defaultSize() override { return size; }
  int defaultPitch() override { return pitch; }

  int charWidth(int sz, int code) override { return qelLetterOps(letter_)->charWidth(letter_, sz, code); }
  void addTextInfo(VNTextInfo* run) override { runs.emplace_back(run); }
  void placeChar(VNTextInfo* run, int code, std::deque<PendingRuby>& pending) override {
    placed.push_back({code, run->x + run->width, run->y, run->size});
    run->appendChar(code, charWidth(run->size, code), pending);
  }
  // As a text layer scrolls: a log moves its view; otherwise the runs at the top go and the rest
  // move up.
  void scrollText(int pixels) override {
    calls.push_back("scroll " + std::to_string(pixels));
    if (keep) {
      scroll += pixels;
      return;
    }
    while (!runs.empty() && runs.front()->y <= 0) {
      for (VNTextContext* c : contexts) c->forgetRun(runs.front().get());
      runs.erase(runs.begin());
    }
    const int up = runs.empty() ? pixels : std::max(pixels, runs.front()->y);
    for (auto& r : runs) r->y -= up;
  }
  void showCursor(bool on) override {
    if (calls.empty() || calls.back() != (on ? "cursor on" : "cursor off")) calls.push_back(on ? "cursor on" : "cursor off");
  }
  void clear(bool now, bool all) override {
    calls.push_back(std::string("clear ") + (now ? "1" : "0") + (all ? "1" : "0"));
    if (!now) {
      clearPending = true;
      return;
    }
    if (all || !keep) {
      for (VNTextContext* c : contexts) {
        for (auto& r : runs) c->forgetRun(r.get());
      }
      runs.clear();
      scroll = bottom = 0;
    }
    for (VNTextContext* c : contexts) c->reset(all);
    clearPending = false;
  }
  void show() override {
    shown = true;
    calls.push_back("show");
  }
  void setCursorPosition(int x, int y) override {
    cursorX = x;
    cursorY = y;
  }
  void addContext(VNTextContext* c) override { contexts.push_back(c); }
  void removeContext(VNTextContext* c) override { contexts.erase(std::find(contexts.begin(), contexts.end(), c)); }
  VNTextContext* lastWritingContext() override { return last; }
  void setLastWritingContext(VNTextContext* c) override { last = c; }

  // The text of each line, top to bottom, gathered from the runs by their y.
  std::vector<std::string> lines() const {
    std::vector<std::pair<int, std::string>> byY;
    for (auto& r : runs) {
      auto it = std::find_if(byY.begin(), byY.end(), [&](auto& l) { return l.first == r->y; });
      if (it == byY.end()) {
        byY.push_back({r->y, r->text});
      } else {
        it->second += r->text;
      }
    }
    std::stable_sort(byY.begin(), byY.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (auto& l : byY) out.push_back(l.second);
    return out;
  }

  struct Placed {
    int code, x, y, size;
  };

  int areaWidth = 240, visible = 400, top = 16, scroll = 0, bottom = 0;
  bool keep = false, roll = false, warn = false, shown = false, clearPending = false;
  int id = -1, wait = 20;
  int colour = 0xFFFFFF, edge = 0, attr = 0, size = 24, pitch = 33;
  int cursorX = -1, cursorY = -1;
  std::vector<std::unique_ptr<VNTextInfo>> runs;
  std::vector<Placed> placed;
  std::vector<std::string> calls;
  std::vector<VNTextContext*> contexts;
  VNTextContext* last = nullptr;

 private:
  QelObject* letter_ = nullptr;
};
