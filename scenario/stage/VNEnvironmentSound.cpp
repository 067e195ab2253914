// VNEnvironment: the scene's sounds by name and its background scripts. A call only records a
// request in the entry of its name; the entries are worked by the next change that has a calling
// thread, so that sounds and scripts start together with the picture they belong to.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "engine/core/VNEngine.h"
#include "engine/object/IScriptThread.h"
#include "engine/script/VNLua.h"
#include "platform/util/QelCp932.h"
#include "scenario/sound/VNSoundSystem.h"
#include "scenario/sound/VNSoundTrack.h"
#include "scenario/stage/VNEnvironment.h"

namespace {

bool seeking(IScriptThread* caller) { return caller && caller->isSeeking(); }

// "ALL", in any letter case, addresses every entry; any other name the entry of exactly that name.
template <class Fn>
void forAddressed(std::map<std::string, EnvSoundEntry>& entries, const char* name, Fn fn) {
  if (!name) return;
  const std::string_view text(name);
  if (text.size() == 3 && qelCp932HasPrefixNoCase(text, "ALL")) {
    for (auto& entry : entries) fn(entry.second);
    return;
  }
  auto it = entries.find(name);
  if (it != entries.end()) fn(it->second);
}

void releaseTrack(EnvSoundEntry& entry) {
  if (entry.track) entry.track->release();
  entry.track = nullptr;
}

// The length of one file of the mode in ms, opened without being started; 0 when it does not open
// or its length is unknown.
int64_t fileLength(VNSoundTrack* track, const std::string& file) {
  if (file.empty() || !track->play(nullptr, file.c_str(), nullptr, false, 0, false)) return 0;
  return std::max(0, track->getLength());
}

}  // namespace

// ---- the look-up --------------------------------------------------------------------------------

bool VNEnvironment::getSoundInfo(const char* name, int* mode, std::string* intro, std::string* loop, bool* loops, bool* titled) {
  *mode = 0;
  intro->clear();
  loop->clear();
  *loops = false;
  *titled = false;
  if (!name || !*name) return false;
  auto it = sounds_.find(name);
  if (it != sounds_.end()) {
    *mode = it->second.mode;
    *intro = it->second.intro;
    *loop = it->second.loop;
    *loops = it->second.loops;
    *titled = it->second.titled;
    return *mode > 0;
  }
  // The prefixes never extend one another, so at most one of them begins the name.
  for (const EnvSoundBaseRow& base : soundBases_) {
    if (!qelCp932HasPrefixNoCase(name, base.prefix)) continue;
    *mode = base.mode;
    *intro = name;
    *loops = base.loops;
    return *mode > 0;
  }
  return false;
}

// ---- sound requests --------------------------------------------------------------------------

bool VNEnvironment::playSound(IScriptThread* caller, const char* name, int fadeIn, int fade, int pan, int tempo, bool once) {
  int mode = 0;
  std::string intro, loop;
  bool loops = false, titled = false;
  if (!getSoundInfo(name, &mode, &intro, &loop, &loops, &titled)) return false;

  // A mode that plays one sound at a time fades out what it plays over the new sound's fade-in.
  const VNSoundSystem* system = vnSoundSystemOf(engine());
  const int playMode = system ? system->getPlayMode(mode) : SoundMode{}.playMode;
  if (playMode == 0) {
    for (auto& [entryName, entry] : soundEntries_) {
      if (entry.mode != mode || (entry.state != EnvSoundEntry::START && entry.state != EnvSoundEntry::PLAYING)) continue;
      entry.state = EnvSoundEntry::STOP;
      entry.fadeTime = fadeIn;
      entry.wait = false;
    }
  }

  // Seeking past a scene keeps only the music that would still be playing at its end.
  const bool looping = loops && !once;
  if (!seeking(caller) || looping) {
    auto [it, made] = soundEntries_.try_emplace(name);
    EnvSoundEntry& entry = it->second;
    // A looping sound that already loops goes on and only takes the new levels. One that is
    // fading out to its stop is started again: left alone, the fade would end the sound the
    // script has just asked for.
    const VNSoundTrack* track = entry.track;
    const bool goesOn = !made && track && track->isPlaying() && !track->isStopPending() && !track->isFadingToStop() &&
                        track->isLooping() && looping;
    entry.state = goesOn ? EnvSoundEntry::PLAYING : EnvSoundEntry::START;
    entry.mode = mode;
    entry.intro = intro;
    entry.loop = loop;
    entry.fade = fade;
    entry.fadeTime = fadeIn;
    entry.pan = pan;
    entry.panTime = 0;
    entry.tempo = tempo;
    entry.tempoTime = 0;
    entry.loops = looping;
  }
  if (titled && caller) caller->markShown(1, name);
  return true;
}

void VNEnvironment::stopSound(IScriptThread* caller, const char* name, int fadeTime, bool wait) {
  if (seeking(caller)) {
    fadeTime = 0;
    wait = false;
  }
  forAddressed(soundEntries_, name, [&](EnvSoundEntry& entry) {
    entry.state = EnvSoundEntry::STOP;
    entry.fadeTime = fadeTime;
    entry.wait = wait;
  });
}

void VNEnvironment::pauseSound(const char* name) {
  forAddressed(soundEntries_, name, [](EnvSoundEntry& entry) {
    if (entry.state == EnvSoundEntry::PLAYING) entry.state = EnvSoundEntry::PAUSE;
  });
}

void VNEnvironment::restartSound(const char* name) {
  forAddressed(soundEntries_, name, [](EnvSoundEntry& entry) {
    if (entry.state == EnvSoundEntry::PAUSE) entry.state = EnvSoundEntry::RESTART;
  });
}

// The fade time is also the fade-in of an entry that has not started yet.
void VNEnvironment::fadeSound(const char* name, int level, int time) {
  forAddressed(soundEntries_, name, [&](EnvSoundEntry& entry) {
    entry.fade = level;
    entry.fadeTime = time;
  });
}

void VNEnvironment::panSound(const char* name, int pan, int time) {
  forAddressed(soundEntries_, name, [&](EnvSoundEntry& entry) {
    entry.pan = pan;
    entry.panTime = time;
  });
}

void VNEnvironment::tempoSound(const char* name, int tempo, int time) {
  forAddressed(soundEntries_, name, [&](EnvSoundEntry& entry) {
    entry.tempo = tempo;
    entry.tempoTime = time;
  });
}

void VNEnvironment::waitSound(IScriptThread* caller, const char* name, int timeout, int interrupt) {
  if (!caller || !name || caller->isSeeking()) return;
  auto it = soundEntries_.find(name);
  VNObject* thread = caller->callerThread();
  if (it != soundEntries_.end() && it->second.track && thread) it->second.track->addWaiter(thread, timeout, interrupt);
}

// An unknown length (no device, a mode switched off, a file that does not open) counts as 0, so
// the answer is never negative.
int VNEnvironment::getSoundLength(const char* name, int loops) {
  int mode = 0;
  std::string intro, loop;
  bool loopFlag = false, titled = false;
  if (!getSoundInfo(name, &mode, &intro, &loop, &loopFlag, &titled)) return 0;
  auto* track = new VNSoundTrack(engine(), mode, "");
  // The loop part counts loops times even when the intro is missing or has no length of its own.
  int64_t length = fileLength(track, intro);
  if (!loop.empty()) length += static_cast<int64_t>(std::max(0, loops)) * fileLength(track, loop);
  track->release();
  return static_cast<int>(std::min<int64_t>(length, INT_MAX));
}

bool VNEnvironment::getSoundLoopFile(const char* name) {
  int mode = 0;
  std::string intro, loop;
  bool loops = false, titled = false;
  return getSoundInfo(name, &mode, &intro, &loop, &loops, &titled) && !loop.empty();
}

// ---- script requests ---------------------------------------------------------------------------

void VNEnvironment::createScript(const char* name, const char* source, IScriptThread* caller) {
  if (!name || !*name || !source || !*source) return;
  VNScriptHost* host = engine() ? engine()->scripting() : nullptr;
  VNLua* thread = host ? host->loadScript(source, nullptr) : nullptr;
  if (!thread) return;
  if (caller) thread->pushArgs(caller, 2);
  EnvScriptEntry& entry = scriptEntries_[name];
  VNThread* old = entry.thread;
  entry.thread = thread;
  entry.state = EnvScriptEntry::START;
  if (old) {
    old->stop();
    old->release();
  }
}

void VNEnvironment::destroyScript(const char* name) {
  if (!name) return;
  auto it = scriptEntries_.find(name);
  if (it != scriptEntries_.end()) it->second.state = EnvScriptEntry::REMOVE;
}

// A script that has already ended is not waited on: nothing would ever wake the caller.
void VNEnvironment::waitScript(IScriptThread* caller, const char* name, int timeout, int interrupt) {
  if (!caller || !name || cancelIfSkipping(caller)) return;
  auto it = scriptEntries_.find(name);
  VNObject* waiter = caller->callerThread();
  if (it == scriptEntries_.end() || it->second.state != EnvScriptEntry::RUNNING || !waiter) return;
  VNThread* thread = it->second.thread;
  if (thread && !thread->isEnded()) thread->addWaiter(waiter, timeout, interrupt);
}

void VNEnvironment::getScriptNames(std::string* out) {
  out->clear();
  for (const auto& entry : scriptEntries_) {
    if (!out->empty()) *out += ",";
    *out += entry.first;
  }
}

// ---- working the entries --------------------------------------------------------------------

void VNEnvironment::workSounds(IScriptThread* caller) {
  if (!caller) return;
  for (auto it = soundEntries_.begin(); it != soundEntries_.end();) {
    EnvSoundEntry& entry = it->second;
    VNSoundTrack* track = entry.track;
    switch (entry.state) {
      case EnvSoundEntry::START: {
        releaseTrack(entry);
        track = entry.track = new VNSoundTrack(engine(), entry.mode, "");
        if (entry.fade >= 0) track->setFade(entry.fade, 0);
        if (entry.pan >= 0) track->setPan(entry.pan, 0);
        if (entry.tempo >= 0) track->setTempo(entry.tempo, 0);
        entry.fade = entry.pan = entry.tempo = -1;
        const char* loop = entry.loop.empty() ? nullptr : entry.loop.c_str();
        if (!track->play(caller, entry.intro.c_str(), loop, entry.loops, entry.fadeTime, true)) {
          caller->printMessage("サウンド %s(%s:%s) が再生できません。 %s", it->first.c_str(), entry.intro.c_str(),
                               entry.loop.c_str(), track->playFailure().c_str());
        }
        entry.state = EnvSoundEntry::PLAYING;
        break;
      }
      case EnvSoundEntry::PLAYING:
        if (!track) break;
        if (entry.fade >= 0) track->setFade(entry.fade, entry.fadeTime);
        if (entry.pan >= 0) track->setPan(entry.pan, entry.panTime);
        if (entry.tempo >= 0) track->setTempo(entry.tempo, entry.tempoTime);
        entry.fade = entry.pan = entry.tempo = -1;
        break;
      case EnvSoundEntry::PAUSE:
        if (track) track->pause();
        break;
      case EnvSoundEntry::RESTART:
        if (track) track->restart();
        entry.state = EnvSoundEntry::PLAYING;
        break;
      case EnvSoundEntry::STOP:
        entry.state = EnvSoundEntry::STOPPING;
        if (track) {
          track->stop(entry.fadeTime);
          VNObject* thread = caller->callerThread();
          if (entry.wait && entry.fadeTime != 0 && thread) track->addWaiter(thread, -1, INTERRUPT_CLICK);
        }
        break;
      default:
        break;
    }
    // A stopping entry goes once its track has stopped or is about to; a fade-out is let run.
    if (entry.state == EnvSoundEntry::STOPPING && (!track || !track->isPlaying() || track->isStopPending())) {
      releaseTrack(entry);
      it = soundEntries_.erase(it);
    } else {
      ++it;
    }
  }
}

void VNEnvironment::workScripts(IScriptThread* caller) {
  if (!caller) return;
  for (auto it = scriptEntries_.begin(); it != scriptEntries_.end();) {
    EnvScriptEntry& entry = it->second;
    if (entry.state == EnvScriptEntry::REMOVE) {
      VNThread* thread = entry.thread;
      it = scriptEntries_.erase(it);
      if (thread) {
        thread->stop();
        thread->release();
      }
      continue;
    }
    if (entry.state == EnvScriptEntry::START) {
      entry.state = EnvScriptEntry::RUNNING;
      if (entry.thread) entry.thread->start();
    }
    ++it;
  }
}

void VNEnvironment::dropSoundsAndScripts() {
  auto sounds = std::move(soundEntries_);
  soundEntries_.clear();
  for (auto& entry : sounds) releaseTrack(entry.second);
  auto scripts = std::move(scriptEntries_);
  scriptEntries_.clear();
  for (auto& entry : scripts) {
    if (!entry.second.thread) continue;
    entry.second.thread->stop();
    entry.second.thread->release();
  }
}
