#include "platform/files/QelFileDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> gFilter;
int gFlags = 0;
int choose(QelFileDialogRequest* r) {
  gFilter.clear();
  for (const char* p = r->filter; *p; p += std::strlen(p) + 1) gFilter.push_back(p);
  gFlags = r->flags;
  std::strncpy(r->path, "/chosen/save1.dat", r->pathSize - 1);
  return 0;
}
int cancel(QelFileDialogRequest*) { return -1; }

TEST(QelFileDialog, WithoutABackEndItFailsCleanly) {
  char out[32] = "untouched";
  qelFileDialogSetHandler(nullptr);
  EXPECT_EQ(qelFileDialog(nullptr, QEL_FILEDIALOG_SAVE, "t", "dat", out, sizeof out), -1);
  qelFileDialogSetHandler(cancel);
  EXPECT_EQ(qelFileDialog(nullptr, 0, "t", "dat", out, sizeof out), -1);
  EXPECT_STREQ(out, "untouched");
  qelFileDialogSetHandler(nullptr);
}

TEST(QelFileDialog, RequestCarriesTheFilterPairs) {
  char out[32] = "";
  qelFileDialogSetHandler(choose);
  EXPECT_EQ(qelFileDialog(nullptr, QEL_FILEDIALOG_SAVE | QEL_FILEDIALOG_OVERWRITE, "t", "data", out,
                          sizeof out),
            0);
  EXPECT_STREQ(out, "/chosen/save1.dat");
  EXPECT_EQ(gFlags, 5);
  EXPECT_EQ(gFilter, (std::vector<std::string>{"dat files (*.dat)", "*.dat", "all files (*.*)", "*.*"}));
  EXPECT_EQ(qelFileDialog(nullptr, 0, nullptr, nullptr, out, 8), 0);  // no extension: "*"
  EXPECT_EQ(gFilter[1], "*.*");
  EXPECT_STREQ(out, "/chosen");  // cut to the caller's size
  qelFileDialogSetHandler(nullptr);
}

// Several chosen files come back as the folder, then each name, then an empty text: all of it
// reaches the caller, and a list cut by a short buffer still ends with the empty text.
std::string gAnswer;
int chooseSeveral(QelFileDialogRequest* r) {
  std::memcpy(r->path, gAnswer.data(), std::min(gAnswer.size(), r->pathSize));
  return 0;
}

// The texts of a list up to its empty text, never past the buffer.
std::vector<std::string> texts(const std::string& buffer) {
  std::vector<std::string> out;
  for (size_t at = 0; at < buffer.size() && buffer[at];) {
    const size_t end = buffer.find('\0', at);
    out.push_back(buffer.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

TEST(QelFileDialog, SeveralChosenFilesKeepEveryName) {
  qelFileDialogSetHandler(chooseSeveral);
  gAnswer = std::string("/saves\0a.dat\0bb.dat\0c.dat\0\0", 27);
  const struct {
    size_t size;
    std::vector<std::string> kept;
  } cases[] = {
      {64, {"/saves", "a.dat", "bb.dat", "c.dat"}},
      {27, {"/saves", "a.dat", "bb.dat", "c.dat"}},  // just room for the empty text
      {26, {"/saves", "a.dat", "bb.dat"}},           // no room for it: the last name goes
      {22, {"/saves", "a.dat", "bb.dat"}},           // "c.dat" cut: it goes
      {18, {"/saves", "a.dat"}},
  };
  for (const auto& c : cases) {
    std::string out(c.size, 'x');
    ASSERT_EQ(qelFileDialog(nullptr, QEL_FILEDIALOG_MULTISEL, "t", "dat", out.data(), c.size), 0);
    EXPECT_EQ(texts(out), c.kept) << c.size;
    size_t end = 0;
    for (const std::string& t : c.kept) end += t.size() + 1;
    ASSERT_LT(end, c.size);
    EXPECT_EQ(out[end], '\0') << c.size;  // the empty text that ends the list
  }
  // One file in the multi-select dialog is one path, as in the single one.
  gAnswer = std::string("/saves/a.dat\0", 13);
  char out[32];
  std::memset(out, 'x', sizeof out);
  ASSERT_EQ(qelFileDialog(nullptr, QEL_FILEDIALOG_MULTISEL, "t", "dat", out, sizeof out), 0);
  EXPECT_EQ(texts(std::string(out, sizeof out)), std::vector<std::string>{"/saves/a.dat"});
  EXPECT_EQ(out[13], '\0');
  qelFileDialogSetHandler(nullptr);
}

}  // namespace
