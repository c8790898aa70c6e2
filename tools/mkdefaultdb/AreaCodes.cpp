#include "AreaCodes.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace mkdb {
namespace {

struct KnownCode {
  std::string_view province;
  std::string_view city;
  int code;
};

// When the geocoder gives a city several codes, the smallest one wins: where
// neighbouring dialling areas were merged (沈阳/抚顺/铁岭 on 024 since 2011,
// 贵阳/遵义/安顺 on 0851 since 2014, 成都/资阳/眉山 on 028) the merged code
// is the older, bigger city's, which is always the smaller number. The
// exceptions, where two codes are equally the city's own, are listed here.
constexpr std::array<KnownCode, 1> kPreferred{{
    // 0999 is 伊宁, the prefecture's seat; 0992 is 奎屯.
    {"新疆", "伊犁", 999},
}};

// Cities the geocoder's mobile data knows but its fixed-line data files
// under a neighbour's name, because they share the neighbour's code.
constexpr std::array<KnownCode, 10> kShared{{
    {"安徽", "亳州", 558},    // shared with 阜阳
    {"广西", "崇左", 771},    // with 南宁
    {"广西", "来宾", 772},    // with 柳州
    {"广西", "贺州", 774},    // with 梧州
    {"广西", "贵港", 775},    // with 玉林
    {"湖北", "潜江", 728},    // with 仙桃
    {"湖北", "神农架", 719},  // with 十堰
    {"甘肃", "嘉峪关", 937},  // with 酒泉
    {"甘肃", "金昌", 935},    // with 武威
    {"湖南", "株洲", 731},    // the geocoder lists it under 0731 as "株州"
}};

std::string CodeText(int code) {
  std::string text(1, '0');
  text += std::to_string(code);
  return text;
}

std::vector<int> AllCodes() {
  std::vector<int> codes{10};
  for (int c = 20; c <= 29; ++c) codes.push_back(c);
  for (int c = 310; c <= 999; ++c) codes.push_back(c);
  return codes;
}

// A fixed-line number is 10 or 11 digits with the area code; which lengths
// and leading digits are valid differs per area, so a few are tried.
std::string DescribeArea(const Geocoder& geocoder, int code) {
  static constexpr std::array<std::string_view, 10> kSubscribers{
      "23456789", "2345678", "61234567", "6123456", "81234567",
      "8123456",  "51234567", "5123456", "31234567", "3123456",
  };
  for (std::string_view subscriber : kSubscribers) {
    std::uint64_t number = std::stoull(std::to_string(code) + std::string(subscriber));
    std::string d = geocoder.DescribeFixedLine(number);
    if (!d.empty()) return d;
  }
  return {};
}

std::vector<std::string> SplitList(const std::string& text) {
  static constexpr std::string_view kSeparator = "、";
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(kSeparator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + kSeparator.size();
  }
  return parts;
}

}  // namespace

AreaCodeIndex::AreaCodeIndex(const Geocoder& geocoder) {
  for (int code : AllCodes()) {
    std::string description = DescribeArea(geocoder, code);
    if (description.empty()) continue;
    // A code serving several places reads "辽宁省沈阳市、铁岭市、抚顺市": the
    // province is written once, in front.
    std::vector<std::string> parts = SplitList(description);
    std::optional<Place> first = SplitDescription(parts[0]);
    if (!first) throw std::runtime_error("area code " + CodeText(code) + ": no province in \"" + description + "\"");
    provinceOfCode_[code] = first->province;
    if (!first->city.empty()) candidates_[*first].insert(code);
    for (std::size_t i = 1; i < parts.size(); ++i)
      candidates_[Place{first->province, ShortCityName(parts[i])}].insert(code);
  }

  for (const KnownCode& k : kPreferred) {
    const std::set<int>* codes = CandidatesFor(Place{std::string(k.province), std::string(k.city)});
    if (codes == nullptr || !codes->contains(k.code))
      throw std::runtime_error("preferred area code " + CodeText(k.code) + " for " + std::string(k.city) +
                               " is no longer one the geocoder gives it");
  }
  for (const KnownCode& k : kShared) {
    auto it = provinceOfCode_.find(k.code);
    if (it == provinceOfCode_.end() || it->second != k.province)
      throw std::runtime_error("shared area code " + CodeText(k.code) + " for " + std::string(k.city) +
                               " is not a code the geocoder places in " + std::string(k.province));
  }
}

const std::set<int>* AreaCodeIndex::CandidatesFor(const Place& place) const {
  auto it = candidates_.find(place);
  return it == candidates_.end() ? nullptr : &it->second;
}

std::optional<std::string> AreaCodeIndex::CodeFor(const Place& place) const {
  for (const KnownCode& k : kPreferred)
    if (k.province == place.province && k.city == place.city) return CodeText(k.code);
  if (const std::set<int>* codes = CandidatesFor(place)) return CodeText(*codes->begin());
  for (const KnownCode& k : kShared)
    if (k.province == place.province && k.city == place.city) return CodeText(k.code);
  return std::nullopt;
}

}  // namespace mkdb
