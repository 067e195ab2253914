// The application main: fixes the base folder, mounts the file sources and search roots, then runs
// the main loop around one application object until it may quit; starts the updater afterwards
// when the player asked for an update.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/app/QelApp.h"

class Adv;

int vnMain();
Adv* vnCreateEngine(const char* baseFolder);
const QelAppDescriptor* vnAppDescriptor();

// The base folder: the module folder, or its parent when there is no update folder and the parent
// holds "system.db". moduleDir ends with '/'; so does the result.
std::string vnBaseFolder(const std::string& moduleDir, bool hasUpdateFolder,
                         bool (*isFile)(const std::string& path));

// Search-root provider operations. The root text is the module folder plus the root name plus a
// trailing '/'. Resolve returns the candidate path in buf, or the name itself when it is absolute;
// a candidate that does not fit the buffer is not offered (null), never cut.
int vnSearchRootCreate(const void* provider, const char* rootName, char** outRoot);
void vnSearchRootDestroy(char* root);
const char* vnSearchRootResolve(const char* root, uintptr_t iterator, const char* name, char* buf, size_t size);

// Starts a program without a shell. hidden has no meaning here (no window show state). With wait,
// waits for it and, with logExitCode, logs its exit status. Returns nonzero on success.
int vnRunProcess(const std::vector<std::string>& argv, bool reportErrors, bool hidden, bool wait,
                 bool logExitCode);
void vnRequestUpdate();
bool vnUpdateRequested();
void vnRunUpdaterConfig(const char* baseFolder);
