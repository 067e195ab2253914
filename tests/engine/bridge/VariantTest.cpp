/*
 * Checks how the bridge's Variant converts between empty, null, integer, boolean, real, text and
 * by-reference values, and how chains of references resolve. The helper renders each result as
 * "TYPE:value" or "fails", so one table of cases states every rule.
 */
#include "engine/bridge/Variant.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "TYPE:value" of a conversion, or "fails".
std::string convert(const Variant& v, uint16_t type) {
  Variant out;
  if (!variantChangeType(v, type, &out)) return "fails";
  switch (out.type()) {
    case VAR_I4: return "I4:" + std::to_string(out.integer());
    case VAR_BOOL: return "BOOL:" + std::to_string(out.integer());
    // Each UTF-16 unit is narrowed to one char, which is enough for the ASCII results in the
    // table.
    case VAR_BSTR: return "BSTR:" + std::string(out.bstr().begin(), out.bstr().end());
    default: return "type " + std::to_string(out.type());
  }
}

TEST(VariantTest, ConversionsFollowTheAutomationRules) {
  Variant referenced = Variant::i4(7);
  Variant anyRef = Variant::text(u" 12 ");
  struct Case {
    Variant value;
    uint16_t to;
    std::string want;
  };
  // Halves round to even: 2.5 gives 2, 3.5 gives 4, and the text "+4.5" gives 4. 3e10 is outside
  // the 32-bit range and fails. Text may have blanks around it, but only ASCII digits count, so
  // "12abc", "", "-" and a full-width digit fail. True is -1 both as an integer and as text. Null
  // converts to none of the three types, and conversion to R8 is not offered.
  const Case cases[] = {
      {Variant(), VAR_I4, "I4:0"},
      {Variant::null(), VAR_I4, "fails"},
      {Variant::i2(-3), VAR_I4, "I4:-3"},
      {Variant::boolean(true), VAR_I4, "I4:-1"},
      {Variant::r8(2.5), VAR_I4, "I4:2"},
      {Variant::r8(3.5), VAR_I4, "I4:4"},
      {Variant::r8(-2.6), VAR_I4, "I4:-3"},
      {Variant::r8(3e10), VAR_I4, "fails"},
      {Variant::text(u"12"), VAR_I4, "I4:12"},
      {Variant::text(u"  -12  "), VAR_I4, "I4:-12"},
      {Variant::text(u"+4.5"), VAR_I4, "I4:4"},
      {Variant::text(u"12abc"), VAR_I4, "fails"},
      {Variant::text(u""), VAR_I4, "fails"},
      {Variant::text(u"-"), VAR_I4, "fails"},
      {Variant::text(u"９"), VAR_I4, "fails"},
      {Variant::dispatch(nullptr), VAR_I4, "fails"},
      {Variant::byRef(&referenced, false), VAR_I4, "I4:7"},
      {Variant::byRef(&anyRef, true), VAR_I4, "I4:12"},
      {Variant::byRef(nullptr, true), VAR_I4, "fails"},
      {Variant(), VAR_BOOL, "BOOL:0"},
      {Variant::i4(2), VAR_BOOL, "BOOL:-1"},
      {Variant::i4(0), VAR_BOOL, "BOOL:0"},
      {Variant::r8(0.5), VAR_BOOL, "BOOL:-1"},
      {Variant::text(u"TRUE"), VAR_BOOL, "BOOL:-1"},
      {Variant::text(u"false"), VAR_BOOL, "BOOL:0"},
      {Variant::text(u"0"), VAR_BOOL, "BOOL:0"},
      {Variant::text(u" 3 "), VAR_BOOL, "BOOL:-1"},
      {Variant::text(u"yes"), VAR_BOOL, "fails"},
      {Variant::null(), VAR_BOOL, "fails"},
      {Variant(), VAR_BSTR, "BSTR:"},
      {Variant::i4(-42), VAR_BSTR, "BSTR:-42"},
      {Variant::boolean(true), VAR_BSTR, "BSTR:-1"},
      {Variant::boolean(false), VAR_BSTR, "BSTR:0"},
      {Variant::r8(1.25), VAR_BSTR, "BSTR:1.25"},
      {Variant::text(u"as is"), VAR_BSTR, "BSTR:as is"},
      {Variant::null(), VAR_BSTR, "fails"},
      {Variant::i4(1), VAR_R8, "fails"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(convert(c.value, c.to), c.want) << "type " << c.value.type() << " to " << c.to;
  }
}

TEST(VariantTest, ByReferenceValuesResolveToWhatTheyPointAt) {
  Variant inner = Variant::boolean(true);
  Variant middle = Variant::byRef(&inner, true);
  Variant outer = Variant::byRef(&middle, true);
  // A reference made with true carries VAR_VARIANT and may point at any kind. Made with false, it
  // carries the target's own type, here VAR_BOOL.
  EXPECT_EQ(middle.type(), VAR_BYREF | VAR_VARIANT);
  EXPECT_EQ(Variant::byRef(&inner, false).type(), VAR_BYREF | VAR_BOOL);
  ASSERT_NE(outer.resolved(), nullptr);
  // resolved follows the chain from outer through middle to inner.
  EXPECT_EQ(outer.resolved(), &inner);
  // A loop resolves to nothing instead of running forever.
  Variant a, b;
  a = Variant::byRef(&b, true);
  b = Variant::byRef(&a, true);
  EXPECT_EQ(a.resolved(), nullptr);
}

}  // namespace
