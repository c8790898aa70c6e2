// An .xlsx workbook from memory. Random changes to a zip rarely survive its
// checksums, so an input that is not a zip (or compound file) is taken as
// the XML parts of a workbook, separated by the byte 0x01 (which XML cannot
// hold), and packed into a zip here: the XML readers see the fuzzer's bytes
// directly.
#include <zip.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/workbook/XlsxReader.h"

using namespace phoneloc;

namespace {

constexpr std::array<std::pair<const char*, const char*>, 6> kParts = {{
    {"xl/worksheets/sheet1.xml",
     R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
     R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2"><v>13800138000</v></c></row>)"
     R"(</sheetData></worksheet>)"},
    {"xl/sharedStrings.xml",
     R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>手机</t></si></sst>)"},
    {"xl/styles.xml",
     R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><cellXfs><xf numFmtId="0"/></cellXfs></styleSheet>)"},
    {"xl/workbook.xml",
     R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
     R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
     R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
    {"xl/_rels/workbook.xml.rels",
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
     R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
     R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
     R"(</Relationships>)"},
    {"_rels/.rels",
     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
     R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
     R"(</Relationships>)"},
}};

// The parts in the input, in the order of kParts; the rest as above.
std::string PackParts(std::string_view input) {
  std::vector<std::string_view> given;
  for (std::size_t start = 0; given.size() < kParts.size();) {
    std::size_t sep = input.find('\x01', start);
    given.push_back(input.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  zip_t* za = src ? zip_open_from_source(src, ZIP_TRUNCATE, &err) : nullptr;
  if (!za) std::abort();
  zip_source_keep(src);
  for (std::size_t i = 0; i < kParts.size(); ++i) {
    std::string_view text = i < given.size() ? given[i] : std::string_view(kParts[i].second);
    zip_source_t* part = zip_source_buffer(za, text.data(), text.size(), 0);
    zip_int64_t index = part ? zip_file_add(za, kParts[i].first, part, ZIP_FL_OVERWRITE) : -1;
    if (index < 0) std::abort();
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(za) != 0) std::abort();
  std::string out;
  zip_stat_t st;
  if (zip_source_stat(src, &st) != 0 || zip_source_open(src) != 0) std::abort();
  out.resize(st.size);
  if (zip_source_read(src, out.data(), out.size()) != static_cast<zip_int64_t>(out.size())) std::abort();
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&err);
  return out;
}

// The cells and widths a reading gives, or its error; every cell touched the
// way the batch run touches them.
std::string Outcome(SheetData (*read)(std::string_view), std::string_view input) {
  try {
    SheetData sheet = read(input);
    std::string o = std::to_string(sheet.RowCount()) + "x" + std::to_string(sheet.ColumnCount()) + "\n";
    for (std::size_t r = 1; r <= sheet.RowCount() && r <= 2000; ++r) {
      for (std::size_t c = 1; c <= sheet.ColumnCount() && c <= 64; ++c) o.append(sheet.Cell(r, c)).push_back('\x1f');
      o.push_back('\n');
    }
    o += std::to_string(sheet.ColumnWidthPoints(1));
    return o;
  } catch (const WorkbookError& e) {
    return std::string("error: ") + e.what() + " / " + e.Detail();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string packed;
  bool raw = input.starts_with("PK") || input.starts_with("\xD0\xCF\x11\xE0");
  if (!raw) {
    packed = PackParts(input);
    input = packed;
  }
  // The scanner of the big parts must read exactly what expat reads.
  const std::string fast = Outcome(ReadXlsxBytes, input);
  if (fast != Outcome(ReadXlsxBytesWithExpat, input)) std::abort();
  return 0;
}
