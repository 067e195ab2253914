/*
 * Tests VNAnimation: loading Animation rows into frames, loop counts, erase frames, skipping to
 * the last due picture, the time scale, start, stop and duration given to attach, missing
 * pictures, and who holds which reference. Each test loads "anim" from fresh rows and attaches it
 * to a FakeLayer, either directly or through ImageSource::applyTo. play then draws frames; each
 * one wakes the waiting animations, advances the clock and updates the engine, and the test
 * collects what the layer logged.
 */
#include "presentation/image/VNAnimation.h"

#include "engine/db/Database.h"
#include "presentation/image/ImageSource.h"
#include "tests/common/LogCapture.h"
#include "tests/presentation/image/ImageTestGame.h"

namespace {

// Pictures a, b, c, d of colours 1, 2, 3, 4: the layer logs them as "show 1" ... "show 4".
class VNAnimationTest : public ImageTestGame {
 protected:
  void SetUp() override {
    ImageTestGame::SetUp();
    // char('a' + i) names the files a.png to d.png.
    for (int i = 0; i < 4; ++i) writeFile(std::string("cg/") + char('a' + i) + ".png", solidPng(1, 1, i + 1));
    writeTables("");
  }
  // The animation "anim" of the Animation rows given (they replace any earlier ones).
  VNAnimation* animation(const std::string& rows) {
    // Deleting first keeps rows of an earlier case in the same test out of the load.
    changeSystemDb("delete from Animation;" + rows);
    VNAnimation* a = VNAnimation::load(engine(), "anim");
    EXPECT_NE(a, nullptr);
    return a;
  }
  // Draws frames of ms milliseconds until the animation ends or count frames have passed, and
  // returns what the layer was asked to do.
  std::vector<std::string> play(FakeLayer* layer, VNAnimation* a, int ms, int count) {
    std::vector<std::string> out;
    // The loop stops at the end of the animation, so count is only an upper bound on the frames
    // drawn.
    for (int i = 0; i < count && !a->isEnded(); ++i) {
      layer->frame(*engine(), ms);
      for (std::string& s : layer->taken()) out.push_back(s);
    }
    return out;
  }
};

// Pictures a, b and c at 0, 100 and 200, a loop row of type 1 at 300 back to time 0 with the count
// filled in, and picture d at 400 after the loop.
const char* kLoopTwice =
    "insert into Animation values ('anim', 0, 0, 'a', null);"
    "insert into Animation values ('anim', 100, 0, 'b', null);"
    "insert into Animation values ('anim', 200, 0, 'c', null);"
    "insert into Animation values ('anim', 300, 1, 0, %d);"
    "insert into Animation values ('anim', 400, 0, 'd', null);";

std::string loopRows(int count) {
  char text[512];
  std::snprintf(text, sizeof text, kLoopTwice, count);
  return text;
}

using Shown = std::vector<std::string>;

}  // namespace

// The frames come back in time order (0, 200, 300), although inserted out of order. The row of
// type 7 is dropped, and the row of 'other' belongs to another animation.
TEST_F(VNAnimationTest, LoadsFramesOfEveryTypeInTimeOrder) {
  VNAnimation* a = animation(
      "insert into Animation values ('anim', 300, 2, null, null);"
      "insert into Animation values ('anim', 0, 0, 'a', null);"
      "insert into Animation values ('anim', 200, 1, '50', 3);"
      "insert into Animation values ('anim', 250, 7, 'x', null);"
      "insert into Animation values ('other', 100, 0, 'b', null);");
  ASSERT_EQ(a->frames().size(), 3u);
  EXPECT_EQ(a->frames()[0].imageName, "a");
  EXPECT_EQ(a->frames()[1].loopTarget, 50);
  EXPECT_EQ(a->frames()[1].loopCount, 3);
  EXPECT_TRUE(a->frames()[2].erase);
  EXPECT_EQ(a->frames()[2].time, 300);
  a->release();
  // A name with no rows loads nothing.
  EXPECT_EQ(VNAnimation::load(engine(), "none"), nullptr);
}

TEST_F(VNAnimationTest, LoopCountsDecideHowOftenTheSequencePlays) {
  struct Case {
    int loopCount;
    Shown shown;
    bool ends;
  };
  const Shown three = {"show 1", "show 2", "show 3", "show 1", "show 2", "show 3",
                       "show 1", "show 2", "show 3", "show 4"};
  // A count of 2 plays the three pictures three times before d, -1 never loops back, and 0 loops
  // without end.
  const Case cases[] = {
      {2, three, true},
      {-1, {"show 1", "show 2", "show 3", "show 4"}, true},
      {0, {"show 1", "show 2", "show 3", "show 1", "show 2", "show 3", "show 1", "show 2", "show 3", "show 1"}, false},
  };
  for (const Case& c : cases) {
    VNAnimation* a = animation(loopRows(c.loopCount));
    auto* layer = new FakeLayer(engine());
    // A source with no picture and only an animation, so applyTo attaches the animation to the
    // layer.
    ImageSource source(nullptr, a);
    source.applyTo(*layer);
    // Frames of 50 ms: every frame time is met exactly once per pass.
    Shown shown = play(layer, a, 50, 1000);
    // The endless case is cut to the length expected, since play stops only after 1000 frames.
    if (!c.ends) shown.resize(std::min<size_t>(shown.size(), c.shown.size()));
    EXPECT_EQ(shown, c.shown) << c.loopCount;
    EXPECT_EQ(a->isEnded(), c.ends) << c.loopCount;
    if (c.ends) {
      // An ended animation lets go of its layer.
      EXPECT_EQ(a->target(), nullptr);
    }
    layer->setAnimation(nullptr);
    EXPECT_EQ(layer->refCount(), 1);
    layer->release();
  }
}

// The type 2 row logs an erase, and the frame after it is still shown.
TEST_F(VNAnimationTest, EraseClearsAndLaterFramesStillPlay) {
  VNAnimation* a = animation(
      "insert into Animation values ('anim', 0, 0, 'a', null);"
      "insert into Animation values ('anim', 100, 2, null, null);"
      "insert into Animation values ('anim', 200, 0, 'b', null);");
  auto* layer = new FakeLayer(engine());
  // Time scale 1, starting at 0, with no stop frame time and no duration.
  a->attach(layer, 1, 0, 0, 0);
  EXPECT_EQ(play(layer, a, 50, 100), (Shown{"show 1", "erase", "show 2"}));
  EXPECT_TRUE(a->isEnded());
  a->release();
  layer->release();
}

TEST_F(VNAnimationTest, OnlyTheLastDuePictureIsShown) {
  VNAnimation* a = animation(loopRows(-1));
  auto* layer = new FakeLayer(engine());
  a->attach(layer, 1, 0, 0, 0);
  // One 250 ms frame makes a, b and c all due, and only c, the last, is shown.
  EXPECT_EQ(play(layer, a, 250, 1), Shown{"show 3"});
  const int before = layer->invalidations;
  // At 500 the loop row with count -1 jumps nowhere, and d at 400 is due.
  EXPECT_EQ(play(layer, a, 250, 1), Shown{"show 4"});
  EXPECT_EQ(layer->invalidations, before + 2);  // before and after the swap
  a->release();
  layer->release();
}

TEST_F(VNAnimationTest, TimeScaleStartAndStopRules) {
  struct Case {
    const char* what;
    int timeScale, start, stopFrameTime, duration;
    int frameMs, frames;
    Shown shown;
    bool ends;
  };
  // Doubling shows only a and b in 300 ms, so the scale stretches frame times. Starting at 150,
  // the first frame lands at 200 on c, and the loop at 300 brings a back. With scale 2 the stop
  // time 400 is met by c, at 200 doubled, so stop times count in scaled time.
  const Case cases[] = {
      {"doubled", 2, 0, 0, 0, 100, 3, {"show 1", "show 2"}, false},
      {"starts late", 1, 150, 0, 0, 50, 4, {"show 3", "show 1"}, false},
      {"stop frame", 1, 0, 100, 0, 50, 100, {"show 1", "show 2"}, true},
      {"duration", 1, 0, 200, 150, 50, 100, {"show 1", "show 2", "show 3"}, true},
      {"scaled stop frame", 2, 0, 400, 0, 100, 100, {"show 1", "show 2", "show 3"}, true},
  };
  for (const Case& c : cases) {
    VNAnimation* a = animation(loopRows(0));
    auto* layer = new FakeLayer(engine());
    a->attach(layer, c.timeScale, c.start, c.stopFrameTime, c.duration);
    EXPECT_EQ(play(layer, a, c.frameMs, c.frames), c.shown) << c.what;
    EXPECT_EQ(a->isEnded(), c.ends) << c.what;
    // Stops the animation whether or not it ended, before the references go.
    a->stop();
    a->release();
    layer->release();
  }
}

TEST_F(VNAnimationTest, MissingPictureSendsTheAnimationBackToItsStart) {
  LogCapture log;
  VNAnimation* a = animation(
      "insert into Animation values ('anim', 0, 0, 'a', null);"
      "insert into Animation values ('anim', 100, 0, 'gone', null);"
      "insert into Animation values ('anim', 200, 0, 'b', null);");
  auto* layer = new FakeLayer(engine());
  a->attach(layer, 1, 0, 0, 0);
  // The picture is looked for, and the miss logged, when the animation is attached, before any
  // frame.
  EXPECT_NE(log.text().find("指定された画像がみつかりません: gone"), std::string::npos);
  Shown shown = play(layer, a, 50, 40);
  // Over 40 frames b never shows: the missing picture sends the animation back to its start each
  // time.
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "show 2"), 0);
  EXPECT_FALSE(a->isEnded());
  a->stop();
  EXPECT_EQ(layer->refCount(), 1);
  a->release();
  layer->release();
}

// The animation counts its pictures, never its layer: the layer holds the animation and stops it
// before it goes.
TEST_F(VNAnimationTest, DestroyingReleasesPicturesAndForgetsTheLayer) {
  VNAnimation* a = animation(loopRows(0));
  auto* layer = new FakeLayer(engine());
  a->attach(layer, 1, 0, 0, 0);
  play(layer, a, 50, 1);
  ImageBuffer* shown = layer->source_;
  ASSERT_NE(shown, nullptr);
  // Two references: the layer's and the animation's own.
  EXPECT_EQ(shown->refCount, 2);
  EXPECT_EQ(layer->refCount(), 1);
  a->stop();
  // After stop, the update lets the running list drop its reference, so the release below is the
  // last.
  engine()->update(0);  // the running list lets it go
  a->release();
  EXPECT_EQ(shown->refCount, 1);
  EXPECT_EQ(layer->refCount(), 1);
  layer->release();
}
