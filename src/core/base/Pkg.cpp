#include "core/base/Pkg.h"

#include "core/base/Text.h"

namespace phoneloc {

const Pkg::List* Pkg::Find(std::string_view name) const {
  for (const List& e : entries_)
    if (SameName(e.Name, name)) return &e;
  return nullptr;
}

Value Pkg::GetValue(std::string_view name) const {
  const List* e = Find(name);
  return e ? e->Value : Value{};
}

std::string Pkg::GetStr(std::string_view name) const {
  Value v = GetValue(name);
  if (auto* s = std::get_if<std::string>(&v)) return *s;
  if (auto* i = std::get_if<std::int32_t>(&v)) return std::to_string(*i);
  return {};
}

std::int32_t Pkg::GetInt(std::string_view name) const {
  Value v = GetValue(name);
  if (auto* i = std::get_if<std::int32_t>(&v)) return *i;
  std::int32_t r = 0;
  if (auto* s = std::get_if<std::string>(&v); s && ParseInt32(*s, r)) return r;
  return 0;
}

void Pkg::SetValue(std::string_view name, Value value) {
  for (List& e : entries_) {
    if (SameName(e.Name, name)) {
      e.Value = std::move(value);
      return;
    }
  }
  entries_.push_back({std::string(name), std::move(value)});
}

}  // namespace phoneloc
