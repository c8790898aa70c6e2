#pragma once
// Each distinct text once, numbered in the order of first use: the shared
// string tables of the workbook writers and the keys of de-duplication. The
// texts lie end to end in one block and the table of slots holds numbers
// only, so a million short texts cost little more than their bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace phoneloc {

class TextPool {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  // Room for this many texts without growing the table of slots.
  void Reserve(std::size_t texts);
  // The number of the text; added tells whether it was new.
  std::uint32_t Intern(std::string_view text, bool* added = nullptr);
  // The number of a text interned before, or kNone.
  std::uint32_t Find(std::string_view text) const;
  // The number of the text, or kNone when it is new and limits say no
  // more texts or bytes may be added (it is then not added).
  std::uint32_t InternWithin(std::string_view text, std::size_t maxTexts, std::size_t maxBytes,
                             bool* added = nullptr);

  std::size_t Size() const { return entries_.size(); }
  std::size_t TextBytes() const { return text_.size(); }
  std::string_view At(std::size_t i) const {
    return std::string_view(text_).substr(entries_[i].offset, entries_[i].length);
  }

 private:
  struct Entry {
    std::uint64_t offset;
    std::uint32_t length;
    std::uint32_t hash;
  };
  static std::uint32_t Hash(std::string_view s);
  // The slot holding the text, or the free slot where it would go.
  std::size_t Probe(std::string_view s, std::uint32_t hash) const;
  void Grow(std::size_t minSlots);
  std::uint32_t Add(std::string_view s, std::uint32_t hash, std::size_t slot);

  std::string text_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // entry + 1; 0 marks a free slot
};

}  // namespace phoneloc
