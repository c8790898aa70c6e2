// A CSV table given to the database import.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ImportRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  phoneloc::fuzz::CheckImport(std::string_view(reinterpret_cast<const char*>(data), size), "rows.csv",
                              [](std::string_view b, std::string_view name) { return phoneloc::ParseLocationCsv(b, name); });
  return 0;
}
