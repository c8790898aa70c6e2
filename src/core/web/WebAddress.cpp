#include "core/web/WebAddress.h"

#include "core/base/Text.h"

namespace phoneloc {
namespace {

// Length of "http://" or "https://" at the start, else 0.
std::size_t SchemeLength(std::string_view a) {
  for (std::string_view scheme : {"HTTP://", "HTTPS://"}) {
    if (a.size() >= scheme.size() && UpperAscii(a.substr(0, scheme.size())) == scheme)
      return scheme.size();
  }
  return 0;
}

std::string_view Authority(std::string_view a, std::size_t start) {
  std::string_view rest = a.substr(start);
  return rest.substr(0, rest.find_first_of("/?#\\"));
}

std::string_view HostOf(std::string_view authority) {
  std::size_t at = authority.rfind('@');
  return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

}  // namespace

bool IsWebAddress(std::string_view address) {
  std::size_t start = SchemeLength(address);
  if (start == 0) return false;
  for (unsigned char c : address)
    if (c <= 32 || c == 127) return false;
  std::string_view host = HostOf(Authority(address, start));
  return !host.empty() && host.front() != ':';
}

std::string AddressHost(std::string_view address) {
  if (!IsWebAddress(address)) return {};
  return std::string(HostOf(Authority(address, SchemeLength(address))));
}

std::string LinkOpenTarget(std::string_view caption, std::string_view address) {
  std::string_view target = TrimCtl(address).empty() ? caption : address;
  return IsWebAddress(target) ? std::string(target) : std::string();
}

}  // namespace phoneloc
