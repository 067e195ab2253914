#include "platform/util/QelMem.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

// A fresh anonymous mapping of eight pages: nothing present until touched.
class QelMemPrefault : public ::testing::Test {
 protected:
  static constexpr size_t kPages = 8;
  void SetUp() override {
    page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, kPages * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    base_ = static_cast<uint8_t*>(m);
  }
  void TearDown() override {
    if (base_) munmap(base_, kPages * page_);
  }
  // "1" per present page, "0" per absent one.
  std::string presence() const {
    unsigned char v[kPages] = {};
    if (mincore(base_, kPages * page_, v) != 0) return "mincore failed";
    std::string s;
    for (unsigned char c : v) s += (c & 1) ? '1' : '0';
    return s;
  }
  static bool kernelPopulates(void* page, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    return madvise(page, bytes, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
#else
    return madvise(page, bytes, 23) == 0 || errno != EINVAL;
#endif
  }
  size_t page_ = 0;
  uint8_t* base_ = nullptr;
};

TEST_F(QelMemPrefault, PopulatesTheWholePagesOfFreshBlocksOnlyAndKeepsTheirBytes) {
  {
    void* probe = mmap(nullptr, page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    bool populates = kernelPopulates(probe, page_);
    munmap(probe, page_);
    if (!populates) GTEST_SKIP() << "this kernel cannot populate pages";
  }
  struct Case {
    const char* name;
    size_t start;    // bytes from the mapping's start
    size_t size;     // bytes of the block
    int written;     // page written (0x5A) before, or -1
    const char* present;
  };
  const size_t p = page_;
  const Case cases[] = {
      {"aligned block of four pages", p, 4 * p, -1, "01111000"},
      {"unaligned block: its partial pages stay untouched", p + 100, 4 * p, -1, "00111000"},
      {"block in use (first whole page present): left alone", p, 4 * p, 1, "01000000"},
      {"fresh block with a written page further on", p, 4 * p, 3, "01111000"},
      {"block without a whole page", p + 100, p - 100, -1, "00000000"},
      {"empty block", p, 0, -1, "00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(madvise(base_, kPages * p, MADV_DONTNEED), 0);
    ASSERT_EQ(presence(), "00000000");
    if (c.written >= 0) base_[c.written * p + 7] = 0x5A;
    qelMemPrefault(base_ + c.start, c.size);
    EXPECT_EQ(presence(), c.present);
    for (size_t i = 0; i < kPages * p; ++i) {
      uint8_t want = (c.written >= 0 && i == c.written * p + 7) ? 0x5A : 0;
      if (base_[i] != want) {
        ADD_FAILURE() << "byte " << i << " is " << int(base_[i]);
        break;
      }
    }
  }
  qelMemPrefault(nullptr, 4 * p);  // nothing to do, and no crash
}

}  // namespace
