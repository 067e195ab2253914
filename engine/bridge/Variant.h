// engine/bridge: the value type that crosses the boundary between engine objects and the script
// of hosted web pages. Its type codes and conversion rules are those of OLE automation values,
// which page script and the engine's objects were written against: a by-reference value points to
// another Variant, a boolean true is -1, text is UTF-16.
#pragma once
#include <cstdint>
#include <string>

class Dispatch;

enum VariantType : uint16_t {
  VAR_EMPTY = 0,
  VAR_NULL = 1,
  VAR_I2 = 2,
  VAR_I4 = 3,
  VAR_R8 = 5,
  VAR_BSTR = 8,
  VAR_DISPATCH = 9,
  VAR_BOOL = 11,
  VAR_VARIANT = 12,   // only with VAR_BYREF: a reference to a Variant of any type
  VAR_UNKNOWN = 13,
  VAR_BYREF = 0x4000,
};

constexpr int32_t VAR_TRUE = -1;
constexpr int32_t VAR_FALSE = 0;

class Variant {
 public:
  Variant() = default;
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  ~Variant();

  static Variant null();
  static Variant i2(int16_t value);
  static Variant i4(int32_t value);
  static Variant r8(double value);
  static Variant boolean(bool value);
  static Variant text(std::u16string value);
  static Variant dispatch(Dispatch* object);  // takes a reference of its own; null stays null
  static Variant unknown(Dispatch* object);
  // A by-reference value: VAR_BYREF with the referenced value's type (VAR_VARIANT for any).
  static Variant byRef(Variant* target, bool anyType);

  uint16_t type() const { return type_; }
  int32_t integer() const { return integer_; }   // I2, I4; BOOL as -1 or 0
  double real() const { return real_; }
  const std::u16string& bstr() const { return text_; }
  Dispatch* object() const { return object_; }   // not counted for the caller
  Variant* target() const { return target_; }
  // The value a by-reference chain ends at (itself when it is none); null for a broken chain.
  const Variant* resolved() const;

 private:
  void clear();

  uint16_t type_ = VAR_EMPTY;
  int32_t integer_ = 0;
  double real_ = 0;
  std::u16string text_;
  Dispatch* object_ = nullptr;  // one reference, for DISPATCH and UNKNOWN
  Variant* target_ = nullptr;   // not owned, for the by-reference forms
};

// The automation conversion to VAR_I4, VAR_BOOL or VAR_BSTR: true with *out set, or false when the
// value has no such form (null, an object, text that is no number). Text to a number takes
// optional spaces around an optionally signed decimal number, rounded half to even; text to a
// boolean also takes "True" and "False" in any case; a boolean becomes "-1" or "0".
bool variantChangeType(const Variant& value, uint16_t type, Variant* out);
