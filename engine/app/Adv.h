// Adv: the application's engine. It adds the game window's menu commands, keeps the menu items'
// enabled and checked states in step with the engine once per frame (through a cache, so an
// unchanged frame touches no menu item), and writes the support notice before the first engine
// message. The web-site item opens the game's own page; it and the Update items are gray when the
// game has no page or no updater.
#pragma once
#include <string>

#include "engine/core/VNEngine.h"

class Adv : public VNEngine {
 public:
  explicit Adv(std::string baseFolder);
  ~Adv() override;

  void printMessageV(const char* format, va_list args) override __attribute__((format(printf, 2, 0)));
  void onMenuCommand(unsigned id) override;
  void onFrame() override;

 private:
  enum { kMenuStates = 10 };
  int menuCache_[kMenuStates];  // -1 unknown
  // The game's web page (system variable "webSite", http or https only; empty without one) and
  // whether the game folder holds the updater the Update items start: their items are gray
  // without them.
  std::string webSite_;
  bool hasUpdater_ = false;
  const IVNMenu* menuSurface_ = nullptr;
  bool noticeShown_ = false;
};
