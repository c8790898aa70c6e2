#include "PlaceNames.h"

#include <array>
#include <cstddef>

namespace mkdb {
namespace {

struct Province {
  std::string_view shortName;
  std::string_view officialName;
};

// The geocoder writes most provinces with "省" but the autonomous regions by
// their short names ("广西南宁市"); the official names are accepted as well in
// case a later data release spells them out.
constexpr std::array<Province, 31> kProvinces{{
    {"北京", "北京市"},
    {"天津", "天津市"},
    {"上海", "上海市"},
    {"重庆", "重庆市"},
    {"河北", "河北省"},
    {"山西", "山西省"},
    {"内蒙古", "内蒙古自治区"},
    {"辽宁", "辽宁省"},
    {"吉林", "吉林省"},
    {"黑龙江", "黑龙江省"},
    {"江苏", "江苏省"},
    {"浙江", "浙江省"},
    {"安徽", "安徽省"},
    {"福建", "福建省"},
    {"江西", "江西省"},
    {"山东", "山东省"},
    {"河南", "河南省"},
    {"湖北", "湖北省"},
    {"湖南", "湖南省"},
    {"广东", "广东省"},
    {"广西", "广西壮族自治区"},
    {"海南", "海南省"},
    {"四川", "四川省"},
    {"贵州", "贵州省"},
    {"云南", "云南省"},
    {"西藏", "西藏自治区"},
    {"陕西", "陕西省"},
    {"甘肃", "甘肃省"},
    {"青海", "青海省"},
    {"宁夏", "宁夏回族自治区"},
    {"新疆", "新疆维吾尔自治区"},
}};

// All 55 recognised minority groups, so that any autonomous prefecture name
// shortens the same way, not only those the current data happens to hold.
constexpr std::array<std::string_view, 55> kEthnicGroups{
    "蒙古", "回",     "藏",     "维吾尔", "苗",     "彝",     "壮",
    "布依", "朝鲜",   "满",     "侗",     "瑶",     "白",     "土家",
    "哈尼", "哈萨克", "傣",     "黎",     "傈僳",   "佤",     "畲",
    "高山", "拉祜",   "水",     "东乡",   "纳西",   "景颇",   "柯尔克孜",
    "土",   "达斡尔", "仫佬",   "羌",     "布朗",   "撒拉",   "毛南",
    "仡佬", "锡伯",   "阿昌",   "普米",   "塔吉克", "怒",     "乌孜别克",
    "俄罗斯", "鄂温克", "德昂", "保安",   "裕固",   "京",     "塔塔尔",
    "独龙", "鄂伦春", "赫哲",   "门巴",   "珞巴",   "基诺",
};

std::size_t CountChars(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Removes suffix when what is left still reads as a name (two or more
// characters). UTF-8 is self-synchronising, so a byte-wise suffix match
// always falls on a character boundary.
bool DropSuffix(std::string& name, std::string_view suffix) {
  if (!name.ends_with(suffix)) return false;
  std::string_view rest(name.data(), name.size() - suffix.size());
  if (CountChars(rest) < 2) return false;
  name.resize(rest.size());
  return true;
}

bool DropEthnicGroup(std::string& name) {
  for (std::string_view group : kEthnicGroups) {
    std::string withZu(group);
    withZu += "族";
    if (DropSuffix(name, withZu)) return true;
    // Without "族" only the longer names appear ("伊犁哈萨克自治州"); a bare
    // one-character group would too easily eat the end of the place name.
    if (CountChars(group) >= 2 && DropSuffix(name, group)) return true;
  }
  return false;
}

}  // namespace

bool IsMunicipality(std::string_view shortProvince) {
  return shortProvince == "北京" || shortProvince == "天津" || shortProvince == "上海" ||
         shortProvince == "重庆";
}

std::string ShortCityName(std::string_view name) {
  std::string city(name);
  if (DropSuffix(city, "自治州")) {
    while (DropEthnicGroup(city)) {
    }
    return city;
  }
  for (std::string_view suffix : {"地区", "林区", "盟", "市"}) {
    if (DropSuffix(city, suffix)) break;
  }
  return city;
}

std::optional<Place> SplitDescription(std::string_view text) {
  // Longest match first, so that "吉林省吉林市" is cut after "吉林省" and not
  // after "吉林".
  const Province* best = nullptr;
  std::size_t bestLength = 0;
  for (const Province& p : kProvinces) {
    std::string withSheng(p.shortName);
    withSheng += "省";
    for (std::string_view form : {std::string_view(p.officialName), std::string_view(withSheng),
                                  p.shortName}) {
      if (text.starts_with(form) && form.size() > bestLength) {
        best = &p;
        bestLength = form.size();
      }
    }
  }
  if (best == nullptr) return std::nullopt;

  Place place{std::string(best->shortName), ""};
  std::string_view rest = text.substr(bestLength);
  if (!rest.empty())
    place.city = ShortCityName(rest);
  else if (IsMunicipality(place.province))
    place.city = place.province;
  return place;
}

}  // namespace mkdb
