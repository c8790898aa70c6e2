// The version page's body as the server sends it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/web/VersionNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)phoneloc::ReadVersionNumber(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
