#include "presentation/text/VNTextContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/blit/QelBpix.h"
#include "platform/font/QelFont.h"
#include "presentation/VNPresentation.h"
#include "tests/common/LogCapture.h"
#include "tests/common/QelTestFont.h"
#include "tests/engine/VNEngineFixture.h"
#include "tests/presentation/text/TextLayerRecorder.h"

namespace {

using Lines = std::vector<std::string>;

// An engine on the virtual clock, the generated font, and a recording layer of area width 240 at
// size 24 and pitch 33: nine double-byte characters fit a line before the reserve.
class VNTextContextTest : public QelTestFontSuite<EngineFixture> {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    qelBpixModuleStart();
    qelFontModuleStart();
    engineHolder = std::make_unique<VNEngine>(game_);
    engine = engineHolder.get();
    layer = new TextLayerRecorder;
    context = new VNTextContext(engine, layer);
  }
  void TearDown() override {
    if (context) context->release();
    layer->release();
    engineHolder.reset();
    qelFontModuleStop();
    EngineFixture::TearDown();
  }
  // A script thread that writes once and then records when it resumes.
  EngineThread* writer(const char* text, int count, int duration, int speed) {
    auto* t = new EngineThread(engine, "writer");
    t->onStep = [=, this](EngineThread* self) {
      if (!wrote) {
        wrote = true;
        ScriptArgs args({}, self);
        context->write(&args, text, count, duration, speed);
        return;
      }
      resumedAt = engine->clock();
      self->setDelay(1000000);
    };
    t->start();
    t->release();  // the running list keeps it
    return t;
  }

  std::unique_ptr<VNEngine> engineHolder;
  VNEngine* engine = nullptr;
  TextLayerRecorder* layer = nullptr;
  VNTextContext* context = nullptr;
  bool wrote = false;
  int resumedAt = -1;
};

struct BreakCase {
  const char* text;
  Lines lines;
};

TEST_F(VNTextContextTest, LineBreaksKeepTheReserveAndTheBreakRules) {
  const std::vector<BreakCase> cases = {
      // "。" as the tenth character hangs past the reserve; the next character breaks.
      {"お腹が空きましたね。本当に。", {"お腹が空きましたね。", "本当に。"}},
      // Two characters may hang; the third that does not fit goes down.
      {"彼はそう言ったきり……」", {"彼はそう言ったきり……", "」"}},
      // Small kana hang as well.
      {"ケーキを全部食べちゃったの", {"ケーキを全部食べちゃっ", "たの"}},
      // "「" would fit as the ninth character, but not with a size after it: it moves down.
      {"僕は思わず叫んだ「待って」", {"僕は思わず叫んだ", "「待って」"}},
      // As the sixth it stays.
      {"こんにちは「山田」さん", {"こんにちは「山田」", "さん"}},
      // A plain character that does not fit breaks; the punctuation after it follows it down.
      {"いらっしゃいませ、お客様。ちょっと", {"いらっしゃいませ、", "お客様。ちょっと"}},
      // Half-width characters advance by half the size.
      {"今日はGoogleで調べた。", {"今日はGoogleで調べ", "た。"}},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", {"ABCDEFGHIJKLMNOPQR", "STUVWXYZ"}},
  };
  for (const BreakCase& c : cases) {
    layer->runs.clear();
    context->reset(true);
    context->writeAll(c.text);
    EXPECT_EQ(layer->lines(), c.lines) << c.text;
  }
  // The second line starts one pitch down, at the indent.
  EXPECT_EQ(layer->runs.back()->y, 33);
  EXPECT_EQ(layer->runs.back()->x, 0);
  EXPECT_EQ(layer->bottom, 33);
}

TEST_F(VNTextContextTest, HangCountResetsOnEveryLine) {
  context->writeAll("彼はそう言ったきり……");
  EXPECT_EQ(context->hangCount(), 2);
  EXPECT_EQ(layer->runs.back()->width, 11 * 24);  // past the area: hanging characters stay
  context->writeAll("\\nあ");
  EXPECT_EQ(context->hangCount(), 0);
  EXPECT_EQ(context->lineCount(), 1);
}

TEST_F(VNTextContextTest, ANarrowAreaPlacesOneCharacterPerLine) {
  layer->areaWidth = 10;  // less than one character with its reserve
  context->writeAll("あいう");
  EXPECT_EQ(layer->lines(), (Lines{"", "あ", "い", "う"}));
}

TEST_F(VNTextContextTest, SizeAndColourChangesSplitRunsOnTheLine) {
  context->writeAll("あ\\s150い\\sう\\c16711680え\\a3お\\nか");
  ASSERT_EQ(layer->runs.size(), 6u);
  struct Run {
    int x, y, size, colour, edge, attr;
    std::string text;
  };
  const std::vector<Run> want = {
      {0, 0, 24, 0xFFFFFF, 0, 0, "あ"},
      {24, 0, 36, 0xFFFFFF, 0, 0, "い"},
      {60, 0, 24, 0xFFFFFF, 0, 0, "う"},
      {84, 0, 24, 0xFF0000, 0, 0, "え"},
      {108, 0, 24, 0xFF0000, 0, 3, "お"},
      // The tallest run of the line sets the advance: 33 * 36 / 24 = 49 (truncated).
      {0, 49, 24, 0xFF0000, 0, 3, "か"},
  };
  for (size_t i = 0; i < want.size(); ++i) {
    const VNTextInfo& r = *layer->runs[i];
    EXPECT_EQ((std::vector<int>{r.x, r.y, r.size, r.colour, r.edgeColour, r.attr}),
              (std::vector<int>{want[i].x, want[i].y, want[i].size, want[i].colour, want[i].edge, want[i].attr}))
        << i;
    EXPECT_EQ(r.text, want[i].text) << i;
  }
  context->writeAll("\\s150");
  EXPECT_EQ(context->size(), 36);
  EXPECT_EQ(context->pitch(), 49);
  context->writeAll("\\s");
  EXPECT_EQ(context->size(), 24);
  EXPECT_EQ(context->pitch(), 33);
  // Runs started by the context carry the layer's current id.
  layer->id = 5;
  context->writeAll("\\c255き");
  EXPECT_EQ(layer->runs.back()->id, 5);
}

TEST_F(VNTextContextTest, RubyMarksGoToTheNextPlacedCharacter) {
  context->writeAll("あ\\rか50漢\\rじ0\\rみ-20字\\rふ50\\c255字");
  ASSERT_EQ(layer->runs.size(), 2u);
  const auto& first = layer->runs[0]->ruby;
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ((std::vector<int>{first[0].position, first[0].code, first[0].offset}), (std::vector<int>{2, 0x82A9, 50}));
  EXPECT_EQ((std::vector<int>{first[1].position, first[1].code, first[1].offset}), (std::vector<int>{4, 0x82B6, 0}));
  EXPECT_EQ((std::vector<int>{first[2].position, first[2].code, first[2].offset}), (std::vector<int>{4, 0x82DD, -20}));
  // A colour change between the ruby and its base: the mark goes with the base into the new run.
  const auto& second = layer->runs[1]->ruby;
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ((std::vector<int>{second[0].position, second[0].code, second[0].offset}), (std::vector<int>{0, 0x82D3, 50}));
}

TEST_F(VNTextContextTest, IndentIsCountedInIdeographicSpaces) {
  context->writeAll("\\i「はい」\\nそうです");
  ASSERT_EQ(layer->runs.size(), 2u);
  EXPECT_EQ(layer->runs[0]->x, 24);
  EXPECT_EQ(layer->runs[1]->x, 24);
  EXPECT_EQ(layer->runs[1]->y, 33);
  context->writeAll("\\s150\\i");
  EXPECT_EQ(context->indent(), 36);
  ScriptArgs two({ScriptArgs::i(2)});
  context->invoke(&two, VNTextContext::METHOD_SET_INDENT);
  EXPECT_EQ(context->indent(), 72);
}

TEST_F(VNTextContextTest, RoomAtTheBottom) {
  layer->visible = 66;  // lines at 0 and 33 fit, one at 66 does not
  layer->roll = true;
  VNTextContext* rolling = new VNTextContext(engine, layer);
  rolling->writeAll("あ\\nい\\nう");
  EXPECT_EQ(layer->lines(), (Lines{"い", "う"}));
  EXPECT_EQ(rolling->y(), 33);
  EXPECT_EQ(layer->calls, (Lines{"cursor off", "scroll 33"}));
  rolling->release();

  // A log keeps its lines and moves its view.
  layer->runs.clear();
  layer->calls.clear();
  layer->roll = false;
  layer->keep = true;
  context->reset(true);
  context->writeAll("あ\\nい\\nう");
  EXPECT_EQ(layer->lines(), (Lines{"あ", "い", "う"}));
  EXPECT_EQ(layer->scroll, 33);
  EXPECT_EQ(layer->runs.back()->y, 66);
}

TEST_F(VNTextContextTest, OverflowIsLoggedOncePerReset) {
  layer->visible = 66;
  layer->warn = true;
  const std::string message = "テキスト窓に表示する文字が多すぎます。";
  auto count = [&](const std::string& log) {
    int n = 0;
    for (size_t at = log.find(message); at != std::string::npos; at = log.find(message, at + 1)) ++n;
    return n;
  };
  LogCapture log;
  context->writeAll("あ\\nい\\nう\\nえ");
  EXPECT_EQ(layer->lines(), (Lines{"あ", "い", "う", "え"}));  // still placed
  EXPECT_EQ(count(log.taken()), 1);
  context->reset(true);
  context->writeAll("あ\\nい\\nう");
  EXPECT_EQ(count(log.taken()), 1);
  layer->warn = false;
  context->reset(true);
  context->writeAll("あ\\nい\\nう");
  EXPECT_EQ(count(log.taken()), 0);
}

TEST_F(VNTextContextTest, ZeroSizeAndPitchDoNotStopTheWriter) {
  layer->visible = 20;
  layer->roll = true;
  VNTextContext* rolling = new VNTextContext(engine, layer);
  rolling->writeAll("あ\\s0い\\nう");  // a scroll of 0 pixels gains nothing: no endless scrolling
  EXPECT_EQ(layer->placed.size(), 3u);
  rolling->release();
}

TEST_F(VNTextContextTest, ScrollThatDeletesTheCurrentRunIsForgotten) {
  context->writeAll("あ");
  ScriptArgs none;
  context->invoke(&none, VNTextContext::METHOD_SCROLL);  // the layer deletes the run at the top
  EXPECT_EQ(context->currentRun(), nullptr);
  EXPECT_EQ(context->y(), -33);
  context->writeAll("い");
  EXPECT_EQ(layer->runs.back()->text, "い");
}

TEST_F(VNTextContextTest, WaitingCursorGoesBehindTheText) {
  context->writeAll("あい");
  context->placeCursor(32);
  EXPECT_EQ(layer->cursorX, 48);
  EXPECT_EQ(layer->cursorY, 16);
  context->writeAll("うえおかきくけ");  // 9 characters: 216 pixels
  context->placeCursor(32);
  EXPECT_EQ(layer->cursorX, 0);
  EXPECT_EQ(layer->cursorY, 16 + 33);
  layer->scroll = 10;
  context->placeCursor(32);
  EXPECT_EQ(layer->cursorY, 16 + 33 - 10);
}

TEST_F(VNTextContextTest, ResetReturnsToTheDefaults) {
  context->writeAll("\\s150\\c255:16\\a4\\iあ\\nい");
  context->reset(true);
  EXPECT_EQ((std::vector<int>{context->y(), context->lineCount(), context->indent(), context->size(), context->pitch(),
                              context->colour(), context->edgeColour(), context->attr(), context->lineHeight()}),
            (std::vector<int>{0, 0, 0, 24, 33, 0xFFFFFF, 0, 0, 24}));
  EXPECT_EQ(context->currentRun(), nullptr);
  // A log is not forced back to the top: a new line is started instead.
  layer->keep = true;
  context->writeAll("あ");
  context->reset(false);
  EXPECT_EQ(context->y(), 33);
  EXPECT_EQ(context->currentRun(), nullptr);
}

TEST_F(VNTextContextTest, PendingClearIsCarriedOutBeforeWriting) {
  context->writeAll("あ");
  layer->clearPending = true;
  context->writeAll("い");
  EXPECT_EQ(layer->calls.front(), "cursor off");
  EXPECT_EQ(layer->calls[1], "clear 10");
  EXPECT_EQ(layer->lines(), (Lines{"い"}));
  EXPECT_FALSE(layer->clearPending);
  EXPECT_EQ(layer->last, context);
}

TEST_F(VNTextContextTest, TimedWritePlacesEachCharacterOnTime) {
  EngineThread* caller = writer("あ\\wい\\n", 0, 300, 100);
  tick(*engine, 0);
  EXPECT_EQ(context->count(), 3);
  EXPECT_EQ(layer->placed.size(), 1u);  // あ at 0 ms
  tick(*engine, 100);
  EXPECT_EQ(layer->placed.size(), 1u);  // the \w spends 100 ms
  tick(*engine, 99);
  EXPECT_EQ(layer->placed.size(), 1u);
  tick(*engine, 1);
  EXPECT_EQ(layer->placed.size(), 2u);  // い at 200 ms
  EXPECT_EQ(context->lineCount(), 0);
  tick(*engine, 99);
  EXPECT_FALSE(context->isEnded());
  EXPECT_EQ(resumedAt, -1);
  EXPECT_EQ(layer->last, nullptr);
  tick(*engine, 1);
  EXPECT_EQ(context->lineCount(), 1);  // the new line at 300 ms, and the end
  EXPECT_TRUE(context->isEnded());
  EXPECT_EQ(resumedAt, 300);
  EXPECT_EQ(layer->last, context);
  EXPECT_FALSE(caller->isWaiting());
}

TEST_F(VNTextContextTest, DurationComesFromTheWaitPerCharacterAtTheSpeed) {
  layer->wait = 15;
  writer("あいう", 0, 0, 50);
  tick(*engine, 0);
  EXPECT_EQ(context->duration(), 21);  // 3 * (15 * 50 / 100), the product truncated first
  std::vector<int> at;
  for (int t = 1; t <= 21; ++t) {
    const size_t before = layer->placed.size();
    tick(*engine, 1);
    if (layer->placed.size() != before) at.push_back(t);
  }
  EXPECT_EQ(at, (std::vector<int>{7, 14}));  // character i at 21 * i / 3
  EXPECT_EQ(resumedAt, 21);
}

TEST_F(VNTextContextTest, SkippingOrAClickWritesTheRestAtOnce) {
  writer("あいうえお", 0, 1000, 100);
  tick(*engine, 0);
  tick(*engine, 16);
  EXPECT_EQ(layer->placed.size(), 1u);
  static_cast<VNTestDisplay*>(engine->display())->setSkipKeyDown(true);
  tick(*engine, 16);
  EXPECT_EQ(layer->placed.size(), 5u);
  EXPECT_TRUE(context->isEnded());
  EXPECT_EQ(resumedAt, 32);
  EXPECT_EQ(layer->last, context);
  static_cast<VNTestDisplay*>(engine->display())->setSkipKeyDown(false);

  // A click during a second write.
  wrote = false;
  resumedAt = -1;
  writer("かきく", 0, 1000, 100);
  tick(*engine, 16);
  EXPECT_EQ(layer->placed.size(), 6u);
  InputEvent click;
  click.type = MOUSE_PRESS;
  click.param = MOUSE_LEFT;
  engine->handleInput(click);
  tick(*engine, 16);
  EXPECT_EQ(layer->placed.size(), 8u);
  EXPECT_EQ(resumedAt, 64);
}

TEST_F(VNTextContextTest, ANewTimedWriteRestartsTheContext) {
  writer("あいう", 0, 3000, 100);
  tick(*engine, 0);
  tick(*engine, 500);
  EXPECT_EQ(layer->placed.size(), 1u);
  auto* second = new EngineThread(engine, "second");
  ScriptArgs args({}, second);
  context->write(&args, "かき", 0, 200, 100);
  tick(*engine, 0);
  EXPECT_EQ(layer->placed.size(), 2u);  // the new text's first character at once
  EXPECT_EQ(layer->runs.back()->text, "あか");
  tick(*engine, 100);
  EXPECT_EQ(layer->placed.size(), 3u);
  tick(*engine, 100);
  EXPECT_TRUE(context->isEnded());
  EXPECT_EQ(resumedAt, 700);  // both callers wake at the end of the new text
  EXPECT_FALSE(second->isWaiting());
  second->release();
}

class SkippingArgs : public ScriptArgs {
 public:
  using ScriptArgs::ScriptArgs;
  bool isSkipping() override { return true; }
};

TEST_F(VNTextContextTest, WritesThatDoNotWait) {
  auto* caller = new EngineThread(engine, "caller");
  SkippingArgs skipping({}, caller);
  context->write(&skipping, "あいう", 0, 1000, 100);
  EXPECT_EQ(layer->placed.size(), 3u);
  EXPECT_TRUE(context->isEnded());
  EXPECT_FALSE(caller->isWaiting());
  EXPECT_EQ(layer->last, context);

  layer->last = nullptr;
  ScriptArgs plain({}, caller);
  context->write(&plain, "えお", 0, 0, 0);
  EXPECT_EQ(layer->placed.size(), 5u);
  EXPECT_FALSE(caller->isWaiting());
  EXPECT_EQ(layer->last, context);
  context->write(&plain, nullptr, 0, 100, 100);
  EXPECT_TRUE(context->isEnded());
  caller->release();
}

TEST_F(VNTextContextTest, ScriptMethods) {
  vnRegisterAllTypes();
  vnRegisterPresentationTypes();
  EXPECT_EQ(context->methodId("write"), 20);
  EXPECT_EQ(context->methodId("newline"), 22);
  EXPECT_EQ(context->methodId("scroll"), 24);
  EXPECT_EQ(context->methodId("setIndent"), 34);
  EXPECT_EQ(context->methodId("setAutoRoll"), 37);
  EXPECT_EQ(context->methodId("処理待ち"), 400);
  EXPECT_EQ(context->methodId("isEnd"), 411);
  EXPECT_EQ(vnCreateObject(engine, "VNTextContext", nullptr), nullptr);

  ScriptArgs none;
  context->invoke(&none, VNTextContext::METHOD_WRITE);  // needs the text
  EXPECT_TRUE(layer->placed.empty());
  ScriptArgs all({ScriptArgs::s("あい"), ScriptArgs::b(true), ScriptArgs::b(true)});
  context->invoke(&all, VNTextContext::METHOD_WRITE);
  EXPECT_EQ(layer->placed.size(), 2u);
  EXPECT_TRUE(layer->shown);
  context->invoke(&none, VNTextContext::METHOD_NEWLINE);
  EXPECT_EQ(context->lineCount(), 1);

  context->invoke(&none, VNTextContext::METHOD_SET_AUTO_ROLL);  // needs the flag
  EXPECT_FALSE(context->autoRollOn());
  ScriptArgs on({ScriptArgs::b(true)});
  context->invoke(&on, VNTextContext::METHOD_SET_AUTO_ROLL);
  EXPECT_TRUE(context->autoRollOn());

  // A timed write from a script: the text is the context's own copy.
  auto* caller = new EngineThread(engine, "caller");
  {
    ScriptArgs timed({ScriptArgs::s("かき")}, caller);
    context->invoke(&timed, VNTextContext::METHOD_WRITE);
  }
  EXPECT_TRUE(caller->isWaiting());
  EXPECT_EQ(context->duration(), 2 * 20);
  ScriptArgs isEnd;
  context->invoke(&isEnd, VNThread::METHOD_IS_END);
  EXPECT_EQ(isEnd.resultInt(), 0);
  tick(*engine, 0);
  tick(*engine, 20);
  tick(*engine, 20);
  EXPECT_EQ(layer->placed.size(), 4u);
  EXPECT_EQ(layer->runs.back()->text, "かき");
  EXPECT_FALSE(caller->isWaiting());
  caller->release();
}

TEST_F(VNTextContextTest, ContextLeavesTheLayerWhenReleased) {
  EXPECT_EQ(layer->contexts, (std::vector<VNTextContext*>{context}));
  EXPECT_EQ(layer->refCount(), 2);
  context->writeAll("あ");
  EXPECT_EQ(layer->last, context);
  context->release();
  context = nullptr;
  EXPECT_TRUE(layer->contexts.empty());
  EXPECT_EQ(layer->last, nullptr);
  EXPECT_EQ(layer->refCount(), 1);
}

}  // namespace
