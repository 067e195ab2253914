// IScriptThread: the argument and result carrier every invoke, getProperty and setProperty receives.
// Implementers read arguments from their own source (a Lua stack, a COM call, method code) and the
// base keeps the one result of the last call. Questions about the running scene (seeking, skipping,
// messages, shown marks) go up the parent chain; the root answers them itself.
//
// A parent does not own its children and may go first (a scene player released while a thread its
// script forked still runs): each IScriptThread keeps the list of its children, and one that goes
// away hands them to its own parent, so no thread ever reaches a released parent.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

class VNObject;
class SqlStatement;
struct lua_State;

class IScriptThread {
 public:
  enum ResultKind {
    RESULT_NONE = 0,
    RESULT_BOOL = 1,
    RESULT_INT = 2,
    RESULT_STRING = 3,
    RESULT_OBJECT = 4,
    RESULT_STATEMENT = 5,
  };
  // Argument kinds answered by argType.
  enum ArgKind { ARG_NONE = 0, ARG_BOOL = 1, ARG_INT = 2, ARG_STRING = 3, ARG_OBJECT = 4 };

  explicit IScriptThread(IScriptThread* parent = nullptr) { link(parent); }
  IScriptThread(const IScriptThread&) = delete;
  IScriptThread& operator=(const IScriptThread&) = delete;

  virtual int argCount();
  virtual int argType(int index);
  virtual VNObject* argObject(int index);
  // The argument's own text (a string, or a number written as text), or null when it has none: nil,
  // a boolean, a table, a function, an object or a missing argument. Valid until the end of the call.
  // Callers that need a text call argString, which cannot hand back null.
  virtual const char* argText(int index);
  virtual bool argBool(int index, bool def);
  virtual int argInt(int index, int def);
  virtual bool pushFunctionArg(int index, lua_State* target);
  virtual VNObject* callerThread() = 0;
  virtual bool isSeeking();
  virtual bool isSkipping();
  virtual void printMessageV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
  virtual void markShown(int type, const char* name);
  virtual ~IScriptThread();  // clears the result; the children go to this one's parent

  void printMessage(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The argument's text, or def for an argument without one. def must be a text: a script can pass
  // a boolean or a table wherever a name is expected, and a null here would reach every caller
  // that takes the answer as a string. An optional text is argText, checked by the caller.
  const char* argString(int index, const char* def) {
    const char* text = argText(index);
    return text ? text : (def ? def : "");
  }
  const char* argString(int index, std::nullptr_t) = delete;  // use argText

  IScriptThread* parent() const { return parent_; }
  void setParent(IScriptThread* parent);

  // Every setter first clears the previous result.
  void clearResult();
  void setResultBool(bool value);
  void setResultInt(int value);
  void setResultString(const char* text);           // copied; null becomes ""
  void setResultObject(VNObject* object);           // takes a reference; null leaves no result
  void setResultStatement(SqlStatement* statement);  // takes ownership; null clears

  int resultKind() const { return resultKind_; }
  VNObject* resultObject() const { return resultKind_ == RESULT_OBJECT ? object_ : nullptr; }
  SqlStatement* takeResultStatement();  // hands the statement over and clears the result
  int resultInt() const;                // a text result through atoi; an object result gives 0
  const char* resultString() const;     // null unless the result is a text

 private:
  int resultKind_ = RESULT_NONE;
  VNObject* object_ = nullptr;          // kind 4; one reference
  SqlStatement* statement_ = nullptr;   // kind 5; owned
  std::string text_;                    // kind 3
  int value_ = 0;                       // kinds 1 and 2 (bool as 0/1)
  IScriptThread* parent_ = nullptr;     // not owned; null at the root
  // The children, linked through their sibling fields; kept only so that they can be handed on.
  IScriptThread* firstChild_ = nullptr;
  IScriptThread* nextSibling_ = nullptr;
  IScriptThread* prevSibling_ = nullptr;

  void link(IScriptThread* parent);
  void unlink();
};

// The root's message: formatted into 1024 bytes (longer text is cut at 1023), then "\r\n", to log
// level 2. The engine's own messages are written the same way.
void vnWriteMessageV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
