#include "presentation/layer/VNLayer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

#include "platform/compose/QelPlain.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/image/ImageSource.h"
#include "presentation/image/VNAnimation.h"
#include "presentation/display/LayerSet.h"
#include "tests/platform/FileTestTree.h"
#include "tests/platform/codec/CodecTestFiles.h"
#include "tests/common/LogCapture.h"
#include "tests/presentation/DisplayFixture.h"
#include "tests/presentation/GoldenImage.h"

namespace {

class VNLayerTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
  }
  // Runs the engine tick by tick (34 ms each) until the script sets the global to a value, or
  // gives up after a number of ticks.
  bool runUntil(const char* global, const std::string& value, int ticks = 20) {
    for (int i = 0; i < ticks; ++i) {
      if (scriptGlobal(*engine_, global) == value) return true;
      tick(*engine_, 34);
    }
    return scriptGlobal(*engine_, global) == value;
  }
  VNLayer* make(int w, int h, bool alpha = true) {
    auto* l = new VNLayer(engine_.get(), 0, 0, w, h, alpha, 0, 0, 0);
    owned_.emplace_back(l);
    return l;
  }
  void TearDown() override {
    owned_.clear();
    DisplayFixture::TearDown();
  }
  std::vector<std::unique_ptr<VNLayer, Release>> owned_;
};

// A module that finishes after a number of displayed frames, counting its steps.
class CountingModule : public VNLayerBaseModule {
 public:
  CountingModule(int frames, int* steps) : VNLayerBaseModule(nullptr, 0), frames_(frames), steps_(steps) {}
  bool step(int, bool) override { return ++*steps_ >= frames_; }
  void apply(int) override {}

 private:
  int frames_;
  int* steps_;
};

TEST_F(VNLayerTest, AScriptGameBuildsAScenePropertyByPropertyAndTheWindowShowsEachStep) {
  open();
  lua("bg = engine.createObject('Layer', 0, 0, 800, 600, false)\n"
      "bg.setLevel(10, 0)\n"
      "bg.draw(0x0000FF, 255, true)\n"
      "box = engine.createObject('Layer', 0, 0, 100, 100)\n"
      "box.draw(0xFF0000)\n"
      "box.setOffset(100, 100, 0)\n"
      "box.show(true)\n"
      "display.waitUpdate()\n"
      "stage = 'S1'; box.wait(); display.waitUpdate()\n"
      "box.setOpacity(50, 0); display.waitUpdate(); stage = 'S2'; display.waitUpdate()\n"
      "box.setOpacity(150, 0); box.setType(LAYERTYPE_ADD); display.waitUpdate(); stage = 'S3'; display.waitUpdate()\n"
      "box.setType(LAYERTYPE_NORMAL)\n"
      "green = engine.createObject('Layer', 150, 150, 100, 100); green.draw(0x00FF00, 255, true)\n"
      "display.waitUpdate(); stage = 'S4'; display.waitUpdate()\n"
      "box.front(); display.waitUpdate(); stage = 'S5'; display.waitUpdate()\n"
      "box.back(); display.waitUpdate(); stage = 'S6'; display.waitUpdate()\n"
      "box.setOffsetMode(); box.setOffset(400, 300, 0); r_x = box.getX(); r_y = box.getY()\n"
      "r_shown = tostring(box.getShow()); box.show(); r_hidden = tostring(box.getShow())\n"
      "display.waitUpdate(); stage = 'S7'\n");
  ASSERT_TRUE(runUntil("stage", "S1"));
  EXPECT_EQ(shown(150, 150), 0xFF0000u);
  EXPECT_EQ(shown(50, 50), 0x0000FFu);
  ASSERT_TRUE(runUntil("stage", "S2"));
  // 50 % reaches the drawing object as 127 of 255, kept as 63 of 128:
  // r = 0 + (255 * 63 >> 7) = 125, b = 255 + (-255 * 63 >> 7) = 129.
  EXPECT_EQ(shown(150, 150), 0x7D0081u);
  ASSERT_TRUE(runUntil("stage", "S3"));
  EXPECT_EQ(shown(150, 150), 0xFF00FFu);  // opacity above 100 is full, and added over blue
  ASSERT_TRUE(runUntil("stage", "S4"));
  EXPECT_EQ(shown(175, 175), 0x00FF00u);  // the newer layer of the same place is in front
  ASSERT_TRUE(runUntil("stage", "S5"));
  EXPECT_EQ(shown(175, 175), 0xFF0000u);
  ASSERT_TRUE(runUntil("stage", "S6"));
  EXPECT_EQ(shown(175, 175), 0x00FF00u);  // "back" goes behind an equal order
  ASSERT_TRUE(runUntil("stage", "S7"));
  EXPECT_EQ(scriptGlobal(*engine_, "r_x"), "400");
  EXPECT_EQ(scriptGlobal(*engine_, "r_y"), "300");
  EXPECT_EQ(scriptGlobal(*engine_, "r_shown"), "true");
  EXPECT_EQ(scriptGlobal(*engine_, "r_hidden"), "false");  // show() without an argument hides
  EXPECT_EQ(shown(120, 120), 0x0000FFu);
  EXPECT_EQ(shown(200, 200), 0x00FF00u);
}

TEST_F(VNLayerTest, OpacityReachesTheDrawingObjectAsPercentOf255ClampedTo100) {
  open();
  VNLayer* l = make(4, 4);
  const struct {
    int percent, plain;
  } cases[] = {{100, 128}, {50, 63}, {0, 0}, {150, 128}, {101, 128}, {-10, 0}, {2147483647, 128}, {1, 1}};
  for (const auto& c : cases) {
    l->applyOpacity(c.percent);
    EXPECT_EQ(qelPlainOf(l->plain())->opacity, c.plain) << c.percent;
    EXPECT_EQ(l->opacity(), c.percent);
  }
}

TEST_F(VNLayerTest, TheAnchorPlacesThePictureByItsOffsetMode) {
  open();
  VNLayer* l = make(200, 101);
  const int want[9][2] = {{400, 300}, {300, 300}, {200, 300}, {200, 250}, {200, 199},
                          {300, 199}, {400, 199}, {400, 250}, {300, 250}};
  for (int mode = 0; mode < 9; ++mode) {
    l->setOffsetMode(mode);
    l->applyOffset(400, 300);
    int x = 0, y = 0;
    l->getPosition(&x, &y);
    EXPECT_EQ(x, want[mode][0]) << "mode " << mode;
    EXPECT_EQ(y, want[mode][1]) << "mode " << mode;
    l->getOffset(&x, &y);
    EXPECT_EQ(x, 400);
  }
  l->setOffsetMode(42);  // outside 0-8: top-left
  int x = 0, y = 0;
  l->getPosition(&x, &y);
  EXPECT_EQ(x, 400);
  EXPECT_EQ(y, 300);
}

TEST_F(VNLayerTest, CopiedLayersSharePixelsUntilOneWritesAndABlurredPictureToo) {
  open();
  VNLayer* a = make(8, 8);
  a->drawColor(0x112233, 255);
  a->applyBlur(1);
  a->applyOpacity(40);
  auto* b = new VNLayer(*a);
  owned_.emplace_back(b);
  EXPECT_EQ(b->image()->source(), a->image()->source());
  EXPECT_EQ(b->image()->source()->refCount, 2);
  EXPECT_EQ(b->image()->blurred(), a->image()->blurred());
  EXPECT_EQ(b->blurType(), 1);
  EXPECT_EQ(b->opacity(), 40);

  b->fillRect(0, 0, 4, 4, 0xFFFFFF, 255);  // a pixel change: b gets its own source and blur
  EXPECT_NE(b->image()->source(), a->image()->source());
  EXPECT_NE(b->image()->blurred(), a->image()->blurred());
  QelPixmap* ac = a->image()->source()->colour;
  QelPixmap* ab = a->image()->blurred()->colour;
  EXPECT_EQ(ac->ops->getPixel(ac, 1, 1) & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(ab->ops->getPixel(ab, 1, 1) & 0xFFFFFF, 0x112233u);
  QelPixmap* bc = b->image()->source()->colour;
  EXPECT_EQ(bc->ops->getPixel(bc, 1, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(a->image()->source()->refCount, 1);

  a->drawColor(0x445566, 0);
  QelPixmap* aa = a->image()->source()->alpha;
  EXPECT_EQ(aa->ops->getPixel(aa, 0, 0), 0u);
  EXPECT_FALSE(a->image()->hasKernel());  // a solid colour drops the blur, the type stays
  EXPECT_EQ(a->blurType(), 1);
  a->applyBlur(7);
  EXPECT_FALSE(a->image()->hasKernel());
}

TEST_F(VNLayerTest, ModulesAdvanceOncePerFrameAndWaitersWakeWhenTheyEndOrTheLayerHides) {
  open();
  VNLayer* l = make(10, 10);
  l->show();
  int steps = 0;
  l->setModule(VNLayerBase::MODULE_ROTATE, new CountingModule(3, &steps));
  l->startModuleThread(false);
  lua("r_done = 'no'\n");
  engine_->scripting()->setGlobalObject("probe", l);
  lua("probe.wait(); r_done = 'yes'\n");
  EXPECT_EQ(steps, 1);  // the first step as the thread starts, then one per drawn frame
  tick(*engine_, 20);
  EXPECT_EQ(steps, 1);
  tick(*engine_, 20);
  EXPECT_EQ(steps, 2);
  tick(*engine_, 34);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(scriptGlobal(*engine_, "r_done"), "no");  // the thread ends one frame later
  tick(*engine_, 34);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(scriptGlobal(*engine_, "r_done"), "yes");
  EXPECT_FALSE(l->modulesRunning());

  // A wait ends when the layer is hidden; a module set to hide at the end hides the layer.
  l->setModule(VNLayerBase::MODULE_MOVE, new CountingModule(100, &steps));
  l->startModuleThread(false);
  tick(*engine_, 34);
  lua("probe.wait(); r_done = 'hidden'\n");
  l->hide();
  tick(*engine_, 0);
  EXPECT_EQ(scriptGlobal(*engine_, "r_done"), "hidden");
  l->stop();
  l->show();
  steps = 0;
  l->setModule(VNLayerBase::MODULE_ACTION, new CountingModule(1, &steps));
  l->startModuleThread(true);
  for (int i = 0; i < 4; ++i) tick(*engine_, 34);
  EXPECT_FALSE(l->isShown());
  engine_->scripting()->setGlobalObject("probe", nullptr);
}

TEST_F(VNLayerTest, RotatedAndZoomedLayersAreDrawnByTheFastCompositor) {
  open();
  VNLayer* bg = make(800, 600, false);
  bg->drawColor(0x202020, 255);
  bg->storeLevel(10, 0);
  bg->show();
  VNLayer* l = make(64, 32);
  // Quadrants of different colours, so a turn or a mirror shows.
  l->drawColor(0xFF0000, 255);
  l->fillRect(32, 0, 32, 16, 0x00FF00, 255);
  l->fillRect(0, 16, 32, 16, 0x0000FF, 128);
  l->applyOffset(100, 100);
  l->show();
  l->applyRotate(30);
  l->applyZoom(150, 150);
  frame();
  golden::expectMatches("layer_rotate30_zoom150", golden::fromPixmap(qelHeadlessFront(screen()), 60, 50, 140, 130));
  l->applyRotate(0);
  l->setAffineOffset(AFFINEOFFSET_LEFT, AFFINEOFFSET_TOP);  // x: left edge, y: top edge
  l->applyZoom(200, 200);
  frame();
  golden::expectMatches("layer_zoom200_topleft", golden::fromPixmap(qelHeadlessFront(screen()), 90, 90, 150, 90));
  // Rotation back to none leaves nothing of the turned picture.
  l->applyZoom(100, 100);
  frame();
  EXPECT_EQ(shown(100 + 40, 100 + 4), 0x00FF00u);
  EXPECT_EQ(shown(100 + 100, 100 + 40), 0x202020u);
}

TEST_F(VNLayerTest, ScriptCreationTakesLayerInitRowsOrScreenSizesAndUnknownNamesAreReported) {
  writeSystemDb(
      "create table LayerInit (name TEXT PRIMARY KEY, image TEXT, type INTEGER, opacity INTEGER, x INTEGER,"
      " y INTEGER, offsetMode INTEGER, level);"
      "insert into LayerInit values ('panel', NULL, 3, 40, 12, 34, 8, 7);");
  open();
  LogCapture log;
  lua("p = engine.createObject('Layer', 'panel'); r_px = p.getX(); r_py = p.getY()\n"
      "q = engine.createObject('Layer', 5, 6); q.draw('nothing-here', true); r_qshow = tostring(q.getShow())\n"
      "z = engine.createObject('Layer', 0, 0, -5, 1e9)\n");
  EXPECT_EQ(scriptGlobal(*engine_, "r_px"), "12");
  EXPECT_EQ(scriptGlobal(*engine_, "r_py"), "34");
  EXPECT_EQ(scriptGlobal(*engine_, "r_qshow"), "false");
  auto* p = dynamic_cast<VNLayer*>(engine_->scripting()->getGlobalObject("p"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->level(), 7);
  EXPECT_EQ(p->offsetMode(), 8);
  EXPECT_EQ(p->blendType(), 3);
  EXPECT_EQ(p->opacity(), 40);
  int w = 0, h = 0;
  p->getSize(&w, &h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  auto* q = dynamic_cast<VNLayer*>(engine_->scripting()->getGlobalObject("q"));
  ASSERT_NE(q, nullptr);
  q->getSize(&w, &h);
  EXPECT_EQ(w, 800);  // fewer than four numbers: the screen's size
  EXPECT_NE(log.text().find("nothing-here"), std::string::npos);
  // A picture name that does not resolve gives a screen-sized layer at its place in the order.
  auto* named = new VNLayer(engine_.get(), "no-such-picture", 4, 8, 2);
  named->getSize(&w, &h);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(named->order(), 2);
  named->release();
}

TEST_F(VNLayerTest, ATransparentPixelLetsTheMouseThroughWithTransEnter) {
  open();
  VNLayer* l = make(20, 20);
  l->drawColor(0xFFFFFF, 255);
  l->fillRect(0, 0, 10, 20, 0, 0);
  l->show();
  display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, 5, 5, 0, {}});
  EXPECT_TRUE(l->isMouseOver());
  l->setTransEnter(true);
  EXPECT_FALSE(l->isMouseOver());
  display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, 15, 5, 0, {}});
  EXPECT_TRUE(l->isMouseOver());
}

// A script layer lets go of the grab and the focus only when it holds them; a layer reads the
// display's last mouse position.
TEST_F(VNLayerTest, ScriptsReleaseGrabAndFocusAndReadTheMouse) {
  open();
  lua("a = engine.createObject('Layer', 0, 0, 10, 10); b = engine.createObject('Layer', 0, 0, 10, 10)\n"
      "a.show(); b.show()");
  VNObject* a = engine_->scripting()->getGlobalObject("a");
  ASSERT_NE(a, nullptr);
  const struct {
    const char* take;
    const char* release;
    std::function<VNLayerBase*()> held;
  } cases[] = {{"getGrab", "ungetGrab", [&] { return display_->grab(); }},
               {"getFocus", "ungetFocus", [&] { return display_->focus(); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.release);
    lua(std::string("a.") + c.take + "()");
    ASSERT_EQ(c.held(), a);
    lua(std::string("b.") + c.release + "()");
    EXPECT_EQ(c.held(), a) << "another layer's release leaves it";
    lua(std::string("a.") + c.release + "()");
    EXPECT_EQ(c.held(), nullptr);
  }

  auto* b = dynamic_cast<VNLayerBase*>(engine_->scripting()->getGlobalObject("b"));
  ASSERT_NE(b, nullptr);
  display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, 37, 41, 0, {}});
  EXPECT_EQ(b->getMouseX(), 37);
  EXPECT_EQ(b->getMouseY(), 41);
  lua("a = nil; b = nil; collectgarbage()");
}

TEST_F(VNLayerTest, ALayerReleasedWhileShownOrFocusedLeavesNothingBehind) {
  open();
  lua("a = engine.createObject('Layer', 0, 0, 50, 50); a.draw(0xFF0000, 255, true); a.getFocus(); a.getGrab()\n"
      "b = engine.createObject('Layer', 0, 0, 10, 10); b.draw(0x00FF00, 255, true)\n");
  frame();
  EXPECT_EQ(shown(20, 20), 0xFF0000u);
  display_->swapPlanes();
  lua("b.show(true); a = nil; b = nil; collectgarbage()\n");
  tick(*engine_, 34);
  tick(*engine_, 34);
  EXPECT_EQ(display_->focus(), nullptr);
  EXPECT_EQ(display_->grab(), nullptr);
  EXPECT_TRUE(display_->plane(0)->layers().empty());
  display_->routeEvent(InputEvent{MOUSE_PRESS, 0, MOUSE_LEFT, 5, 5, 0, {}});
}

}  // namespace

namespace {

// Pictures by file name: draw replaces the pixels, merge blends the file over them.
class VNLayerFileTest : public VNLayerTest {};

TEST_F(VNLayerFileTest, DrawReplacesAndMergeBlendsAPictureFileOverThePixels) {
  std::filesystem::create_directories(game_ + "/cg");
  PngSpec over;
  over.width = 2, over.colorType = PNG_COLOR_TYPE_RGBA;
  over.samples = std::string("\x00\x00\xFF\xFF\x00\xFF\x00\x00", 8);  // opaque blue, clear green
  std::ofstream(game_ + "/cg/over.png", std::ios::binary) << makePng(over);
  FileModuleScope files(game_);
  open();

  VNLayer* layer = make(2, 1, false);
  layer->drawColor(0xFF0000, 255);
  ASSERT_TRUE(layer->mergeImage("over.png"));
  ImageBuffer* b = layer->image()->source();
  EXPECT_EQ(b->colour->ops->getPixel(b->colour, 0, 0) & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(b->colour->ops->getPixel(b->colour, 1, 0) & 0xFFFFFF, 0xFF0000u);

  ASSERT_TRUE(layer->drawImage("over.png"));
  b = layer->image()->source();
  EXPECT_EQ(b->colour->ops->getPixel(b->colour, 1, 0) & 0xFFFFFF, 0x00FF00u);

  LogCapture log;
  EXPECT_FALSE(layer->mergeImage("missing.png"));
  EXPECT_FALSE(layer->drawImage("missing.png"));
}

}  // namespace

namespace {

// The animation "blink": 1 x 1 pictures a (blue) at 0 ms and b (green) at 100 ms, erased at
// 200 ms; and a LayerInit row "blinking" that shows it at (3, 4).
void writeBlinkGame(const std::string& game) {
  std::filesystem::create_directories(game + "/cg");
  for (auto [name, rgb] : {std::pair{"a", 0x0000FFu}, std::pair{"b", 0x00FF00u}}) {
    PngSpec p;
    p.samples = {static_cast<char>(rgb >> 16), static_cast<char>(rgb >> 8), static_cast<char>(rgb)};
    std::ofstream(game + "/cg/" + name + ".png", std::ios::binary) << makePng(p);
  }
}
constexpr const char* kBlinkTables =
    "create table Image (name TEXT, width INTEGER, height INTEGER, color INTEGER, alpha INTEGER, PRIMARY KEY (name));"
    "create table Animation (name TEXT, time INTEGER, type INTEGER, param, loopCount INTEGER, PRIMARY KEY (name, time));"
    "create table LayerInit (name TEXT PRIMARY KEY, image TEXT, type INTEGER, opacity INTEGER, x INTEGER,"
    " y INTEGER, offsetMode INTEGER, level);"
    "insert into Animation values ('blink', 0, 0, 'a', null);"
    "insert into Animation values ('blink', 100, 0, 'b', null);"
    "insert into Animation values ('blink', 200, 2, null, null);"
    "insert into LayerInit values ('blinking', 'blink', NULL, NULL, 3, 4, NULL, NULL);";

uint32_t sourcePixel(const VNLayer* layer) {
  ImageBuffer* b = layer->image()->source();
  return b->colour->ops->getPixel(b->colour, 0, 0) & 0xFFFFFF;
}

TEST_F(VNLayerFileTest, AnAnimationByNamePlaysOnTheLayerFrameByFrameAndStopsWhenHidden) {
  writeBlinkGame(game_);
  writeSystemDb(kBlinkTables);
  FileModuleScope files(game_);
  open();
  lua("l = engine.createObject('Layer', 0, 0, 1, 1, false)\n"
      "l.draw('blink', true)\n");
  auto colour = [&] { return shown(0, 0); };
  for (int i = 0; i < 3; ++i) tick(*engine_, 34);
  EXPECT_EQ(colour(), 0x0000FFu);
  for (int i = 0; i < 3; ++i) tick(*engine_, 34);
  EXPECT_EQ(colour(), 0x00FF00u);
  // Erased at 200 ms: the layer shows the background again.
  for (int i = 0; i < 3; ++i) tick(*engine_, 34);
  EXPECT_NE(colour(), 0x00FF00u);
  lua("l.hide()");
  tick(*engine_, 34);
}

}  // namespace

namespace {

// Every way of making a layer by name takes the whole lookup: an animation plays on it.
TEST_F(VNLayerFileTest, LayersMadeByNameOrFromLayerInitPlayAnAnimation) {
  writeBlinkGame(game_);
  writeSystemDb(kBlinkTables);
  FileModuleScope files(game_);
  open();
  struct Case {
    const char* name;
    std::function<VNLayer*()> make;
    int x, y;  // where the picture's first pixel is on screen
  };
  const Case cases[] = {
      {"by image name", [&] { return new VNLayer(engine_.get(), "blink", 0, 0, 0); }, 0, 0},
      {"from a LayerInit row", [&] {
         ScriptArgs args({ScriptArgs::s("Layer"), ScriptArgs::s("blinking")});
         return new VNLayer(engine_.get(), &args);
       }, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VNLayer* layer = c.make();
    owned_.emplace_back(layer);
    int w = 0, h = 0;
    layer->getSize(&w, &h);
    EXPECT_EQ(w, 100);  // an animation's size until its first frame
    ASSERT_NE(layer->animation(), nullptr);
    layer->show();
    for (int i = 0; i < 3; ++i) tick(*engine_, 34);
    EXPECT_EQ(shown(c.x, c.y), 0x0000FFu);
    for (int i = 0; i < 3; ++i) tick(*engine_, 34);
    EXPECT_EQ(shown(c.x, c.y), 0x00FF00u);
    layer->hide();
    EXPECT_EQ(layer->animation(), nullptr);
    tick(*engine_, 34);
  }
}

// Drawing into a layer stops its animation, so the next frame does not paint over the drawing;
// drawPos alone leaves it running.
TEST_F(VNLayerFileTest, DrawingOverARunningAnimationStopsIt) {
  writeBlinkGame(game_);
  writeSystemDb(kBlinkTables);
  FileModuleScope files(game_);
  open();
  ImageBuffer* red = ImageBuffer::create(1, 1, true);
  qelPixmapFill(red->colour, 0xFF0000);
  qelPixmapFill(red->alpha, 255);
  struct Case {
    const char* name;
    std::function<void(VNLayer*)> draw;
    bool stops;
  };
  const Case cases[] = {
      {"drawColor", [](VNLayer* l) { l->drawColor(0xFF0000, 255); }, true},
      {"fillRect", [](VNLayer* l) { l->fillRect(0, 0, 1, 1, 0xFF0000, 255); }, true},
      {"drawBuffer", [&](VNLayer* l) { l->drawBuffer(0, 0, red); }, true},
      {"copyImage", [&](VNLayer* l) { l->copyImage(red); }, true},
      {"copyImageAlphaShift", [&](VNLayer* l) { l->copyImageAlphaShift(red, 1); }, true},
      {"drawPos", [](VNLayer* l) { ASSERT_TRUE(l->drawPos(0, 0, "a")); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VNLayer* layer = new VNLayer(engine_.get(), "blink", 0, 0, 0);
    owned_.emplace_back(layer);
    layer->show();
    // The picture at 0 ms is in after two frames, the one at 100 ms after two more.
    for (int i = 0; i < 2; ++i) tick(*engine_, 34);
    ASSERT_EQ(sourcePixel(layer), 0x0000FFu);
    c.draw(layer);
    EXPECT_EQ(layer->animation() != nullptr, !c.stops);
    for (int i = 0; i < 2; ++i) tick(*engine_, 34);
    EXPECT_EQ(sourcePixel(layer), c.stops ? 0xFF0000u : 0x00FF00u);
    layer->hide();
  }
  ImageBuffer::release(red);
}

// The dimmed look: a still picture copied with its alpha shifted, an animation put in as it is.
TEST_F(VNLayerFileTest, SetImageAlphaShiftDimsAStillPictureAndPlaysAnAnimation) {
  writeBlinkGame(game_);
  writeSystemDb(kBlinkTables);
  FileModuleScope files(game_);
  open();
  VNLayer* layer = make(1, 1);
  for (bool opaque : {false, true}) {
    SCOPED_TRACE(opaque ? "opaque picture" : "picture with alpha");
    ImageBuffer* still = ImageBuffer::create(1, 1, !opaque);
    qelPixmapFill(still->colour, 0xFF0000);
    if (still->alpha) qelPixmapFill(still->alpha, 255);
    ImageSource source(still, nullptr);
    layer->setImageAlphaShift(source, 1);
    ImageBuffer* b = layer->image()->source();
    EXPECT_NE(b, still);
    EXPECT_EQ(sourcePixel(layer), 0xFF0000u);
    EXPECT_EQ(*qelPixmapAt(b->alpha, 0, 0), 64);  // 128 on the 0..128 scale, halved
  }
  ImageSource* animated = vnLoadImageSource(engine_.get(), "blink", true);
  ASSERT_NE(animated, nullptr);
  layer->setImageAlphaShift(*animated, 1);
  EXPECT_EQ(layer->animation(), animated->animation());
  ImageSource empty(nullptr, nullptr);
  layer->setImageAlphaShift(empty, 1);
  EXPECT_EQ(layer->animation(), animated->animation());
  layer->stopAnimation();
  delete animated;
}

}  // namespace

namespace {

// cg/<name>.png: a side x side opaque picture of one colour.
void writeSquare(const std::string& game, const std::string& name, int side, uint32_t rgb) {
  std::filesystem::create_directories(game + "/cg");
  PngSpec p;
  p.width = p.height = side;
  for (int i = 0; i < side * side; ++i) {
    p.samples += static_cast<char>(rgb >> 16), p.samples += static_cast<char>(rgb >> 8);
    p.samples += static_cast<char>(rgb);
  }
  std::ofstream(game + "/cg/" + name + ".png", std::ios::binary) << makePng(p);
}

// A centred 100 x 100 layer given a smaller and a larger picture: the layer is the picture's
// size, so the anchor centres the picture, the window shows all of it and nothing of the old box,
// the mouse is over it exactly where it is, and a copy has its size too.
TEST_F(VNLayerFileTest, LoadingAPictureOfAnotherSizeGivesTheLayerThatSize) {
  writeSquare(game_, "small", 16, 0xFF0000);
  writeSquare(game_, "large", 200, 0x00FF00);
  FileModuleScope files(game_);
  open();
  const struct {
    const char* name;
    int side;
    uint32_t colour;
  } cases[] = {{"small", 16, 0xFF0000}, {"large", 200, 0x00FF00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VNLayer* l = make(100, 100);
    l->setOffsetMode(8);
    l->applyOffset(400, 300);
    l->drawColor(0x0000FF, 255);
    l->show();
    frame();
    ASSERT_EQ(shown(351, 251), 0x0000FFu);
    ASSERT_TRUE(l->loadImage(c.name));
    frame();
    const int half = c.side / 2, left = 400 - half, top = 300 - half, right = left + c.side, bottom = top + c.side;
    int w = 0, h = 0, x = 0, y = 0;
    l->getSize(&w, &h);
    l->getPosition(&x, &y);
    EXPECT_EQ(w, c.side);
    EXPECT_EQ(h, c.side);
    EXPECT_EQ(x, left);
    EXPECT_EQ(y, top);
    EXPECT_EQ(shown(left, top), c.colour);
    EXPECT_EQ(shown(right - 1, bottom - 1), c.colour);
    EXPECT_EQ(shown(left - 1, 300), 0u);
    EXPECT_EQ(shown(351, 251), c.side > 100 ? c.colour : 0u);  // the old box is gone
    for (auto [mx, my, over] : {std::tuple{right - 1, bottom - 1, true}, std::tuple{right, bottom - 1, false},
                                std::tuple{left, top, true}, std::tuple{left, top - 1, false}}) {
      display_->routeEvent(InputEvent{MOUSE_MOVE, 0, 0, mx, my, 0, {}});
      EXPECT_EQ(l->isMouseOver(), over) << mx << "," << my;
    }
    auto* copy = new VNLayer(*l);
    owned_.emplace_back(copy);
    copy->getSize(&w, &h);
    EXPECT_EQ(w, c.side);
    EXPECT_EQ(h, c.side);
    l->hide();
  }
}

// A layer whose pixels an earlier, smaller picture left with room to spare, and which a copy
// shares, still takes a larger picture whole; the layer it shares with keeps its own picture.
TEST_F(VNLayerFileTest, ALargerPictureLoadedIntoASharedShrunkLayerIsShownWhole) {
  writeSquare(game_, "small", 16, 0xFF0000);
  writeSquare(game_, "large", 200, 0x00FF00);
  FileModuleScope files(game_);
  open();
  struct Step {
    int layer;         // 0 the first layer, 1 its copy
    const char* load;  // null: make the copy
  };
  struct Case {
    std::vector<Step> steps;
    int side[2];  // the pictures the two layers then show
  };
  const Case cases[] = {
      {{{0, "large"}, {0, "small"}, {1, nullptr}, {0, "large"}}, {200, 16}},
      {{{0, "large"}, {0, "small"}, {1, nullptr}, {1, "large"}}, {16, 200}},
      {{{0, "large"}, {1, nullptr}, {0, "small"}, {0, "large"}}, {200, 200}},
      {{{0, "large"}, {1, nullptr}, {0, "small"}}, {16, 200}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    VNLayer* layers[2] = {make(100, 100), nullptr};
    for (const Step& step : cases[i].steps) {
      if (!step.load) {
        layers[1] = new VNLayer(*layers[0]);
        owned_.emplace_back(layers[1]);
      } else {
        ASSERT_TRUE(layers[step.layer]->loadImage(step.load));
      }
    }
    for (int k = 0; k < 2; ++k) {
      const int side = cases[i].side[k];
      const uint32_t colour = side == 200 ? 0x00FF00 : 0xFF0000;
      int w = 0, h = 0;
      layers[k]->getSize(&w, &h);
      ASSERT_EQ(w, side) << "layer " << k;
      ASSERT_EQ(h, side) << "layer " << k;
      ImageBuffer* b = layers[k]->image()->source();
      EXPECT_EQ(b->colour->ops->getPixel(b->colour, side - 1, side - 1) & 0xFFFFFF, colour) << "layer " << k;
    }
  }
}

// A looping animation, and a still picture, on layers that a script shows and then drops: both go
// from the screen, and the animation ends with its layer.
TEST_F(VNLayerFileTest, ALayerItsScriptDropsGoesAwayWhetherItAnimatesOrNot) {
  writeBlinkGame(game_);
  writeSystemDb(std::string(kBlinkTables) +
                "insert into Animation values ('pulse', 0, 0, 'a', null);"
                "insert into Animation values ('pulse', 100, 0, 'b', null);"
                "insert into Animation values ('pulse', 200, 1, 0, 0);");
  FileModuleScope files(game_);
  open();
  for (const char* picture : {"a", "pulse"}) {
    SCOPED_TRACE(picture);
    lua(std::string("l = engine.createObject('Layer', 0, 0, 1, 1, false); l.draw('") + picture + "', true)");
    for (int i = 0; i < 3; ++i) tick(*engine_, 34);
    EXPECT_EQ(shown(0, 0), 0x0000FFu);
    const auto& layers = display_->plane(display_->currentPlane())->layers();
    ASSERT_EQ(layers.size(), 1u);
    VNAnimation* animation = static_cast<VNLayer*>(layers.front())->animation();
    EXPECT_EQ(animation != nullptr, std::string(picture) == "pulse");
    if (animation) animation->addRef();
    lua("l = nil; collectgarbage()");
    for (int i = 0; i < 8; ++i) tick(*engine_, 34);
    EXPECT_TRUE(display_->plane(display_->currentPlane())->layers().empty());
    EXPECT_EQ(shown(0, 0), 0u);
    if (animation) {
      EXPECT_TRUE(animation->isEnded());
      EXPECT_EQ(animation->target(), nullptr);
      animation->release();
    }
  }
}

}  // namespace
