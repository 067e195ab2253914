// The read history of a scene player, kept in user.db: the highest line reached in each scene
// (table SceneReaded; skip mode skips only lines already read) and the names marked as shown,
// by type (table SceneShown). The player holds it in memory and writes it back whole.
#pragma once
#include <map>
#include <set>
#include <string>

class Database;

class SceneReadState {
 public:
  explicit SceneReadState(Database* userDb);  // not owned; may be null (nothing is kept)

  // Creates the two tables when they are missing, then reads them; entries already held stay.
  void load();
  // Replaces the tables' rows with the held state, all or nothing: a failed write rolls back and
  // leaves the stored history as it was. False on failure. Nests inside a transaction the engine
  // has open.
  bool save();

  // Records that line lineNo of the scene is reached; true when it had been read before.
  bool reachLine(int sceneId, int lineNo);
  bool isReaded(int sceneId) const;  // a line above 0 of the scene was reached
  void markShown(int type, const char* name);  // a null name does nothing
  bool isShown(int type, const char* name) const;

  const std::map<int, int>& readLines() const { return read_; }

 private:
  void createIfMissing(const char* table, const char* create);

  Database* db_;
  std::map<int, int> read_;                     // sceneId -> highest lineNo reached
  std::map<int, std::set<std::string>> shown_;  // type -> names (CP932)
};
