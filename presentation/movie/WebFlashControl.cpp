// The web player: a web view holding the engine's Flash page, driven through page script and
// answering through window.external (see WebFlashControl.h).
#include "presentation/movie/WebFlashControl.h"

#include <unistd.h>

#include <string>

#include "engine/core/VNEngine.h"
#include "platform/files/QelPath.h"
#include "platform/log/QelLog.h"
#include "platform/screen/QelWebView.h"
#include "platform/util/QelCp932.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/http/HttpRoutes.h"
#include "presentation/web/WebJson.h"

namespace {

constexpr const char* kPage = "flash.htm";
constexpr const char* kNoMovies = "Flash movies show nothing";

std::string playerFile() { return qelPathExecutableDir() + "web/ruffle/ruffle.js"; }

// The player's quality names for the control's numbers: 0 low, 1 high, 2 automatic low, 3
// automatic high. The player adjusts no quality by itself, so the automatic ones start where
// they would.
const char* qualityName(int quality) {
  switch (quality) {
    case 0:
    case 2: return "\"low\"";
    default: return "\"high\"";
  }
}

std::string jsText(const std::string& cp932) {
  std::string out;
  webJsonAppendString(&out, qelCp932ToUtf16(cp932));
  return out;
}

std::string cp932Argument(const WebJson* args, size_t index) {
  if (!args || args->kind != WebJson::ARRAY || index >= args->items.size()) return {};
  const WebJson& item = args->items[index];
  return item.kind == WebJson::STRING ? qelUtf16ToCp932(item.text) : std::string();
}

class WebFlashControl final : public IFlashControl {
 public:
  WebFlashControl() = default;
  ~WebFlashControl() override { qelWebViewDestroy(view_); }
  WebFlashControl(const WebFlashControl&) = delete;
  WebFlashControl& operator=(const WebFlashControl&) = delete;

  bool open(QelScreen* screen, int port, int width, int height) {
    const std::string origin = "http://127.0.0.1:" + std::to_string(port);
    QelWebViewOptions options{};
    options.topLevel = false;
    options.contextMenu = false;
    options.newWindows = false;
    options.externalOrigin = origin.c_str();
    QelWebViewEvents events{};
    events.user = this;
    events.external = onExternal;
    view_ = qelWebViewCreate(screen, &options, &events);
    if (!view_) return false;
    qelWebViewSetRect(view_, 0, 0, width, height);
    qelWebViewLoad(view_, (origin + "/" + kHttpEnginePrefix + kPage).c_str());
    return true;
  }

  int advise(IFlashEvents* sink) override {
    sink_ = sink;
    return 1;
  }
  void unadvise(int) override { sink_ = nullptr; }
  int putMenu(bool shown) override { return call("menu", shown ? "true" : "false"); }
  int putMovie(const char* address) override {
    rate_ = 0;  // a new movie plays at its own rate unless it is given one
    return call("load", jsText(address ? address : ""));
  }
  int gotoFrame(int frame) override { return frame == 0 ? call("rewind") : -1; }
  int putLoop(bool) override { return 0; }
  int putQuality(int quality) override { return call("quality", qualityName(quality)); }
  // Answers 1 (a success with something to say), so the Play/StopPlay pairs of stop and close,
  // which pause only after such an answer, always leave the movie paused.
  int play() override {
    call("play");
    return 1;
  }
  int stopPlay() override { return call("pause"); }
  int putFrameRate(int fps) override {
    if (fps == rate_) return 0;
    rate_ = fps;
    return call("frameRate", std::to_string(fps));
  }
  void show(bool shown) override { qelWebViewShow(view_, shown); }
  void place(int x, int y, int width, int height) override { qelWebViewSetRect(view_, x, y, width, height); }

 private:
  // The page takes the calls at its next look (it looks every few milliseconds, see the page),
  // so the calls of one turn arrive together and none lands inside the page's own handlers.
  int call(const char* name, const std::string& arguments = {}) {
    pending_ += std::string("vnFlash.") + name + "(" + arguments + ");\n";
    return 0;
  }

  static void onExternal(void* user, const std::string& request, std::string* reply) {
    auto* self = static_cast<WebFlashControl*>(user);
    WebJson call;
    const WebJson* name = nullptr;
    if (webJsonParse(request, &call)) name = call.member(u"name");
    const WebJson* args = call.member(u"args");
    if (!name || name->kind != WebJson::STRING) {
      *reply = "{\"error\":\"bad request\",\"status\":0}";
      return;
    }
    *reply = "{\"value\":null}";
    if (name->text == u"take") {
      if (!self->pending_.empty()) {
        *reply = "{\"value\":";
        webJsonAppendString(reply, qelCp932ToUtf16(self->pending_));
        *reply += "}";
        self->pending_.clear();
      }
    } else if (name->text == u"fsCommand") {
      if (self->sink_) self->sink_->fsCommand(cp932Argument(args, 0).c_str(), cp932Argument(args, 1).c_str());
    } else if (name->text == u"log") {
      qelLogPrintf(2, "Flash: %s\n", cp932Argument(args, 0).c_str());
    } else {
      *reply = "{\"error\":\"no such call\",\"status\":0}";
    }
  }

  QelWebView* view_ = nullptr;
  IFlashEvents* sink_ = nullptr;  // not owned
  std::string pending_;           // page calls (CP932) the page has not taken yet, in order
  int rate_ = 0;                  // the frame rate given for the movie loaded next; 0: its own
};

}  // namespace

bool vnWebFlashPlayerInstalled() { return access(playerFile().c_str(), R_OK) == 0; }

IFlashControl* vnCreateWebFlashControl(VNEngine* engine, int width, int height) {
  if (!vnWebFlashPlayerInstalled()) {
    qelLogPrintf(2, "Flash: no Flash player is installed (%s is missing; scripts/flash-player fetches it); %s\n",
                 playerFile().c_str(), kNoMovies);
    return nullptr;
  }
  VNDisplay* display = engine ? vnDisplayOf(engine) : nullptr;
  const int port = display ? display->getHttpPort() : 0;
  if (port <= 0) {
    qelLogPrintf(2, "Flash: the engine's HTTP server is not running; %s\n", kNoMovies);
    return nullptr;
  }
  auto* control = new WebFlashControl;
  if (!display->screen() || !control->open(display->screen(), port, width, height)) {
    delete control;
    qelLogPrintf(2, "Flash: no web view can be shown (no web engine or no display); %s\n", kNoMovies);
    return nullptr;
  }
  return control;
}
