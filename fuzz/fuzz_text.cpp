// A text file's bytes into lines: encoding detection, decoding, splitting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/Codec.h"
#include "core/base/Text.h"

using namespace phoneloc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DetectEncoding(bytes);
  std::string text = DecodeText(bytes);
  if (!IsValidUtf8(text)) std::abort();
  std::size_t total = 0;
  for (std::string_view line : SplitLines(text)) {
    if (line.find_first_of("\r\n") != std::string_view::npos) std::abort();
    if (line.data() < text.data() || line.data() + line.size() > text.data() + text.size()) std::abort();
    total += line.size();
    std::string_view cut = CutPositions(line, 40);
    if (Positions(cut) > 40) std::abort();
    TrimCtl(line);
  }
  if (total > text.size()) std::abort();
  // The encoders must take any text, too.
  std::string gbk = Utf8ToGbk(text);
  if (!IsValidUtf8(GbkToUtf8(gbk))) std::abort();
  if (!IsValidUtf8(SanitizeUtf8(bytes))) std::abort();
  std::int32_t v;
  ParseInt32(bytes.substr(0, 64), v);
  return 0;
}
