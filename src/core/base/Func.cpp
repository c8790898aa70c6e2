#include "core/base/Func.h"

#include "core/base/Text.h"

namespace phoneloc {

std::string NormalizeExt(std::string_view ext) { return UpperAscii(TrimCtl(ext)); }

std::string_view ExtractExt(std::string_view path) {
  std::size_t dot = path.find_last_of('.');
  std::size_t sep = path.find_last_of('/');
  if (dot == std::string_view::npos) return {};
  if (sep != std::string_view::npos && dot < sep) return {};
  return path.substr(dot);
}

std::string ExtractBaseName(std::string_view path) {
  std::size_t sep = path.find_last_of('/');
  std::string_view name = sep == std::string_view::npos ? path : path.substr(sep + 1);
  std::string_view ext = ExtractExt(name);
  // Cut at the first occurrence of the extension: "a.txt.txt" gives "a".
  std::size_t at = ext.empty() ? std::string_view::npos : name.find(ext);
  return std::string(at == std::string_view::npos ? name : name.substr(0, at));
}

}  // namespace phoneloc
