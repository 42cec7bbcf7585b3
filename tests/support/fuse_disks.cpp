/*
 * Makes an image file, formats it as FAT or exFAT and mounts it through FUSE by running
 * command-line tools in child processes, whose exit status decides whether to go on. Mount records
 * in the FuseDisk what it has acquired, so that an early return leaves the destructor to undo just
 * that much. Failures of the tools come back as a null pointer with the reason in whyNot.
 */
#include "tests/support/fuse_disks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fenmora::test_support {
namespace {

// Runs a command with its output kept out of the test's; its exit status, or -1.
int Quietly(const std::vector<std::string>& command, std::string* output = nullptr) {
  int pipeEnds[2];
  // O_CLOEXEC closes the original pipe ends in the program execvp starts; the copies dup2 puts on
  // stdout and stderr do not inherit the flag and stay open.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::dup2(pipeEnds[1], STDERR_FILENO);
    std::vector<char*> argv;
    for (const std::string& part : command) argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  std::string text;
  char buffer[512];
  // Reads to end of file before waiting: a child that filled the pipe would block for good if the
  // parent waited for it first.
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  if (output) *output = text;
  // A command ended by a signal gives -1 and one execvp cannot start gives 127, so a test against
  // 0 catches both.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Installed(const std::string& program) {
  return Quietly({"sh", "-c", "command -v " + program}) == 0;
}

// Turns a tool's output such as "/dev/loop0\n" into "/dev/loop0", fit to be an argument or the end
// of a message.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

const char* DiskName(DiskKind kind) {
  return kind == DiskKind::Fat ? "FAT" : "exFAT";
}

std::unique_ptr<FuseDisk> FuseDisk::Mount(DiskKind kind, const std::string& folder, int megabytes,
                                          std::string& whyNot) {
  const std::string name = DiskName(kind);
  if (::access("/dev/fuse", R_OK | W_OK) != 0) {
    whyNot = "no usable /dev/fuse here, so no " + name + " disk can be mounted";
    return nullptr;
  }
  const std::vector<std::string> tools =
      kind == DiskKind::Fat
          ? std::vector<std::string>{"mkfs.vfat", "fusefat", "fusermount"}
          : std::vector<std::string>{"mkfs.exfat", "mount.exfat-fuse", "losetup", "fusermount"};
  for (const std::string& tool : tools) {
    if (!Installed(tool)) {
      whyNot = tool + " is not installed (scripts/setup.sh installs it), so no " + name + " disk is mounted";
      return nullptr;
    }
  }
  const std::string image = folder + "/" + name + ".img";
  std::unique_ptr<FuseDisk> disk(new FuseDisk);
  disk->mountPoint_ = folder + "/" + name;
  std::filesystem::create_directories(disk->mountPoint_);
  std::string said;
  if (Quietly({"truncate", "-s", std::to_string(megabytes) + "M", image}, &said) != 0 ||
      Quietly({kind == DiskKind::Fat ? "mkfs.vfat" : "mkfs.exfat", image}, &said) != 0) {
    whyNot = "the " + name + " image could not be made: " + Trimmed(said);
    return nullptr;
  }
  if (kind == DiskKind::Fat) {
    if (Quietly({"fusefat", "-o", "rw+", image, disk->mountPoint_}, &said) != 0) {
      whyNot = "fusefat could not mount the image: " + Trimmed(said);
      return nullptr;
    }
  } else {
    std::string device;
    // Since both output streams share one pipe, `device` holds the device name on success and the
    // error text on failure.
    if (Quietly({"losetup", "-f", "--show", image}, &device) != 0) {
      whyNot = "no loop device for the exFAT image (needs root and a free /dev/loop): " + Trimmed(device);
      return nullptr;
    }
    disk->loopDevice_ = Trimmed(device);
    if (Quietly({"mount.exfat-fuse", disk->loopDevice_, disk->mountPoint_}, &said) != 0) {
      whyNot = "mount.exfat-fuse could not mount the image: " + Trimmed(said);
      return nullptr;  // the destructor detaches the loop device
    }
  }
  // Set before the check below, so that a failure there still unmounts the disk.
  disk->mounted_ = true;
  // The driver answers once the mount is in place.
  struct stat root {};
  if (::stat(disk->mountPoint_.c_str(), &root) != 0) {
    whyNot = "the " + name + " disk's folder cannot be looked at after mounting";
    return nullptr;
  }
  return disk;
}

FuseDisk::~FuseDisk() {
  if (mounted_) {
    // A busy disk (a program still writing) lets go after a moment; then a lazy unmount as the last word.
    bool unmounted = false;
    // Up to 50 tries with 100 ms between them, about five seconds in all.
    for (int attempt = 0; attempt < 50 && !unmounted; ++attempt) {
      unmounted = Quietly({"fusermount", "-u", mountPoint_}) == 0;
      if (!unmounted) ::usleep(100000);
    }
    if (!unmounted) Quietly({"fusermount", "-u", "-z", mountPoint_});
  }
  // Comes after the unmount, because a mounted driver still has the loop device open.
  if (!loopDevice_.empty()) Quietly({"losetup", "-d", loopDevice_});
}

}  // namespace fenmora::test_support
