/*
 * Sorts whatever stands at a picture's path into a kind of PicturePlace, returning at the first
 * check that settles it. LookAtPicturePlace asks the file system first, then reads the file's
 * start and its last 8 bytes, and from these checks the format, the header's size and the ending,
 * in that order. Only a file that passes them all is a Picture. Small helpers supply the words for
 * `what`.
 */
#include "workspace/batch/picture_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "workspace/formats/jpeg/jpeg_decoder.h"
#include "workspace/formats/photo_format.h"
#include "workspace/formats/photo_header.h"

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
    // Zero is the end of the file and a negative value an error; both leave the loop, and the
    // vector is cut to the bytes read so far.
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

PhotoFormat PhotoFormatOf(PictureFormat format) {
  if (format == PictureFormat::Png) return PhotoFormat::Png;
  if (format == PictureFormat::Webp) return PhotoFormat::Webp;
  return PhotoFormat::Jpeg;
}

const char* FormatName(PhotoFormat format) {
  if (format == PhotoFormat::Png) return "PNG";
  if (format == PhotoFormat::Webp) return "WebP";
  return "JPEG";
}

// Whether a file of `format` is whole: a JPEG ends with its end marker, a PNG with its IEND chunk, and a
// WebP's RIFF size (in its `head`) covers the whole file. `tail` is the file's last bytes, up to 8.
bool EndsWhole(PhotoFormat format, const std::vector<uint8_t>& head, const std::vector<uint8_t>& tail,
               off_t fileSize) {
  if (format == PhotoFormat::Webp) {
    if (head.size() < 8) return false;
    // The little-endian size does not count the file's first 8 bytes: 24 01 00 00 in hex gives
    // 292, so the file needs at least 300. In 64 bits the sum cannot overflow, even at the largest
    // size.
    const uint64_t riff =
        uint64_t{head[4]} | uint64_t{head[5]} << 8 | uint64_t{head[6]} << 16 | uint64_t{head[7]} << 24;
    return static_cast<uint64_t>(fileSize) >= riff + 8;
  }
  if (tail.size() < 2) return false;
  if (format == PhotoFormat::Jpeg) return tail[tail.size() - 2] == 0xFF && tail.back() == 0xD9;
  if (tail.size() < 8) return false;
  // An IEND chunk carries no data, so its type and checksum are the same in every PNG and can be
  // compared as fixed bytes.
  if (format == PhotoFormat::Png) {
    static constexpr uint8_t kIend[8] = {'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return std::equal(tail.begin(), tail.end(), kIend);
  }
  return false;
}

const char* EndWords(PhotoFormat format) {
  if (format == PhotoFormat::Png) return "it has no IEND chunk";
  if (format == PhotoFormat::Webp) return "it is shorter than its RIFF size";
  return "it has no end marker";
}

}  // namespace

PicturePlace LookAtPicturePlace(const std::string& path, ScreenBox screen, PictureFormat asked) {
  using Kind = PicturePlace::Kind;
  struct stat link {};
  // lstat sees the link itself: a link that leads nowhere passes here and fails the stat below, so
  // its name is reported as taken, not free.
  if (::lstat(path.c_str(), &link) != 0) return {};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return {Kind::NotAFile, "a symbolic link that leads to no file"};
  if (!S_ISREG(info.st_mode)) return {Kind::NotAFile, KindOfSpecialFile(info.st_mode)};
  if (info.st_size == 0) return {Kind::Unfinished, "an empty file", true};
  // Non-blocking, in case the file was swapped for a pipe since it was looked at.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return {Kind::OtherFile, "a file this program cannot read"};
  const std::vector<uint8_t> head = ReadAt(fd, 0, kHeaderBytes);
  // A 300-byte file is read from offset 292; one of 5 bytes from 0, which gives a shorter tail, so
  // EndsWhole checks the tail's size.
  const std::vector<uint8_t> tail = ReadAt(fd, info.st_size >= 8 ? info.st_size - 8 : 0, 8);
  ::close(fd);
  const std::size_t sniffed = std::min(head.size(), kPhotoSniffBytes);
  const PhotoFormat format = SniffPhotoFormat(head.data(), sniffed);
  const PhotoFormat wanted = PhotoFormatOf(asked);
  if (format != wanted) {
    if (format == PhotoFormat::Heif) return {Kind::OtherFile, "a HEIF photo"};
    if (format == PhotoFormat::Png) return {Kind::OtherFile, "a PNG picture"};
    if (format == PhotoFormat::Webp) return {Kind::OtherFile, "a WebP picture"};
    if (format == PhotoFormat::Jpeg && wanted != PhotoFormat::Jpeg)
      return {Kind::OtherFile, "a JPEG picture"};
    return {Kind::OtherFile, std::string("not a ") + FormatName(wanted) + " picture"};
  }
  JpegHeader header;
  // A header that cannot be parsed makes the file OtherFile, not Unfinished, even when being cut
  // short is the cause.
  try {
    header = wanted == PhotoFormat::Jpeg ? ReadJpegHeader(head.data(), head.size())
                                         : ReadPhotoHeader(head.data(), head.size(), path).header;
  } catch (const std::exception&) {
    return {Kind::OtherFile,
            std::string("a ") + FormatName(wanted) + " file whose header this program cannot read"};
  }
  // Tested before the ending, so Unfinished is kept for pictures that fit, and a larger one cut
  // short is OtherFile. On a 100 × 80 screen, 100 × 80 passes and 80 × 100 does not, as the sides
  // are never swapped.
  if (header.width > screen.ScreenWidth || header.height > screen.ScreenHeight)
    return {Kind::OtherFile, "a " + SizeText(header.width, header.height) + " " + FormatName(wanted) +
                                 ", larger than the " + SizeText(screen.ScreenWidth, screen.ScreenHeight) +
                                 " screen"};
  if (!EndsWhole(wanted, head, tail, info.st_size))
    return {Kind::Unfinished,
            std::string("a ") + FormatName(wanted) + " picture cut short (" + EndWords(wanted) + ")"};
  return {Kind::Picture, ""};
}

}  // namespace fenmora::batch
