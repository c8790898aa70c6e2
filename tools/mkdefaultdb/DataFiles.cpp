#include "DataFiles.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace mkdb {
namespace {

// Every operator name the lookup window knows how to show.
constexpr std::array<std::string_view, 7> kOperators{
    "中国移动", "中国联通", "中国电信", "中国广电",
    "中国移动虚拟运营商", "中国联通虚拟运营商", "中国电信虚拟运营商",
};

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// Calls onRow(fields, where) for every data line. Blank lines and lines
// starting with '#' are skipped, so the tables can be grouped and explained
// by hand.
template <typename OnRow>
void ReadTable(const std::string& path, std::size_t columns, OnRow onRow) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(path + ": cannot open");
  std::string line;
  std::size_t lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (lineNumber == 1 || line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = SplitTabs(line);
    if (fields.size() != columns)
      throw std::runtime_error(path + ":" + std::to_string(lineNumber) + ": expected " +
                               std::to_string(columns) + " tab-separated fields");
    onRow(fields, path + ":" + std::to_string(lineNumber));
  }
  if (lineNumber == 0) throw std::runtime_error(path + ": file is empty");
}

}  // namespace

SegmentTable SegmentTable::Load(const std::string& path) {
  SegmentTable table;
  ReadTable(path, 2, [&](const std::vector<std::string>& f, const std::string& where) {
    const std::string& segment = f[0];
    const std::string& op = f[1];
    if (!AllDigits(segment) || segment.size() < 3 || segment.size() > 4 || segment[0] != '1')
      throw std::runtime_error(where + ": segment must be 3 or 4 digits starting with 1: " + segment);
    if (std::find(kOperators.begin(), kOperators.end(), op) == kOperators.end())
      throw std::runtime_error(where + ": unknown operator name: " + op);
    if (!table.bySegment_.emplace(segment, op).second)
      throw std::runtime_error(where + ": segment listed twice: " + segment);
  });
  return table;
}

std::optional<std::string> SegmentTable::OperatorFor(std::string_view number) const {
  for (std::size_t len : {4u, 3u}) {
    if (number.size() < len) continue;
    auto it = bySegment_.find(number.substr(0, len));
    if (it != bySegment_.end()) return it->second;
  }
  return std::nullopt;
}

PostcodeTable PostcodeTable::Load(const std::string& path) {
  PostcodeTable table;
  ReadTable(path, 3, [&](const std::vector<std::string>& f, const std::string& where) {
    if (f[0].empty() || f[1].empty())
      throw std::runtime_error(where + ": province and city must not be empty");
    if (!AllDigits(f[2]) || f[2].size() != 6)
      throw std::runtime_error(where + ": postcode must be 6 digits: " + f[2]);
    if (!table.byPlace_.emplace(Place{f[0], f[1]}, f[2]).second)
      throw std::runtime_error(where + ": city listed twice: " + f[0] + " " + f[1]);
  });
  return table;
}

std::optional<std::string> PostcodeTable::PostcodeFor(const Place& place) const {
  auto it = byPlace_.find(place);
  if (it == byPlace_.end()) return std::nullopt;
  used_[place] = true;
  return it->second;
}

std::map<Place, std::string> PostcodeTable::Unused() const {
  std::map<Place, std::string> unused;
  for (const auto& [place, code] : byPlace_)
    if (!used_.contains(place)) unused.emplace(place, code);
  return unused;
}

RenameTable RenameTable::Load(const std::string& path) {
  RenameTable table;
  ReadTable(path, 7, [&](const std::vector<std::string>& f, const std::string& where) {
    for (std::size_t i = 0; i < 4; ++i)
      if (f[i].empty()) throw std::runtime_error(where + ": provinces and cities must not be empty");
    Place old{f[0], f[1]};
    Place current{f[2], f[3]};
    if (old == current) throw std::runtime_error(where + ": the new name is the old one: " + f[1]);
    const std::string& code = f[4];
    if (!AllDigits(code) || code[0] != '0' || code.size() < 3 || code.size() > 4)
      throw std::runtime_error(where + ": area code must be 3 or 4 digits starting with 0: " + code);
    if (!AllDigits(f[5]) || f[5].size() != 6) throw std::runtime_error(where + ": postcode must be 6 digits: " + f[5]);
    if (f[6].empty()) throw std::runtime_error(where + ": a rename needs its reason");
    if (!table.byOld_.emplace(old, Rename{current, code, f[5], f[6]}).second)
      throw std::runtime_error(where + ": old place listed twice: " + f[0] + " " + f[1]);
  });
  for (const auto& [old, rename] : table.byOld_)
    if (table.byOld_.contains(rename.current))
      throw std::runtime_error(path + ": " + old.city + " is renamed to " + rename.current.city +
                               ", which is itself renamed; name the final city");
  return table;
}

const Rename* RenameTable::Find(const Place& old) const {
  auto it = byOld_.find(old);
  if (it == byOld_.end()) return nullptr;
  used_[old] = true;
  return &it->second;
}

std::map<Place, Rename> RenameTable::Unused() const {
  std::map<Place, Rename> unused;
  for (const auto& [place, rename] : byOld_)
    if (!used_.contains(place)) unused.emplace(place, rename);
  return unused;
}

}  // namespace mkdb
