#pragma once
// A zip archive written front to back into an AtomicFile, for the .xlsx
// export: small members deflated whole, large ones streamed through a
// deflater that spreads the work over several threads.
//
// Members are deflated (method 8) with their sizes and checksum in the
// local header, which is patched once a streamed member is complete, so
// readers that go by the local headers see the same as those that go by the
// central directory. The 64-bit extension is written only when asked for;
// without it a member or offset past 4 GiB is refused with an error instead
// of a damaged file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/OrderedPipeline.h"

namespace phoneloc::exporting {

class ZipWriter {
 public:
  ZipWriter(AtomicFile& file, bool zip64);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // A whole member at once.
  void Add(std::string_view name, std::string_view data, int level = 6);

  // A streamed member: Begin, then raw deflate data as it comes, then End.
  void Begin(std::string_view name);
  void Raw(std::string_view deflated);
  void End(std::uint32_t crc, std::uint64_t size);

  // Writes the central directory. Nothing may be added after.
  void Finish();

 private:
  struct Entry {
    std::string name;
    std::uint64_t offset = 0, csize = 0, usize = 0;
    std::uint32_t crc = 0;
  };
  void WriteLocalHeader(const Entry& e);
  void Put(std::string_view bytes);
  void Check(std::uint64_t value) const;

  AtomicFile& file_;
  bool zip64_;
  std::uint64_t offset_ = 0;
  std::vector<Entry> entries_;
  bool open_ = false;
};

// Raw deflate of one long stream, cut into pieces that worker threads
// deflate independently (each primed with the 32 KiB before it, so little
// is lost) and that are joined in order: a full flush ends every piece but
// the last, so the pieces make one valid stream. The output goes to the
// zip member through Raw on the thread that calls Write and Finish.
class ParallelDeflater {
 public:
  // level is ISA-L's, 0 to 3.
  ParallelDeflater(ZipWriter& zip, int level, unsigned threads);
  ~ParallelDeflater();
  ParallelDeflater(const ParallelDeflater&) = delete;
  ParallelDeflater& operator=(const ParallelDeflater&) = delete;

  // The buffer to append text to; Submit hands it over when it is large.
  std::string& Buffer() { return buf_; }
  void MaybeSubmit() {
    if (buf_.size() >= kPiece) Submit(false);
  }
  // Ends the stream; returns its CRC-32 and length.
  std::pair<std::uint32_t, std::uint64_t> Finish();

  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  static constexpr std::size_t kWindow = 32768;

 private:
  class Deflater;
  struct Piece {
    std::string in;
    std::string dict;
    std::string out;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool last = false;
  };
  void Submit(bool last);
  void Deflate(Piece& piece, unsigned hand);
  void Write(const Piece& piece);

  ZipWriter& zip_;
  int level_;
  std::string buf_;
  std::string tail_;  // the last 32 KiB submitted: the next piece's dictionary
  std::uint32_t crc_ = 0;
  std::uint64_t size_ = 0;
  // One deflater for each hand of the pipeline, made when it is first used.
  std::vector<std::unique_ptr<Deflater>> deflaters_;
  OrderedPipeline<Piece> pieces_;  // last: its threads end before the deflaters go
};

}  // namespace phoneloc::exporting
