#include "workspace/batch/output_names.h"

namespace fenmora {
namespace {

std::string FileNameOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

std::string OutputFileName(const std::string& folder, const std::string& photo) {
  const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
  return folder + separator + WithoutExtension(FileNameOf(photo)) + ".jpg";
}

std::string PictureNameOf(const std::string& photo) {
  return WithoutExtension(FileNameOf(photo));
}

}  // namespace fenmora
