// The method-code blob read from exact bytes: every item and argument kind, the signed big-endian
// words, the stage-swap mark of a group that ends in an update, bad type bytes, and every way a
// blob can stop inside an item. Each blob lies in a buffer of exactly its size, so a read past its
// end is an AddressSanitizer error.
#include "scenario/scene/MethodCodeBlob.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/common/LogCapture.h"
#include "tests/engine/VNEngineFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Atoms as a scene with the reserved names at 0..3 gives them.
const MethodCodeGroupAtoms kAtoms = {0, 1, 2, 3};

struct Parsed {
  bool whole;
  std::vector<MethodCodeItem> items;
  Log messages;
};

Parsed parse(const Bytes& bytes, const MethodCodeGroupAtoms& atoms = kAtoms) {
  // A heap copy of exactly the blob's size.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
  std::copy(bytes.begin(), bytes.end(), exact.get());
  ScriptArgs reporter;
  Parsed out;
  out.whole = vnParseMethodCode(exact.get(), static_cast<int>(bytes.size()), atoms, &out.items, &reporter);
  out.messages = reporter.messages;
  return out;
}

std::vector<int> flagsOf(const Parsed& p) {
  std::vector<int> flags;
  for (const MethodCodeItem& item : p.items) flags.push_back(item.flags);
  return flags;
}

}  // namespace

TEST(MethodCodeBlobTest, SelectCallAndEndOfTargetReadAsItems) {
  // select atom 5; show(true) with atom 6; end of target with change, no update.
  const Parsed p = parse({0x40, 0, 0, 0, 5, 0x81, 0, 0, 0, 6, 0x01, 0x01, 0x20});
  ASSERT_TRUE(p.whole);
  ASSERT_EQ(p.items.size(), 3u);
  EXPECT_EQ(p.items[0].flags, 0x40);
  EXPECT_EQ(p.items[0].atom, 5);
  EXPECT_TRUE(p.items[0].args.empty());
  EXPECT_EQ(p.items[1].flags, 0x81);
  EXPECT_EQ(p.items[1].atom, 6);
  ASSERT_EQ(p.items[1].args.size(), 1u);
  EXPECT_EQ(p.items[1].args[0].type, 1);
  EXPECT_EQ(p.items[1].args[0].value, 1);
  EXPECT_EQ(p.items[2].flags, 0x20);
  EXPECT_EQ(p.items[2].atom, 0);
  EXPECT_TRUE(p.messages.empty());
}

TEST(MethodCodeBlobTest, ArgumentsOfEveryTypeReadExactly) {
  const Parsed p = parse({0x87, 0x12, 0x34, 0x56, 0x78,  // call with 7 arguments, atom 0x12345678
                          0x00,                          // nil
                          0x01, 0x7F,                    // bool: nonzero is true
                          0x01, 0x00,                    // bool false
                          0x02, 0xFF, 0xFF, 0xFF, 0xFE,  // int -2
                          0x02, 0x80, 0x00, 0x00, 0x00,  // int INT32_MIN
                          0x03, 0x95, 0x5C, 'a', 0x00,   // string "表a" with its NUL
                          0x04, 0x00, 0x00, 0x01, 0x00,  // object: name atom 256
                          0x80, 0xFF, 0xFF, 0xFF, 0xFF,  // a call with atom -1 and no arguments
                          0x1F});                        // bits 7 and 6 clear: end of target
  ASSERT_TRUE(p.whole);
  ASSERT_EQ(p.items.size(), 3u);
  EXPECT_EQ(p.items[0].atom, 0x12345678);
  const std::vector<MethodCodeArg>& a = p.items[0].args;
  ASSERT_EQ(a.size(), 7u);
  const int types[] = {0, 1, 1, 2, 2, 3, 4};
  const int values[] = {0, 1, 0, -2, INT32_MIN, 0, 256};
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].type, types[i]) << i;
    EXPECT_EQ(a[i].value, values[i]) << i;
  }
  EXPECT_EQ(a[5].text, "\x95\x5c" "a");
  EXPECT_EQ(p.items[1].atom, -1);  // method id MC_METHOD_BY_NAME when run
  EXPECT_TRUE(p.items[1].args.empty());
  EXPECT_EQ(p.items[2].flags, 0x1F);
  EXPECT_EQ(p.items[2].atom, 0);

  // A string without its NUL runs to the end of the blob.
  const Parsed open = parse({0x82, 0, 0, 0, 9, 0x03, 0x00, 0x03, 'a', 'b'});
  ASSERT_TRUE(open.whole);
  ASSERT_EQ(open.items.size(), 1u);
  ASSERT_EQ(open.items[0].args.size(), 2u);
  EXPECT_EQ(open.items[0].args[0].text, "");
  EXPECT_EQ(open.items[0].args[1].text, "ab");
  EXPECT_TRUE(parse({}).items.empty());
}

TEST(MethodCodeBlobTest, AnUnknownTypeByteIsReportedAndReadAsIntZero) {
  const Parsed p = parse({0x82, 0, 0, 0, 9, 0x09, 0x02, 0, 0, 0, 7, 0x00});
  ASSERT_TRUE(p.whole);
  ASSERT_EQ(p.items.size(), 2u);
  ASSERT_EQ(p.items[0].args.size(), 2u);
  EXPECT_EQ(p.items[0].args[0].type, 2);
  EXPECT_EQ(p.items[0].args[0].value, 0);
  EXPECT_EQ(p.items[0].args[1].value, 7);  // the next byte is read as the next type byte
  EXPECT_EQ(p.messages, (Log{"invalid type:9\n"}));
}

TEST(MethodCodeBlobTest, AGroupEndingInAnUpdateStartsWithASwap) {
  struct Case {
    const char* what;
    Bytes blob;
    std::vector<int> flags;
  };
  const Case cases[] = {
      {"select A, call X, call update: the select is marked",
       {0x40, 0, 0, 0, 4, 0x80, 0, 0, 0, 7, 0x80, 0, 0, 0, 0},
       {0x140, 0x80, 0x80}},
      {"the Japanese name works alike",
       {0x40, 0, 0, 0, 4, 0x80, 0, 0, 0, 1},
       {0x140, 0x80}},
      {"an update with nothing before it marks nothing",
       {0x80, 0, 0, 0, 0, 0x00},
       {0x80, 0x00}},
      {"after an update the next call opens the next group",
       {0x40, 0, 0, 0, 4, 0x80, 0, 0, 0, 0, 0x40, 0, 0, 0, 4, 0x80, 0, 0, 0, 7, 0x80, 0, 0, 0, 0},
       {0x140, 0x80, 0x40, 0x180, 0x80}},
      {"waitCamera closes a group without a mark; the next starts at a call",
       {0x80, 0, 0, 0, 7, 0x80, 0, 0, 0, 2, 0x40, 0, 0, 0, 4, 0x80, 0, 0, 0, 7, 0x80, 0, 0, 0, 0},
       {0x80, 0x80, 0x40, 0x180, 0x80}},
      {"カメラ待ち likewise",
       {0x80, 0, 0, 0, 7, 0x80, 0, 0, 0, 3, 0x80, 0, 0, 0, 0},
       {0x80, 0x80, 0x80}},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.blob);
    EXPECT_TRUE(p.whole) << c.what;
    EXPECT_EQ(flagsOf(p), c.flags) << c.what;
  }
  // Without reserved atoms (a scene that could not store them) atom -1 is no update.
  const Parsed none = parse({0x40, 0, 0, 0, 4, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}, MethodCodeGroupAtoms{});
  EXPECT_EQ(flagsOf(none), (std::vector<int>{0x40, 0x80}));
}

TEST(MethodCodeBlobTest, ABlobCutInsideAnItemKeepsTheItemsBeforeItAndSaysSo) {
  // select 4; call 7 ("room", true, 5, object 6); end.
  const Bytes whole = {0x40, 0, 0, 0, 4, 0x84, 0, 0, 0, 7, 0x03, 'r', 'o', 'o', 'm', 0x00,
                       0x01, 0x01, 0x02, 0, 0, 0, 5, 0x04, 0, 0, 0, 6, 0x20};
  ASSERT_EQ(parse(whole).items.size(), 3u);
  // Every cut: inside the select's atom, the call's atom, between arguments, inside each value
  // (a cut string runs to the end, and the call then lacks its next argument). Cuts after the
  // select and after the call leave whole blobs.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    const Parsed p = parse(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    const bool boundary = cut == 5 || cut == 28;
    EXPECT_EQ(p.whole, boundary) << cut;
    EXPECT_EQ(p.items.size(), cut < 5 ? 0u : cut < 28 ? 1u : 2u) << cut;
    ASSERT_EQ(p.messages.size(), boundary ? 0u : 1u) << cut;
    if (!boundary) EXPECT_NE(p.messages[0].find("runs past the end"), std::string::npos) << cut;
  }
  // Without a reporter the message goes to the log.
  LogCapture log;
  std::vector<MethodCodeItem> items;
  const uint8_t cutCall[] = {0x81, 0, 0};
  EXPECT_FALSE(vnParseMethodCode(cutCall, sizeof cutCall, kAtoms, &items, nullptr));
  EXPECT_TRUE(items.empty());
  EXPECT_NE(log.taken().find("runs past the end"), std::string::npos);
  EXPECT_TRUE(vnParseMethodCode(nullptr, 5, kAtoms, &items, nullptr));
  EXPECT_TRUE(vnParseMethodCode(cutCall, -1, kAtoms, &items, nullptr));
  EXPECT_TRUE(items.empty());
}
