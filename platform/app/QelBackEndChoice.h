// The choice among back ends at module start, shared by the screen and the sound services: the
// back end an environment variable names when it is available, else the first available row of
// the service's table, else the service's fallback. What was asked for and not given is logged.
//
// A row is either a back end linked into the program (its availability test and its env) or one
// in a module of its own (the module file and its entry, which answers the env when the back end
// can run and null when it cannot). A module row's module is opened only when the row is tried,
// so a run that chooses another back end by name never maps the module's libraries.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>

#include "platform/app/QelBackEndModule.h"
#include "platform/log/QelLog.h"

template <class Env>
struct QelBackEndCandidate {
  const char* name;
  int (*available)();
  Env env;
  const char* moduleFile = nullptr;   // a module row: the file beside the executable
  const char* moduleEntry = nullptr;  // its entry, Env (*)(); null when the back end cannot run

  // The env when the back end can run, else null.
  Env tryEnv() const {
    if (!moduleFile) return available() ? env : nullptr;
    // Shared: modules opened later (the web view) call into the window's module.
    auto entry = reinterpret_cast<Env (*)()>(qelBackEndModuleSymbol(moduleFile, moduleEntry, true));
    return entry ? entry() : nullptr;
  }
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
  // A back end in module file, whose entry answers its env (or null when it cannot run).
  int addModule(const char* name, const char* file, const char* entry) {
    if (!name || !file || !entry || count >= Capacity) return -1;
    rows[count++] = {name, nullptr, nullptr, file, entry};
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
      if (Env env = c.tryEnv()) return env;
      qelLogPrintf(0, "%s: %s is not available\n", service, wanted);
      break;
    }
    if (!known) qelLogPrintf(0, "%s: no back end named %s\n", service, wanted);
  }
  for (const QelBackEndCandidate<Env>& c : rows) {
    if (Env env = c.tryEnv()) return env;
  }
  return fallback;
}
