#include "core/lookup/LocationTable.h"

#include <algorithm>
#include <cstring>

#include "core/base/Text.h"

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
  if (DirectSlot(key, slot)) return direct.empty() ? -1 : std::max(direct[slot], -1);
  std::uint64_t p;
  if (LocationTable::Pack(key, p)) return packed.Find(p);
  if (longKeys.empty()) return -1;
  auto it = longKeys.find(UpperAscii(key));
  return it == longKeys.end() ? -1 : it->second;
}

LocationTable::Builder::Builder(LocationTable& table) : t_(table) { t_.Close(); }

void LocationTable::Builder::Columns(const std::vector<std::string>& names) {
  static const char* const wanted[kLocFieldCount] = {"PROVINCE", "CITY", "AREACODE", "POSTCODE", "RUNCOMP"};
  auto index = [&](std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i)
      if (SameName(names[i], name)) return static_cast<int>(i);
    return -1;
  };
  numCol_ = index("NUM");
  for (int i = 0; i < kLocFieldCount; ++i) cols_[i] = index(wanted[i]);
  t_.hasNum_ = numCol_ >= 0;
  t_.hasArea_ = cols_[static_cast<int>(LocField::AreaCode)] >= 0;
  t_.comboOffsets_.assign(1, 0);
}

std::uint32_t LocationTable::Builder::Combination(const std::string_view* fields) {
  // Rows come sorted by NUM, and neighbours mostly share their place.
  if (last_ != UINT32_MAX) {
    bool same = true;
    for (int f = 0; f < kLocFieldCount && same; ++f) same = fields[f] == t_.ComboField(last_, f);
    if (same) return last_;
  }
  key_.clear();
  for (int f = 0; f < kLocFieldCount; ++f) {
    const auto len = static_cast<std::uint32_t>(fields[f].size());
    key_.append(reinterpret_cast<const char*>(&len), sizeof len);
    key_.append(fields[f]);
  }
  auto [it, added] = ids_.try_emplace(key_, static_cast<std::uint32_t>(ids_.size()));
  if (added) {
    for (int f = 0; f < kLocFieldCount; ++f) {
      t_.comboText_.append(fields[f]);
      t_.comboOffsets_.push_back(static_cast<std::uint32_t>(t_.comboText_.size()));
    }
  }
  last_ = it->second;
  return last_;
}

void LocationTable::Builder::Row(const std::string_view* values) {
  if (t_.rowCombo_.size() >= static_cast<std::size_t>(INT32_MAX))
    throw DatabaseError("Query result too large");
  if (numCol_ >= 0) t_.numText_.append(values[numCol_]);
  std::string_view fields[kLocFieldCount];
  for (int f = 0; f < kLocFieldCount; ++f)
    if (cols_[f] >= 0) fields[f] = values[cols_[f]];
  const std::uint32_t combo = Combination(fields);
  if (t_.numText_.size() > UINT32_MAX || t_.comboText_.size() > UINT32_MAX)
    throw DatabaseError("Query result too large");
  t_.numEnds_.push_back(static_cast<std::uint32_t>(t_.numText_.size()));
  t_.rowCombo_.push_back(combo);
}

void LocationTable::Builder::AppendTable(const LocationTable& other) {
  std::vector<std::uint32_t> ids(other.CombinationCount());
  for (std::size_t c = 0; c < ids.size(); ++c) {
    std::string_view fields[kLocFieldCount];
    for (int f = 0; f < kLocFieldCount; ++f) fields[f] = other.ComboField(c, f);
    ids[c] = Combination(fields);
  }
  const std::size_t base = t_.numText_.size();
  if (base + other.numText_.size() > UINT32_MAX || t_.comboText_.size() > UINT32_MAX ||
      t_.rowCombo_.size() + other.rowCombo_.size() > static_cast<std::size_t>(INT32_MAX))
    throw DatabaseError("Query result too large");
  t_.numText_ += other.numText_;
  t_.numEnds_.reserve(t_.numEnds_.size() + other.numEnds_.size());
  for (std::uint32_t e : other.numEnds_) t_.numEnds_.push_back(static_cast<std::uint32_t>(base + e));
  t_.rowCombo_.reserve(t_.rowCombo_.size() + other.rowCombo_.size());
  for (std::uint32_t c : other.rowCombo_) t_.rowCombo_.push_back(ids[c]);
}

void LocationTable::Builder::Finish() {
  if (t_.comboOffsets_.empty()) t_.comboOffsets_.assign(1, 0);
  t_.numText_.shrink_to_fit();
  t_.numEnds_.shrink_to_fit();
  t_.rowCombo_.shrink_to_fit();
  t_.BuildIndexes();
  t_.open_ = true;
}

void LocationTable::Assign(const ResultSet& rows) {
  Builder b(*this);
  b.Columns(rows.Columns());
  std::vector<std::string_view> values(rows.ColumnCount());
  for (std::size_t r = 0; r < rows.RowCount(); ++r) {
    for (std::size_t c = 0; c < values.size(); ++c) values[c] = rows.Value(r, c);
    b.Row(values.data());
  }
  b.Finish();
}

void LocationTable::BuildIndexes() {
  byNum_ = Index{};
  byArea_ = Index{};
  const auto n = static_cast<std::int32_t>(rowCombo_.size());
  if (hasNum_) {
    for (std::int32_t r = 0; r < n; ++r) byNum_.Add(Num(r), r);
    // A four-digit segment is a block of 1000 slots with one code.
    std::int32_t* direct = byNum_.direct.data();
    for (std::size_t block = 0; block < byNum_.direct.size(); block += 1000) {
      const int segment = SegmentOfSlot(block);
      if (segment < 0) continue;
      const std::int32_t code = -2 - segment;
      for (std::size_t slot = block; slot < block + 1000; ++slot) direct[slot] = direct[slot] < 0 ? code : direct[slot];
    }
  }
  if (hasArea_) {
    // The first row with an area code is the first row of a combination
    // holding it, so looking at those rows alone keeps the first-row rule.
    std::vector<bool> seen(CombinationCount(), false);
    for (std::int32_t r = 0; r < n; ++r) {
      const std::uint32_t c = rowCombo_[static_cast<std::size_t>(r)];
      if (seen[c]) continue;
      seen[c] = true;
      byArea_.Add(Field(r, LocField::AreaCode), r);
    }
  }
}

void LocationTable::Close() {
  hasNum_ = hasArea_ = false;
  numText_ = std::string{};
  numEnds_ = {};
  rowCombo_ = {};
  comboText_ = std::string{};
  comboOffsets_ = {};
  byNum_ = Index{};
  byArea_ = Index{};
  open_ = false;
}

namespace {
constexpr std::uint64_t kImageMagic = 0x32626174636f6c70ULL;  // "plocta2b"

template <typename T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
template <typename T>
bool Get(std::string_view& in, T& v) {
  if (in.size() < sizeof v) return false;
  std::memcpy(&v, in.data(), sizeof v);
  in.remove_prefix(sizeof v);
  return true;
}
void PutText(std::string& out, const std::string& text) {
  Put<std::uint64_t>(out, text.size());
  out += text;
}
bool GetText(std::string_view& in, std::string& text) {
  std::uint64_t len;
  if (!Get(in, len) || len > in.size() || len > UINT32_MAX) return false;
  text.assign(in.substr(0, len));
  in.remove_prefix(len);
  return true;
}
void PutArray(std::string& out, const std::vector<std::uint32_t>& a) {
  Put<std::uint64_t>(out, a.size());
  if (!a.empty()) out.append(reinterpret_cast<const char*>(a.data()), a.size() * sizeof(std::uint32_t));
}
bool GetArray(std::string_view& in, std::vector<std::uint32_t>& a) {
  std::uint64_t n;
  if (!Get(in, n) || n > in.size() / sizeof(std::uint32_t)) return false;
  a.resize(n);
  if (n) std::memcpy(a.data(), in.data(), n * sizeof(std::uint32_t));
  in.remove_prefix(n * sizeof(std::uint32_t));
  return true;
}
}  // namespace

void LocationTable::AppendBytes(std::string& out) const {
  Put(out, kImageMagic);
  Put<std::uint8_t>(out, hasNum_);
  Put<std::uint8_t>(out, hasArea_);
  PutText(out, numText_);
  PutArray(out, numEnds_);
  PutArray(out, rowCombo_);
  PutText(out, comboText_);
  PutArray(out, comboOffsets_);
}

bool LocationTable::FromBytes(std::string_view in) {
  Close();
  std::uint64_t magic;
  std::uint8_t hasNum, hasArea;
  bool ok = Get(in, magic) && magic == kImageMagic && Get(in, hasNum) && Get(in, hasArea) && hasNum <= 1 &&
            hasArea <= 1 && GetText(in, numText_) && GetArray(in, numEnds_) && GetArray(in, rowCombo_) &&
            GetText(in, comboText_) && GetArray(in, comboOffsets_) && in.empty();
  // Every offset must rise and stay inside its text, and every row must
  // name a combination, or Field() and Num() would read out of bounds.
  ok = ok && numEnds_.size() == rowCombo_.size() && rowCombo_.size() <= static_cast<std::size_t>(INT32_MAX) &&
       !comboOffsets_.empty() && (comboOffsets_.size() - 1) % kLocFieldCount == 0 && comboOffsets_[0] == 0 &&
       comboOffsets_.back() == comboText_.size() && (numEnds_.empty() ? numText_.empty() : numEnds_.back() == numText_.size());
  for (std::size_t i = 1; ok && i < comboOffsets_.size(); ++i) ok = comboOffsets_[i] >= comboOffsets_[i - 1];
  for (std::size_t i = 1; ok && i < numEnds_.size(); ++i) ok = numEnds_[i] >= numEnds_[i - 1];
  const std::size_t combos = CombinationCount();
  for (std::size_t i = 0; ok && i < rowCombo_.size(); ++i) ok = rowCombo_[i] < combos;
  if (!ok) {
    Close();
    return false;
  }
  hasNum_ = hasNum != 0;
  hasArea_ = hasArea != 0;
  BuildIndexes();
  open_ = true;
  return true;
}

std::int32_t LocationTable::FindNum(std::string_view key) const { return byNum_.Find(key); }
std::int32_t LocationTable::FindAreaCode(std::string_view key) const { return byArea_.Find(key); }

}  // namespace phoneloc
