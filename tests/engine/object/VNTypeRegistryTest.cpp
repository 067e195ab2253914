/*
 * Tests the process-wide type registry: merging method tables into a name-to-id map, looking up
 * ids by name through a registered type or an object, creating registered types by exact name, and
 * registering twice. Before each test the fixture registers the engine's types and Counter. The
 * registry outlives each test, so a test that adds an entry removes it again. Counter follows the
 * pattern of a scripted type: it merges its base's table and then its own, handles its own ids in
 * invoke and passes every other id to its base.
 */
#include "engine/object/VNTypeRegistry.h"

#include <gtest/gtest.h>

#include "engine/object/VNThread.h"
#include "tests/engine/VNTestObjects.h"

namespace {

// Rows merge in order, so a name seen again takes the later id. "a" goes from 1 to 3, and "b" goes
// from 2 to 20 in the second table. The row with a null name ends each table.
TEST(VNTypeRegistryTest, MergeLetsLaterRowsWin) {
  const MethodEntry first[] = {{"a", 1}, {"b", 2}, {"a", 3}, {nullptr, 0}};
  const MethodEntry second[] = {{"b", 20}, {"c", 30}, {nullptr, 0}};
  VNMethodMap map;
  vnMergeMethodTable(map, first);
  vnMergeMethodTable(map, second);
  EXPECT_EQ(map, (VNMethodMap{{"a", 3}, {"b", 20}, {"c", 30}}));
}

// A creatable type below Thread: takes over "stop" with an id of its own, adds a Japanese alias for
// it, and handles one id itself.
class Counter : public VNThread {
 public:
  // These ids lie far from the base ids the tests expect (400, 410, 411), so merging never mixes
  // them up.
  enum { METHOD_COUNT = 900, METHOD_OWN_STOP = 901 };
  static int reconfigs;

  Counter(VNEngine* engine, IScriptThread* args)
      : VNThread(engine), count(args ? args->argInt(1, 7) : 7) {}
  const char* typeName() const override { return "Counter"; }
  void step() override {}
  void reconfig() override { ++reconfigs; }
  void invoke(IScriptThread* args, int id) override {
    switch (id) {
      case METHOD_COUNT:
        args->setResultInt(++count);
        break;
      case METHOD_OWN_STOP:
        stopped = true;
        break;
      default:
        VNThread::invoke(args, id);
        break;
    }
  }
  // The base table goes in first, so Counter's "stop" row replaces Thread's 410 with 901.
  static void mergeMethodTables(VNMethodMap& map) {
    static const MethodEntry table[] = {
        {"count", METHOD_COUNT}, {"stop", METHOD_OWN_STOP}, {"停止", METHOD_OWN_STOP}, {nullptr, 0}};
    VNThread::mergeMethodTables(map);
    vnMergeMethodTable(map, table);
  }
  int count;
  bool stopped = false;
};
// The count carries over between tests, so CreateByTypeName compares it with the value read
// beforehand.
int Counter::reconfigs = 0;

class Unlisted : public VNObject {
 public:
  // Unlisted is never registered by the fixture, so at first it has no registry type.
  Unlisted() : VNObject(nullptr) {}
  const char* typeName() const override { return "Unlisted"; }
  static void mergeMethodTables(VNMethodMap& map) { VNObject::mergeMethodTables(map); }
};

class VNTypeRegistryTypes : public testing::Test {
 protected:
  void SetUp() override {
    vnRegisterAllTypes();
    // SetUp runs before every test, so both registrations meet entries already made by earlier
    // tests.
    vnRegisterTypeOnce<RegistTypeFactory<Counter>>("Counter");
  }
};

TEST_F(VNTypeRegistryTypes, ObjectAndThreadTablesWithAliases) {
  struct Row {
    const char* type;
    const char* name;
    int id;
  };
  // "処理待ち" as the CP932 bytes scripts carry, so the literal's encoding is checked too.
  const char* waitJa = "\x8f\x88\x97\x9d\x91\xd2\x82\xbf";
  // Object has no "stop", and lookups are case-sensitive ("Wait"). An empty name finds nothing.
  const Row rows[] = {
      {"Object", waitJa, 400}, {"Object", "wait", 400},  {"Object", "stop", -1},
      {"Object", "Wait", -1},  {"Thread", waitJa, 400},  {"Thread", "wait", 400},
      {"Thread", "stop", 410}, {"Thread", "isEnd", 411}, {"Thread", "", -1},
  };
  for (const Row& row : rows) {
    RegistType* type = vnFindType(row.type);
    ASSERT_NE(type, nullptr) << row.type;
    EXPECT_EQ(type->methodId(row.name), row.id) << row.type << " " << row.name;
  }
  EXPECT_STREQ("処理待ち", waitJa);
}

TEST_F(VNTypeRegistryTypes, InheritedTablesAndTakeOvers) {
  int destroyed = 0;
  TestThread thread("t", nullptr, &destroyed);  // typeName "Thread"
  EXPECT_EQ(thread.methodIdOf("処理待ち"), 400);
  EXPECT_EQ(thread.methodIdOf("isEnd"), 411);
  // A base type never sees a derived type's rows, and a null name gives -1 instead of a crash.
  EXPECT_EQ(thread.methodIdOf("count"), -1);
  EXPECT_EQ(thread.methodIdOf(nullptr), -1);

  Counter counter(nullptr, nullptr);
  EXPECT_EQ(counter.methodIdOf("wait"), 400);
  EXPECT_EQ(counter.methodIdOf("isEnd"), 411);
  EXPECT_EQ(counter.methodIdOf("stop"), Counter::METHOD_OWN_STOP);
  EXPECT_EQ(counter.methodIdOf("停止"), Counter::METHOD_OWN_STOP);
  EXPECT_EQ(counter.registType(), vnFindType("Counter"));
}

TEST_F(VNTypeRegistryTypes, InvokeSwitchesOnIdsAndPassesTheRestDown) {
  Counter counter(nullptr, nullptr);
  TestArgs args(&counter);
  // The count starts at 7 (null args), so the first call returns 8.
  counter.invoke(&args, counter.methodIdOf("count"));
  EXPECT_EQ(args.resultInt(), 8);
  counter.invoke(&args, counter.methodIdOf("停止"));
  EXPECT_TRUE(counter.stopped);
  counter.invoke(&args, counter.methodIdOf("isEnd"));  // handled by Thread
  EXPECT_EQ(args.resultKind(), IScriptThread::RESULT_BOOL);
  EXPECT_EQ(args.resultInt(), 1);
  TestThread caller;
  TestArgs wait(&caller, {});
  counter.invoke(&wait, counter.methodIdOf("wait"));  // handled by Object
  EXPECT_TRUE(caller.isWaiting());
  // An unknown name gives -1, which goes to the default case and on to VNThread::invoke.
  counter.invoke(&wait, counter.methodIdOf("no such method"));
  // Releases the caller left waiting by the wait call above before both objects go out of scope.
  counter.wakeWaiters();
}

TEST_F(VNTypeRegistryTypes, CreateByTypeName) {
  int before = Counter::reconfigs;
  TestArgs args(nullptr, {0, 41});  // index 0 stands for the type name
  VNObject* object = vnCreateObject(nullptr, "Counter", &args);
  ASSERT_NE(object, nullptr);
  auto* counter = dynamic_cast<Counter*>(object);
  ASSERT_NE(counter, nullptr);
  EXPECT_EQ(counter->count, 41);
  // Creation hands back one reference, and the release that drops it to 0 ends the object.
  EXPECT_EQ(object->refCount(), 1);
  EXPECT_EQ(Counter::reconfigs, before + 1);
  EXPECT_EQ(object->release(), 0);

  TestArgs none(nullptr, {});
  VNObject* defaulted = vnCreateObject(nullptr, "Counter", &none);
  ASSERT_NE(defaulted, nullptr);
  EXPECT_EQ(dynamic_cast<Counter*>(defaulted)->count, 7);
  defaulted->release();

  // Object and Thread are registered but cannot be created, so creating either by name gives null.
  EXPECT_EQ(vnCreateObject(nullptr, "Object", &args), nullptr);  // not creatable
  EXPECT_EQ(vnCreateObject(nullptr, "Thread", &args), nullptr);
  EXPECT_EQ(vnCreateObject(nullptr, "NoSuchType", &args), nullptr);
  EXPECT_EQ(vnCreateObject(nullptr, "counter", &args), nullptr);  // names are exact
}

TEST_F(VNTypeRegistryTypes, UnregisteredTypeBindsWhenRegisteredLater) {
  // The registry is the process's: the entry made here is taken out again when the test ends.
  struct Unregister {
    // The destructor erases the entry even when an ASSERT ends the test early.
    ~Unregister() { vnTypeRegistry().erase("Unlisted"); }
  } unregister;
  Unlisted object;
  EXPECT_EQ(object.registType(), nullptr);
  EXPECT_EQ(object.methodIdOf("wait"), -1);
  vnRegisterTypeOnce<RegistTypeFactoryNoCreate<Unlisted>>("Unlisted");
  // The same object now finds the inherited "wait", so its type is looked up at call time and not
  // fixed when the object was made.
  EXPECT_EQ(object.methodIdOf("wait"), 400);
}

TEST_F(VNTypeRegistryTypes, RegisteringTwiceChangesNothing) {
  RegistType* thread = vnFindType("Thread");
  // Comparing the size shows that a second full registration neither adds entries nor replaces
  // existing ones.
  size_t size = vnTypeRegistry().size();
  vnRegisterAllTypes();
  EXPECT_EQ(vnFindType("Thread"), thread);
  EXPECT_EQ(vnTypeRegistry().size(), size);
}

}  // namespace
