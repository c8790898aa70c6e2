#pragma once
// The location table held in memory for the whole run, with constant-time
// searches by NUM and by AREACODE. Among rows with equal keys the first in
// table order is found, the same row every time.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/lookup/DBPkg.h"
#include "core/lookup/Segments.h"

namespace phoneloc {

enum class LocField { Province, City, AreaCode, PostCode, RunComp };
inline constexpr int kLocFieldCount = 5;

// Open addressing from packed keys to row numbers.
class PackedKeyMap {
 public:
  void Reserve(std::size_t n);
  // Keeps the first value given for a key.
  void InsertFirst(std::uint64_t key, std::int32_t value);
  std::int32_t Find(std::uint64_t key) const {
    if (keys_.empty()) return -1;
    std::size_t i = Hash(key) & mask_;
    for (;;) {
      if (keys_[i] == key) return values_[i];
      if (keys_[i] == 0) return -1;
      i = (i + 1) & mask_;
    }
  }

 private:
  static std::size_t Hash(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
  void Grow();
  std::vector<std::uint64_t> keys_;  // 0 marks a free slot; packed keys are never 0
  std::vector<std::int32_t> values_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
};

// The location table in a compact form. The default database has some
// 321,000 rows but only about 1,300 distinct combinations of province,
// city, area code, postal code and card type, so every row keeps its NUM
// and the number of its combination, and the combinations' texts lie in one
// small block that stays in the processor's cache while a batch runs.
class LocationTable {
 public:
  // Takes the result of "select * from T_L_MOBILEDB" and builds the indexes.
  // Missing columns read as empty text.
  void Assign(const ResultSet& rows);
  void Close();
  bool IsOpen() const { return open_; }
  std::size_t RowCount() const { return rowCombo_.size(); }
  std::size_t CombinationCount() const { return comboOffsets_.empty() ? 0 : (comboOffsets_.size() - 1) / kLocFieldCount; }

  // Row whose NUM / AREACODE equals the key (ASCII case ignored), or -1.
  std::int32_t FindNum(std::string_view key) const;
  // FindNum for the key "1" followed by these six digits (0 to 999999).
  std::int32_t FindMobileSlot(std::size_t sixDigits) const { return std::max(MobileSlotCode(sixDigits), -1); }
  // For the same key: its row; without one, -2 minus the entry of the
  // key's segment (see Segments.h), or -1 when that is unknown too. The
  // direct index holds these, so that the usual lookup is one memory read.
  std::int32_t MobileSlotCode(std::size_t sixDigits) const {
    if (byNum_.direct.empty()) {
      const int segment = SegmentOfSlot(sixDigits);
      return segment < 0 ? -1 : -2 - segment;
    }
    return byNum_.direct[sixDigits];
  }
  std::int32_t FindAreaCode(std::string_view key) const;

  // Empty text for row -1.
  std::string_view Field(std::int32_t row, LocField f) const {
    return row < 0 ? std::string_view{} : ComboField(rowCombo_[static_cast<std::size_t>(row)], static_cast<int>(f));
  }
  // The combination of place and card type of a row (>= 0), and a field of
  // a combination: rows of one combination have the same fields.
  std::size_t CombinationOf(std::int32_t row) const { return rowCombo_[static_cast<std::size_t>(row)]; }
  std::string_view CombinationField(std::size_t combo, LocField f) const {
    return ComboField(combo, static_cast<int>(f));
  }
  std::string_view Num(std::int32_t row) const {
    if (row < 0) return {};
    const auto r = static_cast<std::size_t>(row);
    const std::uint32_t begin = r == 0 ? 0 : numEnds_[r - 1];
    return std::string_view(numText_.data() + begin, numEnds_[r] - begin);
  }

  // A flat byte image of the table, and back (the indexes are rebuilt).
  // FromBytes returns false, leaving the table closed, for an image that is
  // damaged or of another layout.
  void AppendBytes(std::string& out) const;
  bool FromBytes(std::string_view in);

  // Packs a key of at most 7 bytes, ASCII upper-cased, with its length into
  // a non-zero integer; false when the key is longer.
  static bool Pack(std::string_view key, std::uint64_t& out) {
    if (key.size() > 7) return false;
    std::uint64_t k = static_cast<std::uint64_t>(key.size() + 1) << 56;
    for (std::size_t i = 0; i < key.size(); ++i) {
      auto c = static_cast<unsigned char>(key[i]);
      if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
      k |= static_cast<std::uint64_t>(c) << (8 * i);
    }
    out = k;
    return true;
  }

  // Fills a table row by row, straight from a query (see DBPkg::ScanQuery),
  // without holding the whole result as text first.
  class Builder : public RowSink {
   public:
    explicit Builder(LocationTable& table);
    void Columns(const std::vector<std::string>& names) override;
    void Row(const std::string_view* values) override;
    // Appends every row of a table built from the same columns.
    void AppendTable(const LocationTable& other);
    // Builds the indexes and opens the table.
    void Finish();

   private:
    std::uint32_t Combination(const std::string_view* fields);
    LocationTable& t_;
    int numCol_ = -1;
    int cols_[kLocFieldCount] = {-1, -1, -1, -1, -1};
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::string key_;
    std::uint32_t last_ = UINT32_MAX;
  };

 private:
  struct Index {
    // Keys "1dddddd" by their last six digits. In the index of NUM, a key
    // without a row holds its MobileSlotCode.
    std::vector<std::int32_t> direct;
    PackedKeyMap packed;
    std::unordered_map<std::string, std::int32_t> longKeys;
    void Add(std::string_view key, std::int32_t row);
    std::int32_t Find(std::string_view key) const;
  };
  void BuildIndexes();
  std::string_view ComboField(std::size_t combo, int f) const {
    const std::uint32_t* o = &comboOffsets_[combo * kLocFieldCount + static_cast<std::size_t>(f)];
    return std::string_view(comboText_.data() + o[0], o[1] - o[0]);
  }

  bool hasNum_ = false;   // the NUM column exists
  bool hasArea_ = false;  // the AREACODE column exists
  std::string numText_;
  std::vector<std::uint32_t> numEnds_;   // end of each row's NUM in numText_
  std::vector<std::uint32_t> rowCombo_;  // each row's combination
  std::string comboText_;
  std::vector<std::uint32_t> comboOffsets_;  // combinations * fields + 1 entries
  Index byNum_;
  Index byArea_;
  bool open_ = false;
};

}  // namespace phoneloc
