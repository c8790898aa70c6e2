#pragma once
// What the database import parsed must hold sound text, and what "db export"
// writes of it must read back row for row. Aborts, for the fuzzer, otherwise.
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/base/Codec.h"
#include "core/locdata/DbImport.h"

namespace phoneloc::fuzz {

template <typename Parse>
void CheckImport(std::string_view bytes, std::string_view name, Parse parse) {
  DetectSourceKind(bytes, "phone");
  try {
    ParsedSource s = parse(bytes, name);
    for (const LocationRow& r : s.rows)
      if (!IsValidUtf8(r.province) || !IsValidUtf8(r.city) || !IsValidUtf8(r.runComp)) std::abort();
    std::vector<ParsedSource> sources;
    sources.push_back(std::move(s));
    MergedRows merged = MergeSources(sources);
    ParsedSource again = ParseLocationCsv(FormatLocationCsv(merged.rows), "export.csv");
    if (again.rows != merged.rows || again.duplicates != 0) std::abort();
  } catch (const ImportError&) {
  }
}

}  // namespace phoneloc::fuzz
