#include "presentation/http/HttpServer.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/app/VNMain.h"
#include "platform/app/QelMessageBox.h"
#include "platform/files/QelArchive.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "presentation/image/ImageBuffer.h"
#include "tests/presentation/image/ImageTestGame.h"
#include "tests/presentation/DisplayFixture.h"

// Socket calls the server's start makes, failed on request. The test binary's own definitions
// take the place of the C library's for the whole process; they pass on while no failure is set.
namespace {
std::atomic<int> gFailSocketCall{0};  // 0, or the call below to fail once
constexpr int kFailSocket = 1, kFailListen = 2;

template <typename F>
F realCall(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" int socket(int domain, int type, int protocol) noexcept {
  int want = kFailSocket;
  if (gFailSocketCall.compare_exchange_strong(want, 0)) {
    errno = EMFILE;
    return -1;
  }
  static const auto real = realCall<int (*)(int, int, int)>("socket");
  return real(domain, type, protocol);
}

extern "C" int listen(int fd, int backlog) noexcept {
  int want = kFailListen;
  if (gFailSocketCall.compare_exchange_strong(want, 0)) {
    errno = EADDRINUSE;
    return -1;
  }
  static const auto real = realCall<int (*)(int, int)>("listen");
  return real(fd, backlog);
}

namespace {

// A plain HTTP client on one connection: sends bytes as given and reads replies as they come.
class RawClient {
 public:
  // receiveBuffer: the socket's receive buffer in bytes when nonzero, so a peer that reads nothing
  // stalls a reply soon.
  explicit RawClient(int port, int receiveBuffer = 0) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) close(fd_);
  }
  bool connected() const { return fd_ >= 0; }
  // One more line of a request that is never finished; false once the server has gone.
  bool trickle(const std::string& bytes) {
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  void send(const std::string& bytes) { ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), (ssize_t)bytes.size()); }

  struct Reply {
    std::string statusLine;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string header(const char* name) const {
      for (const auto& [k, v] : headers) {
        if (strcasecmp(k.c_str(), name) == 0) return v;
      }
      return "(none)";
    }
  };
  // One reply; a HEAD reply has no body whatever its length says.
  Reply read(bool head = false) {
    Reply r;
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return r;
    }
    std::istringstream lines(buffer_.substr(0, end));
    buffer_.erase(0, end + 4);
    std::string line;
    std::getline(lines, line);
    r.statusLine = line.substr(0, line.size() - 1);
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      r.headers.emplace_back(line.substr(0, colon), line.substr(line.find_first_not_of(' ', colon + 1)));
    }
    const std::string length = r.header("Content-Length");
    const size_t want = head || length == "(none)" ? 0 : std::stoul(length);
    while (buffer_.size() < want) {
      if (!fill()) break;
    }
    r.body = buffer_.substr(0, want);
    buffer_.erase(0, want);
    return r;
  }
  // True when the server closed the connection (nothing more arrives).
  bool closedByServer() {
    while (fill()) {
    }
    return eof_;
  }
  // True when the server closed the connection with nothing after the last reply read.
  bool closedWithNothingMore() { return closedByServer() && buffer_.empty(); }

 private:
  bool fill() {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;  // a server that hangs fails the test, not the run
    char chunk[4096];
    const ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      eof_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  std::string buffer_;
  bool eof_ = false;
};

std::string get(const std::string& path, int port, const char* method = "GET") {
  return std::string(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

class HttpServerTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    // Relative names are looked for under the game's folder, as in the program.
    useGameFolder();
    qelFileSystemRegister(&qelArchiveFileSystem, nullptr);
    writeFile("script/page.htm", page_);
    writeFile("cg/title.png", solidPng(4, 3, 0x112233));
    writeSystemDb(
        "create table Image (name TEXT, width INTEGER, height INTEGER, color INTEGER, alpha INTEGER, PRIMARY KEY (name));"
        "create table Animation (name TEXT, time INTEGER, type INTEGER, param, loopCount INTEGER, PRIMARY KEY (name, time));"
        "insert into Image values ('solid', 5, 2, 255, null);"
        "insert into Animation values ('blink', 0, 0, 'frame', null);");
    open();
    port_ = display_->getHttpPort();
    ASSERT_GE(port_, HttpServer::kFirstPort);
  }
  void TearDown() override {
    layers_.clear();
    engine_.reset();
    DisplayFixture::TearDown();
  }
  void writeFile(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p(game_ + rel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // Runs client on a thread of its own while this thread ticks the display, as the main loop would.
  void serve(const std::function<void()>& client) {
    std::atomic<bool> finished{false};
    std::thread t([&] {
      client();
      finished = true;
    });
    while (!finished) {
      step(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    t.join();
  }
  // What a plain GET of a path must answer: body empty, a 404 that shows no secret; otherwise a
  // 200 whose body is body (or starts with it) and, when type is given, whose Content-Type is type.
  struct Route {
    std::string path, body;
    const char* type = nullptr;
    bool prefix = false;
  };
  void expectRoutes(const std::vector<Route>& routes) {
    serve([&] {
      for (const Route& c : routes) {
        RawClient client(port_);
        client.send(get(c.path, port_));
        const RawClient::Reply r = client.read();
        if (c.body.empty()) {
          EXPECT_EQ(r.statusLine, "HTTP/1.1 404 Not Found") << c.path;
          EXPECT_EQ(r.body.find("secret"), std::string::npos) << c.path;
          continue;
        }
        EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK") << c.path;
        EXPECT_EQ(c.prefix ? r.body.substr(0, c.body.size()) : r.body, c.body) << c.path;
        if (c.type) EXPECT_EQ(r.header("Content-Type"), c.type) << c.path;
      }
    });
  }
  // curl's status code, with the body in *body.
  std::string curl(const std::string& args, std::string* body = nullptr) {
    const std::string out = game_ + "curl.out";
    std::filesystem::remove(out);
    const std::string cmd = "curl -s -m 20 -o '" + out + "' -w '%{http_code}' " + args + " 2>/dev/null";
    std::string status;
    serve([&] {
      if (FILE* p = popen(cmd.c_str(), "r")) {
        char text[16] = {};
        if (fgets(text, sizeof text, p)) status = text;
        pclose(p);
      }
    });
    if (body) {
      std::ifstream in(out, std::ios::binary);
      *body = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return status;
  }
  std::string url(const std::string& path) const { return "'http://127.0.0.1:" + std::to_string(port_) + path + "'"; }
  // The colour of a PNG's top-left pixel and its size, as "RRGGBB WxH".
  std::string decode(const std::string& png) {
    writeFile("cg/fetched.png", png);
    ImageBuffer* b = ImageBuffer::create(1, 1, false);
    int w = 0, h = 0;
    const bool ok = b->load("fetched.png", &w, &h, false);
    char text[64];
    std::snprintf(text, sizeof text, "%06X %dx%d", b->colour->ops->getPixel(b->colour, 0, 0) & 0xFFFFFF, w, h);
    ImageBuffer::release(b);
    return ok ? text : "unreadable";
  }

  const std::string page_ = "<html><body>page</body></html>\n";
  int port_ = 0;
};

bool curlInstalled() { return std::system("curl --version >/dev/null 2>&1") == 0; }

TEST_F(HttpServerTest, CurlFetchesEveryRoute) {
  if (!curlInstalled()) GTEST_SKIP() << "curl is not installed";
  std::string body;
  EXPECT_EQ(curl(url("/script/page.htm"), &body), "200");
  EXPECT_EQ(body, page_);
  EXPECT_EQ(curl("-X get " + url("/script/page.htm"), &body), "200");
  EXPECT_EQ(body, page_);
  EXPECT_EQ(curl(url("/image/title"), &body), "200");
  EXPECT_EQ(decode(body), "112233 4x3");
  EXPECT_EQ(curl(url("//image/solid"), &body), "200");
  EXPECT_EQ(decode(body), "0000FF 5x2");
  EXPECT_EQ(curl(url("/image/blink"), &body), "404");  // an animation has no single picture
  EXPECT_EQ(body, "Not Found");

  ColourLayer* l = layer(display_->width(), display_->height(), 0x345678);
  display_->showLayer(l);
  frame();
  EXPECT_EQ(curl("-X get " + url("/background.png"), &body), "200");
  EXPECT_EQ(decode(body), "345678 " + std::to_string(display_->width()) + "x" + std::to_string(display_->height()));
}

TEST_F(HttpServerTest, KeptAliveConnectionServesHeadThenGet) {
  serve([&] {
    RawClient c(port_);
    ASSERT_TRUE(c.connected());
    c.send(get("/script/page.htm", port_, "HEAD"));
    RawClient::Reply r = c.read(true);
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.header("Content-Length"), std::to_string(page_.size()));
    EXPECT_EQ(r.header("Content-Type"), "text/html");
    EXPECT_EQ(r.header("Connection"), "(none)");
    c.send("GET /script/page.htm HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
           "\r\nContent-Length: 0\r\n\r\n");  // an empty body is no body
    r = c.read();
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.body, page_);
    c.send(get("/script/page.htm", port_));
    r = c.read();
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.body, page_);
    c.send(get("/image/title", port_));
    r = c.read();
    EXPECT_EQ(r.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(r.body.substr(1, 3), "PNG");
    EXPECT_EQ(r.header("Content-Type"), "image/png");
    // HEAD in another letter case has the same head and no body either; this one ends its
    // connection.
    const std::pair<const char*, size_t> heads[] = {{"/script/page.htm", page_.size()}, {"/image/title", r.body.size()}};
    for (const auto& [path, length] : heads) {
      RawClient lower(port_);
      lower.send(get(path, port_, "head"));
      RawClient::Reply h = lower.read(true);
      EXPECT_EQ(h.statusLine, "HTTP/1.1 200 OK") << path;
      EXPECT_EQ(h.header("Content-Length"), std::to_string(length)) << path;
      EXPECT_TRUE(lower.closedWithNothingMore()) << path;
    }
  });
}

TEST_F(HttpServerTest, RefusalsCloseTheConnectionWithTheirText) {
  struct Case {
    std::string request, status, body;
  };
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n";
  const Case cases[] = {
      {get("/", port_), "HTTP/1.1 404 Not Found", "Not Found"},
      {get("/nothing.htm", port_), "HTTP/1.1 404 Not Found", "Not Found"},
      {get("/script", port_), "HTTP/1.1 404 Not Found", "Not Found"},  // a folder is no file
      {"POST /script/page.htm HTTP/1.1\r\nContent-Length: 3\r\n" + host + "abc", "HTTP/1.1 405 Method Not Allowed",
       "Method Not Allowed"},
      {"DELETE /script/page.htm HTTP/1.1\r\n" + host, "HTTP/1.1 405 Method Not Allowed", "Method Not Allowed"},
      {"GETX /script/page.htm HTTP/1.1\r\n" + host, "HTTP/1.1 405 Method Not Allowed", "Method Not Allowed"},
      // A GET that announces a body is refused before any of it is read, however little comes.
      {"GET /script/page.htm HTTP/1.1\r\nContent-Length: 100000000\r\n" + host + "x", "HTTP/1.1 400 Bad Request",
       "Bad Request"},
      {"GET /script/page.htm HTTP/1.1\r\nContent-Length: 3\r\n" + host + "abc", "HTTP/1.1 400 Bad Request",
       "Bad Request"},
      {"get /image/title HTTP/1.1\r\nTransfer-Encoding: chunked\r\n" + host + "1\r\nx\r\n",
       "HTTP/1.1 400 Bad Request", "Bad Request"},
  };
  serve([&] {
    for (const Case& c : cases) {
      RawClient client(port_);
      client.send(c.request);
      const RawClient::Reply r = client.read();
      EXPECT_EQ(r.statusLine, c.status) << c.request;
      EXPECT_EQ(r.header("Content-Type"), "text/plain") << c.request;
      EXPECT_EQ(r.header("Connection"), "close") << c.request;
      EXPECT_EQ(r.body, c.body) << c.request;
      EXPECT_TRUE(client.closedByServer()) << c.request;
    }
  });
}

TEST_F(HttpServerTest, NamesAreTakenAsSentWithoutDecoding) {
  writeFile("a%20b.htm", "percent");
  writeFile("a b.htm", "space");
  serve([&] {
    RawClient c(port_);
    c.send(get("/a%20b.htm", port_));
    EXPECT_EQ(c.read().body, "percent");
    c.send(get("/a%20b.htm?x=1", port_));
    EXPECT_EQ(c.read().statusLine, "HTTP/1.1 404 Not Found");
  });
}

TEST_F(HttpServerTest, TraversalIsRefusedOnEveryRoute) {
  // Files beside the game folder that a request must never reach.
  std::ofstream(dir_ / "outside.htm") << "secret";
  std::ofstream(dir_ / "outside.png", std::ios::binary) << solidPng(1, 1, 0xFF0000);
  const std::string outside = (dir_ / "outside").string();
  const std::string paths[] = {
      "/../outside.htm",           "/script/../../outside.htm", "/script\\..\\..\\outside.htm",
      "/..\\outside.htm",          "/image/../outside",         "/image/..\\..\\outside",
      "/image/" + outside + ".png", "/image/" + outside,        "/" + outside + ".htm",
      "/image/c:" + outside,       "/script/page.htm%00",       "/script/page.htm\x01",
  };
  serve([&] {
    for (const std::string& p : paths) {
      RawClient c(port_);
      c.send(get(p, port_));
      const RawClient::Reply r = c.read();
      EXPECT_NE(r.statusLine, "HTTP/1.1 200 OK") << p;
      EXPECT_EQ(r.body.find("secret"), std::string::npos) << p;
    }
  });
}

TEST_F(HttpServerTest, OnlyTheLoopbackHostIsServed) {
  struct Case {
    std::string host;
    std::string status;
  };
  const std::string p = std::to_string(port_);
  const Case cases[] = {
      {"Host: 127.0.0.1:" + p + "\r\n", "HTTP/1.1 200 OK"},
      {"Host: localhost:" + p + "\r\n", "HTTP/1.1 200 OK"},
      {"Host: rebound.example:" + p + "\r\n", "HTTP/1.1 404 Not Found"},
      {"Host: 127.0.0.1:" + std::to_string(port_ + 1) + "\r\n", "HTTP/1.1 404 Not Found"},
      {"Host: 127.0.0.1\r\n", "HTTP/1.1 404 Not Found"},
  };
  serve([&] {
    for (const Case& c : cases) {
      for (const char* path : {"/script/page.htm", "/background.png", "/image/title"}) {
        RawClient client(port_);
        client.send(std::string("GET ") + path + " HTTP/1.1\r\n" + c.host + "\r\n");
        EXPECT_EQ(client.read().statusLine, c.status) << c.host << path;
      }
    }
    // An HTTP/1.0 tool that sends no Host at all.
    RawClient client(port_);
    client.send("GET /script/page.htm HTTP/1.0\r\n\r\n");
    const RawClient::Reply r = client.read();
    EXPECT_EQ(r.statusLine.substr(9), "200 OK");
    EXPECT_EQ(r.body, page_);
  });
}

TEST_F(HttpServerTest, StopReturnsAtOnceWithIdleKeptAliveConnections) {
  std::vector<std::unique_ptr<RawClient>> idle;
  serve([&] {
    for (int i = 0; i < 4; ++i) {
      idle.push_back(std::make_unique<RawClient>(port_));
      idle.back()->send(get("/script/page.htm", port_));
      EXPECT_EQ(idle.back()->read().body, page_);
    }
  });
  // Far below the idle timeout: the stop does not wait for the peers to go.
  const auto before = std::chrono::steady_clock::now();
  engine_.reset();
  const auto waited = std::chrono::steady_clock::now() - before;
  EXPECT_LT(waited, std::chrono::seconds(HttpServer::kIdleTimeoutSeconds / 4));
  for (auto& c : idle) EXPECT_TRUE(c->closedByServer());
}

TEST_F(HttpServerTest, StopAnswersRequestsWaitingForTheMainThread) {
  // Nobody ticks the display: the image request waits for the main thread until the stop.
  std::string status;
  std::thread t([&] {
    RawClient c(port_);
    c.send(get("/image/title", port_));
    status = c.read().statusLine;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  engine_.reset();
  t.join();
  EXPECT_TRUE(status.empty() || status == "HTTP/1.1 404 Not Found") << status;
}

TEST_F(HttpServerTest, ConnectionsAreCapped) {
  // Every place busy with a reply: the image requests wait for the main thread, which does not
  // tick yet, so a newcomer is refused.
  std::vector<std::unique_ptr<RawClient>> open;
  for (unsigned i = 0; i < HttpServer::kMaxConnections; ++i) {
    open.push_back(std::make_unique<RawClient>(port_));
    open.back()->send(get("/image/title", port_));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the requests are in
  {
    RawClient extra(port_);
    if (extra.connected()) {
      extra.send(get("/script/page.htm", port_));
      EXPECT_EQ(extra.read().statusLine, "");
    }
  }
  serve([&] {
    for (auto& c : open) EXPECT_EQ(c->read().statusLine, "HTTP/1.1 200 OK");
    // One request after the other, so the first connection is the one that has waited longest.
    for (auto& c : open) {
      c->send(get("/script/page.htm", port_));
      EXPECT_EQ(c->read().body, page_);
    }
    // Now every place is an idle kept-alive connection: the one that has waited longest gives
    // way to a newcomer, which is served.
    RawClient again(port_);
    again.send(get("/script/page.htm", port_));
    EXPECT_EQ(again.read().body, page_);
    EXPECT_TRUE(open.front()->closedByServer());
  });
}

TEST_F(HttpServerTest, OnlyTheGamesOwnFilesAreServed) {
  // The program's search roots: the game's folder, then the folder above it.
  ASSERT_EQ(qelFileAddSearchPath(&vnSearchRoots, ".."), 0);
  ASSERT_EQ(qelFileAddSearchPath(&vnSearchRoots, ""), 0);
  auto writeOutside = [&](const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << bytes;
  };
  writeOutside("secret.txt", "secret");
  writeOutside(".ssh/id_rsa", "secret key");
  writeOutside("docs/QEL/vnengine/user.db", "secret db");
  writeOutside("cg/private.png", solidPng(2, 2, 0xFF0000));
  writeOutside("outarc/inner.htm", "secret member");
  const std::string pack = "timeout 60 python3 '" + std::string(VN_SOURCE_DIR) + "/scripts/axrpack' --ext axr '" +
                           (dir_ / "outarc").string() + "'";
  ASSERT_EQ(std::system(pack.c_str()), 0);
  std::filesystem::remove_all(dir_ / "outarc");
  writeFile("arc/inner.htm", "member");
  const std::string packInside = "timeout 60 python3 '" + std::string(VN_SOURCE_DIR) + "/scripts/axrpack' --ext axr '" + game_ + "arc'";
  ASSERT_EQ(std::system(packInside.c_str()), 0);
  std::filesystem::remove_all(game_ + "arc");
  // A folder named with a character whose second CP932 byte is '\\' (95 5C), held in UTF-8.
  writeFile("\xE8\xA1\xA8/page.htm", "trail byte");
  std::filesystem::create_directory_symlink(dir_, game_ + "Link");
  std::filesystem::create_symlink(dir_ / "secret.txt", game_ + "keys.txt");

  expectRoutes({
      {"/script/page.htm", page_},
      {"/SCRIPT/Page.HTM", page_},  // letter case is matched inside the game
      {"/arc/inner.htm", "member"},
      {"/\x95\\/page.htm", "trail byte"},
      {"/secret.txt", ""},
      {"/SECRET.TXT", ""},
      {"/.ssh/id_rsa", ""},
      {"/docs/QEL/vnengine/user.db", ""},
      {"/Docs/qel/VNENGINE/user.db", ""},
      {"/outarc/inner.htm", ""},
      {"/link/secret.txt", ""},
      {"/Link/secret.txt", ""},
      {"/link\\secret.txt", ""},
      {"/keys.txt", ""},
      {"/%2e%2e/secret.txt", ""},
      {"/..%2fsecret.txt", ""},
      {"/%2E%2E%5Csecret.txt", ""},
      {"/\x81../secret.txt", ""},
      {"/\x95\\..\\secret.txt", ""},
      {"/" + (dir_ / "secret.txt").string(), ""},
      {"//" + (dir_ / "secret.txt").string(), ""},
      {"/image/private", ""},
      {"/image/link/cg/private", ""},
      {"/image/title", "\x89PNG", nullptr, true},
  });
}

TEST_F(HttpServerTest, TheEnginesWebFilesComeFromItsOwnFolderWithTheirTypes) {
  // Files of this binary's web folder, made here and removed again (the folder itself is the
  // build's: the Flash page, and the player when it was fetched).
  const std::filesystem::path web = qelPathExecutableDir() + "web";
  const std::string tag = "probe-" + std::to_string(getpid());
  std::filesystem::create_directories(web / tag);
  std::ofstream(web / tag / "a.wasm", std::ios::binary) << std::string("\0asm", 4);
  std::ofstream(web / tag / "a.js") << "var a;";
  std::ofstream(dir_ / "outside.js") << "secret";
  std::filesystem::create_symlink(dir_ / "outside.js", web / tag / "out.js");
  writeFile(tag + "/game.js", "game");  // the game's, never reached through the engine prefix
  expectRoutes({
      {"/.vnengine/" + tag + "/a.wasm", std::string("\0asm", 4), "application/wasm"},
      {"/.vnengine/" + tag + "/a.js", "var a;", "text/javascript"},
      {"/.vnengine/flash.htm", "<!DOCTYPE html>", "text/html", true},
      {"/.vnengine/" + tag + "/out.js", ""},
      {"/.vnengine/" + tag + "/game.js", ""},
      {"/.vnengine/../" + tag + "/game.js", ""},
      {"/.vnengine/" + (dir_ / "outside.js").string(), ""},
      {"/" + tag + "/game.js", "game", "text/javascript"},
      {"/" + tag + "/a.js", ""},
  });
  std::filesystem::remove_all(web / tag);
}

TEST_F(HttpServerTest, SlowRequestsNeverShutOutWholeOnes) {
  // More peers than places, each sending one more header line now and then and never the end.
  constexpr unsigned kSlow = HttpServer::kMaxConnections + 8;
  std::vector<std::unique_ptr<RawClient>> slow;
  std::vector<std::chrono::steady_clock::time_point> began;
  for (unsigned i = 0; i < kSlow; ++i) {
    slow.push_back(std::make_unique<RawClient>(port_));
    began.push_back(std::chrono::steady_clock::now());
    ASSERT_TRUE(slow.back()->connected()) << i;
    slow.back()->trickle("GET /script/page.htm HTTP/1.1\r\n");
  }
  std::atomic<bool> trickling{true};
  std::thread trickler([&] {
    while (trickling) {
      for (auto& c : slow) c->trickle("X-Slow: 1\r\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  // A whole request is served at once while the slow ones hold every place.
  for (int i = 0; i < 3; ++i) {
    RawClient whole(port_);
    whole.send(get("/script/page.htm", port_));
    EXPECT_EQ(whole.read().body, page_) << i;
  }
  // And every slow one is ended once its time is up, however busily it trickles.
  const auto limit = std::chrono::seconds(HttpServer::kRequestSeconds) + std::chrono::seconds(2);
  for (unsigned i = 0; i < kSlow; ++i) {
    EXPECT_TRUE(slow[i]->closedByServer()) << i;
    EXPECT_LT(std::chrono::steady_clock::now() - began[i], limit) << i;
  }
  trickling = false;
  trickler.join();
}

TEST_F(HttpServerTest, RepliesThatNobodyReadsGiveWayAndAreCut) {
  // A short stall window, so the test need not wait the real one.
  struct StallWindow {
    StallWindow() { HttpServer::setStallWindow(300); }
    ~StallWindow() { HttpServer::setStallWindow(0); }
  } window;
  // A reply far larger than the sockets between hold, to more peers than places, none reading.
  writeFile("big.bin", std::string(16 << 20, 'b'));
  constexpr unsigned kStalled = HttpServer::kMaxConnections + 8;
  std::vector<std::unique_ptr<RawClient>> stalled;
  for (unsigned i = 0; i < kStalled; ++i) {
    stalled.push_back(std::make_unique<RawClient>(port_, 4096));
    stalled.back()->trickle(get("/big.bin", port_));  // a late one may be refused
  }
  // A whole request is served while they hold the places: at once, or as soon as one of them
  // has made no progress for a while.
  bool served = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!served && std::chrono::steady_clock::now() < deadline) {
    RawClient whole(port_);
    if (whole.trickle(get("/script/page.htm", port_))) served = whole.read().body == page_;
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(served);
  // And every stalled one is cut. Its peer sees it at once when it sends more: a connection the
  // server has shut answers that with a reset, without the rest of the file that waits for it.
  HttpServer* server = display_->httpServer();
  while (server->openConnections() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(server->openConnections(), 0u);
  for (unsigned i = 0; i < kStalled; ++i) {
    stalled[i]->trickle("x");
    EXPECT_TRUE(stalled[i]->closedByServer()) << i;
  }
}

TEST_F(HttpServerTest, OnlyAServerThatCannotStartIsToldToThePlayer) {
  struct Case {
    int fail;
    const char* errorText;
    bool box;
  };
  const Case cases[] = {
      {kFailSocket, "socket: ", true},
      {kFailListen, "listen(): ", false},
      {0, "listening at port: ", false},
  };
  static std::vector<std::string> boxes;
  static const QelMessageBoxEnv recording = {"recording", [](QelWindow*, const char* text, const char*, unsigned) -> int {
                                               boxes.emplace_back(text);
                                               return QEL_IDOK;
                                             }};
  const QelMessageBoxEnv* saved = gsQelMessageBoxEnv;
  gsQelMessageBoxEnv = &recording;
  const std::string errors = game_ + "stderr.txt";
  for (const Case& c : cases) {
    boxes.clear();
    display_->stopHttpServer();
    std::fflush(stderr);
    const int savedErr = dup(2);
    FILE* capture = std::fopen(errors.c_str(), "w");
    dup2(fileno(capture), 2);
    gFailSocketCall = c.fail;
    display_->startHttpServer();
    gFailSocketCall = 0;
    std::fflush(stderr);
    dup2(savedErr, 2);
    close(savedErr);
    std::fclose(capture);
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find(c.errorText), std::string::npos) << c.errorText << text;
    EXPECT_EQ(boxes, c.box ? std::vector<std::string>{"内部 HTTP サーバの起動に失敗しました"} : std::vector<std::string>{})
        << c.errorText;
    EXPECT_EQ(display_->getHttpPort() != 0, c.fail == 0) << c.errorText;
  }
  gsQelMessageBoxEnv = saved;
}

TEST_F(HttpServerTest, PicturesAreServedAsTheyAreNow) {
  // Each step changes a picture, or not, and then asks for it twice.
  ColourLayer* l = layer(display_->width(), display_->height(), 0x345678);
  display_->showLayer(l);
  frame();
  const std::string size = " " + std::to_string(display_->width()) + "x" + std::to_string(display_->height());
  struct Step {
    std::function<void()> change;
    std::string path, want;
  };
  const Step steps[] = {
      {[] {}, "/background.png", "345678" + size},
      {[&] { l->paint(display_->width(), display_->height(), 0xABCDEF); display_->showLayer(l); frame(); },
       "/background.png", "ABCDEF" + size},
      {[] {}, "/image/title", "112233 4x3"},
      {[&] { writeFile("cg/title.png", solidPng(4, 3, 0x445566)); }, "/image/title", "445566 4x3"},
      {[&] { writeFile("cg/title.png", solidPng(2, 3, 0x445566)); }, "/image/title", "445566 2x3"},
      {[&] { std::filesystem::remove(game_ + "cg/title.png"); }, "/image/title", "gone"},
  };
  for (const Step& step : steps) {
    step.change();
    std::string first, second;
    serve([&] {
      for (std::string* body : {&first, &second}) {
        RawClient c(port_);
        c.send(get(step.path, port_));
        *body = c.read().body;
      }
    });
    EXPECT_EQ(first == "Not Found" ? "gone" : decode(first), step.want) << step.path;
    EXPECT_EQ(second, first) << step.path;
  }
}

}  // namespace
