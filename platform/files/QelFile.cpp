// The two stacks (file-system classes and search roots) and the open-by-name rule over them.
//
// Candidates are the outer loop and file systems the inner one: a native file under the first
// root beats an archive member under the second. Registration and removal take the stacks'
// lock exclusively; opens and existence tests hold it shared for their whole walk, so a remount
// never frees a node that an open on a sound worker or server thread is still looking at.
#include "platform/files/QelFile.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <shared_mutex>

#include "platform/files/QelPath.h"
#include "platform/files/files_internal.h"
#include "platform/util/QelMem.h"

struct QelFileSystemNode {
  QelFileSystemNode* next;
  const QelFileSystemClass* handler;
  void* user;
};

struct QelSearchPathNode {
  QelSearchPathNode* next;
  const QelSearchPathProvider* handler;
  void* user;
};

namespace {

std::shared_mutex gStacksLock;
QelFileSystemNode* gFileSystems = nullptr;
QelSearchPathNode* gSearchPaths = nullptr;

// The null stream: opens nothing, reads nothing; close frees the object.
int nullOpen(QelStream*, const char*, int) { return -1; }
int nullClose(QelStream* s) {
  qelMemFree(s);
  return 0;
}
uint32_t nullSize(QelStream*) { return 0; }
int64_t nullTell(QelStream*) { return 0; }
int64_t nullSeek(QelStream*, int64_t, int) { return 0; }
size_t nullRead(QelStream*, void*, size_t) { return 0; }
size_t nullWrite(QelStream*, const void*, size_t) { return 0; }
int64_t nullMtime(QelStream*) { return 0; }

const QelStreamOps kNullStreamOps = {nullOpen, nullClose, nullSize, nullTell,
                                     nullSeek, nullRead,  nullWrite, nullMtime};

int nullCreate(const QelFileSystemClass*, const void*, void** user) {
  *user = nullptr;
  return 0;
}
void nullDestroy(void*) {}
int nullExists(const char*, int, void*) { return -1; }
QelStream* nullNewStream(const QelFileSystemClass*, const QelFileSystemClass* mostDerived, void*) {
  if (!mostDerived || mostDerived->streamSize < sizeof(QelStream)) return nullptr;
  auto* s = static_cast<QelStream*>(qelMemAllocZero(mostDerived->streamSize));
  if (s) s->ops = &kNullStreamOps;
  return s;
}

// The mode text of a C-style open: 'r' reads, 'w' writes, a '+' right after either adds the
// other; every other character is ignored.
int modeFromText(const char* text) {
  int mode = 0;
  for (const char* p = text; p && *p; ++p) {
    if (*p == 'r' || *p == 'R') {
      mode |= QEL_FILE_READ;
      if (p[1] == '+') mode |= QEL_FILE_WRITE;
    } else if (*p == 'w' || *p == 'W') {
      mode |= QEL_FILE_WRITE;
      if (p[1] == '+') mode |= QEL_FILE_READ;
    }
  }
  return mode;
}

}  // namespace

const QelFileSystemClass qelNullFileSystem = {
    nullptr, sizeof(QelStream), &kNullStreamOps, nullCreate, nullDestroy, nullExists, nullNewStream};

namespace {

// Pushes {handler, user} on a stack once handler.create accepted the argument.
template <typename Node, typename Handler>
int pushNode(Node*& head, const Handler* handler, const void* argument) {
  if (!handler || !handler->create) return -1;
  void* user = nullptr;
  int r = handler->create(handler, argument, &user);
  if (r < 0) return r;
  auto* node = static_cast<Node*>(qelMemAlloc(sizeof(Node)));
  if (!node) {
    if (handler->destroy) handler->destroy(user);
    return -1;
  }
  node->handler = handler;
  node->user = user;
  std::unique_lock lock(gStacksLock);
  node->next = head;
  head = node;
  return 0;
}

// Empties a stack, destroying every instance from the newest down.
template <typename Node>
void drainNodes(Node*& head) {
  Node* list;
  {
    std::unique_lock lock(gStacksLock);
    list = head;
    head = nullptr;
  }
  while (list) {
    Node* next = list->next;
    if (list->handler->destroy) list->handler->destroy(list->user);
    qelMemFree(list);
    list = next;
  }
}

// The folder this thread's opens are confined to (see QelFileConfinement), or null.
thread_local const std::string* tConfinedTo = nullptr;

bool derivesFromNative(const QelFileSystemClass* cls) {
  for (; cls; cls = cls->parent) {
    if (cls == &qelStdioFileSystem) return true;
  }
  return false;
}

// Whether a stream that cls opened reads a native file inside the confinement folder. Every class
// derived from the native one begins its stream with the native record (qelFileSystemNewStream
// builds it first), so its FILE is the file actually read; the kernel names it after links.
bool opensInside(const QelFileSystemClass* cls, QelStream* s, const std::string& root) {
  if (root.empty() || !derivesFromNative(cls)) return false;
  FILE* file = reinterpret_cast<QelStdioStream*>(s)->file;
  if (!file) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(file));
  char target[PATH_MAX];
  const ssize_t n = readlink(link, target, sizeof target);
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return false;
  const std::string_view real(target, static_cast<size_t>(n));
  return real.size() > root.size() && real.substr(0, root.size()) == root;
}

std::shared_mutex gJudgeLock;
QelFileReadJudge gJudge = nullptr;
const void* gJudgeUser = nullptr;

// Confines a lookup of this thread as the read judge answers for the name; false when it refuses.
bool judgeRead(const char* name, std::optional<QelFileConfinement>& confined) {
  if (tConfinedTo) return true;
  std::shared_lock lock(gJudgeLock);
  if (!gJudge) return true;
  std::string folder;
  if (!gJudge(name, &folder, gJudgeUser)) return false;
  confined.emplace(folder.c_str());
  return true;
}

// Opens through one node, keeping only what a confinement allows.
QelStream* openThrough(const QelFileSystemNode* n, const char* resolved, int mode) {
  QelStream* s = qelFileSystemOpen(n->handler, resolved, mode, n->user);
  if (s && tConfinedTo && !opensInside(n->handler, s, *tConfinedTo)) {
    s->ops->close(s);
    return nullptr;
  }
  return s;
}

// Calls tryOne(resolved candidate, node) for each candidate and file system in search order,
// under the shared lock, until it answers true.
template <typename Try>
bool walkCandidates(const char* name, int mode, Try tryOne) {
  std::shared_lock lock(gStacksLock);
  // A walk asks for the same folders over and over (an archive beside each candidate's folder under
  // every mounted extension); a write may create what a later step would look up.
  std::optional<QelFileLookupBatch> batch;
  if ((mode & QEL_FILE_READWRITE) == QEL_FILE_READ) batch.emplace();
  QelPathIterator it;
  qelPathIteratorInit(&it);
  while (const char* candidate = qelPathIteratorNext(&it, name)) {
    char resolvedBuf[1024];
    const char* resolved = qelPathResolve(candidate, mode, resolvedBuf, sizeof resolvedBuf);
    if (!resolved) continue;
    for (QelFileSystemNode* n = gFileSystems; n; n = n->next) {
      if (tryOne(resolved, n)) return true;
    }
  }
  return false;
}

}  // namespace

int qelFileSystemRegister(const QelFileSystemClass* cls, const void* argument) {
  return pushNode(gFileSystems, cls, argument);
}

int qelFileAddSearchPath(const QelSearchPathProvider* provider, const void* argument) {
  return pushNode(gSearchPaths, provider, argument);
}

void qelFileSystemUnregisterAll() { drainNodes(gFileSystems); }

void qelFileRemoveSearchPaths() { drainNodes(gSearchPaths); }

void qelPathIteratorInit(QelPathIterator* it) {
  it->buffer[0] = '\0';
  it->next = gSearchPaths;
  it->index = 0;
}

const char* qelPathIteratorNext(QelPathIterator* it, const char* name) {
  if (it->index < 0) return nullptr;
  while (it->next) {
    QelSearchPathNode* node = it->next;
    const char* candidate =
        node->handler->next(node->user, it->index, name, it->buffer, sizeof it->buffer);
    ++it->index;
    it->next = node->next;
    if (candidate) return candidate;
  }
  it->index = -1;
  return name;
}

QelStream* qelFileSystemOpen(const QelFileSystemClass* cls, const char* name, int mode,
                             void* user) {
  if (!cls || !name) return nullptr;
  if (cls->exists(name, mode, user) != 0) return nullptr;
  QelStream* s = cls->newStream(cls, cls, user);
  if (!s) return nullptr;
  if (s->ops->open(s, name, mode) < 0) {
    s->ops->close(s);
    return nullptr;
  }
  return s;
}

QelStream* qelFileSystemNewStream(const QelFileSystemClass* cls,
                                  const QelFileSystemClass* mostDerived, size_t saveOffset,
                                  void* user) {
  if (!cls || !cls->parent || !cls->parent->newStream) return nullptr;
  if (!mostDerived || saveOffset + sizeof(void*) > mostDerived->streamSize) return nullptr;
  QelStream* s = cls->parent->newStream(cls->parent, mostDerived, user);
  if (!s) return nullptr;
  const QelStreamOps* parentOps = s->ops;
  qelMemCopy(reinterpret_cast<char*>(s) + saveOffset, &parentOps, sizeof parentOps);
  s->ops = cls->streamOps;
  return s;
}

QelStream* qelFileOpenMode(const char* name, int mode) {
  QelStream* stream = nullptr;
  if (!name) return nullptr;
  // A confined open could only be checked after a write had created or emptied the file.
  if (tConfinedTo && (mode & QEL_FILE_READWRITE) != QEL_FILE_READ) return nullptr;
  std::optional<QelFileConfinement> judged;
  if ((mode & QEL_FILE_READWRITE) == QEL_FILE_READ && !judgeRead(name, judged)) return nullptr;
  walkCandidates(name, mode, [&](const char* resolved, QelFileSystemNode* n) {
    stream = openThrough(n, resolved, mode);
    return stream != nullptr;
  });
  return stream;
}

QelStream* qelFileOpen(const char* name, const char* modeText) {
  return qelFileOpenMode(name, modeFromText(modeText));
}

int qelFileExists(const char* name, int mode) {
  if (!name) return 0;
  std::optional<QelFileConfinement> judged;
  if (!judgeRead(name, judged)) return 0;
  return walkCandidates(name, mode, [](const char* resolved, QelFileSystemNode* n) {
           if (!tConfinedTo) return n->handler->exists(resolved, QEL_FILE_READ, n->user) == 0;
           // Only an open tells which native file a name leads to.
           QelStream* s = openThrough(n, resolved, QEL_FILE_READ);
           if (s) s->ops->close(s);
           return s != nullptr;
         })
             ? 1
             : 0;
}

QelFileConfinement::QelFileConfinement(const char* folder) : previous_(tConfinedTo) {
  std::string native;
  if (folder && *folder && qelFileNativePath(folder, false, native)) {
    if (char* real = realpath(native.c_str(), nullptr)) {
      root_ = real;
      std::free(real);
      if (root_.back() != '/') root_ += '/';
    }
  }
  tConfinedTo = &root_;
}

QelFileConfinement::~QelFileConfinement() { tConfinedTo = previous_; }

void qelFileSetReadJudge(QelFileReadJudge judge, const void* user) {
  std::unique_lock lock(gJudgeLock);
  gJudge = judge;
  gJudgeUser = user;
}

size_t qelFileRead(void* buffer, size_t itemSize, size_t count, QelStream* stream) {
  if (!stream || itemSize == 0 || count > SIZE_MAX / itemSize) return 0;
  return stream->ops->read(stream, buffer, itemSize * count) / itemSize;
}

size_t qelFileWrite(const void* buffer, size_t itemSize, size_t count, QelStream* stream) {
  if (!stream || itemSize == 0 || count > SIZE_MAX / itemSize) return 0;
  return stream->ops->write(stream, buffer, itemSize * count) / itemSize;
}

int qelFileModuleStart() {
  qelFileSystemUnregisterAll();
  qelFileRemoveSearchPaths();
  return qelFileSystemRegister(&qelStdioFileSystem, nullptr);
}

void qelFileModuleStop() {
  qelFileSystemUnregisterAll();
  qelFileRemoveSearchPaths();
}

bool qelFileReadWhole(const char* name, std::string& out) {
  out.clear();
  QelStream* stream = qelFileOpen(name, "rb");
  if (!stream) return false;
  out.resize(stream->ops->size(stream));
  size_t got = out.empty() ? 0 : stream->ops->read(stream, out.data(), out.size());
  stream->ops->close(stream);
  if (got != out.size()) {
    out.clear();
    return false;
  }
  return true;
}
