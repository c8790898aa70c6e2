#pragma once
// An INI file read and written with the Windows profile rules: sections and
// keys compared without regard to ASCII case, blanks around values and
// enclosing quotes dropped, every write applied to the file at once while
// all other lines stay as they were.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Codec.h"

namespace phoneloc {

class IniFile {
 public:
  // Reads the file now; a missing or unreadable file reads as empty. A name
  // that is not a regular file, or a file over kMaxFileBytes, is not read
  // (and logged once beside it) and is never written over.
  explicit IniFile(std::filesystem::path path);

  const std::filesystem::path& Path() const { return path_; }

  // Values are read up to 2047 characters.
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // Optional sign, decimal, or hex after "0x", "0X" or "$"; else def.
  std::int32_t ReadInteger(std::string_view section, std::string_view key,
                           std::int32_t def) const;
  bool SectionExists(std::string_view section) const;
  // Keys of a section in file order.
  std::vector<std::string> ReadSectionKeys(std::string_view section) const;

  // Creates file, section and key as needed. Throws std::runtime_error
  // "Unable to write to <path>" when the file system refuses.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);

  static constexpr std::size_t kMaxValue = 2047;
  // Far above any settings file; ad_info.ini, a page of at most 1 MiB
  // stored with CR LF line ends, stays below it.
  static constexpr std::uint64_t kMaxFileBytes = 4 << 20;

 private:
  struct Line {
    std::string text;  // UTF-8, without its line break
    std::string eol;   // the line break as found ("\r\n", "\n", "\r" or none)
  };
  void Load();
  // Index of the section's header line, or -1.
  int FindSection(std::string_view section) const;
  // Index of the key line inside the section starting at header index, or -1.
  int FindKey(int header, std::string_view key) const;
  int SectionEnd(int header) const;

  std::filesystem::path path_;
  std::vector<Line> lines_;
  TextEncoding encoding_ = TextEncoding::Utf8;
  bool unreadable_ = false;
};

}  // namespace phoneloc
