// The scene player's save and load against plain references measured in the same run:
// - a save (the quarter-size snapshot of an 800 x 600 screen, the PNG with the save database in
//   its private chunk, the file written beside the old one and renamed) against plain libpng
//   writing the same 200 x 150 picture at the same level into memory;
// - a load that goes back to line 10,000 of a scene (the save read and checked, the database
//   rebuilt, then every line from 0 replayed in seek mode within one engine tick) against one plain
//   SQLite scan of the same line rows.
// The scene has a comment on every line and a talk on every fifth, the shape of a story.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/DisplayBenchRig.h"
#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/object/VNTypeRegistry.h"
#include "platform/app/QelClock.h"
#include "platform/app/QelResource.h"
#include "platform/files/QelFile.h"
#include "platform/pixmap/QelPixmap.h"
#include "resources/VNResources.h"
#include "scenario/VNScenarioTypes.h"
#include "scenario/scene/VNScenePlayer.h"

namespace {

constexpr int kLines = 10000;

// The engine with its real display on the headless screen (so the snapshot is a real quarter of
// an 800 x 600 screen) over a game folder with a scene database of kLines lines, and one player
// over it; user folders point into the same temporary folder.
class Game {
 public:
  Game() {
    buildScene();
    qelFileModuleStart();
    qelClockUseVirtual(0);
    vnRegisterAllTypes();
    vnRegisterScenarioTypes();
    player_ = new VNScenePlayer(rig_.engine.get(), nullptr);
  }
  ~Game() {
    player_->release();
    qelFileModuleStop();
  }

  void tick(int ms) {
    const uint32_t before = qelClockNow();
    qelClockAdvance(static_cast<uint32_t>(ms));
    rig_.engine->update(static_cast<int>(qelClockNow() - before));
  }
  VNScenePlayer* player() const { return player_; }
  // Save files go where a game keeps them: into the user folder.
  std::string path(const char* name) const { return rig_.engine->userPath() + name; }
  std::string gameDir() const { return rig_.dir.string() + "/"; }

 private:
  void buildScene() {
    Database db(gameDir().c_str(), "scene.db");
    const QelDataResource* schema = qelResourceFindData(vnResources(), "SQL", VN_SQL_SCENE_SCHEMA);
    db.exec(std::string(schema->bytes, schema->size).c_str());
    db.beginTransaction();
    db.exec("INSERT INTO scene VALUES (1, 0, 'long', NULL, NULL);");
    SqlStatement line(db.handle(), "INSERT INTO line VALUES (1, ?, ?, ?);");
    for (int n = 0; n <= kLines; ++n) {
      line.reset();
      line.bindInt(n);
      line.bindInt(0);
      line.bindText("a comment of the author");
      line.exec();
      if (n % 5 == 0) {
        line.reset();
        line.bindInt(n);
        line.bindInt(1);
        line.bindInt(n);
        line.exec();
      }
    }
    db.commit();
  }

  bench::DisplayRig rig_;  // first: the scene database goes into its game folder
  VNScenePlayer* player_;
};

Game& game() {
  static Game* instance = new Game;  // lives to the end of the run
  return *instance;
}

int appendTo(png_structp png, png_bytep data, size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), n);
  return 0;
}

void BM_SaveWrite_PlainLibpng(benchmark::State& state) {
  const int w = 200, h = 150;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3, 0);
  std::vector<png_bytep> rows(h);
  for (int y = 0; y < h; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * w * 3;
  for (auto _ : state) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      state.SkipWithError("libpng failed");
      png_destroy_write_struct(&png, &info);
      return;
    }
    png_set_write_fn(png, &out, [](png_structp p, png_bytep d, size_t n) { appendTo(p, d, n); }, nullptr);
    png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 0);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SaveWrite_PlainLibpng)->Unit(benchmark::kMillisecond);

void BM_Save_ScenePlayer(benchmark::State& state) {
  Game& g = game();
  g.player()->seekTo(1, kLines, true);
  g.tick(16);
  const std::string path = g.path("save.png");
  for (auto _ : state) {
    g.player()->snap();
    if (!g.player()->save(path.c_str())) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_Save_ScenePlayer)->Unit(benchmark::kMillisecond);

void BM_LoadScan_PlainSqlite(benchmark::State& state) {
  Game& g = game();
  Database scene(g.gameDir().c_str(), "scene.db", DbOpen::kReadOnly);
  SqlStatement scan(scene.handle(), "SELECT type, param FROM line WHERE sceneId=1 ORDER BY lineNo, type, param;");
  for (auto _ : state) {
    int rows = 0;
    while (scan.next()) {
      benchmark::DoNotOptimize(scan.getText(1));
      ++rows;
    }
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_LoadScan_PlainSqlite)->Unit(benchmark::kMillisecond);

void BM_LoadSeek10000_ScenePlayer(benchmark::State& state) {
  Game& g = game();
  g.player()->seekTo(1, kLines, true);
  g.tick(16);
  const std::string path = g.path("seek.png");
  if (!g.player()->save(path.c_str())) state.SkipWithError("save failed");
  for (auto _ : state) {
    if (!g.player()->load(path.c_str())) state.SkipWithError("load failed");
    g.player()->start();
    // The seek runs inside one tick; the display then shows the target line's stage, and the end
    // of the story follows a few frames later.
    for (int frame = 0; frame < 100 && !g.player()->isEnded(); ++frame) g.tick(16);
    if (!g.player()->isEnded() || g.player()->backlog().size() != kLines / 5 + 1) {
      state.SkipWithError("the seek did not reach the line");
    }
  }
}
BENCHMARK(BM_LoadSeek10000_ScenePlayer)->Unit(benchmark::kMillisecond);

}  // namespace
