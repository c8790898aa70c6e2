/*
 * Surveys the whole file once to choose a decoding plan (Decide, run by the constructor), rewinds,
 * then hands out UTF-8 pieces that end at a line feed. NextRaw is the shared byte reader: it reads
 * in 1 MiB steps, cuts at the last line feed and carries the rest into the next call. Next picks
 * the conversion from plan_. UTF-16 goes through NextUtf16, which keeps decoded text, an odd byte
 * and a high surrogate across reads. Decide resets the reading state, so the second pass starts
 * exactly as the survey did.
 */
#include "core/locdata/SourceText.h"

#include <cerrno>
#include <new>

#include "core/base/Codec.h"
#include "core/base/InputFile.h"
#include "core/base/Os.h"

namespace phoneloc {
namespace {

// Large enough that the per-piece work is lost in the reading, small
// enough to be nothing beside the rows.
constexpr std::size_t kPieceBytes = 1 << 20;

}  // namespace

SourceText::SourceText(const std::filesystem::path& path, std::uint64_t maxBytes)
    : path_(path), file_(std::make_unique<InputFile>(path)), maxBytes_(maxBytes) {
  // Checked at open; NextRaw checks again while reading.
  if (file_->Size() > maxBytes_) throw InputFileError(path_, InputFailure::TooBig, EFBIG, maxBytes_);
  Decide();
}

SourceText::~SourceText() = default;

bool SourceText::NextRaw(std::string& raw) {
  // raw starts with the tail left over from the previous call.
  raw.swap(carry_);
  carry_.clear();
  for (;;) {
    const std::size_t cut = raw.rfind('\n');
    // A piece is cut only once it holds at least kPieceBytes or the file has ended. A line longer
    // than a piece keeps the buffer growing until its line feed arrives.
    if (cut != std::string::npos && (raw.size() >= kPieceBytes || eof_)) {
      carry_.assign(raw, cut + 1);
      raw.resize(cut + 1);
      return true;
    }
    // At the end, the remaining bytes are returned even without a line feed, so the last piece may
    // lack one.
    if (eof_) return !raw.empty();
    const std::size_t at = raw.size();
    try {
      raw.resize(at + kPieceBytes);
    } catch (const std::bad_alloc&) {
      throw InputFileError(path_, InputFailure::NoMemory, ENOMEM);
    }
    const std::int64_t r = os::Read(file_->Fd(), raw.data() + at, kPieceBytes);
    if (r < 0) throw InputFileError(path_, InputFailure::Other, errno);
    raw.resize(at + static_cast<std::size_t>(r));
    read_ += static_cast<std::uint64_t>(r);
    // The file may have grown since it was opened.
    if (read_ > maxBytes_) throw InputFileError(path_, InputFailure::TooBig, EFBIG, maxBytes_);
    // With eof_ set, the next loop cuts whatever is left.
    if (r == 0) eof_ = true;
  }
}

void SourceText::Decide() {
  std::string raw;
  bool allValid = true, anyWide = false, allGbk = true;
  while (NextRaw(raw)) {
    std::string_view piece(raw);
    if (first_) {
      first_ = false;
      // A UTF-16 byte-order mark decides the plan at once, and the survey stops there.
      if (piece.starts_with("\xFF\xFE") || piece.starts_with("\xFE\xFF")) {
        plan_ = piece.starts_with("\xFF\xFE") ? Plan::Utf16LE : Plan::Utf16BE;
        break;
      }
      bom_ = piece.starts_with("\xEF\xBB\xBF");
      if (bom_) piece.remove_prefix(3);
    }
    bool wide = false;
    const bool valid = IsValidUtf8(piece, &wide);
    allValid = allValid && valid;
    anyWide = anyWide || wide;
    // Valid UTF-8 without wide characters: DetectEncoding tells whether it
    // is valid GBK too.
    if (valid && !wide && allGbk) allGbk = IsAscii(piece) || DetectEncoding(piece) == TextEncoding::Gbk;
  }
  // For example, BOM-less text that is valid UTF-8 with no wide characters, and that is ASCII or
  // judged GBK in every such piece, is read as GBK. BOM-less invalid UTF-8 is decoded line by
  // line.
  if (plan_ != Plan::Utf16LE && plan_ != Plan::Utf16BE) {
    if (bom_) plan_ = allValid ? Plan::Copy : Plan::ByLineAfterBom;
    else if (!allValid) plan_ = Plan::ByLine;
    else plan_ = anyWide || !allGbk ? Plan::Copy : Plan::Gbk;
  }
  // The survey consumed the file, so it is rewound and the state reset for Next.
  if (!os::Seek(file_->Fd(), 0)) throw InputFileError(path_, InputFailure::Other, errno);
  carry_.clear();
  read_ = 0;
  eof_ = false;
  first_ = true;
}

bool SourceText::NextUtf16(std::string& piece) {
  for (;;) {
    const std::size_t cut = decoded_.rfind('\n');
    if (cut != std::string::npos && (decoded_.size() >= kPieceBytes || decodedAll_)) {
      piece.assign(decoded_, 0, cut + 1);
      decoded_.erase(0, cut + 1);
      return true;
    }
    if (decodedAll_) {
      if (decoded_.empty()) return false;
      piece.swap(decoded_);
      decoded_.clear();
      return true;
    }
    std::string raw;
    if (!NextRaw(raw)) {
      decodedAll_ = true;
      // As DecodeText ends a text: a lone surrogate or byte is replaced.
      FlushUtf16(decoded_, pendingHigh_);
      if (!oddByte_.empty()) decoded_ += "\xEF\xBF\xBD";
      continue;
    }
    std::string_view b(raw);
    if (first_) {
      first_ = false;
      // The first piece is known to start with the 2-byte byte-order mark found by Decide.
      b.remove_prefix(2);
    }
    std::string units = oddByte_ + std::string(b);
    // A single unpaired byte waits for the next read: 5 bytes decode 2 units and keep 1 byte.
    const std::size_t even = units.size() & ~std::size_t{1};
    oddByte_.assign(units, even);
    for (std::size_t i = 0; i < even; i += 2) {
      const auto lo = static_cast<unsigned char>(units[i]), hi = static_cast<unsigned char>(units[i + 1]);
      AppendUtf16(decoded_, static_cast<char16_t>(plan_ == Plan::Utf16LE ? hi << 8 | lo : lo << 8 | hi), pendingHigh_);
    }
  }
}

bool SourceText::Next(std::string& piece) {
  if (plan_ == Plan::Utf16LE || plan_ == Plan::Utf16BE) return NextUtf16(piece);
  std::string raw;
  if (!NextRaw(raw)) return false;
  std::string_view b(raw);
  if (first_) {
    first_ = false;
    if (bom_ && b.starts_with("\xEF\xBB\xBF")) b.remove_prefix(3);
  }
  piece.clear();
  switch (plan_) {
    case Plan::Copy:
      // Checked again: the file may have changed since it was surveyed.
      if (IsValidUtf8(b)) piece.assign(b);
      else piece = SanitizeUtf8(b);
      break;
    case Plan::Gbk: piece = GbkToUtf8(b); break;
    case Plan::ByLine:
    case Plan::ByLineAfterBom: piece = DecodeByLine(b, plan_ == Plan::ByLineAfterBom); break;
    case Plan::Utf16LE:
    case Plan::Utf16BE: break;
  }
  return true;
}

}  // namespace phoneloc
