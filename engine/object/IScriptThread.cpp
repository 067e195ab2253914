/*
 * Implements the shared argument and result carrier. Argument accessors answer as if no argument
 * was passed, while scene questions, messages and shown marks climb the parent chain to a root
 * that logs or answers false. The one result slot owns either an object reference or a statement
 * and is emptied before each new result. Children sit in an intrusive list at their parent, so a
 * destroyed thread can reparent them before unlinking itself.
 */
#include "engine/object/IScriptThread.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/db/SqlStatement.h"
#include "engine/object/VNObject.h"
#include "platform/log/QelLog.h"

void vnWriteMessageV(const char* format, va_list args) {
  // vsnprintf with 1024 writes at most 1023 characters plus a terminator. With length clamped to
  // 1023, the three bytes "\r\n\0" end at index 1025, inside the 1026-byte buffer. A
  // 2000-character message is cut to 1023 characters followed by CRLF.
  char text[1024 + 2];
  int length = std::vsnprintf(text, 1024, format, args);
  // An encoding error gives a negative length; only "\r\n" is then logged.
  if (length < 0) length = 0;
  if (length > 1023) length = 1023;
  std::memcpy(text + length, "\r\n", 3);
  qelLogWrite(2, text);
}

IScriptThread::~IScriptThread() {
  clearResult();
  while (firstChild_) firstChild_->setParent(parent_);
  unlink();
}

void IScriptThread::setParent(IScriptThread* parent) {
  if (parent == parent_) return;
  unlink();
  link(parent);
}

void IScriptThread::link(IScriptThread* parent) {
  parent_ = parent;
  if (!parent) return;
  // New children go to the head of the list, so the list runs newest first.
  nextSibling_ = parent->firstChild_;
  if (nextSibling_) nextSibling_->prevSibling_ = this;
  parent->firstChild_ = this;
}

void IScriptThread::unlink() {
  if (!parent_) return;
  if (prevSibling_) {
    prevSibling_->nextSibling_ = nextSibling_;
  } else {
    parent_->firstChild_ = nextSibling_;
  }
  if (nextSibling_) nextSibling_->prevSibling_ = prevSibling_;
  prevSibling_ = nextSibling_ = nullptr;
  parent_ = nullptr;
}

int IScriptThread::argCount() { return 0; }

int IScriptThread::argType(int) { return ARG_NONE; }

VNObject* IScriptThread::argObject(int) { return nullptr; }

const char* IScriptThread::argText(int) { return nullptr; }

bool IScriptThread::argBool(int, bool def) { return def; }

int IScriptThread::argInt(int, int def) { return def; }

bool IScriptThread::pushFunctionArg(int, lua_State*) { return false; }

bool IScriptThread::isSeeking() { return parent_ && parent_->isSeeking(); }

bool IScriptThread::isSkipping() { return parent_ && parent_->isSkipping(); }

void IScriptThread::printMessageV(const char* format, va_list args) {
  if (parent_) {
    parent_->printMessageV(format, args);
  } else {
    vnWriteMessageV(format, args);
  }
}

void IScriptThread::markShown(int type, const char* name) {
  if (parent_) parent_->markShown(type, name);
}

void IScriptThread::printMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printMessageV(format, args);
  va_end(args);
}

void IScriptThread::clearResult() {
  // Fields are reset before the object is released, so a destructor that reaches back here finds
  // an empty result.
  VNObject* object = object_;
  SqlStatement* statement = statement_;
  resultKind_ = RESULT_NONE;
  object_ = nullptr;
  statement_ = nullptr;
  text_.clear();
  value_ = 0;
  // The statement is deleted before the object is released.
  delete statement;
  if (object) object->release();
}

void IScriptThread::setResultBool(bool value) {
  clearResult();
  resultKind_ = RESULT_BOOL;
  value_ = value ? 1 : 0;
}

void IScriptThread::setResultInt(int value) {
  clearResult();
  resultKind_ = RESULT_INT;
  value_ = value;
}

void IScriptThread::setResultString(const char* text) {
  // The text may be the current result's own; copy it before clearing.
  std::string copy = text ? text : "";
  clearResult();
  resultKind_ = RESULT_STRING;
  text_ = std::move(copy);
}

void IScriptThread::setResultObject(VNObject* object) {
  // Returning here leaves the reference count untouched when the same object is set again.
  if (resultKind_ == RESULT_OBJECT && object_ == object) return;
  // Referenced first: the old result may hold the only other reference to the new one.
  if (object) object->addRef();
  clearResult();
  if (!object) return;
  resultKind_ = RESULT_OBJECT;
  object_ = object;
}

void IScriptThread::setResultStatement(SqlStatement* statement) {
  // Without this check, clearResult would delete the statement that is then stored.
  if (resultKind_ == RESULT_STATEMENT && statement_ == statement) return;
  clearResult();
  if (!statement) return;
  resultKind_ = RESULT_STATEMENT;
  statement_ = statement;
}

SqlStatement* IScriptThread::takeResultStatement() {
  SqlStatement* statement = resultKind_ == RESULT_STATEMENT ? statement_ : nullptr;
  // Nulling the field first keeps clearResult from deleting the statement, so the caller owns it.
  // Any other kind of result is still cleared.
  statement_ = nullptr;
  clearResult();
  return statement;
}

int IScriptThread::resultInt() const {
  switch (resultKind_) {
    case RESULT_OBJECT:
      return 0;
    case RESULT_STRING:
      // atoi reads leading digits: "12abc" gives 12, while non-numeric text gives 0.
      return std::atoi(text_.c_str());
    default:
      return value_;
  }
}

const char* IScriptThread::resultString() const {
  return resultKind_ == RESULT_STRING ? text_.c_str() : nullptr;
}
