#include "core/export/ZipWriter.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "core/base/LittleEndian.h"
#include "core/base/Os.h"

namespace phoneloc::exporting {

namespace {

constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;
// 1980-01-01 00:00 in MS-DOS form: the members carry no real time, so the
// same table gives the same bytes.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;

using le::Put16;
using le::Put32;
using le::Put64;

// The fields a local header and its central directory entry share, from the
// version needed to the length of the extra field.
void PutSharedFields(std::string& out, bool zip64, std::uint32_t crc, std::uint64_t csize, std::uint64_t usize,
                     std::size_t nameSize, std::uint16_t extraSize) {
  Put16(out, zip64 ? 45 : 20);  // version needed
  Put16(out, 0);                // flags
  Put16(out, 8);                // deflated
  Put16(out, 0);                // time
  Put16(out, kDosDate);
  Put32(out, crc);
  Put32(out, zip64 ? kMax32 : static_cast<std::uint32_t>(csize));
  Put32(out, zip64 ? kMax32 : static_cast<std::uint32_t>(usize));
  Put16(out, static_cast<std::uint32_t>(nameSize));
  Put16(out, extraSize);
}

}  // namespace

// Raw deflate by ISA-L: at its level 1 three times as fast as zlib's level
// 1, and a little smaller. level is ISA-L's, 0 to 3.
class ParallelDeflater::Deflater {
 public:
  explicit Deflater(int level) : level_(std::clamp(level, 0, 3)) {
    static constexpr std::size_t kLevelBuf[] = {ISAL_DEF_LVL0_DEFAULT, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                                ISAL_DEF_LVL3_DEFAULT};
    levelBuf_.resize(kLevelBuf[level_]);
    isal_deflate_init(&z_);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  // Deflates all of in onto out, primed with dict (the data just before);
  // a piece that others follow ends on a full flush, the last one ends the
  // stream.
  void Run(std::string_view in, std::string_view dict, bool last, std::string& out) {
    isal_deflate_reset(&z_);
    z_.level = static_cast<std::uint32_t>(level_);
    z_.level_buf = levelBuf_.data();
    z_.level_buf_size = static_cast<std::uint32_t>(levelBuf_.size());
    z_.gzip_flag = IGZIP_DEFLATE;
    z_.flush = FULL_FLUSH;
    z_.end_of_stream = last ? 1 : 0;
    if (!dict.empty() && isal_deflate_set_dict(&z_, reinterpret_cast<std::uint8_t*>(const_cast<char*>(dict.data())),
                                               static_cast<std::uint32_t>(dict.size())) != COMP_OK)
      throw std::runtime_error("deflate failed");
    out.resize(in.size() + in.size() / 8 + 1024);
    z_.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(in.data()));
    z_.avail_in = static_cast<std::uint32_t>(in.size());
    std::size_t used = 0;
    for (;;) {
      z_.next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
      z_.avail_out = static_cast<std::uint32_t>(out.size() - used);
      if (isal_deflate(&z_) != COMP_OK) throw std::runtime_error("deflate failed");
      used = out.size() - z_.avail_out;
      if (last ? z_.internal_state.state == ZSTATE_END : z_.avail_in == 0 && z_.avail_out != 0) break;
      if (z_.avail_out == 0) out.resize(out.size() * 2);
    }
    out.resize(used);
  }

 private:
  int level_;
  std::vector<std::uint8_t> levelBuf_;
  isal_zstream z_{};
};

// ---------------------------------------------------------------- ZipWriter

ZipWriter::ZipWriter(AtomicFile& file, bool zip64) : file_(file), zip64_(zip64) {}

void ZipWriter::Put(std::string_view bytes) {
  file_.Write(bytes);
  offset_ += bytes.size();
}

void ZipWriter::Check(std::uint64_t value) const {
  if (!zip64_ && value >= kMax32)
    throw std::runtime_error("The workbook is too large for a zip file without its 64-bit extension");
}

void ZipWriter::WriteLocalHeader(const Entry& e) {
  std::string h;
  Put32(h, 0x04034b50);
  PutSharedFields(h, zip64_, e.crc, e.csize, e.usize, e.name.size(), zip64_ ? 20 : 0);
  h += e.name;
  if (zip64_) {
    Put16(h, 1);
    Put16(h, 16);
    Put64(h, e.usize);
    Put64(h, e.csize);
  }
  Put(h);
}

void ZipWriter::Add(std::string_view name, std::string_view data, int level) {
  Entry e;
  e.name = name;
  e.offset = offset_;
  e.usize = data.size();
  e.crc = libdeflate_crc32(0, data.data(), data.size());
  // A whole member at once: libdeflate, which is faster than zlib and packs
  // tighter, but cannot continue a stream.
  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> c(libdeflate_alloc_compressor(level),
                                                                             libdeflate_free_compressor);
  if (!c) throw std::bad_alloc();
  std::string out(libdeflate_deflate_compress_bound(c.get(), data.size()), '\0');
  out.resize(libdeflate_deflate_compress(c.get(), data.data(), data.size(), out.data(), out.size()));
  if (out.empty()) throw std::runtime_error("deflate failed");
  e.csize = out.size();
  Check(e.offset);
  Check(e.usize);
  Check(e.csize);
  WriteLocalHeader(e);
  Put(out);
  entries_.push_back(std::move(e));
}

void ZipWriter::Begin(std::string_view name) {
  Entry e;
  e.name = name;
  e.offset = offset_;
  Check(e.offset);
  WriteLocalHeader(e);
  entries_.push_back(std::move(e));
  open_ = true;
}

void ZipWriter::Raw(std::string_view deflated) {
  Put(deflated);
  entries_.back().csize += deflated.size();
  Check(entries_.back().csize);
}

void ZipWriter::End(std::uint32_t crc, std::uint64_t size) {
  Entry& e = entries_.back();
  e.crc = crc;
  e.usize = size;
  Check(e.usize);
  open_ = false;
  // The sizes and checksum go into the local header written at Begin.
  std::string h;
  Put32(h, e.crc);
  std::uint64_t at = e.offset + 14;
  if (zip64_) {
    if (!os::WriteAllAt(file_.Fd(), h, at))
      throw std::system_error(errno, std::generic_category(), "Cannot write " + file_.Target().string());
    h.clear();
    Put64(h, e.usize);
    Put64(h, e.csize);
    at = e.offset + 30 + e.name.size() + 4;
  } else {
    Put32(h, static_cast<std::uint32_t>(e.csize));
    Put32(h, static_cast<std::uint32_t>(e.usize));
  }
  if (!os::WriteAllAt(file_.Fd(), h, at))
    throw std::system_error(errno, std::generic_category(), "Cannot write " + file_.Target().string());
}

void ZipWriter::Finish() {
  if (open_) throw std::logic_error("zip member still open");
  const std::uint64_t cdStart = offset_;
  std::string cd;
  for (const Entry& e : entries_) {
    Put32(cd, 0x02014b50);
    Put16(cd, zip64_ ? 45 : 20);  // made by: MS-DOS, this version
    PutSharedFields(cd, zip64_, e.crc, e.csize, e.usize, e.name.size(), zip64_ ? 28 : 0);
    Put16(cd, 0);  // comment
    Put16(cd, 0);  // disk
    Put16(cd, 0);  // internal attributes
    Put32(cd, 0);  // external attributes
    Put32(cd, zip64_ ? kMax32 : static_cast<std::uint32_t>(e.offset));
    cd += e.name;
    if (zip64_) {
      Put16(cd, 1);
      Put16(cd, 24);
      Put64(cd, e.usize);
      Put64(cd, e.csize);
      Put64(cd, e.offset);
    }
  }
  const std::uint64_t cdSize = cd.size();
  Check(cdStart);
  Check(cdStart + cdSize);
  if (!zip64_ && entries_.size() >= 0xFFFF) throw std::runtime_error("too many members for a zip file");
  if (zip64_) {
    const std::uint64_t end64 = cdStart + cdSize;
    Put32(cd, 0x06064b50);
    Put64(cd, 44);
    Put16(cd, 45);
    Put16(cd, 45);
    Put32(cd, 0);
    Put32(cd, 0);
    Put64(cd, entries_.size());
    Put64(cd, entries_.size());
    Put64(cd, cdSize);
    Put64(cd, cdStart);
    Put32(cd, 0x07064b50);
    Put32(cd, 0);
    Put64(cd, end64);
    Put32(cd, 1);
  }
  const std::uint32_t n = entries_.size() >= 0xFFFF ? 0xFFFF : static_cast<std::uint32_t>(entries_.size());
  Put32(cd, 0x06054b50);
  Put16(cd, 0);
  Put16(cd, 0);
  Put16(cd, n);
  Put16(cd, n);
  Put32(cd, zip64_ ? kMax32 : static_cast<std::uint32_t>(cdSize));
  Put32(cd, zip64_ ? kMax32 : static_cast<std::uint32_t>(cdStart));
  Put16(cd, 0);
  Put(cd);
}

// ---------------------------------------------------------------- ParallelDeflater

// Twice as many pieces in flight as there are workers, and the one being
// handed over: each worker finds the next piece waiting when it is done.
ParallelDeflater::ParallelDeflater(ZipWriter& zip, int level, unsigned threads)
    : zip_(zip),
      level_(level),
      deflaters_(std::size_t{threads ? threads : 1} + 1),
      pieces_(2 * std::size_t{threads ? threads : 1} + 1, threads ? threads : 1, false,
              [this](Piece& piece, unsigned hand) { Deflate(piece, hand); }) {
  buf_.reserve(kPiece + kPiece / 4);
}

ParallelDeflater::~ParallelDeflater() = default;

void ParallelDeflater::Deflate(Piece& piece, unsigned hand) {
  try {
    std::unique_ptr<Deflater>& deflater = deflaters_[hand];
    if (!deflater) deflater = std::make_unique<Deflater>(level_);
    deflater->Run(piece.in, piece.dict, piece.last, piece.out);
    piece.crc = libdeflate_crc32(0, piece.in.data(), piece.in.size());
  } catch (...) {
    throw std::runtime_error("Cannot compress the workbook (out of memory?)");
  }
  // The input is no longer needed; the output waits for its turn.
  std::string().swap(piece.in);
  std::string().swap(piece.dict);
}

void ParallelDeflater::Write(const Piece& piece) {
  crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, piece.crc, static_cast<z_off_t>(piece.size)));
  zip_.Raw(piece.out);
}

void ParallelDeflater::Submit(bool last) {
  Piece piece;
  piece.last = last;
  piece.size = buf_.size();
  piece.dict = tail_;
  // The next piece's dictionary: the last 32 KiB of the stream so far.
  tail_.append(buf_.size() > kWindow ? std::string_view(buf_).substr(buf_.size() - kWindow) : std::string_view(buf_));
  if (tail_.size() > kWindow) tail_.erase(0, tail_.size() - kWindow);
  size_ += buf_.size();
  piece.in.swap(buf_);
  buf_.clear();
  if (!last) buf_.reserve(kPiece + kPiece / 4);
  pieces_.Push(std::move(piece));
  while (pieces_.Full() || (last && !pieces_.Empty())) Write(pieces_.Take());
}

std::pair<std::uint32_t, std::uint64_t> ParallelDeflater::Finish() {
  Submit(true);
  return {crc_, size_};
}

}  // namespace phoneloc::exporting
