/*
 * Tests the stdio-backed file system through the operations table of the streams it opens. Each
 * test builds files in a FileTestTree and opens them by a path relative to that tree. It then
 * checks what size, mtime, seek, tell, read and write report, which open modes are accepted, and
 * that folders are not opened as files.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/FileTestTree.h"

namespace {

class QelStdioFile : public ::testing::Test {
 protected:
  FileTestTree tree_;
  // Declared after tree_, so tree_ is already constructed when it is passed in. Destruction runs
  // in reverse, so scope_ goes before the tree.
  FileModuleScope scope_{tree_};
  QelStream* open(const std::string& rel, int mode) {
    return qelFileSystemOpen(&qelStdioFileSystem, tree_.path(rel).c_str(), mode, nullptr);
  }
};

TEST_F(QelStdioFile, ReadOpensCacheSizeAndTime) {
  tree_.write("f.bin", "abcdefghij");
  QelStream* s = open("f.bin", QEL_FILE_READ);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->ops->size(s), 10u);
  EXPECT_GT(s->ops->mtime(s), 0);
  // Whence 2 counts from the end (10 - 3 = 7), 0 from the start, and 1 from the current position
  // (2 + 1 = 3).
  EXPECT_EQ(s->ops->seek(s, -3, 2), 7);
  EXPECT_EQ(s->ops->seek(s, 2, 0), 2);
  EXPECT_EQ(s->ops->seek(s, 1, 1), 3);
  EXPECT_EQ(s->ops->seek(s, 1, 3), 0);  // whence outside 0..2: 0, without moving
  EXPECT_EQ(s->ops->tell(s), 3);
  char buf[8];
  // A null buffer reads nothing and leaves the position at 3, so the next read still starts at
  // 'd'.
  EXPECT_EQ(s->ops->read(s, nullptr, 4), 0u);
  // Only 7 of the 10 bytes remain after position 3, so asking for 8 returns 7.
  EXPECT_EQ(s->ops->read(s, buf, 8), 7u);
  EXPECT_EQ(std::string(buf, 7), "defghij");
  // A stream opened only for reading refuses writes with 0.
  EXPECT_EQ(s->ops->write(s, "x", 1), 0u);
  s->ops->close(s);
}

TEST_F(QelStdioFile, WriteAndUpdateModes) {
  QelStream* w = open("new.bin", QEL_FILE_WRITE);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->ops->write(w, "hello", 5), 5u);
  EXPECT_EQ(w->ops->size(w), 5u);  // fresh, though the bytes are still buffered
  w->ops->close(w);
  // Read-write mode opens the existing file without truncating it, so "EL" written at offset 1
  // overwrites two bytes and gives "hELlo".
  QelStream* rw = open("new.bin", QEL_FILE_READWRITE);
  ASSERT_NE(rw, nullptr);
  rw->ops->seek(rw, 1, 0);
  EXPECT_EQ(rw->ops->write(rw, "EL", 2), 2u);
  rw->ops->close(rw);
  EXPECT_EQ(tree_.read("new.bin"), "hELlo");
  EXPECT_EQ(open("missing.bin", QEL_FILE_READWRITE), nullptr);  // update needs the file
  EXPECT_EQ(open("new.bin", 0), nullptr);                       // no mode: no rule
}

TEST_F(QelStdioFile, FoldersAreNotFiles) {
  tree_.mkdir("dir");
  const std::string dir = tree_.path("dir");
  // The file system's exists reports the folder as present, yet open refuses it and qelFileExists
  // returns 0.
  EXPECT_NE(qelStdioFileSystem.exists(dir.c_str(), QEL_FILE_READ, nullptr), 0);
  EXPECT_EQ(open("dir", QEL_FILE_READ), nullptr);
  EXPECT_EQ(qelFileExists("dir", QEL_FILE_READ), 0);
  // Existence for writing is tested by opening: it creates the file.
  const std::string made = tree_.path("made.txt");
  EXPECT_EQ(qelStdioFileSystem.exists(made.c_str(), QEL_FILE_WRITE, nullptr), 0);
  EXPECT_EQ(qelFileExists("made.txt", QEL_FILE_READ), 1);
}

}  // namespace
