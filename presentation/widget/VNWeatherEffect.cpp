/*
 * Builds a particle effect whose settings come from a WeatherInit row or from script values. build
 * makes one layer per particle, copying the first, and hands them all to one mover thread, and
 * show starts or stops that thread. The effect holds a reference on the thread and on each layer
 * and releases them in its destructor, the thread first.
 */
#include "presentation/widget/VNWeatherEffect.h"

#include "engine/core/VNEngine.h"
#include "engine/db/Database.h"
#include "engine/db/SqlStatement.h"
#include "engine/object/IScriptThread.h"
#include "platform/log/QelLog.h"
#include "presentation/display/VNDisplay.h"
#include "presentation/layer/VNLayer.h"
#include "presentation/layer/VNLayerComplexMoveThread.h"

namespace {

// One layer per particle, and each layer costs the compositor a band of 128 screen rows' width
// (100 KiB on an 800-wide screen): a screen shows no more particles apart than this (on 800 x 600
// one for every 234 pixels), and a count from a damaged table must not take the memory there is.
constexpr int kMaxParticles = 2048;

}  // namespace

const MethodEntry VNWeatherEffect::kMethodTable[] = {
    {"show", METHOD_SHOW},
    {"getShow", METHOD_GET_SHOW},
    {nullptr, 0},
};

VNWeatherEffect::VNWeatherEffect(VNEngine* engine, const char* name, int count, int level) : VNObject(engine) {
  build(settingsFromTable(engine, name, count), level);
}

VNWeatherEffect::VNWeatherEffect(VNEngine* engine, const Settings& settings, int level) : VNObject(engine) {
  build(settings, level);
}

VNWeatherEffect::VNWeatherEffect(VNEngine* engine, IScriptThread* args) : VNObject(engine) {
  // A string in argument 1 selects the table form: name, then count (default -1, the row's own),
  // then level; otherwise arguments 1 to 10 are explicit settings and argument 11 is the level.
  if (args && args->argType(1) == IScriptThread::ARG_STRING) {
    build(settingsFromTable(engine, args->argString(1, ""), args->argInt(2, -1)), args->argInt(3, 0));
  } else {
    // With no arguments at all the settings are the defaults, which make no particles, at level 0.
    build(settingsFromArgs(args, 1), args ? args->argInt(11, 0) : 0);
  }
}

VNWeatherEffect::~VNWeatherEffect() {
  // The mover is told to drop its particles before it is stopped and released, and only after that
  // are the layers let go.
  thread_->forgetParticles();
  thread_->stop();
  thread_->release();
  for (VNLayer* l : layers_) l->release();
}

const char* VNWeatherEffect::typeName() const { return "Weather"; }

VNWeatherEffect::Settings VNWeatherEffect::settingsFromTable(VNEngine* engine, const char* name, int count) {
  Settings s;
  // The defaults for a missing row: wrap on and the caller's count, even when that count is
  // negative.
  s.round = true;
  s.num = count;
  Database* db = engine ? engine->systemDb() : nullptr;
  bool found = false;
  if (db) {
    SqlStatement st(db->handle(), "select pattern,file,type,opacity,dx,dy,mwidth,mspeed,round,num from WeatherInit where name=?;");
    st.bindText(name);
    if (st.isPrepared() && st.next()) {
      found = true;
      s.pattern = st.getInt(0);
      if (!st.isNull(1)) s.file = st.getText(1);
      if (!st.isNull(2)) s.type = st.getInt(2);
      if (!st.isNull(3)) s.opacity = st.getInt(3);
      s.dx = st.getInt(4);
      s.dy = st.getInt(5);
      s.mwidth = st.getInt(6);
      s.mspeed = st.getInt(7);
      if (!st.isNull(8)) s.round = st.getBoolean(8);
      // A count of 0 or more from the caller overrides the row's num; for example, count 50 keeps
      // 50 whatever the row says.
      if (count < 0) s.num = st.getInt(9);
      st.reset();
    }
  }
  // A missing database, a failed prepare and a missing row all end here with the defaults.
  if (!found) vnPrintMessage(engine, "weather init failed %s", name);
  return s;
}

VNWeatherEffect::Settings VNWeatherEffect::settingsFromArgs(IScriptThread* args, int first) {
  Settings s;
  if (!args) return s;
  s.pattern = args->argInt(first, 0);
  s.file = args->argString(first + 1, "");
  s.type = args->argInt(first + 2, 0);
  s.opacity = args->argInt(first + 3, 100);
  s.dx = args->argInt(first + 4, 0);
  s.dy = args->argInt(first + 5, 0);
  s.mwidth = args->argInt(first + 6, 0);
  s.mspeed = args->argInt(first + 7, 0);
  s.round = args->argBool(first + 8, false);
  s.num = args->argInt(first + 9, 0);
  return s;
}

// The first layer loads the picture and gives the particle size; the others share its pixels.
// No count, or a count below 1, makes no particles at all (the mover then ends at its first step).
void VNWeatherEffect::build(const Settings& s, int level) {
  round_ = s.round;
  int count = s.num;
  // A count of 5000 is logged and cut to 2048; a negative count passes through and makes no layers
  // below.
  if (count > kMaxParticles) {
    qelLogPrintf(1, "weather: %d particles asked for, %d made\n", count, kMaxParticles);
    count = kMaxParticles;
  }
  int pw = 0, ph = 0;
  if (count > 0) {
    // getSize reads the first layer's size after the load; with no particles pw and ph stay 0.
    auto* first = new VNLayer(engine(), 0, 0, 100, 100, true, level, 0, 0);
    if (!first->loadImage(s.file.c_str())) vnPrintMessage(engine(), "weather can't load image:%s", s.file.c_str());
    first->getSize(&pw, &ph);
    layers_.push_back(first);
    for (int i = 1; i < count; ++i) layers_.push_back(new VNLayer(*first));
  }
  for (VNLayer* l : layers_) {
    l->setType(s.type);
    l->applyOpacity(s.opacity);
  }
  VNLayerComplexMoveThread::Params p{};
  // Without an engine the mover gets a 0 x 0 screen.
  p.width = engine() ? engine()->getScreenWidth() : 0;
  p.height = engine() ? engine()->getScreenHeight() : 0;
  p.pw = pw;
  p.ph = ph;
  p.dx = s.dx;
  p.dy = s.dy;
  p.mwidth = s.mwidth;
  p.mspeed = s.mspeed;
  p.round = s.round;
  p.pattern = s.pattern;
  thread_ = new VNLayerComplexMoveThread(engine(), p);
  for (VNLayer* l : layers_) thread_->addParticle(l);
  showLayers();
}

void VNWeatherEffect::showLayers() {
  VNDisplay* display = vnDisplayOf(engine());
  if (!display) return;
  display->showLayers(std::vector<VNLayerBase*>(layers_.begin(), layers_.end()));
}

void VNWeatherEffect::show(bool on) {
  if (on) {
    showLayers();
    // start runs only when the mover has ended, so a second show(true) while it runs restarts
    // nothing.
    if (thread_->isEnded()) thread_->start();
  } else {
    thread_->stop();
    for (VNLayer* l : layers_) l->hide();
  }
}

bool VNWeatherEffect::isRunning() const { return !thread_->isEnded(); }

void VNWeatherEffect::invoke(IScriptThread* args, int id) {
  if (!args) return;
  switch (id) {
    // show with no argument counts as true.
    case METHOD_SHOW: show(args->argBool(0, true)); break;
    case METHOD_GET_SHOW: args->setResultBool(isRunning()); break;
    default: VNObject::invoke(args, id); break;
  }
}

void VNWeatherEffect::mergeMethodTables(VNMethodMap& map) {
  VNObject::mergeMethodTables(map);
  vnMergeMethodTable(map, kMethodTable);
}
