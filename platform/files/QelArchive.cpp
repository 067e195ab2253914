// The "axr" archive reader. scripts/axrpack writes the same format; the two must change together,
// and the golden-archive test fixes the bytes.
//
// File layout (every integer a little-endian u32):
//   0   "AXRe"     magic, stored plain
//   4   S          seed word, stored plain
//   8   A          the directory size D, scrambled
//   12  B          the check value, scrambled
//   16  directory  D bytes, scrambled
//   16+D members   each member's bytes at its offset, scrambled
//
// Keystream step: a 32-bit state gives the mask
//   x = state ^ 0x9E3779B9;  x ^= x << 13;  x ^= x >> 17;  x ^= x << 5;  mask = ~x
// and a scrambled word w becomes the plain word p = w ^ mask; the next state is mask + p (mod 2^32),
// so every step depends on the plain data before it. A run of words is one walk of this step.
//
// Header: one walk from state S ^ 0x65525841 (the magic read as a word) over A then B gives D and
// the check C. The archive is refused unless D > 7, 16 + D fits in the file, and C equals
// (~(sum of header bytes 4 to 11)) & 0xFF, whose upper 24 bits are zero.
//
// Directory: one walk from state D over ceil(D / 4) words (the last word zero-padded). Entries
// follow each other until fewer than 8 bytes are left: offset (from the start of the archive file),
// size, the name (CP932) ending in a zero byte, zero bytes up to a multiple of 4 — an entry takes
// (name length + 12) rounded down to a multiple of 4 bytes.
//
// Member table: one walk from state S over 256 zero words; its 1024 output bytes t. Byte p of a
// member (counted from the member's start) is stored as plain ^ t[p mod 1024]. The table is kept
// twice in a row so that any run of up to 1024 bytes reads it straight on.
//
// This scrambling hides the data from a casual look; it is no protection and the key is no secret.
//
// Archives are outside data: every read of the directory goes through one bounds-checked reader,
// a damaged entry ends the directory, a member that runs past the end of the file is dropped, and
// each refusal is logged with the archive's path. A refusal is remembered with the file's size
// and time, so a file replaced while the game runs (a finished patch download) is read again while
// an unchanged one is neither read nor logged twice. An open member keeps a reference to its archive
// record, so streams stay valid after the class is unregistered.
#include "platform/files/QelArchive.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/files/files_internal.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelMem.h"

namespace {

constexpr uint32_t kMagicWord = 0x65525841;  // "AXRe"
constexpr int kBuckets = 89;
constexpr size_t kTableSize = 1024;

uint32_t keyMask(uint32_t state) {
  uint32_t x = state ^ 0x9E3779B9u;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return ~x;
}

// One keystream step over a scrambled word; returns the plain word.
uint32_t unscrambleWord(uint32_t& state, uint32_t word) {
  uint32_t mask = keyMask(state);
  uint32_t plain = word ^ mask;
  state = mask + plain;
  return plain;
}

uint32_t getU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void putU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Unscrambles n bytes (n a multiple of 4) in place, in one walk from state.
void unscrambleWords(uint8_t* bytes, size_t n, uint32_t state) {
  for (size_t i = 0; i + 4 <= n; i += 4) putU32(bytes + i, unscrambleWord(state, getU32(bytes + i)));
}

uint32_t headerCheck(const uint8_t* header) {
  uint32_t sum = 0;
  for (int i = 4; i < 12; ++i) sum += header[i];
  return ~sum & 0xFF;
}

// The one way directory bytes are read: every access is checked against the directory's size.
class CheckedBytes {
 public:
  CheckedBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool u32(size_t at, uint32_t& out) const {
    if (at > size_ || size_ - at < 4) return false;
    out = getU32(data_ + at);
    return true;
  }
  // The zero-terminated text at `at`; false unless its terminator lies inside the bytes.
  bool text(size_t at, const char*& out, size_t& len) const {
    if (at >= size_) return false;
    const void* end = std::memchr(data_ + at, 0, size_ - at);
    if (!end) return false;
    out = reinterpret_cast<const char*>(data_ + at);
    len = static_cast<size_t>(static_cast<const uint8_t*>(end) - (data_ + at));
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

struct ArchiveEntry {
  ArchiveEntry* next;  // in its bucket
  const char* name;    // points into the record's directory bytes
  uint32_t offset;     // bytes from the start of the archive file
  uint32_t size;       // bytes
};

// What tells a replaced archive file from the one that was read.
struct FileStamp {
  int64_t size = -1;  // -1: the file could not be looked at
  int64_t seconds = 0;
  int64_t nanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};

FileStamp fileStamp(const std::string& path) {
  FileStamp stamp;
  std::string native;
  struct stat st;
  if (qelFileNativePath(path.c_str(), false, native) && stat(native.c_str(), &st) == 0) {
    stamp.size = st.st_size;
    stamp.seconds = st.st_mtim.tv_sec;
    stamp.nanoseconds = st.st_mtim.tv_nsec;
  }
  return stamp;
}

struct ArchiveRecord {
  ArchiveRecord* next;
  std::string path;                     // the archive file (CP932)
  bool refused = false;                 // no members: the file was not a readable archive
  FileStamp stamp;                      // of the refused file, taken before it was read
  std::vector<uint8_t> directory;       // unscrambled, zero-terminated
  std::vector<ArchiveEntry> entries;
  ArchiveEntry* buckets[kBuckets] = {};
  uint8_t table[2 * kTableSize];        // the member table, twice in a row
  std::atomic<int> refs{1};             // the mount's, plus one per open stream
};

void releaseRecord(ArchiveRecord* r) {
  if (r && r->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete r;
}

struct ArchiveMount {
  const QelFileSystemClass* cls;
  ArchiveRecord* records;  // newest first
  char extension[16];      // "axr", "ax2", ...
  void* nativeUser;        // the native class's word (none)
};

struct QelArchiveStream {
  QelStdioStream native;
  const QelStreamOps* nativeOps;  // saved by qelFileSystemNewStream
  uint32_t offset;                // member's first byte in the archive file
  uint32_t size;                  // member bytes
  uint32_t left;                  // bytes left to read; the position is size - left
  const uint8_t* table;           // the record's doubled member table
  ArchiveMount* mount;
  ArchiveRecord* record;          // held while the stream is open
  uint8_t* ahead;                 // kReadAhead member bytes as stored, made at the first short read
  uint32_t aheadPos;              // member position of ahead[0]
  uint32_t aheadLen;              // bytes held in ahead
};

// Reads shorter than this are served from the stream's own read-ahead of this size, unscrambled on
// the way into the caller's buffer, so that a run of them costs one system call per read-ahead and
// one pass over the bytes. A system call costs about as much as copying some tens of kilobytes,
// so a read-ahead of several 64 KiB reads saves most of theirs. Longer reads go straight from the
// archive file into the caller's buffer and are unscrambled there.
constexpr size_t kReadAhead = 256 * 1024;

QelArchiveStream* asArchive(QelStream* s) { return reinterpret_cast<QelArchiveStream*>(s); }

// Lookups from every thread meet here; reading an archive's directory happens under it too.
std::mutex gArchiveLock;

// Reads the archive at path; null when the file is absent. A refused archive is logged and gives
// a record without members and with the file's stamp, kept until the file changes.
ArchiveRecord* readArchive(const std::string& path) {
  const FileStamp stamp = fileStamp(path);
  // Most folders have no archive under most extensions: a file that cannot be looked at would not
  // open either, and is not looked for a second time.
  if (stamp.size < 0) return nullptr;
  QelStream* f = qelFileSystemOpen(&qelStdioFileSystem, path.c_str(), QEL_FILE_READ, nullptr);
  if (!f) return nullptr;
  const uint64_t fileSize = f->ops->size(f);
  uint8_t header[16];
  ArchiveRecord* r = nullptr;
  const char* why = nullptr;
  uint32_t dirSize = 0;
  if (f->ops->read(f, header, sizeof header) != sizeof header) {
    why = "shorter than its header";
  } else if (std::memcmp(header, "AXRe", 4) != 0) {
    why = "wrong magic";
  } else {
    const uint32_t seed = getU32(header + 4);
    uint32_t state = seed ^ kMagicWord;
    dirSize = unscrambleWord(state, getU32(header + 8));
    const uint32_t check = unscrambleWord(state, getU32(header + 12));
    if (check != headerCheck(header) || dirSize <= 7) {
      why = "header check failed";
    } else if (dirSize > fileSize - sizeof header) {
      why = "directory runs past the end of the file";
    } else {
      r = new (std::nothrow) ArchiveRecord;
      if (!r) {
        why = "out of memory";
      } else {
        r->path = path;
        // Room for the last partial word and the terminator.
        r->directory.assign((static_cast<size_t>(dirSize) + 3) / 4 * 4 + 4 + 1, 0);
        if (f->ops->read(f, r->directory.data(), dirSize) != dirSize) {
          why = "directory cut short";
        } else {
          uint8_t* t = r->table;
          std::memset(t, 0, kTableSize);
          unscrambleWords(t, kTableSize, seed);
          std::memcpy(t + kTableSize, t, kTableSize);
          unscrambleWords(r->directory.data(), (static_cast<size_t>(dirSize) + 3) / 4 * 4, dirSize);
          r->directory[dirSize] = 0;
        }
      }
    }
  }
  f->ops->close(f);
  if (why) {
    qelLogPrintf(2, "archive refused: %s: %s\n", path.c_str(), why);
    delete r;
    r = new (std::nothrow) ArchiveRecord;
    if (r) {
      r->path = path;
      r->refused = true;
      r->stamp = stamp;
    }
    return r;
  }

  // Count first, then fill: entry names point into the directory bytes, which stay put.
  const CheckedBytes dir(r->directory.data(), dirSize);
  for (int pass = 0; pass < 2; ++pass) {
    size_t count = 0;
    for (size_t pos = 0; dirSize - pos >= 8;) {
      uint32_t offset = 0, size = 0;
      const char* name = nullptr;
      size_t len = 0;
      const bool whole = dir.u32(pos, offset) && dir.u32(pos + 4, size) &&
                         dir.text(pos + 8, name, len) && ((len + 12) & ~size_t{3}) <= dirSize - pos;
      if (!whole) {
        if (pass == 0) qelLogPrintf(2, "archive %s: damaged directory entry at byte %zu\n",
                                    path.c_str(), pos);
        break;
      }
      pos += (len + 12) & ~size_t{3};
      if (len == 0) continue;
      if (static_cast<uint64_t>(offset) + size > fileSize) {
        if (pass == 0) qelLogPrintf(2, "archive %s: member %s runs past the end of the file\n",
                                    path.c_str(), name);
        continue;
      }
      if (pass == 1) r->entries.push_back(ArchiveEntry{nullptr, name, offset, size});
      ++count;
    }
    if (pass == 0) r->entries.reserve(count);
  }
  for (ArchiveEntry& e : r->entries) {
    ArchiveEntry*& head = r->buckets[qelFilesHashNoCase(e.name) % kBuckets];
    e.next = head;
    head = &e;
  }
  return r;
}

struct Member {
  ArchiveRecord* record = nullptr;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Finds name's member in its folder's archive of this mount's extension. With `hold`, the record
// gains a reference for the caller.
bool lookup(ArchiveMount* mount, const char* name, bool hold, Member& out) {
  const char* sep = name ? qelFilesLastSeparator(name) : nullptr;
  if (!sep || sep == name || sep[1] == '\0') return false;
  std::string path(name, static_cast<size_t>(sep - name));
  path += '.';
  path += mount->extension;
  const char* memberName = sep + 1;

  std::lock_guard lock(gArchiveLock);
  ArchiveRecord** link = &mount->records;
  while (*link && qelFilesCompareNoCase((*link)->path.c_str(), path.c_str()) != 0) link = &(*link)->next;
  ArchiveRecord* r = *link;
  if (r && r->refused && !(fileStamp(path) == r->stamp)) {
    // The refused file was replaced: forget the refusal and read the new one. A refused record has
    // no members, so no stream holds it.
    *link = r->next;
    releaseRecord(r);
    r = nullptr;
  }
  if (!r) {
    r = readArchive(path);
    if (!r) return false;  // absent: tried again at the next lookup
    r->next = mount->records;
    mount->records = r;
  }
  for (ArchiveEntry* e = r->buckets[qelFilesHashNoCase(memberName) % kBuckets]; e; e = e->next) {
    if (qelFilesCompareNoCase(e->name, memberName) == 0) {
      out.record = r;
      out.offset = e->offset;
      out.size = e->size;
      if (hold) r->refs.fetch_add(1, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

int archiveOpen(QelStream* s, const char* name, int mode) {
  QelArchiveStream* a = asArchive(s);
  Member m;
  if ((mode & QEL_FILE_READWRITE) != QEL_FILE_READ || !a->mount || !lookup(a->mount, name, true, m))
    return -1;
  if (a->nativeOps->open(s, m.record->path.c_str(), QEL_FILE_READ) < 0) {
    releaseRecord(m.record);
    return -1;
  }
  a->record = m.record;
  a->table = m.record->table;
  a->offset = m.offset;
  a->size = m.size;
  a->left = m.size;
  a->ahead = nullptr;
  a->aheadPos = 0;
  a->aheadLen = 0;
  return 0;
}

int archiveClose(QelStream* s) {
  QelArchiveStream* a = asArchive(s);
  releaseRecord(a->record);
  a->record = nullptr;
  qelMemFree(a->ahead);
  a->ahead = nullptr;
  return a->nativeOps->close(s);  // frees the stream too
}

uint32_t archiveSize(QelStream* s) { return asArchive(s)->size; }

int64_t archiveTell(QelStream* s) { return static_cast<int64_t>(asArchive(s)->size) - asArchive(s)->left; }

// Offsets of whence 2 count back from the member's end (a positive offset), unlike native files.
int64_t archiveSeek(QelStream* s, int64_t offset, int whence) {
  QelArchiveStream* a = asArchive(s);
  const int64_t here = static_cast<int64_t>(a->size) - a->left;
  int64_t pos;
  switch (whence) {
    case 0: pos = offset; break;
    case 1: pos = here + offset; break;
    case 2: pos = static_cast<int64_t>(a->size) - offset; break;
    default: return here;
  }
  pos = std::clamp<int64_t>(pos, 0, a->size);
  a->left = a->size - static_cast<uint32_t>(pos);
  return pos;
}

// One table period: a fixed count over buffers that never overlap, which the compiler turns into
// vector code at any optimisation level (a loop of unknown length is vectorised only at -O3).
void xorPeriod(uint8_t* __restrict bytes, const uint8_t* __restrict key) {
  for (size_t i = 0; i < kTableSize; ++i) bytes[i] ^= key[i];
}

// The XORs below write dst[i] = src[i] ^ key[i mod kTableSize] for i < n; dst is src (in place) or
// a buffer apart from it. They read key[i] for i < min(n, kTableSize) only, so the doubled table
// serves any starting offset.
using XorFn = void (*)(uint8_t* dst, const uint8_t* src, size_t n, const uint8_t* key);

// The heads and tails of the wide loops (under 64 bytes): eight bytes at a time, then bytes.
void xorBytes(uint8_t* dst, const uint8_t* src, size_t n, const uint8_t* key) {
  size_t i = 0;
  for (; n - i >= 8; i += 8) {
    uint64_t b, k;
    std::memcpy(&b, src + i, 8);
    std::memcpy(&k, key + i, 8);
    b ^= k;
    std::memcpy(dst + i, &b, 8);
  }
  for (; i < n; ++i) dst[i] = static_cast<uint8_t>(src[i] ^ key[i]);
}

void xorPortable(uint8_t* dst, const uint8_t* src, size_t n, const uint8_t* key) {
  if (dst != src) std::memcpy(dst, src, n);
  size_t done = 0;
  for (; n - done >= kTableSize; done += kTableSize) xorPeriod(dst + done, key);
  xorBytes(dst + done, dst + done, n - done, key);
}

#if defined(__x86_64__)
// The XOR is bound by instruction count, not memory, even right after the kernel has copied the
// bytes in, so the widest vectors the CPU has are worth choosing at run time. Baseline x86-64
// code has 16-byte vectors only.
__attribute__((target("avx2"))) void xorAvx2(uint8_t* dst, const uint8_t* src, size_t n,
                                              const uint8_t* key) {
  // Sixteen registers hold only half the period, so each 32 bytes loads its key as well; whole
  // periods read the key at fixed offsets, four vectors a step, with no index to wrap.
  size_t done = 0;
  for (; n - done >= kTableSize; done += kTableSize) {
#pragma GCC unroll 8
    for (size_t j = 0; j < kTableSize; j += 128) {
#pragma GCC unroll 4
      for (size_t q = j; q < j + 128; q += 32) {
        const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + q));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + done + q));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + done + q), _mm256_xor_si256(b, k));
      }
    }
  }
  size_t j = 0;
  for (; n - done >= 32; done += 32, j += 32) {
    const __m256i k = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + j));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + done));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + done), _mm256_xor_si256(b, k));
  }
  xorBytes(dst + done, src + done, n - done, key + j);
}

// The whole period fits in 16 of the 32 registers, so each 64 bytes costs a load, a XOR and a
// store.
__attribute__((target("avx512f"))) void xorAvx512(uint8_t* dst, const uint8_t* src, size_t n,
                                                   const uint8_t* key) {
  constexpr size_t kLanes = kTableSize / 64;
  __m512i k[kLanes];
#pragma GCC unroll 16
  for (size_t j = 0; j < kLanes; ++j) k[j] = _mm512_loadu_si512(key + 64 * j);
  size_t done = 0;
  for (; n - done >= kTableSize; done += kTableSize) {
#pragma GCC unroll 16
    for (size_t j = 0; j < kLanes; ++j) {
      const size_t at = done + 64 * j;
      _mm512_storeu_si512(dst + at, _mm512_xor_si512(_mm512_loadu_si512(src + at), k[j]));
    }
  }
  size_t j = 0;
  for (; n - done >= 64; done += 64, ++j)
    _mm512_storeu_si512(dst + done, _mm512_xor_si512(_mm512_loadu_si512(src + done), k[j]));
  xorBytes(dst + done, src + done, n - done, key + 64 * j);
}
#endif

// The widest XOR this CPU runs with vectors of at most `widest` bytes; width gets its vector size
// (0: the portable loop).
XorFn xorUpTo(int widest, int& width) {
  width = 0;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (widest >= 64 && __builtin_cpu_supports("avx512f")) {
    width = 64;
    return xorAvx512;
  }
  if (widest >= 32 && __builtin_cpu_supports("avx2")) {
    width = 32;
    return xorAvx2;
  }
#else
  (void)widest;
#endif
  return xorPortable;
}

// Chosen on the first read (or by a test), so no other file's start-up code can find it unset.
std::atomic<XorFn> gXor{nullptr};

XorFn currentXor() {
  XorFn f = gXor.load(std::memory_order_relaxed);
  if (!f) {
    int width;
    f = xorUpTo(64, width);
    gXor.store(f, std::memory_order_relaxed);
  }
  return f;
}

// Unscrambles n stored bytes of a member from member position pos into dst (src itself or apart
// from it). The bytes before dst's first 64-byte boundary go one by one, so that the wide stores
// never straddle two cache lines (which costs more than the XOR itself).
void unscrambleMember(uint8_t* dst, const uint8_t* src, size_t n, uint64_t pos, const uint8_t* table) {
  const size_t head = std::min<size_t>(n, -reinterpret_cast<uintptr_t>(dst) & 63);
  xorBytes(dst, src, head, table + (pos & (kTableSize - 1)));
  currentXor()(dst + head, src + head, n - head, table + ((pos + head) & (kTableSize - 1)));
}

// Reads n bytes at offset of the open file fd; fewer only at its end or on a read error.
size_t readAt(int fd, uint8_t* buffer, size_t n, uint64_t offset) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = pread(fd, buffer + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

// The read-ahead is kept by member position, so a seek back into it reads no file again.
size_t archiveRead(QelStream* s, void* buffer, size_t n) {
  QelArchiveStream* a = asArchive(s);
  if (!buffer || !a->native.file) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const size_t want = std::min<size_t>(n, a->left);
  const uint32_t start = a->size - a->left;
  const int fd = fileno(a->native.file);
  size_t done = 0;
  while (done < want) {
    const uint32_t pos = start + static_cast<uint32_t>(done);
    if (pos >= a->aheadPos && pos - a->aheadPos < a->aheadLen) {
      const size_t part = std::min<size_t>(want - done, a->aheadLen - (pos - a->aheadPos));
      unscrambleMember(out + done, a->ahead + (pos - a->aheadPos), part, pos, a->table);
      done += part;
      continue;
    }
    if (want - done < kReadAhead && !a->ahead) a->ahead = static_cast<uint8_t*>(qelMemAlloc(kReadAhead));
    if (want - done >= kReadAhead || !a->ahead) {
      const size_t got = readAt(fd, out + done, want - done, uint64_t{a->offset} + pos);
      unscrambleMember(out + done, out + done, got, pos, a->table);
      done += got;
      break;
    }
    a->aheadPos = pos;
    a->aheadLen = static_cast<uint32_t>(
        readAt(fd, a->ahead, std::min<size_t>(kReadAhead, a->size - pos), uint64_t{a->offset} + pos));
    if (a->aheadLen == 0) break;  // a read error: the bytes read so far are the answer
  }
  a->left -= static_cast<uint32_t>(done);
  return done;
}

size_t archiveWrite(QelStream*, const void*, size_t) { return 0; }

int64_t archiveMtime(QelStream* s) { return asArchive(s)->nativeOps->mtime(s); }

const QelStreamOps kArchiveStreamOps = {archiveOpen, archiveClose, archiveSize,  archiveTell,
                                        archiveSeek, archiveRead,  archiveWrite, archiveMtime};

int archiveCreate(const QelFileSystemClass* cls, const void* argument, void** user) {
  *user = nullptr;
  const char* ext = argument ? static_cast<const char*>(argument) : "axr";
  size_t len = std::strlen(ext);
  if (len == 0 || len >= sizeof(ArchiveMount::extension) || qelFilesLastSeparator(ext)) return -1;
  auto* m = new (std::nothrow) ArchiveMount{cls, nullptr, {}, nullptr};
  if (!m) return -1;
  std::memcpy(m->extension, ext, len + 1);
  *user = m;
  return 0;
}

void archiveDestroy(void* user) {
  auto* m = static_cast<ArchiveMount*>(user);
  if (!m) return;
  ArchiveRecord* r;
  {
    std::lock_guard lock(gArchiveLock);
    r = m->records;
    m->records = nullptr;
  }
  while (r) {
    ArchiveRecord* next = r->next;
    releaseRecord(r);
    r = next;
  }
  delete m;
}

int archiveExists(const char* name, int mode, void* user) {
  Member m;
  if ((mode & QEL_FILE_READWRITE) != QEL_FILE_READ || !user) return -1;
  return lookup(static_cast<ArchiveMount*>(user), name, false, m) ? 0 : -1;
}

QelStream* archiveNewStream(const QelFileSystemClass*, const QelFileSystemClass* mostDerived,
                            void* user) {
  QelStream* s = qelFileSystemNewStream(&qelArchiveFileSystem, mostDerived,
                                        offsetof(QelArchiveStream, nativeOps), user);
  if (s) asArchive(s)->mount = static_cast<ArchiveMount*>(user);
  return s;
}

}  // namespace

int qelArchiveUseXorUpTo(int widest) {
  int width;
  gXor.store(xorUpTo(widest, width), std::memory_order_relaxed);
  return width;
}

const QelFileSystemClass qelArchiveFileSystem = {
    &qelStdioFileSystem, sizeof(QelArchiveStream), &kArchiveStreamOps, archiveCreate,
    archiveDestroy,      archiveExists,            archiveNewStream};
