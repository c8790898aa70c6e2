#include "core/export/NumberMask.h"

#include <vector>

#include "core/base/Codec.h"

namespace phoneloc {

namespace {

constexpr std::size_t kHidden = 4;
constexpr std::size_t kMobileDigits = 11;

struct Digit {
  std::size_t at, size;  // bytes of the digit in the text
  char value;
};

std::vector<Digit> DigitsOf(std::string_view text) {
  std::vector<Digit> digits;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = i;
    const char32_t cp = NextCodePoint(text, i);
    if (cp >= U'0' && cp <= U'9') digits.push_back({at, i - at, static_cast<char>(cp)});
    else if (cp >= U'０' && cp <= U'９') digits.push_back({at, i - at, static_cast<char>('0' + (cp - U'０'))});
  }
  return digits;
}

}  // namespace

std::string MaskNumber(std::string_view text) {
  const std::vector<Digit> digits = DigitsOf(text);
  const std::size_t n = digits.size();
  if (n == 0) return std::string(text);
  std::size_t first = 0, count = n;  // the digits hidden
  if (n >= kMobileDigits && digits[n - kMobileDigits].value == '1') {
    first = n - kMobileDigits + 3;
    count = kHidden;
  } else if (n > kHidden) {
    first = (n - kHidden) / 2;
    count = kHidden;
  }
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t k = first; k < first + count; ++k) {
    out.append(text, from, digits[k].at - from);
    out.push_back('*');
    from = digits[k].at + digits[k].size;
  }
  out.append(text, from);
  return out;
}

std::string_view MaskedSource::Cell(std::size_t row, std::size_t col) const {
  if (col != column_) return inner_.Cell(row, col);
  masked_ = MaskNumber(inner_.Cell(row, col));
  return masked_;
}

}  // namespace phoneloc
