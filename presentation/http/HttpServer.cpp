#include "presentation/http/HttpServer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/app/QelApp.h"
#include "platform/blit/QelBlit.h"
#include "platform/codec/QelPng.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/image/ImageSource.h"

#if ENGINE_HTTP
#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// One open connection. The watchdog and a newcomer end it through a duplicate of its socket:
// shutdown reaches the connection itself, and the number stays ours until the library has
// closed the connection, so it can never name a later one.
struct HttpServer::Slot {
  enum class Phase {
    Waiting,  // for a request that has not arrived whole
    Working,  // on a request: its reply is being made (a picture may wait for the main thread)
    Sending,  // its reply
  };
  int fd;                                       // the duplicate, owned
  Phase phase;
  std::chrono::steady_clock::time_point since;  // when it began waiting, or the reply's last progress
  bool cut;                                     // shut down, the library is closing it
};

namespace {

std::atomic<int> gStallMs{HttpServer::kStallMs};

// The folder every open of a request is confined to: the game's own.
std::string gameFolder() {
  char dir[QEL_MODULE_DIR_SIZE];
  return qelPathGetModuleDir(dir, sizeof dir) ? dir : "";
}

// The engine's own web files: the folder "web" beside the executable.
std::string engineWebFolder() { return qelPathExecutableDir() + "web/"; }

// The whole file an image name is decoded from, or empty; the caller confines the open.
std::string imageFileBytes(const std::string& name) {
  std::string bytes;
  QelStream* s = vnOpenImageFile(name.c_str());
  if (!s) return bytes;
  bytes.resize(s->ops->size(s));
  if (!bytes.empty() && s->ops->read(s, bytes.data(), bytes.size()) != bytes.size()) bytes.clear();
  s->ops->close(s);
  return bytes;
}

bool samePixels(const QelPixmap* a, const QelPixmap* b) {
  if (!a || !b) return false;
  int aw = 0, ah = 0, bw = 0, bh = 0;
  a->ops->getSize(const_cast<QelPixmap*>(a), &aw, &ah);
  b->ops->getSize(const_cast<QelPixmap*>(b), &bw, &bh);
  if (aw != bw || ah != bh) return false;
  for (int y = 0; y < ah; ++y) {
    if (std::memcmp(qelPixmapAt(a, 0, y), qelPixmapAt(b, 0, y), static_cast<size_t>(aw) * 4) != 0) return false;
  }
  return true;
}

}  // namespace

struct HttpServer::PictureJob {
  HttpRoute route;
  std::string name;
  QelPixmap* picture = nullptr;  // the copy, owned by the asking thread once done
  std::string source;            // an image's file bytes, when it was decoded from them
  unsigned long long frames = 0; // the window picture's frame count when it was copied
  bool taken = false;            // the main thread is making it
  bool done = false;
};

HttpServer::HttpServer(VNEngine* engine, QelPixmap* surface) : engine_(engine), surface_(surface) {}

void HttpServer::setStallWindow(int ms) { gStallMs.store(ms > 0 ? ms : kStallMs, std::memory_order_relaxed); }

int HttpServer::stallWindow() { return gStallMs.load(std::memory_order_relaxed); }

size_t HttpServer::openConnections() {
  std::lock_guard g(slotsLock_);
  return static_cast<size_t>(std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.cut; }));
}

HttpServer::~HttpServer() {
  stop();
  qelPixmapDestroy(encodedSurface_);
}

QelPixmap* HttpServer::fetchPicture(PictureJob& job) {
  std::unique_lock l(lock_);
  if (stopping_) return nullptr;
  pending_.push_back(&job);
  l.unlock();
  qelAppWake();
  l.lock();
  if (!answered_.wait_for(l, std::chrono::milliseconds(kMainThreadWaitMs), [&] { return job.done; })) {
    // A main thread that is busy elsewhere (a modal dialog, a long script step) makes the page
    // wait at most this long. A job it has begun is on this stack, so it is waited for.
    if (!job.taken) {
      std::erase(pending_, &job);
      return nullptr;
    }
    answered_.wait(l, [&] { return job.done; });
  }
  return job.picture;
}

void HttpServer::runMainThreadWork() {
  // Only the jobs already waiting: requests that keep coming cannot hold the tick.
  size_t count;
  {
    std::lock_guard g(lock_);
    count = pending_.size();
  }
  for (; count > 0; --count) {
    PictureJob* job;
    {
      std::lock_guard g(lock_);
      if (pending_.empty()) return;
      job = pending_.front();
      pending_.pop_front();
      job->taken = true;
    }
    QelPixmap* picture = copyPicture(*job);
    std::lock_guard g(lock_);
    job->picture = picture;
    job->done = true;
    answered_.notify_all();
  }
}

// A private copy in 0x00RRGGBB words, so the encoding can run off the main thread while the main
// thread draws on.
QelPixmap* HttpServer::copyPicture(PictureJob& job) {
  QelPixmap* source = nullptr;
  ImageSource* image = nullptr;
  if (job.route == HttpRoute::Background) {
    source = surface_;
    job.frames = surfaceFrames_.load(std::memory_order_acquire);
  } else {
    const QelFileConfinement confined(gameFolder().c_str());
    // The lookup takes a file before the image table: the file's bytes, the same before and
    // after, are what the picture was decoded from.
    const std::string before = vnGetImageFileSize(job.name.c_str(), nullptr, nullptr) ? imageFileBytes(job.name) : "";
    image = vnLoadImageSource(engine_, job.name.c_str(), false);
    if (!before.empty() && imageFileBytes(job.name) == before) job.source = before;
    // A name that resolves to an animation has no single picture.
    if (image && image->image()) source = image->image()->colour;
  }
  QelPixmap* copy = nullptr;
  if (source) {
    int width = 0, height = 0;
    source->ops->getSize(source, &width, &height);
    copy = qelPixmapCreate(width, height, QEL_FORMAT_XRGB32);
    if (copy) qelPixmapBlit(copy, 0, 0, source, 0, 0, width, height);
  }
  delete image;
  return copy;
}

#if ENGINE_HTTP

namespace {

// A PNG encoding held whole: it grows to twice the size needed, at least 100 KiB at a time, and a
// failure to grow frees it and fails the encoding.
struct MemoryBody {
  uint8_t* data = nullptr;
  size_t capacity = 0;
  size_t length = 0;
};

int appendToBody(void* user, const void* bytes, size_t n) {
  auto* body = static_cast<MemoryBody*>(user);
  if (!body->data) return -1;
  const size_t needed = body->length + n;
  if (needed > body->capacity) {
    size_t grown = needed * 2;
    if (grown < 102400) grown = 102400;
    void* more = std::realloc(body->data, grown);
    if (!more) {
      std::free(body->data);
      body->data = nullptr;
      return -1;
    }
    body->data = static_cast<uint8_t*>(more);
    body->capacity = grown;
  }
  std::memcpy(body->data + body->length, bytes, n);
  body->length = needed;
  return 0;
}

// The picture as PNG (compression level 0, colour only), or an empty body on failure.
MemoryBody encodePng(QelPixmap* picture) {
  MemoryBody body;
  body.data = static_cast<uint8_t*>(std::malloc(102400));
  if (!body.data) return {};
  body.capacity = 102400;
  if (qelPngWriteCallback(appendToBody, nullptr, &body, 0, picture) < 0) {
    std::free(body.data);
    return {};
  }
  return body;
}

// A reply's body, a file or a picture's PNG, handed over in chunks of at most 4096 bytes. The
// library asks for the next chunk only once it has sent the ones before, so every chunk asked for
// is progress of the reply. A file read that comes up short ends the reply with an error, so the
// library closes the connection instead of leaving the peer waiting for bytes the Content-Length
// promised.
struct Body {
  HttpServer* server;
  MHD_Connection* connection;
  uint64_t size;
  QelStream* stream;  // a file's, or null
  HttpServer::Png png;  // a picture's bytes, when no stream
  uint64_t offset = 0;  // the stream's position
};

ssize_t readBody(void* cls, uint64_t pos, char* buffer, size_t max) {
  auto* body = static_cast<Body*>(cls);
  if (pos >= body->size) return MHD_CONTENT_READER_END_OF_STREAM;
  body->server->sending(body->connection);
  size_t want = max < 4096 ? max : 4096;
  if (want > body->size - pos) want = static_cast<size_t>(body->size - pos);
  if (!body->stream) {
    std::memcpy(buffer, body->png->data() + pos, want);
    return static_cast<ssize_t>(want);
  }
  if (pos != body->offset) {
    if (body->stream->ops->seek(body->stream, static_cast<int64_t>(pos), SEEK_SET) != static_cast<int64_t>(pos)) {
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    body->offset = pos;
  }
  const size_t got = body->stream->ops->read(body->stream, buffer, want);
  if (got == 0) return MHD_CONTENT_READER_END_WITH_ERROR;
  body->offset += got;
  return static_cast<ssize_t>(got);
}

void freeBody(void* cls) {
  auto* body = static_cast<Body*>(cls);
  if (body->stream) body->stream->ops->close(body->stream);
  delete body;
}

// One request as it came: the path exactly as the request line gave it.
struct Request {
  std::string uri;
  bool headInOtherCase = false;  // HEAD spelled in another letter case than "HEAD"
  bool started = false;   // the library's first call for the request came
  bool answered = false;
};

ssize_t endAtOnce(void*, uint64_t, char*, size_t) { return MHD_CONTENT_READER_END_OF_STREAM; }

// The reply of a 200 with its body, or for HEAD the same head without it. The library leaves the
// body out only for a method spelled "HEAD" exactly. For HEAD in another case the reply states
// the resource's length itself and has no body; the library can send that only as a reply of
// unknown length, which ends the connection. Takes over body.
MHD_Response* okResponse(const Request& request, Body* body) {
  if (request.headInOtherCase) {
    const std::string length = std::to_string(body->size);
    freeBody(body);
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 64, endAtOnce, nullptr, nullptr);
    if (!response) return nullptr;
    const auto flags =
        static_cast<MHD_ResponseFlags>(MHD_RF_INSANITY_HEADER_CONTENT_LENGTH | MHD_RF_HTTP_1_0_COMPATIBLE_STRICT);
    if (MHD_set_response_options(response, flags, MHD_RO_END) != MHD_YES ||
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_LENGTH, length.c_str()) != MHD_YES) {
      MHD_destroy_response(response);
      return nullptr;
    }
    return response;
  }
  MHD_Response* response = MHD_create_response_from_callback(body->size, 4096, readBody, body, freeBody);
  if (!response) freeBody(body);
  return response;
}

void* rememberUri(void*, const char* uri, MHD_Connection*) { return new (std::nothrow) Request{uri ? uri : ""}; }

void forgetRequest(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
  delete static_cast<Request*>(*context);
  *context = nullptr;
  static_cast<HttpServer*>(cls)->answered(connection);
}

MHD_Result admitConnection(void* cls, const sockaddr*, socklen_t) {
  return static_cast<HttpServer*>(cls)->admit() ? MHD_YES : MHD_NO;
}

void noteConnection(void* cls, MHD_Connection* connection, void** context, MHD_ConnectionNotificationCode code) {
  auto* server = static_cast<HttpServer*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    server->opened(connection, context);
  } else {
    server->closed(*context);
    *context = nullptr;
  }
}

MHD_Result queueText(MHD_Connection* connection, unsigned status, const char* text) {
  MHD_Response* response =
      MHD_create_response_from_buffer(std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
  if (!response) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", "text/plain");
  MHD_add_response_header(response, "Connection", "close");
  const MHD_Result result = MHD_queue_response(connection, status, response);
  MHD_destroy_response(response);
  return result;
}

MHD_Result queueNotFound(MHD_Connection* connection) { return queueText(connection, 404, "Not Found"); }

MHD_Result queueOk(MHD_Connection* connection, MHD_Response* response, const char* contentType) {
  if (!response) return queueNotFound(connection);
  if (contentType) MHD_add_response_header(response, "Content-Type", contentType);
  const MHD_Result result = MHD_queue_response(connection, 200, response);
  MHD_destroy_response(response);
  return result;
}

MHD_Result answerPicture(HttpServer* server, MHD_Connection* connection, const Request& request,
                         const HttpTarget& target) {
  HttpServer::Png png = server->picturePng(target.route, target.name);
  if (!png) return queueNotFound(connection);
  // The reply holds its own reference: the bytes stay while the library sends them.
  auto* body = new (std::nothrow) Body{server, connection, png->size(), nullptr, png};
  if (!body) return queueNotFound(connection);
  return queueOk(connection, okResponse(request, body), "image/png");
}

// A file of folder (the game's, or the engine's web folder), whose opens are confined to it.
MHD_Result answerFile(HttpServer* server, MHD_Connection* connection, const Request& request,
                      const std::string& folder, const std::string& name, const std::string& path) {
  QelStream* stream;
  {
    const QelFileConfinement confined(folder.c_str());
    stream = qelFileOpen(path.c_str(), "rb");
  }
  if (!stream) return queueNotFound(connection);
  auto* body = new (std::nothrow) Body{server, connection, stream->ops->size(stream), stream, nullptr};
  if (!body) {
    stream->ops->close(stream);
    return queueNotFound(connection);
  }
  return queueOk(connection, okResponse(request, body), httpContentType(name));
}

// Whether a request announces a body: a Transfer-Encoding, or a Content-Length other than 0.
bool announcesBody(MHD_Connection* connection) {
  if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING)) return true;
  const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
  return length && (!*length || std::strspn(length, "0") != std::strlen(length));
}

MHD_Result route(HttpServer* server, MHD_Connection* connection, const Request& request) {
  const HttpTarget target = httpResolvePath(request.uri);
  switch (target.route) {
    case HttpRoute::Background:
    case HttpRoute::Image: return answerPicture(server, connection, request, target);
    case HttpRoute::File: return answerFile(server, connection, request, gameFolder(), target.name, target.name);
    case HttpRoute::Engine: {
      const std::string folder = engineWebFolder();
      return answerFile(server, connection, request, folder, target.name, folder + target.name);
    }
    case HttpRoute::Refused: break;
  }
  return queueNotFound(connection);
}

MHD_Result answer(void* cls, MHD_Connection* connection, const char*, const char* method, const char*, const char*,
                  size_t* uploadSize, void** context) {
  auto* server = static_cast<HttpServer*>(cls);
  auto* request = static_cast<Request*>(*context);
  if (!request) return MHD_NO;
  if (!request->started) {
    request->started = true;
    server->arrived(connection);
    // Refusals close the connection, so they go at once, before any body is read.
    MHD_Result refused = MHD_YES;
    const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    const HttpMethod kind = httpMethodOf(method);
    request->headInOtherCase = kind == HttpMethod::Head && std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0;
    if (!httpHostAllowed(host, server->port())) {
      refused = queueNotFound(connection);
    } else if (kind == HttpMethod::Other) {
      refused = queueText(connection, 405, "Method Not Allowed");
    } else if (announcesBody(connection)) {
      // Nothing here takes a body, and one that trickles in would hold the place for as long as
      // its peer likes.
      refused = queueText(connection, 400, "Bad Request");
    } else {
      // A reply queued now, before the library has the whole request, would make it close the
      // connection: GET and HEAD are answered in the last call, so 200 replies keep it open.
      return MHD_YES;
    }
    request->answered = true;
    server->sending(connection);
    return refused;
  }
  if (*uploadSize != 0) {
    *uploadSize = 0;  // no body is announced, so none comes; whatever does means nothing here
    return MHD_YES;
  }
  if (request->answered) return MHD_YES;
  request->answered = true;
  const MHD_Result result = route(server, connection, *request);
  server->sending(connection);
  return result;
}

void reportSystemError(const char* what) { std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno)); }

}  // namespace

bool HttpServer::built() { return true; }

HttpServer::Png HttpServer::picturePng(HttpRoute route, const std::string& name) {
  if (route == HttpRoute::Image) {
    std::string bytes;
    {
      const QelFileConfinement confined(gameFolder().c_str());
      bytes = imageFileBytes(name);
    }
    std::lock_guard g(cacheLock_);
    auto it = images_.find(name);
    if (it != images_.end() && !bytes.empty() && it->second.source == bytes) return it->second.png;
  }
  if (route == HttpRoute::Background) {
    std::lock_guard g(cacheLock_);
    if (backgroundPng_ && encodedFrames_ == surfaceFrames_.load(std::memory_order_acquire)) return backgroundPng_;
  }
  PictureJob job;
  job.route = route;
  job.name = name;
  QelPixmap* picture = fetchPicture(job);
  if (!picture) return nullptr;
  if (route == HttpRoute::Background) {
    std::lock_guard g(cacheLock_);
    if (backgroundPng_ && samePixels(picture, encodedSurface_)) {
      qelPixmapDestroy(picture);
      encodedFrames_ = std::max(encodedFrames_, job.frames);
      return backgroundPng_;
    }
  }
  MemoryBody body = encodePng(picture);
  if (!body.data) {
    qelPixmapDestroy(picture);
    return nullptr;
  }
  Png png = std::make_shared<const std::string>(reinterpret_cast<const char*>(body.data), body.length);
  std::free(body.data);
  std::lock_guard g(cacheLock_);
  if (route == HttpRoute::Background) {
    // A request that copied an older frame does not replace a newer encoding.
    if (backgroundPng_ && job.frames < encodedFrames_) {
      qelPixmapDestroy(picture);
      return png;
    }
    qelPixmapDestroy(encodedSurface_);
    encodedSurface_ = picture;
    encodedFrames_ = job.frames;
    backgroundPng_ = png;
    return png;
  }
  qelPixmapDestroy(picture);
  if (!job.source.empty()) {
    // A game names few images; a peer that asks for many only makes the cache start over.
    if (images_.size() >= kCachedImages && !images_.count(name)) images_.clear();
    images_[name] = EncodedImage{std::move(job.source), png};
  }
  return png;
}

HttpServer::Started HttpServer::start() {
  if (daemon_) return Started::Listening;
  {
    std::lock_guard g(lock_);
    stopping_ = false;
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    reportSystemError("socket");
    return Started::Failed;
  }
  const int on = 1;
  setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  int port = kFirstPort;
  for (; port <= 65535; ++port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // The loopback interface only: nothing on the network reaches the game's files.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
  }
  if (port > 65535) {
    std::fprintf(stderr, "Unable to bind to socket at port: %d\n", 65535);
    close(listener);
    return Started::Failed;
  }
  if (listen(listener, 10) < 0) {
    // The error text only: the player is not told, and the engine runs on without pages. Nothing
    // listens, so no port is reported.
    reportSystemError("listen()");
    close(listener);
    return Started::NotListening;
  }
  // The port is known before the first request: the Host check compares with it.
  port_ = port;
  {
    std::lock_guard g(slotsLock_);
    watching_ = true;
  }
  watchdog_ = std::thread([this] { watch(); });
  // The library's own cap is a ceiling above ours: a connection that was cut takes a moment to
  // close, and its newcomer must not be refused meanwhile.
  daemon_ = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC |
          MHD_USE_ERROR_LOG,
      0, admitConnection, this, answer, this, MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_CONNECTION_LIMIT,
      2 * kMaxConnections, MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, MHD_OPTION_URI_LOG_CALLBACK,
      rememberUri, nullptr, MHD_OPTION_NOTIFY_COMPLETED, forgetRequest, this, MHD_OPTION_NOTIFY_CONNECTION,
      noteConnection, this, MHD_OPTION_END);
  if (!daemon_) {
    std::fprintf(stderr, "the HTTP library did not start on port %d\n", port);
    close(listener);
    stop();
    return Started::Failed;
  }
  std::fprintf(stderr, "listening at port: %d\n", port);
  return Started::Listening;
}

bool HttpServer::admit() {
  std::lock_guard g(slotsLock_);
  size_t live = 0;
  Slot* longest = nullptr;
  Slot* stalled = nullptr;
  const auto stalledSince = std::chrono::steady_clock::now() - std::chrono::milliseconds(stallWindow() / 2);
  for (Slot& slot : slots_) {
    if (slot.cut) continue;
    ++live;
    if (slot.phase == Slot::Phase::Waiting && (!longest || slot.since < longest->since)) longest = &slot;
    if (slot.phase == Slot::Phase::Sending && slot.since <= stalledSince && (!stalled || slot.since < stalled->since)) {
      stalled = &slot;
    }
  }
  if (live < kMaxConnections) return true;
  // Every place is taken: one that is still waiting for its request gives way, else a reply its
  // peer has stopped reading. Places busy with requests or with replies that move are never
  // taken, so a full house of real work still refuses.
  Slot* victim = longest ? longest : stalled;
  if (!victim) return false;
  cut(*victim);
  return true;
}

void HttpServer::opened(MHD_Connection* connection, void** context) {
  *context = nullptr;
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  const int fd = info ? fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 0) : -1;
  std::lock_guard g(slotsLock_);
  if (fd < 0) {
    // Without a duplicate it cannot be cut; it still ends at the library's idle timeout.
    return;
  }
  slots_.push_back(Slot{fd, Slot::Phase::Waiting, std::chrono::steady_clock::now(), false});
  *context = &slots_.back();
  watchWake_.notify_all();  // a watchdog with nothing to watch sleeps until told
}

void HttpServer::closed(void* context) {
  if (!context) return;
  std::lock_guard g(slotsLock_);
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (&*it == context) {
      close(it->fd);
      slots_.erase(it);
      return;
    }
  }
}

namespace {

HttpServer::Slot* slotOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<HttpServer::Slot*>(info->socket_context) : nullptr;
}

}  // namespace

void HttpServer::arrived(MHD_Connection* connection) {
  std::lock_guard g(slotsLock_);
  if (Slot* slot = slotOf(connection)) slot->phase = Slot::Phase::Working;
}

void HttpServer::sending(MHD_Connection* connection) {
  std::lock_guard g(slotsLock_);
  if (Slot* slot = slotOf(connection)) {
    slot->since = std::chrono::steady_clock::now();
    if (slot->phase == Slot::Phase::Sending) return;  // progress moves its time on, no sooner
    slot->phase = Slot::Phase::Sending;
    watchWake_.notify_all();
  }
}

void HttpServer::answered(MHD_Connection* connection) {
  std::lock_guard g(slotsLock_);
  if (Slot* slot = slotOf(connection)) {
    slot->phase = Slot::Phase::Waiting;
    slot->since = std::chrono::steady_clock::now();
    watchWake_.notify_all();
  }
}

void HttpServer::cut(Slot& slot) {
  // The connection's thread sees the end of its stream and closes it.
  shutdown(slot.fd, SHUT_RDWR);
  slot.cut = true;
}

// Sleeps until the first waiting connection's or sending reply's time is up, or while there is
// none until one begins: a game whose pages are never fetched never wakes it. A reply's time moves
// on with its progress, so the watchdog may wake early and look again.
void HttpServer::watch() {
  std::unique_lock l(slotsLock_);
  while (watching_) {
    const auto now = std::chrono::steady_clock::now();
    auto next = std::chrono::steady_clock::time_point::max();
    const std::chrono::steady_clock::duration request = std::chrono::seconds(kRequestSeconds);
    const std::chrono::steady_clock::duration stall = std::chrono::milliseconds(stallWindow());
    for (Slot& slot : slots_) {
      if (slot.cut || slot.phase == Slot::Phase::Working) continue;
      const auto due = slot.since + (slot.phase == Slot::Phase::Waiting ? request : stall);
      if (due <= now) cut(slot);
      else next = std::min(next, due);
    }
    if (next == std::chrono::steady_clock::time_point::max()) watchWake_.wait(l);
    else watchWake_.wait_until(l, next);
  }
}

void HttpServer::stop() {
  {
    std::lock_guard g(lock_);
    stopping_ = true;
    // Nobody will make these copies now: their requests get 404 and their threads can end.
    for (PictureJob* job : pending_) job->done = true;
    pending_.clear();
    answered_.notify_all();
  }
  if (daemon_) MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
  port_ = 0;
  {
    std::lock_guard g(slotsLock_);
    watching_ = false;
    watchWake_.notify_all();
  }
  if (watchdog_.joinable()) watchdog_.join();
  // The library has closed every connection; any slot it did not report is closed here.
  for (Slot& slot : slots_) close(slot.fd);
  slots_.clear();
}

#else  // without libmicrohttpd

bool HttpServer::built() { return false; }

HttpServer::Started HttpServer::start() {
  std::fprintf(stderr, "this build has no HTTP server (libmicrohttpd was not found)\n");
  return Started::Failed;
}

void HttpServer::stop() {}

#endif
