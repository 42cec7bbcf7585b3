// Times several commands against each other by running them in turn, one run of each per round, so that a
// spell of load from elsewhere on the machine slows every command alike instead of whichever one hyperfine
// happened to be running: their ratios hold even when the machine's speed drifts over a run.
//
//   round_robin RUNS WARMUP CSV NAME PROGRAM ARG... [; NAME PROGRAM ARG...]...
//
// Each command is started directly (no shell), its output dropped; ";" separates them. WARMUP rounds are run
// first and not counted. CSV gets a line per command, "name,mean,stddev,median,min,max" in seconds, after a
// header line in the layout of hyperfine's --export-csv. A command that fails stops the tool with exit
// status 1.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::string name;
  std::vector<char*> argv;  // ends with a null pointer
  std::vector<double> seconds;
};

// Wall time of one run, from the start of the process to its end, or a negative value when it fails.
// `quiet` sends what the command prints to /dev/null, as hyperfine drops it.
double RunOnce(const Command& command, const posix_spawn_file_actions_t& quiet) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, command.argv[0], &quiet, nullptr, command.argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed.count() : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s RUNS WARMUP CSV NAME PROGRAM ARG... [; NAME PROGRAM ARG...]...\n",
                 argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const int warmup = std::atoi(argv[2]);
  const char* csv = argv[3];
  if (runs < 1 || warmup < 0) {
    std::fprintf(stderr, "round_robin: RUNS must be at least 1 and WARMUP at least 0\n");
    return 2;
  }
  std::vector<Command> commands;
  bool nameNext = true;
  for (int i = 4; i < argc; ++i) {
    if (std::strcmp(argv[i], ";") == 0) {
      nameNext = true;
    } else if (nameNext) {
      commands.push_back({argv[i], {}, {}});
      nameNext = false;
    } else {
      commands.back().argv.push_back(argv[i]);
    }
  }
  for (Command& command : commands) {
    if (command.argv.empty()) {
      std::fprintf(stderr, "round_robin: no program for %s\n", command.name.c_str());
      return 2;
    }
    command.argv.push_back(nullptr);
  }

  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  for (int round = 0; round < warmup + runs; ++round) {
    for (Command& command : commands) {
      const double seconds = RunOnce(command, quiet);
      if (seconds < 0) {
        std::fprintf(stderr, "round_robin: %s failed\n", command.name.c_str());
        return 1;
      }
      if (round >= warmup) command.seconds.push_back(seconds);
    }
  }
  posix_spawn_file_actions_destroy(&quiet);

  std::FILE* out = std::fopen(csv, "w");
  if (!out) {
    std::perror(csv);
    return 1;
  }
  std::fprintf(out, "command,mean,stddev,median,min,max\n");
  for (Command& command : commands) {
    std::vector<double>& s = command.seconds;
    std::sort(s.begin(), s.end());
    double mean = 0;
    for (const double v : s) mean += v;
    mean /= static_cast<double>(s.size());
    double variance = 0;
    for (const double v : s) variance += (v - mean) * (v - mean);
    const double stddev = s.size() > 1 ? std::sqrt(variance / static_cast<double>(s.size() - 1)) : 0;
    const std::size_t n = s.size();
    const double median = n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    std::fprintf(out, "%s,%.6f,%.6f,%.6f,%.6f,%.6f\n", command.name.c_str(), mean, stddev, median, s.front(),
                 s.back());
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
