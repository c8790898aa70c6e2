// The ticker page's body as the server sends it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/Codec.h"
#include "core/web/Ticker.h"

using namespace phoneloc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::size_t total = 0;
  for (const auto& e : SplitTickerText(body)) total += e.size();
  if (total > body.size()) std::abort();
  Ticker ticker(ParseTickerPage(body));
  for (const TickerEntry& e : ticker.Entries())
    if (!IsValidUtf8(e.caption) || !IsValidUtf8(e.address)) std::abort();
  for (std::size_t i = 0; i < 3; ++i) ticker.Step();
  return 0;
}
