#include "core/workbook/XlsxReader.h"

#include <expat.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <limits>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/base/Os.h"
#include "core/workbook/CellText.h"
#include "core/workbook/CompoundFile.h"
#include "core/workbook/XmlScanner.h"

namespace phoneloc {

namespace {

constexpr char kDamaged[] = "文件已损坏或不是有效的Excel 2007工作簿(.xlsx)";
constexpr char kEncrypted[] = "文件已加密（设置了打开密码），请先在Excel中取消密码后再试";
constexpr char kIsXls[] = "文件实际是Excel 97-2003工作簿(.xls)格式，与扩展名不符，请另存为.xlsx或改扩展名为.xls后再试";
constexpr char kNoMemory[] = "内存不足，无法读取文件";

// Bounds no file can pass. The total is far above the million rows the
// program is made for (about 150 MiB of XML) and far below what a few
// megabytes of deflated zeros could otherwise make us inflate.
constexpr std::uint64_t kMaxInflated = 2ull << 30;
constexpr int kMaxDepth = 256;
// Expat holds a tag until its end; no tag of a workbook comes near this.
constexpr std::uint64_t kMaxToken = 16ull << 20;
constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxCols = 16384;
constexpr std::size_t kChunk = 256 * 1024;
constexpr std::uint64_t kMaxCfbBytes = 256ull << 20;

[[noreturn]] void Damaged(std::string detail) { throw WorkbookError(kDamaged, std::move(detail)); }

// The parser resolves prefixes: a name in a namespace reaches us as its
// URI, this separator and the local name. No URI can hold the separator.
constexpr XML_Char kNsSep = '\x01';

// One pass: this runs for every element and attribute of a million rows.
std::string_view Local(const char* name) {
  const char* start = name;
  const char* p = name;
  for (; *p; ++p)
    if (*p == kNsSep) start = p + 1;
  return std::string_view(start, static_cast<std::size_t>(p - start));
}

// The name of an element of the workbook's own vocabulary: SpreadsheetML
// (transitional or strict), package relationships, or no namespace at all,
// which a few writers leave out. Later Excel versions add elements of their
// own namespaces with the same local names (x15:workbookPr after the real
// workbookPr); these get an empty name, which no handler takes for its
// namesake.
std::string_view OwnName(const char* name) {
  static constexpr std::string_view kOwn[] = {
      "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
      "http://purl.oclc.org/ooxml/spreadsheetml/main",
      "http://schemas.openxmlformats.org/package/2006/relationships",
  };
  // This runs for every element of a million rows: the usual namespace is
  // tried first, without a search for the separator.
  for (std::string_view own : kOwn)
    if (std::strncmp(name, own.data(), own.size()) == 0 && name[own.size()] == kNsSep) return name + own.size() + 1;
  return std::strchr(name, kNsSep) ? std::string_view() : std::string_view(name);
}

// Whether a namespace the scanner reports is one of those.
bool IsOwnNamespace(std::string_view uri) {
  return uri.empty() || uri == "http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
         uri == "http://purl.oclc.org/ooxml/spreadsheetml/main" ||
         uri == "http://schemas.openxmlformats.org/package/2006/relationships";
}

std::optional<std::string_view> Attr(XmlAttrs atts, std::string_view local) {
  for (const XmlAttr& a : atts)
    if (a.name == local) return a.value;
  return std::nullopt;
}

bool IsTrue(std::optional<std::string_view> v) { return v && (*v == "1" || *v == "true"); }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

template <typename T>
bool ParseUnsigned(std::string_view s, T& out) {
  s = Trim(s);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double& out) {
  s = Trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters XML cannot hold are stored as _xHHHH_ (a line break inside a
// cell, for instance, as _x000D_), and a literal "_x" as _x005F_x.
void DecodeEscapes(std::string& s) {
  if (s.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  char16_t pending = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      int a = HexDigit(s[i + 2]), b = HexDigit(s[i + 3]), c = HexDigit(s[i + 4]), d = HexDigit(s[i + 5]);
      if ((a | b | c | d) >= 0) {
        cells::AppendUtf16(out, static_cast<char16_t>(a << 12 | b << 8 | c << 4 | d), pending);
        i += 7;
        continue;
      }
    }
    cells::FlushUtf16(out, pending);
    out.push_back(s[i++]);
  }
  cells::FlushUtf16(out, pending);
  s.swap(out);
}

// "AB12" to column 28, row 12. Both parts must be there.
bool ParseCellRef(std::string_view r, std::uint32_t& row, std::uint32_t& col) {
  std::size_t i = 0;
  std::uint64_t c = 0, rw = 0;
  for (; i < r.size() && ((r[i] >= 'A' && r[i] <= 'Z') || (r[i] >= 'a' && r[i] <= 'z')); ++i) {
    c = c * 26 + static_cast<std::uint64_t>((r[i] & 0x1F));
    if (c > kMaxCols) return false;
  }
  if (i == 0 || i == r.size()) return false;
  for (; i < r.size(); ++i) {
    if (r[i] < '0' || r[i] > '9') return false;
    rw = rw * 10 + static_cast<std::uint64_t>(r[i] - '0');
    if (rw > kMaxRows) return false;
  }
  if (rw == 0) return false;
  row = static_cast<std::uint32_t>(rw);
  col = static_cast<std::uint32_t>(c);
  return true;
}

// An ISO 8601 date ("2024-05-01T08:30:00") as the other dates are shown.
bool FormatIsoDate(std::string_view s, std::string& out) {
  s = Trim(s);
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  auto num = [&](std::size_t pos, std::size_t len, int& v) {
    return pos + len <= s.size() && std::from_chars(s.data() + pos, s.data() + pos + len, v).ptr == s.data() + pos + len;
  };
  if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d)) return false;
  if (s.size() > 10) {
    if (s[10] != 'T' || s.size() < 19 || s[13] != ':' || s[16] != ':' || !num(11, 2, h) || !num(14, 2, mi) ||
        !num(17, 2, sec))
      return false;
  }
  char buf[24];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, mo, d);
  if (h || mi || sec) n += std::snprintf(buf + n, sizeof buf - n, " %02d:%02d:%02d", h, mi, sec);
  out.assign(buf, static_cast<std::size_t>(n));
  return true;
}

// Receives the elements of one XML part, names without their prefix.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // Size of the part being parsed, once inflated.
  std::uint64_t partBytes = 0;
  virtual void Start(std::string_view name, XmlAttrs atts) = 0;
  virtual void End(std::string_view name) = 0;
  virtual void Text(std::string_view text) = 0;
  // Text reaches Text() only while this is set: most text between tags is
  // of no interest, and skipping it early saves a call per piece.
  bool collecting = false;
};

struct ParseState {
  XML_Parser parser = nullptr;
  XmlHandler* handler = nullptr;
  int depth = 0;
  std::vector<XmlAttr> atts;
  std::exception_ptr error;

  // Exceptions must not unwind through expat, which is C.
  void Fail(std::exception_ptr e) {
    if (!error) error = e;
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL OnStart(void* user, const XML_Char* name, const XML_Char** atts) {
  auto* st = static_cast<ParseState*>(user);
  try {
    if (++st->depth > kMaxDepth) Damaged("XML nested deeper than " + std::to_string(kMaxDepth));
    st->atts.clear();
    for (; atts[0]; atts += 2) st->atts.push_back({Local(atts[0]), atts[1]});
    st->handler->Start(OwnName(name), st->atts);
  } catch (...) {
    st->Fail(std::current_exception());
  }
}

void XMLCALL OnEnd(void* user, const XML_Char* name) {
  auto* st = static_cast<ParseState*>(user);
  try {
    --st->depth;
    st->handler->End(OwnName(name));
  } catch (...) {
    st->Fail(std::current_exception());
  }
}

void XMLCALL OnText(void* user, const XML_Char* s, int len) {
  auto* st = static_cast<ParseState*>(user);
  if (!st->handler->collecting) return;
  try {
    st->handler->Text(std::string_view(s, static_cast<std::size_t>(len)));
  } catch (...) {
    st->Fail(std::current_exception());
  }
}

void XMLCALL OnDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  // Office never writes a DTD; refusing one rules out entity tricks.
  auto* st = static_cast<ParseState*>(user);
  try {
    Damaged("XML with a document type declaration");
  } catch (...) {
    st->Fail(std::current_exception());
  }
}

// The scanner met what only expat can judge: the whole workbook is read
// again with expat.
struct NotSimple {};
// The sheet's reading stopped because the shared strings read beside it
// failed, whose error then counts.
struct Abandoned {};

class ScanSink : public XmlScanner::Sink {
 public:
  explicit ScanSink(XmlHandler& h) : h_(h) {}
  void Start(std::string_view uri, std::string_view local, XmlAttrs atts) override {
    h_.Start(Own(uri) ? local : std::string_view(), atts);
  }
  void End(std::string_view uri, std::string_view local) override { h_.End(Own(uri) ? local : std::string_view()); }
  bool Collecting() const override { return h_.collecting; }
  void Text(std::string_view text) override { h_.Text(text); }

 private:
  // The scanner keeps each namespace in one place while it reads a part, so
  // the answer for the last one is kept by its address.
  bool Own(std::string_view uri) {
    if (uri.data() != lastUri_.data() || uri.size() != lastUri_.size()) {
      lastUri_ = uri;
      lastOwn_ = IsOwnNamespace(uri);
    }
    return lastOwn_;
  }

  XmlHandler& h_;
  std::string_view lastUri_{"", 0};
  bool lastOwn_ = true;
};

class Archive {
 public:
  explicit Archive(zip_t* z) : z_(z) {}
  ~Archive() { zip_discard(z_); }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool Has(const std::string& name) const { return !name.empty() && zip_name_locate(z_, name.c_str(), ZIP_FL_NOCASE) >= 0; }

  void StartOver() { budget_ = kMaxInflated; }

  // The inflated size the zip gives for a part; 0 when it is missing.
  std::uint64_t PartSize(const std::string& name) const {
    zip_int64_t index = zip_name_locate(z_, name.c_str(), ZIP_FL_NOCASE);
    zip_stat_t st;
    zip_stat_init(&st);
    if (index < 0 || zip_stat_index(z_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      return 0;
    return st.size;
  }
  // What another archive of the same file reads counts here too.
  std::uint64_t Budget() const { return budget_; }
  void SetBudget(std::uint64_t left) { budget_ = left; }

  // Streams the part through expat, or with fast through the scanner
  // (NotSimple when it cannot); a missing part is an error.
  void Parse(const std::string& name, XmlHandler& handler, bool fast = false) {
    zip_int64_t index = zip_name_locate(z_, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0) Damaged("part " + name + " missing");
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(z_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
      Damaged("part " + name + ": " + zip_strerror(z_));
    if (st.size > budget_) throw WorkbookError("文件太大，无法读取", "part " + name + " inflates past the limit");
    zip_file_t* f = zip_fopen_index(z_, static_cast<zip_uint64_t>(index), 0);
    if (!f) Damaged("part " + name + ": " + zip_strerror(z_));
    if (fast) return Scan(name, st, static_cast<zip_uint64_t>(index), f, handler);

    ParseState state;
    state.parser = XML_ParserCreateNS(nullptr, kNsSep);
    if (!state.parser) {
      zip_fclose(f);
      throw std::bad_alloc();
    }
    state.handler = &handler;
    handler.partBytes = st.size;
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(state.parser, OnText);
    XML_SetStartDoctypeDeclHandler(state.parser, OnDoctype);

    std::string failure;
    std::uint64_t total = 0;
    // Small parts get a small buffer: expat's buffer is allocated per part.
    std::size_t chunk = static_cast<std::size_t>(std::clamp<std::uint64_t>(st.size + 1, 4096, kChunk));
    for (;;) {
      void* buf = XML_GetBuffer(state.parser, static_cast<int>(chunk));
      if (!buf) {
        failure = "out of memory";
        break;
      }
      zip_int64_t n = zip_fread(f, buf, chunk);
      if (n < 0) {
        failure = std::string("inflating ") + name + ": " + zip_file_strerror(f);
        break;
      }
      total += static_cast<std::uint64_t>(n);
      if (total > st.size) {
        failure = "part " + name + " is longer than the zip says";
        break;
      }
      if (XML_ParseBuffer(state.parser, static_cast<int>(n), n == 0) == XML_STATUS_ERROR) {
        if (!state.error)
          failure = name + " line " + std::to_string(XML_GetCurrentLineNumber(state.parser)) + ": " +
                    XML_ErrorString(XML_GetErrorCode(state.parser));
        break;
      }
      XML_Index at = XML_GetCurrentByteIndex(state.parser);
      if (total - (at > 0 ? static_cast<std::uint64_t>(at) : 0) > kMaxToken) {
        failure = name + ": an XML token longer than " + std::to_string(kMaxToken) + " bytes";
        break;
      }
      if (n == 0) break;
    }
    XML_ParserFree(state.parser);
    zip_fclose(f);
    budget_ -= std::min(budget_, total);
    if (state.error) std::rethrow_exception(state.error);
    if (failure == "out of memory") throw std::bad_alloc();
    if (!failure.empty()) Damaged(failure);
    if (total != st.size) Damaged("part " + name + " is shorter than the zip says");
  }

 private:
  void Scan(const std::string& name, const zip_stat_t& st, zip_uint64_t index, zip_file_t* f, XmlHandler& handler) {
    const std::uint64_t size = st.size;
    struct Close {
      zip_file_t* f;
      ~Close() { zip_fclose(f); }
    } close{f};
    handler.partBytes = size;
    ScanSink sink(handler);
    XmlScanner scanner(sink, kMaxDepth);
    std::uint64_t total = 0;
    // One piece as it was inflated: n < 0 with the error, 0 at the end.
    // A part that cannot be read whole goes to expat as well: the scanner
    // may still hold an unfinished end that expat, reading as it goes,
    // would already have found wrong, and that error is the one to report.
    auto take = [&](std::string_view data, zip_int64_t n, const std::string&) {
      if (n < 0) throw NotSimple{};
      total += static_cast<std::uint64_t>(n);
      if (total > size) throw NotSimple{};
      if (!scanner.Feed(data.substr(0, static_cast<std::size_t>(n)), n == 0)) throw NotSimple{};
      return n != 0;
    };
    if (size > 4 * kChunk) {
      // A big part is inflated on a second thread while this one scans;
      // a deflated one from its raw bytes, by ISA-L.
      zip_file_t* raw = nullptr;
      const zip_uint64_t needed = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
      if ((st.valid & needed) == needed && st.comp_method == ZIP_CM_DEFLATE && st.encryption_method == ZIP_EM_NONE)
        raw = zip_fopen_index(z_, index, ZIP_FL_COMPRESSED);
      struct CloseRaw {
        zip_file_t* f;
        ~CloseRaw() {
          if (f) zip_fclose(f);
        }
      } closeRaw{raw};
      Inflater inflater(raw ? raw : f, raw ? &st : nullptr);
      if (inflater.Started()) {
        for (;;) {
          Inflater::Piece piece = inflater.Next();
          if (piece.n < 0 && piece.error == "out of memory") throw std::bad_alloc();
          // Whatever the fast inflating finds wrong, zlib judges.
          if (piece.n < 0 && raw) throw NotSimple{};
          const bool more = take(piece.data, piece.n, piece.error);
          inflater.GiveBack(std::move(piece.data));
          if (!more) break;
        }
        budget_ -= std::min(budget_, total);
        if (total != size) Damaged("part " + name + " is shorter than the zip says");
        return;
      }
    }
    std::string buf(static_cast<std::size_t>(std::clamp<std::uint64_t>(size + 1, 4096, kChunk)), '\0');
    for (;;) {
      const zip_int64_t n = zip_fread(f, buf.data(), buf.size());
      if (!take(buf, n, n < 0 ? zip_file_strerror(f) : "")) break;
    }
    budget_ -= std::min(budget_, total);
    if (total != size) Damaged("part " + name + " is shorter than the zip says");
  }

  // Reads a member on a thread of its own, a few pieces ahead of the
  // reader; the member is only touched on that thread until it is joined.
  class Inflater {
   public:
    struct Piece {
      std::string data;
      zip_int64_t n = 0;
      std::string error;
    };
    // With raw, f gives the member's deflated bytes, whose inflated size
    // and checksum raw has.
    Inflater(zip_file_t* f, const zip_stat_t* raw) : f_(f), raw_(raw) {
      try {
        if (raw_) {
          state_ = std::make_unique<inflate_state>();
          isal_inflate_init(state_.get());
          state_->crc_flag = ISAL_GZIP_NO_HDR;
          in_.resize(kChunk);
        }
        thread_ = std::thread([this] { Run(); });
      } catch (const std::system_error&) {
      }
    }
    ~Inflater() {
      {
        std::lock_guard lock(mu_);
        stop_ = true;
      }
      cv_.notify_all();
      if (thread_.joinable()) thread_.join();
    }
    bool Started() const { return thread_.joinable(); }
    Piece Next() {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return !ready_.empty(); });
      Piece p = std::move(ready_.front());
      ready_.pop_front();
      cv_.notify_all();
      return p;
    }
    void GiveBack(std::string buf) {
      std::lock_guard lock(mu_);
      spare_.push_back(std::move(buf));
    }

   private:
    static constexpr std::size_t kAhead = 4;
    void Run() {
      for (;;) {
        Piece p;
        {
          std::lock_guard lock(mu_);
          if (!spare_.empty()) {
            p.data = std::move(spare_.back());
            spare_.pop_back();
          }
        }
        try {
          p.data.resize(kChunk);
        } catch (const std::bad_alloc&) {
          p.n = -1;
          p.error = "out of memory";
        }
        if (p.n == 0 && raw_) {
          p.n = InflateRaw(p.data);
          if (p.n < 0) p.error = "inflating failed";
        } else if (p.n == 0) {
          p.n = zip_fread(f_, p.data.data(), p.data.size());
          if (p.n < 0) p.error = zip_file_strerror(f_);
        }
        const bool last = p.n <= 0;
        {
          std::unique_lock lock(mu_);
          cv_.wait(lock, [&] { return stop_ || ready_.size() < kAhead; });
          if (stop_) return;
          ready_.push_back(std::move(p));
        }
        cv_.notify_all();
        if (last) return;
      }
    }
    // Fills out with inflated bytes: their count, 0 at the end, -1 when the
    // deflated data, the size or the checksum are not what they should be.
    zip_int64_t InflateRaw(std::string& out) {
      inflate_state& st = *state_;
      std::size_t have = 0;
      while (have < out.size() && st.block_state != ISAL_BLOCK_FINISH) {
        if (st.avail_in == 0 && !rawEnd_) {
          const zip_int64_t n = zip_fread(f_, in_.data(), in_.size());
          if (n < 0) return -1;
          rawEnd_ = n == 0;
          st.next_in = reinterpret_cast<std::uint8_t*>(in_.data());
          st.avail_in = static_cast<std::uint32_t>(n);
        }
        const std::size_t before = have;
        st.next_out = reinterpret_cast<std::uint8_t*>(out.data() + have);
        st.avail_out = static_cast<std::uint32_t>(out.size() - have);
        if (isal_inflate(&st) != ISAL_DECOMP_OK) return -1;
        have = out.size() - st.avail_out;
        if (rawEnd_ && st.avail_in == 0 && have == before && st.block_state != ISAL_BLOCK_FINISH) return -1;
      }
      inflated_ += have;
      if (inflated_ > raw_->size) return -1;
      if (have == 0 && (inflated_ != raw_->size || st.crc != raw_->crc)) return -1;
      return static_cast<zip_int64_t>(have);
    }

    zip_file_t* f_;
    const zip_stat_t* raw_;
    std::unique_ptr<inflate_state> state_;
    std::string in_;
    bool rawEnd_ = false;
    std::uint64_t inflated_ = 0;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Piece> ready_;
    std::vector<std::string> spare_;
    bool stop_ = false;
    std::thread thread_;
  };

  zip_t* z_;
  std::uint64_t budget_ = kMaxInflated;
};

struct Relationship {
  std::string id, type, target;
};

// The last segment of a relationship type, the same in the transitional
// and the strict namespace.
std::string_view RelKind(std::string_view type) {
  std::size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

class RelsHandler : public XmlHandler {
 public:
  std::vector<Relationship> rels;
  void Start(std::string_view name, XmlAttrs atts) override {
    if (name != "Relationship") return;
    if (Attr(atts, "TargetMode") == "External") return;
    const auto id = Attr(atts, "Id");
    const auto type = Attr(atts, "Type");
    const auto target = Attr(atts, "Target");
    if (id && type && target) rels.push_back({std::string(*id), std::string(*type), std::string(*target)});
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

// A relationship target relative to the folder of the part it belongs to.
std::string ResolvePart(std::string_view folder, std::string_view target) {
  std::string joined = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                   : std::string(folder) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string seg = joined.substr(start, slash - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string FolderOf(const std::string& part) {
  std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

std::string RelsPartOf(const std::string& part) {
  std::size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

struct SheetEntry {
  std::string rid;
  bool visible = true;
};

class WorkbookHandler : public XmlHandler {
 public:
  std::vector<SheetEntry> sheets;
  std::size_t activeTab = 0;
  bool date1904 = false;

  void Start(std::string_view name, XmlAttrs atts) override {
    if (name == "sheet") {
      const auto state = Attr(atts, "state");
      const auto rid = Attr(atts, "id");
      sheets.push_back({std::string(rid.value_or("")), !state || *state == "visible"});
    } else if (name == "workbookView" && !sawView_) {
      sawView_ = true;
      if (const auto v = Attr(atts, "activeTab")) ParseUnsigned(*v, activeTab);
    } else if (name == "workbookPr") {
      date1904 = IsTrue(Attr(atts, "date1904"));
    }
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}

 private:
  bool sawView_ = false;
};

class StylesHandler : public XmlHandler {
 public:
  std::vector<bool> dateXf;

  void Start(std::string_view name, XmlAttrs atts) override {
    if (name == "numFmts") {
      inNumFmts_ = true;
    } else if (name == "cellXfs") {
      inCellXfs_ = true;
    } else if (name == "numFmt" && inNumFmts_) {
      int id = 0;
      const auto idText = Attr(atts, "numFmtId");
      const auto code = Attr(atts, "formatCode");
      if (idText && code && ParseUnsigned(*idText, id)) custom_[id] = cells::IsDateFormatCode(*code);
    } else if (name == "xf" && inCellXfs_) {
      int id = 0;
      if (const auto v = Attr(atts, "numFmtId")) ParseUnsigned(*v, id);
      ids_.push_back(id);
    }
  }
  void End(std::string_view name) override {
    if (name == "numFmts") inNumFmts_ = false;
    if (name == "cellXfs") inCellXfs_ = false;
  }
  void Text(std::string_view) override {}

  void Finish() {
    dateXf.resize(ids_.size());
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      auto it = custom_.find(ids_[i]);
      dateXf[i] = it != custom_.end() ? it->second : cells::IsBuiltInDateFormat(ids_[i]);
    }
  }

 private:
  bool inNumFmts_ = false, inCellXfs_ = false;
  std::unordered_map<int, bool> custom_;
  std::vector<int> ids_;
};

// Text of <si> and <is>: plain <t>, or the <t> of each rich-text run; the
// phonetic guide (<rPh>) is no part of the shown text.
class RunText {
 public:
  std::string text;
  void Begin() {
    text.clear();
    phonetic_ = 0;
  }
  // Returns whether text of this element is to be collected.
  bool Start(std::string_view name) {
    if (name == "rPh") ++phonetic_;
    return name == "t" && phonetic_ == 0;
  }
  void End(std::string_view name) {
    if (name == "rPh" && phonetic_ > 0) --phonetic_;
  }
  void Append(std::string_view s) {
    if (text.size() < cells::kMaxCellBytes + 8) text.append(s.substr(0, cells::kMaxCellBytes + 8 - text.size()));
  }
  std::string& Done() {
    DecodeEscapes(text);
    cells::CapUtf8(text, cells::kMaxCellBytes);
    return text;
  }

 private:
  int phonetic_ = 0;
};

class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(SheetBuilder& b) : b_(b) {}
  std::vector<SheetBuilder::TextRef> strings;

  void Start(std::string_view name, XmlAttrs atts) override {
    if (name == "si") {
      inItem_ = true;
      run_.Begin();
    } else if (inItem_) {
      collecting = run_.Start(name);
    } else if (name == "sst") {
      std::size_t n = 0;
      if (const auto v = Attr(atts, "uniqueCount")) ParseUnsigned(*v, n);
      strings.reserve(std::min<std::size_t>(n, 1u << 22));
    }
  }
  void End(std::string_view name) override {
    collecting = false;
    if (!inItem_) return;
    if (name == "si") {
      inItem_ = false;
      strings.push_back(b_.Keep(run_.Done()));
    } else {
      run_.End(name);
    }
  }
  void Text(std::string_view s) override { run_.Append(s); }

 private:
  SheetBuilder& b_;
  RunText run_;
  bool inItem_ = false;
};

class SheetHandler : public XmlHandler {
 public:
  // Without sst, the shared strings are being read meanwhile: their cells
  // wait for them (SheetBuilder::SetShared), and the reading stops at the
  // next row once abandon is set.
  SheetHandler(SheetBuilder& b, const std::vector<SheetBuilder::TextRef>* sst, const std::vector<bool>& dateXf,
               bool date1904, const std::atomic<bool>* abandon = nullptr)
      : b_(b), sst_(sst), dateXf_(dateXf), date1904_(date1904), abandon_(abandon) {}

  std::vector<double> widths;  // points; NaN where the default applies
  double defaultWidth = cells::BaseColumnWidthPoints(8);

  void Start(std::string_view name, XmlAttrs atts) override {
    if (inCell_) {
      if (name == "v") {
        collecting = true;
        target_ = &value_;
      } else if (name == "is") {
        inInline_ = true;
        run_.Begin();
      } else if (inInline_ && run_.Start(name)) {
        collecting = true;
        target_ = &run_.text;
      }
      return;
    }
    if (name == "c" && inSheetData_) {
      StartCell(atts);
    } else if (name == "sheetData") {
      inSheetData_ = true;
    } else if (name == "row" && inSheetData_) {
      if (abandon_ && abandon_->load(std::memory_order_relaxed)) throw Abandoned{};
      const auto r = Attr(atts, "r");
      std::uint32_t n = row_ + 1;
      if (r && (!ParseUnsigned(*r, n) || n == 0)) Damaged("bad row number " + std::string(*r));
      if (n > kMaxRows) Damaged("row " + std::to_string(n) + " beyond the last row");
      row_ = n;
      col_ = 0;
    } else if (name == "col") {
      ColumnWidth(atts);
    } else if (name == "sheetFormatPr") {
      double w = 0;
      if (const auto v = Attr(atts, "defaultColWidth"); v && ParseDouble(*v, w) && w > 0) {
        defaultWidth = cells::ColumnWidthPoints(w);
      } else if (const auto base = Attr(atts, "baseColWidth"); base && ParseDouble(*base, w) && w >= 0) {
        defaultWidth = cells::BaseColumnWidthPoints(w);
      }
    } else if (name == "dimension") {
      // Only a hint for reserving room; the cells decide the range. The
      // range counts formatted empty cells too (A1:XFD1048576 happens), so
      // the room is bounded by the cells the part can hold: a cell with a
      // value takes at least <c><v>1</v></c>.
      const std::string_view r = Attr(atts, "ref").value_or("");
      std::size_t colon = r.find(':');
      std::uint32_t r1, c1, r2, c2;
      if (colon != std::string_view::npos && ParseCellRef(r.substr(0, colon), r1, c1) &&
          ParseCellRef(r.substr(colon + 1), r2, c2) && r2 >= r1 && c2 >= c1) {
        std::uint64_t cellsGuess = std::min<std::uint64_t>(static_cast<std::uint64_t>(r2 - r1 + 1) * (c2 - c1 + 1),
                                                           partBytes / 15);
        if (cellsGuess <= (1u << 22)) b_.Reserve(static_cast<std::size_t>(cellsGuess));
      }
    }
  }

  void End(std::string_view name) override {
    collecting = false;
    if (!inCell_) {
      if (name == "sheetData") inSheetData_ = false;
      return;
    }
    if (name == "c") {
      EndCell();
    } else if (name == "is") {
      inInline_ = false;
    } else if (inInline_) {
      run_.End(name);
    }
  }

  void Text(std::string_view s) override {
    if (target_->size() < cells::kMaxCellBytes + 8) target_->append(s.substr(0, cells::kMaxCellBytes + 8 - target_->size()));
  }

  void FillWidths() {
    for (double& w : widths)
      if (w != w) w = defaultWidth;
  }

 private:
  void StartCell(XmlAttrs atts) {
    const std::string_view* r = nullptr;
    const std::string_view* t = nullptr;
    const std::string_view* s = nullptr;
    for (const XmlAttr& a : atts) {
      if (a.name.size() != 1) continue;
      if (a.name[0] == 'r') r = &a.value;
      else if (a.name[0] == 't') t = &a.value;
      else if (a.name[0] == 's') s = &a.value;
    }
    if (row_ == 0) row_ = 1;  // a cell outside any <row>
    if (r) {
      std::uint32_t rr, cc;
      if (!ParseCellRef(*r, rr, cc)) Damaged("bad cell reference " + std::string(*r));
      row_ = rr;
      col_ = cc;
    } else {
      if (++col_ > kMaxCols) Damaged("cell beyond the last column");
    }
    type_ = CellType::Number;
    if (t) {
      const std::string_view tv = *t;
      if (tv == "s")
        type_ = CellType::Shared;
      else if (tv == "inlineStr")
        type_ = CellType::Inline;
      else if (tv == "str" || tv == "e")
        type_ = CellType::Text;
      else if (tv == "b")
        type_ = CellType::Bool;
      else if (tv == "d")
        type_ = CellType::IsoDate;
    }
    style_ = 0;
    if (s) ParseUnsigned(*s, style_);
    value_.clear();
    run_.text.clear();
    inCell_ = true;
    inInline_ = false;
  }

  void EndCell() {
    inCell_ = false;
    if (type_ == CellType::Shared) {
      std::uint32_t i = 0;
      if (Trim(value_).empty()) {
        b_.Set(row_, col_, std::string_view());
      } else {
        if (!ParseUnsigned(value_, i) || (sst_ && i >= sst_->size()))
          Damaged("shared string index " + value_ + " out of range");
        if (sst_) b_.Set(row_, col_, (*sst_)[i]);
        else b_.SetShared(row_, col_, i);
      }
    } else if (type_ == CellType::Inline) {
      b_.Set(row_, col_, run_.Done());
    } else if (type_ == CellType::Text) {
      DecodeEscapes(value_);
      cells::CapUtf8(value_, cells::kMaxCellBytes);
      b_.Set(row_, col_, value_);
    } else if (type_ == CellType::Bool) {
      std::string_view v = Trim(value_);
      if (v.empty()) {
        b_.Set(row_, col_, std::string_view());
      } else {
        if (!haveBools_) {
          true_ = b_.Keep("True");
          false_ = b_.Keep("False");
          haveBools_ = true;
        }
        b_.Set(row_, col_, v == "1" || v == "true" ? true_ : false_);
      }
    } else if (type_ == CellType::IsoDate) {
      std::string shown;
      b_.Set(row_, col_, FormatIsoDate(value_, shown) ? std::string_view(shown) : Trim(value_));
    } else {
      SetNumber();
    }
  }

  void SetNumber() {
    std::string_view v = Trim(value_);
    bool isDate = style_ < dateXf_.size() && dateXf_[style_];
    // Whole numbers are nearly all of a phone list; their digits are
    // already the text to show.
    if (!isDate && !v.empty() && v.size() <= 15) {
      std::size_t i = v.front() == '-' ? 1 : 0;
      bool plain = i < v.size() && (v[i] != '0' || v.size() == i + 1) && !(i == 1 && v == "-0");
      for (std::size_t k = i; plain && k < v.size(); ++k) plain = v[k] >= '0' && v[k] <= '9';
      if (plain) {
        b_.Set(row_, col_, v);
        return;
      }
    }
    double d;
    if (v.empty()) {
      b_.Set(row_, col_, std::string_view());
      return;
    }
    if (!ParseDouble(v, d)) {
      b_.Set(row_, col_, v);  // not a number after all: shown as stored
      return;
    }
    char buf[cells::kNumberTextMax];
    std::size_t n = isDate ? cells::FormatSerialDate(d, date1904_, buf) : 0;
    if (n == 0) n = cells::FormatNumber(d, buf);
    b_.Set(row_, col_, std::string_view(buf, n));
  }

  void ColumnWidth(XmlAttrs atts) {
    std::uint32_t lo = 0, hi = 0;
    const auto mn = Attr(atts, "min");
    const auto mx = Attr(atts, "max");
    if (!mn || !mx || !ParseUnsigned(*mn, lo) || !ParseUnsigned(*mx, hi) || lo == 0 || hi < lo) return;
    if (lo > kMaxCols) return;
    hi = std::min(hi, kMaxCols);
    double w = 0;
    double pts = std::numeric_limits<double>::quiet_NaN();
    if (IsTrue(Attr(atts, "hidden")))
      pts = 0;
    else if (const auto v = Attr(atts, "width"); v && ParseDouble(*v, w)) pts = cells::ColumnWidthPoints(w);
    if (widths.size() < hi) widths.resize(hi, std::numeric_limits<double>::quiet_NaN());
    for (std::uint32_t c = lo; c <= hi; ++c) widths[c - 1] = pts;
  }

  SheetBuilder& b_;
  const std::vector<SheetBuilder::TextRef>* sst_;
  const std::vector<bool>& dateXf_;
  bool date1904_;
  const std::atomic<bool>* abandon_;

  std::uint32_t row_ = 0, col_ = 0;
  bool inSheetData_ = false, inCell_ = false, inInline_ = false;
  // Formula results of type str are shown as stored, like errors (e).
  enum class CellType { Number, Shared, Inline, Text, Bool, IsoDate } type_ = CellType::Number;
  std::uint32_t style_ = 0;
  std::string value_;
  std::string* target_ = &value_;
  RunText run_;
  bool haveBools_ = false;
  SheetBuilder::TextRef true_, false_;
};

// Opens the workbook's file once more, for reading a part on a second
// thread; null when it cannot.
using Reopener = std::function<std::unique_ptr<Archive>()>;

// Shared strings from this size on are read beside the sheet.
constexpr std::uint64_t kSharedAside = 1u << 20;

SheetData ReadArchive(Archive& zip, bool fast, const Reopener& reopen = {}) {
  // The main part is named in the package's relationships; Excel always
  // calls it xl/workbook.xml.
  std::string workbookPart = "xl/workbook.xml";
  if (zip.Has("_rels/.rels")) {
    RelsHandler root;
    zip.Parse("_rels/.rels", root);
    for (const Relationship& r : root.rels)
      if (RelKind(r.type) == "officeDocument") workbookPart = ResolvePart("", r.target);
  }
  if (!zip.Has(workbookPart)) Damaged("no workbook part (" + workbookPart + ")");
  WorkbookHandler book;
  zip.Parse(workbookPart, book);
  if (book.sheets.empty()) Damaged("workbook lists no sheets");

  std::string folder = FolderOf(workbookPart);
  std::unordered_map<std::string, Relationship> rels;
  std::string sharedPart, stylesPart;
  if (std::string relsPart = RelsPartOf(workbookPart); zip.Has(relsPart)) {
    RelsHandler h;
    zip.Parse(relsPart, h);
    for (Relationship& r : h.rels) {
      r.target = ResolvePart(folder, r.target);
      if (RelKind(r.type) == "sharedStrings") sharedPart = r.target;
      if (RelKind(r.type) == "styles") stylesPart = r.target;
      rels[r.id] = std::move(r);
    }
  }
  if (sharedPart.empty() && zip.Has(folder + "sharedStrings.xml")) sharedPart = folder + "sharedStrings.xml";
  if (stylesPart.empty() && zip.Has(folder + "styles.xml")) stylesPart = folder + "styles.xml";

  // The sheet shown first: the active tab, unless hidden or not a
  // worksheet (a chart sheet has no cells); then the first visible one.
  auto worksheetPart = [&](const SheetEntry& s) -> std::string {
    auto it = rels.find(s.rid);
    if (it == rels.end() || RelKind(it->second.type) != "worksheet" || !zip.Has(it->second.target)) return {};
    return it->second.target;
  };
  std::string sheetPart;
  if (book.activeTab < book.sheets.size() && book.sheets[book.activeTab].visible)
    sheetPart = worksheetPart(book.sheets[book.activeTab]);
  for (const SheetEntry& s : book.sheets)
    if (sheetPart.empty() && s.visible) sheetPart = worksheetPart(s);
  for (const SheetEntry& s : book.sheets)
    if (sheetPart.empty()) sheetPart = worksheetPart(s);

  SheetBuilder builder;
  if (sheetPart.empty()) return builder.Finish({}, cells::BaseColumnWidthPoints(8));

  StylesHandler styles;
  if (!stylesPart.empty() && zip.Has(stylesPart)) zip.Parse(stylesPart, styles);
  styles.Finish();

  const bool hasShared = !sharedPart.empty() && zip.Has(sharedPart);
  std::unique_ptr<Archive> aside;
  if (fast && hasShared && reopen && zip.PartSize(sharedPart) >= kSharedAside) aside = reopen();
  if (aside) {
    // A big table of shared strings is read on a second thread, from an
    // archive of its own, while this one reads the sheet; errors count in
    // the order of the reading one after the other.
    // What the second thread writes lies on cache lines of its own (on the
    // heap, away from this thread's): sharing one would stall both.
    struct Aside {
      alignas(64) SheetBuilder table;
      SharedStringsHandler shared{table};
      std::exception_ptr error;
      alignas(64) std::atomic<bool> failed{false};
    };
    const auto side = std::make_unique<Aside>();
    std::exception_ptr sheetError;
    aside->SetBudget(zip.Budget());
    zip.SetBudget(zip.Budget() - std::min(zip.Budget(), zip.PartSize(sharedPart)));
    auto readShared = [&] {
      try {
        aside->Parse(sharedPart, side->shared, true);
      } catch (...) {
        side->error = std::current_exception();
        side->failed = true;
      }
    };
    std::thread thread;
    try {
      thread = std::thread(readShared);
    } catch (const std::system_error&) {
      readShared();  // no thread to be had
    }
    SheetHandler sheet(builder, nullptr, styles.dateXf, book.date1904, &side->failed);
    try {
      zip.Parse(sheetPart, sheet, true);
    } catch (...) {
      sheetError = std::current_exception();
    }
    if (thread.joinable()) thread.join();
    if (side->error) std::rethrow_exception(side->error);
    if (sheetError) std::rethrow_exception(sheetError);
    std::uint32_t bad = 0;
    if (!builder.ResolveShared(side->table, side->shared.strings, bad))
      Damaged("shared string index " + std::to_string(bad) + " out of range");
    sheet.FillWidths();
    return builder.Finish(std::move(sheet.widths), sheet.defaultWidth);
  }

  SharedStringsHandler shared(builder);
  if (hasShared) zip.Parse(sharedPart, shared, fast);

  SheetHandler sheet(builder, &shared.strings, styles.dateXf, book.date1904);
  zip.Parse(sheetPart, sheet, fast);
  sheet.FillWidths();
  return builder.Finish(std::move(sheet.widths), sheet.defaultWidth);
}

// The shared strings and the sheet, nearly all of the work, go through the
// scanner; a workbook it cannot take is read again with expat alone.
SheetData ReadArchive(Archive& zip, const Reopener& reopen) {
  try {
    return ReadArchive(zip, true, reopen);
  } catch (const NotSimple&) {
    zip.StartOver();
    return ReadArchive(zip, false);
  }
}

// Files that are compound files instead of zips: a password-protected
// .xlsx, or an .xls under the wrong name.
[[noreturn]] void ExplainCompoundFile(std::string_view bytes) {
  try {
    CompoundFile cf(bytes);
    if (cf.HasStream(u"EncryptedPackage")) throw WorkbookError(kEncrypted, "encrypted Office package");
    if (cf.HasStream(u"Workbook") || cf.HasStream(u"Book")) throw WorkbookError(kIsXls, "compound file with a Workbook stream");
  } catch (const CompoundFile::Error& e) {
    Damaged(std::string("compound file, not a zip: ") + e.what());
  }
  Damaged("compound file, not a zip");
}

std::string ZipErrorText(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string s = zip_error_strerror(&e);
  zip_error_fini(&e);
  return s;
}

[[noreturn]] void OpenFailed(int code) {
  if (code == ZIP_ER_MEMORY) throw std::bad_alloc();
  Damaged("not a readable zip archive: " + ZipErrorText(code));
}

template <typename F>
SheetData Guarded(F&& f) {
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw WorkbookError(kNoMemory, "out of memory");
  } catch (const std::length_error& e) {
    throw WorkbookError(kNoMemory, e.what());
  }
}

}  // namespace

namespace {
// Opens the zip archive of src, which it then owns; a failure says why and
// frees src. err is finished either way.
zip_t* OpenSource(zip_source_t* src, zip_error_t& err) {
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!z) {
    int code = zip_error_code_zip(&err);
    zip_error_fini(&err);
    zip_source_free(src);
    OpenFailed(code);
  }
  zip_error_fini(&err);
  return z;
}

// The archive of a workbook in memory.
std::unique_ptr<Archive> OpenBytes(std::string_view bytes) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  if (!src) {
    zip_error_fini(&err);
    throw std::bad_alloc();
  }
  return std::make_unique<Archive>(OpenSource(src, err));
}

// The archive of the file behind fd, which it then owns (closed also when
// the opening fails).
std::unique_ptr<Archive> OpenFd(int fd) {
  // The stream owns the descriptor, then the zip source owns the stream,
  // then the archive owns the source.
  FILE* fp = os::OpenStream(fd, "rb");
  if (!fp) {
    os::Close(fd);
    throw std::bad_alloc();
  }
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_filep_create(fp, 0, -1, &err);
  if (!src) {
    std::fclose(fp);
    zip_error_fini(&err);
    throw std::bad_alloc();
  }
  return std::make_unique<Archive>(OpenSource(src, err));
}

// A second archive is only a way to read faster: without one the parts
// are read one after the other.
template <typename F>
Reopener Quietly(F open) {
  return [open]() -> std::unique_ptr<Archive> {
    try {
      return open();
    } catch (...) {
      return nullptr;
    }
  };
}

SheetData ReadBytes(std::string_view bytes, bool scanner) {
  return Guarded([&] {
    if (CompoundFile::HasSignature(bytes)) ExplainCompoundFile(bytes);
    std::unique_ptr<Archive> archive = OpenBytes(bytes);
    if (!scanner) return ReadArchive(*archive, false);
    return ReadArchive(*archive, Quietly([bytes] { return OpenBytes(bytes); }));
  });
}
}  // namespace

SheetData ReadXlsxBytes(std::string_view bytes) { return ReadBytes(bytes, true); }

SheetData ReadXlsxBytesWithExpat(std::string_view bytes) { return ReadBytes(bytes, false); }

SheetData ReadXlsx(const std::filesystem::path& file) {
  int fd = cells::OpenWorkbookFile(file);
  return Guarded([&] {
    char head[8] = {};
    const std::int64_t got = os::ReadAt(fd, head, sizeof head, 0);
    if (got == 8 && CompoundFile::HasSignature(std::string_view(head, 8))) {
      std::string bytes;
      try {
        bytes = cells::ReadAll(fd, kMaxCfbBytes);
      } catch (...) {
        os::Close(fd);
        throw;
      }
      os::Close(fd);
      ExplainCompoundFile(bytes);
    }
    std::unique_ptr<Archive> archive = OpenFd(fd);
    // fd stays open as long as the archive.
    return ReadArchive(*archive, Quietly([fd]() -> std::unique_ptr<Archive> {
      const int again = os::Reopen(fd);
      return again < 0 ? nullptr : OpenFd(again);
    }));
  });
}

}  // namespace phoneloc
