#include "engine/app/Adv.h"

#include "platform/log/QelLog.h"

Adv::Adv(std::string baseFolder) : baseFolder_(std::move(baseFolder)) {}

Adv::~Adv() = default;

void Adv::update(uint32_t elapsedMs) { elapsedTotal_ += elapsedMs; }

bool Adv::runScript(const char* name, bool) {
  // PLACEHOLDER: no script runner exists yet, so nothing can keep the game alive; ask to quit so
  // that a run without a window ends on its own.
  qelLogPrintf(0, "script \"%s\" not started: no script runner yet\n", name);
  quit_ = true;
  return false;
}
