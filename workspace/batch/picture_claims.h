#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fenmora::batch {

// The pictures the run's photos write, by their paths below the output folder (compared as the output disk
// compares names), so that no two photos write one picture, and no picture goes where another's folder is.
// A photo claims its pictures when it is taken, in the run's order; a claim ends written (the picture is
// there: saved or kept) or given back (the photo failed or was not started: it holds no name). A photo whose
// claim meets an earlier open one waits for that one's end, so what it is told depends on the earlier
// photos' outcomes alone, never on which thread came first.
class PictureClaims {
 public:
  enum class Meets {
    Nothing,
    SameName,    // an earlier photo's picture has this name
    Folder,      // earlier photos' pictures go inside this name
    InsideFile,  // this picture would go inside an earlier photo's picture (`other` names it)
  };
  struct Decision {
    Meets meets = Meets::Nothing;
    std::string
        other;  // for SameName: the earlier photo; for InsideFile: its picture, below the output folder
  };

  void Claim(std::size_t index, const std::string& key) {
    std::lock_guard lock(mutex_);
    slots_[key].openFiles.push_back(index);
    for (const std::string& folder : FoldersOf(key)) slots_[folder].openBelow.push_back(index);
  }

  // Waits until every earlier claim this one meets has ended, then says what it meets among those written.
  // Nothing when `stopping` says so first.
  std::optional<Decision> Decide(std::size_t index, const std::string& key,
                                 const std::function<bool()>& stopping) {
    std::unique_lock lock(mutex_);
    for (;;) {
      bool waiting = false;
      Decision decision;
      const Slot& own = slots_[key];
      waiting = waiting || EarlierOpen(own.openFiles, index) || EarlierOpen(own.openBelow, index);
      if (own.writtenFile) decision = {Meets::SameName, own.writtenBy};
      if (own.writtenBelow && decision.meets == Meets::Nothing) decision.meets = Meets::Folder;
      for (const std::string& folder : FoldersOf(key)) {
        const auto found = slots_.find(folder);
        if (found == slots_.end()) continue;
        waiting = waiting || EarlierOpen(found->second.openFiles, index);
        if (found->second.writtenFile && decision.meets == Meets::Nothing)
          decision = {Meets::InsideFile, folder};
      }
      if (!waiting) return decision;
      if (stopping()) return std::nullopt;
      // A stop can come from a signal, which wakes no one: the wait looks again now and then.
      ended_.wait_for(lock, std::chrono::milliseconds(50));
    }
  }

  // The claim's picture, the photo `photo`'s, is there (saved or kept): it holds the name for good.
  void Written(std::size_t index, const std::string& key, const std::string& photo) {
    End(index, key, &photo);
  }
  // The claim's photo failed or was not started: it holds no name.
  void GiveBack(std::size_t index, const std::string& key) { End(index, key, nullptr); }

 private:
  struct Slot {
    bool writtenFile = false;   // a picture of this name is written
    std::string writtenBy;      // the photo it was made of
    bool writtenBelow = false;  // a picture inside this name (as a folder) is written
    std::vector<std::size_t> openFiles;
    std::vector<std::size_t> openBelow;
  };

  static std::vector<std::string> FoldersOf(const std::string& key) {
    std::vector<std::string> folders;
    for (auto slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1))
      folders.push_back(key.substr(0, slash));
    return folders;
  }

  static bool EarlierOpen(const std::vector<std::size_t>& open, std::size_t index) {
    for (const std::size_t holder : open) {
      if (holder < index) return true;
    }
    return false;
  }

  static void Remove(std::vector<std::size_t>& open, std::size_t index) {
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (*it == index) {
        open.erase(it);
        // A run of a million pictures keeps a slot for each: an ended one holds no memory of its own.
        if (open.empty()) std::vector<std::size_t>().swap(open);
        return;
      }
    }
  }

  // Ends the claim; `photo` names the photo whose picture was written, nullptr when none was.
  void End(std::size_t index, const std::string& key, const std::string* photo) {
    const bool written = photo != nullptr;
    {
      std::lock_guard lock(mutex_);
      Slot& own = slots_[key];
      Remove(own.openFiles, index);
      if (written && !own.writtenFile) own.writtenBy = *photo;
      own.writtenFile = own.writtenFile || written;
      for (const std::string& folder : FoldersOf(key)) {
        Slot& above = slots_[folder];
        Remove(above.openBelow, index);
        above.writtenBelow = above.writtenBelow || written;
      }
    }
    ended_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable ended_;
  std::unordered_map<std::string, Slot> slots_;
};

}  // namespace fenmora::batch
