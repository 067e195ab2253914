// The sound devices, in the order they are tried, and the choice made at module start.
//
// QEL_SOUND names a device; otherwise the first available one wins. The program adds the devices
// it has (SDL audio, a module of its own); the timed null device is always the last candidate and always available,
// so a machine without a sound device still runs, silently.
#include "platform/app/QelBackEndChoice.h"
#include "platform/headless/QelNullSound.h"
#include "platform/log/QelLog.h"
#include "platform/sound/QelMixer.h"

namespace {

QelBackEndTable<const QelSoundEnv*, 4> gSounds;

}  // namespace

const QelSoundEnv* gsQelsndeenEnv = &qelTimedNullSoundEnv;

int qelSoundAddBackEnd(const char* name, int (*available)(), const QelSoundEnv* env) {
  return gSounds.add(name, available, env);
}

int qelSoundAddBackEndModule(const char* name, const char* file, const char* entry) {
  return gSounds.addModule(name, file, entry);
}

void qelSoundUseEnv(const QelSoundEnv* env) { gsQelsndeenEnv = env ? env : &qelTimedNullSoundEnv; }

int qelSoundModuleStart() {
  gsQelsndeenEnv = qelChooseBackEnd<const QelSoundEnv*>(
      "QEL_SOUND", "sound", gSounds.with({"null", qelNullSoundAvailable, &qelTimedNullSoundEnv}),
      &qelTimedNullSoundEnv);
  qelLogPrintf(0, "sound: %s\n", gsQelsndeenEnv->name);
  return gsQelsndeenEnv->moduleInit ? gsQelsndeenEnv->moduleInit() : 0;
}

void qelSoundModuleStop() {
  if (gsQelsndeenEnv->moduleTerm) gsQelsndeenEnv->moduleTerm();
}
