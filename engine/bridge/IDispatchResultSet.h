// engine/bridge: a query result as a Dispatch with fixed, case-sensitive method names: next (1),
// get (2), getInt (3), getBoolean (4), getType (5), bind (6), exec (7), open (8), close (9) and
// reset (10). A column is an integer (its index) or anything else taken as text (its name).
#pragma once
#include <memory>

#include "engine/bridge/Dispatch.h"

class SqlStatement;

class IDispatchResultSet final : public Dispatch {
 public:
  explicit IDispatchResultSet(SqlStatement* statement);  // takes it over; null is allowed

  unsigned addRef() override { return ++refCount_; }
  unsigned release() override;
  BridgeStatus getIDsOfNames(const std::u16string* names, unsigned count, int32_t* ids) override;
  BridgeStatus invoke(int32_t id, unsigned flags, const DispatchParams& params, Variant* result) override;

 private:
  ~IDispatchResultSet() override;
  int columnOf(const Variant& arg);

  std::unique_ptr<SqlStatement> statement_;  // closed and deleted with the wrapper
  unsigned refCount_ = 1;
};
