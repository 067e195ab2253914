// The movie graph comes from the movie module (GStreamer), opened the first time a movie is
// played, so a game without movies never maps GStreamer. Without the module (a build without
// GStreamer, or the file missing beside the executable) no graph is made and movies play nothing,
// as in a headless build.
#include "platform/app/QelBackEndModule.h"
#include "platform/log/QelLog.h"
#include "presentation/movie/MovieGraph.h"

std::unique_ptr<IMovieGraph> vnCreateMovieGraph() {
  using CreateGraph = IMovieGraph* (*)();
  auto create = reinterpret_cast<CreateGraph>(qelBackEndModuleSymbol("vnengine-movie.so", "vnMovieModuleCreateGraph"));
  if (!create) {
    qelLogPrintf(2, "movie: this build plays no movies (no movie module)\n");
    return nullptr;
  }
  return std::unique_ptr<IMovieGraph>(create());
}
