#include "presentation/http/HttpServer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/app/QelApp.h"
#include "platform/blit/QelBlit.h"
#include "platform/codec/QelPng.h"
#include "platform/files/QelFile.h"
#include "platform/pixmap/QelPixmap.h"
#include "presentation/image/ImageBuffer.h"
#include "presentation/image/ImageSource.h"

#if ENGINE_HTTP
#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

struct HttpServer::PictureJob {
  HttpRoute route;
  std::string name;
  QelPixmap* picture = nullptr;  // the copy, owned by the asking thread once done
  bool taken = false;            // the main thread is making it
  bool done = false;
};

HttpServer::HttpServer(VNEngine* engine, QelPixmap* surface) : engine_(engine), surface_(surface) {}

HttpServer::~HttpServer() { stop(); }

QelPixmap* HttpServer::fetchPicture(HttpRoute route, const std::string& name) {
  PictureJob job{route, name};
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
QelPixmap* HttpServer::copyPicture(const PictureJob& job) {
  QelPixmap* source = nullptr;
  ImageSource* image = nullptr;
  if (job.route == HttpRoute::Background) {
    source = surface_;
  } else {
    image = vnLoadImageSource(engine_, job.name.c_str(), false);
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

// A file streamed in chunks of at most 4096 bytes. A read that comes up short ends the reply with
// an error, so the library closes the connection instead of leaving the peer waiting for bytes
// the Content-Length promised.
struct FileBody {
  QelStream* stream;
  uint64_t size;
  uint64_t offset;
};

ssize_t readFileBody(void* cls, uint64_t pos, char* buffer, size_t max) {
  auto* body = static_cast<FileBody*>(cls);
  if (pos >= body->size) return MHD_CONTENT_READER_END_OF_STREAM;
  if (pos != body->offset) {
    if (body->stream->ops->seek(body->stream, static_cast<int64_t>(pos), SEEK_SET) != static_cast<int64_t>(pos)) {
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    body->offset = pos;
  }
  size_t want = max < 4096 ? max : 4096;
  if (want > body->size - pos) want = static_cast<size_t>(body->size - pos);
  const size_t got = body->stream->ops->read(body->stream, buffer, want);
  if (got == 0) return MHD_CONTENT_READER_END_WITH_ERROR;
  body->offset += got;
  return static_cast<ssize_t>(got);
}

void freeFileBody(void* cls) {
  auto* body = static_cast<FileBody*>(cls);
  body->stream->ops->close(body->stream);
  delete body;
}

// One request as it came: the path exactly as the request line gave it.
struct Request {
  std::string uri;
  bool started = false;   // the library's first call for the request came
  bool answered = false;
};

void* rememberUri(void*, const char* uri, MHD_Connection*) { return new (std::nothrow) Request{uri ? uri : ""}; }

void forgetRequest(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  delete static_cast<Request*>(*context);
  *context = nullptr;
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

MHD_Result queueOk(MHD_Connection* connection, MHD_Response* response) {
  if (!response) return queueNotFound(connection);
  const MHD_Result result = MHD_queue_response(connection, 200, response);
  MHD_destroy_response(response);
  return result;
}

MHD_Result answerPicture(HttpServer* server, MHD_Connection* connection, const HttpTarget& target) {
  QelPixmap* picture = server->fetchPicture(target.route, target.name);
  if (!picture) return queueNotFound(connection);
  MemoryBody body = encodePng(picture);
  qelPixmapDestroy(picture);
  if (!body.data) return queueNotFound(connection);
  return queueOk(connection, MHD_create_response_from_buffer(body.length, body.data, MHD_RESPMEM_MUST_FREE));
}

MHD_Result answerFile(MHD_Connection* connection, const std::string& name) {
  QelStream* stream = qelFileOpen(name.c_str(), "rb");
  if (!stream) return queueNotFound(connection);
  auto* body = new (std::nothrow) FileBody{stream, stream->ops->size(stream), 0};
  if (!body) {
    stream->ops->close(stream);
    return queueNotFound(connection);
  }
  MHD_Response* response = MHD_create_response_from_callback(body->size, 4096, readFileBody, body, freeFileBody);
  if (!response) {
    freeFileBody(body);
    return queueNotFound(connection);
  }
  return queueOk(connection, response);
}

MHD_Result answer(void* cls, MHD_Connection* connection, const char*, const char* method, const char*, const char*,
                  size_t* uploadSize, void** context) {
  auto* server = static_cast<HttpServer*>(cls);
  auto* request = static_cast<Request*>(*context);
  if (!request) return MHD_NO;
  if (!request->started) {
    request->started = true;
    // Refusals close the connection, so they go at once, before any body is read.
    const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
    if (!httpHostAllowed(host, server->port())) {
      request->answered = true;
      return queueNotFound(connection);
    }
    if (httpMethodOf(method) == HttpMethod::Other) {
      request->answered = true;
      return queueText(connection, 405, "Method Not Allowed");
    }
    // A reply queued now, before the library has the whole request, would make it close the
    // connection: GET and HEAD are answered in the last call, so 200 replies keep it open.
    return MHD_YES;
  }
  if (*uploadSize != 0) {
    *uploadSize = 0;  // a body sent with GET or HEAD means nothing here
    return MHD_YES;
  }
  if (request->answered) return MHD_YES;
  request->answered = true;
  const HttpTarget target = httpResolvePath(request->uri);
  switch (target.route) {
    case HttpRoute::Background:
    case HttpRoute::Image: return answerPicture(server, connection, target);
    case HttpRoute::File: return answerFile(connection, target.name);
    case HttpRoute::Refused: break;
  }
  return queueNotFound(connection);
}

void reportSystemError(const char* what) { std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno)); }

}  // namespace

bool HttpServer::built() { return true; }

bool HttpServer::start() {
  if (daemon_) return true;
  {
    std::lock_guard g(lock_);
    stopping_ = false;
  }
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    reportSystemError("socket");
    return false;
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
    return false;
  }
  if (listen(listener, 10) < 0) {
    reportSystemError("listen()");
    close(listener);
    return false;
  }
  // The port is known before the first request: the Host check compares with it.
  port_ = port;
  daemon_ = MHD_start_daemon(
      MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC |
          MHD_USE_ERROR_LOG,
      0, nullptr, nullptr, answer, this, MHD_OPTION_LISTEN_SOCKET, listener, MHD_OPTION_CONNECTION_LIMIT,
      kMaxConnections, MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds, MHD_OPTION_URI_LOG_CALLBACK,
      rememberUri, nullptr, MHD_OPTION_NOTIFY_COMPLETED, forgetRequest, nullptr, MHD_OPTION_END);
  if (!daemon_) {
    std::fprintf(stderr, "the HTTP library did not start on port %d\n", port);
    close(listener);
    port_ = 0;
    return false;
  }
  std::fprintf(stderr, "listening at port: %d\n", port);
  return true;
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
}

#else  // without libmicrohttpd

bool HttpServer::built() { return false; }

bool HttpServer::start() {
  std::fprintf(stderr, "this build has no HTTP server (libmicrohttpd was not found)\n");
  return false;
}

void HttpServer::stop() {}

#endif
