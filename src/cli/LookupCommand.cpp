#include "cli/LookupCommand.h"

#include <algorithm>
#include <functional>
#include <istream>
#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

#include "cli/CliCommon.h"
#include "core/base/Codec.h"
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

  // The bytes of the next line into line, for Decode; false at the end.
  // beforeWait runs whenever the next read may have to wait for more input.
  bool Next(std::string& line, const std::function<void()>& beforeWait) {
    if (!started_) Start(beforeWait);
    for (;;) {
      if (TakeLine(line, false)) return true;
      if (!Fill(beforeWait)) return TakeLine(line, true);
    }
  }

  // A line that Next gave, as UTF-8. Safe on any thread once the first line
  // is known.
  std::string Decode(std::string_view bytes) const {
    switch (mode_) {
      case Mode::Bytes: return DecodeLine(bytes);
      case Mode::Utf8Bom: return DecodeLine(bytes, true);
      case Mode::Utf16LE: return DecodeText("\xFF\xFE" + std::string(bytes));
      case Mode::Utf16BE: return DecodeText("\xFE\xFF" + std::string(bytes));
    }
    return std::string(bytes);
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
  bool TakeLine(std::string& line, bool atEnd) {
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

  void Emit(std::string& line, std::size_t end) { line.assign(buf_, pos_, end - pos_); }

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
    AppendOnOneLine(out, LocationText(&core.Locations, m, f));
  }
  out += '\n';
}

// The same for any thread: the table is only read, and the answer does not
// go through the core's current row.
void AppendResult(std::string& out, const LocationTable& table, std::string_view number) {
  AppendOnOneLine(out, number);
  const NumberMatch m = LookupNumber(table, number);
  if (m.HasRow()) {
    for (LocField f : {LocField::Province, LocField::City, LocField::AreaCode, LocField::PostCode}) {
      out += '\t';
      AppendOnOneLine(out, table.Field(m.index, f));
    }
    out += '\t';
    AppendOnOneLine(out,
                    m.IsLandline() ? std::string_view(kLandlineCardType) : table.Field(m.index, LocField::RunComp));
  } else {
    out += "\t\t\t\t\t";
    out += SegmentCardType(m.kind == MatchKind::Segment ? m.index : -1);
  }
  out += '\n';
}

// Lines waiting for their answers. A large batch is shared with a second
// thread, which answers its first half while this one answers the second;
// the halves go out in the order of the input.
class Batch {
 public:
  static constexpr std::size_t kLines = 1 << 15;
  static constexpr std::size_t kSplitFrom = 4096;

  Batch(AppCore& core, const InputLines& lines) : core_(core), lines_(lines) { raw_.reserve(kLines); }
  void Add(std::string& line) {
    if (used_ == raw_.size()) raw_.emplace_back();
    raw_[used_++].swap(line);
  }
  bool Full() const { return used_ >= kLines; }

  void AnswerInto(std::string& out) {
    const std::size_t n = used_;
    used_ = 0;
    if (n == 0) return;
    // A closed table answers through the core, which notes that once.
    if (!core_.Locations.IsOpen()) {
      for (std::size_t i = 0; i < n; ++i) AppendResult(out, core_, lines_.Decode(raw_[i]));
      return;
    }
    auto answer = [&](std::size_t from, std::size_t to, std::string& into) {
      for (std::size_t i = from; i < to; ++i) AppendResult(into, core_.Locations, lines_.Decode(raw_[i]));
    };
    if (n < kSplitFrom) return answer(0, n, out);
    std::string first;
    first.reserve(n * 48);
    std::thread helper;
    try {
      helper = std::thread(answer, 0, n / 2, std::ref(first));
    } catch (const std::system_error&) {
      return answer(0, n, out);  // no thread to be had: all on this one
    }
    second_.clear();
    try {
      answer(n / 2, n, second_);
    } catch (...) {
      helper.join();
      throw;
    }
    helper.join();
    out += first;
    out += second_;
  }

 private:
  AppCore& core_;
  const InputLines& lines_;
  std::vector<std::string> raw_;
  std::size_t used_ = 0;
  std::string second_;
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
  Batch batch(*core, lines);
  auto flush = [&] {
    batch.AnswerInto(out);
    io.out.write(out.data(), static_cast<std::streamsize>(out.size()));
    out.clear();
    io.out.flush();
  };
  constexpr std::size_t kFlushAt = 1 << 20;
  // A failed write (a closed pipe, a full disk) ends the loop: the caller
  // reports it, and endless input must not keep a dead command running.
  std::string line;
  while (io.out && lines.Next(line, flush)) {
    batch.Add(line);
    if (!batch.Full()) continue;
    batch.AnswerInto(out);
    if (out.size() >= kFlushAt) flush();
  }
  flush();
  return 0;
}

}  // namespace phoneloc::cli
