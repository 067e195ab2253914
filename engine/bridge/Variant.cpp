/*
 * Implements the value type the bridge passes. Factories set a type tag and one payload, and
 * copies share the Dispatch by reference count. By-reference values point at another Variant
 * without owning it. variantChangeType follows such references, then converts to integer, boolean
 * or text, using the helpers that parse ASCII numbers and round them into 32 bits.
 */
#include "engine/bridge/Variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/bridge/Dispatch.h"

namespace {

// The ASCII text of a UTF-16 value, or false when it holds anything else.
bool asciiOf(const std::u16string& text, std::string* out) {
  out->clear();
  for (char16_t c : text) {
    // A character above 0x7F ends it; out keeps what came before.
    if (c >= 0x80) return false;
    out->push_back(static_cast<char>(c));
  }
  return true;
}

bool numberOfText(const std::u16string& text, double* out) {
  std::string ascii;
  if (!asciiOf(text, &ascii)) return false;
  // Only spaces are trimmed, then an optional sign and digits with at most one point: " -1.5 " is
  // -1.5, while "1e3" and "." fail.
  size_t start = ascii.find_first_not_of(' ');
  size_t end = ascii.find_last_not_of(' ');
  if (start == std::string::npos) return false;
  ascii = ascii.substr(start, end - start + 1);
  size_t i = 0;
  if (ascii[i] == '+' || ascii[i] == '-') ++i;
  bool digits = false, point = false;
  for (; i < ascii.size(); ++i) {
    if (ascii[i] >= '0' && ascii[i] <= '9') {
      digits = true;
    } else if (ascii[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digits) return false;
  *out = std::strtod(ascii.c_str(), nullptr);
  return true;
}

bool toI4(double value, int32_t* out) {
  const double rounded = std::nearbyint(value);  // the default rounding: half to even
  // Written as a negated range test so that NaN fails too.
  if (!(rounded >= std::numeric_limits<int32_t>::min() && rounded <= std::numeric_limits<int32_t>::max())) return false;
  *out = static_cast<int32_t>(rounded);
  return true;
}

// Each ASCII byte becomes one UTF-16 unit.
std::u16string widen(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace

Variant::Variant(const Variant& other) { *this = other; }

Variant& Variant::operator=(const Variant& other) {
  if (this == &other) return *this;
  // The reference is taken before clear, so assigning a Variant that holds the same object never
  // drops it to 0.
  if (other.object_) other.object_->addRef();
  clear();
  type_ = other.type_;
  integer_ = other.integer_;
  real_ = other.real_;
  text_ = other.text_;
  object_ = other.object_;
  target_ = other.target_;
  return *this;
}

Variant::~Variant() { clear(); }

void Variant::clear() {
  if (object_) object_->release();
  object_ = nullptr;
  // target_ is not owned, only forgotten.
  target_ = nullptr;
  type_ = VAR_EMPTY;
}

Variant Variant::null() {
  Variant v;
  v.type_ = VAR_NULL;
  return v;
}

Variant Variant::i2(int16_t value) {
  Variant v;
  v.type_ = VAR_I2;
  v.integer_ = value;
  return v;
}

Variant Variant::i4(int32_t value) {
  Variant v;
  v.type_ = VAR_I4;
  v.integer_ = value;
  return v;
}

Variant Variant::r8(double value) {
  Variant v;
  v.type_ = VAR_R8;
  v.real_ = value;
  return v;
}

Variant Variant::boolean(bool value) {
  Variant v;
  v.type_ = VAR_BOOL;
  v.integer_ = value ? VAR_TRUE : VAR_FALSE;
  return v;
}

Variant Variant::text(std::u16string value) {
  Variant v;
  v.type_ = VAR_BSTR;
  v.text_ = std::move(value);
  return v;
}

Variant Variant::dispatch(Dispatch* object) {
  Variant v;
  v.type_ = VAR_DISPATCH;
  // The Variant holds its own reference; the caller keeps its own.
  if (object) object->addRef();
  v.object_ = object;
  return v;
}

Variant Variant::unknown(Dispatch* object) {
  Variant v = dispatch(object);
  v.type_ = VAR_UNKNOWN;
  return v;
}

Variant Variant::byRef(Variant* target, bool anyType) {
  Variant v;
  // With anyType or a null target the tag says VAR_VARIANT; otherwise it takes the target's type
  // now, not as it changes later.
  v.type_ = static_cast<uint16_t>(VAR_BYREF | (anyType || !target ? static_cast<uint16_t>(VAR_VARIANT) : target->type()));
  v.target_ = target;
  return v;
}

const Variant* Variant::resolved() const {
  const Variant* v = this;
  // A chain longer than this is taken as a loop.
  for (int depth = 0; depth < 16; ++depth) {
    if (!(v->type_ & VAR_BYREF)) return v;
    // A null target makes the chain unresolvable, and callers treat that as no value.
    if (!v->target_) return nullptr;
    v = v->target_;
  }
  return nullptr;
}

bool variantChangeType(const Variant& value, uint16_t type, Variant* out) {
  const Variant* v = value.resolved();
  if (!v || !out) return false;
  double number = 0;
  switch (type) {
    case VAR_I4: {
      int32_t result = 0;
      switch (v->type()) {
        case VAR_EMPTY: break;
        case VAR_I2:
        case VAR_I4:
        // Booleans give their stored integer.
        case VAR_BOOL: result = v->integer(); break;
        case VAR_R8:
          if (!toI4(v->real(), &result)) return false;
          break;
        case VAR_BSTR:
          // Text must parse as a number and then fit after rounding, so "2147483648" fails.
          if (!numberOfText(v->bstr(), &number) || !toI4(number, &result)) return false;
          break;
        default: return false;
      }
      *out = Variant::i4(result);
      return true;
    }
    case VAR_BOOL: {
      bool result = false;
      switch (v->type()) {
        case VAR_EMPTY: break;
        case VAR_I2:
        case VAR_I4:
        case VAR_BOOL: result = v->integer() != 0; break;
        case VAR_R8: result = v->real() != 0; break;
        case VAR_BSTR: {
          std::string ascii;
          if (asciiOf(v->bstr(), &ascii)) {
            // Lowered in ASCII only, so "TRUE" matches.
            for (char& c : ascii) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
          }
          if (ascii == "true" || ascii == "false") {
            result = ascii == "true";
          } else if (numberOfText(v->bstr(), &number)) {
            result = number != 0;
          } else {
            return false;
          }
          break;
        }
        default: return false;
      }
      *out = Variant::boolean(result);
      return true;
    }
    case VAR_BSTR: {
      char text[32];
      switch (v->type()) {
        // Empty becomes the empty text.
        case VAR_EMPTY: *out = Variant::text(u""); return true;
        case VAR_I2:
        case VAR_I4:
        case VAR_BOOL: std::snprintf(text, sizeof text, "%d", v->integer()); break;
        // %.15g keeps 15 significant digits: 0.1 gives "0.1", 1e20 gives "1e+20".
        case VAR_R8: std::snprintf(text, sizeof text, "%.15g", v->real()); break;
        case VAR_BSTR: *out = Variant::text(v->bstr()); return true;
        default: return false;
      }
      *out = Variant::text(widen(text));
      return true;
    }
    // Only these three targets convert; any other gives false.
    default: return false;
  }
}
