// Files by name. Every file the system reads or writes is opened through qelFileOpen, which tries
// the name under each candidate path of the search-root stack (newest root first, the name itself
// last) and, for each candidate, asks every mounted file-system class (newest first). The first
// class that has the file returns a QelStream; a stream carries its own ops table, so it outlives
// the unmounting of the class that opened it.
//
// Names are CP932 text. Both stacks are changed only at start-up, shutdown and remount; opens may
// come from any thread at the same time (they take the stacks' shared lock).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Mode bits of every open and existence test.
constexpr int QEL_FILE_READ = 0x100;
constexpr int QEL_FILE_WRITE = 0x200;
constexpr int QEL_FILE_READWRITE = 0x300;

struct QelStream;

// Slot order is fixed: callers elsewhere reach these by position.
struct QelStreamOps {
  int (*open)(QelStream* stream, const char* name, int mode);             // 0, or negative
  int (*close)(QelStream* stream);                                        // also frees the stream
  uint32_t (*size)(QelStream* stream);                                    // bytes
  int64_t (*tell)(QelStream* stream);                                     // current position
  int64_t (*seek)(QelStream* stream, int64_t offset, int whence);         // new position
  size_t (*read)(QelStream* stream, void* buffer, size_t n);              // bytes read
  size_t (*write)(QelStream* stream, const void* buffer, size_t n);       // bytes written
  int64_t (*mtime)(QelStream* stream);                                    // seconds since 1970
};

// One open file of any file system; the class's own data follows the ops word.
struct QelStream {
  const QelStreamOps* ops;
};

// One kind of file system. `user` is the mounted instance's private word.
struct QelFileSystemClass {
  const QelFileSystemClass* parent;   // the class this one derives from, or null
  size_t streamSize;                  // bytes of one stream object of this class
  const QelStreamOps* streamOps;
  int (*create)(const QelFileSystemClass* cls, const void* argument, void** user);  // negative = refused
  void (*destroy)(void* user);
  int (*exists)(const char* name, int mode, void* user);  // 0 when this instance has the file
  QelStream* (*newStream)(const QelFileSystemClass* cls, const QelFileSystemClass* mostDerived,
                          void* user);                     // not yet opened, or null
};

// One search root: yields the candidate path of a name.
struct QelSearchPathProvider {
  int (*create)(const QelSearchPathProvider* provider, const void* argument, void** user);
  void (*destroy)(void* user);
  // The candidate for name, written into buffer (or name itself), or null for none. index counts
  // the providers already asked for this name.
  const char* (*next)(void* user, int index, const char* name, char* buffer, size_t bufferSize);
};

struct QelSearchPathNode;

// Walks the candidates of one name; lives on the caller's stack.
struct QelPathIterator {
  char buffer[1024];             // the current candidate, when a provider wrote one
  QelSearchPathNode* next;       // the next provider to ask
  int index;                     // providers asked so far; -1 once the name itself was given
};

extern const QelFileSystemClass qelNullFileSystem;   // the root class: has no file
extern const QelFileSystemClass qelStdioFileSystem;  // native files

int qelFileSystemRegister(const QelFileSystemClass* cls, const void* argument);
int qelFileAddSearchPath(const QelSearchPathProvider* provider, const void* argument);
void qelFileSystemUnregisterAll();
void qelFileRemoveSearchPaths();

QelStream* qelFileOpen(const char* name, const char* modeText);  // "rb", "wb", "r+b", ...
QelStream* qelFileOpenMode(const char* name, int mode);
int qelFileExists(const char* name, int mode);                   // 1 or 0
QelStream* qelFileSystemOpen(const QelFileSystemClass* cls, const char* name, int mode, void* user);
// The newStream of a derived class: the parent's stream, its ops saved at saveOffset, the class's
// own ops installed.
QelStream* qelFileSystemNewStream(const QelFileSystemClass* cls,
                                  const QelFileSystemClass* mostDerived, size_t saveOffset,
                                  void* user);

// Whole items; 0 for itemSize 0 or a product that does not fit.
size_t qelFileRead(void* buffer, size_t itemSize, size_t count, QelStream* stream);
size_t qelFileWrite(const void* buffer, size_t itemSize, size_t count, QelStream* stream);

// The Linux path of a CP932 name, for code that hands paths to another library (SQLite): UTF-8,
// '\' turned into '/', and, when the exact path does not exist, each component matched without
// ASCII case against the folder's entries (cached per folder). With forCreate, a missing last component keeps its given case inside the resolved
// folder. False when the name cannot be resolved (the path is still set to the plain conversion).
bool qelFileNativePath(const char* name, bool forCreate, std::string& path);
// True when the CP932 name is an existing folder (found without ASCII case like any name).
bool qelFilesIsFolder(const char* name);

// Reads a whole file found through the search roots and file systems; false when it does not
// open or a read fails (out is then empty).
bool qelFileReadWhole(const char* name, std::string& out);

// While one of these lives, the opens and existence tests of its thread find only files read from
// a native file (the file itself, or the archive or indexed folder that holds it) that lies inside
// `folder` once symbolic links are followed, and open nothing for writing. The file opened is what
// is checked, so no spelling of a name (a search root above the folder, letter case, a link inside
// it that leads out) reaches anything else. A folder that does not resolve finds nothing.
class QelFileConfinement {
 public:
  explicit QelFileConfinement(const char* folder);
  ~QelFileConfinement();
  QelFileConfinement(const QelFileConfinement&) = delete;
  QelFileConfinement& operator=(const QelFileConfinement&) = delete;

 private:
  std::string root_;  // the folder's real path with a final '/', or empty
  const std::string* previous_;
};

// Asked, while set, before every open for reading and every existence test in any thread that no
// QelFileConfinement holds: true with the folder the name may be read from, and the lookup is then
// confined to that folder as a confinement would confine it; false finds nothing (the judge says
// why). A program that plays a downloaded game sets one, so that no file name the game gives, on
// any road to the file layer, reaches the player's other files. It runs on the thread that opens
// (sound streams open on threads of their own); a change of judge waits for the answers under way.
using QelFileReadJudge = bool (*)(const char* name, std::string* folder, const void* user);
void qelFileSetReadJudge(QelFileReadJudge judge, const void* user);

// While one lives, the name lookups of its thread stat each path once and take a name missing from
// its folder's settled listing (see QelNativePath.cpp) as missing without a stat of its own. A
// file made or removed meanwhile may go unseen until the batch ends, as if the lookups had all been
// made at its start; so a batch holds only lookups, never a write. Every read-only open and
// existence test is one batch over its search roots and file systems; batches nest.
class QelFileLookupBatch {
 public:
  QelFileLookupBatch();
  ~QelFileLookupBatch();
  QelFileLookupBatch(const QelFileLookupBatch&) = delete;
  QelFileLookupBatch& operator=(const QelFileLookupBatch&) = delete;
};

void qelPathIteratorInit(QelPathIterator* it);
const char* qelPathIteratorNext(QelPathIterator* it, const char* name);

// Module hooks: empty stacks with the native class registered / everything removed.
int qelFileModuleStart();
void qelFileModuleStop();
