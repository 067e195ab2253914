// A hash map with pluggable key types. Entries are single allocations (fields, the key padded to
// 4 bytes, then the value) linked into fixed buckets; entries with equal keys may also be chained
// (newest first) when the map allows them. Iterators walk all entries in bucket order or one
// equal-key chain, in both directions; iterRemove steps before it removes, so a walk may remove
// the entry it stands on.
//
// The four key types take NUL-terminated CP932 text keys. Their hash is a byte sum (& 0xDF for the
// case-insensitive ones), so keys that compare equal always hash equal.
#pragma once
#include <cstddef>
#include <cstdint>

struct QelHashMap;

struct QelHashKeyOps {
  unsigned (*hash)(const void* key);
  int (*compare)(const void* key, const void* storedKey);          // 0 when equal
  size_t (*keySize)(const void* key);                              // bytes
  int (*keyCopy)(void* destination, size_t size, const void* key);  // <0 on failure
  void (*keyFree)(void* storedKey);                                // or null
  size_t (*valueSize)(const void* value);                          // bytes; 0 for a value word
  // Writes the value through the entry's value field: copied bytes behind the pointer it holds,
  // or the word itself for word-valued types. <0 on failure.
  int (*valueCopy)(void** valueField, size_t size, const void* value);
  void (*valueFree)(void* storedValue);                            // or null
};

extern const QelHashKeyOps gQelHashKeyText;          // text -> text
extern const QelHashKeyOps gQelHashKeyWord;          // text -> word
extern const QelHashKeyOps gQelHashKeyTextNoCase;    // text -> text, ASCII case ignored
extern const QelHashKeyOps gQelHashKeyWordNoCase;    // text -> word, ASCII case ignored

constexpr uint32_t kQelHashEntryTag = 0x4C484D51u;   // "QMHL" as stored bytes
constexpr unsigned kQelHashMapEqualKeys = 1;          // flags bit 0: several entries may share a key

struct QelHashEntry {
  QelHashEntry* next;         // next entry of the bucket
  QelHashEntry* prev;         // previous entry, null for the bucket's head
  QelHashEntry* sameKeyNext;  // older entry with an equal key
  QelHashEntry* sameKeyPrev;  // newer entry with an equal key
  QelHashMap* map;            // owner
  unsigned hash;              // full hash of the key
  unsigned bucket;
  uint32_t tag;               // kQelHashEntryTag; removal refuses anything else
  void* key;                  // the key bytes behind these fields
  void* value;                // the value bytes behind the key, or the value word
};

struct QelHashIter {
  QelHashEntry* current;                                     // null at the end
  int builtIn;                                               // 1 for the map's own iterator
  QelHashEntry* (*step)(const QelHashEntry* entry, int forward);
};

struct QelHashMap {
  const QelHashKeyOps* keyOps;
  unsigned (*index)(unsigned hash, unsigned count);  // & (count-1) for powers of two, else %
  unsigned count;                                    // buckets, fixed at creation
  unsigned flags;
  QelHashIter iter;                                  // the iterator handed out on reuse
  // followed by `count` bucket heads (QelHashEntry*)
};

QelHashMap* qelHashMapCreate(const QelHashKeyOps* keyOps, unsigned count, unsigned flags);
void qelHashMapDestroy(QelHashMap* map);
void qelHashMapClear(QelHashMap* map);
// 0, or -1 when the map is null or the entry cannot be made; a failed insert leaves the map as it was.
int qelHashMapInsert(QelHashMap* map, const void* key, const void* value);
int qelHashMapRemove(QelHashMap* map, const void* key);  // 0, 1 when absent, -1 for a null map
void* qelHashMapFind(QelHashMap* map, const void* key);  // newest entry's value, null when absent
QelHashIter* qelHashMapIterFind(QelHashMap* map, const void* key, int reuse);
QelHashIter* qelHashMapIterFirst(QelHashMap* map, int reuse);
void qelHashMapIterFree(QelHashIter* iter);
int qelHashMapIterAtEnd(const QelHashIter* iter);  // 1 at the end, 0 otherwise, -1 for null
int qelHashMapIterNext(QelHashIter* iter);         // 1 when the end was reached, 0, -1 for null
int qelHashMapIterPrev(QelHashIter* iter);
void* qelHashMapIterKey(const QelHashIter* iter);
void* qelHashMapIterValue(const QelHashIter* iter);
int qelHashMapIterRemove(QelHashIter* iter);       // removal result; 1 at the end, -1 for null

// The map published as an operations table; slots 2 and 3 are reserved and return 0.
struct QelHashMapOps {
  QelHashMap* (*create)(const QelHashKeyOps* keyOps, unsigned count, unsigned flags);  // 0
  void (*destroy)(QelHashMap* map);                                                    // 1
  int (*reserved2)();                                                                  // 2
  int (*reserved3)();                                                                  // 3
  void (*clear)(QelHashMap* map);                                                      // 4
  int (*insert)(QelHashMap* map, const void* key, const void* value);                  // 5
  int (*remove)(QelHashMap* map, const void* key);                                     // 6
  void* (*find)(QelHashMap* map, const void* key);                                     // 7
  QelHashIter* (*iterFind)(QelHashMap* map, const void* key, int reuse);               // 8
  QelHashIter* (*iterFirst)(QelHashMap* map, int reuse);                               // 9
  void (*iterFree)(QelHashIter* iter);                                                 // 10
  int (*iterAtEnd)(const QelHashIter* iter);                                           // 11
  int (*iterNext)(QelHashIter* iter);                                                  // 12
  int (*iterPrev)(QelHashIter* iter);                                                  // 13
  void* (*iterKey)(const QelHashIter* iter);                                           // 14
  void* (*iterValue)(const QelHashIter* iter);                                         // 15
  int (*iterRemove)(QelHashIter* iter);                                                // 16
};

extern const QelHashMapOps gQelHashMapOps;
