// presentation/display: the engine's one screen object (VNDisplay, script type "Display") and its
// two screen planes (LayerSet).
//
// VNDisplay owns the game window (a QelScreen) and the two planes: the current one holds the
// scene being built and shown, the other keeps the previous scene during a plane swap. Once per
// engine tick update() gathers the elapsed time and draws a frame only when more than 33 ms have
// gathered: it renders both planes and presents only the current plane's dirty rectangle, so an
// idle frame composes and presents nothing. Input goes to the grabbing or focused object or to the
// layer under the mouse, and what no layer takes to the display's own event system (its waiters,
// handlers and accelerator target).
//
// Divisions of VNDisplay.cpp, in order: construction and destruction, the frame cycle, planes and
// layers, input routing, hideable windows and modes, the window, script methods.
#pragma once
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/VNEngineServices.h"
#include "presentation/display/LayerSet.h"

struct QelCompositor;
struct QelPixmap;
struct QelScreen;
struct QelWindow;
class HttpServer;
class VNLayerBase;
class VNThread;
class VNTransition;

// A message or select window that setDispMode may hide.
struct HideableWindow {
  bool wasShown;        // shown when setDispMode hid it
  VNLayerBase* window;  // not counted: the window removes itself before it goes
};

class VNDisplay : public VNEngineDisplay {
 public:
  VNDisplay(VNEngine* engine, int width, int height);
  ~VNDisplay() override;

  const char* typeName() const override;  // "Display"
  // Registers only while a transition runs: "wait" on the display waits for it alone.
  void addWaiter(VNObject* waiter, int timeout, int interrupt) override;
  void removeWaiter(VNObject* waiter) override;
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  // What the engine drives.
  int width() const override { return width_; }
  int height() const override { return height_; }
  bool isSkipKeyDown() const override;
  bool canDisp() const override;
  bool windowsHidden() const override { return windowsHidden_; }
  bool fullScreen() const override { return fullScreen_; }
  void update(bool skipping, int elapsed) override;
  void routeEvent(const InputEvent& event) override;
  void resendMouseMove() override;
  void finishTransition() override;
  void setDispMode(VNObject* caller, bool hide) override;
  void setScreenMode(bool full) override { changeScreenMode(full); }
  IVNMenu* menu() const override;
  int msUntilDue() const override;

  // Full screen or a window; true only when the screen reached the asked mode. The mode in use is
  // read back from the screen, which may fall back to a window.
  bool changeScreenMode(bool full);
  // The caption: the system variable "title", then " : " and text when given.
  void setTitle(const char* text);
  const std::string& title() const { return title_; }

  // Transitions and scene swaps. effect() starts, replaces or (type 0, or the noEffect setting)
  // cancels a transition; one that ends or is cancelled wakes the display's waiters and leaves the
  // whole current plane to be shown by the next frame.
  void effect(int type, int ms, std::vector<int> params);
  const VNTransition& transition() const { return *transition_; }
  QelCompositor* windowCompositor() const { return windowCompositor_; }
  int swapPlanes();  // the index of the plane that was current
  void clearOldPlane();
  void exchangePlaneImages();
  bool isSwapped() const { return swapped_; }

  // Layers.
  void invalidate(int planeBits, int left, int top, int right, int bottom);
  void showLayer(VNLayerBase* layer);
  // showLayer of each in turn, in one pass over the plane's list (many particles at once).
  void showLayers(const std::vector<VNLayerBase*>& layers);
  void hideLayer(VNLayerBase* layer, bool clearScripts);
  // While one lives, a hide only takes layers off the screen for a while: they keep the scripts a
  // hide would end. The display mode and the stage hide windows this way, as they show them again.
  class ScriptsKept {
   public:
    explicit ScriptsKept(VNDisplay* display) : display_(display), before_(display && display->keepScripts_) {
      if (display_) display_->keepScripts_ = true;
    }
    ~ScriptsKept() {
      if (display_) display_->keepScripts_ = before_;
    }
    ScriptsKept(const ScriptsKept&) = delete;
    ScriptsKept& operator=(const ScriptsKept&) = delete;

   private:
    VNDisplay* display_;
    bool before_;
  };
  // Moves a shown layer to a new place in the current plane's order; focus and grab stay.
  void reinsertLayer(VNLayerBase* layer, int level, int order);
  void bringToFront(VNLayerBase* layer);
  void sendToBack(VNLayerBase* layer);
  void forgetLayer(VNLayerBase* layer);
  void layerImageChanged(VNLayerBase* layer);
  void clear();                   // releases focus and grab, empties the current plane
  void clearToColor(uint32_t colour);  // empties the current plane and sets its background

  // Focus and grab hold layers only, uncounted: a layer clears them as it goes.
  void setFocus(VNLayerBase* layer) { focus_ = layer; }
  void setGrab(VNLayerBase* layer) { grab_ = layer; }
  void releaseFocus(const VNObject* object);  // null, or the object held, clears it
  void releaseGrab(const VNObject* object);
  VNLayerBase* focus() const { return focus_; }
  VNLayerBase* grab() const { return grab_; }

  // Threads waiting for the next drawn frame.
  void waitUpdate(VNThread* thread);
  void wakeUpdateWaiters();

  void addHideableWindow(VNLayerBase* window);
  void removeHideableWindow(VNLayerBase* window);

  void showMenu();
  void hideMenu();
  void redrawMenuBar();
  bool menuShown() const { return menuShown_; }
  void loadAccelerators(const char* name);
  // The local HTTP server lives from construction to destruction. A server that did not start
  // is kept (and says so once); the port is 0 unless it listens.
  void startHttpServer();
  void stopHttpServer();
  int getHttpPort() const;
  HttpServer* httpServer() const { return httpServer_; }
  QelWindow* getWindowHandle() const;

  int mouseX() const { return mouseX_; }
  int mouseY() const { return mouseY_; }
  int currentPlane() const { return currentPlane_; }
  LayerSet* plane(int index) const { return planes_[index & 1]; }
  LayerSet* current() const { return planes_[currentPlane_]; }
  QelScreen* screen() const { return screen_; }
  QelPixmap* windowSurface() const { return windowSurface_; }
  QelPixmap* screenPicture() override { return windowSurface_; }
  QelWindow* gameWindow() const override { return getWindowHandle(); }
  QelScreen* gameScreen() const override { return screen_; }
  // Installed families, CP932, in enumeration order; asked of the screen the first time they are
  // wanted, so a game that never lists them never has fontconfig list the system's fonts.
  const std::vector<std::string>& fontNames();
  int frameCount() const { return frameCount_; }  // frames drawn since construction

  enum {
    METHOD_CLEAR = 0,
    METHOD_EFFECT = 1,
    METHOD_SET_TITLE = 2,
    METHOD_GET_SCREEN_MODE = 3,
    METHOD_SET_SCREEN_MODE = 4,
    METHOD_GET_FONT_NUMBER = 5,
    METHOD_GET_FONT_NAME = 6,
    METHOD_WAIT_UPDATE = 7,
    METHOD_SKIP = 8,
    METHOD_RESET_MOUSE = 9,
    METHOD_IS_HEADLESS = 10,
  };

 private:
  class ScreenMenu;

  void collectFontNames();
  void drawFrame();
  void dispatchToPlaneOrSelf(const InputEvent& event);
  bool transitionRunning() const;
  void endTransition(bool wasRunning);

  static const MethodEntry kMethodTable[];

  int windowX_, windowY_;              // window position; kQelScreenDefaultPosition lets the system choose
  int width_, height_;                 // game screen size, pixels
  QelScreen* screen_ = nullptr;        // owned; null when the window could not be made
  QelPixmap* windowSurface_ = nullptr; // owned view of the whole window surface
  bool menuShown_ = false;
  bool fullScreen_ = false;            // the mode in use
  std::string title_;                  // CP932
  int currentPlane_ = 0;               // 0 or 1
  LayerSet* planes_[2] = {};           // plane bits 1 and 2; owned
  QelCompositor* windowCompositor_ = nullptr;  // owned; draws plane images onto the window surface
  bool swapped_ = false;               // the previous scene is held on the other plane
  int frameAccumulator_ = 0;           // ms gathered towards the next frame, 0..33 between ticks
  std::unique_ptr<VNTransition> transition_;  // always made; runs one transition at a time
  int mouseX_ = 0, mouseY_ = 0;        // last mouse position routed
  VNLayerBase* grab_ = nullptr;        // gets mouse buttons and wheel first
  VNLayerBase* focus_ = nullptr;       // gets keys first
  bool resendMouse_ = false;           // route a move at the last position at the end of the tick
  bool skipFrame_ = false;             // the next frame finishes a running transition
  std::list<WaitInfo> updateWaiters_;  // threads waiting for the next drawn frame
  std::vector<std::string> fontNames_; // installed families, CP932, in enumeration order
  bool fontNamesCollected_ = false;    // fontNames_ holds the screen's answer
  bool windowsHidden_ = false;         // setDispMode hid the hideable windows
  bool keepScripts_ = false;           // a ScriptsKept lives: hidden layers come back as they were
  std::vector<HideableWindow> hideableWindows_;
  ScreenMenu* menu_ = nullptr;         // owned; null without a screen
  HttpServer* httpServer_ = nullptr;   // owned; null without a screen
  int frameCount_ = 0;
};

// The engine's display as a VNDisplay; null when there is none or it is another kind.
VNDisplay* vnDisplayOf(VNEngine* engine);
