/*
 * Exercises the script bridge's object wrapper over a probe engine object whose methods hand back
 * what they read. Each test's fixture builds one probe and one IDispatchObject around it. A call
 * first turns a method name into an id with getIDsOfNames, then invoke passes the arguments,
 * stored last first, and fills a Variant result. The tests cover name lookup, argument conversion
 * and defaults, result kinds, references between wrapper, object and caller, re-entrant calls,
 * interface queries, and statement results turned into result sets.
 */
#include "engine/bridge/IDispatchObject.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "engine/bridge/IDispatchResultSet.h"
#include "engine/db/SqlStatement.h"
#include "engine/object/VNObject.h"
#include "engine/object/VNTypeRegistry.h"
#include "platform/util/QelCp932.h"

namespace {

// An engine object whose methods report what they read.
class BridgeProbe : public VNObject {
 public:
  // Ids run from ECHO = 1 to REENTER = 9. The unknown-id test uses 9999, which matches none of
  // them and so reaches the default case.
  enum { ECHO = 1, ADD, FLAG, NOTHING, SELF, QUERY, KINDS, CALLER, REENTER };
  // The optional counter goes up once when the probe is destroyed, so the lifetime test can see
  // when the last reference is dropped.
  explicit BridgeProbe(int* destroyed = nullptr) : VNObject(nullptr), destroyed_(destroyed) {}
  ~BridgeProbe() override {
    if (destroyed_) ++*destroyed_;
  }
  const char* typeName() const override { return "BridgeProbe"; }
  static void mergeMethodTables(VNMethodMap& map) {
    // Two names, the ASCII one and the Japanese one, map to ECHO, which is the alias the lookup
    // test checks. The nullptr entry ends the table.
    static const MethodEntry table[] = {{"echo", ECHO}, {"エコー", ECHO}, {"add", ADD},     {"flag", FLAG},
                                        {"nothing", NOTHING}, {"self", SELF}, {"query", QUERY}, {"kinds", KINDS},
                                        {"caller", CALLER}, {"reenter", REENTER}, {nullptr, 0}};
    // The base type's table is merged first and this one after it, so the probe answers the base
    // names as well as its own.
    VNObject::mergeMethodTables(map);
    vnMergeMethodTable(map, table);
  }
  void invoke(IScriptThread* args, int id) override {
    switch (id) {
      case ECHO: args->setResultString(args->argString(0, "default")); break;
      // With add(3, 4) the result is 3*10+4 = 34. With no arguments the defaults give 100*10+2 =
      // 1002, so an argument that reads as missing shows up as a 100 or a 2 in the result.
      case ADD: args->setResultInt(args->argInt(0, 100) * 10 + args->argInt(1, 2)); break;
      case FLAG: args->setResultBool(args->argBool(0, true)); break;
      case NOTHING: break;
      case SELF: args->setResultObject(this); break;
      case QUERY: args->setResultStatement(new SqlStatement(db, "select 5")); break;
      case KINDS: {
        std::string kinds;
        // The loop runs up to argCount() inclusive, one index past the last argument, and the
        // kinds test expects that extra slot to read as 0.
        for (int i = 0; i <= args->argCount(); ++i) kinds += std::to_string(args->argType(i));
        args->setResultString(kinds.c_str());
        break;
      }
      // The result is true only when the wrapper passed on the caller the test expects.
      case CALLER: args->setResultBool(args->callerThread() == expectedCaller); break;
      case REENTER: {
        // Reads its argument, calls back through the same wrapper, and reads it again.
        const std::string before = args->argString(0, "");
        // kept holds the returned pointer itself, not a copy, so the result also shows whether
        // that text still stands after the inner call.
        const char* kept = args->argString(0, "");
        const Variant inner = Variant::text(u"inner");
        Variant ignored;
        // The inner ECHO call, with the one argument "inner", goes through the wrapper under test;
        // its result lands in ignored.
        reenterThrough->invoke(ECHO, 0, {&inner, 1}, &ignored);
        args->setResultString((before + "+" + kept + "+" + args->argString(0, "")).c_str());
        break;
      }
      default: VNObject::invoke(args, id); break;
    }
  }
  // QUERY prepares its statement on this handle, so it must be open before any query call.
  sqlite3* db = nullptr;
  VNObject* expectedCaller = nullptr;
  // REENTER calls through this pointer, so it must be set before that method is called.
  Dispatch* reenterThrough = nullptr;

 private:
  int* destroyed_;
};

class IDispatchObjectTest : public testing::Test {
 protected:
  void SetUp() override {
    vnRegisterTypeOnce<RegistTypeFactoryNoCreate<BridgeProbe>>("BridgeProbe");
    probe_ = new BridgeProbe(&destroyed_);
    // The wrapper starts with no caller; the lifetime test replaces it with one that has a caller.
    wrapper_ = new IDispatchObject(probe_, nullptr);
  }
  void TearDown() override {
    // Each release happens only if the pointer is still set, because the lifetime test releases
    // both itself and sets them to null.
    if (wrapper_) wrapper_->release();
    if (probe_) probe_->release();
  }
  int32_t id(const char16_t* name) {
    std::u16string n(name);
    int32_t out = 0;
    // For an unknown name, out takes the value the lookup writes there, which the lookup test
    // shows is kUnknownDispatchId.
    wrapper_->getIDsOfNames(&n, 1, &out);
    return out;
  }
  // A call with its arguments in the method's order (the bridge stores them last first).
  Variant call(const char16_t* name, std::vector<Variant> args = {}) {
    // For call(u"add", {3, 4}) the stored order is {4, 3}, and the method's argument 0 is still 3.
    std::vector<Variant> stored(args.rbegin(), args.rend());
    Variant result;
    EXPECT_EQ(wrapper_->invoke(id(name), 0, {stored.data(), static_cast<unsigned>(stored.size())}, &result), BRIDGE_OK);
    return result;
  }
  static std::string text(const Variant& v) {
    // A result that is not text renders as "type N", so a failing comparison shows which kind came
    // back.
    return v.type() == VAR_BSTR ? qelUtf16ToCp932(v.bstr()) : "type " + std::to_string(v.type());
  }

  int destroyed_ = 0;
  BridgeProbe* probe_ = nullptr;
  IDispatchObject* wrapper_ = nullptr;
};

TEST_F(IDispatchObjectTest, NamesAreTheScriptTypesMethodsWithTheirAliases) {
  const std::u16string names[] = {u"echo", u"nosuch", u"add", u"エコー", u"Echo"};
  int32_t ids[5] = {};
  // The status reports the miss, while each name still gets its own slot: either its id or
  // kUnknownDispatchId.
  EXPECT_EQ(wrapper_->getIDsOfNames(names, 5, ids), BRIDGE_UNKNOWN_NAME);
  EXPECT_EQ(ids[0], BridgeProbe::ECHO);
  EXPECT_EQ(ids[1], kUnknownDispatchId);
  EXPECT_EQ(ids[2], BridgeProbe::ADD);  // looked up after the unknown one
  EXPECT_EQ(ids[3], BridgeProbe::ECHO);
  // "Echo" misses although "echo" is found, so names are matched with their case.
  EXPECT_EQ(ids[4], kUnknownDispatchId);
  // With only the first name counted, the unknown names after it are not read and the status is
  // OK.
  EXPECT_EQ(wrapper_->getIDsOfNames(names, 1, ids), BRIDGE_OK);
}

TEST_F(IDispatchObjectTest, ArgumentsComeInOrderConvertedOrDefaulted) {
  EXPECT_EQ(call(u"add", {Variant::i4(3), Variant::i4(4)}).integer(), 34);
  EXPECT_EQ(call(u"add", {Variant::i4(3)}).integer(), 32);                 // the missing one defaults
  EXPECT_EQ(call(u"add").integer(), 1002);
  EXPECT_EQ(call(u"add", {Variant::text(u"12"), Variant::i2(5)}).integer(), 125);  // text read as a number
  // "x" reads as 0 and true reads as -1, so the result is 0*10 + -1 = -1.
  EXPECT_EQ(call(u"add", {Variant::text(u"x"), Variant::boolean(true)}).integer(), -1);  // no number: 0
  // A real and a null give no argument kind, so both defaults apply: 1002.
  EXPECT_EQ(call(u"add", {Variant::r8(7.5), Variant::null()}).integer(), 1002);  // no argument kinds
  Variant target = Variant::i4(9);
  // A reference to an integer reads as that integer: 9*10 + the default 2 = 92.
  EXPECT_EQ(call(u"add", {Variant::byRef(&target, true)}).integer(), 92);
  EXPECT_EQ(text(call(u"echo", {Variant::i4(-5)})), "-5");
  EXPECT_EQ(text(call(u"echo", {Variant::boolean(false)})), "0");
  EXPECT_EQ(text(call(u"echo", {Variant::text(u"")})), "");
  EXPECT_EQ(text(call(u"echo", {Variant::text(u"日本")})), "日本");
  EXPECT_EQ(text(call(u"echo")), "default");
  EXPECT_EQ(call(u"flag").integer(), VAR_TRUE);
  EXPECT_EQ(call(u"flag", {Variant::text(u"False")}).integer(), VAR_FALSE);
  // A nonzero number reads as true. On the next line, text that names no boolean reads as false
  // rather than the default true.
  EXPECT_EQ(call(u"flag", {Variant::i4(2)}).integer(), VAR_TRUE);
  EXPECT_EQ(call(u"flag", {Variant::text(u"maybe")}).integer(), VAR_FALSE);
  // The result keeps the bool type rather than turning into an integer.
  EXPECT_EQ(call(u"flag", {Variant::boolean(false)}).type(), VAR_BOOL);
}

TEST_F(IDispatchObjectTest, ArgumentKindsFollowTheValueType) {
  Variant b = Variant::boolean(true);
  // A second wrapper over the same probe supplies the two object arguments.
  IDispatchObject* other = new IDispatchObject(probe_, nullptr);
  const Variant args[] = {Variant::boolean(true), Variant::i2(1),      Variant::i4(1),
                          Variant::text(u"t"),    Variant::r8(1),      Variant::null(),
                          Variant(),              Variant::byRef(&b, false), Variant::dispatch(other),
                          Variant::unknown(other)};
  other->release();
  // The bridge's own wrappers are no engine objects, so they are no object arguments either.
  EXPECT_EQ(text(call(u"kinds", std::vector<Variant>(std::begin(args), std::end(args)))), "12230001000");
}

TEST_F(IDispatchObjectTest, AMethodThatSetsNothingAnswersNull) {
  EXPECT_EQ(text(call(u"echo", {Variant::text(u"once")})), "once");
  // Each call starts from a null result: nothing answers null even right after echo set a string,
  // and again after self set an object.
  EXPECT_EQ(call(u"nothing").type(), VAR_NULL);
  EXPECT_EQ(call(u"self").type(), VAR_DISPATCH);
  EXPECT_EQ(call(u"nothing").type(), VAR_NULL);
  // An unknown id reaches the object's own handling and answers null too.
  Variant result;
  EXPECT_EQ(wrapper_->invoke(9999, 0, {nullptr, 0}, &result), BRIDGE_OK);
  EXPECT_EQ(result.type(), VAR_NULL);
  // A null result pointer is accepted, and the call still reports OK.
  EXPECT_EQ(wrapper_->invoke(BridgeProbe::ECHO, 0, {nullptr, 0}, nullptr), BRIDGE_OK);
}

TEST_F(IDispatchObjectTest, WrappersKeepTheirObjectAliveAndShareTheCaller) {
  // A second probe serves only as the caller object.
  auto* caller = new BridgeProbe;
  probe_->expectedCaller = caller;
  wrapper_->release();
  wrapper_ = new IDispatchObject(probe_, caller);
  caller->release();  // the wrapper holds its own reference
  EXPECT_EQ(call(u"caller").integer(), VAR_TRUE);
  // self hands back a new wrapper around the same probe, and a call through it sees the same
  // caller.
  Variant self = call(u"self");
  ASSERT_EQ(self.type(), VAR_DISPATCH);
  ASSERT_NE(self.object(), nullptr);
  Variant viaSelf;
  std::u16string name = u"caller";
  int32_t callerId = 0;
  ASSERT_EQ(self.object()->getIDsOfNames(&name, 1, &callerId), BRIDGE_OK);
  self.object()->invoke(callerId, 0, {nullptr, 0}, &viaSelf);
  EXPECT_EQ(viaSelf.integer(), VAR_TRUE);

  // The test drops its own probe reference first. The wrappers still hold theirs, so the counter
  // stays at 0.
  probe_->release();
  probe_ = nullptr;
  EXPECT_EQ(destroyed_, 0);
  wrapper_->release();
  wrapper_ = nullptr;
  EXPECT_EQ(destroyed_, 0);  // the returned wrapper still holds it
  // Clearing the Variant drops the last wrapper and with it the last reference, so the destructor
  // sets the counter to 1. Both fixture pointers are already null, so TearDown skips them.
  self = Variant();
  EXPECT_EQ(destroyed_, 1);
}

TEST_F(IDispatchObjectTest, ACallBackThroughTheSameWrapperLeavesTheOuterArguments) {
  // The inner call re-enters the very wrapper whose outer call is still running.
  probe_->reenterThrough = wrapper_;
  // The copy taken before, the kept pointer and the read after must all still be "outer", not the
  // inner call's "inner".
  EXPECT_EQ(text(call(u"reenter", {Variant::text(u"outer")})), "outer+outer+outer");
}

TEST_F(IDispatchObjectTest, QueryInterfaceGivesOnlyUnknownAndDispatch) {
  // out starts as a non-null value, so the test can see the failing query write null into it.
  Dispatch* out = reinterpret_cast<Dispatch*>(1);
  EXPECT_EQ(wrapper_->queryInterface(BridgeInterface::Other, &out), BRIDGE_NO_INTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(wrapper_->queryInterface(BridgeInterface::Dispatch, nullptr), BRIDGE_POINTER);
  for (BridgeInterface which : {BridgeInterface::Unknown, BridgeInterface::Dispatch}) {
    ASSERT_EQ(wrapper_->queryInterface(which, &out), BRIDGE_OK);
    EXPECT_EQ(out, wrapper_);
    // Each successful query adds a reference. Releasing it leaves 1, the fixture's own reference.
    EXPECT_EQ(out->release(), 1u);
  }
}

TEST_F(IDispatchObjectTest, AStatementResultBecomesAResultSet) {
  // QUERY prepares its statement on this handle, so the database opens before the call.
  ASSERT_EQ(sqlite3_open(":memory:", &probe_->db), SQLITE_OK);
  {
    // The block ends this Variant, and with it the result set, before the database is closed.
    Variant set = call(u"query");
    ASSERT_EQ(set.type(), VAR_DISPATCH);
    std::u16string names[] = {u"next", u"getInt"};
    int32_t ids[2];
    ASSERT_EQ(set.object()->getIDsOfNames(names, 2, ids), BRIDGE_OK);
    Variant row, value;
    set.object()->invoke(ids[0], 0, {nullptr, 0}, &row);
    EXPECT_EQ(row.integer(), VAR_TRUE);
    Variant column = Variant::i4(0);
    set.object()->invoke(ids[1], 0, {&column, 1}, &value);
    // next moved onto the single row of "select 5", and getInt on column 0 reads its 5.
    EXPECT_EQ(value.integer(), 5);
  }
  sqlite3_close(probe_->db);
}

}  // namespace
