/*
 * Tests the hash map from QelHashMap.h: how a map is created and picks a bucket,
 * insert/find/remove with and without equal keys, iterators in both directions, removal while
 * iterating, case-insensitive keys, and inserts whose copy fails. Each map is held in a MapPtr, so
 * every test frees it on exit. Iterators from qelHashMapIterFirst or qelHashMapIterFind asked for
 * with 0 are freed by hand; those asked for with 1 are left unfreed. walk gives the forward order
 * that other checks compare against.
 */
#include "platform/util/QelHashMap.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Lets std::unique_ptr release a map through qelHashMapDestroy.
struct MapDeleter {
  void operator()(QelHashMap* m) const { qelHashMapDestroy(m); }
};
using MapPtr = std::unique_ptr<QelHashMap, MapDeleter>;

// With flags 0, inserting an existing key replaces its value instead of chaining a second entry.
MapPtr makeMap(const QelHashKeyOps* ops, unsigned count, unsigned flags = 0) {
  return MapPtr(qelHashMapCreate(ops, count, flags));
}

// Maps null to "(null)" so that missing keys or values still compare and print as text.
std::string textAt(void* p) { return p ? static_cast<const char*>(p) : "(null)"; }

// Walks the whole map forward and returns "key=value" texts in visiting order.
std::vector<std::string> walk(QelHashMap* map) {
  std::vector<std::string> seen;
  QelHashIter* it = qelHashMapIterFirst(map, 0);
  for (; !qelHashMapIterAtEnd(it); qelHashMapIterNext(it))
    seen.push_back(textAt(qelHashMapIterKey(it)) + "=" + textAt(qelHashMapIterValue(it)));
  qelHashMapIterFree(it);
  return seen;
}

}  // namespace

TEST(QelHashMap, CreateAndIndexFunction) {
  EXPECT_EQ(qelHashMapCreate(nullptr, 8, 0), nullptr);
  // A bucket count of zero is refused, just like a null key-ops table.
  EXPECT_EQ(qelHashMapCreate(&gQelHashKeyText, 0, 0), nullptr);
  MapPtr pow2 = makeMap(&gQelHashKeyText, 64);
  MapPtr odd = makeMap(&gQelHashKeyText, 89);
  // A power-of-two count masks and any other count takes the remainder: 1000 gives 1000 & 63 = 40
  // with 64 buckets and 1000 % 89 = 21 with 89.
  for (unsigned h : {0u, 63u, 64u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(pow2->index(h, 64), h & 63);
    EXPECT_EQ(odd->index(h, 89), h % 89);
  }
  // A key lands in the bucket of its byte sum.
  ASSERT_EQ(qelHashMapInsert(odd.get(), "ab", "x"), 0);
  // The bucket array lies directly after the QelHashMap header, so it is reached one header past
  // the map pointer. "ab" sums to 97 + 98 = 195, and 195 % 89 = 17.
  auto** buckets = reinterpret_cast<QelHashEntry**>(odd.get() + 1);
  ASSERT_NE(buckets[('a' + 'b') % 89], nullptr);
  EXPECT_EQ(buckets[('a' + 'b') % 89]->tag, kQelHashEntryTag);
  // The exported ops table points at the same functions the test calls directly.
  EXPECT_EQ(gQelHashMapOps.reserved2(), 0);
  EXPECT_EQ(gQelHashMapOps.create, qelHashMapCreate);
  EXPECT_EQ(gQelHashMapOps.iterRemove, qelHashMapIterRemove);
}

TEST(QelHashMap, InsertFindRemoveWithoutEqualKeys) {
  MapPtr map = makeMap(&gQelHashKeyText, 4);
  // Without kQelHashMapEqualKeys the second insert overwrites the value, so a walk finds a single
  // entry.
  EXPECT_EQ(qelHashMapInsert(map.get(), "alpha", "1"), 0);
  EXPECT_EQ(qelHashMapInsert(map.get(), "alpha", "2"), 0);
  EXPECT_EQ(textAt(qelHashMapFind(map.get(), "alpha")), "2");
  EXPECT_EQ(walk(map.get()), std::vector<std::string>{"alpha=2"});
  EXPECT_EQ(qelHashMapFind(map.get(), "ALPHA"), nullptr);
  // Remove returns 0 on a hit, 1 when the key is absent and -1 for a null map.
  EXPECT_EQ(qelHashMapRemove(map.get(), "alpha"), 0);
  EXPECT_EQ(qelHashMapRemove(map.get(), "alpha"), 1);
  EXPECT_EQ(qelHashMapRemove(nullptr, "alpha"), -1);
  EXPECT_EQ(qelHashMapInsert(nullptr, "a", "b"), -1);
  EXPECT_EQ(qelHashMapFind(map.get(), "alpha"), nullptr);
}

TEST(QelHashMap, EqualKeysChainNewestFirst) {
  // With one bucket every key shares a chain, so "other" sits between the equal keys yet does not
  // break their order.
  MapPtr map = makeMap(&gQelHashKeyText, 1, kQelHashMapEqualKeys);
  ASSERT_EQ(qelHashMapInsert(map.get(), "k", "old"), 0);
  ASSERT_EQ(qelHashMapInsert(map.get(), "other", "o"), 0);
  ASSERT_EQ(qelHashMapInsert(map.get(), "k", "mid"), 0);
  ASSERT_EQ(qelHashMapInsert(map.get(), "k", "new"), 0);
  EXPECT_EQ(textAt(qelHashMapFind(map.get(), "k")), "new");

  QelHashIter* it = qelHashMapIterFind(map.get(), "k", 1);
  std::vector<std::string> values;
  for (; !qelHashMapIterAtEnd(it); qelHashMapIterNext(it)) values.push_back(textAt(qelHashMapIterValue(it)));
  EXPECT_EQ(values, (std::vector<std::string>{"new", "mid", "old"}));
  qelHashMapIterFree(it);  // the built-in one stays

  // Backward along the chain, from the oldest.
  it = qelHashMapIterFind(map.get(), "k", 0);
  // The walk goes forward from the newest entry to "old" and then back again.
  EXPECT_EQ(qelHashMapIterNext(it), 0);
  EXPECT_EQ(qelHashMapIterNext(it), 0);
  EXPECT_EQ(textAt(qelHashMapIterValue(it)), "old");
  EXPECT_EQ(qelHashMapIterPrev(it), 0);
  EXPECT_EQ(textAt(qelHashMapIterValue(it)), "mid");
  EXPECT_EQ(qelHashMapIterPrev(it), 0);
  // A step back from the newest entry leaves the chain: it returns 1 and puts the iterator at its
  // end, where Next also returns 1 and the key is null.
  EXPECT_EQ(qelHashMapIterPrev(it), 1);
  EXPECT_EQ(qelHashMapIterAtEnd(it), 1);
  EXPECT_EQ(qelHashMapIterNext(it), 1);
  EXPECT_EQ(qelHashMapIterKey(it), nullptr);
  qelHashMapIterFree(it);

  it = qelHashMapIterFind(map.get(), "absent", 0);
  EXPECT_EQ(qelHashMapIterAtEnd(it), 1);
  qelHashMapIterFree(it);

  // Removing the key takes the whole chain and nothing else.
  EXPECT_EQ(qelHashMapRemove(map.get(), "k"), 0);
  EXPECT_EQ(qelHashMapFind(map.get(), "k"), nullptr);
  EXPECT_EQ(walk(map.get()), std::vector<std::string>{"other=o"});
}

TEST(QelHashMap, RemovingAnyEntryOfABucketKeepsTheOthers) {
  // Three keys with the same byte sum share the bucket in every map size.
  const char* keys[] = {"abc", "bca", "cab"};
  for (int victim = 0; victim < 3; ++victim) {
    // The three keys each sum to 97 + 98 + 99 = 294, so every bucket count puts them together (294
    // & 7 = 6 here). Each pass removes a different one of the three.
    MapPtr map = makeMap(&gQelHashKeyWord, 8);
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(qelHashMapInsert(map.get(), keys[i], reinterpret_cast<void*>(uintptr_t(i + 1))), 0);
    ASSERT_EQ(qelHashMapRemove(map.get(), keys[victim]), 0);
    std::set<std::string> left;
    QelHashIter* it = qelHashMapIterFirst(map.get(), 1);
    for (; !qelHashMapIterAtEnd(it); qelHashMapIterNext(it)) left.insert(textAt(qelHashMapIterKey(it)));
    EXPECT_EQ(left.size(), 2u);
    for (int i = 0; i < 3; ++i) {
      void* v = qelHashMapFind(map.get(), keys[i]);
      if (i == victim)
        EXPECT_EQ(v, nullptr);
      else
        EXPECT_EQ(v, reinterpret_cast<void*>(uintptr_t(i + 1))) << keys[i];
      EXPECT_EQ(left.count(keys[i]), i == victim ? 0u : 1u);
    }
  }
}

TEST(QelHashMap, IterationBothWaysOverEmptyBuckets) {
  MapPtr map = makeMap(&gQelHashKeyText, 16);
  // An empty map's first iterator is already at its end.
  EXPECT_EQ(qelHashMapIterAtEnd(qelHashMapIterFirst(map.get(), 1)), 1);
  const std::vector<std::string> keys = {"a", "b", "q", "ab", "zz", "ba", "x"};
  for (const std::string& k : keys) ASSERT_EQ(qelHashMapInsert(map.get(), k.c_str(), k.c_str()), 0);
  const std::vector<std::string> forward = walk(map.get());
  ASSERT_EQ(forward.size(), keys.size());

  QelHashIter* it = qelHashMapIterFirst(map.get(), 0);
  // Stepping forward size − 1 times reaches the last entry, and the backward loop then prepends
  // each entry to rebuild the forward order.
  for (size_t i = 1; i < forward.size(); ++i) ASSERT_EQ(qelHashMapIterNext(it), 0);
  std::vector<std::string> backward;
  int r = 0;
  do {
    backward.insert(backward.begin(), textAt(qelHashMapIterKey(it)) + "=" + textAt(qelHashMapIterValue(it)));
    r = qelHashMapIterPrev(it);
  } while (r == 0);
  // The loop must stop at the end (1) and not at an error (−1).
  EXPECT_EQ(r, 1);
  EXPECT_EQ(backward, forward);
  qelHashMapIterFree(it);
  EXPECT_EQ(qelHashMapIterAtEnd(nullptr), -1);
  EXPECT_EQ(qelHashMapIterNext(nullptr), -1);
  EXPECT_EQ(qelHashMapIterPrev(nullptr), -1);
  EXPECT_EQ(qelHashMapIterRemove(nullptr), -1);
}

TEST(QelHashMap, RemoveWhileIterating) {
  // Ten keys each get three values, i, i + 10 and i + 20, which all share one parity. Because of
  // that, a key loses either all of its values or none of them.
  MapPtr map = makeMap(&gQelHashKeyText, 3, kQelHashMapEqualKeys);
  std::map<std::string, int> expected;
  for (int i = 0; i < 30; ++i) {
    const std::string k = "key" + std::to_string(i % 10);
    const std::string v = std::to_string(i);
    ASSERT_EQ(qelHashMapInsert(map.get(), k.c_str(), v.c_str()), 0);
  }
  // Remove every entry whose value is even, in one walk.
  QelHashIter* it = qelHashMapIterFirst(map.get(), 0);
  int visited = 0;
  while (!qelHashMapIterAtEnd(it)) {
    ++visited;
    // Removing through the iterator moves it to the next entry, so Next runs only when nothing was
    // removed; otherwise entries would be skipped and visited would fall short of 30.
    if (std::stoi(textAt(qelHashMapIterValue(it))) % 2 == 0)
      ASSERT_EQ(qelHashMapIterRemove(it), 0);
    else
      qelHashMapIterNext(it);
  }
  qelHashMapIterFree(it);
  EXPECT_EQ(visited, 30);
  const std::vector<std::string> left = walk(map.get());
  EXPECT_EQ(left.size(), 15u);
  for (const std::string& kv : left) EXPECT_EQ(std::stoi(kv.substr(kv.find('=') + 1)) % 2, 1) << kv;
  // The equal-key chains were mended: key1 held 1, 11, 21 and keeps all three, newest first.
  QelHashIter* chain = qelHashMapIterFind(map.get(), "key1", 1);
  std::vector<std::string> values;
  for (; !qelHashMapIterAtEnd(chain); qelHashMapIterNext(chain)) values.push_back(textAt(qelHashMapIterValue(chain)));
  EXPECT_EQ(values, (std::vector<std::string>{"21", "11", "1"}));
  // key2 held 2, 12, 22: all gone.
  EXPECT_EQ(qelHashMapFind(map.get(), "key2"), nullptr);

  // Removing along an equal-key iterator.
  chain = qelHashMapIterFind(map.get(), "key1", 0);
  // Removing "21", the newest value of key1, makes "11" both the iterator's position and the
  // result of Find.
  EXPECT_EQ(qelHashMapIterRemove(chain), 0);
  EXPECT_EQ(textAt(qelHashMapIterValue(chain)), "11");
  EXPECT_EQ(textAt(qelHashMapFind(map.get(), "key1")), "11");
  qelHashMapIterFree(chain);

  // A removal through the map does not strand the built-in iterator.
  it = qelHashMapIterFirst(map.get(), 1);
  const std::string firstKey = textAt(qelHashMapIterKey(it));
  // The key under the built-in iterator is removed through the map, and the later count shows the
  // iterator still walks exactly the remaining entries.
  ASSERT_EQ(qelHashMapRemove(map.get(), firstKey.c_str()), 0);
  size_t rest = 0;
  for (; !qelHashMapIterAtEnd(it); qelHashMapIterNext(it)) ++rest;
  EXPECT_EQ(rest, walk(map.get()).size());
}

TEST(QelHashMap, CaseInsensitiveKeysSkipTrailBytes) {
  // Word keys without case fold ASCII letters but treat the byte after a lead byte as part of a
  // character, so 0x41 and 0x61 in that position stay distinct keys.
  MapPtr map = makeMap(&gQelHashKeyWordNoCase, 503);
  ASSERT_EQ(qelHashMapInsert(map.get(), "Image\\BG01.png", reinterpret_cast<void*>(uintptr_t{7})), 0);
  EXPECT_EQ(qelHashMapFind(map.get(), "image\\bg01.PNG"), reinterpret_cast<void*>(uintptr_t{7}));
  // "ア" is 83 41 and "ヂ" is 83 61: only the trail byte differs by case bit, and they stay apart.
  ASSERT_EQ(qelHashMapInsert(map.get(), "\x83\x41", reinterpret_cast<void*>(uintptr_t{1})), 0);
  EXPECT_EQ(qelHashMapFind(map.get(), "\x83\x61"), nullptr);
  ASSERT_EQ(qelHashMapInsert(map.get(), "\x83\x61", reinterpret_cast<void*>(uintptr_t{2})), 0);
  EXPECT_EQ(qelHashMapFind(map.get(), "\x83\x41"), reinterpret_cast<void*>(uintptr_t{1}));
  EXPECT_EQ(qelHashMapFind(map.get(), "\x83\x61"), reinterpret_cast<void*>(uintptr_t{2}));
  // Letters after a double-byte character still fold.
  ASSERT_EQ(qelHashMapInsert(map.get(), "\x95\x5C" "A", reinterpret_cast<void*>(uintptr_t{3})), 0);
  // After the trail byte 0x5C, folding continues, so "A" and "a" still match.
  EXPECT_EQ(qelHashMapFind(map.get(), "\x95\x5C" "a"), reinterpret_cast<void*>(uintptr_t{3}));

  MapPtr text = makeMap(&gQelHashKeyTextNoCase, 7);
  ASSERT_EQ(qelHashMapInsert(text.get(), "Name", "one"), 0);
  ASSERT_EQ(qelHashMapInsert(text.get(), "NAME", "two"), 0);
  // The second spelling replaces the first, and the key that is kept is the newer text "NAME".
  EXPECT_EQ(walk(text.get()), std::vector<std::string>{"NAME=two"});
  EXPECT_EQ(gQelHashKeyTextNoCase.hash("Name"), gQelHashKeyTextNoCase.hash("nAME"));
  // A text key hashes to its byte sum: 97 + 98 = 195.
  EXPECT_EQ(gQelHashKeyText.hash("ab"), unsigned('a' + 'b'));
}

TEST(QelHashMap, FailedInsertKeepsTheOldValue) {
  QelHashKeyOps failing = gQelHashKeyText;
  // A copy of the text ops whose valueCopy refuses "bad". keySize and valueSize report 0 for an
  // empty string.
  failing.valueCopy = [](void** field, size_t size, const void* value) -> int {
    if (std::string(static_cast<const char*>(value)) == "bad") return -1;
    return gQelHashKeyText.valueCopy(field, size, value);
  };
  failing.keySize = [](const void* key) -> size_t {
    return std::string(static_cast<const char*>(key)) == "" ? 0 : gQelHashKeyText.keySize(key);
  };
  failing.valueSize = [](const void* value) -> size_t {
    return std::string(static_cast<const char*>(value)) == "" ? 0 : gQelHashKeyText.valueSize(value);
  };
  MapPtr map = makeMap(&failing, 4);
  ASSERT_EQ(qelHashMapInsert(map.get(), "k", "good"), 0);
  // A failed value copy must leave the stored "good" in place rather than a half-replaced entry.
  EXPECT_LT(qelHashMapInsert(map.get(), "k", "bad"), 0);
  EXPECT_EQ(textAt(qelHashMapFind(map.get(), "k")), "good");
  EXPECT_EQ(qelHashMapInsert(map.get(), "", ""), -1);  // nothing to store
  EXPECT_EQ(walk(map.get()), std::vector<std::string>{"k=good"});
  // Clear empties the map, and the map still accepts inserts afterwards.
  qelHashMapClear(map.get());
  EXPECT_EQ(walk(map.get()).size(), 0u);
  EXPECT_EQ(qelHashMapInsert(map.get(), "k", "again"), 0);
}
