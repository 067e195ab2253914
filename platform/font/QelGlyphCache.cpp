// The glyph cache of a font: 179 buckets keyed by (face id, size, code) and one LRU list. Both
// drivers keep their glyphs here; an entry also carries the driver that made it, so a font whose
// quality changes never draws the other driver's glyph.
//
// Memory is bounded by counting each entry as 64 bytes plus its coverage: before an entry goes in,
// the least recently used entries leave while the total would pass 256 KiB. A hit moves the entry
// to the front of both the LRU list and its bucket chain.
//
// Beside the cache, a short list holds the glyphs that width queries rendered: a page measures a
// line and then draws it, and hinting a glyph twice would cost as much again as rendering it. The
// list is not the cache: its glyphs enter the cache only when drawn, as a fresh load would.
#include "platform/font/font_internal.h"
#include "platform/util/QelMem.h"

namespace {

void unlink(QelFont* font, QelFontCacheEntry* e) {
  if (e->lruPrev) e->lruPrev->lruNext = e->lruNext;
  else font->lruHead = e->lruNext;
  if (e->lruNext) e->lruNext->lruPrev = e->lruPrev;
  else font->lruTail = e->lruPrev;
  if (e->bucketPrev) e->bucketPrev->bucketNext = e->bucketNext;
  else font->buckets[e->bucket] = e->bucketNext;
  if (e->bucketNext) e->bucketNext->bucketPrev = e->bucketPrev;
  e->lruNext = e->lruPrev = e->bucketNext = e->bucketPrev = nullptr;
}

void linkFront(QelFont* font, QelFontCacheEntry* e) {
  e->lruNext = font->lruHead;
  e->lruPrev = nullptr;
  if (font->lruHead) font->lruHead->lruPrev = e;
  else font->lruTail = e;
  font->lruHead = e;
  QelFontCacheEntry*& head = font->buckets[e->bucket];
  e->bucketNext = head;
  e->bucketPrev = nullptr;
  if (head) head->bucketPrev = e;
  head = e;
}

void drop(QelFont* font, QelFontCacheEntry* e) {
  unlink(font, e);
  font->cachedBytes -= e->bytes;
  qelMemFree(e);
}

// An entry's key: the code and the font's face, size and driver when it was made.
void giveKey(QelFontCacheEntry* e, const QelFont* font, int code) {
  e->code = code;
  e->faceId = font->faceId;
  e->size = font->size;
  e->driver = font->driverChoice;
}

bool sameKey(const QelFontCacheEntry* e, const QelFont* font, int code) {
  return e->code == code && e->faceId == font->faceId && e->size == font->size && e->driver == font->driverChoice;
}

// The link that points at the measured glyph of code, or at the list's end.
QelFontCacheEntry** measuredLink(QelFont* font, int code) {
  QelFontCacheEntry** link = &font->measured;
  while (*link && !sameKey(*link, font, code)) link = &(*link)->lruNext;
  return link;
}

void freeMeasured(QelFont* font) {
  while (QelFontCacheEntry* e = font->measured) {
    font->measured = e->lruNext;
    qelMemFree(e);
  }
  font->measuredBytes = 0;
}

}  // namespace

int qelFontBucketOf(int faceId, int size, int code) {
  unsigned c = static_cast<unsigned>(code);
  unsigned mixed = (c ^ (c >> 8) ^ (c >> 16) ^ (c >> 24)) & 0xFF;
  unsigned b = ((static_cast<unsigned>(faceId) & 0xFF) << 8) | mixed;
  return static_cast<int>((b ^ ((static_cast<unsigned>(size) << 6) & 0xFFFF)) % kQelFontBuckets);
}

QelFontCacheEntry* qelFontCacheFind(QelFont* font, int code) {
  int bucket = qelFontBucketOf(font->faceId, font->size, code);
  for (QelFontCacheEntry* e = font->buckets[bucket]; e; e = e->bucketNext) {
    if (sameKey(e, font, code)) {
      unlink(font, e);
      linkFront(font, e);
      return e;
    }
  }
  return nullptr;
}

bool qelFontCacheHas(const QelFont* font, int code) {
  for (QelFontCacheEntry* e = font->buckets[qelFontBucketOf(font->faceId, font->size, code)]; e; e = e->bucketNext) {
    if (sameKey(e, font, code)) return true;
  }
  return false;
}

QelFontCacheEntry* qelFontCacheNewEntry(int coverageBytes) {
  if (coverageBytes < 0) return nullptr;
  auto* e = static_cast<QelFontCacheEntry*>(qelMemAllocZero(sizeof(QelFontCacheEntry) + coverageBytes));
  if (!e) return nullptr;
  e->bytes = kQelFontEntryHeader + coverageBytes;
  e->glyph.bits = reinterpret_cast<uint8_t*>(e + 1);
  return e;
}

void qelFontCacheInsert(QelFont* font, QelFontCacheEntry* e, int code) {
  giveKey(e, font, code);
  e->bucket = qelFontBucketOf(font->faceId, font->size, code);
  while (font->cachedBytes + e->bytes > kQelFontCacheLimit && font->lruTail) drop(font, font->lruTail);
  font->cachedBytes += e->bytes;
  linkFront(font, e);
}

void qelFontCacheDropFace(QelFont* font, int faceId) {
  for (QelFontCacheEntry* e = font->lruHead; e;) {
    QelFontCacheEntry* next = e->lruNext;
    if (e->faceId == faceId) drop(font, e);
    e = next;
  }
  for (QelFontCacheEntry** link = &font->measured; *link;) {
    QelFontCacheEntry* e = *link;
    if (e->faceId != faceId) {
      link = &e->lruNext;
      continue;
    }
    *link = e->lruNext;
    font->measuredBytes -= e->bytes;
    qelMemFree(e);
  }
}

void qelFontCacheClear(QelFont* font) {
  while (font->lruHead) drop(font, font->lruHead);
  freeMeasured(font);
}

QelFontCacheEntry* qelFontMeasuredFind(QelFont* font, int code) { return *measuredLink(font, code); }

QelFontCacheEntry* qelFontMeasuredTake(QelFont* font, int code) {
  QelFontCacheEntry** link = measuredLink(font, code);
  QelFontCacheEntry* e = *link;
  if (!e) return nullptr;
  *link = e->lruNext;
  e->lruNext = nullptr;
  font->measuredBytes -= e->bytes;
  return e;
}

void qelFontMeasuredPut(QelFont* font, QelFontCacheEntry* e, int code) {
  giveKey(e, font, code);
  e->lruNext = font->measured;
  font->measured = e;
  font->measuredBytes += e->bytes;
  if (font->measuredBytes <= kQelFontMeasuredLimit) return;
  // Past the limit the newest that fit stay (the new one however big) and the older ones go.
  QelFontCacheEntry** link = &e->lruNext;
  int kept = e->bytes;
  while (*link && kept + (*link)->bytes <= kQelFontMeasuredLimit) {
    kept += (*link)->bytes;
    link = &(*link)->lruNext;
  }
  while (QelFontCacheEntry* old = *link) {
    *link = old->lruNext;
    qelMemFree(old);
  }
  font->measuredBytes = kept;
}
