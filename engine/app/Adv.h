// PLACEHOLDER: the smallest application object the main loop needs (a quit flag, an empty running
// list, the restart flag) until the engine object with its settings, scheduler and scripts lands
// and `Adv` becomes its subclass.
#pragma once
#include <cstdint>
#include <string>

class Adv {
 public:
  explicit Adv(std::string baseFolder);
  virtual ~Adv();

  void update(uint32_t elapsedMs);
  // Starts a script by name; returns false when it cannot be started.
  bool runScript(const char* name, bool exclusive);
  void exit() { quit_ = true; }

  bool quitRequested() const { return quit_; }
  bool runningEmpty() const { return true; }
  bool restartRequested() const { return restart_; }
  const std::string& baseFolder() const { return baseFolder_; }
  uint32_t elapsedTotal() const { return elapsedTotal_; }

 private:
  std::string baseFolder_;
  bool quit_ = false;
  bool restart_ = false;
  uint32_t elapsedTotal_ = 0;
};
