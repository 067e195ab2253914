// presentation/http: the display's local HTTP server. Pages and movies in the hosted browser load
// the game's files, its images and the window picture from it, at the loopback address and the
// port the display reports.
//
// libmicrohttpd speaks HTTP and keeps the connections (one thread each, a cap on their number and
// an idle timeout); this file gives the routes and the replies. Files are opened and streamed on
// the connection threads, since the file layer takes opens from any thread. Images and the window
// picture belong to the main thread: a connection thread asks for a copy, the main thread makes it
// at its next tick (runMainThreadWork), and the copy is encoded as PNG back on the connection
// thread. A stop answers every request still waiting with 404 and then closes the connections,
// idle kept-alive ones included, so it never waits on a peer.
//
// Only the game's own files are served: every open of a request is confined to the game's folder
// (the module folder) by the file layer, which checks the file actually opened, so neither the
// search root above the game nor a link, letter case or encoding reaches anything outside it.
// The engine's own web files (HttpRoutes.h) come from its "web" folder beside the executable, under
// the same confinement to that folder.
//
// A request must arrive whole within kRequestSeconds of the moment its connection began waiting
// for it (the accept, or the end of the reply before on a kept-alive connection); a watchdog cuts
// connections that take longer. A GET or HEAD that announces a body is refused at once (400), so
// no body can hold a place either. A reply that makes no progress (the peer stops reading) for
// the stall window is cut as well. And when every place is taken, a newcomer takes the place of
// the connection that has waited longest for its request, else of the reply that has been stalled
// longest, once it has made no progress for half the stall window: the engine's own web views
// send each request whole at once and read each reply as it comes, so peers that trickle bytes or
// stop reading can never shut them out for long. (The views cannot be told apart by the secret
// of their script bridge: the web engine sends it only on bridge calls, never with the page and
// picture loads that come here.)
//
// A picture is encoded once per change and its bytes served again while it stays the same: the
// window picture while no frame has been drawn onto it since it was copied (the display counts
// its drawn frames; then no main-thread round trip is needed at all), or while its copy equals the
// one encoded last; an image while the file it is decoded from holds the same bytes as when it
// was encoded.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "presentation/http/HttpRoutes.h"

class VNEngine;
struct MHD_Connection;
struct MHD_Daemon;
struct QelPixmap;

class HttpServer {
 public:
  static constexpr int kFirstPort = 50000;
  static constexpr unsigned kMaxConnections = 32;
  static constexpr unsigned kIdleTimeoutSeconds = 60;  // the library's own, for a connection that moves nothing
  static constexpr unsigned kRequestSeconds = 5;      // for a request to arrive whole
  static constexpr int kStallMs = 5000;               // the default stall window of a reply
  static constexpr int kMainThreadWaitMs = 5000;  // then the request gets 404
  static constexpr size_t kCachedImages = 16;

  HttpServer(VNEngine* engine, QelPixmap* surface);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  enum class Started {
    Listening,
    NotListening,  // bound, but listen failed: said on the error output only
    Failed,        // no socket, no free port or no library: the display tells the player
  };
  // Listens on 127.0.0.1 at the first free port from kFirstPort; a line on the error output
  // for each failure.
  Started start();
  // False in a build without libmicrohttpd, where start only says so on the error output.
  static bool built();
  void stop();
  int port() const { return port_; }  // 0 unless listening

  // Makes the copies that waiting requests asked for; runs on the main thread.
  void runMainThreadWork();
  // How long a reply may go without progress before it is cut (ms); for every server of the
  // process, at once. A value below 1 restores kStallMs.
  static void setStallWindow(int ms);
  static int stallWindow();
  // The connections open now, counting none that are being cut; for tests.
  size_t openConnections();

  // The display drew onto the window surface; main thread.
  void surfaceChanged() { surfaceFrames_.fetch_add(1, std::memory_order_release); }

  // The connection threads' side; public for the library's callbacks only.
  struct PictureJob;
  using Png = std::shared_ptr<const std::string>;
  // The PNG of the window picture or of an image; null when there is none.
  Png picturePng(HttpRoute route, const std::string& name);
  struct Slot;
  bool admit();                                // false: refuse the newcomer
  void opened(MHD_Connection* connection, void** context);
  void closed(void* context);
  void arrived(MHD_Connection* connection);   // the request's headers are whole: being worked on
  void sending(MHD_Connection* connection);   // its reply is queued, or the reply made progress
  void answered(MHD_Connection* connection);  // the reply went; waiting again

 private:
  QelPixmap* fetchPicture(PictureJob& job);
  QelPixmap* copyPicture(PictureJob& job);
  void watch();
  void cut(Slot& slot);  // under slotsLock_

  VNEngine* engine_;              // not owned; images are looked up through it
  QelPixmap* surface_;            // not owned; the display's window surface
  MHD_Daemon* daemon_ = nullptr;  // null unless listening
  int port_ = 0;

  std::mutex lock_;                    // guards the fields below
  std::condition_variable answered_;   // a job was done
  std::deque<PictureJob*> pending_;    // on the asking threads' stacks
  bool stopping_ = false;

  std::atomic<unsigned long long> surfaceFrames_{0};  // frames drawn onto the surface so far
  std::mutex cacheLock_;                  // guards the fields below
  QelPixmap* encodedSurface_ = nullptr;   // owned; the copy backgroundPng_ was made from
  unsigned long long encodedFrames_ = 0;  // surfaceFrames_ when that copy was made
  Png backgroundPng_;
  struct EncodedImage {
    std::string source;  // the bytes of the file it was decoded from
    Png png;
  };
  std::map<std::string, EncodedImage> images_;  // by name, at most kCachedImages

  std::mutex slotsLock_;               // guards the fields below
  std::condition_variable watchWake_;  // stop, or a connection began waiting
  std::list<Slot> slots_;              // one per open connection
  bool watching_ = false;
  std::thread watchdog_;
};
