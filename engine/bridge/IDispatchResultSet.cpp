/*
 * Serves a query's statement to page scripts. getIDsOfNames maps the fixed names to ids 1 to 10,
 * and invoke runs the matching statement call, reading arguments through dispatchArg and answering
 * in a Variant. The wrapper owns the statement and closes it on destruction. Without a statement,
 * every known id answers null.
 */
#include "engine/bridge/IDispatchResultSet.h"

#include "engine/db/SqlStatement.h"
#include "platform/util/QelCp932.h"

namespace {

enum : int32_t {
  ID_NEXT = 1,
  ID_GET = 2,
  ID_GET_INT = 3,
  ID_GET_BOOLEAN = 4,
  ID_GET_TYPE = 5,
  ID_BIND = 6,
  ID_EXEC = 7,
  ID_OPEN = 8,
  ID_CLOSE = 9,
  // The ids stay contiguous, because invoke's range check takes ID_NEXT to ID_RESET as the known
  // set.
  ID_RESET = 10,
};

struct NameEntry {
  const char16_t* name;
  int32_t id;
};

const NameEntry kNames[] = {
    {u"next", ID_NEXT},       {u"get", ID_GET},   {u"getInt", ID_GET_INT}, {u"getBoolean", ID_GET_BOOLEAN},
    {u"getType", ID_GET_TYPE}, {u"bind", ID_BIND}, {u"exec", ID_EXEC},      {u"open", ID_OPEN},
    {u"close", ID_CLOSE},     {u"reset", ID_RESET},
};

// A value that cannot become text gives an empty string.
std::string ansiText(const Variant& v) {
  Variant text;
  return variantChangeType(v, VAR_BSTR, &text) ? qelUtf16ToCp932(text.bstr()) : std::string();
}

}  // namespace

IDispatchResultSet::IDispatchResultSet(SqlStatement* statement) : statement_(statement) {}

IDispatchResultSet::~IDispatchResultSet() {
  // Closed before unique_ptr deletes it.
  if (statement_) statement_->close();
}

unsigned IDispatchResultSet::release() {
  const unsigned left = --refCount_;
  if (left == 0) delete this;
  return left;
}

BridgeStatus IDispatchResultSet::getIDsOfNames(const std::u16string* names, unsigned count, int32_t* ids) {
  if (!names || !ids) return BRIDGE_POINTER;
  BridgeStatus status = BRIDGE_OK;
  for (unsigned i = 0; i < count; ++i) {
    ids[i] = kUnknownDispatchId;
    for (const NameEntry& e : kNames) {
      // Comparison is exact, so "Next" stays unknown.
      if (names[i] == e.name) ids[i] = e.id;
    }
    if (ids[i] == kUnknownDispatchId) status = BRIDGE_UNKNOWN_NAME;
  }
  return status;
}

int IDispatchResultSet::columnOf(const Variant& arg) {
  const Variant* v = arg.resolved();
  // An integer such as 2 is column 2 as it stands; "title" goes to columnIndex by name.
  if (v && (v->type() == VAR_I2 || v->type() == VAR_I4)) return v->integer();
  return statement_->columnIndex(ansiText(arg).c_str());
}

BridgeStatus IDispatchResultSet::invoke(int32_t id, unsigned, const DispatchParams& params, Variant* result) {
  if (id < ID_NEXT || id > ID_RESET) return BRIDGE_NOT_IMPLEMENTED;
  if (!statement_) {
    if (result) *result = Variant::null();
    return BRIDGE_OK;
  }
  SqlStatement& s = *statement_;
  const Variant* first = dispatchArg(params, 0);
  switch (id) {
    case ID_NEXT: {
      const bool row = s.next();
      if (result) *result = Variant::boolean(row);
      break;
    }
    case ID_GET:
    case ID_GET_INT:
    case ID_GET_BOOLEAN:
    case ID_GET_TYPE: {
      // With no wanted result or no column argument, nothing is read and result keeps what the
      // caller put there.
      if (!result || !first) break;
      const int column = columnOf(*first);
      // getType skips the null check; for the other getters a null column answers a null Variant,
      // and a missing text becomes "".
      if (id == ID_GET_TYPE) {
        *result = Variant::i4(s.getType(column) & 0xFFFF);
      } else if (s.isNull(column)) {
        *result = Variant::null();
      } else if (id == ID_GET) {
        *result = Variant::text(qelCp932ToUtf16(s.getText(column) ? s.getText(column) : ""));
      } else if (id == ID_GET_INT) {
        *result = Variant::i4(s.getInt(column));
      } else {
        *result = Variant::boolean(s.getInt(column) != 0);
      }
      break;
    }
    case ID_BIND: {
      if (!first) break;
      // bind(value, index): the index is argument 1, and 0 when it is absent or not a number.
      int index = 0;
      if (const Variant* second = dispatchArg(params, 1)) {
        Variant n;
        if (variantChangeType(*second, VAR_I4, &n)) index = n.integer();
      }
      const Variant* v = first->resolved();
      // A broken by-reference chain binds null, as a fractional number or an object does.
      const uint16_t type = v ? v->type() : static_cast<uint16_t>(VAR_NULL);
      if (type == VAR_BOOL) {
        s.bindBoolean(v->integer() != 0, index);
      } else if (type == VAR_BSTR) {
        s.bindTextCopy(qelUtf16ToCp932(v->bstr()).c_str(), index);
      } else if (type == VAR_I2 || type == VAR_I4) {
        s.bindInt(v->integer(), index);
      } else {
        s.bindNull(index);
      }
      break;
    }
    case ID_EXEC: {
      // exec succeeds only when the statement reports 0.
      const bool ok = s.exec() == 0;
      if (result) *result = Variant::boolean(ok);
      break;
    }
    case ID_OPEN: {
      // With no argument nothing is opened and the answer is false.
      const bool ok = first && s.open(ansiText(*first).c_str());
      if (result) *result = Variant::boolean(ok);
      break;
    }
    // close and reset leave result untouched.
    case ID_CLOSE: s.close(); break;
    case ID_RESET: s.reset(); break;
  }
  return BRIDGE_OK;
}
