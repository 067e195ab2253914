/*
 * Builds a frame animation from the Animation table and plays it as a thread on one layer. load
 * turns each known row into a frame in time order. attach resets the loop counters, decodes each
 * picture frame once and starts the clock. Each step walks the due frames, shows an erase or the
 * last due picture on target_, and then waits for the next displayed frame or stops. stop forgets
 * the layer, so a stopped animation draws nothing until it is attached again; frame buffers are
 * released only by the destructor.
 */
#include "presentation/image/VNAnimation.h"

#include <algorithm>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/image/ImageSource.h"
#include "presentation/image/VNImageTarget.h"

namespace {

// Values of the table's type column; a row of any other type is skipped.
enum { FRAME_IMAGE = 0, FRAME_LOOP = 1, FRAME_ERASE = 2 };

}  // namespace

VNAnimation::VNAnimation(VNEngine* engine) : VNThread(engine) {}

VNAnimation::~VNAnimation() {
  // The qualified call runs this class's stop, not that of a further override.
  VNAnimation::stop();
  for (AnimFrame& f : frames_) ImageBuffer::release(f.image);
}

VNAnimation* VNAnimation::load(VNEngine* engine, const char* name) {
  Database* db = engine ? engine->systemDb() : nullptr;
  if (!db || !name) return nullptr;
  SqlStatement st(db->handle(), "select time,type,param,loopCount from Animation where name=? order by time;");
  st.bindText(name);
  VNAnimation* animation = nullptr;
  while (st.next()) {
    AnimFrame f;
    f.time = st.getInt(0);
    switch (st.getInt(1)) {
      // A null param gives an empty name, which attach never loads; the frame then acts as a loop
      // to 0 for ever.
      case FRAME_IMAGE: f.imageName = st.getText(2) ? st.getText(2) : ""; break;
      case FRAME_LOOP:
        f.loopTarget = st.getInt(2);
        f.loopCount = st.getInt(3);
        break;
      case FRAME_ERASE: f.erase = true; break;
      // continue drops the row, so a name whose rows all have unknown types gives null.
      default: continue;
    }
    if (!animation) animation = new VNAnimation(engine);
    animation->addFrame(f);
  }
  return animation;
}

void VNAnimation::addFrame(const AnimFrame& frame) {
  // upper_bound puts a frame after every frame of the same time, so equal times keep the order
  // they were added in.
  auto at = std::upper_bound(frames_.begin(), frames_.end(), frame.time,
                             [](int t, const AnimFrame& f) { return t < f.time; });
  frames_.insert(at, frame);
}

void VNAnimation::attach(VNImageTarget* layer, int timeScale, int startTime, int stopFrameTime, int duration) {
  KeepAlive alive(this);
  if (!isEnded()) stop();
  timeScale_ = timeScale > 0 ? timeScale : 1;
  stopFrameTime_ = stopFrameTime;
  // startTime 500 with duration 2000 gives stopTime_ 2500. Duration 0, or a sum of 0, means no
  // limit.
  stopTime_ = duration != 0 ? startTime + duration : 0;
  releaseTarget();
  target_ = layer;
  for (AnimFrame& f : frames_) {
    f.loopCounter = 0;
    // Frames decoded by an earlier attach keep their buffers.
    if (f.imageName.empty() || f.image) continue;
    int w = 0, h = 0;
    if (!vnGetImageFileSize(f.imageName.c_str(), &w, &h)) {
      // It will act as a jump back to the start; say why the animation restarts there.
      if (engine()) vnPrintMessage(engine(), "指定された画像がみつかりません: %s", f.imageName.c_str());
      continue;
    }
    f.image = ImageBuffer::create(w, h, true);
    if (f.image) f.image->load(f.imageName.c_str(), nullptr, nullptr, false);
  }
  start();
  // The index and clock are set after start(), so the clock offset is taken against the started
  // thread's run time.
  index_ = 0;
  setClock(startTime);
}

bool VNAnimation::stopsAt(long long frameTime) const {
  // With a stop time, the clock must be past it and the frame at or after stopFrameTime_; a
  // stopFrameTime_ of 0 lets any frame end it.
  if (stopTime_ != 0) return clock() > stopTime_ && frameTime >= stopFrameTime_;
  return stopFrameTime_ != 0 && frameTime >= stopFrameTime_;
}

void VNAnimation::step() {
  KeepAlive alive(this);
  const unsigned count = static_cast<unsigned>(frames_.size());
  ImageBuffer* chosen = nullptr;
  bool erase = false;
  // Scaled in 64 bits: with time 1000 and scale 3 the frame is due once the clock reaches 3000.
  while (index_ < count && static_cast<long long>(frames_[index_].time) * timeScale_ <= clock()) {
    AnimFrame& f = frames_[index_];
    const long long frameTime = static_cast<long long>(f.time) * timeScale_;
    bool last = false;
    if (f.image) {
      ++index_;
      chosen = f.image;
    } else if (f.erase) {
      ++index_;
      erase = true;
      last = true;
    } else {
      // A loop frame, or a picture that could not be loaded.
      bool done = false;
      // With loopCount 2, visits 1 and 2 jump back (counter 0 and 1) and visit 3 passes. A
      // negative count passes at once; 0 never passes.
      if (f.loopCount != 0) done = f.loopCounter++ >= f.loopCount;
      if (done) {
        // The counter is cleared so that an outer loop replays this one in full.
        f.loopCounter = 0;
        ++index_;
      } else {
        // Clamped so that a loop target scaled past the int range does not wrap.
        setClock(static_cast<int>(std::clamp<long long>(static_cast<long long>(f.loopTarget) * timeScale_,
                                                        INT32_MIN, INT32_MAX)));
        index_ = 0;
        last = true;
      }
    }
    // Setting index_ to count ends the walk, and the thread is stopped below.
    if (stopsAt(frameTime)) index_ = count;
    // Erase and jump end the walk; picture frames do not, so of several due pictures only the last
    // is shown.
    if (last) break;
  }

  if (target_) {
    if (erase) {
      target_->eraseImage();
    } else if (chosen) {
      // Invalidated before the swap too: a smaller picture must not leave the old one's edges.
      if (chosen != target_->sourceImage()) {
        target_->invalidate();
        target_->setSourceImage(chosen);
      }
      target_->invalidate();
    }
  }
  // The thread goes on only while frames remain and a layer is attached.
  if (index_ < count && target_) {
    target_->waitDisplayUpdate(this);
  } else {
    stop();
  }
}

void VNAnimation::stop() {
  KeepAlive alive(this);
  VNThread::stop();
  releaseTarget();
}

void VNAnimation::releaseTarget() { target_ = nullptr; }
