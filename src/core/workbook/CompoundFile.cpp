#include "core/workbook/CompoundFile.h"

#include <algorithm>
#include <cstring>

#include "core/base/LittleEndian.h"

namespace phoneloc {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kNoStream = 0xFFFFFFFF;
constexpr std::size_t kHeaderSize = 512;
constexpr std::size_t kEntrySize = 128;
constexpr char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

using le::U16;
using le::U32;
using le::U64;

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::vector<std::uint32_t> ToEntries(const std::string& bytes) {
  std::vector<std::uint32_t> out(bytes.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = U32(bytes.data() + 4 * i);
  return out;
}

}  // namespace

bool CompoundFile::HasSignature(std::string_view bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::string_view CompoundFile::Sector(std::uint32_t n) const {
  if (n >= sectorCount_) throw Error("sector " + std::to_string(n) + " outside the file");
  std::uint64_t off = (static_cast<std::uint64_t>(n) + 1) * sectorSize_;
  // Writers may leave the last sector short; what is missing stays unread.
  return bytes_.substr(off, sectorSize_);
}

CompoundFile::CompoundFile(std::string_view bytes) : bytes_(bytes) {
  if (bytes.size() < kHeaderSize || !HasSignature(bytes)) throw Error("no compound file signature");
  const char* h = bytes.data();
  std::uint16_t shift = U16(h + 30);
  if (shift != 9 && shift != 12) throw Error("sector shift " + std::to_string(shift));
  if (U16(h + 32) != 6) throw Error("mini sector shift " + std::to_string(U16(h + 32)));
  sectorSize_ = 1u << shift;
  sectorCount_ = bytes.size() > sectorSize_ ? (bytes.size() - sectorSize_ + sectorSize_ - 1) / sectorSize_ : 0;
  miniCutoff_ = U32(h + 56);
  firstMiniFat_ = U32(h + 60);
  miniFatSectors_ = U32(h + 64);

  // The FAT's own sectors: 109 in the header, the rest in the DIFAT chain.
  std::uint32_t fatSectors = U32(h + 44);
  if (fatSectors > sectorCount_) throw Error("FAT sector count " + std::to_string(fatSectors) + " beyond the file");
  std::vector<std::uint32_t> fatList;
  fatList.reserve(fatSectors);
  for (std::size_t i = 0; i < 109 && fatList.size() < fatSectors; ++i) fatList.push_back(U32(h + 76 + 4 * i));
  std::uint32_t difat = U32(h + 68);
  std::vector<bool> seen(sectorCount_);
  while (fatList.size() < fatSectors) {
    if (difat >= sectorCount_) throw Error("DIFAT chain leaves the file");
    if (seen[difat]) throw Error("DIFAT chain loops");
    seen[difat] = true;
    std::string_view s = Sector(difat);
    if (s.size() < sectorSize_) throw Error("DIFAT sector cut short");
    std::size_t per = sectorSize_ / 4 - 1;
    for (std::size_t i = 0; i < per && fatList.size() < fatSectors; ++i) fatList.push_back(U32(s.data() + 4 * i));
    difat = U32(s.data() + 4 * per);
  }
  fat_.reserve(static_cast<std::size_t>(fatSectors) * (sectorSize_ / 4));
  for (std::uint32_t fs : fatList) {
    std::string_view s = Sector(fs);
    if (s.size() < sectorSize_) throw Error("FAT sector cut short");
    for (std::size_t i = 0; i + 4 <= s.size(); i += 4) fat_.push_back(U32(s.data() + i));
  }

  // The directory: its chain has no stated length, so it is read to its end.
  std::vector<std::uint32_t> dirChain = Chain(fat_, U32(h + 48), sectorCount_, 0);
  bool v3 = U16(h + 26) == 3;
  for (std::uint32_t sn : dirChain) {
    std::string_view s = Sector(sn);
    for (std::size_t off = 0; off + kEntrySize <= s.size(); off += kEntrySize) {
      const char* e = s.data() + off;
      Entry entry;
      std::uint16_t nameBytes = U16(e + 64);
      if (nameBytes > 64) nameBytes = 64;
      for (std::size_t i = 0; i + 1 < nameBytes; i += 2) {
        char16_t c = U16(e + i);
        if (c == 0) break;
        entry.name.push_back(c);
      }
      entry.type = static_cast<std::uint8_t>(e[66]);
      entry.left = U32(e + 68);
      entry.right = U32(e + 72);
      entry.child = U32(e + 76);
      entry.start = U32(e + 116);
      // Version 3 files may leave garbage in the high half of the size.
      entry.size = v3 ? U32(e + 120) : U64(e + 120);
      entries_.push_back(std::move(entry));
    }
  }
  if (entries_.empty() || entries_[0].type != 5) throw Error("no root storage");

  // Walk the tree of the root's children; a damaged tree may point back to
  // an entry already seen.
  std::vector<bool> visited(entries_.size());
  std::vector<std::uint32_t> stack{entries_[0].child};
  while (!stack.empty()) {
    std::uint32_t i = stack.back();
    stack.pop_back();
    if (i == kNoStream) continue;
    if (i >= entries_.size() || visited[i]) throw Error("directory tree damaged");
    visited[i] = true;
    topLevel_.push_back(i);
    stack.push_back(entries_[i].left);
    stack.push_back(entries_[i].right);
  }
}

std::vector<std::uint32_t> CompoundFile::Chain(const std::vector<std::uint32_t>& fat, std::uint32_t start,
                                                std::uint64_t limit, std::uint64_t maxCount) {
  std::vector<std::uint32_t> out;
  std::vector<bool> seen(static_cast<std::size_t>(std::min<std::uint64_t>(limit, fat.size())));
  std::uint32_t cur = start;
  while (cur != kEndOfChain && (maxCount == 0 || out.size() < maxCount)) {
    if (cur >= seen.size()) throw Error("sector chain leaves the file at sector " + std::to_string(cur));
    if (seen[cur]) throw Error("sector chain loops at sector " + std::to_string(cur));
    seen[cur] = true;
    out.push_back(cur);
    cur = fat[cur];
  }
  return out;
}

std::string CompoundFile::ReadRegular(std::uint32_t start, std::uint64_t size) const {
  std::uint64_t count = (size + sectorSize_ - 1) / sectorSize_;
  if (count > sectorCount_) throw Error("stream larger than the file");
  std::vector<std::uint32_t> chain = Chain(fat_, start, sectorCount_, count);
  if (chain.size() < count) throw Error("sector chain shorter than its stream");
  std::string out;
  out.reserve(static_cast<std::size_t>(size));
  for (std::uint32_t sn : chain) {
    std::string_view s = Sector(sn).substr(0, static_cast<std::size_t>(size - out.size()));
    out.append(s);
    if (s.size() < sectorSize_ && out.size() < size) throw Error("stream runs past the end of the file");
  }
  return out;
}

const CompoundFile::Entry* CompoundFile::Find(std::u16string_view name) const {
  for (std::uint32_t i : topLevel_)
    if (entries_[i].type == 2 && SameName(entries_[i].name, name)) return &entries_[i];
  return nullptr;
}

bool CompoundFile::HasStream(std::u16string_view name) const { return Find(name) != nullptr; }

std::string CompoundFile::ReadStream(std::u16string_view name) const {
  const Entry* e = Find(name);
  if (!e) throw Error("stream not found");
  if (e->size == 0) return {};
  if (e->size >= miniCutoff_) return ReadRegular(e->start, e->size);

  // Small streams live in 64-byte sectors inside the root's stream.
  const Entry& root = entries_[0];
  std::string mini = ReadRegular(root.start, root.size);
  if (static_cast<std::uint64_t>(miniFatSectors_) > sectorCount_) throw Error("mini FAT larger than the file");
  std::string miniFatBytes = ReadRegular(firstMiniFat_, static_cast<std::uint64_t>(miniFatSectors_) * sectorSize_);
  std::vector<std::uint32_t> miniFat = ToEntries(miniFatBytes);
  std::uint64_t miniCount = mini.size() / 64;
  std::uint64_t count = (e->size + 63) / 64;
  if (count > miniCount) throw Error("stream larger than the mini stream");
  std::vector<std::uint32_t> chain = Chain(miniFat, e->start, miniCount, count);
  if (chain.size() < count) throw Error("mini sector chain shorter than its stream");
  std::string out;
  out.reserve(static_cast<std::size_t>(e->size));
  for (std::uint32_t sn : chain)
    out.append(std::string_view(mini).substr(static_cast<std::size_t>(sn) * 64,
                                             static_cast<std::size_t>(std::min<std::uint64_t>(64, e->size - out.size()))));
  return out;
}

}  // namespace phoneloc
