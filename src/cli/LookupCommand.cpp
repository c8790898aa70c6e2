#include "cli/LookupCommand.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <ios>
#include <istream>
#include <ostream>
#include <vector>

#include "cli/CliCommon.h"
#include "core/base/Codec.h"
#include "core/base/InputFile.h"
#include "core/base/OrderedPipeline.h"
#include "core/base/Text.h"
#include "core/lookup/LocationText.h"
#include "core/lookup/LookupNumber.h"
#include "core/lookup/ResultTable.h"
#include "core/lookup/Segments.h"

namespace phoneloc::cli {
namespace {

// The lines of standard input, decoded, as they arrive: an answer can go
// out before the next line is typed, and a big input is never held whole.
// The encoding is known from a BOM (UTF-8, UTF-16) or else decided line by
// line, UTF-8 or GBK. A line ends at CR, LF or CR LF; a line longer than
// kMaxLine bytes keeps its head only.
class InputLines {
 public:
  static constexpr std::size_t kMaxLine = 1 << 20;

  explicit InputLines(std::istream& in) : in_(*in.rdbuf()) {}

  // The bytes of the next line, for Decode, valid until the next call;
  // false at the end. beforeWait runs whenever the next read may have to
  // wait for more input.
  bool Next(std::string_view& line, const std::function<void()>& beforeWait) {
    if (!started_) Start(beforeWait);
    for (;;) {
      if (TakeLine(line, false)) return true;
      if (!Fill(beforeWait)) return TakeLine(line, true);
    }
  }

  // A line that Next gave, as UTF-8: the bytes themselves when they are
  // ASCII (the same in UTF-8 and GBK), else decoded into scratch. Safe on
  // any thread once the first line is known.
  std::string_view Decode(std::string_view bytes, std::string& scratch) const {
    switch (mode_) {
      case Mode::Bytes:
      case Mode::Utf8Bom:
        if (IsAscii(bytes)) return bytes;
        scratch = DecodeLine(bytes, mode_ == Mode::Utf8Bom);
        return scratch;
      case Mode::Utf16LE: scratch = DecodeText("\xFF\xFE" + std::string(bytes)); return scratch;
      case Mode::Utf16BE: scratch = DecodeText("\xFE\xFF" + std::string(bytes)); return scratch;
    }
    return bytes;
  }

 private:
  enum class Mode { Bytes, Utf8Bom, Utf16LE, Utf16BE };

  void Start(const std::function<void()>& beforeWait) {
    started_ = true;
    while (buf_.size() < 3 && Fill(beforeWait)) {
    }
    auto starts = [&](std::string_view bom) { return std::string_view(buf_).substr(0, bom.size()) == bom; };
    if (starts("\xEF\xBB\xBF")) {
      mode_ = Mode::Utf8Bom;
      pos_ = 3;
    } else if (starts("\xFF\xFE")) {
      mode_ = Mode::Utf16LE;
      pos_ = 2;
    } else if (starts("\xFE\xFF")) {
      mode_ = Mode::Utf16BE;
      pos_ = 2;
    }
  }

  // Appends what arrives next, waiting when nothing is there yet.
  bool Fill(const std::function<void()>& beforeWait) {
    if (pos_ > 0 && pos_ >= buf_.size() / 2) {
      buf_.erase(0, pos_);
      scanned_ -= std::min(scanned_, pos_);
      pos_ = 0;
    }
    std::streamsize n = in_.in_avail();
    if (n <= 0) {
      beforeWait();
      if (in_.sgetc() == std::char_traits<char>::eof()) return false;
      n = std::max<std::streamsize>(in_.in_avail(), 1);
    }
    char chunk[1 << 16];
    n = in_.sgetn(chunk, std::min<std::streamsize>(n, sizeof chunk));
    if (n <= 0) return false;
    buf_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  std::size_t Unit() const { return mode_ == Mode::Utf16LE || mode_ == Mode::Utf16BE ? 2 : 1; }
  // 0 for no break, else CR or LF at i.
  char BreakAt(std::size_t i) const {
    if (Unit() == 1) return buf_[i] == '\r' || buf_[i] == '\n' ? buf_[i] : 0;
    const char lo = buf_[i + (mode_ == Mode::Utf16LE ? 0 : 1)], hi = buf_[i + (mode_ == Mode::Utf16LE ? 1 : 0)];
    return hi == 0 && (lo == '\r' || lo == '\n') ? lo : 0;
  }

  // The next whole line of what has arrived, or at the end of the input
  // the last one without its break.
  bool TakeLine(std::string_view& line, bool atEnd) {
    const std::size_t unit = Unit();
    for (;;) {
      if (afterCr_) {
        // The LF of a CR LF whose CR ended the previous line.
        if (pos_ + unit > buf_.size() && !atEnd) return false;
        if (pos_ + unit <= buf_.size() && BreakAt(pos_) == '\n') pos_ += unit;
        afterCr_ = false;
      }
      std::size_t i = std::max(scanned_, pos_);
      char brk = 0;
      for (; i + unit <= buf_.size(); i += unit) {
        if ((brk = BreakAt(i)) != 0) break;
        if (!skipping_ && i - pos_ >= kMaxLine) break;
      }
      if (brk != 0) {
        const bool tail = skipping_;
        if (!tail) Emit(line, i);
        skipping_ = false;
        pos_ = scanned_ = i + unit;
        afterCr_ = brk == '\r';
        if (tail) continue;  // the rest of an over-long line has passed
        return true;
      }
      if (!skipping_ && i + unit <= buf_.size()) {
        // An over-long line: its head now, the rest is dropped as it comes.
        Emit(line, i);
        skipping_ = true;
        pos_ = scanned_ = i;
        return true;
      }
      if (skipping_) pos_ = i;
      scanned_ = i;
      if (!atEnd) return false;
      if (skipping_ || pos_ >= buf_.size()) {
        skipping_ = false;
        pos_ = scanned_ = buf_.size();
        return false;
      }
      Emit(line, buf_.size());
      pos_ = scanned_ = buf_.size();
      return true;
    }
  }

  void Emit(std::string_view& line, std::size_t end) { line = std::string_view(buf_).substr(pos_, end - pos_); }

  std::streambuf& in_;
  std::string buf_;
  std::size_t pos_ = 0;      // start of the line being read
  std::size_t scanned_ = 0;  // searched for a break up to here
  Mode mode_ = Mode::Bytes;
  bool started_ = false;
  bool afterCr_ = false;
  bool skipping_ = false;  // the head of the current line went out already
};

// The echoed input and the fields go out on one line each, a TAB or line
// break in them as a blank, so that the columns never shift.
void AppendResult(std::string& out, AppCore& core, std::string_view number) {
  AppendOnOneLine(out, number);
  const NumberMatch m = core.Lookup(number);
  for (LocField f : {LocField::Province, LocField::City, LocField::AreaCode, LocField::PostCode, LocField::RunComp}) {
    out += '\t';
    AppendOnOneLine(out, LocationText(&core.Locations(), m, f));
  }
  out += '\n';
}

// The same for any thread: the table is only read, and the answer does not
// go through the core's current row. The fields of each combination of the
// table go out as one text made once (with the card type of the row, or
// for a fixed line its own), not field by field, each as LocationText shows
// it (ShownLocation).
class TableAnswers {
 public:
  explicit TableAnswers(const LocationTable& table) : table_(table) {
    const std::size_t n = table.CombinationCount();
    mobile_.resize(n);
    landline_.resize(n);
    for (std::size_t c = 0; c < n; ++c) {
      std::string head;
      for (LocField f : {LocField::Province, LocField::City, LocField::AreaCode, LocField::PostCode}) {
        head += '\t';
        AppendOnOneLine(head, ShownLocation(table.CombinationField(c, f)));
      }
      mobile_[c] = head + '\t';
      AppendOnOneLine(mobile_[c], ShownLocation(table.CombinationField(c, LocField::RunComp)));
      mobile_[c] += '\n';
      landline_[c] = head + '\t';
      AppendOnOneLine(landline_[c], ShownLocation(kLandlineCardType));
      landline_[c] += '\n';
    }
  }

  void Append(std::string& out, std::string_view number) const {
    AppendOnOneLine(out, number);
    const NumberMatch m = LookupNumber(table_, number);
    if (m.HasRow()) {
      const std::size_t c = table_.CombinationOf(m.index);
      out += m.IsLandline() ? landline_[c] : mobile_[c];
    } else {
      out += "\t\t\t\t\t";
      AppendOnOneLine(out, LocationText(&table_, m, LocField::RunComp));
      out += '\n';
    }
  }

 private:
  const LocationTable& table_;
  std::vector<std::string> mobile_, landline_;
};

// The lines of standard input pass through an ordered pipeline of chunks.
// This thread reads the input, cuts it into chunks and writes their answers
// in the order of the input; a worker answers them. While the oldest chunk
// is still being answered, this thread answers a waiting one as well
// instead of waiting, so that both processors look numbers up while the
// input is read and the output written. Before the input can make the
// program wait, everything read so far is answered and written (Drain).
class Pipeline {
 public:
  static constexpr std::size_t kLines = 1 << 14;
  static constexpr std::size_t kBytes = 4 << 20;
  static constexpr std::size_t kInFlight = 3;  // besides the chunk being filled

  // A closed table answers through the core, which notes that once; it is
  // used by one thread only then: the worker, this thread never helping.
  Pipeline(AppCore& core, const InputLines& lines, std::ostream& out)
      : core_(core),
        lines_(lines),
        out_(out),
        shared_(core.Locations().IsOpen()),
        answers_(core.Locations()),
        chunks_(kInFlight, 1, shared_, [this](Chunk& c, unsigned) { Answer(c); }) {}

  void Add(std::string_view line) {
    filling_.bytes.append(line);
    filling_.ends.push_back(filling_.bytes.size());
    if (filling_.ends.size() >= kLines || filling_.bytes.size() >= kBytes) Submit();
  }

  // Answers and writes everything added so far, and flushes the output.
  void Drain() {
    if (!filling_.ends.empty()) Submit();
    while (!chunks_.Empty()) Write(chunks_.Take());
    if (!failed_) {
      out_.flush();
      if (!out_) failed_ = true;
    }
  }

  // A write failed (a closed pipe, a full disk): the rest is dropped.
  bool Failed() const { return failed_; }

 private:
  // Lines end to end in one buffer (no allocation per line), and their
  // answers. Each chunk has cache lines of its own: one thread fills a chunk
  // while another answers the one before.
  struct alignas(64) Chunk {
    std::string bytes;
    std::vector<std::size_t> ends;
    std::string out;
  };

  void Answer(Chunk& c) {
    c.out.clear();
    c.out.reserve(c.ends.size() * 64);
    std::string scratch;
    std::size_t from = 0;
    for (std::size_t end : c.ends) {
      const std::string_view text = lines_.Decode(std::string_view(c.bytes).substr(from, end - from), scratch);
      from = end;
      if (shared_) {
        answers_.Append(c.out, text);
      } else {
        AppendResult(c.out, core_, text);
      }
    }
    c.bytes.clear();
    c.ends.clear();
  }

  // Writes a chunk's answers and keeps the chunk, its buffers grown, for
  // the next lines.
  void Write(Chunk c) {
    if (!failed_) {
      out_.write(c.out.data(), static_cast<std::streamsize>(c.out.size()));
      out_.flush();
      if (!out_) failed_ = true;
    }
    c.out.clear();
    spare_.push_back(std::move(c));
  }

  // Hands the chunk being filled on and takes a spare one, first writing
  // the oldest chunk while every place is taken.
  void Submit() {
    while (chunks_.Full()) Write(chunks_.Take());
    chunks_.Push(std::move(filling_));
    filling_ = Chunk();
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
  }

  AppCore& core_;
  const InputLines& lines_;
  std::ostream& out_;
  const bool shared_;  // the table is open: both threads may answer
  const TableAnswers answers_;
  Chunk filling_;
  std::vector<Chunk> spare_;
  bool failed_ = false;
  OrderedPipeline<Chunk> chunks_;  // last: its worker ends before the rest goes
};

}  // namespace

int LookupCommand(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir) {
  auto db = TakeOption(args, "db");
  RejectUnknownOptions(args);
  StreamReporter reporter(io.err);
  auto core = OpenCore(appDir, db, reporter, io.err);
  if (!core) return 2;

  std::string out;
  if (!args.empty()) {
    for (const auto& a : args) AppendResult(out, *core, a);
    io.out << out;
    return 0;
  }
  // Each answer goes out as soon as no more input is waiting, so that a
  // person typing or a program that talks through pipes gets it at once.
  InputLines lines(io.in);
  Pipeline pipeline(*core, lines, io.out);
  const std::function<void()> drain = [&] { pipeline.Drain(); };
  // A failed write (a closed pipe, a full disk) ends the loop: the caller
  // reports it, and endless input must not keep a dead command running.
  std::string_view line;
  try {
    while (!pipeline.Failed() && lines.Next(line, drain)) pipeline.Add(line);
  } catch (const InputFileError& e) {
    // What was read before the failure is answered; the rest is missing,
    // which the exit code says.
    pipeline.Drain();
    core->LogQuietly(e.what());
    reporter.ShowErrorBox(StandardInputFailure(e), "错误");
    return 2;
  }
  pipeline.Drain();
  return 0;
}

}  // namespace phoneloc::cli
