#pragma once
// A text file read in pieces, each decoded to UTF-8 exactly as DecodeText
// decodes the whole file, so that a large table is read without holding it
// (or its decoded copy) in memory. The encoding is decided over the whole
// file first, in a pass that keeps nothing.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace phoneloc {

class InputFile;

class SourceText {
 public:
  // Opens the file. Throws InputFileError (TooBig past maxBytes).
  SourceText(const std::filesystem::path& path, std::uint64_t maxBytes);
  ~SourceText();
  SourceText(const SourceText&) = delete;
  SourceText& operator=(const SourceText&) = delete;

  // The next piece of text: whole lines (it ends after a line feed, but for
  // the file's last piece). False at the end. Throws InputFileError.
  bool Next(std::string& piece);

 private:
  enum class Plan { Copy, Gbk, ByLine, ByLineAfterBom, Utf16LE, Utf16BE };
  bool NextRaw(std::string& raw);
  bool NextUtf16(std::string& piece);
  void Decide();

  std::filesystem::path path_;
  std::unique_ptr<InputFile> file_;
  std::uint64_t maxBytes_;
  std::uint64_t read_ = 0;
  std::string carry_;
  bool eof_ = false;
  bool first_ = true;
  bool bom_ = false;
  Plan plan_ = Plan::Copy;
  // UTF-16: text decoded but not yet handed out, a byte of a code unit
  // and a high surrogate waiting for the rest.
  std::string decoded_;
  std::string oddByte_;
  char16_t pendingHigh_ = 0;
  bool decodedAll_ = false;
};

}  // namespace phoneloc
