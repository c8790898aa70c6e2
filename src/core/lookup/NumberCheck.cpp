#include "core/lookup/NumberCheck.h"

#include <array>
#include <string>

#include "core/lookup/LookupNumber.h"
#include "core/lookup/Segments.h"

namespace phoneloc {
namespace {

enum class CheckPattern : std::uint8_t { Digits, Mobile, Area3, Area4 };

struct CheckRule {
  CheckPattern pattern;
  std::string_view prefix;  // for Digits
  std::uint8_t low, high;   // digits of the number, or after the area code
  NumberCheck check;
};

constexpr CheckRule kRules[] = {
#include "NumberCheckData.inc"
};

constexpr std::array<std::string_view, kNumberCheckCount> kCaptions = {"手机",     "固话",       "服务号码",
                                                                       "位数不对", "号段不存在", "无效"};

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool InUse(const LocationTable& table, std::string_view number) {
  if (FindSegment(number) >= 0) return true;
  return number.size() >= 7 && number[0] == '1' && table.IsOpen() && table.FindNum(number.substr(0, 7)) >= 0;
}

// The length of the known area code the number begins with, 4 or 3, that
// the pattern asks for; 0 when it does not begin with one.
std::size_t AreaCode(const LocationTable& table, std::string_view number, std::size_t length) {
  if (!table.IsOpen() || number.size() < length || number[0] != '0') return 0;
  return table.FindAreaCode(number.substr(0, length)) >= 0 ? length : 0;
}

}  // namespace

std::string_view NumberCheckCaption(NumberCheck check) {
  const auto i = static_cast<std::size_t>(check);
  return i < kCaptions.size() ? kCaptions[i] : std::string_view{};
}

std::optional<NumberCheck> NumberCheckOf(std::string_view caption) {
  for (std::size_t i = 0; i < kCaptions.size(); ++i)
    if (kCaptions[i] == caption) return static_cast<NumberCheck>(i);
  return std::nullopt;
}

NumberCheck CheckNumber(const LocationTable& table, std::string_view text) {
  thread_local std::string buffer;
  const std::string_view number = CleanNumber(text, buffer);
  if (number.empty() || !AllDigits(number)) return NumberCheck::Invalid;
  const std::size_t n = number.size();
  // Asked once each, whatever the number of rules that need them.
  int mobile = -1;
  std::size_t area4 = SIZE_MAX, area3 = SIZE_MAX;
  for (const CheckRule& r : kRules) {
    std::size_t digits = n;
    switch (r.pattern) {
      case CheckPattern::Digits:
        if (number.substr(0, r.prefix.size()) != r.prefix) continue;
        break;
      case CheckPattern::Mobile:
        if (mobile < 0) mobile = InUse(table, number) ? 1 : 0;
        if (mobile == 0) continue;
        break;
      case CheckPattern::Area4:
        if (area4 == SIZE_MAX) area4 = AreaCode(table, number, 4);
        if (area4 == 0) continue;
        digits = n - area4;
        break;
      case CheckPattern::Area3:
        // A number that begins with a known four-digit code is read with it.
        if (area4 == SIZE_MAX) area4 = AreaCode(table, number, 4);
        if (area3 == SIZE_MAX) area3 = area4 ? 0 : AreaCode(table, number, 3);
        if (area3 == 0) continue;
        digits = n - area3;
        break;
    }
    if (digits >= r.low && digits <= r.high) return r.check;
  }
  return NumberCheck::Invalid;
}

}  // namespace phoneloc
