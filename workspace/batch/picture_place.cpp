#include "workspace/batch/picture_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/photo_format.h"

namespace fenmora::batch {
namespace {

// Enough of a file's start for a JPEG's header behind its Exif and profile segments.
constexpr std::size_t kHeaderBytes = 1 << 20;

std::string KindOfSpecialFile(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a named pipe";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

std::string SizeText(int32_t width, int32_t height) {
  return std::to_string(width) + " × " + std::to_string(height);
}

// Reads up to `size` bytes at `offset`; fewer when the file is shorter.
std::vector<uint8_t> ReadAt(int fd, off_t offset, std::size_t size) {
  std::vector<uint8_t> bytes(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes.data() + done, size - done, offset + static_cast<off_t>(done));
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

PicturePlace LookAtPicturePlace(const std::string& path, ScreenBox screen) {
  using Kind = PicturePlace::Kind;
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) return {};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {Kind::NotAFile, "a symbolic link that leads to no file"};
  if (!S_ISREG(info.st_mode)) return {Kind::NotAFile, KindOfSpecialFile(info.st_mode)};
  if (info.st_size == 0) return {Kind::Unfinished, "an empty file", true};
  // Non-blocking, in case the file was swapped for a pipe since it was looked at.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {Kind::OtherFile, "a file this program cannot read"};
  const std::vector<uint8_t> head = ReadAt(fd, 0, kHeaderBytes);
  const std::vector<uint8_t> tail = ReadAt(fd, info.st_size >= 2 ? info.st_size - 2 : 0, 2);
  ::close(fd);
  const std::size_t sniffed = std::min(head.size(), kPhotoSniffBytes);
  const PhotoFormat format = SniffPhotoFormat(head.data(), sniffed);
  if (format == PhotoFormat::Heif) return {Kind::OtherFile, "a HEIF photo"};
  if (format == PhotoFormat::Png) return {Kind::OtherFile, "a PNG picture"};
  if (format == PhotoFormat::Webp) return {Kind::OtherFile, "a WebP picture"};
  if (format != PhotoFormat::Jpeg) return {Kind::OtherFile, "not a JPEG picture"};
  JpegHeader header;
  try {
    header = ReadJpegHeader(head.data(), head.size());
  } catch (const std::exception&) {
    return {Kind::OtherFile, "a JPEG file whose header this program cannot read"};
  }
  if (header.width > screen.ScreenWidth || header.height > screen.ScreenHeight)
    return {Kind::OtherFile, "a " + SizeText(header.width, header.height) + " JPEG, larger than the " +
                                 SizeText(screen.ScreenWidth, screen.ScreenHeight) + " screen"};
  const bool ends = tail.size() == 2 && tail[0] == 0xFF && tail[1] == 0xD9;
  if (!ends) return {Kind::Unfinished, "a JPEG picture cut short (it has no end marker)"};
  return {Kind::Picture, ""};
}

}  // namespace fenmora::batch
