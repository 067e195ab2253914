// ImageBuffer: the reference-counted picture shared between layers, image sources and animation
// frames, with the file operations that read an image file into it and write it as PNG.
//
// Planes: colour is pixel format 0 (0x00RRGGBB words), alpha pixel format 6 on the 0..128 scale,
// or null for an opaque picture. A buffer whose refCount is 2 or more is shared: whoever changes
// pixels first makes a private copy.
#pragma once
#include <cstdint>

struct QelPixmap;
struct QelStream;

struct ImageBuffer {
  int width;
  int height;
  QelPixmap* colour;   // owned
  QelPixmap* alpha;    // owned, or null
  int refCount;        // 1 at creation

  // A buffer of width x height with a colour plane and, with withAlpha, an alpha plane, both
  // zeroed; null when sizeAllowed says no or memory runs out.
  static ImageBuffer* create(int width, int height, bool withAlpha);
  // A side of 0 gives an empty picture; anything else must stay within the one bound every
  // picture has (kQelImageMaxBytes), so that no script or table row asks for gigabytes.
  static bool sizeAllowed(long long width, long long height);
  ImageBuffer* addRef() {
    ++refCount;
    return this;
  }
  bool shared() const { return refCount >= 2; }
  // Accepts null; the last release destroys both planes and the record.
  static void release(ImageBuffer* buffer);

  // Finds the image file of name by the "cg/" rule (ImageSource.h) and reads it; false only when
  // no file is found or its extension is neither .png nor .zaw (a damaged file is logged and
  // leaves the planes as the decoder left them). The out pointers may be null.
  bool load(const char* name, int* width, int* height, bool blend);
  // Decodes one open image file into the planes, chosen by its content: zaw when it has a zaw
  // header, PNG otherwise. Copy mode replaces the pixels and sizes the planes to the image
  // (never beyond the pixels they were made with), and width and height follow them; blend mode
  // alpha-blends the image over them at (0, 0).
  void read(QelStream* stream, int* width, int* height, bool blend);
  // Writes the colour plane as PNG (compression level 0), with data as the private chunk when
  // given. False after a log message.
  bool savePng(QelStream* stream, const uint8_t* data, int length) const;
};
