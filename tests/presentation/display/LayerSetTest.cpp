#include "presentation/display/LayerSet.h"

#include "tests/presentation/DisplayFixture.h"

namespace {

class LayerSetTest : public DisplayFixture {
 protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    open();
  }
  // A shown layer at a level and order, in front of the layers already there at the same place.
  ColourLayer* at(int level, int order) {
    ColourLayer* l = layer(4, 4, 0xFFFFFF);
    l->storeLevel(level, order);
    l->show();
    return l;
  }
  std::vector<VNLayerBase*> order() const { return display_->current()->layers(); }
};

TEST_F(LayerSetTest, LowerLevelsAndOrdersAreInFrontAndANewcomerGoesInFrontOfItsEquals) {
  ColourLayer* a = at(5, 0);
  ColourLayer* b = at(5, 0);
  ColourLayer* c = at(3, 7);
  ColourLayer* d = at(4, -9);
  ColourLayer* e = at(5, 1);
  EXPECT_EQ(order(), (std::vector<VNLayerBase*>{c, d, b, a, e}));
  // Re-placing a shown layer re-inserts it.
  a->setLevel(3, 7);
  EXPECT_EQ(order(), (std::vector<VNLayerBase*>{a, c, d, b, e}));
}

TEST_F(LayerSetTest, FrontAndBackKeepTheOthersInOrder) {
  struct Case {
    std::vector<int> orders;  // of one level, in insertion order
    int moved;                // index into orders
    bool toFront;
    std::vector<int> after;   // the layers' positions, front first, by insertion index
  };
  const Case cases[] = {
      {{0, 0, 0}, 0, true, {0, 2, 1}},     // all equal: the first added is hindmost, now frontmost
      {{0, 0, 0}, 2, false, {1, 0, 2}},    // "back" on the front one puts it behind its equals
      {{0, 1, 2}, 2, true, {2, 0, 1}},
      {{0, 1, 2}, 0, false, {1, 2, 0}},
      {{-5, -3, 0}, 2, true, {2, 0, 1}},   // negative orders: still frontmost
      {{3, 2147483647}, 0, false, {1, 0}},  // no overflow at the top of the range
  };
  for (const Case& c : cases) {
    display_->clear();
    layers_.clear();
    std::vector<ColourLayer*> made;
    for (int o : c.orders) made.push_back(at(2, o));
    ColourLayer* other = at(3, 0);  // another level is left alone
    if (c.toFront) {
      display_->bringToFront(made[c.moved]);
    } else {
      display_->sendToBack(made[c.moved]);
    }
    std::vector<VNLayerBase*> want;
    for (int i : c.after) want.push_back(made[i]);
    want.push_back(other);
    EXPECT_EQ(order(), want) << "moving " << c.moved << (c.toFront ? " to the front" : " to the back");
    EXPECT_EQ(other->order(), 0);
  }
}

// A layer that notes when one was put in front of it.
class TellingLayer : public ColourLayer {
 public:
  explicit TellingLayer(VNEngine* engine) : ColourLayer(engine, 4, 4, 0xFFFFFF) {}
  void orderChanged() override { told = true; }
  bool told = false;
};

// Many layers added at once stand in the order, and are told, exactly as when added one by one.
TEST_F(LayerSetTest, LayersAddedAtOnceStandAsWhenAddedOneByOne) {
  struct Place {
    int level, order;
  };
  struct Case {
    std::vector<Place> listed;  // added one by one first
    std::vector<Place> batch;
    std::vector<int> again;     // batch indices given a second time, and listed indices (as -1 - i)
  };
  const Case cases[] = {
      {{}, {{0, 0}, {0, 0}, {0, 0}}, {}},
      {{{0, 0}, {5, 0}}, {{0, 0}, {0, 0}}, {}},
      {{{1, 0}, {3, 0}, {3, 1}}, {{3, 0}, {0, 0}, {9, 0}, {3, 1}, {1, -1}, {3, 0}}, {}},
      {{{2, 2}, {2, 2}}, {{2, 2}, {-2147483647 - 1, 0}, {2147483647, 2147483647}, {2, 1}, {2, 3}}, {1, 0, -1, -2}},
      {{}, {}, {}},
  };
  for (size_t n = 0; n < std::size(cases); ++n) {
    const Case& c = cases[n];
    SCOPED_TRACE(n);
    std::vector<size_t> order[2];  // by the index each layer was made at
    std::vector<bool> told[2];
    for (int way = 0; way < 2; ++way) {
      LayerSet set(800, 600, 1);
      std::vector<std::unique_ptr<TellingLayer, Release>> made;
      auto make = [&](const Place& p) {
        made.emplace_back(new TellingLayer(engine_.get()));
        made.back()->storeLevel(p.level, p.order);
        return made.back().get();
      };
      for (const Place& p : c.listed) set.addLayer(make(p));
      std::vector<VNLayerBase*> batch;
      for (const Place& p : c.batch) batch.push_back(make(p));
      for (int i : c.again) batch.push_back(i >= 0 ? made[c.listed.size() + i].get() : made[-1 - i].get());
      for (auto& l : made) l->told = false;
      if (way == 0) {
        for (VNLayerBase* l : batch) set.addLayer(l);
      } else {
        set.addLayers(batch);
      }
      for (VNLayerBase* l : set.layers()) {
        for (size_t i = 0; i < made.size(); ++i)
          if (made[i].get() == l) order[way].push_back(i);
      }
      for (auto& l : made) told[way].push_back(l->told);
      EXPECT_EQ(set.layers().size(), c.listed.size() + c.batch.size());
      set.removeAllLayers();
    }
    EXPECT_EQ(order[1], order[0]);
    EXPECT_EQ(told[1], told[0]);
  }
}

TEST_F(LayerSetTest, DirtyRectanglesAreClippedToThePlaneAndEmptyOnesIgnored) {
  LayerSet& p = *display_->current();
  struct Case {
    int l, t, r, b;
    int wl, wt, wr, wb;  // the dirty rectangle after adding it to an empty one
    bool dirty;
  };
  const Case cases[] = {
      {10, 20, 30, 40, 10, 20, 30, 40, true},
      {-10, -20, 30, 40, 0, 0, 30, 40, true},
      {790, 590, 900, 700, 790, 590, 800, 600, true},
      {900, 10, 1000, 20, 0, 0, 0, 0, false},  // wholly right of the plane
      {0, -100, 10, -1, 0, 0, 0, 0, false},    // wholly above
      {5, 5, 5, 9, 0, 0, 0, 0, false},         // no width
  };
  for (const Case& c : cases) {
    p.clearDirtyRect();
    p.addDirtyRect(c.l, c.t, c.r, c.b);
    EXPECT_EQ(p.dirty(), c.dirty) << c.l << "," << c.t;
    EXPECT_EQ((std::vector<int>{p.dirtyLeft(), p.dirtyTop(), p.dirtyRight(), p.dirtyBottom()}),
              (std::vector<int>{c.wl, c.wt, c.wr, c.wb}));
  }
  p.clearDirtyRect();
  p.addDirtyRect(10, 10, 20, 20);
  p.addDirtyRect(900, 900, 1000, 1000);  // outside: the union stays as it was
  p.addDirtyRect(5, 15, 12, 30);
  EXPECT_EQ((std::vector<int>{p.dirtyLeft(), p.dirtyTop(), p.dirtyRight(), p.dirtyBottom()}),
            (std::vector<int>{5, 10, 20, 30}));
}

TEST_F(LayerSetTest, ANewPictureIsDrawnOnEveryPlaneTheLayerIsOnAndNoOldPlainIsKept) {
  ColourLayer* a = layer(50, 50, 0xFF0000);
  a->show();
  frame();
  display_->swapPlanes();  // a stays on the other plane as the previous scene
  a->paint(60, 60, 0x00FF00);
  display_->plane(0)->render();
  QelPixmap* old = display_->plane(0)->colour();
  EXPECT_EQ(old->ops->getPixel(old, 55, 55) & 0xFFFFFF, 0x00FF00u);
  a->show();
  a->paint(20, 20, 0x0000FF, 128);  // a new buffer with an alpha plane, on both planes
  frame();
  EXPECT_EQ(shown(10, 10), 0x0000FFu);
  EXPECT_EQ(shown(30, 30), 0x000000u);
}

TEST_F(LayerSetTest, RemovingEveryLayerRecomposesTheWholePlane) {
  ColourLayer* big = layer(800, 600, 0xFF0000);
  big->show();
  frame();
  const int before = presents();
  display_->clear();
  ColourLayer* small = layer(10, 10, 0x00FF00);
  small->show();
  frame();
  EXPECT_EQ(present(before), (QelRect{0, 0, 800, 600}));
  EXPECT_EQ(shown(400, 300), 0x000000u);
  EXPECT_EQ(shown(5, 5), 0x00FF00u);
}

// With nothing it can draw, a plane that changed is its background colour and is shown whole,
// however small the change.
TEST_F(LayerSetTest, APlaneWithNothingToDrawIsShownWholeInItsBackgroundColour) {
  for (bool withEmptyLayer : {false, true}) {
    SCOPED_TRACE(withEmptyLayer ? "a layer without a picture" : "no layer");
    display_->clearToColor(0x123456);
    auto* empty = new VNLayerBase(engine_.get());
    if (withEmptyLayer) empty->show();
    frame();
    const int before = presents();
    display_->invalidate(display_->current()->planeBit(), 10, 10, 20, 20);
    frame();
    ASSERT_EQ(presents(), before + 1);
    EXPECT_EQ(present(before), (QelRect{0, 0, 800, 600}));
    EXPECT_EQ(shown(700, 500), 0x123456u);
    empty->hide();
    empty->release();
  }
}

}  // namespace
