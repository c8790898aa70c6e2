// The location table's snapshot image as it lies beside the database. The
// file's checksum keeps damage out in practice; the image reader must be
// safe on its own all the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/lookup/LocationTable.h"
#include "core/lookup/LookupNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  phoneloc::LocationTable table;
  if (!table.FromBytes(std::string_view(reinterpret_cast<const char*>(data), size))) return 0;
  // An accepted image must answer every question without reading outside it.
  for (std::size_t r = 0; r < table.RowCount(); ++r) {
    const auto row = static_cast<std::int32_t>(r);
    (void)table.Num(row);
    for (int f = 0; f < phoneloc::kLocFieldCount; ++f) (void)table.Field(row, static_cast<phoneloc::LocField>(f));
  }
  (void)phoneloc::LookupNumber(table, "13800138000");
  (void)phoneloc::LookupNumber(table, "0755-12345678");
  return 0;
}
