// The engine's named pop-up browser windows: the map, the per-tick poll, the close at quit, and
// the rectangles kept in user variables between runs.
#include <string>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"

namespace {

VNPopupBrowserFactory gPopupFactory = nullptr;

std::string rectVariable(const char* name, const char* field) { return std::string("browser.") + name + field; }

}  // namespace

void vnSetPopupBrowserFactory(VNPopupBrowserFactory factory) { gPopupFactory = factory; }

void vnSaveBrowserWindowRect(VNEngine* engine, const char* name, VNPopupBrowser* window) {
  int x, y, w, h;
  if (!engine || !name || !window || !window->screenRect(&x, &y, &w, &h)) return;
  // A savepoint is a transaction of its own, and nests inside one the engine has open at exit.
  Database* db = engine->userDb();
  if (db) db->exec("SAVEPOINT browser_rect;");
  engine->setUserInt(rectVariable(name, ".x").c_str(), x);
  engine->setUserInt(rectVariable(name, ".y").c_str(), y);
  engine->setUserInt(rectVariable(name, ".w").c_str(), w);
  engine->setUserInt(rectVariable(name, ".h").c_str(), h);
  if (db) db->exec("RELEASE browser_rect;");
}

void vnRestoreBrowserWindowRect(VNEngine* engine, const char* name, VNPopupBrowser* window) {
  if (!engine || !name || !window) return;
  int x, y, w, h;
  engine->getUserInt(rectVariable(name, ".x").c_str(), &x, 0);
  engine->getUserInt(rectVariable(name, ".y").c_str(), &y, 0);
  engine->getUserInt(rectVariable(name, ".w").c_str(), &w, -1);
  engine->getUserInt(rectVariable(name, ".h").c_str(), &h, -1);
  if (w <= 0 || h <= 0) return;
  // A window wholly off the left or top edge (a monitor since removed) comes back to the edge.
  if (int64_t{x} + w < 0) x = 0;
  if (int64_t{y} + h < 0) y = 0;
  window->place(x, y, w, h);
}

void VNEngine::openBrowserWindow(const char* name, const char* page, bool topLevel) {
  if (!name) return;
  if (VNPopupBrowser* open = findBrowserWindow(name)) {
    open->refresh();
    return;
  }
  VNPopupBrowser* window = gPopupFactory ? gPopupFactory(this, topLevel) : nullptr;
  if (!window) return;
  popups_[name] = window;
  vnRestoreBrowserWindowRect(this, name, window);
  window->navigate(page);
}

VNPopupBrowser* VNEngine::findBrowserWindow(const char* name) const {
  if (!name) return nullptr;
  auto it = popups_.find(name);
  return it == popups_.end() ? nullptr : it->second;
}

void VNEngine::pollBrowserWindows() {
  for (auto it = popups_.begin(); it != popups_.end();) {
    VNPopupBrowser* window = it->second;
    if (window->gone()) {
      vnSaveBrowserWindowRect(this, it->first.c_str(), window);
      it = popups_.erase(it);
      delete window;
      continue;
    }
    if (window->reloadPending()) window->refresh();
    ++it;
  }
}

void VNEngine::closeBrowserWindows() {
  // Taken out first: a window's destruction must not find itself in the map.
  std::map<std::string, VNPopupBrowser*> windows;
  windows.swap(popups_);
  for (auto& [name, window] : windows) {
    vnSaveBrowserWindowRect(this, name.c_str(), window);
    delete window;
  }
}
