#pragma once
// A small ordered store of named values (settings handed around the
// program). Names match after trimming and ASCII upper-casing.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace phoneloc {

// Empty (null), a string, or a 32-bit integer.
using Value = std::variant<std::monostate, std::string, std::int32_t>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

class Pkg {
 public:
  // One entry: the name as its first writer gave it, and the value.
  struct List {
    std::string Name;
    phoneloc::Value Value;
  };

  // The value of the first entry whose name matches; null when none does.
  phoneloc::Value GetValue(std::string_view name) const;
  // The value as text: a string unchanged, an integer in decimal, null empty.
  std::string GetStr(std::string_view name) const;
  // GetStr read as an integer (sign, decimal, or hex after "$", "0x", "0X");
  // 0 when empty or not an integer.
  std::int32_t GetInt(std::string_view name) const;
  // Replaces the value of a matching entry (its name stays) or appends a new
  // entry with the caller's name, untrimmed.
  void SetValue(std::string_view name, phoneloc::Value value);

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::vector<List>& Entries() const { return entries_; }

 private:
  const List* Find(std::string_view name) const;
  std::vector<List> entries_;
};

}  // namespace phoneloc
