/*
 * Builds a picture's path from its photo's path, a screen name and a name template. The relative
 * part grows from left to right (the screen's folder, the photo's own folders, the expanded
 * template), and the output folder is put in front last. All of it works on strings and never
 * looks at the disk, so equal inputs give equal paths. Expansion does not check the template:
 * NameTemplateProblem has to be asked beforehand where a bad one must be refused.
 */
#include "workspace/batch/output_names.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/messages.h"

namespace fenmora {
namespace {

// The path's parts between slashes, without the empty ones (a leading, doubled or trailing slash) and ".".
std::vector<std::string> PartsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The pass with `start` at the path's end finds an empty part, which is dropped; "/x//y.jpg"
  // gives "x" and "y.jpg".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

// Trailing slashes go first, so "a/b/" gives "b"; "/" alone gives an empty name.
std::string FileNameOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Where the name's last extension starts (its dot), or npos; a leading dot starts none.
std::size_t ExtensionDot(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string::npos : dot;
}

bool EndsWithJpg(std::string_view name) {
  if (name.size() < 4) return false;
  std::string end(name.substr(name.size() - 4));
  // tolower needs a value that an unsigned char can hold, so the lambda takes one: a plain char
  // may be negative.
  std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
  return end == ".jpg";
}

std::string Expanded(const std::string& nameTemplate, const std::string& fileName,
                     const std::string& screen) {
  const std::size_t dot = ExtensionDot(fileName);
  const std::string stem = dot == std::string::npos ? fileName : fileName.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : fileName.substr(dot + 1);
  std::string name;
  for (std::size_t i = 0; i < nameTemplate.size(); ++i) {
    if (nameTemplate[i] != '%' || i + 1 == nameTemplate.size()) {
      name += nameTemplate[i];
      continue;
    }
    switch (nameTemplate[++i]) {
      case 's':
        name += stem;
        break;
      case 'e':
        name += extension;
        break;
      case 'p':
        name += screen;
        break;
      default:
        name += nameTemplate[i];
    }
  }
  // The template decides, not the name made from it: "%s.%e" for "a.jpg" gives "a.jpg.jpg".
  return EndsWithJpg(nameTemplate) ? name : name + ".jpg";
}

}  // namespace

std::string RelativePicturePath(const OutputNaming& naming, const std::string& photo,
                                const std::string& screen) {
  std::string path;
  if (naming.screenFolders) path = screen + '/';
  if (naming.parents) {
    std::vector<std::string> parts = PartsOf(photo);
    // Looked for before the file name is dropped, so a path that ends in ".." is refused too.
    if (std::find(parts.begin(), parts.end(), "..") != parts.end())
      throw Error(messages::WithFileName(messages::kPathGoesUp, photo));
    if (!parts.empty()) parts.pop_back();
    for (const std::string& folder : parts) path += folder + '/';
  }
  return path + Expanded(naming.nameTemplate, FileNameOf(photo), screen);
}

std::string InFolder(const std::string& folder, const std::string& relative) {
  // An empty folder adds no slash, which would move the picture to the root directory.
  return folder.empty() || folder.back() == '/' ? folder + relative : folder + '/' + relative;
}

std::string PicturePath(const OutputNaming& naming, const std::string& photo, const std::string& screen) {
  return InFolder(naming.folder, RelativePicturePath(naming, photo, screen));
}

std::string OutputFileName(const std::string& folder, const std::string& photo) {
  OutputNaming naming;
  naming.folder = folder;
  // The empty screen name never shows: the default naming has no %p and no screen folders.
  return PicturePath(naming, photo, "");
}

std::string NameTemplateProblem(const std::string& nameTemplate) {
  if (nameTemplate.empty()) return messages::kNameTemplateEmpty;
  if (nameTemplate.find('/') != std::string::npos)
    return messages::WithFileName(messages::kNameTemplateSlash, nameTemplate);
  for (std::size_t i = 0; i < nameTemplate.size(); ++i) {
    if (nameTemplate[i] != '%') continue;
    if (i + 1 == nameTemplate.size() ||
        std::string_view("sep%").find(nameTemplate[i + 1]) == std::string::npos)
      return messages::WithFileName(messages::kNameTemplatePercent, nameTemplate);
    // Steps over the character just checked, or the second sign of "%%x" would be taken for a
    // field's start.
    ++i;
  }
  return "";
}

bool NameTemplateHolds(const std::string& nameTemplate, char field) {
  for (std::size_t i = 0; i + 1 < nameTemplate.size(); ++i) {
    if (nameTemplate[i] != '%') continue;
    if (nameTemplate[i + 1] == field) return true;
    ++i;  // a "%%" is a per cent sign, not the start of a field
  }
  return false;
}

bool NameTemplateNamesScreen(const std::string& nameTemplate) {
  return NameTemplateHolds(nameTemplate, 'p');
}

}  // namespace fenmora
