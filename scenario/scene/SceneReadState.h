// The read history of scene players, kept in user.db: the highest line reached in each scene
// (table SceneReaded; skip mode skips only lines already read) and the names marked as shown,
// by type (table SceneShown). The history is one per user database, not one per player: every
// player over the same database shares what is held in memory, so a player made while another
// lives (a load makes a new one) sees the lines the other read, and whichever writes last writes
// them all. A mark once recorded is never taken back.
#pragma once
#include <map>
#include <memory>
#include <set>
#include <string>

class Database;

class SceneReadState {
 public:
  explicit SceneReadState(Database* userDb);  // not owned; may be null (nothing is kept)

  // Creates the two tables when they are missing, then adds what they hold to the history.
  void load();
  // Writes the history to the tables, keeping what they hold already (the higher line of each
  // scene, every name): all or nothing, a failed write rolls back and leaves the stored history
  // as it was. False on failure. Nests inside a transaction the engine has open.
  bool save();

  // Records that line lineNo of the scene is reached; true when it had been read before.
  bool reachLine(int sceneId, int lineNo);
  bool isReaded(int sceneId) const;  // a line above 0 of the scene was reached
  void markShown(int type, const char* name);  // a null name does nothing
  bool isShown(int type, const char* name) const;

  const std::map<int, int>& readLines() const { return marks_->read; }

  struct Marks {
    std::map<int, int> read;                     // sceneId -> highest lineNo reached
    std::map<int, std::set<std::string>> shown;  // type -> names (CP932)
  };

 private:
  void createIfMissing(const char* table, const char* create);
  // Adds the tables' rows to the history; false (why: the first error) when one cannot be read.
  bool readTables(std::string* why);

  Database* db_;
  std::shared_ptr<Marks> marks_;  // shared by every history over db_
};
