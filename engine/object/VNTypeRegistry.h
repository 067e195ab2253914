// Script types: the registry that maps a type name to its RegistType, which creates objects of that
// type and maps method names to the integer ids every invoke switches on.
//
// A type's method map is built once, when its entry is constructed, by merging the method tables of
// its class chain from VNObject downward and then its own; later rows win, so a subclass can take
// over a name and aliases are simply further rows with the same id. Lookups afterwards are one hash
// probe on the name bytes (CP932), with no allocation.
//
// Registration is one explicit call, vnRegisterAllTypes(): self-registering statics in a static
// library are dropped by the linker when nothing references their file.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class VNEngine;
class VNObject;
class IScriptThread;

// One row of a method table; a table ends with a row whose name is null.
struct MethodEntry {
  const char* name;  // script method name, CP932
  int id;            // what invoke switches on
};

// Hash over the bytes of a name, usable with std::string and std::string_view alike.
struct VNNameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

using VNMethodMap = std::unordered_map<std::string, int, VNNameHash, std::equal_to<>>;

// Sets map[name] = id for each row up to the null name; later rows and later tables win.
void vnMergeMethodTable(VNMethodMap& map, const MethodEntry* table);

class RegistType {
 public:
  virtual VNObject* create(VNEngine* engine, IScriptThread* args) = 0;

  const char* typeName() const { return typeName_; }
  int methodId(std::string_view name) const;  // -1 when the name is not in the map
  const VNMethodMap& methods() const { return methods_; }

 protected:
  explicit RegistType(const char* typeName) : typeName_(typeName) {}
  ~RegistType() = default;  // entries are static and never deleted through this class

  const char* typeName_;
  VNMethodMap methods_;
};

// T provides `static void mergeMethodTables(VNMethodMap&)` (its chain's tables, then its own) and a
// constructor (VNEngine*, IScriptThread* args) reading its arguments from index 1 on.
template <class T>
class RegistTypeFactory final : public RegistType {
 public:
  explicit RegistTypeFactory(const char* typeName) : RegistType(typeName) {
    T::mergeMethodTables(methods_);
  }
  VNObject* create(VNEngine* engine, IScriptThread* args) override { return new T(engine, args); }
};

// A type scripts can hold and call but never create by name.
template <class T>
class RegistTypeFactoryNoCreate final : public RegistType {
 public:
  explicit RegistTypeFactoryNoCreate(const char* typeName) : RegistType(typeName) {
    T::mergeMethodTables(methods_);
  }
  VNObject* create(VNEngine*, IScriptThread*) override { return nullptr; }
};

using VNTypeMap = std::unordered_map<std::string, RegistType*, VNNameHash, std::equal_to<>>;

// The process-wide map from type name to entry; created by the first registration.
VNTypeMap& vnTypeRegistry();
void vnRegisterType(RegistType* type);         // a second entry under the same name replaces the first
RegistType* vnFindType(std::string_view name);  // null when not registered

// Registers one static entry of Factory (RegistTypeFactory<T> or RegistTypeFactoryNoCreate<T>).
template <class Factory>
void vnRegisterTypeOnce(const char* typeName) {
  static Factory entry(typeName);
  vnRegisterType(&entry);
}

// Fills the registry; must run before the first script. Calling it again changes nothing.
void vnRegisterAllTypes();

// A new object of the named type, reconfigured, carrying its creation reference; null for an unknown
// or not creatable type. args still holds the type name at index 0.
VNObject* vnCreateObject(VNEngine* engine, std::string_view typeName, IScriptThread* args);
