#pragma once
// A phone.dat shaped like the shared ones, for measuring imports: about 500
// distinct places, and runs of consecutive prefixes sharing a place and a
// card type, as in real allocations. Version "2210".
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace phoneloc::bench {

inline void AppendLe32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string MakeRealisticDat(std::size_t prefixes) {
  static const char* provinces[] = {"北京", "广东", "江苏", "内蒙古", "新疆", "四川", "浙江", "山东", "河南", "湖北"};
  std::mt19937 rng(7);
  std::string records;
  std::vector<std::uint32_t> recordAt;
  for (int i = 0; i < 500; ++i) {
    recordAt.push_back(static_cast<std::uint32_t>(8 + records.size()));
    std::string city = std::string(provinces[i % 10]) + "第" + std::to_string(i) + "市";
    records += std::string(provinces[i % 10]) + "|" + city + "|" + std::to_string(100000 + i * 1000) + "|0" +
               std::to_string(100 + i);
    records += '\0';
  }
  std::string out = "2210";
  AppendLe32(out, static_cast<std::uint32_t>(8 + records.size()));
  out += records;
  std::uint32_t prefix = 1300000;
  std::size_t rec = 0;
  std::uint8_t type = 1;
  for (std::size_t k = 0; k < prefixes; ++k, ++prefix) {
    if (k % 37 == 0) {
      rec = rng() % recordAt.size();
      type = static_cast<std::uint8_t>(1 + rng() % 8);
    }
    AppendLe32(out, prefix);
    AppendLe32(out, recordAt[rec]);
    out += static_cast<char>(type);
  }
  return out;
}

}  // namespace phoneloc::bench
