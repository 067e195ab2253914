// Rendering a text's new glyphs side by side.
//
// Hinting and rasterising a glyph costs many times drawing it, and a page of new text asks for
// hundreds at once. FreeType objects belong to one thread each, so every worker has its own
// library and opens the faces it is asked for from their files, at the same pixel size: the same
// file, size and load flags give the same bitmap in any library, so the pixels do not depend on
// which thread rendered them. The calling thread renders beside the workers on its own face.
//
// The workers start on the first text that needs them and stop with the font module. A batch is
// the glyph indices of one text; the caller and the workers take indices one at a time until none
// are left, each copying its bitmap into the batch, and the caller returns once every index is
// done and no worker still holds the batch. One batch runs at a time: a second caller (another
// thread) renders its glyphs itself.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

#include "platform/font/font_internal.h"

struct QelFontBatch {
  FT_Int32 flags = 0;
  std::vector<unsigned> indices;    // ascending, distinct
  std::vector<QelRenderedGlyph> glyphs;
  std::vector<std::vector<unsigned char>> rows;
  std::vector<char> ok;
};

namespace {

constexpr int kMaxWorkers = 3;
constexpr int kWorkerFaces = 4;   // faces a worker keeps open, the least recently used closed first
constexpr int kFaceSizes = 4;     // sizes a worker keeps per face
// How long a worker watches for the next batch before it sleeps: a page comes line by line, each
// line's batch a few tens of microseconds after the last, and waking a sleeping thread takes
// longer than rendering a line's glyphs.
constexpr long kWatchNanoseconds = 500000;

long long nowNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Copies what the slot holds into glyph i of the batch. Rendered bitmaps run top down; one that
// does not is left to the caller's own load, as the drivers read rows from the top.
void keep(QelFontBatch* batch, size_t i, FT_GlyphSlot slot) {
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pitch < 0) return;
  std::vector<unsigned char>& rows = batch->rows[i];
  try {
    rows.resize(static_cast<size_t>(bm.pitch) * bm.rows);
  } catch (const std::bad_alloc&) {
    return;
  }
  if (!rows.empty()) std::memcpy(rows.data(), bm.buffer, rows.size());
  QelRenderedGlyph& g = batch->glyphs[i];
  g.buffer = rows.empty() ? nullptr : rows.data();
  g.width = static_cast<int>(bm.width);
  g.rows = static_cast<int>(bm.rows);
  g.pitch = bm.pitch;
  g.pixelMode = bm.pixel_mode;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.advanceX = slot->advance.x;
  batch->ok[i] = 1;
}

struct Job {
  const char* path;
  int index;
  int size;
  QelFontBatch* batch;
  std::atomic<size_t> next{0};
  size_t done = 0;   // under the pool's mutex
};

// One worker's FreeType: its library and the faces it has opened, each with its sizes.
class WorkerFonts {
 public:
  ~WorkerFonts() {
    for (Face& f : faces_) FT_Done_Face(f.ft);   // its sizes go with it
    if (library_) FT_Done_FreeType(library_);
  }
  // The face of path and index at size, active; null when it cannot be opened or sized.
  FT_Face at(const char* path, int index, int size) {
    if (!library_ && FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      return nullptr;
    }
    Face* face = find(path, index);
    if (!face) return nullptr;
    for (int i = 0; i < face->sizeCount; ++i) {
      if (face->sizes[i].pixels == size) {
        FT_Activate_Size(face->sizes[i].ft);
        return face->ft;
      }
    }
    if (face->sizeCount == kFaceSizes) {
      FT_Done_Size(face->sizes[kFaceSizes - 1].ft);
      --face->sizeCount;
    }
    FT_Size s = nullptr;
    if (FT_New_Size(face->ft, &s) != 0) return nullptr;
    FT_Activate_Size(s);
    if (FT_Set_Pixel_Sizes(face->ft, 0, static_cast<FT_UInt>(size)) != 0) {
      FT_Done_Size(s);
      return nullptr;
    }
    std::move_backward(face->sizes, face->sizes + face->sizeCount, face->sizes + face->sizeCount + 1);
    face->sizes[0] = {size, s};
    ++face->sizeCount;
    return face->ft;
  }

 private:
  struct Size {
    int pixels;
    FT_Size ft;
  };
  struct Face {
    std::string path;
    int index;
    FT_Face ft;
    Size sizes[kFaceSizes];
    int sizeCount;
  };

  Face* find(const char* path, int index) {
    for (size_t i = 0; i < faces_.size(); ++i) {
      if (faces_[i].index == index && faces_[i].path == path) {
        std::rotate(faces_.begin(), faces_.begin() + static_cast<ptrdiff_t>(i), faces_.begin() + static_cast<ptrdiff_t>(i) + 1);
        return &faces_[0];
      }
    }
    FT_Face ft = nullptr;
    if (FT_New_Face(library_, path, index, &ft) != 0) return nullptr;
    // As the shared faces are opened, so that anything the hinter reads through the charmap is
    // the same.
    FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
    if (static_cast<int>(faces_.size()) == kWorkerFaces) {
      FT_Done_Face(faces_.back().ft);
      faces_.pop_back();
    }
    faces_.insert(faces_.begin(), Face{path, index, ft, {}, 0});
    return &faces_[0];
  }

  FT_Library library_ = nullptr;
  std::vector<Face> faces_;
};

class Pool {
 public:
  ~Pool() { stop(); }

  void setWorkers(int n) {
    stop();
    wanted_ = n;
  }

  // Renders every index of the batch; false when no worker can help (the caller renders alone).
  bool render(QelFont* font, QelFontBatch* batch) {
    std::unique_lock<std::mutex> caller(callerMutex_, std::try_to_lock);
    if (!caller.owns_lock() || !start()) return false;
    Job job;
    job.path = font->face->path;
    job.index = font->face->index;
    job.size = font->size;
    job.batch = batch;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job_ = &job;
      generation_.fetch_add(1);
    }
    wake_.notify_all();
    size_t mine = 0;
    for (size_t i; (i = job.next.fetch_add(1)) < batch->indices.size(); ++mine) {
      FT_Activate_Size(font->ftSize);
      if (FT_Load_Glyph(font->face->ft, batch->indices[i], batch->flags) == 0) keep(batch, i, font->face->ft->glyph);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    job.done += mine;
    job_ = nullptr;   // no worker takes it up from now on
    done_.wait(lock, [&] { return job.done == batch->indices.size() && holders_ == 0; });
    return true;
  }

  void stop() {
    std::lock_guard<std::mutex> caller(callerMutex_);   // not in the middle of a batch
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    stopping_ = false;
    started_ = false;
  }

 private:
  int workerCount() const {
    if (wanted_ >= 0) return std::min(wanted_, kMaxWorkers);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(static_cast<int>(cores) - 1, kMaxWorkers);
  }

  bool start() {
    if (started_) return !threads_.empty();
    started_ = true;
    const int n = workerCount();
    try {
      for (int i = 0; i < n; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer workers than asked, or none: the caller renders what they do not.
    }
    return !threads_.empty();
  }

  void work() {
    WorkerFonts fonts;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_.load() || (generation_.load() != seen && job_); });
      if (stopping_) return;
      seen = generation_.load();
      Job* job = job_;
      ++holders_;
      lock.unlock();
      size_t mine = 0;
      QelFontBatch* batch = job->batch;
      if (FT_Face face = fonts.at(job->path, job->index, job->size)) {
        for (size_t i; (i = job->next.fetch_add(1)) < batch->indices.size(); ++mine) {
          if (FT_Load_Glyph(face, batch->indices[i], batch->flags) == 0) keep(batch, i, face->glyph);
        }
      }
      lock.lock();
      job->done += mine;
      --holders_;
      if (holders_ == 0) done_.notify_all();
      lock.unlock();
      const long long until = nowNanoseconds() + kWatchNanoseconds;
      while (generation_.load() == seen && !stopping_.load() && nowNanoseconds() < until) std::this_thread::yield();
      lock.lock();
    }
  }

  std::mutex callerMutex_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<std::thread> threads_;
  Job* job_ = nullptr;
  std::atomic<uint64_t> generation_{0};   // written under mutex_, watched without it
  int holders_ = 0;
  std::atomic<bool> stopping_{false};
  bool started_ = false;
  int wanted_ = -1;
};

Pool gPool;
std::atomic<long> gBatched{0};

constexpr size_t kLeastBatch = 4;   // fewer new glyphs than this are rendered one by one

void prepare(QelFont* font, const char* text, int mode) {
  std::vector<unsigned> indices;
  const char* cursor = text;
  // The text's glyphs that are neither cached nor held from a width query, each index once.
  while (int code = qelTextNextChar(&cursor, mode)) {
    if (qelFontCacheHas(font, code) || qelFontMeasuredFind(font, code)) continue;
    if (unsigned gi = qelFontGlyphIndex(font, code)) indices.push_back(gi);
  }
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  if (indices.size() < kLeastBatch) return;
  auto batch = std::make_unique<QelFontBatch>();
  batch->flags = font->driver->renderFlags(font);
  batch->indices = std::move(indices);
  const size_t n = batch->indices.size();
  batch->glyphs.assign(n, QelRenderedGlyph{});
  batch->rows.resize(n);
  batch->ok.assign(n, 0);
  if (!gPool.render(font, batch.get())) return;   // rendered one by one as they are asked for
  gBatched += static_cast<long>(n);
  font->batch = batch.release();
}

}  // namespace

void qelFontPrepareText(QelFont* font, const char* text, int mode) {
  if (!font || !font->driver || !font->face || !font->face->path || !text || font->batch) return;
  // Text typed a character at a time is one or two bytes: never a batch, so not even looked at.
  if (strnlen(text, kLeastBatch) < kLeastBatch) return;
  try {
    prepare(font, text, mode);
  } catch (const std::bad_alloc&) {
    // Without memory for a batch the glyphs are rendered one by one as they are asked for.
  }
}

void qelFontPrepareDone(QelFont* font) {
  if (!font) return;
  delete font->batch;
  font->batch = nullptr;
}

bool qelFontRender(QelFont* font, unsigned gi, FT_Int32 flags, QelRenderedGlyph* out) {
  if (const QelFontBatch* batch = font->batch; batch && batch->flags == flags) {
    auto it = std::lower_bound(batch->indices.begin(), batch->indices.end(), gi);
    if (it != batch->indices.end() && *it == gi) {
      const size_t i = static_cast<size_t>(it - batch->indices.begin());
      if (batch->ok[i]) {
        *out = batch->glyphs[i];
        return true;
      }
    }
  }
  FT_Activate_Size(font->ftSize);
  if (FT_Load_Glyph(font->face->ft, gi, flags) != 0) return false;
  const FT_GlyphSlot slot = font->face->ft->glyph;
  out->buffer = slot->bitmap.buffer;
  out->width = static_cast<int>(slot->bitmap.width);
  out->rows = static_cast<int>(slot->bitmap.rows);
  out->pitch = slot->bitmap.pitch;
  out->pixelMode = slot->bitmap.pixel_mode;
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  out->advanceX = slot->advance.x;
  return true;
}

void qelGlyphPoolSetWorkers(int n) { gPool.setWorkers(n); }
long qelGlyphPoolBatchedGlyphs() { return gBatched; }
void qelGlyphPoolStop() { gPool.stop(); }
