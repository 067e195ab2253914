#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/app/QelBackEndModule.h"
#include "presentation/movie/MovieGraph.h"
#include "tests/common/LogCapture.h"

namespace {

// Without the movie module beside the program no graph is made, as in a build without
// GStreamer, and the log says which file was missing.
TEST(MovieModule, WithoutTheModuleNoGraphIsMadeAndTheLogSaysWhy) {
  char dir[] = "/tmp/vn_no_modules_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string previous = qelBackEndModuleSetDir(dir);
  LogCapture log;
  EXPECT_EQ(vnCreateMovieGraph(), nullptr);
  qelBackEndModuleSetDir(previous.c_str());
  rmdir(dir);
  EXPECT_NE(log.text().find(std::string("module ") + dir + "/vnengine-movie.so does not open"), std::string::npos)
      << log.text();
  EXPECT_NE(log.text().find("movie: this build plays no movies"), std::string::npos) << log.text();
}

}  // namespace
