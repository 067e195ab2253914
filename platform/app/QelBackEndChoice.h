// The choice among back ends at module start, shared by the screen and the sound services: the
// back end an environment variable names when it is available, else the first available row of
// the service's table, else the service's fallback. What was asked for and not given is logged.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/log/QelLog.h"

template <class Env>
struct QelBackEndCandidate {
  const char* name;
  int (*available)();
  Env env;
};

template <class Env, size_t N>
Env qelChooseBackEnd(const char* variable, const char* service, const QelBackEndCandidate<Env> (&rows)[N],
                     Env fallback) {
  const char* wanted = std::getenv(variable);
  if (wanted && *wanted) {
    bool known = false;
    for (const QelBackEndCandidate<Env>& c : rows) {
      if (std::strcmp(c.name, wanted) != 0) continue;
      known = true;
      if (c.available()) return c.env;
      qelLogPrintf(0, "%s: %s is not available\n", service, wanted);
      break;
    }
    if (!known) qelLogPrintf(0, "%s: no back end named %s\n", service, wanted);
  }
  for (const QelBackEndCandidate<Env>& c : rows) {
    if (c.available()) return c.env;
  }
  return fallback;
}
