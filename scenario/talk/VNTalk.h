// scenario/talk: the talk lines of a scene.
//
// VNTalk: one talk of a line. It shows who speaks, plays the talk's voice blocks one after another
// through the speaker's voice, writes each block's phrases into the speaker's message window in
// step with the voice (the talkTime rows and the voice length share the time out by phrase
// weight), runs the phrases' method code, and after the last block waits for a click or, in auto
// mode, for a time by text length. Each block is played by short-lived phrase threads
// (VNTalkDisp) on which the talk waits.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/object/IScriptThread.h"
#include "scenario/scene/CScene.h"

class VNTalkObject;
class VNTextContext;

struct TalkPhrase {
  std::string text;
  int chars = 0;  // without markup
  CountedRef<VNThread> code;
  int startTime = -1;  // ms after the voice start; -1 = none
  int dispTime = 0;    // ms to write the phrase; 0 = not yet timed
  int pause = 0;       // ms after the phrase
  int speed = 100;     // percent
  int weight() const { return speed * chars / 100; }
  int slot() const { return dispTime + pause; }
};

struct TalkTiming {
  int startPhrase, endPhrase;  // block-relative
  int startTime = -1, dispTime = -1, speed = 100;
};

struct TalkVoiceBlock {
  int number = 0;
  std::string file;
  int fade = -1;
  int length = -1;  // ms
  bool voiceApplied = false;
  int startPhrase = -1, endPhrase = -1;
  std::vector<std::unique_ptr<TalkPhrase>> phrases;
  int codeCursor = 0, textCursor = 0;
  std::vector<TalkTiming> timings;
  bool syncCode = false, syncText = false;

  int count() const { return static_cast<int>(phrases.size()); }
  // The phrase at i, made empty when the slot has none.
  TalkPhrase& at(int i);
  void applyTiming(const TalkTiming& row);
  void distributeRemaining(int from, int to, int total);
  void distributeBlock();
};

class VNTalk : public SceneTalk, public IScriptThread {
 public:
  VNTalk(CScene* scene, int talkId, IScriptThread* parent);
  ~VNTalk() override;  // lets go of the text context and the target

  const char* typeName() const override;  // "Talk"
  bool tick(bool skipping, bool interrupted, int elapsed) override;
  void step() override;
  void stop() override;  // its phrase threads stop with it
  virtual VNThread* newPhraseCode(const void* code, int length);

  VNObject* callerThread() override { return this; }
  bool isSkipping() override;

  // SceneTalk
  bool hasVoice() const override;
  int textLength() const override { return totalChars_; }
  void setLastTalk(bool last) override { lastTalk_ = last; }
  void replayVoice() override;
  void showFinished() override;

  // The end-of-talk text handling: the window's text goes unless flag bit 0 keeps it.
  void finishText();
  // A talk that play clears at once leaves its text while skipping, for the next text to replace;
  // where the story stops for the reader (a choice) that text goes as in play.
  void clearSkippedText();

  const std::string& targetName() const { return targetName_; }
  const std::string& displayName() const { return displayName_; }
  int flag() const { return flag_; }
  VNTalkObject* target() const { return target_; }
  const std::vector<std::unique_ptr<TalkVoiceBlock>>& blocks() const { return blocks_; }

 private:
  friend class VNTalkDisp;
  void load();
  // Outside a seek the message window follows the voice: hidden in auto mode for a voice when the
  // player asks for it, else shown, each through its transition. True when the window changed.
  bool windowFollowsVoice();
  void playVoice(TalkVoiceBlock& block);
  void startPhrases(int blockIndex);
  // Before writing or running phrase index of the block.
  void phraseWait(TalkVoiceBlock& block, int index, VNThread* thread, IScriptThread* caller, int interrupt);
  void writeText(TalkVoiceBlock& block, TalkPhrase& phrase, IScriptThread* caller);
  void startCode(TalkPhrase& phrase, VNThread* thread);
  // The end of the last block: the window shown in manual mode, and a wait for the next drawn
  // frame when the page or the cursor needs one (true then); then, a step later, the input wait.
  bool finishWaitFrame(VNThread* thread);
  void finishWait(VNThread* thread);
  void endWait(VNThread* thread, int cursor);

  CScene* scene_;
  int talkId_;
  std::string targetName_, displayName_;
  int flag_ = 0;
  int waitAdd_ = 0;
  bool firstStep_ = true;
  VNTalkObject* target_ = nullptr;    // one reference, or null
  VNTextContext* context_ = nullptr;  // one reference, or null
  std::vector<std::unique_ptr<TalkVoiceBlock>> blocks_;
  int blockIndex_ = 0;
  int totalChars_ = 0;
  bool lastTalk_ = false;
  bool talkDone_ = false;
  bool skipText_ = false;
  bool skipKeptText_ = false;    // its end only marked the clear that play does at once
  bool windowFollowed_ = false;  // this block's step changed the window; the next one plays it
  // The running phrase threads; each holds a reference on the talk, so stop lets go of them.
  std::vector<CountedRef<VNThread>> phraseThreads_;
};

// A phrase thread of one voice block: text, code, or both in one.
class VNTalkDisp : public VNThread, public IScriptThread {
 public:
  enum Kind { TEXT, CODE, TEXT_CODE };
  VNTalkDisp(VNTalk* talk, Kind kind);
  ~VNTalkDisp() override;
  void step() override;
  VNObject* callerThread() override { return this; }
  bool isSkipping() override;

 private:
  bool phraseStep();  // true when the block has no phrase left

  VNTalk* talk_;  // one reference
  Kind kind_;
  int blockIndex_;
  bool isLastBlock_;
  int state_ = 0;
};
