/*
 * A chained hash map whose bucket array follows the QelHashMap header in a single allocation; each
 * entry is allocated together with its key and value bytes. A QelHashKeyOps table decides how keys
 * are hashed and compared and how keys and values are sized, copied and optionally freed. Entries
 * are doubly linked within their bucket. With kQelHashMapEqualKeys, entries of one key also form a
 * sameKey chain, newest first. Iterators walk either every entry bucket by bucket or one key's
 * chain, and the map's built-in iterator is moved past any entry removed through the map.
 */
#include "platform/util/QelHashMap.h"

#include <cstring>

#include "platform/util/QelCp932.h"
#include "platform/util/QelMem.h"

namespace {

// ---- key types ----

unsigned hashText(const void* key) {
  unsigned sum = 0;
  // The hash is a plain byte sum, so order does not matter: "ab" and "ba" land in the same bucket.
  for (auto* p = static_cast<const unsigned char*>(key); *p; ++p) sum += *p;
  return sum;
}

// The fold clears bit 5 of every byte, trail bytes included; compareNoCase only folds ASCII
// letters outside double-byte characters, so equal keys still have equal sums.
unsigned hashTextNoCase(const void* key) {
  unsigned sum = 0;
  // Example: 'a' (0x61) and 'A' (0x41) both add 0x41.
  for (auto* p = static_cast<const unsigned char*>(key); *p; ++p) sum += *p & 0xDFu;
  return sum;
}

int compareText(const void* key, const void* stored) {
  return std::strcmp(static_cast<const char*>(key), static_cast<const char*>(stored));
}

unsigned char asciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// A trail byte is never folded: "ア" (83 41) and "ヂ" (83 61) are different characters.
int compareTextNoCase(const void* key, const void* stored) {
  auto* a = static_cast<const unsigned char*>(key);
  auto* b = static_cast<const unsigned char*>(stored);
  for (;;) {
    if (*a != *b) {
      // If the bytes differ and either one is a lead byte, they are compared raw, with no folding.
      if (qelCp932IsLead(*a) || qelCp932IsLead(*b)) return *a - *b;
      const int d = asciiLower(*a) - asciiLower(*b);
      if (d) return d;
    }
    // Reaching here with *a == 0 means *b folded to 0 as well, so both strings ended together.
    if (!*a) return 0;
    // A lead byte with a trail compares the trail exactly, since *b already matched *a, then skips
    // both bytes. A lead byte right before the terminator is handled as a single byte.
    if (qelCp932IsLead(*a) && a[1]) {
      if (a[1] != b[1]) return a[1] - b[1];
      a += 2;
      b += 2;
      continue;
    }
    ++a;
    ++b;
  }
}

// The terminator is counted, so the copied key and value stay NUL-terminated.
size_t sizeText(const void* text) { return std::strlen(static_cast<const char*>(text)) + 1; }

int copyBytes(void* destination, size_t size, const void* source) {
  qelMemCopy(destination, source, size);
  return 0;
}

// No bytes are reserved for a word value; the caller's pointer itself is stored, not copied.
size_t sizeWord(const void*) { return 0; }

// Writes into the space that insert reserved right after the padded key.
int copyTextValue(void** field, size_t size, const void* value) { return copyBytes(*field, size, value); }

int copyWordValue(void** field, size_t, const void* value) {
  *field = const_cast<void*>(value);
  return 0;
}

// ---- buckets ----

unsigned indexMask(unsigned hash, unsigned count) { return hash & (count - 1); }
// Used when count is not a power of two.
unsigned indexModulo(unsigned hash, unsigned count) { return hash % count; }

QelHashEntry** bucketsOf(const QelHashMap* map) {
  // The bucket array starts right after the header, as qelHashMapCreate allocates it.
  return reinterpret_cast<QelHashEntry**>(const_cast<QelHashMap*>(map) + 1);
}

QelHashEntry* lookUp(const QelHashMap* map, const void* key, unsigned* hashOut, unsigned* bucketOut) {
  const unsigned hash = map->keyOps->hash(key);
  const unsigned bucket = map->index(hash, map->count);
  if (hashOut) *hashOut = hash;
  if (bucketOut) *bucketOut = bucket;
  for (QelHashEntry* e = bucketsOf(map)[bucket]; e; e = e->next)
    if (e->hash == hash && map->keyOps->compare(key, e->key) == 0) return e;
  return nullptr;
}

int removeEntry(QelHashMap* map, QelHashEntry* entry) {
  // An entry whose tag was cleared, or that belongs to another map, is refused with -1 before any
  // link is touched. Only the map's built-in iterator is moved here; separately allocated
  // iterators are not.
  if (!entry || entry->tag != kQelHashEntryTag || entry->map != map) return -1;
  // A walk on the built-in iterator survives a removal through the map: it moves on first.
  if (map->iter.current == entry) map->iter.current = map->iter.step(entry, 1);
  // Unlinks the entry from its same-key chain and then from its bucket list. A head entry updates
  // the bucket slot itself.
  if (entry->sameKeyPrev) entry->sameKeyPrev->sameKeyNext = entry->sameKeyNext;
  if (entry->sameKeyNext) entry->sameKeyNext->sameKeyPrev = entry->sameKeyPrev;
  if (entry->prev)
    entry->prev->next = entry->next;
  else
    bucketsOf(map)[entry->bucket] = entry->next;
  if (entry->next) entry->next->prev = entry->prev;
  if (map->keyOps->keyFree) map->keyOps->keyFree(entry->key);
  if (map->keyOps->valueFree) map->keyOps->valueFree(entry->value);
  entry->tag = 0;
  qelMemFree(entry);
  return 0;
}

// ---- iteration ----

QelHashEntry* firstFrom(const QelHashMap* map, unsigned bucket) {
  // Returns the head of the first non-empty bucket at or after bucket, or null past the end.
  for (; bucket < map->count; ++bucket)
    if (QelHashEntry* e = bucketsOf(map)[bucket]) return e;
  return nullptr;
}

QelHashEntry* lastBefore(const QelHashMap* map, unsigned bucket) {
  // Checks before decrementing, so bucket 0 returns null without wrapping. The last entry of the
  // chain is returned, mirroring firstFrom.
  while (bucket-- > 0) {
    QelHashEntry* e = bucketsOf(map)[bucket];
    if (!e) continue;
    while (e->next) e = e->next;
    return e;
  }
  return nullptr;
}

QelHashEntry* stepAll(const QelHashEntry* entry, int forward) {
  // Going forward, an entry steps to the next in its bucket, then to the head of the next
  // non-empty bucket. Going back, it steps to the previous entry or to the tail of an earlier
  // bucket.
  if (forward) return entry->next ? entry->next : firstFrom(entry->map, entry->bucket + 1);
  return entry->prev ? entry->prev : lastBefore(entry->map, entry->bucket);
}

QelHashEntry* stepSameKey(const QelHashEntry* entry, int forward) {
  // Forward walks from newer to older entries of one key.
  return forward ? entry->sameKeyNext : entry->sameKeyPrev;
}

QelHashIter* startIter(QelHashMap* map, int reuse, QelHashEntry* first,
                       QelHashEntry* (*step)(const QelHashEntry*, int)) {
  QelHashIter* iter = &map->iter;
  // reuse hands out the map's own iterator, so a later reuse call overwrites its position.
  // Otherwise a new iterator is allocated, and allocation failure returns null.
  if (!reuse) {
    iter = static_cast<QelHashIter*>(qelMemAlloc(sizeof(QelHashIter)));
    if (!iter) return nullptr;
  }
  iter->current = first;
  iter->builtIn = reuse ? 1 : 0;
  iter->step = step;
  return iter;
}

int moveIter(QelHashIter* iter, int forward) {
  if (!iter) return -1;
  // An iterator at the end stays there. The result is 1 at the end and 0 otherwise.
  if (iter->current) iter->current = iter->step(iter->current, forward);
  return iter->current ? 0 : 1;
}

// Fills two slots of gQelHashMapOps and does nothing but return 0.
int reservedSlot() { return 0; }

}  // namespace

// Text types copy the value bytes into the entry, while Word types store the value pointer. None
// of the four sets a free hook, so removal only frees the entry block.
const QelHashKeyOps gQelHashKeyText = {hashText, compareText, sizeText, copyBytes,
                                       nullptr,  sizeText,    copyTextValue, nullptr};
const QelHashKeyOps gQelHashKeyWord = {hashText, compareText, sizeText, copyBytes,
                                       nullptr,  sizeWord,    copyWordValue, nullptr};
const QelHashKeyOps gQelHashKeyTextNoCase = {hashTextNoCase, compareTextNoCase, sizeText, copyBytes,
                                             nullptr,        sizeText,          copyTextValue, nullptr};
const QelHashKeyOps gQelHashKeyWordNoCase = {hashTextNoCase, compareTextNoCase, sizeText, copyBytes,
                                             nullptr,        sizeWord,          copyWordValue, nullptr};

QelHashMap* qelHashMapCreate(const QelHashKeyOps* keyOps, unsigned count, unsigned flags) {
  // A count of 0 is refused, since both mask and modulo need at least one bucket.
  if (!keyOps || count == 0) return nullptr;
  auto* map = static_cast<QelHashMap*>(qelMemAllocZero(sizeof(QelHashMap) + count * sizeof(QelHashEntry*)));
  if (!map) return nullptr;
  map->keyOps = keyOps;
  // Example: count 16 masks with 15, and count 12 uses modulo. Count 1 masks with 0, so every key
  // lands in bucket 0.
  map->index = (count & (count - 1)) == 0 ? indexMask : indexModulo;
  map->count = count;
  map->flags = flags;
  // The built-in iterator starts at the end, walking all entries.
  map->iter.builtIn = 1;
  map->iter.step = stepAll;
  return map;
}

void qelHashMapDestroy(QelHashMap* map) {
  if (!map) return;
  qelHashMapClear(map);
  qelMemFree(map);
}

void qelHashMapClear(QelHashMap* map) {
  if (!map) return;
  QelHashEntry** buckets = bucketsOf(map);
  for (unsigned b = 0; b < map->count; ++b) {
    // next is saved before the entry is freed. Free hooks run here exactly as in removeEntry.
    for (QelHashEntry* e = buckets[b]; e;) {
      QelHashEntry* next = e->next;
      if (map->keyOps->keyFree) map->keyOps->keyFree(e->key);
      if (map->keyOps->valueFree) map->keyOps->valueFree(e->value);
      qelMemFree(e);
      e = next;
    }
    buckets[b] = nullptr;
  }
  // Only the built-in iterator is reset.
  map->iter.current = nullptr;
}

// The new entry is made and filled before an older entry with the same key is removed, so an
// allocation or copy failure leaves the old value in place.
int qelHashMapInsert(QelHashMap* map, const void* key, const void* value) {
  if (!map) return -1;
  unsigned hash = 0, bucket = 0;
  QelHashEntry* found = lookUp(map, key, &hash, &bucket);
  const QelHashKeyOps* ops = map->keyOps;
  const size_t keySize = ops->keySize(key);
  // The key size is rounded up to a multiple of 4, so the value starts 4-aligned after the key.
  // Example: "abc" takes 4, "abcd" takes 8.
  const size_t k = (keySize + 3) & ~size_t{3};
  const size_t v = ops->valueSize(value);
  // Text keys always have size 1 or more, so this only triggers when a key-ops table returns 0 for
  // both sizes.
  if (k + v == 0) return -1;
  auto* entry = static_cast<QelHashEntry*>(qelMemAllocZero(sizeof(QelHashEntry) + k + v));
  if (!entry) return -1;
  entry->map = map;
  entry->hash = hash;
  entry->bucket = bucket;
  entry->tag = kQelHashEntryTag;
  // The key bytes follow the header, and the value follows the padded key. For Word types,
  // valueCopy then replaces entry->value with the caller's pointer.
  entry->key = entry + 1;
  entry->value = static_cast<unsigned char*>(entry->key) + k;
  if (ops->keyCopy(entry->key, keySize, key) < 0 || ops->valueCopy(&entry->value, v, value) < 0) {
    qelMemFree(entry);
    return -1;
  }
  if (found && !(map->flags & kQelHashMapEqualKeys)) {
    const int removed = removeEntry(map, found);
    // If the old entry cannot be removed, the new one is discarded and the map is left unchanged.
    if (removed != 0) {
      if (ops->keyFree) ops->keyFree(entry->key);
      if (ops->valueFree) ops->valueFree(entry->value);
      qelMemFree(entry);
      return -1;
    }
    found = nullptr;
  }
  // Pushes onto the bucket head, so lookUp finds the newest entry of a key first.
  QelHashEntry** head = &bucketsOf(map)[bucket];
  entry->next = *head;
  if (*head) (*head)->prev = entry;
  *head = entry;
  // The new entry heads the same-key chain, ahead of the entry lookUp found.
  entry->sameKeyNext = found;
  if (found) found->sameKeyPrev = entry;
  return 0;
}

int qelHashMapRemove(QelHashMap* map, const void* key) {
  if (!map) return -1;
  QelHashEntry* entry = lookUp(map, key, nullptr, nullptr);
  // A missing key returns 1. Otherwise every entry of the key is removed, newest to oldest.
  if (!entry) return 1;
  while (entry) {
    QelHashEntry* older = entry->sameKeyNext;
    const int result = removeEntry(map, entry);
    if (result != 0) return result;
    entry = older;
  }
  return 0;
}

void* qelHashMapFind(QelHashMap* map, const void* key) {
  if (!map) return nullptr;
  QelHashEntry* entry = lookUp(map, key, nullptr, nullptr);
  // Returns the newest entry's value; for Word types this is the stored pointer.
  return entry ? entry->value : nullptr;
}

QelHashIter* qelHashMapIterFind(QelHashMap* map, const void* key, int reuse) {
  if (!map) return nullptr;
  // Walks one key's entries, newest first. Without a match, current is null, so
  // qelHashMapIterAtEnd reports 1.
  return startIter(map, reuse, lookUp(map, key, nullptr, nullptr), stepSameKey);
}

QelHashIter* qelHashMapIterFirst(QelHashMap* map, int reuse) {
  if (!map) return nullptr;
  return startIter(map, reuse, firstFrom(map, 0), stepAll);
}

void qelHashMapIterFree(QelHashIter* iter) {
  // The built-in iterator is part of the map and is never freed here.
  if (iter && !iter->builtIn) qelMemFree(iter);
}

int qelHashMapIterAtEnd(const QelHashIter* iter) {
  if (!iter) return -1;
  return iter->current ? 0 : 1;
}

int qelHashMapIterNext(QelHashIter* iter) { return moveIter(iter, 1); }
int qelHashMapIterPrev(QelHashIter* iter) { return moveIter(iter, 0); }

void* qelHashMapIterKey(const QelHashIter* iter) {
  return (iter && iter->current) ? iter->current->key : nullptr;
}

void* qelHashMapIterValue(const QelHashIter* iter) {
  return (iter && iter->current) ? iter->current->value : nullptr;
}

int qelHashMapIterRemove(QelHashIter* iter) {
  if (!iter) return -1;
  QelHashEntry* entry = iter->current;
  if (!entry) return 1;
  // Steps forward before removing, so the iterator stays usable. When it is the built-in one,
  // removeEntry then finds current already past the entry.
  iter->current = iter->step(entry, 1);
  return removeEntry(entry->map, entry);
}

// The functions are listed in QelHashMapOps order, with reservedSlot filling two slots.
const QelHashMapOps gQelHashMapOps = {
    qelHashMapCreate,    qelHashMapDestroy,   reservedSlot,          reservedSlot,
    qelHashMapClear,     qelHashMapInsert,    qelHashMapRemove,      qelHashMapFind,
    qelHashMapIterFind,  qelHashMapIterFirst, qelHashMapIterFree,    qelHashMapIterAtEnd,
    qelHashMapIterNext,  qelHashMapIterPrev,  qelHashMapIterKey,     qelHashMapIterValue,
    qelHashMapIterRemove};
