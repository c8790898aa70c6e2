#pragma once
// Sources for measuring imports. A phone.dat shaped like the shared ones: about 500
// distinct places, and runs of consecutive prefixes sharing a place and a
// card type, as in real allocations. Version "2210".
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

// The large sources an import must take in memory that follows the
// distinct prefixes, written piece by piece so that the writer holds none
// of them (bench/make_import_inputs.py writes the same for a shell):
// a phone.dat of `entries` index entries cycling over `prefixes` prefixes
// from 1300000, over 500 records.
inline void WriteRepeatedDat(const std::filesystem::path& path, std::size_t entries, std::size_t prefixes) {
  static const char* provinces[] = {"北京", "广东", "江苏", "内蒙古", "新疆", "四川", "浙江", "山东", "河南", "湖北"};
  std::string records;
  std::vector<std::uint32_t> recordAt;
  for (int i = 0; i < 500; ++i) {
    recordAt.push_back(static_cast<std::uint32_t>(8 + records.size()));
    const std::string p = provinces[i % 10];
    records += p + "|" + p + "第" + std::to_string(i) + "市|" + std::to_string(100000 + i * 1000) + "|0" +
               std::to_string(100 + i) + '\0';
  }
  std::string head = "2210";
  AppendLe32(head, static_cast<std::uint32_t>(8 + records.size()));
  std::ofstream out(path, std::ios::binary);
  out << head << records;
  std::string round;
  for (std::size_t k = 0; k < prefixes; ++k) {
    AppendLe32(round, static_cast<std::uint32_t>(1300000 + k));
    AppendLe32(round, recordAt[k % recordAt.size()]);
    round += static_cast<char>(1 + k % 8);
  }
  for (std::size_t done = 0; done < entries; done += prefixes)
    out.write(round.data(), static_cast<std::streamsize>(std::min(prefixes, entries - done) * 9));
}

// A CSV of `rows` rows with all six columns, cycling over `prefixes`
// prefixes: from 1000000 up to 1,000,000 of them (every mobile prefix),
// else from 0000000.
inline void WriteRepeatedCsv(const std::filesystem::path& path, std::size_t rows, std::size_t prefixes) {
  static const char* provinces[] = {"北京", "广东", "江苏", "内蒙古", "新疆", "四川", "浙江", "山东", "河南", "湖北"};
  const std::size_t base = prefixes <= 1000000 ? 1000000 : 0;
  std::ofstream out(path, std::ios::binary);
  std::string chunk = "NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\r\n";
  char line[160];
  for (std::size_t r = 0; r < rows; ++r) {
    const std::size_t k = r % prefixes;
    const char* p = provinces[k % 10];
    const int n = std::snprintf(line, sizeof line, "%07zu,%s,%s第%zu市,0%zu,%06zu,中国移动\r\n", base + k, p, p,
                                k % 500, 100 + k % 500, 100000 + (k % 500) * 1000);
    chunk.append(line, static_cast<std::size_t>(n));
    if (chunk.size() > (1u << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk;
}

}  // namespace phoneloc::bench
