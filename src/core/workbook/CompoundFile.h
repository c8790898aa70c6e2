#pragma once
// The compound file container (OLE2) that holds .xls workbooks, and also
// .xlsx workbooks once a password protects them. Read from memory, with
// every sector chain checked, so damaged files end in an error and never in
// a loop or a read outside the file.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace phoneloc {

class CompoundFile {
 public:
  // What is wrong with the file, for the error log.
  class Error : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  static bool HasSignature(std::string_view bytes);

  // bytes must outlive the object.
  explicit CompoundFile(std::string_view bytes);

  // Streams at the top level, matched ignoring the case of ASCII letters.
  bool HasStream(std::u16string_view name) const;
  std::string ReadStream(std::u16string_view name) const;

 private:
  struct Entry {
    std::u16string name;
    std::uint8_t type = 0;
    std::uint32_t left = 0, right = 0, child = 0;
    std::uint32_t start = 0;
    std::uint64_t size = 0;
  };

  const Entry* Find(std::u16string_view name) const;
  // The sectors of a chain, at most maxCount of them (all when maxCount is
  // 0); limit is the number of sectors that exist.
  static std::vector<std::uint32_t> Chain(const std::vector<std::uint32_t>& fat, std::uint32_t start,
                                          std::uint64_t limit, std::uint64_t maxCount);
  std::string ReadRegular(std::uint32_t start, std::uint64_t size) const;
  std::string_view Sector(std::uint32_t n) const;

  std::string_view bytes_;
  std::uint32_t sectorSize_ = 512;
  std::uint64_t sectorCount_ = 0;
  std::uint32_t miniCutoff_ = 4096;
  std::uint32_t firstMiniFat_ = 0;
  std::uint32_t miniFatSectors_ = 0;
  std::vector<std::uint32_t> fat_;
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> topLevel_;  // entries under the root storage
};

}  // namespace phoneloc
