#include "engine/core/VNGameNames.h"

#include <climits>

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/db/Variable.h"
#include "platform/files/QelPath.h"
#include "platform/log/QelLog.h"
#include "platform/util/QelCp932.h"

namespace {

std::string versionString(const char* key) {
  std::string value;
  vnGetVersionString(nullptr, &value, key);
  return value;
}

// The last folder of a path ending with '/'; '/' is never a CP932 trail byte.
std::string folderName(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the name can be one folder's name: a single name whose Linux spelling fits a folder
// entry. A longer one could neither be made nor name the instance lock.
bool canNameFolder(const std::string& name) {
  return qelPathIsSingleName(name.c_str()) && qelCp932ToUtf8(name).size() <= NAME_MAX;
}

// The system variable's text when it can name a folder, else the fallback.
std::string chooseName(Variable* systemVars, const char* variable, const std::string& fallback) {
  std::string name;
  if (systemVars) systemVars->getString(variable, &name, nullptr);
  if (canNameFolder(name)) return name;
  if (!name.empty()) qelLogPrintf(2, "system.db: %s \"%s\" cannot name a folder; refused\n", variable, name.c_str());
  return fallback;
}

}  // namespace

VNGameNames vnGameNames(Variable* systemVars, const std::string& basePath) {
  std::string folder = folderName(basePath);
  if (!qelPathIsSingleName(folder.c_str())) folder = versionString("ProductName");
  return {chooseName(systemVars, "companyName", versionString("CompanyName")),
          chooseName(systemVars, "productName", folder)};
}

VNGameNames vnReadGameNames(const std::string& basePath) {
  std::string path;
  if (!vnFindDatabaseFile(&path, basePath, "system.db")) return vnGameNames(nullptr, basePath);
  Database db(basePath.c_str(), "system.db", DbOpen::kReadOnly);
  Variable vars(&db);
  return vnGameNames(&vars, basePath);
}
