#include "core/lookup/ResultTable.h"

#include "core/base/Text.h"
#include "core/lookup/Segments.h"

namespace phoneloc {

void ResultTable::Reset() {
  fields_.clear();
  inputCount_ = 0;
  open_ = false;
  locations_ = nullptr;
  text_.clear();
  text_.shrink_to_fit();
  offsets_.assign(1, 0);
  offsets_.shrink_to_fit();
  index_.clear();
  index_.shrink_to_fit();
  kind_.clear();
  kind_.shrink_to_fit();
  hasCheck_ = false;
  phoneIndex_ = -1;
  check_.clear();
  check_.shrink_to_fit();
}

void ResultTable::AddInputField(std::string name, std::string label, int displayWidth) {
  fields_.insert(fields_.begin() + static_cast<long>(inputCount_),
                 FieldDef{std::move(name), std::move(label), kInputFieldSize, displayWidth});
  ++inputCount_;
}

void ResultTable::AddLocationColumns(const LookupSwitches& sw) {
  auto add = [&](const char* name, const char* label, int width, LocField f) {
    fields_.push_back(FieldDef{name, label, static_cast<int>(kLocationFieldSize), width, true, f});
  };
  add("PROVINCE", "归属地省份", 200, LocField::Province);
  add("CITY", "归属地城市", 200, LocField::City);
  if (sw.areaCode) add("AREACODE", "城市区号", 150, LocField::AreaCode);
  if (sw.postCode) add("POSTCODE", "邮政编码", 150, LocField::PostCode);
  if (sw.runComp) add("RUNCOMP", "卡类型", 150, LocField::RunComp);
  if (sw.numberCheck) {
    fields_.push_back(FieldDef{"NUMCHECK", "号码检查", static_cast<int>(kLocationFieldSize), 100});
    fields_.back().IsCheck = true;
    hasCheck_ = true;
  }
}

void ResultTable::Open(const LocationTable* locations) {
  locations_ = locations;
  open_ = true;
  phoneIndex_ = PhoneField.empty() ? -1 : FieldIndex(PhoneField);
  if (phoneIndex_ >= static_cast<int>(inputCount_)) phoneIndex_ = -1;
}

int ResultTable::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (SameName(fields_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

void ResultTable::Reserve(std::size_t rows, std::size_t textBytes) {
  text_.reserve(text_.size() + textBytes);
  offsets_.reserve(offsets_.size() + rows * inputCount_);
  index_.reserve(index_.size() + rows);
  kind_.reserve(kind_.size() + rows);
  if (hasCheck_) check_.reserve(check_.size() + rows);
}

void ResultTable::AppendRow(std::span<const std::string_view> inputs, NumberMatch match) {
  for (std::size_t i = 0; i < inputCount_; ++i) {
    std::string_view v = i < inputs.size() ? inputs[i] : std::string_view{};
    // Positions never exceed bytes, so short values need no cut.
    if (v.size() > static_cast<std::size_t>(fields_[i].Size)) v = CutPositions(v, static_cast<std::size_t>(fields_[i].Size));
    text_.append(v);
    offsets_.push_back(text_.size());
  }
  index_.push_back(match.index);
  kind_.push_back(match.kind);
  if (hasCheck_) {
    std::uint8_t check = kNoCheck;
    if (phoneIndex_ >= 0) {
      static const LocationTable kNoLocations;
      const std::size_t i = (index_.size() - 1) * inputCount_ + static_cast<std::size_t>(phoneIndex_);
      // The number as the field holds it, as the lookup saw it.
      const std::string_view number = std::string_view(text_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
      check = static_cast<std::uint8_t>(CheckNumber(locations_ ? *locations_ : kNoLocations, number));
    }
    check_.push_back(check);
  }
}

std::string_view ResultTable::Value(std::size_t row, std::size_t field) const {
  if (field < inputCount_) {
    std::size_t i = row * inputCount_ + field;
    return std::string_view(text_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
  }
  const FieldDef& f = fields_[field];
  if (f.IsCheck) {
    const std::optional<NumberCheck> check = Check(row);
    return check ? NumberCheckCaption(*check) : std::string_view{};
  }
  // A location column has the size LocationText cuts to.
  return LocationValue(row, f.Location);
}

std::string_view ResultTable::LocationValue(std::size_t row, LocField field) const {
  return LocationText(locations_, NumberMatch{kind_[row], index_[row]}, field);
}

void ResultTable::RemoveRows(const std::vector<bool>& remove) {
  std::string text;
  text.reserve(text_.size());
  std::vector<std::uint64_t> offsets{0};
  std::vector<std::int32_t> index;
  std::vector<MatchKind> kind;
  std::vector<std::uint8_t> check;
  for (std::size_t r = 0; r < index_.size(); ++r) {
    if (r < remove.size() && remove[r]) continue;
    for (std::size_t i = 0; i < inputCount_; ++i) {
      text.append(Value(r, i));
      offsets.push_back(text.size());
    }
    index.push_back(index_[r]);
    kind.push_back(kind_[r]);
    if (hasCheck_) check.push_back(check_[r]);
  }
  text_ = std::move(text);
  offsets_ = std::move(offsets);
  index_ = std::move(index);
  kind_ = std::move(kind);
  check_ = std::move(check);
}

}  // namespace phoneloc
