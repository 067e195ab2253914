// The stage tests' game: an engine on the headless screen whose system.db holds the stage tables
// as the engine's own schema makes them (its SQL resource of the env tables) with the rows of the
// authors' reference (examples/env-tables.sql), so the tests read exactly what a game author is
// shown, followed by each test's own rows (more rows, or rows that are broken on
// purpose). The pictures the reference names are rows of the Image table: solid colours of known
// sizes, found by name without image files.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/app/QelResource.h"
#include "platform/codec/QelPng.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/pixmap/QelPixmap.h"
#include "resources/VNResources.h"
#include "scenario/VNScenarioTypes.h"
#include "tests/presentation/DisplayFixture.h"

class EnvironmentFixture : public DisplayFixture {
 protected:
  // The game folder is the module folder, which relative names such as "cg/" pictures are
  // found in, as the program finds them.
  void SetUp() override {
    DisplayFixture::SetUp();
    vnRegisterScenarioTypes();
    useGameFolder();
  }
  void TearDown() override {
    if (environment_) environment_->release();
    environment_ = nullptr;
    DisplayFixture::TearDown();
  }

  // cg/<name>.png: a w x h picture of one colour.
  void writePicture(const std::string& name, int w, int h, uint32_t rgb) {
    QelPixmap* picture = qelPixmapCreate(w, h, QEL_FORMAT_XRGB32);
    qelPixmapFillAll(picture, rgb);
    std::string png;
    auto append = [](void* user, const void* data, size_t n) {
      static_cast<std::string*>(user)->append(static_cast<const char*>(data), n);
      return 0;
    };
    ASSERT_EQ(qelPngWriteCallback(append, nullptr, &png, 1, picture), 0);
    qelPixmapDestroy(picture);
    std::filesystem::create_directories(game_ + "cg");
    std::ofstream(game_ + "cg/" + name + ".png", std::ios::binary | std::ios::trunc) << png;
  }

  // The env tables as the engine's schema resource makes them, without rows.
  static std::string stageSchema() {
    const QelDataResource* schema = qelResourceFindData(vnResources(), "SQL", VN_SQL_ENV_SCHEMA);
    EXPECT_NE(schema, nullptr);
    return schema ? std::string(schema->bytes, schema->size) : std::string();
  }
  static std::string referenceTables() {
    std::ifstream in(std::string(VN_SOURCE_DIR) + "/examples/env-tables.sql", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return stageSchema() + text.str();
  }

  // system.db: the Image rows, then the reference tables (unless left out, for tests of missing
  // tables), then extra.
  void writeStageDb(const std::string& extra = "", bool withReference = true) {
    writeSystemDb(std::string(kImages) + (withReference ? referenceTables() : std::string()) + extra);
  }

  // system.db as writeStageDb makes it, the engine over it, and an environment of type T (a
  // VNEnvironment that may show the test its stores) with the voice name "narrator". The fixture
  // releases it before the engine goes.
  template <class T>
  T* makeEnvironment(const std::string& extra = "", bool withReference = true) {
    writeStageDb(extra, withReference);
    open();
    ScriptArgs args({ScriptArgs::s("Environment"), ScriptArgs::s("narrator")});
    auto* environment = new T(engine_.get(), &args);
    environment_ = environment;
    return environment;
  }
  // For a test that ends the environment itself.
  void forgetEnvironment() { environment_ = nullptr; }

  static constexpr const char* kImages =
      "create table Image (name TEXT, width INTEGER, height INTEGER, color INTEGER, alpha INTEGER,"
      " PRIMARY KEY (name));"
      "insert into Image values ('emo_sweat', 24, 32, 3381759, 255);"
      "insert into Image values ('emo_sweat_r', 24, 32, 3355647, 255);"
      "insert into Image values ('white', null, null, 16777215, 255);"
      "insert into Image values ('cloud01', 300, 120, 15724527, 200);"
      "insert into Image values ('moon', 64, 64, 16772744, 255);";

 private:
  VNObject* environment_ = nullptr;  // one reference
};
