#include "lookup/LocationTable.h"

#include "frame/Text.h"

namespace phoneloc {

void PackedKeyMap::Reserve(std::size_t n) {
  std::size_t cap = 16;
  while (cap < n * 2) cap <<= 1;
  keys_.assign(cap, 0);
  values_.assign(cap, -1);
  mask_ = cap - 1;
  size_ = 0;
}

void PackedKeyMap::Grow() {
  std::vector<std::uint64_t> oldKeys = std::move(keys_);
  std::vector<std::int32_t> oldValues = std::move(values_);
  Reserve(oldKeys.size());
  for (std::size_t i = 0; i < oldKeys.size(); ++i)
    if (oldKeys[i]) InsertFirst(oldKeys[i], oldValues[i]);
}

void PackedKeyMap::InsertFirst(std::uint64_t key, std::int32_t value) {
  if (keys_.empty()) Reserve(16);
  if ((size_ + 1) * 2 > keys_.size()) Grow();
  std::size_t i = Hash(key) & mask_;
  while (keys_[i] != 0) {
    if (keys_[i] == key) return;
    i = (i + 1) & mask_;
  }
  keys_[i] = key;
  values_[i] = value;
  ++size_;
}

namespace {
// "1" followed by six digits: the usual mobile prefix.
inline bool DirectSlot(std::string_view k, std::size_t& slot) {
  if (k.size() != 7 || k[0] != '1') return false;
  std::size_t v = 0;
  for (std::size_t i = 1; i < 7; ++i) {
    unsigned d = static_cast<unsigned char>(k[i]) - '0';
    if (d > 9) return false;
    v = v * 10 + d;
  }
  slot = v;
  return true;
}
}  // namespace

void LocationTable::Index::Add(std::string_view key, std::int32_t row) {
  std::size_t slot;
  if (DirectSlot(key, slot)) {
    if (direct.empty()) direct.assign(1000000, -1);
    if (direct[slot] < 0) direct[slot] = row;
    return;
  }
  std::uint64_t p;
  if (LocationTable::Pack(key, p)) {
    packed.InsertFirst(p, row);
    return;
  }
  longKeys.emplace(UpperAscii(key), row);  // emplace keeps the first
}

std::int32_t LocationTable::Index::Find(std::string_view key) const {
  std::size_t slot;
  if (DirectSlot(key, slot)) return direct.empty() ? -1 : direct[slot];
  std::uint64_t p;
  if (LocationTable::Pack(key, p)) return packed.Find(p);
  if (longKeys.empty()) return -1;
  auto it = longKeys.find(UpperAscii(key));
  return it == longKeys.end() ? -1 : it->second;
}

void LocationTable::Assign(ResultSet rows) {
  Close();
  rows_ = std::move(rows);
  numCol_ = rows_.FieldIndex("NUM");
  static const char* const names[kLocFieldCount] = {"PROVINCE", "CITY", "AREACODE", "POSTCODE", "RUNCOMP"};
  for (int i = 0; i < kLocFieldCount; ++i) cols_[i] = rows_.FieldIndex(names[i]);
  const auto n = static_cast<std::int32_t>(rows_.RowCount());
  byNum_.packed.Reserve(16);
  if (numCol_ >= 0)
    for (std::int32_t r = 0; r < n; ++r) byNum_.Add(Num(r), r);
  if (cols_[static_cast<int>(LocField::AreaCode)] >= 0)
    for (std::int32_t r = 0; r < n; ++r) byArea_.Add(Field(r, LocField::AreaCode), r);
  open_ = true;
}

void LocationTable::Close() {
  rows_ = ResultSet{};
  byNum_ = Index{};
  byArea_ = Index{};
  numCol_ = -1;
  for (int& c : cols_) c = -1;
  open_ = false;
}

std::int32_t LocationTable::FindNum(std::string_view key) const { return byNum_.Find(key); }
std::int32_t LocationTable::FindAreaCode(std::string_view key) const { return byArea_.Find(key); }

}  // namespace phoneloc
