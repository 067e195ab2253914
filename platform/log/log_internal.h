// Shared between the log and its console; nothing outside platform/log includes this.
#pragma once
#include <mutex>

struct QelLogConsole;

// The one lock of the log: slots, sinks, the console model and its view are used under it.
// Recursive, because a view that fails may itself log.
std::recursive_mutex& qelLogLock();

// Remembers the console a console sink wrote to last (null to forget it).
void qelLogConsoleSetCurrent(QelLogConsole* console);
