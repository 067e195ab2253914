#include "engine/object/IScriptThread.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include "engine/db/SqlStatement.h"
#include "tests/common/LogCapture.h"

#include "tests/engine/VNTestObjects.h"

namespace {

// A scene-player-like root that answers for its children.
class RootThread : public TestArgs {
 public:
  bool isSeeking() override { return true; }
  bool isSkipping() override { return true; }
  void printMessageV(const char* format, va_list args) override {
    char text[64];
    std::vsnprintf(text, sizeof text, format, args);
    messages.push_back(text);
  }
  void markShown(int type, const char* name) override { shown.push_back(std::to_string(type) + name); }
  std::vector<std::string> messages, shown;
};

TEST(IScriptThreadTest, ResultKindsReplaceEachOther) {
  TestArgs r;
  EXPECT_EQ(r.resultKind(), IScriptThread::RESULT_NONE);
  r.setResultBool(true);
  EXPECT_EQ(r.resultKind(), IScriptThread::RESULT_BOOL);
  EXPECT_EQ(r.resultInt(), 1);
  r.setResultString("42abc");
  EXPECT_EQ(r.resultKind(), IScriptThread::RESULT_STRING);
  EXPECT_EQ(r.resultInt(), 42);
  EXPECT_STREQ(r.resultString(), "42abc");
  r.setResultString(r.resultString() + 2);  // its own text
  EXPECT_STREQ(r.resultString(), "abc");
  r.setResultString(nullptr);
  EXPECT_STREQ(r.resultString(), "");
  r.setResultInt(-5);
  EXPECT_EQ(r.resultInt(), -5);
  EXPECT_EQ(r.resultString(), nullptr);
  r.clearResult();
  EXPECT_EQ(r.resultKind(), IScriptThread::RESULT_NONE);
  EXPECT_EQ(r.resultInt(), 0);
  EXPECT_EQ(r.takeResultStatement(), nullptr);
}

TEST(IScriptThreadTest, ObjectResultHoldsOneReference) {
  int destroyed = 0;
  auto* object = new ProbeObject(&destroyed);
  ProbeObject other;
  {
    TestArgs r;
    r.setResultObject(object);
    r.setResultObject(object);  // the same again changes nothing
    EXPECT_EQ(object->refCount(), 2);
    EXPECT_EQ(r.resultObject(), object);
    EXPECT_EQ(r.resultInt(), 0);
    object->release();  // the result now holds the only reference
    r.setResultObject(nullptr);
    EXPECT_EQ(r.resultKind(), IScriptThread::RESULT_NONE);
    EXPECT_EQ(destroyed, 1);

    r.setResultObject(&other);
    EXPECT_EQ(other.refCount(), 2);
  }
  EXPECT_EQ(other.refCount(), 1);  // destroying the carrier clears its result
}

TEST(IScriptThreadTest, QuestionsGoUpTheParentChain) {
  RootThread root;
  TestArgs child(nullptr, {}, &root), grandchild(nullptr, {}, &child);
  EXPECT_TRUE(grandchild.isSeeking());
  EXPECT_TRUE(grandchild.isSkipping());
  grandchild.printMessage("%s:%d", "line", 3);
  grandchild.markShown(2, "cg01");
  EXPECT_EQ(root.messages, (std::vector<std::string>{"line:3"}));
  EXPECT_EQ(root.shown, (std::vector<std::string>{"2cg01"}));

  TestArgs alone;
  EXPECT_FALSE(alone.isSeeking());
  EXPECT_FALSE(alone.isSkipping());
  alone.markShown(1, "x");  // nothing at the root
}

// A parent that goes first hands its children to its own parent: a forked thread that outlives
// the scene player which started its script never reaches the freed player.
TEST(IScriptThreadTest, ChildrenOfAParentThatGoesAwayMoveToItsParent) {
  RootThread root;
  auto* middle = new TestArgs(nullptr, {}, &root);
  TestArgs first(nullptr, {}, middle), second(nullptr, {}, middle);
  auto* third = new TestArgs(nullptr, {}, middle);
  delete third;  // leaves the list whole for its siblings
  delete middle;
  EXPECT_EQ(first.parent(), &root);
  EXPECT_EQ(second.parent(), &root);
  second.printMessage("after %d", 1);
  EXPECT_EQ(root.messages, (std::vector<std::string>{"after 1"}));

  // Without a grandparent the children become roots and answer for themselves.
  auto* lone = new RootThread;
  TestArgs orphan(nullptr, {}, lone), moved(nullptr, {}, lone);
  moved.setParent(&root);
  delete lone;
  EXPECT_EQ(orphan.parent(), nullptr);
  EXPECT_FALSE(orphan.isSeeking());
  EXPECT_EQ(moved.parent(), &root);
}

TEST(IScriptThreadTest, RootMessageIsCutAt1023BytesAndEndsTheLine) {
  TestArgs root;
  std::string longText(2000, 'a');
  LogCapture capture;
  root.printMessage("%s", "short");
  root.printMessage("%s", longText.c_str());
  std::string log = capture.text();
  EXPECT_EQ(log, "short\r\n" + std::string(1023, 'a') + "\r\n");
}

}  // namespace

namespace {

TEST(IScriptThreadTest, StatementResultIsOwnedUntilTaken) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  TestArgs args;
  // Replacing and clearing a statement result frees it (the leak checker watches this).
  args.setResultStatement(new SqlStatement(db, "select 1"));
  args.setResultStatement(new SqlStatement(db, "select 2"));
  args.setResultBool(true);
  args.setResultStatement(new SqlStatement(db, "select 3"));
  SqlStatement* taken = args.takeResultStatement();
  ASSERT_NE(taken, nullptr);
  int value = 0;
  EXPECT_TRUE(taken->queryInt(&value));
  EXPECT_EQ(value, 3);
  delete taken;
  sqlite3_close(db);
}

}  // namespace
