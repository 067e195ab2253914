// Divisions in order: blocks and their timing, loading, the talk's steps, the phrase threads.
#include "scenario/talk/VNTalk.h"

#include <string>
#include <vector>

#include "engine/core/VNEngine.h"
#include "engine/core/VNEngineServices.h"
#include "engine/event/InputEvent.h"
#include "presentation/text/CText.h"
#include "presentation/text/VNTextContext.h"
#include "presentation/widget/VNMessageWindow.h"
#include "scenario/scene/VNScenePlayer.h"
#include "scenario/stage/VNCharacter.h"
#include "scenario/stage/VNEnvironment.h"

// ---- blocks and their timing -------------------------------------------------------------------

TalkPhrase& TalkVoiceBlock::at(int i) {
  if (i >= count()) phrases.resize(static_cast<size_t>(i) + 1);
  if (!phrases[static_cast<size_t>(i)]) phrases[static_cast<size_t>(i)] = std::make_unique<TalkPhrase>();
  return *phrases[static_cast<size_t>(i)];
}

void TalkVoiceBlock::applyTiming(const TalkTiming& row) {
  if (row.startPhrase < 0 || row.endPhrase >= count() || row.startPhrase > row.endPhrase) return;
  if (row.startTime >= 0) at(row.startPhrase).startTime = row.startTime;
  int sum = 0;
  for (int i = row.startPhrase; i <= row.endPhrase; ++i) {
    if (row.speed > 0) at(i).speed = row.speed;
    sum += at(i).weight();
  }
  if (row.dispTime <= 0) return;
  if (sum < 1) {
    // No phrase has characters to share the time by: the last one pauses for it.
    at(row.endPhrase).pause = row.dispTime;
    return;
  }
  for (int i = row.startPhrase; i <= row.endPhrase; ++i) at(i).dispTime = row.dispTime * at(i).weight() / sum;
}

void TalkVoiceBlock::distributeRemaining(int from, int to, int total) {
  int sum = 0;
  for (int i = from; i < to; ++i) {
    if (at(i).slot() != 0) {
      total -= at(i).slot();
    } else {
      sum += at(i).weight();
    }
  }
  if (total <= 0 || to <= from) return;
  if (sum < 1) {
    at(to - 1).pause = total;
    return;
  }
  for (int i = from; i < to; ++i) {
    if (at(i).slot() == 0) at(i).dispTime = total * at(i).weight() / sum;
  }
}

void TalkVoiceBlock::distributeBlock() {
  if (count() == 0) return;
  int origin = at(0).startTime >= 0 ? at(0).startTime : 0;
  int fixed = 0;
  for (int i = 1; i < count(); ++i) {
    if (at(i).startTime < 0) continue;
    distributeRemaining(fixed, i, at(i).startTime - origin);
    fixed = i;
    origin = at(i).startTime;
  }
}

// ---- loading -----------------------------------------------------------------------------------

VNTalk::VNTalk(CScene* scene, int talkId, IScriptThread* parent)
    : SceneTalk(scene ? scene->engine() : nullptr), IScriptThread(parent), scene_(scene), talkId_(talkId) {
  if (talkId >= 0 && scene_) load();
}

VNTalk::~VNTalk() {
  if (context_) context_->release();
  if (target_) target_->release();
}

const char* VNTalk::typeName() const { return "Talk"; }

VNThread* VNTalk::newPhraseCode(const void* code, int length) { return scene_->newMethodCode(this, code, length); }

void VNTalk::load() {
  Database* db = scene_->database();
  sqlite3* handle = db ? db->handle() : nullptr;
  const int sceneId = scene_->sceneId();
  SqlStatement talk(handle, "SELECT target,name,flag,waitAdd FROM talk WHERE talkId=? and sceneId=?;");
  talk.bindInt(talkId_);
  talk.bindInt(sceneId);
  if (talk.next()) {
    targetName_ = sceneColumnText(talk, 0);
    displayName_ = sceneColumnText(talk, 1);
    flag_ = talk.isNull(2) ? 0 : talk.getInt(2);
    waitAdd_ = talk.isNull(3) ? 0 : talk.getInt(3);
  }
  VNEnvironment* env = scene_->environment();
  VNTalkObject* target = nullptr;
  if (!targetName_.empty() && env) target = env->getCharacter(targetName_.c_str());
  if (!target) {
    if (!targetName_.empty()) {
      displayName_ = targetName_;
      targetName_.clear();
    }
    target = env;
  }
  if (target) {
    target->addRef();
    target_ = target;
    if (VNMessageWindow* window = target_->getMessageWindow()) context_ = new VNTextContext(engine(), window);
  }

  SqlStatement voices(handle,
                      "SELECT voiceIdx, startPhrase, endPhrase, filename, number, volume, len FROM talkVoice "
                      "WHERE talkId=? AND sceneId=? ORDER BY voiceIdx DESC;");
  voices.bindInt(talkId_);
  voices.bindInt(sceneId);
  while (voices.next()) {
    const int index = voices.getInt(0);
    if (index < 0 || index > 10000) continue;  // a broken row must not make a huge vector
    if (static_cast<int>(blocks_.size()) <= index) blocks_.resize(static_cast<size_t>(index) + 1);
    auto block = std::make_unique<TalkVoiceBlock>();
    block->startPhrase = voices.isNull(1) ? 0 : voices.getInt(1);
    block->endPhrase = voices.isNull(2) ? 0 : voices.getInt(2);
    block->file = sceneColumnText(voices, 3);
    block->number = voices.isNull(4) ? 0 : voices.getInt(4);
    block->fade = voices.isNull(5) ? -1 : voices.getInt(5);
    block->length = voices.isNull(6) ? -1 : voices.getInt(6);
    blocks_[static_cast<size_t>(index)] = std::move(block);
  }
  if (blocks_.empty()) {
    printMessage("scene:%d talkId:%d no voice infomation. bad data check it again!!!!", sceneId, talkId_);
    SqlStatement texts(handle, "SELECT count(*) FROM talkText WHERE talkId=? AND sceneId=?;");
    texts.bindInt(talkId_);
    texts.bindInt(sceneId);
    const int unshown = texts.next() ? texts.getInt(0) : 0;
    // Phrases are found through the voice rows, so an unvoiced talk needs one too.
    printMessage("talkVoice has no row for sceneId=%d, talkId=%d: the talk's %d talkText phrase(s) are not shown; an "
                 "unvoiced talk needs a talkVoice row with number -1 whose startPhrase to endPhrase take in its phrases",
                 sceneId, talkId_, unshown);
    // The empty block has no voice: number 0 would play the speaker's next voice file.
    blocks_.push_back(std::make_unique<TalkVoiceBlock>());
    blocks_.back()->number = -1;
    return;
  }

  // A phrase that no voice row takes in comes with a NULL voiceIdx: it is not shown, and said so.
  SqlStatement phrases(handle,
                       "SELECT v.voiceIdx, t.phrase, t.text, c.code FROM talkText t LEFT JOIN talkVoice v ON "
                       "v.talkId=t.talkId AND v.sceneId=t.sceneId "
                       "AND t.phrase BETWEEN IFNULL(v.startPhrase, 0) AND IFNULL(v.endPhrase, 0) "
                       "LEFT JOIN talkCode c ON c.talkId=t.talkId AND c.sceneId=t.sceneId AND c.phrase=t.phrase "
                       "WHERE t.talkId=? AND t.sceneId=? ORDER BY t.phrase DESC;");
  phrases.bindInt(talkId_);
  phrases.bindInt(sceneId);
  std::vector<int> uncovered;  // phrase numbers, highest first
  while (phrases.next()) {
    if (phrases.isNull(0)) {
      uncovered.push_back(phrases.getInt(1));
      continue;
    }
    const int index = phrases.getInt(0);
    if (index < 0 || index >= static_cast<int>(blocks_.size()) || !blocks_[static_cast<size_t>(index)]) continue;
    TalkVoiceBlock& block = *blocks_[static_cast<size_t>(index)];
    const int i = phrases.getInt(1) - block.startPhrase;
    if (i < 0 || i > 10000) continue;
    TalkPhrase& phrase = block.at(i);
    phrase.text = sceneColumnText(phrases, 2);
    phrase.chars = vnCountingText().countChars(phrase.text.c_str());
    totalChars_ += phrase.chars;
    if (!phrases.isNull(3)) {
      if (VNThread* code = newPhraseCode(phrases.getBlob(3), phrases.getBytes(3))) {
        phrase.code = CountedRef<VNThread>::adopt(code);
      }
    }
  }

  if (!uncovered.empty()) {
    std::string numbers;
    for (auto it = uncovered.rbegin(); it != uncovered.rend(); ++it) numbers += (numbers.empty() ? "" : ", ") + std::to_string(*it);
    printMessage("talkText phrase(s) %s of sceneId=%d, talkId=%d lie in no talkVoice row's startPhrase to endPhrase "
                 "and are not shown",
                 numbers.c_str(), sceneId, talkId_);
  }

  SqlStatement times(handle,
                     "SELECT voiceIdx, startPhrase, endPhrase, startTime, dispTime, speed FROM talkTime  WHERE "
                     "talkId=? AND sceneId=? ORDER BY voiceIdx;");
  times.bindInt(talkId_);
  times.bindInt(sceneId);
  while (times.next()) {
    const int index = times.getInt(0);
    if (index < 0 || index >= static_cast<int>(blocks_.size()) || !blocks_[static_cast<size_t>(index)]) continue;
    TalkTiming row{times.getInt(1), times.getInt(2)};
    row.startTime = times.isNull(3) ? -1 : times.getInt(3);
    row.dispTime = times.isNull(4) ? -1 : times.getInt(4);
    row.speed = times.isNull(5) ? 100 : times.getInt(5);
    blocks_[static_cast<size_t>(index)]->timings.push_back(row);
  }
}

// ---- the talk's steps --------------------------------------------------------------------------

bool VNTalk::isSkipping() { return talkDone_ || (parent() && parent()->isSkipping()); }

bool VNTalk::hasVoice() const {
  for (const auto& block : blocks_) {
    if (block && (!block->file.empty() || block->number >= 0)) return true;
  }
  return false;
}

void VNTalk::replayVoice() {
  if (target_) target_->replay();
}

bool VNTalk::tick(bool skipping, bool interrupted, int elapsed) {
  if (skipping || interrupted) skipText_ = true;
  return VNThread::tick(skipping, interrupted, elapsed);
}

void VNTalk::step() {
  if (!target_ || blockIndex_ >= static_cast<int>(blocks_.size())) {
    stop();
    return;
  }
  const bool seeking = isSeeking();
  if (firstStep_ && !seeking) {
    firstStep_ = false;
    target_->showName(this, displayName_.empty() ? nullptr : displayName_.c_str());
    for (auto& block : blocks_) {
      if (!block) continue;
      for (const TalkTiming& row : block->timings) block->applyTiming(row);
      block->distributeBlock();
    }
  }
  // Read in play, a talk shows its window; a seek shows it too, without a transition, so that a
  // line after the talk that hides the window again leaves it hidden at the seek's end.
  if (seeking && blockIndex_ == 0) target_->textShow();
  talkDone_ = false;
  skipText_ = false;
  TalkVoiceBlock* block = blocks_[static_cast<size_t>(blockIndex_)].get();
  if (!block) {
    ++blockIndex_;
    return;
  }
  if (!block->voiceApplied) {
    block->voiceApplied = true;
    if (!block->file.empty()) {
      target_->setFile(block->file.c_str(), block->fade, block->length);
    } else {
      target_->setNumber(block->number, block->fade, block->length);
    }
  }
  // The block is taken again once the window's transition has run, with the window already right;
  // a window that does not change as asked must not make the talk take its block for ever.
  if (!seeking && !windowFollowed_ && windowFollowsVoice()) {
    windowFollowed_ = true;
    return;
  }
  windowFollowed_ = false;
  playVoice(*block);
  startPhrases(blockIndex_);
  ++blockIndex_;
}

bool VNTalk::windowFollowsVoice() {
  VNEngine* e = engine();
  if (!e) return false;
  int type;
  if (e->autoMode() && e->settings().noDispMsgWinWithVoice && target_->willPlay()) {
    if (!target_->textHide()) return false;
    type = 7;
  } else {
    if (!target_->textShow()) return false;
    type = 6;
  }
  if (VNEnvironment* stage = scene_->environment()) stage->updateType(this, type);
  // Every object of the line waits for the window's transition, not the talk alone.
  if (auto* player = dynamic_cast<VNScenePlayer*>(parent())) player->waitLineEffect();
  return true;
}

void VNTalk::stop() {
  std::vector<CountedRef<VNThread>> threads;
  threads.swap(phraseThreads_);
  for (const CountedRef<VNThread>& thread : threads) thread.get()->stop();
  SceneTalk::stop();
}

void VNTalk::playVoice(TalkVoiceBlock& block) {
  block.syncCode = block.syncText = false;
  if (isSeeking()) return;
  target_->load();
  const int length = target_->getLength();
  if (length >= 1 && engine()) {
    block.syncCode = engine()->settings().syncVoiceCode;
    block.syncText = engine()->settings().syncVoiceText;
    block.distributeRemaining(0, block.count(), length);
  }
  target_->start();
}

void VNTalk::startPhrases(int blockIndex) {
  TalkVoiceBlock& block = *blocks_[static_cast<size_t>(blockIndex)];
  block.codeCursor = block.textCursor = 0;
  phraseThreads_.clear();  // the last block's threads have ended: the talk stepped again
  auto launch = [this, &block](VNTalkDisp::Kind kind, int interrupt, bool wait) {
    auto* thread = new VNTalkDisp(this, kind);
    if (wait) phraseWait(block, 0, thread, thread, interrupt);
    thread->start();
    if (thread->isEnded()) {
      thread->release();
      return;
    }
    thread->addWaiter(this, -1, INTERRUPT_NONE);
    phraseThreads_.push_back(CountedRef<VNThread>::adopt(thread));
  };
  if (!block.syncText && context_ && context_->layer() && context_->layer()->waitPerChar() == 0) skipText_ = true;
  if (block.syncCode) {
    launch(VNTalkDisp::TEXT, INTERRUPT_CLICK, block.syncText);
    launch(VNTalkDisp::CODE, INTERRUPT_SKIP, true);
  } else {
    launch(VNTalkDisp::TEXT_CODE, INTERRUPT_CLICK, block.syncText);
  }
}

void VNTalk::phraseWait(TalkVoiceBlock& block, int index, VNThread*, IScriptThread* caller, int interrupt) {
  if (caller->isSkipping()) return;
  if (index < block.count() && block.at(index).startTime > 0) {
    target_->waitVoice(caller, block.at(index).startTime, interrupt);
  } else if (index >= 1 && block.at(index - 1).slot() > 0) {
    target_->waitVoiceTrack(caller, block.at(index - 1).slot(), interrupt);
  }
}

void VNTalk::writeText(TalkVoiceBlock& block, TalkPhrase& phrase, IScriptThread* caller) {
  if (isSeeking() || phrase.chars == 0 || !context_) return;
  context_->write(caller, phrase.text.c_str(), phrase.chars, block.syncText ? phrase.dispTime : 0, phrase.speed);
}

void VNTalk::startCode(TalkPhrase& phrase, VNThread* thread) {
  if (!phrase.code) return;
  VNThread* code = phrase.code.get();
  if (auto* script = dynamic_cast<IScriptThread*>(code)) script->setParent(dynamic_cast<IScriptThread*>(thread));
  code->start();
  if (!code->isEnded()) code->addWaiter(thread, -1, INTERRUPT_NONE);
}

void VNTalk::showFinished() {
  if (!target_ || isSeeking()) return;
  // The window stands as the seek left it (shown by this talk, or hidden by a line after it); the
  // name plate carries out a clear left pending first.
  target_->showName(this, displayName_.empty() ? nullptr : displayName_.c_str());
  // As in play, block after block: kept text piles up; otherwise each block's end clears the
  // window, its text and name plate, before the next block writes.
  bool earlier = false;
  for (const auto& block : blocks_) {
    if (!block) continue;
    if (earlier && !(flag_ & 1)) target_->textClear(this, true);
    earlier = true;
    for (int i = 0; context_ && i < block->count(); ++i) {
      if (block->at(i).chars > 0) context_->writeAll(block->at(i).text.c_str());
    }
  }
  if (flag_ & 1) return;
  // Read to its end, a talk whose voice set the pace of its last block reports skipping, so its
  // clear is only marked and its text stays until the next write; any other is cleared at once.
  const TalkVoiceBlock* last = blocks_.empty() ? nullptr : blocks_.back().get();
  const bool paced = engine() && engine()->settings().syncVoiceCode &&
                     (!target_->file().empty() || (last && last->length >= 1));
  skipKeptText_ = !paced && isSkipping();
  target_->textClear(this, !paced && !isSkipping());
}

void VNTalk::finishText() {
  if ((flag_ & 1) || !target_) return;
  // Only skip mode keeps the text of a talk that play clears at once: the next text replaces it.
  skipKeptText_ = !talkDone_ && isSkipping();
  target_->textClear(this, !isSkipping());
}

void VNTalk::clearSkippedText() {
  if (!skipKeptText_ || !target_) return;
  skipKeptText_ = false;
  VNMessageWindow* window = target_->getMessageWindow();
  // A write since has carried the clear out, and its text stays.
  if (window && window->pendingClear()) target_->textClear(this, true);
}

bool VNTalk::finishWaitFrame(VNThread* thread) {
  if (isSeeking()) return false;
  VNMessageWindow* window = target_ ? target_->getMessageWindow() : nullptr;
  const bool manual = !(engine() && engine()->autoMode());
  if (manual && window) window->show();
  // A page waits for its text to be drawn; so does the line's last talk before its cursor shows.
  const bool page = !(flag_ & 1);
  const bool cursor = lastTalk_ && window && !isSkipping();
  if (!window || !(page || cursor)) return false;
  window->waitDisplayUpdate(thread);
  return true;
}

void VNTalk::finishWait(VNThread* thread) {
  if (isSeeking()) return;
  // Kept text (flag bit 0) shows cursor 0, a page that is cleared cursor 1.
  endWait(thread, (flag_ & 1) ? 0 : 1);
}

void VNTalk::endWait(VNThread* thread, int cursor) {
  VNMessageWindow* window = target_ ? target_->getMessageWindow() : nullptr;
  if (isSkipping() || !window || !engine() || !engine()->display()) return;
  if (lastTalk_) {
    window->setCursorType(cursor);
    window->showCursor(true);
  }
  int timeout = -1;
  if (engine()->autoMode()) {
    const VNUserSettings& s = engine()->settings();
    const bool voice = target_->willPlay();
    timeout = totalChars_ * (voice ? s.autoWaitMul : s.autoWaitMulNoVoice) +
              (voice ? s.autoWaitAdd : s.autoWaitAddNoVoice) + waitAdd_;
    // A negative sum (a large negative waitAdd) would mean no limit and stall auto mode until a
    // click; it ends the wait at once instead, as a sum of 0 does.
    if (timeout < 0) timeout = 0;
  }
  engine()->display()->addEventWaiter(thread, 1, EVENT_WORK_KEYSELECT, nullptr, timeout, INTERRUPT_SKIP);
}

// ---- the phrase threads ------------------------------------------------------------------------

VNTalkDisp::VNTalkDisp(VNTalk* talk, Kind kind)
    : VNThread(talk->engine()),
      IScriptThread(talk),
      talk_(talk),
      kind_(kind),
      blockIndex_(talk->blockIndex_),
      isLastBlock_(talk->blockIndex_ + 1 >= static_cast<int>(talk->blocks_.size())) {
  talk_->addRef();
}

VNTalkDisp::~VNTalkDisp() { talk_->release(); }

bool VNTalkDisp::isSkipping() {
  if (kind_ != CODE && talk_->skipText_) return true;
  return parent() && parent()->isSkipping();
}

bool VNTalkDisp::phraseStep() {
  TalkVoiceBlock& block = *talk_->blocks_[static_cast<size_t>(blockIndex_)];
  int& cursor = kind_ == TEXT ? block.textCursor : block.codeCursor;
  if (cursor >= block.count()) return true;
  TalkPhrase& phrase = block.at(cursor);
  if (kind_ != TEXT) talk_->startCode(phrase, this);
  if (kind_ != CODE) talk_->writeText(block, phrase, this);
  ++cursor;
  if (kind_ == CODE) {
    talk_->phraseWait(block, cursor, this, this, INTERRUPT_SKIP);
  } else if (block.syncText) {
    talk_->phraseWait(block, cursor, this, this, INTERRUPT_CLICK);
  }
  return false;
}

void VNTalkDisp::step() {
  if (kind_ == CODE) {
    if (phraseStep()) stop();
    return;
  }
  if (!isLastBlock_ || isSeeking()) {
    if (phraseStep()) {
      talk_->finishText();
      stop();
    }
    return;
  }
  switch (state_) {
    case 0:
      if (phraseStep()) {
        if (engine() && engine()->autoMode() && talk_->target_) talk_->target_->waitVoice(this, -1, INTERRUPT_CLICK);
        state_ = 1;
      }
      break;
    case 1:
      // The frame wait has a step of its own: waited on together with the input, the frame
      // would end the input wait too.
      state_ = 2;
      if (talk_->finishWaitFrame(this)) break;
      [[fallthrough]];
    case 2:
      talk_->finishWait(this);
      state_ = 3;
      break;
    default:
      if (kind_ == TEXT) {
        talk_->talkDone_ = true;
        if (talk_->target_) talk_->target_->releaseVoiceWaiters();
      }
      talk_->finishText();
      stop();
      break;
  }
}
