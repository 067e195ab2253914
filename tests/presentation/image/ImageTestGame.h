// A game folder for the image tests: the working directory while a test runs, with the native
// file layer and archives mounted, pictures written as PNG or zaw files made by the test, a
// system.db with the Image and Animation tables, and an engine over it. FakeLayer stands in for
// the image layer: it records what it is asked to show and lets the test draw frames.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "platform/files/QelArchive.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/pixmap/QelPixmap.h"
#include "platform/util/QelCp932.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/image/VNAnimation.h"
#include "presentation/image/VNImageTarget.h"
#include "platform/codec/QelZaw.h"
#include "tests/engine/VNEngineFixture.h"
#include "tests/platform/codec/CodecTestFiles.h"

// A w x h RGB picture of one colour.
inline std::string solidPng(int w, int h, uint32_t rgb) {
  PngSpec p;
  p.width = w, p.height = h, p.colorType = PNG_COLOR_TYPE_RGB;
  for (int i = 0; i < w * h; ++i) {
    p.samples += static_cast<char>(rgb >> 16), p.samples += static_cast<char>(rgb >> 8);
    p.samples += static_cast<char>(rgb);
  }
  return makePng(p);
}

inline std::string solidZaw(int w, int h, uint32_t rgb) {
  ZawSpec z;
  z.width = w, z.height = h, z.flags = QEL_ZAW_RGB;
  for (int i = 0; i < w * h; ++i) {
    z.rows += static_cast<char>(rgb >> 16), z.rows += static_cast<char>(rgb >> 8), z.rows += static_cast<char>(rgb);
  }
  return makeZaw(z);
}

inline uint32_t pixelOf(const ImageBuffer* b, int x = 0, int y = 0) {
  return b->colour->ops->getPixel(b->colour, x, y) & 0xFFFFFF;
}

class ImageTestGame : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    useGameFolder();
    qelFileSystemRegister(&qelArchiveFileSystem, nullptr);
  }
  void TearDown() override {
    engine_.reset();
    EngineFixture::TearDown();
  }
  // rel is engine text (CP932); folders on disk carry UTF-8 names.
  void writeFile(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p(game_ + qelCp932ToUtf8(rel));
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void removeFile(const std::string& rel) { std::filesystem::remove_all(game_ + rel); }
  // The tables of system.db, then the rows given.
  void writeTables(const std::string& rows) {
    writeSystemDb(
        "create table Image (name TEXT, width INTEGER, height INTEGER, color INTEGER, alpha INTEGER, PRIMARY KEY (name));"
        "create table Animation (name TEXT, time INTEGER, type INTEGER, param, loopCount INTEGER, PRIMARY KEY (name, time));" +
        rows);
  }
  // Changes the game's system.db through a connection of its own: the engine only reads it.
  void changeSystemDb(const std::string& sql) {
    Database db(game_.c_str(), "system.db");
    ASSERT_EQ(db.exec(sql.c_str()), 0);
  }
  VNEngine* engine() {
    if (!engine_) engine_ = std::make_unique<VNEngine>(game_);
    return engine_.get();
  }

  std::unique_ptr<VNEngine> engine_;
};

// Stands in for the image layer: keeps its source picture and animation like the layer does, and
// logs every request. frame() is one displayed frame: the display wakes the waiting animations,
// then the engine ticks.
class FakeLayer : public VNObject, public VNImageTarget {
 public:
  explicit FakeLayer(VNEngine* engine) : VNObject(engine), frames_(new VNObject(engine)) {}
  ~FakeLayer() override {
    setAnimation(nullptr);
    ImageBuffer::release(source_);
    frames_->release();
  }
  ImageBuffer* sourceImage() override { return source_; }
  void setSourceImage(ImageBuffer* image) override {
    image->addRef();
    ImageBuffer::release(source_);
    source_ = image;
    log.push_back("show " + std::to_string(pixelOf(image)));
  }
  void eraseImage() override { log.push_back("erase"); }
  void setAnimation(VNAnimation* animation) override {
    if (animation) animation->addRef();
    if (animation_) {
      animation_->stop();
      animation_->release();
    }
    animation_ = animation;
  }
  bool isShown() override { return shown; }
  void invalidate() override { ++invalidations; }
  void waitDisplayUpdate(VNThread* thread) override { frames_->addWaiter(thread, -1, INTERRUPT_NONE); }

  void frame(VNEngine& engine, int ms) {
    frames_->wakeWaiters();
    qelClockAdvance(static_cast<uint32_t>(ms));
    engine.update(ms);
  }
  // The pictures shown since the last call.
  std::vector<std::string> taken() {
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  std::vector<std::string> log;
  bool shown = true;
  int invalidations = 0;
  ImageBuffer* source_ = nullptr;
  VNAnimation* animation_ = nullptr;

 private:
  VNObject* frames_;   // what the display would wake once per frame
};
