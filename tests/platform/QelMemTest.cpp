/*
 * Tests two Linux memory helpers. qelMemPrefault must make only the whole pages inside a block
 * resident, and only when the block looks unused. qelMemAllocZeroForWrite must return zeroed
 * blocks even when it reuses memory freed with qelMemFree. The prefault fixture maps eight fresh
 * anonymous pages and reads their residency with mincore; each case first resets the mapping with
 * MADV_DONTNEED.
 */
#include "platform/util/QelMem.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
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
    // mincore sets bit 0 of each byte for a resident page; returning a text on failure makes the
    // comparison fail with a readable message.
    if (mincore(base_, kPages * page_, v) != 0) return "mincore failed";
    std::string s;
    for (unsigned char c : v) s += (c & 1) ? '1' : '0';
    return s;
  }
  // The kernel counts as able to populate unless madvise fails with EINVAL; success or any other
  // error both count as support.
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
    // The probe runs on a separate page so the test mapping stays untouched; kernels without
    // population support skip the whole test.
    if (!populates) GTEST_SKIP() << "this kernel cannot populate pages";
  }
  struct Case {
    const char* name;
    size_t start;    // bytes from the mapping's start
    size_t size;     // bytes of the block
    const char* written;  // pages written (0x5A at byte 7) before
    const char* present;
  };
  const size_t p = page_;
  // Expected strings list pages 0 to 7. With p as the page size, the unaligned block runs from
  // p+100 to 5p+100, so pages 2 to 4 are whole and pages 1 and 5 stay absent. A block written on
  // its first and last page counts as in use and gains nothing, while one written only on its
  // first page, or in the middle, is still filled.
  const Case cases[] = {
      {"aligned block of four pages", p, 4 * p, "", "01111000"},
      {"unaligned block: its partial pages stay untouched", p + 100, 4 * p, "", "00111000"},
      {"block in use (first and last pages present): left alone", p, 4 * p, "14", "01001000"},
      {"block in use that runs into fresh memory", p, 4 * p, "1", "01111000"},
      {"fresh block with a written page in the middle", p, 4 * p, "3", "01111000"},
      {"block without a whole page", p + 100, p - 100, "", "00000000"},
      {"empty block", p, 0, "", "00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // MADV_DONTNEED drops every page of this private anonymous mapping, so each case starts with
    // absent, zero-filled pages.
    ASSERT_EQ(madvise(base_, kPages * p, MADV_DONTNEED), 0);
    ASSERT_EQ(presence(), "00000000");
    std::string written = c.written;
    // Each digit names a page whose byte 7 gets 0x5A, which also makes that page present.
    for (char w : written) base_[size_t(w - '0') * p + 7] = 0x5A;
    qelMemPrefault(base_ + c.start, c.size);
    EXPECT_EQ(presence(), c.present);
    // Every byte except the marked ones must still be zero, proving that populating writes no
    // data.
    for (size_t i = 0; i < kPages * p; ++i) {
      bool mark = i % p == 7 && written.find(char('0' + i / p)) != std::string::npos;
      uint8_t want = mark ? 0x5A : 0;
      if (base_[i] != want) {
        ADD_FAILURE() << "byte " << i << " is " << int(base_[i]);
        break;
      }
    }
  }
  qelMemPrefault(nullptr, 4 * p);  // nothing to do, and no crash
}

// Pixel blocks are zero-filled at every size, also when they reuse memory that held pixels.
TEST(QelMemAllocZeroForWrite, BlocksAreZeroFilledWhenFreshAndWhenReused) {
  // Sizes sit on and around the 64 KiB, 2 MiB and 4 MiB marks, plus odd values.
  const size_t sizes[] = {100, 64 * 1024 - 1, 64 * 1024, 300000, 1920208, size_t(2) << 20,
                          (size_t(2) << 20) + 4096 + 5, (size_t(4) << 20) - 1000};
  for (size_t size : sizes) {
    SCOPED_TRACE(size);
    // The second round may get back the block the first round filled with 0xA5, so it checks
    // zeroing on reuse.
    for (int round = 0; round < 2; ++round) {
      auto* b = static_cast<uint8_t*>(qelMemAllocZeroForWrite(size));
      ASSERT_NE(b, nullptr);
      // bad ends as the first non-zero index, or as size if every byte is zero.
      size_t bad = size;
      for (size_t i = 0; i < size && bad == size; ++i)
        if (b[i]) bad = i;
      EXPECT_EQ(bad, size) << "round " << round;
      std::memset(b, 0xA5, size);  // what the next round may get back
      qelMemFree(b);
    }
  }
}

}  // namespace
