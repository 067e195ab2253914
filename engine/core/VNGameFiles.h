// Where the file names a game's data gives (its scripts' file methods, its save names) may lead. A
// downloaded game is not trusted with the player's other files: it reads inside its own folder
// (with its archives) or its user folder, and it writes or makes folders only there. A name that
// leaves both is refused with a log line, and the caller answers as for a missing file.
#pragma once
#include <string>

#include "platform/files/QelFile.h"

class VNEngine;

// The folder a name lies in: the game folder for a contained name (one taken relative to the game,
// see qelPathIsContained), or the user or game folder that a name beginning with it stays inside.
// Null after the log line "<what> <name>: outside the user and game folders; refused" otherwise.
// Only the text is judged here; the two helpers below also judge the files it leads to.
const std::string* vnGameFileFolder(const VNEngine* engine, const char* name, const char* what);

// The name to write the file or make the folder at (a contained name joined to the module folder),
// or false after a log line. Beyond the rule above, the folder the name lies in must be inside the
// allowed folder once symbolic links are followed, and a link at the last component must lead
// inside too, so that no link the game ships turns a write outwards. The engine's own databases
// ("user.db", "system.db", their numbered copies and SQLite's files beside them, in any letter
// case and any folder below the two) are refused by name.
bool vnGameWritePath(const VNEngine* engine, const char* name, const char* what, std::string* resolved);

// For game data that is opened by its path outside the file layer (SQLite opens a scene database,
// the media library a movie): whether the name is contained (taken relative to the game folder,
// no "..") and its file, at path, lies inside the game folder once links are followed. False after
// a log line; the caller answers as for a missing file. The engine's own databases are no game
// data, by name or through a link.
bool vnGameDataFile(const VNEngine* engine, const char* name, const std::string& path, const char* what);

// From the first call until the second, every read of the file layer, on any thread, is judged as
// vnGameRead judges it (with "file" in the log line) against this engine's folders. Engines nest:
// the one before judges again once the newer one stops.
void vnGameFilesJudgeReads(const VNEngine* engine);
void vnGameFilesStopJudging(const VNEngine* engine);

// Runs read () with this thread's opens finding only files inside the name's folder once links
// are followed (an archive there counts, a search root above it does not); false, without a call,
// for a refused name.
template <typename Read>
bool vnGameRead(const VNEngine* engine, const char* name, const char* what, Read read) {
  const std::string* folder = vnGameFileFolder(engine, name, what);
  if (!folder) return false;
  const QelFileConfinement confined(folder->c_str());
  read();
  return true;
}
