// The whole job as one process, for timing against other programs: load a photo (decoded at full size for the
// scrolling view), fit it to a phone and save the result as a quality-90 JPEG.
//
//   fenmora_job IN OUT [MODEL]   the job; MODEL defaults to "Sony Ericsson z1010"
//   fenmora_job --load-peak IN   loads only, then prints the growth of peak resident memory over the load and
//                                the huge pages it ended on: "growth=BYTES anon_huge=BYTES"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "workspace/workspace.h"

namespace {

// One "Name:   N kB" figure from a /proc file, in bytes; 0 when it is not there.
std::size_t ProcKilobytes(const char* file, const char* name) {
  std::FILE* in = std::fopen(file, "re");
  if (!in) return 0;
  char line[256];
  unsigned long long kib = 0;
  const std::size_t length = std::strlen(name);
  while (std::fgets(line, sizeof line, in)) {
    if (std::strncmp(line, name, length) == 0 && line[length] == ':') {
      std::sscanf(line + length + 1, "%llu", &kib);
      break;
    }
  }
  std::fclose(in);
  return static_cast<std::size_t>(kib) * 1024;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc == 3 && std::string(argv[1]) == "--load-peak") {
      fenmora::Workspace workspace;
      const std::size_t before = ProcKilobytes("/proc/self/status", "VmHWM");
      workspace.LoadPicture(argv[2]);
      const std::size_t after = ProcKilobytes("/proc/self/status", "VmHWM");
      std::printf("growth=%zu anon_huge=%zu\n", after - before,
                  ProcKilobytes("/proc/self/smaps_rollup", "AnonHugePages"));
      return 0;
    }
    if (argc != 3 && argc != 4) {
      std::fprintf(stderr, "usage: %s IN OUT [MODEL] | --load-peak IN\n", argv[0]);
      return 2;
    }
    fenmora::Workspace workspace;
    workspace.LoadPicture(argv[1]);
    workspace.TransformPicture(argc == 4 ? argv[3] : "Sony Ericsson z1010");
    workspace.SaveProducedPicture(argv[2]);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fenmora_job: %s\n", error.what());
    return 1;
  }
}
