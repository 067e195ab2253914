// Small objects the object-model tests share: an argument carrier, a probe object that counts its
// destruction, and a thread whose step and wake run test code.
#pragma once
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/object/IScriptThread.h"
#include "engine/object/VNThread.h"

// Integer arguments and the calling thread, as a script call would hand them over.
class TestArgs : public IScriptThread {
 public:
  explicit TestArgs(VNObject* caller = nullptr, std::vector<int> ints = {}, IScriptThread* parent = nullptr)
      : IScriptThread(parent), caller_(caller), ints_(std::move(ints)) {}
  int argCount() override { return static_cast<int>(ints_.size()); }
  int argType(int i) override { return i >= 0 && i < argCount() ? ARG_INT : ARG_NONE; }
  int argInt(int i, int def) override { return i >= 0 && i < argCount() ? ints_[i] : def; }
  VNObject* callerThread() override { return caller_; }

 private:
  VNObject* caller_;
  std::vector<int> ints_;
};

// Counts its destruction into *destroyed and may run code from removeWaiter.
class ProbeObject : public VNObject {
 public:
  explicit ProbeObject(int* destroyed = nullptr) : VNObject(nullptr), destroyed_(destroyed) {}
  ~ProbeObject() override {
    if (destroyed_) ++*destroyed_;
  }
  void removeWaiter(VNObject* waiter) override {
    if (onRemoveWaiter) onRemoveWaiter(this);
    VNObject::removeWaiter(waiter);
  }
  std::function<void(ProbeObject*)> onRemoveWaiter;

 private:
  int* destroyed_;
};

class TestThread : public VNThread {
 public:
  explicit TestThread(std::string name = "t", std::vector<std::string>* log = nullptr, int* destroyed = nullptr)
      : VNThread(nullptr), name_(std::move(name)), log_(log), destroyed_(destroyed) {}
  ~TestThread() override {
    if (destroyed_) ++*destroyed_;
  }
  void step() override {
    ++steps;
    if (onStep) onStep(this);
  }
  void wake(VNObject* from) override {
    if (log_) log_->push_back(name_);
    VNThread::wake(from);
    if (onWake) onWake(this, from);
  }
  std::function<void(TestThread*)> onStep;
  std::function<void(TestThread*, VNObject*)> onWake;
  int steps = 0;

 private:
  std::string name_;
  std::vector<std::string>* log_;
  int* destroyed_;
};

// Stand-in for the engine's running list, for threads without an engine: start() appends here
// with one reference once a test installs addRunning as the running-thread hook.
inline std::vector<VNThread*>* gRunning = nullptr;

inline void addRunning(VNEngine*, VNThread* thread) {
  if (std::find(gRunning->begin(), gRunning->end(), thread) != gRunning->end()) return;
  thread->addRef();
  gRunning->push_back(thread);
}
