// Adv: the application's engine. It adds the game window's menu commands, keeps the menu items'
// enabled and checked states in step with the engine once per frame (through a cache, so an
// unchanged frame touches no menu item), and writes the support notice before the first engine
// message.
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
  const IVNMenu* menuSurface_ = nullptr;
  bool noticeShown_ = false;
};
