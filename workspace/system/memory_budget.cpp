#include "workspace/system/memory_budget.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/messages.h"

namespace fenmora {
namespace {

// Below this a block is too small for the memory check to matter.
constexpr std::size_t kCheckThreshold = std::size_t{64} << 20;

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "re");
  if (!file) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, got);
  const bool failed = std::ferror(file) != 0;  // a folder opens, then fails to read
  std::fclose(file);
  if (failed) return std::nullopt;
  return text;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool Contains(const std::vector<std::string_view>& parts, std::string_view wanted) {
  return std::find(parts.begin(), parts.end(), wanted) != parts.end();
}

// Decimal digits and nothing else; nullopt for anything else, an overflow included.
std::optional<uint64_t> ParseNumber(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A file holding one number of bytes (and the kernel's newline).
std::optional<uint64_t> ReadBytes(const std::string& path) {
  const auto text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  std::string_view number = *text;
  if (!number.empty() && number.back() == '\n') number.remove_suffix(1);
  return ParseNumber(number);
}

// A limit file: nullopt when it says there is no limit ("max", or v1's page-rounded LONG_MAX) and when it
// cannot be read or understood, since a limit nobody can read must not refuse a photo.
std::optional<uint64_t> ReadLimit(const std::string& path) {
  const auto bytes = ReadBytes(path);
  static const auto page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t unlimited = LONG_MAX / page * page;
  if (!bytes || *bytes >= unlimited) return std::nullopt;
  return bytes;
}

// The value of `key` in a file of "key value" lines, such as /proc/meminfo or memory.stat.
std::optional<uint64_t> ReadField(const std::string& path, std::string_view key) {
  const auto text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  for (const std::string_view line : Split(*text, '\n')) {
    if (line.size() <= key.size() || line.substr(0, key.size()) != key) continue;
    std::string_view rest = line.substr(key.size());
    if (rest.front() != ' ' && rest.front() != ':') continue;  // another key that starts the same
    rest.remove_prefix(std::min(rest.size(), rest.find_first_not_of(": ")));
    if (rest.size() > 3 && rest.substr(rest.size() - 3) == " kB") {
      const auto kib = ParseNumber(rest.substr(0, rest.size() - 3));
      if (!kib || *kib > UINT64_MAX / 1024) return std::nullopt;
      return *kib * 1024;
    }
    return ParseNumber(rest);
  }
  return std::nullopt;
}

// The room left under one cgroup's limit; nullopt when it has none or it cannot be read. Page cache the
// kernel may drop (inactive file pages) counts as room, just as MemAvailable counts it: a container that has
// read many files would otherwise look full.
std::optional<uint64_t> Headroom(const std::string& folder, bool unified) {
  std::optional<uint64_t> limit;
  if (unified) {
    const auto max = ReadLimit(folder + "/memory.max");
    const auto high = ReadLimit(folder + "/memory.high");
    limit = max && high ? std::min(*max, *high) : max ? max : high;
  } else {
    limit = ReadLimit(folder + "/memory.limit_in_bytes");
  }
  if (!limit) return std::nullopt;
  const auto usage = ReadBytes(folder + (unified ? "/memory.current" : "/memory.usage_in_bytes"));
  if (!usage) return std::nullopt;
  const uint64_t droppable =
      ReadField(folder + "/memory.stat", unified ? "inactive_file" : "total_inactive_file").value_or(0);
  const uint64_t used = *usage - std::min(*usage, droppable);
  return *limit > used ? *limit - used : 0;
}

// A path field of /proc/self/mountinfo, where the kernel writes a space as \040 (and so on, in octal).
std::string Unescape(std::string_view field) {
  std::string text;
  for (std::size_t i = 0; i < field.size(); ++i) {
    const auto isOctal = [&](std::size_t j) {
      return j < field.size() && field[j] >= '0' && field[j] <= '7';
    };
    if (field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3)) {
      text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      text += field[i];
    }
  }
  return text;
}

struct CgroupMount {
  bool unified = false;
  std::string root;  // the cgroup the mount shows at its mount point
  std::string mountPoint;
};

std::vector<CgroupMount> MemoryCgroupMounts(const std::string& root) {
  std::vector<CgroupMount> mounts;
  const auto text = ReadSmallFile(root + "/proc/self/mountinfo");
  if (!text) return mounts;
  for (const std::string_view line : Split(*text, '\n')) {
    // id parent major:minor root mount-point options [optional fields...] - type source super-options
    const auto fields = Split(line, ' ');
    const auto dash = std::find(fields.begin() + std::min<std::size_t>(fields.size(), 6), fields.end(), "-");
    if (fields.end() - dash < 4) continue;
    const std::string_view type = dash[1];
    const bool unified = type == "cgroup2";
    if (!unified && !(type == "cgroup" && Contains(Split(dash[3], ','), "memory"))) continue;
    mounts.push_back({unified, Unescape(fields[3]), Unescape(fields[4])});
  }
  return mounts;
}

// The folders from `cgroup` (a path in the hierarchy) up to the mount's top, or none when the mount does not
// show that cgroup.
std::vector<std::string> FoldersUpFrom(const std::string& root, const CgroupMount& mount,
                                       std::string_view cgroup) {
  std::string_view relative = cgroup;
  if (mount.root != "/") {
    if (relative.substr(0, mount.root.size()) != mount.root) return {};
    relative.remove_prefix(mount.root.size());
    if (!relative.empty() && relative.front() != '/') return {};  // /a/bc is not inside /a/b
  }
  std::vector<std::string_view> names;
  for (const std::string_view name : Split(relative, '/')) {
    if (name == "." || name == "..") return {};  // a cgroup outside this process's namespace
    if (!name.empty()) names.push_back(name);
  }
  std::string folder = root + (mount.mountPoint == "/" ? "" : mount.mountPoint);
  std::vector<std::string> folders{folder.empty() ? "/" : folder};
  for (const std::string_view name : names) {
    folder += '/';
    folder += name;
    folders.push_back(folder);
  }
  std::reverse(folders.begin(), folders.end());
  return folders;
}

}  // namespace

std::vector<MemoryCgroupChain> MemoryCgroupsOfThisProcess(const std::string& root) {
  std::vector<MemoryCgroupChain> chains;
  const auto text = ReadSmallFile(root + "/proc/self/cgroup");
  if (!text) return chains;
  const auto mounts = MemoryCgroupMounts(root);
  for (const std::string_view line : Split(*text, '\n')) {
    // hierarchy-id:controllers:path; the path may itself hold a colon.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const bool unified = line.substr(0, first) == "0" && controllers.empty();
    if (!unified && !Contains(Split(controllers, ','), "memory")) continue;
    for (const CgroupMount& mount : mounts) {
      if (mount.unified != unified) continue;
      auto folders = FoldersUpFrom(root, mount, line.substr(second + 1));
      if (folders.empty()) continue;
      chains.push_back({unified, std::move(folders)});
      break;
    }
  }
  return chains;
}

std::size_t MemoryBudgetUnder(const std::string& root) {
  std::optional<uint64_t> budget;
  const auto allow = [&](uint64_t room) { budget = std::min(budget.value_or(UINT64_MAX), room / 2); };
  if (const auto available = ReadField(root + "/proc/meminfo", "MemAvailable")) allow(*available);
  for (const MemoryCgroupChain& chain : MemoryCgroupsOfThisProcess(root)) {
    for (const std::string& folder : chain.folders) {
      if (const auto room = Headroom(folder, chain.unified)) allow(*room);
    }
  }
  if (!budget) return 0;
  // Zero would read as "unknown" and allow anything.
  return static_cast<std::size_t>(std::clamp<uint64_t>(*budget, 1, SIZE_MAX));
}

std::size_t MemoryBudget() {
  return MemoryBudgetUnder("");
}

void CheckMemoryFor(std::size_t size) {
  if (size < kCheckThreshold) return;
  const std::size_t budget = MemoryBudget();
  // Without /proc the mapping itself is the only check left.
  if (budget != 0 && size > budget) throw Error(messages::kOutOfMemory);
}

}  // namespace fenmora
