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
#pragma once
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "presentation/http/HttpRoutes.h"

class VNEngine;
struct MHD_Daemon;
struct QelPixmap;

class HttpServer {
 public:
  static constexpr int kFirstPort = 50000;
  static constexpr unsigned kMaxConnections = 32;
  static constexpr unsigned kIdleTimeoutSeconds = 60;
  static constexpr int kMainThreadWaitMs = 5000;  // then the request gets 404

  HttpServer(VNEngine* engine, QelPixmap* surface);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1 at the first free port from kFirstPort; false after a line on the error
  // output when no port is free or the library does not start.
  bool start();
  // False in a build without libmicrohttpd, where start only says so on the error output.
  static bool built();
  void stop();
  int port() const { return port_; }  // 0 unless listening

  // Makes the copies that waiting requests asked for; runs on the main thread.
  void runMainThreadWork();

  // The connection threads' side; public for the library's callbacks only.
  struct PictureJob;
  QelPixmap* fetchPicture(HttpRoute route, const std::string& name);

 private:
  QelPixmap* copyPicture(const PictureJob& job);

  VNEngine* engine_;              // not owned; images are looked up through it
  QelPixmap* surface_;            // not owned; the display's window surface
  MHD_Daemon* daemon_ = nullptr;  // null unless listening
  int port_ = 0;

  std::mutex lock_;                    // guards the fields below
  std::condition_variable answered_;   // a job was done
  std::deque<PictureJob*> pending_;    // on the asking threads' stacks
  bool stopping_ = false;
};
