// The application main: fixes the base folder, mounts the file sources and search roots, then runs
// the main loop around one application object until it may quit; starts the updater afterwards
// when the player asked for an update.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/app/QelApp.h"
#include "platform/files/QelFile.h"

class Adv;
class VNEngine;
class VNThread;

// The single-instance name the program's lock is named after, and its first part: the name,
// then the game's company and product (VNGameNames.h).
constexpr const char* kVnInstanceName = "FERO KOVA QEL/vnengine";

// Returns 0, or 1 when the game cannot run (no system.db, a start script that does not load or
// that fails with nothing else running), after saying why.
int vnMain();
// A start that cannot go on says why: to the log, which reaches stderr, and in a message box.
void vnReportStartFailure(const std::string& why);
// The single-instance name of the game in the module folder (the descriptor's gameInstanceName):
// kVnInstanceName + "/" + company + "/" + product, native text.
std::string vnGameInstanceName();
// The main loop around one engine until it may end: tick with the clock's elapsed time, gather
// and dispatch the window's messages, then sleep until the engine's next due time or the next
// message, whichever comes first. A giveUp that answers true after a tick ends the loop there.
void vnRunEngineLoop(VNEngine* engine, const std::function<bool()>& giveUp = nullptr);
// What the start script start ended with when it failed with a run-time error and no other
// thread or pop-up window runs and no end was asked for, so the game has nothing left to do;
// empty otherwise.
std::string vnStartScriptFailure(VNEngine* engine, VNThread* start);
// How long the loop sleeps after a pass whose tick was sinceTick ms ago, for the engine's due time
// due (msUntilDue): until then, but at least 1 ms, so that something due at every pass still
// leaves the loop sleeping as it always did; -1 (until the next message) when nothing is due.
int vnLoopWaitMs(int due, uint32_t sinceTick);
Adv* vnCreateEngine(const char* baseFolder);
const QelAppDescriptor* vnAppDescriptor();

// The base folder: the module folder, or its parent when there is no update folder and the parent
// holds "system.db". moduleDir ends with '/'; so does the result.
std::string vnBaseFolder(const std::string& moduleDir, bool hasUpdateFolder,
                         bool (*isFile)(const std::string& path));

// Search-root provider operations. The root text (the provider's user word) is the module folder
// plus the root name plus a trailing '/'. Resolve returns the candidate path in buf, or the name
// itself when it is absolute; a candidate that does not fit the buffer is not offered (null),
// never cut.
int vnSearchRootCreate(const QelSearchPathProvider* provider, const void* rootName, void** outRoot);
void vnSearchRootDestroy(void* root);
const char* vnSearchRootResolve(void* root, int index, const char* name, char* buf, size_t size);
extern const QelSearchPathProvider vnSearchRoots;

// Whether the module folder holds a folder named "update" in any letter case.
bool vnHasUpdateFolder();
// The start-up's file set-up: finds the base folder, mounts the archives and adds the search roots
// (with an update folder: "update", then the module folder; without: the module folder, then its
// parent). Returns the base folder.
std::string vnPrepareSources();
// Mounts the file sources in one of the read orders 40050 to 40053; the application uses 40052
// (archives only, "ax20" searched first and "axr" last, before native files).
void vnMountSources(int readOrder);

// Starts a program without a shell. hidden has no meaning here (no window show state). With wait,
// waits for it and, with logExitCode, logs its exit status. Returns nonzero on success.
int vnRunProcess(const std::vector<std::string>& argv, bool reportErrors, bool hidden, bool wait,
                 bool logExitCode);
void vnRequestUpdate();
bool vnUpdateRequested();
void vnRunUpdaterConfig(const char* baseFolder);
