#pragma once

#include <memory>
#include <string>

// The file systems phones' cards use, FAT and exFAT, mounted from an image file through Debian's FUSE drivers
// (fusefat; exfat-fuse over a loop device), so that tests write where a user with a card writes. Each disk is
// unmounted, and its loop device detached, when the object goes, whatever the test did.
namespace fenmora::test_support {

enum class DiskKind { Fat, Exfat };

class FuseDisk {
 public:
  // Makes a `megabytes` image below `folder` and mounts it there. Nothing, with the reason in `whyNot`,
  // where the machine cannot: no /dev/fuse, no driver or mkfs, no free loop device, mounting refused.
  static std::unique_ptr<FuseDisk> Mount(DiskKind kind, const std::string& folder, int megabytes,
                                         std::string& whyNot);
  ~FuseDisk();
  FuseDisk(const FuseDisk&) = delete;
  FuseDisk& operator=(const FuseDisk&) = delete;

  // The folder the disk is mounted at.
  const std::string& Root() const { return mountPoint_; }

 private:
  FuseDisk() = default;
  std::string mountPoint_;
  std::string loopDevice_;  // "" when none is attached
  bool mounted_ = false;
};

const char* DiskName(DiskKind kind);

}  // namespace fenmora::test_support
