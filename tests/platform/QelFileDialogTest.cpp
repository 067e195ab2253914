#include "platform/files/QelFileDialog.h"

#include <gtest/gtest.h>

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

}  // namespace
