// VNEnvironment: the scene's sounds by name and its background scripts, worked at a change with a
// caller.
#include "scenario/stage/VNEnvironment.h"

// PLACEHOLDER: every body below is a minimal stand-in that the environment's sounds and scripts
// replace.
bool VNEnvironment::getSoundInfo(const char*, int* mode, std::string*, std::string*, bool*, bool*) {
  *mode = 0;
  return false;
}
bool VNEnvironment::playSound(IScriptThread*, const char*, int, int, int, int, bool) { return false; }
void VNEnvironment::stopSound(IScriptThread*, const char*, int, bool) {}
void VNEnvironment::pauseSound(const char*) {}
void VNEnvironment::restartSound(const char*) {}
void VNEnvironment::fadeSound(const char*, int, int) {}
void VNEnvironment::panSound(const char*, int, int) {}
void VNEnvironment::tempoSound(const char*, int, int) {}
void VNEnvironment::waitSound(IScriptThread*, const char*, int, int) {}
int VNEnvironment::getSoundLength(const char*, int) { return 0; }
bool VNEnvironment::getSoundLoopFile(const char*) { return false; }
void VNEnvironment::createScript(const char*, const char*, IScriptThread*) {}
void VNEnvironment::destroyScript(const char*) {}
void VNEnvironment::waitScript(IScriptThread*, const char*, int, int) {}
void VNEnvironment::getScriptNames(std::string* out) { out->clear(); }
void VNEnvironment::workSounds(IScriptThread*) {}
void VNEnvironment::workScripts(IScriptThread*) {}
