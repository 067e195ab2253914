// What image sources and animations need of the layer they draw on. The image layer implements
// it; the display wakes the threads waiting in waitDisplayUpdate once per drawn frame.
#pragma once

struct ImageBuffer;
class VNAnimation;
class VNThread;

class VNImageTarget {
 public:
  // The picture the layer shows (its source buffer), or null.
  virtual ImageBuffer* sourceImage() = 0;
  // Replaces the source by a counted reference to image and shows it (bound to the drawing object,
  // or blurred again when the layer has a blur kernel).
  virtual void setSourceImage(ImageBuffer* image) = 0;
  // Makes the picture transparent black (a private blank buffer, both planes 0), removes the blur
  // kernel and invalidates the layer.
  virtual void eraseImage() = 0;
  // Stops the layer's current animation and keeps a counted reference to this one, or to none.
  // The layer stops the animation it holds before it goes: the animation does not count it.
  virtual void setAnimation(VNAnimation* animation) = 0;
  virtual bool isShown() = 0;
  virtual void invalidate() = 0;
  // Makes thread wait until the next displayed frame.
  virtual void waitDisplayUpdate(VNThread* thread) = 0;

 protected:
  ~VNImageTarget() = default;
};
