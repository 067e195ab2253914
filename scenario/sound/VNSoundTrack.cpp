// Divisions, in order: construction and the script interface, playing (paths and streams), levels,
// automation lists, the channel callback, the tick.
#include "scenario/sound/VNSoundTrack.h"

#include <algorithm>
#include <cstring>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "engine/object/VNThread.h"
#include "platform/app/QelApp.h"
#include "platform/files/QelFile.h"
#include "platform/log/QelLog.h"
#include "platform/sound/QelMixer.h"
#include "platform/sound/QelSoundStream.h"
#include "platform/sound/QelSoundTrack.h"
#include "platform/util/QelSoundSourceAlloc.h"
#include "presentation/image/ImageSource.h"
#include "scenario/sound/VNSoundSystem.h"

namespace {

// A ramp's start half 0xFFFF means "from the value in force".
constexpr int kFromCurrent = 0xFFFF;

// Packs a ramp request. Each half is kept in 0..0xFFFE, so an out-of-range level can neither
// bleed into the start half nor turn into the "value in force" marker.
int packRamp(int start, int target) {
  auto half = [](int v) { return static_cast<unsigned>(std::clamp(v, 0, 0xFFFE)); };
  const unsigned startHalf = start == kFromCurrent ? 0xFFFFu : half(start);
  return static_cast<int>(startHalf << 16 | half(target));
}

const SoundMode kNoMode{};

}  // namespace

const MethodEntry VNSoundTrack::kMethodTable[] = {
    {"play", METHOD_PLAY},
    {"playChain", METHOD_PLAY_CHAIN},
    {"stop", METHOD_STOP},
    {"pause", METHOD_PAUSE},
    {"restart", METHOD_RESTART},
    {"setVolume", METHOD_SET_VOLUME},
    {"setFade", METHOD_SET_FADE},
    {"setPan", METHOD_SET_PAN},
    {"setTempo", METHOD_SET_TEMPO},
    {"autoFade", METHOD_AUTO_FADE},
    {"autoPan", METHOD_AUTO_PAN},
    {"autoTempo", METHOD_AUTO_TEMPO},
    {nullptr, 0},
};

// ---- construction and the script interface ----------------------------------------------------

VNSoundTrack::VNSoundTrack(VNEngine* engine, IScriptThread* args) : VNObject(engine) {
  init(args ? args->argInt(1, 0) : 0, args ? args->argString(2, "") : "");
}

VNSoundTrack::VNSoundTrack(VNEngine* engine, int mode, const char* name) : VNObject(engine) { init(mode, name); }

void VNSoundTrack::init(int mode, const char* name) {
  name_ = name ? name : "";
  mode_ = mode;
  channel_ = qelSoundTrackCreate();
  if (channel_) {
    channel_->ops->setCallback(channel_, onChannelEvent, reinterpret_cast<intptr_t>(this));
  } else {
    qelLogPrintf(2, "sound track %s: no channel\n", name_.c_str());
  }
  system_ = vnSoundSystemOf(engine());
  if (system_) system_->addTrack(this);
  const SoundMode& record = system_ ? system_->modeOrDefault(mode) : kNoMode;
  folder_ = record.folder;
  skipLevel_ = record.skipLevel;
  resetLevels();
  tune_ = 100;
  setVolume(record.volume);
}

VNSoundTrack::~VNSoundTrack() {
  if (stream_) stopNow();
  if (system_) system_->removeTrack(this);
  // Destroying the channel detaches it from the mixer, after which no callback reaches this track.
  if (channel_) channel_->ops->destroy(channel_);
  channel_ = nullptr;
}

const char* VNSoundTrack::typeName() const { return "SoundTrack"; }

void VNSoundTrack::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}

void VNSoundTrack::addWaiter(VNObject* waiter, int timeout, int interrupt) {
  if (!stream_ || !playing_) return;
  VNObject::addWaiter(waiter, timeout, interrupt);
  auto* thread = dynamic_cast<VNThread*>(waiter);
  if (!thread || !thread->waits().count(this)) return;
  // A second wait replaces the first one's level.
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [thread](const Waiting& w) { return w.thread == thread; });
  if (it != waiting_.end()) {
    it->interrupt = interrupt;
  } else {
    waiting_.push_back({thread, interrupt});
  }
}

void VNSoundTrack::removeWaiter(VNObject* waiter) {
  auto it = std::find_if(waiting_.begin(), waiting_.end(), [waiter](const Waiting& w) { return w.thread == waiter; });
  if (it != waiting_.end()) {
    // A thread that stops (or goes) ends its waits too; that is no skip or click.
    if (it->interrupt >= INTERRUPT_CLICK && !it->thread->isEnded()) clickWaitEnded_ = true;
    waiting_.erase(it);
  }
  VNObject::removeWaiter(waiter);
}

void VNSoundTrack::invoke(IScriptThread* args, int id) {
  if (!args) return;
  // The rest of the arguments as {target, ms} pairs; a last value without its pair is dropped.
  auto pairs = [args]() {
    std::vector<int> items;
    for (int i = 1; i + 1 < args->argCount(); i += 2) {
      items.push_back(args->argInt(i, 0));
      items.push_back(args->argInt(i + 1, 0));
    }
    return items;
  };
  switch (id) {
    case METHOD_PLAY: {
      const char* name = args->argString(0, "");
      if (!play(args, name, nullptr, args->argBool(1, false), args->argInt(2, 0), true)) {
        args->printMessage("音声ファイル %s を開くことができません。 %s", name, playFailure_.c_str());
      }
      break;
    }
    case METHOD_PLAY_CHAIN: {
      if (args->argCount() < 2) break;
      const char* intro = args->argString(0, "");
      const char* loopName = args->argString(1, "");
      if (!play(args, intro, loopName, args->argBool(2, false), args->argInt(3, 0), true)) {
        args->printMessage("音声ファイル %s:%s を開くことができません。 %s", intro, loopName, playFailure_.c_str());
      }
      break;
    }
    case METHOD_STOP:
      stop(args->argInt(0, 0));
      break;
    case METHOD_PAUSE:
      pause();
      break;
    case METHOD_RESTART:
      restart();
      break;
    case METHOD_SET_VOLUME:
      if (args->argCount() >= 1) setVolume(args->argInt(0, 0));
      break;
    case METHOD_SET_FADE:
      setFade(args->argInt(0, -1), args->argInt(1, 0));
      break;
    case METHOD_SET_PAN:
      setPan(args->argInt(0, 128), args->argInt(1, 0));
      break;
    case METHOD_SET_TEMPO:
      setTempo(args->argInt(0, 100), args->argInt(1, 0));
      break;
    case METHOD_AUTO_FADE:
    case METHOD_AUTO_PAN:
    case METHOD_AUTO_TEMPO: {
      if (args->argCount() < 3) break;
      const ListKind kind = id == METHOD_AUTO_FADE ? LIST_FADE : id == METHOD_AUTO_PAN ? LIST_PAN : LIST_TEMPO;
      setList(kind, args->argBool(0, false), pairs());
      break;
    }
    default:
      VNObject::invoke(args, id);
      break;
  }
}

// ---- playing -------------------------------------------------------------------------------------

bool VNSoundTrack::soundFileExists(const std::string& folder, const char* name, const char* extension, std::string* path) {
  *path = folder.empty() ? std::string(name) + "." + extension : folder + "/" + name + "." + extension;
  return qelFileExists(path->c_str(), 0) != 0;
}

bool VNSoundTrack::buildSoundPath(const std::string& folder, const char* name, const char* loopName, std::string* out) {
  out->clear();
  if (!name || !*name) return false;
  std::string path;
  if (!soundFileExists(folder, name, "ogg", &path)) return false;
  if (!loopName) {
    *out = path;
    return true;
  }
  if (!soundFileExists(folder, loopName, "ogg", &path)) return false;
  // The stream layer reads "*chain:intro<loop>.ogg" as the intro followed by the loop part.
  *out = folder.empty() ? "*chain:" + std::string(name) + "<" + loopName + ">.ogg"
                        : "*chain:" + folder + "/" + name + "<" + folder + "/" + loopName + ">.ogg";
  return true;
}

bool VNSoundTrack::play(IScriptThread* caller, const char* name, const char* loopName, bool loop, int fadeInTime, bool start) {
  playFailure_.clear();
  if (!loop && caller && caller->isSkipping() && skipLevel_ > 0) {
    stopNow();
    return true;
  }
  // A looping sound without a part of its own loops through a chain of itself.
  if (loop && (!loopName || !*loopName)) loopName = name;
  std::string path;
  if (!buildSoundPath(folder_, name, loopName, &path)) {
    notePlayFailure(name, loopName, false, nullptr);
    return false;
  }
  const char* why = nullptr;
  if (openStream(path, loop, fadeInTime, start, &why)) return true;
  notePlayFailure(name, loopName, true, why);
  return false;
}

void VNSoundTrack::notePlayFailure(const char* name, const char* loopName, bool found, const char* why) {
  playFailure_ = "sound mode " + std::to_string(mode_) + (folder_.empty() ? ", no folder" : ", folder '" + folder_ + "'");
  if (!name || !*name) {
    playFailure_ += ": no file name";
    return;
  }
  std::string files;
  std::string path;
  // A sound that loops through a chain of itself names its file once.
  const bool sameLoop = loopName && std::strcmp(loopName, name) == 0;
  for (const char* part : {name, sameLoop ? nullptr : loopName}) {
    if (!part) continue;
    const bool exists = soundFileExists(folder_, part, "ogg", &path);
    files += (files.empty() ? "" : ", ") + path + (exists || found ? "" : " (not found)");
  }
  if (!found) {
    playFailure_ += ": tried " + files + " in " + vnFileSearchFolders();
  } else {
    playFailure_ += ": found " + files + " in " + vnFileSearchFolders() + ", but " + (why ? why : "it does not play");
  }
}

bool VNSoundTrack::openStream(const std::string& path, bool loop, int fadeInTime, bool start, const char** why) {
  if (stream_) stopNow();
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopAfterFade_ = false;
    stopPending_ = false;
  }
  fileName_ = path;
  looping_ = loop;
  // Without a device, or with the mode switched off, only the name is remembered: enabling the
  // mode again reopens a looping sound from it.
  if (!system_ || !system_->mixer() || !system_->getEnable(mode_)) return true;
  stream_ = qelSoundStreamCreate(path.c_str(), loop ? 1 : 0, 0, 0);
  if (!stream_) {
    if (why) *why = "no stream could be made for it";
    return false;
  }
  // A stream that has ended before its first sample (no decoder reads the file, or it is empty)
  // would keep the track "playing" silence; it goes at once, and the stream layer has logged why.
  if (stream_->query(stream_, 2) > 0) {
    // Forgotten too: a mode switched on again must not reopen a loop that cannot play.
    stopNow();
    if (why) *why = "it has nothing to play (an empty file, or not Ogg Vorbis)";
    return false;
  }
  if (start) {
    // A fade-in time that is not positive fades nothing: a negative one would only be a query,
    // and the level of an earlier fade-out would stay in force.
    if (fadeInTime > 0 && channel_) {
      channel_->ops->control(channel_, kQelTrackVolume, fadeInTime, packRamp(0, fade_));
    } else {
      setFade(fade_, 0);
    }
    restart();
  } else {
    setFade(fade_, 0);
  }
  setPan(pan_, 0);
  setTempo(tempo_, 0);
  return true;
}

int VNSoundTrack::getLength() const {
  const int length = stream_ ? qelSoundStreamGetLength(stream_) : 0;
  return length == 0 ? -1 : length;
}

void VNSoundTrack::stop(int fadeTime) {
  // A fade-out advances only while the track mixes, so a paused track stops at once instead of
  // waiting for a restart that may never come.
  if (fadeTime <= 0 || !playing_) {
    std::lock_guard<std::mutex> guard(lock_);
    stopPending_ = true;
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopAfterFade_ = true;
  }
  if (channel_) channel_->ops->control(channel_, kQelTrackVolume, fadeTime, packRamp(kFromCurrent, 0));
}

void VNSoundTrack::pause() {
  if (!playing_) return;
  if (channel_) channel_->ops->control(channel_, kQelTrackStop, 0, 0);
  playing_ = false;
}

void VNSoundTrack::restart() {
  if (playing_ || !stream_ || !channel_) return;
  channel_->ops->setSource(channel_, stream_);
  playing_ = channel_->ops->control(channel_, kQelTrackPlay, 0, 0) == 0;
}

void VNSoundTrack::closeStream() {
  pause();
  if (channel_) channel_->ops->removeSource(channel_);
  if (stream_) stream_->ops->destroy(stream_);
  stream_ = nullptr;
  wakeWaiters();
  waiting_.clear();
}

void VNSoundTrack::reopenLoop() {
  if (!fileName_.empty() && looping_) openStream(std::string(fileName_), true, 0, true);
}

void VNSoundTrack::stopNow() {
  closeStream();
  fileName_.clear();
  std::lock_guard<std::mutex> guard(lock_);
  stopPending_ = false;
}

void VNSoundTrack::detachFromSystem() {
  if (stream_) stopNow();
  QelMixer* mixer = system_ ? system_->mixer() : nullptr;
  if (mixer && channel_) mixer->ops->detachTrack(mixer, channel_);
  system_ = nullptr;
}

bool VNSoundTrack::isStopPending() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stopPending_;
}

bool VNSoundTrack::needsTick() const {
  std::lock_guard<std::mutex> guard(lock_);
  if (!stopPending_) return false;
  // A stop waiting for running lists to run out has nothing to do until the last one ends.
  const bool active = std::any_of(std::begin(lists_), std::end(lists_), [](const AutoList& l) { return l.count > 0; });
  const bool looping = std::any_of(std::begin(lists_), std::end(lists_), [](const AutoList& l) { return l.count > 0 && l.loop; });
  return !(active && playing_ && !looping);
}

bool VNSoundTrack::isFadingToStop() const {
  std::lock_guard<std::mutex> guard(lock_);
  return stopAfterFade_;
}

// ---- levels ----------------------------------------------------------------------------------------

void VNSoundTrack::resetLevels() {
  setFade(200, 0);
  setPan(128, 0);
  setTempo(100, 0);
  fileName_.clear();
}

void VNSoundTrack::sendLevel(int command, int previous, int level, int time) {
  if (!channel_) return;
  if (time <= 0) {
    channel_->ops->control(channel_, command, 0, level);
  } else {
    channel_->ops->control(channel_, command, time, packRamp(previous, level));
  }
}

void VNSoundTrack::setVolume(int volume) {
  volume_ = volume;
  // In 64 bits: a script may pass any int, and the channel clamps the result to 0..256 anyway.
  const int64_t master = static_cast<int64_t>(volume) * tune_ / 100;
  if (channel_) channel_->ops->control(channel_, kQelTrackMaster, 0, static_cast<int>(std::clamp<int64_t>(master, 0, 256)));
}

void VNSoundTrack::setFade(int level, int time) {
  if (level < 0) level = 200;
  sendLevel(kQelTrackVolume, fade_, level, time);
  fade_ = level;
}

void VNSoundTrack::setPan(int pan, int time) {
  sendLevel(kQelTrackPan, pan_, pan, time);
  pan_ = pan;
}

void VNSoundTrack::setTempo(int tempo, int time) {
  sendLevel(kQelTrackSpeed, tempo_, tempo, time);
  tempo_ = tempo;
}

// ---- automation lists ----------------------------------------------------------------------------

void VNSoundTrack::autoFade(bool loop, const std::vector<int>& items) { setList(LIST_FADE, loop, items); }
void VNSoundTrack::autoPan(bool loop, const std::vector<int>& items) { setList(LIST_PAN, loop, items); }
void VNSoundTrack::autoTempo(bool loop, const std::vector<int>& items) { setList(LIST_TEMPO, loop, items); }

void VNSoundTrack::setList(ListKind kind, bool loop, const std::vector<int>& items) {
  std::vector<int> old;
  {
    std::lock_guard<std::mutex> guard(lock_);
    AutoList& list = lists_[kind];
    old.swap(list.items);  // freed here, on the main thread, after the lock
    list.items = items;
    list.count = static_cast<int>(items.size()) & ~1;
    list.next = 0;
    list.loop = loop;
  }
  nextStep(kind);
}

void VNSoundTrack::nextStep(ListKind kind) {
  int target = 0, ms = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    AutoList& list = lists_[kind];
    if (list.count == 0) return;
    if (list.next >= list.count) {
      if (!list.loop) {
        list.count = 0;
        list.next = 0;
        return;
      }
      list.next = 0;
    }
    target = list.items[list.next];
    ms = list.items[list.next + 1];
    list.next += 2;
  }
  static constexpr int kCommands[] = {kQelTrackVolume, kQelTrackPan, kQelTrackSpeed};
  if (channel_) channel_->ops->control(channel_, kCommands[kind], ms, packRamp(kFromCurrent, target));
}

// ---- the channel callback (audio thread, channel lock held) ------------------------------------------

void VNSoundTrack::onChannelEvent(QelSoundTrack*, int code, intptr_t user) {
  auto* track = reinterpret_cast<VNSoundTrack*>(user);
  switch (code) {
    case kQelTrackEnded: {
      std::lock_guard<std::mutex> guard(track->lock_);
      track->stopPending_ = true;
      for (AutoList& list : track->lists_) list.count = list.next = 0;
      break;
    }
    case kQelTrackVolumeDone:
      {
        std::lock_guard<std::mutex> guard(track->lock_);
        if (track->stopAfterFade_) {
          track->stopPending_ = true;
          track->stopAfterFade_ = false;
        }
      }
      track->nextStep(LIST_FADE);
      break;
    case kQelTrackPanDone:
      track->nextStep(LIST_PAN);
      break;
    case kQelTrackSpeedDone:
      track->nextStep(LIST_TEMPO);
      break;
    default:
      return;
  }
  // The main loop sleeps while nothing is due; a stop to make (or a list that ran out under one)
  // is work for its next tick. (playing_ belongs to the main thread, so needsTick is not asked
  // here; a wake too many costs one tick.)
  if (track->isStopPending()) qelAppWake();
}

// ---- the tick ----------------------------------------------------------------------------------------

void VNSoundTrack::releaseSkippableWaiters() {
  const bool skipSound = engine() && engine()->settings().skipSound;
  if (skipLevel_ != 2 && !skipSound) return;
  // A wait that this tick's skip or click already ended from the thread's side counts as released
  // here: the sound the script waited on goes with it.
  bool released = clickWaitEnded_;
  const std::vector<Waiting> threads = waiting_;
  for (const Waiting& w : threads) {
    // An earlier release may have taken this thread off the list (and let it go).
    if (std::none_of(waiting_.begin(), waiting_.end(), [&w](const Waiting& o) { return o.thread == w.thread; })) continue;
    auto it = w.thread->waits().find(this);
    if (it == w.thread->waits().end() || it->second.interrupt < INTERRUPT_CLICK) continue;
    KeepAlive alive(w.thread);
    w.thread->endWait(this);
    released = true;
  }
  // Only a sound that someone waited on ends with the wait: a looping rain or a voice that nobody
  // waits on plays on through clicks.
  if (released && skipLevel_ > 0) {
    std::lock_guard<std::mutex> guard(lock_);
    stopPending_ = true;
  }
}

void VNSoundTrack::update(bool skipping, bool interrupted) {
  KeepAlive alive(this);
  if (skipping && playing_ && !looping_) {
    const bool skipSound = engine() && engine()->settings().skipSound;
    if (skipLevel_ == 2 || (skipLevel_ == 1 && skipSound)) {
      std::lock_guard<std::mutex> guard(lock_);
      stopPending_ = true;
    }
  }
  if (skipping || interrupted) releaseSkippableWaiters();
  clickWaitEnded_ = false;
  bool stopNowToo = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!stopPending_) return;
    const bool active = std::any_of(std::begin(lists_), std::end(lists_), [](const AutoList& l) { return l.count > 0; });
    // Running lists are let run out (their ends come from the audio thread); a track that does not
    // play never reports an end, so it stops at once.
    if (active && playing_) {
      for (AutoList& list : lists_) list.loop = false;
    } else {
      stopNowToo = true;
    }
  }
  if (stopNowToo) stopNow();
}
