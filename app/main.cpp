#include <cstdio>
#include <cstring>

#include "app/VNAppRegistration.h"
#include "engine/app/VNMain.h"

namespace {

const char kUsage[] = "usage: vnengine [GAME_FOLDER]\n       vnengine --help | --version\n";

// The options the program answers itself; -1 when the command line names a game to play (or none).
int answerCommandLine(int argc, char** argv) {
  if (argc < 2) return -1;
  const char* first = argv[1];
  if (argc == 2 && std::strcmp(first, "--help") == 0) {
    std::printf("%s\nPlays the game in GAME_FOLDER, by default the folder the program is in.\n"
                "  --help     show this text\n"
                "  --version  show the program's version\n",
                kUsage);
    return 0;
  }
  if (argc == 2 && std::strcmp(first, "--version") == 0) {
    std::printf("vnengine %s\n", VN_VERSION);
    return 0;
  }
  // A mistyped option must not be taken for a game folder, nor a second name ignored.
  if (first[0] == '-' || argc > 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = answerCommandLine(argc, argv); status >= 0) return status;
  vnRegisterProgram();
  return qelWinMain(vnAppDescriptor(), argc, argv);
}
