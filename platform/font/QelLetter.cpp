// "Letter" objects: the text operations over a Plain's two pixmaps.
#include "platform/font/QelLetter.h"

#include <cstring>

#include "platform/font/QelFont.h"
#include "platform/font/font_internal.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelMem.h"

const QelObjectType gQelObjectTypeLetter = {&gQelObjectTypePlain, "Letter"};

namespace {

// qelLetterCreate allocates every Letter object with sizeof(QelLetter), so this cast reaches the
// whole record, including the fields after plain.
QelLetter* L(QelObject* o) { return reinterpret_cast<QelLetter*>(o); }

// Releases the font and the face copy, then ends with the Plain destroy saved at creation.
// qelLetterCreate also calls it when attaching the pixmaps fails.
int opDestroy(QelObject* o) {
  if (!o) return 0;
  QelLetter* l = L(o);
  qelFontDestroy(l->font);
  l->font = nullptr;
  qelMemFree(l->faceData);
  l->faceData = nullptr;
  return l->plainDestroy(o);
}

// Makes sure the font exists at this size; false when it cannot be made.
bool ensureFont(QelLetter* l, int size, bool force) {
  // The size is recorded even when setup fails. Success is judged by qelFontSize, so asking for 16
  // twice sets the font up only once.
  if (!l->font) {
    l->font = qelFontCreate(size, l->fontFlags, l->faceData);
    if (!l->font) return false;
  } else if (force || size != l->size) {
    qelFontSetup(l->font, size, l->fontFlags, l->faceData);
  }
  l->size = size;
  return qelFontSize(l->font) > 0;
}

void rebuildIfSized(QelLetter* l) {
  // Before the first draw or measure, size is -1, so face and quality changes only update the
  // stored values until a font is first made.
  if (l->size != -1) ensureFont(l, l->size, true);
}

void opClear(QelObject* o) {
  QelPlain* p = &L(o)->plain;
  if (p->colour) qelPixmapFillAll(p->colour, 0);
  if (p->alpha) qelPixmapFillAll(p->alpha, 0);
}

void opClearRect(QelObject* o, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  QelPlain* p = &L(o)->plain;
  if (p->colour) qelPixmapFillRect(p->colour, x, y, w, h, 0);
  if (p->alpha) qelPixmapFillRect(p->alpha, x, y, w, h, 0);
}

int opDrawText(QelObject* o, int x, int y, int size, uint32_t colour, const char* text) {
  QelLetter* l = L(o);
  if (!ensureFont(l, size, false)) return -1;
  // A font exists at this point, so missing text or pixmaps return 0 rather than -1.
  if (!text || !l->plain.colour || !l->plain.alpha) return 0;
  // Between prepare and done, the glyphs this text needs may come from a batch rendered ahead.
  qelFontPrepareText(l->font, text, l->charMode);
  const char* cursor = text;
  while (int code = qelTextNextChar(&cursor, l->charMode)) {
    x += qelFontDrawChar(l->font, l->plain.colour, l->plain.alpha, colour, x, y, code);
  }
  qelFontPrepareDone(l->font);
  return 0;
}

int opTextWidth(QelObject* o, int size, const char* text) {
  QelLetter* l = L(o);
  if (!text || !ensureFont(l, size, false)) return 0;
  int width = 0;
  qelFontPrepareText(l->font, text, l->charMode);
  const char* cursor = text;
  while (int code = qelTextNextChar(&cursor, l->charMode)) width += qelFontCharWidth(l->font, code);
  qelFontPrepareDone(l->font);
  return width;
}

int opCharWidth(QelObject* o, int size, int code) {
  QelLetter* l = L(o);
  return ensureFont(l, size, false) ? qelFontCharWidth(l->font, code) : 0;
}

void opSetCharMode(QelObject* o, int mode) { L(o)->charMode = mode; }

void opSetFace(QelObject* o, int kind, size_t length, const void* data) {
  QelLetter* l = L(o);
  uint8_t* copy = nullptr;
  if (data) {
    // Zero bytes behind the copy end it as text or as UTF-16 (even after an odd length), so a
    // face copied without its terminator is still read within the block.
    copy = static_cast<uint8_t*>(qelMemAllocZero(length + 4));
    if (!copy) return;
    std::memcpy(copy, data, length);
  }
  qelMemFree(l->faceData);
  l->faceData = copy;
  // The kind replaces only the low byte and the quality bits are kept: 0x3FF with kind 1 becomes
  // 0x301.
  l->fontFlags = (l->fontFlags & ~0xFF) | (kind & 0xFF);
  rebuildIfSized(l);
}

void opSetQuality(QelObject* o, int q) {
  QelLetter* l = L(o);
  static const int kQualityBits[3] = {0x100, 0x300, 0x200};
  // The quality bits are replaced while the kind byte is kept: 0x301 with q=2 becomes 0x201, and
  // q=5 becomes 0x001.
  l->fontFlags = (l->fontFlags & 0xFF) + (q >= 0 && q <= 2 ? kQualityBits[q] : 0);
  rebuildIfSized(l);
}

}  // namespace

QelLetter* qelLetterOf(QelObject* o) {
  return o && o->ops->isA(o, &gQelObjectTypeLetter) ? L(o) : nullptr;
}

QelObject* qelLetterCreate(QelPixmap* colour, QelPixmap* alpha) {
  // The object and its ops table are sized for the Letter types so that the extra fields and slots
  // fit.
  QelObject* o = qelPlainCreateOfType(&gQelObjectTypeLetter, sizeof(QelLetter), sizeof(QelLetterOps));
  // The Letter owns the pixmaps even when it cannot be made, so they are freed here.
  if (!o) {
    qelPixmapDestroy(colour);
    qelPixmapDestroy(alpha);
    return nullptr;
  }
  QelLetter* l = L(o);
  QelLetterOps* ops = qelLetterOps(o);
  // The Plain destroy is saved before it is replaced so that opDestroy can chain to it.
  l->plainDestroy = ops->plain.destroy;
  ops->plain.destroy = opDestroy;
  ops->createPlanes = ops->plain.createPixmaps;
  ops->attachPlanes = ops->plain.attachPixmaps;
  ops->clear = opClear;
  ops->clearRect = opClearRect;
  ops->drawText = opDrawText;
  ops->textWidth = opTextWidth;
  ops->charWidth = opCharWidth;
  ops->setCharMode = opSetCharMode;
  ops->setFace = opSetFace;
  ops->setQuality = opSetQuality;
  l->size = -1;
  l->fontFlags = 0xFF;
  // Attaching runs only after every op is installed, so a failure is cleaned up through opDestroy.
  if (ops->attachPlanes(o, colour, alpha) < 0) {
    opDestroy(o);
    return nullptr;
  }
  return o;
}
