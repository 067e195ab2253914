// The choice among back ends at module start, shared by the screen and the sound services: the
// back end an environment variable names when it is available, else the first available row of
// the service's table, else the service's fallback. What was asked for and not given is logged.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/log/QelLog.h"

template <class Env>
struct QelBackEndCandidate {
  const char* name;
  int (*available)();
  Env env;
};

// The rows a program adds at start-up (the back ends it links), before the always-available one.
template <class Env, size_t Capacity>
struct QelBackEndTable {
  QelBackEndCandidate<Env> rows[Capacity + 1];
  size_t count = 0;

  int add(const char* name, int (*available)(), Env env) {
    if (!name || !available || !env || count >= Capacity) return -1;
    rows[count++] = {name, available, env};
    return 0;
  }
  // The added rows followed by last.
  std::span<const QelBackEndCandidate<Env>> with(const QelBackEndCandidate<Env>& last) {
    rows[count] = last;
    return {rows, count + 1};
  }
};

template <class Env>
Env qelChooseBackEnd(const char* variable, const char* service, std::span<const QelBackEndCandidate<Env>> rows,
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
