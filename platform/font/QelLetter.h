// "Letter": a "Plain" image that owns a font and draws CP932 text into its colour pixmap and its
// 8-bit alpha pixmap. Text layers use one as their drawing surface.
//
// The font is made on first use at the size asked for, and set up again whenever another size is
// asked for or the face or quality changes; a Letter whose font cannot be made draws nothing.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/compose/QelPlain.h"

struct QelFont;

extern const QelObjectType gQelObjectTypeLetter;

struct QelLetter {
  QelPlain plain;
  int (*plainDestroy)(QelObject* object);   // the "Plain" destroy this type's destroy ends with
  QelFont* font;                            // owned, null until first use
  int size;                                 // pixels, -1 = none yet
  int charMode;                             // text walk mode (2: every byte >= 0x80 leads)
  int fontFlags;                            // low byte face kind, 0x100/0x200 quality bits
  uint8_t* faceData;                        // owned copy of the face bytes, zero bytes appended
};

struct QelLetterOps {
  QelPlainOps plain;
  int (*createPlanes)(QelObject* object, int width, int height, int colourFormat, int alphaFormat);
  int (*attachPlanes)(QelObject* object, QelPixmap* colour, QelPixmap* alpha);
  void (*clear)(QelObject* object);
  void (*clearRect)(QelObject* object, int x, int y, int width, int height);
  // 0, or -1 when no font can be made at this size (nothing is drawn).
  int (*drawText)(QelObject* object, int x, int y, int size, uint32_t colour, const char* text);
  int (*textWidth)(QelObject* object, int size, const char* text);
  int (*charWidth)(QelObject* object, int size, int code);
  void (*setCharMode)(QelObject* object, int mode);
  // kind 1: data is CP932 text, kind 2: UTF-16 text; length bytes are copied.
  void (*setFace)(QelObject* object, int kind, size_t length, const void* data);
  // 2: anti-aliased outline glyphs; 0 and 1: two-level glyphs; other values: the outline driver.
  void (*setQuality)(QelObject* object, int quality);
};

// A Letter over the two pixmaps (alpha 8-bit), which it owns from then on; null on failure.
QelObject* qelLetterCreate(QelPixmap* colour, QelPixmap* alpha);

// The Letter behind an object, or null when the object is not a "Letter".
QelLetter* qelLetterOf(QelObject* object);
inline QelLetterOps* qelLetterOps(QelObject* object) { return reinterpret_cast<QelLetterOps*>(object->ops); }
