#pragma once
// Whether a number can be right: a mobile number, a fixed-line number, a
// service number, one with a digit too many or too few, one in a segment
// not in use, or nothing of the kind. The rules are the table
// data/number-check.tsv, compiled in; each rule there says why it is so.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/lookup/LocationTable.h"

namespace phoneloc {

enum class NumberCheck : std::uint8_t {
  Mobile,       // 手机
  Landline,     // 固话
  Service,      // 服务号码
  WrongLength,  // 位数不对
  NoSegment,    // 号段不存在
  Invalid,      // 无效
};
inline constexpr int kNumberCheckCount = 6;

// The value as the column shows it: "手机", "固话", "服务号码", "位数不对",
// "号段不存在", "无效".
std::string_view NumberCheckCaption(NumberCheck check);
// The value a caption stands for; none for any other text.
std::optional<NumberCheck> NumberCheckOf(std::string_view caption);

// The check of an input text, from its cleaned digits (see CleanNumber).
// The area codes and seven-digit prefixes are those of the table; a closed
// table knows none, and then only the segments count.
NumberCheck CheckNumber(const LocationTable& table, std::string_view text);

}  // namespace phoneloc
