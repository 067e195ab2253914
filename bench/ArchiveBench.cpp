// Member read throughput of an archive against the same bytes read from a plain file, both opened
// by name through the file layer. The archive is made by scripts/axrpack.
//
// BM_ArchiveToPlain reads the two in turn within every iteration and reports the archive's
// throughput as a share of the plain file's, by wall time ("ratio") and by the thread's CPU time
// ("cpu_ratio"), so that a machine whose load changes during the run still compares like with like.
// Its second argument caps the archive's XOR vectors at that many bytes (64: the widest), so that
// a processor with wide vectors also shows the figure of one without them; the label names the
// width in use.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/files/QelArchive.h"
#include "platform/files/QelFile.h"
#include "platform/files/QelPath.h"
#include "platform/files/files_internal.h"

namespace {

constexpr size_t kMemberSize = 8 << 20;

struct Fixture {
  std::string root;
  bool ok = false;
  Fixture() {
    root = (std::filesystem::temp_directory_path() / ("archive-bench-" + std::to_string(getpid())))
               .string();
    std::filesystem::create_directories(root + "/plain");
    std::string bytes(kMemberSize, '\0');
    uint32_t seed = 1;
    for (char& c : bytes) {
      seed = seed * 1103515245u + 12345u;
      c = static_cast<char>(seed >> 16);
    }
    std::ofstream(root + "/plain/member.bin", std::ios::binary) << bytes;
    std::filesystem::create_directories(root + "/packed");
    std::filesystem::copy_file(root + "/plain/member.bin", root + "/packed/member.bin");
    const std::string packer = std::string(VN_SOURCE_DIR) + "/scripts/axrpack";
    const std::string cmd = "python3 '" + packer + "' '" + root + "/packed'";
    if (std::system(cmd.c_str()) != 0) return;
    std::filesystem::remove_all(root + "/packed");
    qelPathSetModuleDir(root.c_str());
    qelPathInitModuleDir(nullptr);
    qelFileModuleStart();
    qelFileSystemRegister(&qelArchiveFileSystem, nullptr);
    ok = true;
  }
  ~Fixture() {
    qelFileModuleStop();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Reads the whole member in chunks of buf's size; false when it does not open.
bool readAll(const char* name, std::string& buf) {
  QelStream* s = qelFileOpen(name, "rb");
  if (!s) return false;
  size_t total = 0;
  while (size_t n = s->ops->read(s, buf.data(), buf.size())) total += n;
  s->ops->close(s);
  benchmark::DoNotOptimize(total);
  return true;
}

void readWhole(benchmark::State& state, const char* name) {
  if (!fixture().ok) {
    state.SkipWithError("the archive could not be made");
    return;
  }
  std::string buf(static_cast<size_t>(state.range(0)), '\0');
  for (auto _ : state) {
    if (!readAll(name, buf)) {
      state.SkipWithError("open failed");
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kMemberSize);
}

void BM_ArchiveMemberRead(benchmark::State& state) { readWhole(state, "packed/member.bin"); }
void BM_PlainFileRead(benchmark::State& state) { readWhole(state, "plain/member.bin"); }

double seconds(clockid_t clock) {
  timespec ts;
  clock_gettime(clock, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Wall and thread CPU time (the latter counts the kernel's share of the reads, not the waits of a
// loaded machine).
struct Stamp {
  double wall = seconds(CLOCK_MONOTONIC), cpu = seconds(CLOCK_THREAD_CPUTIME_ID);
};

void BM_ArchiveToPlain(benchmark::State& state) {
  if (!fixture().ok) {
    state.SkipWithError("the archive could not be made");
    return;
  }
  std::string buf(static_cast<size_t>(state.range(0)), '\0');
  state.SetLabel(std::to_string(qelArchiveUseXorUpTo(static_cast<int>(state.range(1)))) + "-byte XOR");
  double archive = 0, plain = 0, archiveCpu = 0, plainCpu = 0;
  for (auto _ : state) {
    const Stamp t0;
    const bool ok = readAll("plain/member.bin", buf);
    const Stamp t1;
    if (!ok || !readAll("packed/member.bin", buf)) {
      state.SkipWithError("open failed");
      return;
    }
    const Stamp t2;
    plain += t1.wall - t0.wall;
    archive += t2.wall - t1.wall;
    plainCpu += t1.cpu - t0.cpu;
    archiveCpu += t2.cpu - t1.cpu;
  }
  state.counters["ratio"] = archive > 0 ? plain / archive : 0;
  state.counters["cpu_ratio"] = archiveCpu > 0 ? plainCpu / archiveCpu : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 * kMemberSize);
  qelArchiveUseXorUpTo(64);
}

BENCHMARK(BM_ArchiveMemberRead)->Arg(4096)->Arg(65536);
BENCHMARK(BM_PlainFileRead)->Arg(4096)->Arg(65536);
BENCHMARK(BM_ArchiveToPlain)->ArgsProduct({{4096, 65536}, {64, 32}});

}  // namespace
