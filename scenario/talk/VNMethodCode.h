// VNMethodCode: the thread that runs a method-code blob (a method-code line, a talk's phrase
// code). It selects stage objects and calls their script methods with the blob's literal
// arguments, one item per step, answering the called methods' argument questions itself; the
// scene's questions (seeking, skipping, messages, shown marks) go to its parent.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "engine/object/IScriptThread.h"
#include "engine/object/VNThread.h"
#include "scenario/scene/CScene.h"
#include "scenario/scene/MethodCodeBlob.h"

class VNMethodCode : public VNThread, public IScriptThread {
 public:
  // Reads length bytes at code; a length of 0 or less gives no items. A blob that is cut short
  // keeps the items before the cut and reports where it was, naming the scene and line.
  VNMethodCode(CScene* scene, const void* code, int length, IScriptThread* parent);

  void step() override;

  int argCount() override;
  int argType(int index) override;
  VNObject* argObject(int index) override;
  const char* argText(int index) override;
  bool argBool(int index, bool def) override;
  int argInt(int index, int def) override;
  VNObject* callerThread() override { return this; }

  const std::vector<MethodCodeItem>& items() const { return items_; }
  VNObject* target() const { return target_.get(); }

 private:
  const MethodCodeArg* arg(int index) const;
  void call(const MethodCodeItem& item);
  void selectTarget(const MethodCodeItem& item);
  void endTarget(const MethodCodeItem& item);

  CScene* scene_;              // not owned: the scene owns the line that owns this thread
  CountedRef<VNObject> target_;
  size_t next_ = 0;            // the item the next step runs
  std::vector<MethodCodeItem> items_;
  const MethodCodeItem* current_ = nullptr;  // the call whose arguments are asked for
  std::deque<std::string> texts_;            // argText answers of the current call
};
