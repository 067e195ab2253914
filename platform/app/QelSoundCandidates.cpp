// The sound devices, in the order they are tried, and the choice made at module start.
//
// QEL_SOUND names a device; otherwise the first available one wins. The timed null device is
// always available, so a machine without a sound device still runs, silently.
#include "platform/app/QelBackEndChoice.h"
#include "platform/headless/QelNullSound.h"
#include "platform/log/QelLog.h"
#include "platform/sound/QelMixer.h"
#if ENGINE_SDL_AUDIO
#include "platform/sdl/QelSdlSound.h"
#endif

namespace {

const QelBackEndCandidate<const QelSoundEnv*> kSounds[] = {
#if ENGINE_SDL_AUDIO
    {"sdl", qelSdlSoundAvailable, &qelSdlSoundEnv},  // needs an audio driver
#endif
    {"null", qelNullSoundAvailable, &qelTimedNullSoundEnv},  // always available
};

}  // namespace

const QelSoundEnv* gsQelsndeenEnv = &qelTimedNullSoundEnv;

void qelSoundUseEnv(const QelSoundEnv* env) { gsQelsndeenEnv = env ? env : &qelTimedNullSoundEnv; }

int qelSoundModuleStart() {
  gsQelsndeenEnv = qelChooseBackEnd("QEL_SOUND", "sound", kSounds, &qelTimedNullSoundEnv);
  qelLogPrintf(0, "sound: %s\n", gsQelsndeenEnv->name);
  return gsQelsndeenEnv->moduleInit ? gsQelsndeenEnv->moduleInit() : 0;
}

void qelSoundModuleStop() {
  if (gsQelsndeenEnv->moduleTerm) gsQelsndeenEnv->moduleTerm();
}
