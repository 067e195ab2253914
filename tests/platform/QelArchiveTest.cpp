#include "platform/files/QelArchive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/platform/FileTestTree.h"

namespace {

// Bytes that differ everywhere and cross several 1024-byte table periods.
std::string patternBytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = static_cast<char>(seed >> 16);
  }
  return s;
}

class QelArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    big_ = patternBytes(3000, 7);
    tree_.write("cg/big.bin", big_);
    tree_.write("cg/x.png", "png!");
    tree_.write("cg/empty.txt", "");
    tree_.write("cg/\xE8\xA1\xA8.txt", "hyou");  // "表": its CP932 trail byte is 0x5C
    tree_.pack("cg");
    std::filesystem::remove_all(tree_.path("cg"));
    ASSERT_EQ(qelFileSystemRegister(&qelArchiveFileSystem, nullptr), 0);
  }

  FileTestTree tree_;
  FileModuleScope scope_{tree_};
  std::string big_;
};

TEST_F(QelArchive, GoldenArchiveIsFrozen) {
  // One member "a.txt" holding "hi", packed with the default seed: these bytes fix the header
  // derivation, the directory keystream and the member table for the packer and the reader alike.
  static const unsigned char kGolden[] = {
      0x41, 0x58, 0x52, 0x65, 0x01, 0x00, 0xed, 0x5e, 0x8d, 0x8a, 0xa2, 0x68, 0xe2, 0x45, 0xe2, 0xa9,
      0xf7, 0xbb, 0xb1, 0xae, 0xf4, 0x4c, 0xde, 0x0e, 0xdf, 0x53, 0xe3, 0xf9, 0x29, 0xc9, 0x7a, 0xd0,
      0x19, 0x61};
  const std::string golden(reinterpret_cast<const char*>(kGolden), sizeof kGolden);
  tree_.write("g/a.txt", "hi");
  tree_.pack("g");
  EXPECT_EQ(tree_.read("g.axr"), golden);

  tree_.write("h.axr", golden);  // the frozen bytes themselves, whatever the packer does later
  EXPECT_EQ(readByName("h/a.txt"), "hi");
  EXPECT_EQ(readByName("h/A.TXT"), "hi");
}

TEST_F(QelArchive, MembersReadIdenticallyWholeBytewiseAndAfterSeeks) {
  EXPECT_EQ(readByName("cg/big.bin"), big_);
  EXPECT_EQ(readByName("cg/x.png"), "png!");
  EXPECT_EQ(readByName("cg/empty.txt"), "");
  EXPECT_EQ(readByName("cg\\\x95\x5C.TXT"), "hyou");

  for (size_t chunk : {size_t{1}, size_t{7}, size_t{1023}, size_t{1025}, size_t{5000}}) {
    QelStream* s = qelFileOpen("cg/big.bin", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->ops->size(s), 3000u);
    EXPECT_EQ(readStream(s, chunk), big_) << "chunk " << chunk;
    s->ops->close(s);
  }

  QelStream* s = qelFileOpen("cg/big.bin", "rb");
  ASSERT_NE(s, nullptr);
  for (int64_t pos : {1000, 0, 1023, 2999, 1024, 17, 2048}) {
    EXPECT_EQ(s->ops->seek(s, pos, 0), pos);
    EXPECT_EQ(s->ops->tell(s), pos);
    std::string got(300, '\0');
    size_t n = s->ops->read(s, got.data(), got.size());
    got.resize(n);
    EXPECT_EQ(got, big_.substr(pos, 300)) << "from " << pos;
    EXPECT_EQ(s->ops->tell(s), pos + static_cast<int64_t>(n));
  }
  EXPECT_EQ(s->ops->write(s, "x", 1), 0u);
  EXPECT_GT(s->ops->mtime(s), 0);
  s->ops->close(s);
}

// Reads that start and end anywhere in the table period, run across its 1024-byte boundaries or
// span whole periods give exactly the stored bytes XORed byte by byte with the member table, both
// from the read-ahead and (256 KiB and longer) in the caller's buffer. A member packed alone is the
// last bytes of its archive; a lone member of zeros stores the table.
TEST_F(QelArchive, ReadsAtAnyOffsetAndLengthMatchAByteWiseXor) {
  const size_t kSize = (256 + 5) * 1024 + 333;
  const std::string plain = patternBytes(kSize, 11);
  tree_.write("t/zero.bin", std::string(1024, '\0'));
  tree_.write("r/m.bin", plain);
  tree_.pack("t");
  tree_.pack("r");
  const std::string zeroArchive = tree_.read("t.axr");
  const std::string archive = tree_.read("r.axr");
  ASSERT_GE(zeroArchive.size(), 1024u);
  ASSERT_GE(archive.size(), kSize);
  const std::string table = zeroArchive.substr(zeroArchive.size() - 1024);
  const std::string stored = archive.substr(archive.size() - kSize);
  std::string reference(kSize, '\0');
  for (size_t p = 0; p < kSize; ++p) reference[p] = static_cast<char>(stored[p] ^ table[p % 1024]);
  ASSERT_EQ(reference, plain);  // the packer and this reference agree

  struct Case {
    size_t offset, length;
  };
  const Case cases[] = {
      {0, 1},    {1, 1023},  {1, 1024},    {1023, 2},    {1023, 1025}, {1024, 1024}, {1000, 3000},
      {7, 4096}, {513, 2048}, {2047, 1},   {3, 5000},    {4099, 1237}, {0, kSize},   {kSize - 1, 1},
      {kSize - 999, 1999},  // runs past the member's end: cut there
      {4099, 256 * 1024 + 7},  {1, 256 * 1024},
  };
  // Every vector width this CPU runs, the portable loop last; the widest again afterwards.
  struct WidestAgain {
    ~WidestAgain() { qelArchiveUseXorUpTo(64); }
  } widestAgain;
  int checked = -1;
  for (int widest : {64, 32, 0}) {
    const int width = qelArchiveUseXorUpTo(widest);
    if (width == checked) continue;  // the CPU lacks this width
    checked = width;
    for (const Case& c : cases) {
      QelStream* s = qelFileOpen("r/m.bin", "rb");
      ASSERT_NE(s, nullptr);
      ASSERT_EQ(s->ops->seek(s, static_cast<int64_t>(c.offset), 0), static_cast<int64_t>(c.offset));
      std::string got(c.length, '\0');
      got.resize(s->ops->read(s, got.data(), got.size()));
      EXPECT_EQ(got, reference.substr(c.offset, c.length))
          << c.offset << "+" << c.length << " with " << width << "-byte vectors";
      s->ops->close(s);
    }
  }
}

// Long reads (256 KiB and more) bypass the stream's read-ahead and short ones use it: any mix of
// the two, with seeks between them, reads each byte from its own place. Two members share the
// archive, so a read that lost its place would show the neighbour's bytes.
TEST_F(QelArchive, LongAndShortReadsInAnyOrderKeepTheirPlace) {
  constexpr size_t kLong = 256 * 1024;
  const size_t kSize = 3 * kLong + 777;
  const std::string first = patternBytes(kSize, 21), second = patternBytes(kSize, 22);
  tree_.write("m/a.bin", first);
  tree_.write("m/b.bin", second);
  tree_.pack("m");
  std::filesystem::remove_all(tree_.path("m"));

  struct Step {
    int64_t seekTo;  // -1: read on from here
    size_t length;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const int64_t kEnd = static_cast<int64_t>(kSize);
  const Case cases[] = {
      {"short, long, short", {{-1, 5}, {-1, kLong}, {-1, 3}, {-1, kLong + 900}, {-1, 4096}, {-1, 2 * kLong}}},
      {"long first", {{-1, kLong}, {-1, 10}, {-1, kLong + 1}, {-1, 100}}},
      {"seeks between", {{100, kLong}, {50, 10}, {-1, kLong + 4}, {7, 1}, {kEnd - static_cast<int64_t>(kLong), kLong}, {0, 8}}},
      {"long past the end", {{kEnd - 100, kLong}, {kEnd - kLong, 2}, {-1, 2 * kLong}}},
      {"short at the end", {{kEnd - 3, 10}, {-1, kLong}, {0, kLong}, {kEnd - 1, 1}}},
  };
  for (const char* name : {"m/a.bin", "m/b.bin"}) {
    const std::string& want = name[2] == 'a' ? first : second;
    for (const Case& c : cases) {
      QelStream* s = qelFileOpen(name, "rb");
      ASSERT_NE(s, nullptr);
      int64_t pos = 0;
      for (const Step& step : c.steps) {
        if (step.seekTo >= 0) pos = s->ops->seek(s, step.seekTo, 0);
        std::string got(step.length, '\0');
        got.resize(s->ops->read(s, got.data(), got.size()));
        EXPECT_EQ(got, want.substr(static_cast<size_t>(pos), step.length))
            << name << ", " << c.name << ": " << step.length << " from " << pos;
        pos += static_cast<int64_t>(got.size());
        EXPECT_EQ(s->ops->tell(s), pos) << name << ", " << c.name;
      }
      s->ops->close(s);
    }
  }
}

TEST_F(QelArchive, SeekClampsToTheMember) {
  struct Case {
    int64_t offset;
    int whence;
    int64_t expected;  // position within the member afterwards
  };
  const Case cases[] = {
      {0, 2, 3000},     // the end
      {10, 2, 2990},    // counted back from the end
      {-5, 0, 0},       // before the start: the start
      {5000, 0, 3000},  // past the end: the end
      {-20, 2, 3000},   // past the end from the end
      {100, 0, 100},  {-200, 1, 0}, {50, 1, 50}, {4000, 1, 3000}, {5, 9, 3000},  // bad whence: stays
  };
  QelStream* s = qelFileOpen("cg/big.bin", "rb");
  ASSERT_NE(s, nullptr);
  for (const Case& c : cases) {
    EXPECT_EQ(s->ops->seek(s, c.offset, c.whence), c.expected) << c.offset << "," << c.whence;
    EXPECT_EQ(s->ops->tell(s), c.expected);
  }
  char buf[64];
  EXPECT_EQ(s->ops->read(s, buf, sizeof buf), 0u);  // at the end
  s->ops->seek(s, 10, 2);
  EXPECT_EQ(s->ops->read(s, buf, sizeof buf), 10u);
  EXPECT_EQ(std::string(buf, 10), big_.substr(2990));
  s->ops->close(s);
}

TEST_F(QelArchive, LookupRules) {
  void* user = nullptr;
  ASSERT_EQ(qelArchiveFileSystem.create(&qelArchiveFileSystem, nullptr, &user), 0);
  const std::string member = tree_.path("cg/BIG.bin");
  EXPECT_EQ(qelArchiveFileSystem.exists(member.c_str(), QEL_FILE_READ, user), 0);
  EXPECT_EQ(qelArchiveFileSystem.exists(tree_.path("CG/big.bin").c_str(), QEL_FILE_READ, user), 0);
  // Read-only: any other mode is refused, and so is an open for writing.
  EXPECT_EQ(qelArchiveFileSystem.exists(member.c_str(), QEL_FILE_WRITE, user), -1);
  EXPECT_EQ(qelArchiveFileSystem.exists(member.c_str(), QEL_FILE_READWRITE, user), -1);
  EXPECT_EQ(qelFileOpen("cg/big.bin", "r+b"), nullptr);
  EXPECT_EQ(qelArchiveFileSystem.exists(tree_.path("cg/nothere.bin").c_str(), QEL_FILE_READ, user), -1);
  // A name without a separator is never an archive member, whatever lies in the current folder.
  EXPECT_EQ(qelArchiveFileSystem.exists("big.bin", QEL_FILE_READ, user), -1);
  EXPECT_EQ(qelArchiveFileSystem.exists(tree_.path("cg/").c_str(), QEL_FILE_READ, user), -1);
  qelArchiveFileSystem.destroy(user);

  ASSERT_EQ(qelArchiveFileSystem.create(&qelArchiveFileSystem, "ax2", &user), 0);
  EXPECT_EQ(qelArchiveFileSystem.exists(member.c_str(), QEL_FILE_READ, user), -1);  // no cg.ax2
  qelArchiveFileSystem.destroy(user);
  EXPECT_LT(qelArchiveFileSystem.create(&qelArchiveFileSystem, "a/b", &user), 0);
}

TEST_F(QelArchive, StreamsOutliveUnregister) {
  QelStream* s = qelFileOpen("cg/big.bin", "rb");
  ASSERT_NE(s, nullptr);
  std::string head(100, '\0');
  ASSERT_EQ(s->ops->read(s, head.data(), head.size()), 100u);
  qelFileSystemUnregisterAll();
  EXPECT_EQ(head + readStream(s), big_);
  s->ops->close(s);
}

TEST_F(QelArchive, ConcurrentOpensAndReads) {
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        if (readByName(i % 2 ? "cg/big.bin" : "cg/X.PNG") != (i % 2 ? big_ : "png!")) ++bad;
        QelStream* s = qelFileOpen("cg/big.bin", "rb");
        if (!s) {
          ++bad;
          continue;
        }
        int64_t pos = (t * 311 + i * 97) % 3000;
        s->ops->seek(s, pos, 0);
        char c = 0;
        if (s->ops->read(s, &c, 1) != 1 || c != big_[pos]) ++bad;
        s->ops->close(s);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

// Each damaged archive is refused (or loses only the damaged members) with a log line naming it,
// and nothing reads outside the bytes it has (the sanitizers watch).
TEST_F(QelArchive, DamagedArchivesAreRefusedWithAMessage) {
  tree_.write("ok/a.txt", "first");
  tree_.write("ok/b.txt", patternBytes(500, 3));
  tree_.pack("ok");
  const std::string good = tree_.read("ok.axr");
  tree_.write("big/a.txt", "first");
  tree_.pack("big", "axr", "--claim-dir-size 0x7FFFFFF0");
  tree_.write("small/a.txt", "first");
  tree_.pack("small", "axr", "--claim-dir-size 12");
  // The packer runs as an outside program: when it fails, the cases below would index an empty string.
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GT(good.size(), 40u);
  for (const char* folder : {"ok", "big", "small"}) std::filesystem::remove_all(tree_.path(folder));

  auto flip = [&](size_t at) {
    std::string s = good;
    s[at] = static_cast<char>(s[at] ^ 0x5A);
    return s;
  };
  std::string dirGarbage = good;
  for (size_t i = 16; i < 40; ++i) dirGarbage[i] = static_cast<char>(i * 37);
  struct Case {
    std::string folder;
    std::string bytes;       // the archive's bytes; empty: made by the packer above
    const char* message;     // expected in the log
    bool firstMemberServed;  // "a.txt" still opens
  };
  const Case cases[] = {
      {"magic", flip(0), "wrong magic", false},
      {"check", flip(8), "header check failed", false},
      {"seed", flip(5), "header check failed", false},
      {"header", good.substr(0, 10), "shorter than its header", false},
      {"dircut", good.substr(0, 30), "directory runs past the end", false},
      {"big", "", "directory runs past the end", false},
      {"small", "", "damaged directory entry", false},
      {"garbage", dirGarbage, "", false},
      {"memberpast", good.substr(0, good.size() - 1), "member b.txt runs past the end", true},
  };
  LogCapture capture;
  for (const Case& c : cases) {
    if (!c.bytes.empty()) tree_.write(c.folder + ".axr", c.bytes);
    const std::string a = readByName((c.folder + "/a.txt").c_str());
    const std::string b = readByName((c.folder + "/b.txt").c_str());
    const std::string log = capture.taken();
    EXPECT_EQ(a, c.firstMemberServed ? "first" : "<missing>") << c.folder;
    EXPECT_EQ(b, "<missing>") << c.folder;
    EXPECT_NE(log.find(c.message), std::string::npos) << c.folder << ": " << log;
    EXPECT_NE(log.find(c.folder + ".axr"), std::string::npos) << c.folder << ": " << log;
  }
  EXPECT_EQ(readByName("ok/b.txt"), patternBytes(500, 3));
  EXPECT_EQ(readByName("ok/a.txt"), "first");
  // A refused archive whose file stays as it was is neither read nor logged again.
  for (const Case& c : cases) {
    EXPECT_EQ(readByName((c.folder + "/a.txt").c_str()), c.firstMemberServed ? "first" : "<missing>") << c.folder;
    EXPECT_EQ(readByName((c.folder + "/b.txt").c_str()), "<missing>") << c.folder;
  }
  EXPECT_EQ(capture.taken(), "");

  // A file replaced while the game runs is read again at the next lookup, without a remount:
  // a change of size or of time is enough, whatever the bytes.
  auto later = [&](const std::string& file) {
    const auto at = tree_.path(file);
    std::filesystem::last_write_time(at, std::filesystem::last_write_time(at) + std::chrono::seconds(2));
  };
  struct Replacement {
    std::string folder;
    std::string bytes;
    bool touch;         // move the file's time on (the same size may keep the bytes' size)
    bool served;        // "a.txt" opens afterwards
    const char* logged; // the new refusal's reason; empty: nothing logged
  };
  const Replacement replacements[] = {
      {"magic", good, true, true, ""},                     // same size, new time
      {"header", good, false, true, ""},                   // new size
      {"dircut", good.substr(0, 30), true, false, "directory runs past the end"},  // same bytes, new time
      {"check", "", false, false, ""},                     // untouched: still remembered
  };
  for (const Replacement& r : replacements) {
    if (!r.bytes.empty()) tree_.write(r.folder + ".axr", r.bytes);
    if (r.touch) later(r.folder + ".axr");
    EXPECT_EQ(readByName((r.folder + "/a.txt").c_str()), r.served ? "first" : "<missing>") << r.folder;
    const std::string log = capture.taken();
    if (*r.logged) {
      EXPECT_NE(log.find(r.logged), std::string::npos) << r.folder << ": " << log;
    } else {
      EXPECT_EQ(log, "") << r.folder;
    }
  }
  qelFileSystemUnregisterAll();
  ASSERT_EQ(qelFileSystemRegister(&qelArchiveFileSystem, nullptr), 0);
  EXPECT_EQ(readByName("magic/a.txt"), "first");
}

}  // namespace
