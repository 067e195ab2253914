// A layer's picture: the reference-counted ImageBuffer shared between layers, image sources and
// animation frames, and the LayerImage holder that binds one buffer to the layer's drawing object
// (a QelPlain the plane's compositor draws).
//
// The Plain never owns the buffer's pixmaps: it only points at them, and loses them (setPixmaps
// with nulls) before it is destroyed, so one picture can sit under several Plains at once.
#pragma once
#include <cstdint>
#include <vector>

struct QelObject;
struct QelPixmap;

struct ImageBuffer {
  int width, height;  // pixels
  QelPixmap* colour;  // format 0 (0x00RRGGBB words); owned
  QelPixmap* alpha;   // format 6 on the 0..128 scale, owned; null for an opaque picture
  int refCount;       // 1 at creation

  // A buffer of that size, with an alpha plane when asked; null on a bad size or no memory.
  static ImageBuffer* create(int width, int height, bool withAlpha);
  // Accepts null; destroys both pixmaps and the record when the count reaches zero or less.
  static void release(ImageBuffer* buffer);
  ImageBuffer* addRef() {
    ++refCount;
    return this;
  }
  bool shared() const { return refCount >= 2; }
};

class LayerImage {
 public:
  LayerImage();   // a Plain without pixmaps; plain() is null when it cannot be made
  ~LayerImage();  // the Plain loses its pixmaps first, then both buffers are released
  LayerImage(const LayerImage&) = delete;
  LayerImage& operator=(const LayerImage&) = delete;

  QelObject* plain() const { return plain_; }
  ImageBuffer* source() const { return source_; }

  // Takes a reference to buffer as the source (null drops it) and binds it to the Plain.
  void setSource(ImageBuffer* buffer);
  // Binds a buffer to the Plain: flags 0 with an alpha plane; without one, ignore-alpha and
  // opacity 255.
  void attach(ImageBuffer* buffer);

 private:
  QelObject* plain_ = nullptr;     // owned
  ImageBuffer* source_ = nullptr;  // counted reference
};
