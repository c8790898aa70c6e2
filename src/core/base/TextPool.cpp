#include "core/base/TextPool.h"

#include <xxhash.h>

#include <algorithm>

namespace phoneloc {

std::uint32_t TextPool::Hash(std::string_view s) { return static_cast<std::uint32_t>(XXH3_64bits(s.data(), s.size())); }

void TextPool::Reserve(std::size_t texts) {
  entries_.reserve(texts);
  if ((texts + 1) * 2 > slots_.size()) Grow((texts + 1) * 2);
}

std::size_t TextPool::Probe(std::string_view s, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t e = slots_[slot];
    if (e == 0) return slot;
    const Entry& en = entries_[e - 1];
    if (en.hash == hash && At(e - 1) == s) return slot;
  }
}

void TextPool::Grow(std::size_t minSlots) {
  std::size_t size = std::max<std::size_t>(1024, slots_.size() * 2);
  while (size < minSlots) size *= 2;
  std::vector<std::uint32_t> slots(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    std::size_t slot = entries_[i].hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<std::uint32_t>(i + 1);
  }
  slots_ = std::move(slots);
}

std::uint32_t TextPool::Add(std::string_view s, std::uint32_t hash, std::size_t slot) {
  entries_.push_back(Entry{text_.size(), static_cast<std::uint32_t>(s.size()), hash});
  text_.append(s);
  slots_[slot] = static_cast<std::uint32_t>(entries_.size());
  return static_cast<std::uint32_t>(entries_.size() - 1);
}

std::uint32_t TextPool::Intern(std::string_view text, bool* added) {
  return InternWithin(text, kNone, SIZE_MAX, added);
}

std::uint32_t TextPool::InternWithin(std::string_view text, std::size_t maxTexts, std::size_t maxBytes,
                                     bool* added) {
  if (added) *added = false;
  if ((entries_.size() + 1) * 2 > slots_.size()) Grow(0);
  const std::uint32_t hash = Hash(text);
  const std::size_t slot = Probe(text, hash);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  if (entries_.size() >= maxTexts || text_.size() + text.size() > maxBytes) return kNone;
  if (added) *added = true;
  return Add(text, hash, slot);
}

std::uint32_t TextPool::Find(std::string_view text) const {
  if (slots_.empty()) return kNone;
  const std::uint32_t e = slots_[Probe(text, Hash(text))];
  return e == 0 ? kNone : e - 1;
}

}  // namespace phoneloc
