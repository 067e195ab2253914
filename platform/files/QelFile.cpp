// The two stacks (file-system classes and search roots) and the open-by-name rule over them.
//
// Candidates are the outer loop and file systems the inner one: a native file under the first
// root beats an archive member under the second. Registration and removal take the stacks'
// lock exclusively; opens and existence tests hold it shared for their whole walk, so a remount
// never frees a node that an open on a sound worker or server thread is still looking at.
#include "platform/files/QelFile.h"

#include <mutex>
#include <shared_mutex>

#include "platform/files/QelPath.h"
#include "platform/util/QelMem.h"

struct QelFileSystemNode {
  QelFileSystemNode* next;
  const QelFileSystemClass* cls;
  void* user;
};

struct QelSearchPathNode {
  QelSearchPathNode* next;
  const QelSearchPathProvider* provider;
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

int qelFileSystemRegister(const QelFileSystemClass* cls, const void* argument) {
  if (!cls || !cls->create) return -1;
  void* user = nullptr;
  int r = cls->create(cls, argument, &user);
  if (r < 0) return r;
  auto* node = static_cast<QelFileSystemNode*>(qelMemAlloc(sizeof(QelFileSystemNode)));
  if (!node) {
    if (cls->destroy) cls->destroy(user);
    return -1;
  }
  node->cls = cls;
  node->user = user;
  std::unique_lock lock(gStacksLock);
  node->next = gFileSystems;
  gFileSystems = node;
  return 0;
}

int qelFileAddSearchPath(const QelSearchPathProvider* provider, const void* argument) {
  if (!provider || !provider->create) return -1;
  void* user = nullptr;
  int r = provider->create(provider, argument, &user);
  if (r < 0) return r;
  auto* node = static_cast<QelSearchPathNode*>(qelMemAlloc(sizeof(QelSearchPathNode)));
  if (!node) {
    if (provider->destroy) provider->destroy(user);
    return -1;
  }
  node->provider = provider;
  node->user = user;
  std::unique_lock lock(gStacksLock);
  node->next = gSearchPaths;
  gSearchPaths = node;
  return 0;
}

void qelFileSystemUnregisterAll() {
  QelFileSystemNode* list;
  {
    std::unique_lock lock(gStacksLock);
    list = gFileSystems;
    gFileSystems = nullptr;
  }
  while (list) {
    QelFileSystemNode* next = list->next;
    if (list->cls->destroy) list->cls->destroy(list->user);
    qelMemFree(list);
    list = next;
  }
}

void qelFileRemoveSearchPaths() {
  QelSearchPathNode* list;
  {
    std::unique_lock lock(gStacksLock);
    list = gSearchPaths;
    gSearchPaths = nullptr;
  }
  while (list) {
    QelSearchPathNode* next = list->next;
    if (list->provider->destroy) list->provider->destroy(list->user);
    qelMemFree(list);
    list = next;
  }
}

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
        node->provider->next(node->user, it->index, name, it->buffer, sizeof it->buffer);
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
  if (!name) return nullptr;
  std::shared_lock lock(gStacksLock);
  QelPathIterator it;
  qelPathIteratorInit(&it);
  while (const char* candidate = qelPathIteratorNext(&it, name)) {
    char resolvedBuf[1024];
    const char* resolved = qelPathResolve(candidate, mode, resolvedBuf, sizeof resolvedBuf);
    if (!resolved) continue;
    for (QelFileSystemNode* n = gFileSystems; n; n = n->next) {
      if (QelStream* s = qelFileSystemOpen(n->cls, resolved, mode, n->user)) return s;
    }
  }
  return nullptr;
}

QelStream* qelFileOpen(const char* name, const char* modeText) {
  return qelFileOpenMode(name, modeFromText(modeText));
}

int qelFileExists(const char* name, int mode) {
  if (!name) return 0;
  std::shared_lock lock(gStacksLock);
  QelPathIterator it;
  qelPathIteratorInit(&it);
  while (const char* candidate = qelPathIteratorNext(&it, name)) {
    char resolvedBuf[1024];
    const char* resolved = qelPathResolve(candidate, mode, resolvedBuf, sizeof resolvedBuf);
    if (!resolved) continue;
    for (QelFileSystemNode* n = gFileSystems; n; n = n->next) {
      if (n->cls->exists(resolved, QEL_FILE_READ, n->user) == 0) return 1;
    }
  }
  return 0;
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
