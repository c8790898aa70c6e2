// A phone.dat prefix file given to the database import.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "frame/Codec.h"
#include "lookup/DbImport.h"

using namespace phoneloc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DetectSourceKind(bytes, "phone");
  try {
    ParsedSource s = ParsePhoneDat(bytes, "phone.dat");
    for (const LocationRow& r : s.rows)
      if (!IsValidUtf8(r.province) || !IsValidUtf8(r.city) || !IsValidUtf8(r.runComp)) std::abort();
    std::vector<ParsedSource> sources;
    sources.push_back(std::move(s));
    MergedRows merged = MergeSources(sources);
    // What "db export" writes, "db import" must read back row for row.
    ParsedSource again = ParseLocationCsv(FormatLocationCsv(merged.rows), "export.csv");
    if (again.rows != merged.rows || again.duplicates != 0) std::abort();
  } catch (const ImportError&) {
  }
  return 0;
}
