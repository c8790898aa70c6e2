#pragma once
// Turns the geocoder's place descriptions ("江苏省常州市", "广西南宁市",
// "吉林省延边朝鲜族自治州") into the short province and city names that
// users type and that the database stores ("江苏"/"常州", "广西"/"南宁",
// "吉林"/"延边").

#include <optional>
#include <string>
#include <string_view>

namespace mkdb {

struct Place {
  std::string province;  // short name, e.g. "内蒙古"
  std::string city;      // short name; empty when only the province is known
  auto operator<=>(const Place&) const = default;
};

// Splits a description on one of the 31 province-level names. Returns
// nothing when the text does not start with a known province. For the four
// municipalities the city is the province's own short name.
std::optional<Place> SplitDescription(std::string_view text);

// Shortens a prefecture-level name:
//   - "...自治州" loses the suffix and then the ethnic group names in front of
//     it, with or without "族" ("延边朝鲜族自治州" -> "延边",
//     "伊犁哈萨克自治州" -> "伊犁", "海西蒙古族藏族自治州" -> "海西");
//   - otherwise one trailing "市", "地区", "盟" or "林区" goes ("常州市" ->
//     "常州", "喀什地区" -> "喀什", "兴安盟" -> "兴安", "神农架林区" ->
//     "神农架");
// never leaving fewer than two characters. County names ("索县") keep their
// suffix, since dropping it would leave a single character or a different
// place.
std::string ShortCityName(std::string_view name);

bool IsMunicipality(std::string_view shortProvince);

}  // namespace mkdb
