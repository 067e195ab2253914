// VNScrollImages: script type "ScrollImages", a large virtual picture made of image files placed
// at positions, seen through a view rectangle and scrolled over time (staff rolls, long maps).
// Only the entries that overlap the view have a layer; the others are released as they leave it,
// so a long picture costs the memory of one screen.
#pragma once
#include <string>
#include <vector>

#include "presentation/layer/VNLayer.h"

class VNScrollImages;

// Moves the content from a start to a target over a duration, once per displayed frame.
class VNScrollImagesScrollThread : public VNThread {
 public:
  VNScrollImagesScrollThread(VNEngine* engine, VNScrollImages* owner) : VNThread(engine), owner_(owner) {}
  void begin(int startX, int startY, int targetX, int targetY, int duration);
  void step() override;
  void detach() { owner_ = nullptr; }  // the widget is going

 private:
  using VNThread::start;

  VNScrollImages* owner_;  // not counted: the widget owns this thread
  int targetX_ = 0, targetY_ = 0;
  int duration_ = 0;  // ms
  int startX_ = 0, startY_ = 0;
  long long distanceX_ = 0, distanceY_ = 0;
};

class VNScrollImages : public VNLayerBase {
 public:
  // From a script: x, y, width, height of the view (the screen's by default), has alpha, level.
  VNScrollImages(VNEngine* engine, IScriptThread* args);
  ~VNScrollImages() override;

  const char* typeName() const override;  // "ScrollImages"
  // Waits last as long as a move; without a move running there is nothing to wait for.
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  void getOffset(int* x, int* y) const override;  // the scroll position
  // The content's origin at screen (x, y): entries overlapping the view are shown, others released.
  void applyOffset(int x, int y) override;
  void show() override;
  void hide() override;
  void setType(int type) override;
  void applyOpacity(int percent) override;

  // Adds an image at content position (x, y); it appears at the next placement.
  void addEntry(int x, int y, const char* name);
  // While shown: scrolls from the current position to (x, y) over duration ms (at once for 0 or less).
  void move(int x, int y, int duration);

  int entryCount() const { return static_cast<int>(entries_.size()); }
  // The layer of entry i in content order (by y), null while it is out of view.
  VNLayer* entryLayer(int i) const;
  bool moving() const { return thread_ && !thread_->isEnded(); }

  enum { METHOD_ENTRY = 2, METHOD_MOVE = 3 };

 private:
  struct Entry {
    int x, y;           // content pixels
    int width, height;  // the image's size
    std::string name;
    VNLayer* layer;     // one reference while in view, else null
  };

  void releaseEntryLayers();

  static const MethodEntry kMethodTable[];

  int viewX_ = 0, viewY_ = 0, viewWidth_ = 0, viewHeight_ = 0;
  bool hasAlpha_ = false;
  int scrollX_ = -1, scrollY_ = -1;  // the content origin on screen; -1 until first placed
  std::vector<Entry> entries_;       // ascending y
  VNScrollImagesScrollThread* thread_;  // one reference
};
