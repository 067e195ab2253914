// VNWeatherEffect, script type "Weather": snow, rain, petals or leaves as many copies of one small
// picture, each on its own layer, moved by one VNLayerComplexMoveThread. An effect comes from a
// named row of the WeatherInit table of system.db or from explicit values. Its layers are shown
// at their start places (outside the screen) as soon as it is made, and move while "show" (true)
// runs the mover; "show" (false) stops it and hides them, and showing again goes on from there.
#pragma once
#include <string>
#include <vector>

#include "engine/object/VNObject.h"

class VNLayer;
class VNLayerComplexMoveThread;

class VNWeatherEffect : public VNObject {
 public:
  struct Settings {
    int pattern = 0;      // VNLayerComplexMoveThread::PATTERN_*
    std::string file;     // the particle picture
    int type = 0;         // LAYERTYPE_*
    int opacity = 100;    // percent
    int dx = 0, dy = 0;   // pixels per second
    int mwidth = 0;       // pixels
    int mspeed = 0;       // degrees per second
    bool round = false;
    int num = 0;          // particles
  };

  // From the WeatherInit row of name; a count below 0 takes the row's. A missing row is reported
  // and gives the defaults (no picture, round on, the given count).
  VNWeatherEffect(VNEngine* engine, const char* name, int count, int level);
  VNWeatherEffect(VNEngine* engine, const Settings& settings, int level);
  // From a script: a WeatherInit name, count and level, or pattern, file, type, opacity, dx, dy,
  // mwidth, mspeed, round, num and level.
  VNWeatherEffect(VNEngine* engine, IScriptThread* args);
  ~VNWeatherEffect() override;

  const char* typeName() const override;  // "Weather"
  void invoke(IScriptThread* args, int id) override;
  static void mergeMethodTables(VNMethodMap& map);

  void show(bool on);
  bool isRunning() const;
  bool wraps() const { return round_; }  // particles leaving the screen come back on the other side
  const std::vector<VNLayer*>& layers() const { return layers_; }
  VNLayerComplexMoveThread* mover() const { return thread_; }

  enum { METHOD_SHOW = 0, METHOD_GET_SHOW = 1 };

  // Pattern, file, type, opacity, dx, dy, mwidth, mspeed, round and num from argument first on.
  static Settings settingsFromArgs(IScriptThread* args, int first);

 private:
  static Settings settingsFromTable(VNEngine* engine, const char* name, int count);
  void build(const Settings& settings, int level);
  void showLayers();  // every particle layer, in one pass over the plane

  static const MethodEntry kMethodTable[];

  VNLayerComplexMoveThread* thread_ = nullptr;  // one reference
  std::vector<VNLayer*> layers_;                // one reference each
  bool round_ = false;
};
