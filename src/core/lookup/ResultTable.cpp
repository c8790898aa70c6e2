#include "core/lookup/ResultTable.h"

#include <stdexcept>

#include "core/base/Text.h"
#include "core/lookup/Segments.h"

namespace phoneloc {

void ResultTable::Reset() {
  fields_.clear();
  inputCount_ = 0;
  typed_ = false;
  open_ = false;
  locations_.reset();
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

void ResultTable::Open(std::shared_ptr<const LocationTable> locations) {
  locations_ = std::move(locations);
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

void ResultTable::AppendRow(std::span<const std::string_view> inputs, std::span<const CellKind> kinds,
                            NumberMatch match) {
  for (std::size_t i = 0; i < inputCount_; ++i) {
    std::string_view v = i < inputs.size() ? inputs[i] : std::string_view{};
    CellKind kind = i < kinds.size() && static_cast<int>(i) != phoneIndex_ ? kinds[i] : CellKind::Text;
    // Positions never exceed bytes, so short values need no cut; a cut
    // number would show another value.
    if (v.size() > static_cast<std::size_t>(fields_[i].Size)) {
      v = CutPositions(v, static_cast<std::size_t>(fields_[i].Size));
      kind = CellKind::Text;
    }
    text_.append(v);
    typed_ |= kind != CellKind::Text;
    offsets_.push_back(Tagged(text_.size(), kind));
  }
  index_.push_back(match.index);
  kind_.push_back(match.kind);
  if (hasCheck_) {
    std::uint8_t check = kNoCheck;
    if (phoneIndex_ >= 0) {
      static const LocationTable kNoLocations;
      const std::size_t i = (index_.size() - 1) * inputCount_ + static_cast<std::size_t>(phoneIndex_);
      // The number as the field holds it, as the lookup saw it.
      const std::string_view number =
          std::string_view(text_).substr(End(offsets_[i]), End(offsets_[i + 1]) - End(offsets_[i]));
      check = static_cast<std::uint8_t>(CheckNumber(locations_ ? *locations_ : kNoLocations, number));
    }
    check_.push_back(check);
  }
}

std::string_view ResultTable::Value(std::size_t row, std::size_t field) const {
  if (field < inputCount_) {
    const std::size_t i = row * inputCount_ + field;
    const std::uint64_t begin = End(offsets_[i]);
    return std::string_view(text_).substr(begin, End(offsets_[i + 1]) - begin);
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
  return LocationText(locations_.get(), NumberMatch{kind_[row], index_[row]}, field);
}

RemovedRows ResultTable::RemoveRows(const std::vector<bool>& remove) {
  // Sized exactly: an undo step holds these for as long as it lives.
  std::size_t out = 0;
  for (std::size_t r = 0; r < index_.size() && r < remove.size(); ++r) out += remove[r];
  RemovedRows gone;
  gone.positions.reserve(out);
  gone.ends.reserve(out * inputCount_);
  gone.index.reserve(out);
  gone.kind.reserve(out);
  if (hasCheck_) gone.check.reserve(out);
  std::string text;
  text.reserve(text_.size());
  std::vector<std::uint64_t> offsets{0};
  offsets.reserve(offsets_.size());
  std::vector<std::int32_t> index;
  index.reserve(index_.size());
  std::vector<MatchKind> kind;
  kind.reserve(kind_.size());
  std::vector<std::uint8_t> check;
  if (hasCheck_) check.reserve(check_.size());
  for (std::size_t r = 0; r < index_.size(); ++r) {
    const bool out = r < remove.size() && remove[r];
    std::string& to = out ? gone.text : text;
    for (std::size_t i = 0; i < inputCount_; ++i) {
      to.append(Value(r, i));
      const std::uint64_t end = Tagged(to.size(), Kind(r, i));
      if (out) gone.ends.push_back(end);
      else offsets.push_back(end);
    }
    if (out) {
      gone.positions.push_back(static_cast<std::uint32_t>(r));
      gone.index.push_back(index_[r]);
      gone.kind.push_back(kind_[r]);
      if (hasCheck_) gone.check.push_back(check_[r]);
      continue;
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
  gone.text.shrink_to_fit();
  return gone;
}

void ResultTable::RestoreRows(RemovedRows& rows) {
  const std::size_t total = index_.size() + rows.positions.size();
  std::string text;
  text.reserve(text_.size() + rows.text.size());
  std::vector<std::uint64_t> offsets{0};
  offsets.reserve(total * inputCount_ + 1);
  std::vector<std::int32_t> index;
  index.reserve(total);
  std::vector<MatchKind> kind;
  kind.reserve(total);
  std::vector<std::uint8_t> check;
  if (hasCheck_) check.reserve(total);
  std::size_t kept = 0, back = 0;
  for (std::size_t r = 0; r < total; ++r) {
    if (back < rows.positions.size() && rows.positions[back] == r) {
      for (std::size_t i = 0; i < inputCount_; ++i) {
        const std::size_t cell = back * inputCount_ + i;
        const std::uint64_t begin = cell == 0 ? 0 : End(rows.ends[cell - 1]);
        text.append(rows.text, begin, End(rows.ends[cell]) - begin);
        offsets.push_back(Tagged(text.size(), static_cast<CellKind>(rows.ends[cell] >> kKindShift)));
      }
      index.push_back(rows.index[back]);
      kind.push_back(rows.kind[back]);
      if (hasCheck_) check.push_back(rows.check[back]);
      ++back;
      continue;
    }
    for (std::size_t i = 0; i < inputCount_; ++i) {
      text.append(Value(kept, i));
      offsets.push_back(Tagged(text.size(), Kind(kept, i)));
    }
    index.push_back(index_[kept]);
    kind.push_back(kind_[kept]);
    if (hasCheck_) check.push_back(check_[kept]);
    ++kept;
  }
  text_ = std::move(text);
  offsets_ = std::move(offsets);
  index_ = std::move(index);
  kind_ = std::move(kind);
  check_ = std::move(check);
  rows.DropContents();
}

void ResultTable::SwapMatches(MatchColumns& columns) {
  if (columns.index.size() != index_.size() || columns.kind.size() != kind_.size() ||
      (hasCheck_ && columns.check.size() != check_.size()))
    throw std::logic_error("SwapMatches: the columns hold another number of rows");
  locations_.swap(columns.locations);
  index_.swap(columns.index);
  kind_.swap(columns.kind);
  if (hasCheck_) check_.swap(columns.check);
}

std::size_t RemovedRows::Bytes() const {
  return text.capacity() + ends.capacity() * sizeof(std::uint64_t) + index.capacity() * sizeof(std::int32_t) +
         kind.capacity() * sizeof(MatchKind) + check.capacity();
}

void RemovedRows::DropContents() {
  std::string().swap(text);
  std::vector<std::uint64_t>().swap(ends);
  std::vector<std::int32_t>().swap(index);
  std::vector<MatchKind>().swap(kind);
  std::vector<std::uint8_t>().swap(check);
}

std::size_t MatchColumns::Bytes() const {
  return index.capacity() * sizeof(std::int32_t) + kind.capacity() * sizeof(MatchKind) + check.capacity();
}

}  // namespace phoneloc
