/*
 * Tests how a picture name becomes an ImageSource: a PNG, then a zaw file, then an Image table
 * row, then an Animation, with folder, extension and archive lookup, solid pictures from table
 * rows, size bounds, sizes and applying to a layer, and PNG saving with extra data. Each test
 * writes its tables and files before its first engine() call. resolve turns every lookup into a
 * short text, so the cases compare as strings.
 */
#include "presentation/image/ImageSource.h"

#include "engine/db/Database.h"
#include "tests/common/LogCapture.h"
#include "tests/presentation/image/ImageTestGame.h"

namespace {

using ImageSourceTest = ImageTestGame;

// What a name resolves to: "file RRGGBB WxH", "animation" or "none".
std::string resolve(VNEngine* engine, const char* name) {
  // The false argument keeps a miss out of the log; MissingAndDamagedPicturesAreReported shows
  // that true logs it.
  std::unique_ptr<ImageSource> s(vnLoadImageSource(engine, name, false));
  if (!s) return "none";
  if (s->animation()) return "animation";
  char text[64];
  // pixelOf reads pixel (0, 0) without its top byte, so the PNG of colour 0x112233 and size 4 x 5
  // reads "112233 4x5".
  std::snprintf(text, sizeof text, "%06X %dx%d", pixelOf(s->image()), s->image()->width, s->image()->height);
  return text;
}

}  // namespace

// Each pass checks the source that wins, then takes it away, so the next in order shows. The Image
// row's color 255 reads "0000FF".
TEST_F(ImageSourceTest, NameResolvesToFileThenZawThenImageRowThenAnimation) {
  writeTables(
      "insert into Image values ('title', 3, 2, 255, null);"
      "insert into Animation values ('title', 0, 0, 'frame', null);");
  writeFile("cg/title.png", solidPng(4, 5, 0x112233));
  writeFile("cg/title.zaw", solidZaw(6, 7, 0x445566));
  const char* expected[] = {"112233 4x5", "445566 6x7", "0000FF 3x2", "animation"};
  // Passes 2 and 3 remove no file: after pass 2 (i == 2) the Image rows are deleted through a
  // separate connection, leaving only the Animation row.
  const char* remove[] = {"cg/title.png", "cg/title.zaw", nullptr, nullptr};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(resolve(engine(), "title"), expected[i]) << i;
    if (remove[i]) removeFile(remove[i]);
    if (i == 2) {
      changeSystemDb("delete from Image;");
    }
  }
  // Empty and null names both give no source.
  EXPECT_EQ(resolve(engine(), ""), "none");
  EXPECT_EQ(resolve(engine(), nullptr), "none");
}

// cg/night.jpg holds PNG data, yet "night.jpg" reads its Image row (color 7, size 2x2) and
// vnGetImageFileSize finds no file for it. "fake.png" holds a zaw body and is read as one at 2x3.
// "bg/day.png" and "x\\day.png" are missing in their folders and fall back to cg/day.png.
// Backslashes work as separators, and "表" finds 表.png without its extension.
TEST_F(ImageSourceTest, FolderRuleAndExtensions) {
  writeTables("insert into Image values ('night.jpg', 2, 2, 7, null);");
  writeFile("bg/night.png", solidPng(1, 1, 0x010101));
  writeFile("cg/night.png", solidPng(1, 1, 0x020202));
  writeFile("cg/day.png", solidPng(1, 1, 0x030303));
  writeFile("cg/night.jpg", solidPng(1, 1, 0x040404));
  writeFile("cg/caps.PNG", solidPng(1, 1, 0x050505));
  writeFile("cg/fake.png", solidZaw(2, 3, 0x060606));
  writeFile("cg/表.png", solidPng(1, 1, 0x070707));
  writeFile("ev/ev1.zaw", solidZaw(1, 1, 0x080808));
  struct Case {
    const char* name;
    const char* want;
  };
  const Case cases[] = {
      {"bg/night.png", "010101 1x1"},  {"bg/day.png", "030303 1x1"},   {"night", "020202 1x1"},
      {"night.jpg", "000007 2x2"},      {"caps.PNG", "050505 1x1"},     {"fake.png", "060606 2x3"},
      {"表.png", "070707 1x1"},         {"表", "070707 1x1"},           {"ev\\ev1.zaw", "080808 1x1"},
      {"x\\day.png", "030303 1x1"},     {"cg/missing", "none"},         {"nothing", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(resolve(engine(), c.name), c.want) << c.name;

  EXPECT_TRUE(vnImageFileExists("night"));
  EXPECT_TRUE(vnImageFileExists("bg/night.png"));
  EXPECT_FALSE(vnImageFileExists("bg/none"));
  EXPECT_TRUE(vnCgFileExistsExt("day", "png"));
  int w = -1, h = -1;
  // A failed lookup still writes 0 over the -1 in w.
  EXPECT_FALSE(vnGetImageFileSize("night.jpg", &w, &h));
  EXPECT_EQ(w, 0);
  EXPECT_TRUE(vnGetImageFileSize("fake.png", &w, &h));
  // 2 * 10 + 3 = 23: the size of the zaw body behind fake.png.
  EXPECT_EQ(w * 10 + h, 23);
  // A name of 1100 characters gives no source.
  EXPECT_EQ(resolve(engine(), std::string(1100, 'a').c_str()), "none");
}

TEST_F(ImageSourceTest, PicturesComeFromArchivesToo) {
  writeTables("");
  writeFile("cg/packed.png", solidPng(2, 2, 0xA0B0C0));
  writeFile("cg/deep.zaw", solidZaw(3, 1, 0x0D0E0F));
  // Packs the cg folder into cg.axr with the project's script; timeout bounds the run at 60
  // seconds.
  const std::string cmd = "timeout 60 python3 '" + std::string(VN_SOURCE_DIR) + "/scripts/axrpack' '" + game_ + "cg'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  // With the folder gone, the later loads can only be served from the archive.
  removeFile("cg");
  ASSERT_TRUE(std::filesystem::exists(game_ + "cg.axr"));
  EXPECT_EQ(resolve(engine(), "packed"), "A0B0C0 2x2");
  // deep.zaw sits in cg, so the ev folder in the name falls back to cg inside the archive too.
  EXPECT_EQ(resolve(engine(), "ev/deep.zaw"), "0D0E0F 3x1");
}

TEST_F(ImageSourceTest, ImageRowsGiveSolidPictures) {
  writeTables(
      "insert into Image (name) values ('black');"
      "insert into Image values ('half', 4, 3, 1193046, 128);"
      "insert into Image values ('flat', 0, 3, 1, 1);");
  // The row with only a name gives 800 x 600 of colour 0 with alpha 128.
  std::unique_ptr<ImageSource> black(vnLoadImageTableImage(engine(), "black"));
  ASSERT_NE(black, nullptr);
  EXPECT_EQ(black->image()->width, 800);
  EXPECT_EQ(black->image()->height, 600);
  EXPECT_EQ(pixelOf(black->image(), 799, 599), 0u);
  EXPECT_EQ(*qelPixmapAt(black->image()->alpha, 799, 599), 128);
  std::unique_ptr<ImageSource> half(vnLoadImageTableImage(engine(), "half"));
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(pixelOf(half->image(), 3, 2), 0x123456u);
  // With the row alpha 128 the pixel alpha is 128 * 128 / 255 = 64 in integer division; the row's
  // color 1193046 is 0x123456.
  EXPECT_EQ(*qelPixmapAt(half->image()->alpha, 3, 2), 128 * 128 / 255);
  LogCapture log;
  EXPECT_EQ(vnLoadImageTableImage(engine(), "flat"), nullptr);
  // A zero side is refused with a log line rather than allocated.
  EXPECT_NE(log.text().find("image flat: size 0 x 3 refused"), std::string::npos);
  EXPECT_EQ(vnLoadImageTableImage(engine(), "absent"), nullptr);
}

TEST_F(ImageSourceTest, MissingAndDamagedPicturesAreReported) {
  writeTables("");
  writeFile("cg/broken.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, 'x'));
  ZawSpec z;
  z.width = 4, z.height = 4, z.flags = QEL_ZAW_RGB, z.rows = std::string(48, '\x11');
  std::string shortZaw = makeZaw(z);
  // Drops the last six bytes of the 48-byte RGB body of a 4 x 4 picture.
  shortZaw.resize(shortZaw.size() - 6);
  writeFile("cg/short.zaw", shortZaw);
  LogCapture log;
  EXPECT_EQ(vnLoadImageSource(engine(), "nowhere", true), nullptr);
  EXPECT_NE(log.taken().find("指定された画像がみつかりません: nowhere"), std::string::npos);
  EXPECT_EQ(vnLoadImageSource(engine(), "nowhere", false), nullptr);
  // taken() empties the capture, so the empty text shows that the miss with false logs nothing.
  EXPECT_EQ(log.taken(), "");
  EXPECT_EQ(vnLoadImageSource(engine(), "broken", true), nullptr);
  std::string text = log.taken();
  // A damaged PNG logs its read error and then the same not-found line as a missing name.
  EXPECT_NE(text.find("cant read png IHDR"), std::string::npos) << text;
  EXPECT_NE(text.find("指定された画像がみつかりません: broken"), std::string::npos);
  // A body cut short still gives the picture, with the rows it holds.
  std::unique_ptr<ImageSource> s(vnLoadImageSource(engine(), "short", true));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->image()->width, 4);
}

TEST_F(ImageSourceTest, PicturesAreBoundedByTheirSizeNotTheirSides) {
  // A credits roll far taller than it is wide is an ordinary picture; a picture or a table row that
  // would take more than the one bound for all pictures is refused before anything is allocated.
  writeTables(
      "insert into Image values ('wide', 20000, 20000, 1, 255);"
      "insert into Image values ('strip', 65536, 2, 1, 255);");
  writeFile("cg/roll.png", solidPng(800, 20000, 0x102030));
  std::unique_ptr<ImageSource> roll(vnLoadImageSource(engine(), "roll", true));
  ASSERT_NE(roll, nullptr);
  ASSERT_NE(roll->image(), nullptr);
  EXPECT_EQ(roll->image()->height, 20000);
  EXPECT_EQ(pixelOf(roll->image(), 799, 19999), 0x102030u);
  std::unique_ptr<ImageSource> strip(vnLoadImageTableImage(engine(), "strip"));
  ASSERT_NE(strip, nullptr);
  // 65536 x 2 fits the bound even though one side is very long; 20000 x 20000 does not.
  EXPECT_EQ(strip->image()->width, 65536);
  EXPECT_EQ(vnLoadImageTableImage(engine(), "wide"), nullptr);
  EXPECT_EQ(ImageBuffer::create(20000, 20000, false), nullptr);
  EXPECT_FALSE(ImageBuffer::sizeAllowed(-1, 4));
  // sizeAllowed refuses a negative side but passes a zero one, which the table row check refuses
  // on its own.
  EXPECT_TRUE(ImageBuffer::sizeAllowed(0, 1 << 30));
}

TEST_F(ImageSourceTest, SizesAndApplying) {
  writeTables("insert into Animation values ('anim', 0, 0, 'f', null);");
  writeFile("cg/pic.png", solidPng(5, 6, 0x0000AA));
  std::unique_ptr<ImageSource> pic(vnLoadImageSource(engine(), "pic", false));
  std::unique_ptr<ImageSource> anim(vnLoadImageSource(engine(), "anim", false));
  ImageSource empty(nullptr, nullptr);
  int w = 0, h = 0;
  pic->getSize(&w, &h);
  // 5 * 100 + 6 = 506, the PNG's size.
  EXPECT_EQ(w * 100 + h, 506);
  anim->getSize(&w, &h);
  // An animation and an empty source both report 100 x 100.
  EXPECT_EQ(w * 1000 + h, 100100);
  empty.getSize(&w, &h);
  EXPECT_EQ(w * 1000 + h, 100100);

  auto* layer = new FakeLayer(engine());
  pic->applyTo(*layer);
  // 170 is 0x0000AA, the pixel the FakeLayer logs.
  EXPECT_EQ(layer->taken(), std::vector<std::string>{"show 170"});
  EXPECT_EQ(layer->source_, pic->image());
  // Two references: the source's own and the one the layer takes in setSourceImage.
  EXPECT_EQ(pic->image()->refCount, 2);
  pic->applyTo(*layer);  // already the source: only invalidated
  EXPECT_TRUE(layer->taken().empty());
  // Each of the two applyTo calls invalidated the layer once.
  EXPECT_EQ(layer->invalidations, 2);
  layer->shown = false;
  anim->applyTo(*layer);
  // A hidden layer is not invalidated when it takes the animation.
  EXPECT_EQ(layer->invalidations, 2);
  EXPECT_EQ(layer->animation_, anim->animation());
  EXPECT_EQ(anim->animation()->target(), layer);
  EXPECT_FALSE(anim->animation()->isEnded());
  layer->setAnimation(nullptr);  // the layer stops it, and the animation lets the layer go
  // After the layer drops the animation, only the reference from new remains, so the animation
  // holds none on the layer.
  EXPECT_EQ(layer->refCount(), 1);
  layer->release();
}

TEST_F(ImageSourceTest, SavedPictureKeepsItsData) {
  writeTables("");
  ImageBuffer* b = ImageBuffer::create(200, 150, false);
  qelPixmapFill(b->colour, 0x405060);
  const std::string data = "insert into t values(1);";
  QelStream* out = qelFileOpen("save.png", "wb");
  ASSERT_NE(out, nullptr);
  // The bytes of data go into the PNG next to the pixels, and vnReadPngInfo hands them back below.
  EXPECT_TRUE(b->savePng(out, reinterpret_cast<const uint8_t*>(data.data()), static_cast<int>(data.size())));
  out->ops->close(out);
  QelStream* in = qelFileOpen("save.png", "rb");
  ASSERT_NE(in, nullptr);
  int w = 0, h = 0, n = 0;
  uint8_t* got = nullptr;
  ASSERT_TRUE(vnReadPngInfo(in, &w, &h, &got, &n));
  in->ops->close(in);
  EXPECT_EQ(w * 1000 + h, 200150);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), n), data);
  // The buffer from vnReadPngInfo belongs to the caller and goes back through vnFreePngInfo.
  vnFreePngInfo(got);
  ImageBuffer::release(b);
  // Without a folder the name is looked for as cg/save.png only; with one, as it stands first.
  EXPECT_EQ(resolve(engine(), "save.png"), "none");
  EXPECT_EQ(resolve(engine(), "./save.png"), "405060 200x150");
}
