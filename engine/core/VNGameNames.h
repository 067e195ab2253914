// The two names that set one game apart from every other game the engine plays: they name its
// user folder (<documents or data folder>/company/product, where its settings, read marks and
// saves live) and its single-instance lock. One engine plays many games here, so the names come
// from the game's data, not from the executable.
#pragma once
#include <string>

class Variable;

struct VNGameNames {
  std::string company;  // engine text (CP932)
  std::string product;  // engine text (CP932)
};

// The names of the game in basePath (ending with '/'): the system variables "companyName" and
// "productName" of its system.db. A missing company is the engine's own (the version record's
// CompanyName); a missing product is the game folder's name, else the version record's
// ProductName. The names are outside input: one that is not a single folder name (empty, "." or
// "..", with a separator or a control character) is logged, refused and replaced as if missing.
VNGameNames vnGameNames(Variable* systemVars, const std::string& basePath);
// The same, read from the game's system.db (the engine's own rule for finding it) without an
// engine; a game without one has the replacement names.
VNGameNames vnReadGameNames(const std::string& basePath);
