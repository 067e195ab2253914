/*
 * Gives a stage object a message window and a numbered voice. CVoice builds each voice file name
 * from a prefix and a number, opens it on a track it makes on first load, and starts it. The start
 * time that start records is what waitVoice counts from. VNTalkObject holds one reference to its
 * message window, hides, shows or clears it, and marks the stage changed each time it does. Script
 * calls reach these through invoke, by the ids in kMethodTable.
 */
#include "scenario/stage/VNTalkObject.h"

#include <cstdio>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/widget/VNMessageWindow.h"
#include "scenario/sound/VNSoundSystem.h"
#include "scenario/sound/VNSoundTrack.h"
#include "scenario/stage/VNEnvironment.h"

// ---- the voice -------------------------------------------------------------------------------

CVoice::CVoice(VNEngine* engine) : voiceEngine_(engine), startTime_(engine ? engine->clock() : 0) {}

// The track is made with new on first load and released here, so a voice that never loaded has
// nothing to release.
CVoice::~CVoice() {
  if (track_) track_->release();
}

void CVoice::setName(const char* name) {
  // Giving a name turns numbering on. Each later setNumber call puts its number after this name.
  name_ = name ? name : "";
  filePrefix_ = name_;
  hasFormat_ = true;
}

void CVoice::copyFileFormat(const CVoice& other) {
  filePrefix_ = other.filePrefix_;
  hasFormat_ = other.hasFormat_;
}

void CVoice::setFile(const char* file, int fade, int length) {
  file_ = file ? file : "";
  fade_ = fade;
  length_ = length;
}

void CVoice::setNumber(int n, int fade, int length) {
  file_.clear();
  // Without a name or a copied format, a number clears the file and leaves fade, length and the
  // last number as they were.
  if (!hasFormat_) return;
  if (n < 0) {
    fade_ = -1;
    length_ = length;
    lastNumber_ = -1;
    return;
  }
  // For example, with prefix "ab" and last number 12, n = 0 becomes 13 and the file is "ab000013".
  // If no number came before, only the file is cleared.
  if (n == 0) {
    if (lastNumber_ < 0) return;
    n = lastNumber_ + 1;
  }
  // The base name comes from data, so it is an argument of a fixed format and never a format
  // itself; the name is cut to 99 characters.
  char file[100];
  // %06d sets a minimum width, so 1234567 keeps all seven digits.
  std::snprintf(file, sizeof file, "%s%06d", filePrefix_.c_str(), n);
  file_ = file;
  fade_ = fade;
  length_ = length;
  lastNumber_ = n;
}

bool CVoice::voiceAudible() const {
  const VNSoundSystem* sound = vnSoundSystemOf(voiceEngine_);
  return sound && sound->mixer() && sound->getEnable(VOICE_MODE);
}

void CVoice::load() {
  // The track is made with an empty name, and each load opens the current file on it.
  if (!track_) track_ = new VNSoundTrack(voiceEngine_, VOICE_MODE, "");
  if (track_->tune() != tune_) {
    track_->setTune(tune_);
    // After a tune change, the track's volume is set to its own value, the same pair of calls as
    // in setVolumeTune.
    track_->setVolume(track_->volume());
  }
  if (file_.empty()) {
    track_->stop(0);
    return;
  }
  if (track_->play(nullptr, file_.c_str(), nullptr, false, 0, false)) {
    track_->setFade(fade_, 0);
  } else {
    // The line goes on silent, and the author learns which file was looked for where.
    if (voiceEngine_) {
      vnPrintMessage(voiceEngine_, "voice %s: %s; the line goes on without it", file_.c_str(),
                     track_->playFailure().c_str());
    }
    // A voice that cannot be opened must not leave the previous one on the track, or the next
    // start would speak the old line again.
    track_->stopNow();
  }
}

// Once a stream is open, its length wins over the length given with the file.
int CVoice::getLength() const { return track_ && track_->hasStream() ? track_->getLength() : length_; }

void CVoice::start() {
  if (track_ && track_->hasStream()) {
    // Playback restarts only when this object's flag is on and the voice mode is audible.
    // Otherwise the stream stays silent.
    if (playFlag_ && voiceAudible()) {
      track_->restart();
    } else if (length_ == -1) {
      // A silent voice still sets the pace of its text.
      length_ = track_->getLength();
    }
  }
  // The start time is set even without a track, so waitVoice counts from the last start call.
  startTime_ = voiceEngine_ ? voiceEngine_->clock() : 0;
}

void CVoice::replay() {
  load();
  start();
}

void CVoice::stop() {
  if (track_) track_->stop(0);
}

void CVoice::setVolumeTune(int tune) {
  tune_ = tune;
  if (track_ && track_->tune() != tune) {
    track_->setTune(tune);
    track_->setVolume(track_->volume());
  }
}

// A file is set, this object's flag is on, and the voice mode is enabled on an existing mixer.
bool CVoice::willPlay() const { return !file_.empty() && playFlag_ && voiceAudible(); }

// ---- the talking object ----------------------------------------------------------------------

const MethodEntry VNTalkObject::kMethodTable[] = {
    {"テキスト窓", METHOD_TEXT_SET},
    {"textSet", METHOD_TEXT_SET},
    {"テキスト隠", METHOD_TEXT_HIDE},
    {"textHide", METHOD_TEXT_HIDE},
    {"テキスト出", METHOD_TEXT_SHOW},
    {"textShow", METHOD_TEXT_SHOW},
    {"テキスト消", METHOD_TEXT_CLEAR},
    {"textClear", METHOD_TEXT_CLEAR},
    {"setVolumeTune", METHOD_SET_VOLUME_TUNE},
    {"setPlayFlag", METHOD_SET_PLAY_FLAG},
    {nullptr, 0},
};

VNTalkObject::VNTalkObject(VNEngine* engine, VNEnvironment* environment, int z)
    : VNEnvImage(engine, environment, z), CVoice(engine) {}

VNTalkObject::~VNTalkObject() { setMessageWindow(nullptr); }

void VNTalkObject::mergeMethodTables(VNMethodMap& map) {
  VNEnvImage::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNTalkObject::setMessageWindow(VNMessageWindow* window) {
  // The new window gets its reference before the old one is released, so passing in the current
  // window never drops its count to zero.
  if (window) window->addRef();
  if (messageWindow_) messageWindow_->release();
  messageWindow_ = window;
}

void VNTalkObject::reconfig() {
  // The flag starts on, so without an engine the voice stays on.
  bool on = true;
  if (engine()) engine()->getUserBoolean(("voice_" + name_).c_str(), &on, true);
  playFlag_ = on;
}

void VNTalkObject::waitVoiceTrack(IScriptThread* caller, int timeout, int interrupt) {
  VNObject* thread = caller ? caller->callerThread() : nullptr;
  // Timeouts below 1 and callers without a thread add no waiter.
  if (timeout >= 1 && track_ && thread) track_->addWaiter(thread, timeout, interrupt);
}

void VNTalkObject::waitVoice(IScriptThread* caller, int time, int interrupt) {
  // A seeking caller never waits on voice.
  if (!caller || caller->isSeeking()) return;
  VNObject* thread = caller->callerThread();
  if (!thread || !track_) return;
  const int elapsed = (engine() ? engine()->clock() : 0) - startTime_;
  const int length = getLength();
  // An explicit time wins over the length. For example, time 0, length 3000 and 1200 ms elapsed
  // give a wait of 1800 ms. If that time has already passed, no waiter is added.
  if (time > 0 || length > 0) {
    const int remaining = (time > 0 ? time : length) - elapsed;
    if (remaining > 0) track_->addWaiter(thread, remaining, interrupt);
  } else if (!file_.empty()) {
    // With neither a time nor a known length, a loaded file waits with timeout -1. Without a file,
    // nothing waits.
    track_->addWaiter(thread, -1, interrupt);
  }
}

void VNTalkObject::releaseVoiceWaiters() {
  if (track_) track_->wakeWaiters();
}

bool VNTalkObject::isTextShown() {
  VNMessageWindow* window = getMessageWindow();
  return window && window->isShown();
}

bool VNTalkObject::isTextHidden() {
  VNMessageWindow* window = getMessageWindow();
  // A missing window counts as neither shown nor hidden, so both textHide and textShow return
  // false.
  return window && !window->isShown();
}

bool VNTalkObject::textHide() {
  if (!isTextShown()) return false;
  {
    // The stage shows the window again as play goes on (textShow): it keeps its scripts.
    const VNDisplay::ScriptsKept kept(vnDisplayOf(engine()));
    // The block ends the guard right after the hide, before the stage is marked.
    getMessageWindow()->hide();
  }
  if (VNEnvironment* env = environment()) env->markStageChanged();
  return true;
}

bool VNTalkObject::textShow() {
  if (!isTextHidden()) return false;
  getMessageWindow()->show();
  if (VNEnvironment* env = environment()) env->markStageChanged();
  return true;
}

void VNTalkObject::textClear(IScriptThread* caller, bool now) {
  // A seeking caller leaves both the text and the voice as they are.
  if (caller && caller->isSeeking()) return;
  if (VNMessageWindow* window = getMessageWindow()) {
    window->clear(now, false);
    if (VNEnvironment* env = environment()) env->markStageChanged();
  }
  // The voice stops even when there is no window.
  CVoice::stop();
}

void VNTalkObject::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    // An argument that is not a message window turns into null and so clears the link.
    case METHOD_TEXT_SET: setMessageWindow(dynamic_cast<VNMessageWindow*>(args->argObject(0))); break;
    case METHOD_TEXT_HIDE: textHide(); break;
    case METHOD_TEXT_SHOW: textShow(); break;
    case METHOD_TEXT_CLEAR: textClear(args, args->argBool(0, true)); break;
    case METHOD_SET_VOLUME_TUNE: setVolumeTune(args->argInt(0, 100)); break;
    case METHOD_SET_PLAY_FLAG: setPlayFlag(args->argBool(0, true)); break;
    default: VNEnvImage::invoke(args, id); break;
  }
}
