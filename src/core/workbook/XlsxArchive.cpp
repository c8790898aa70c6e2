#include "core/workbook/XlsxArchive.h"

#include <expat.h>
#include <isa-l/igzip_lib.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <new>
#include <vector>

#include "core/base/OrderedPipeline.h"
#include "core/base/Os.h"
#include "core/base/Text.h"

namespace phoneloc::xlsx {

namespace {

constexpr char kDamaged[] = "文件已损坏或不是有效的Excel 2007工作簿(.xlsx)";
constexpr int kMaxDepth = 256;
// Expat holds a tag until its end; no tag of a workbook comes near this.
constexpr std::uint64_t kMaxToken = 16ull << 20;
constexpr std::size_t kChunk = 256 * 1024;

// The parser resolves prefixes: a name in a namespace reaches us as its
// URI, this separator and the local name. No URI can hold the separator.
constexpr XML_Char kNsSep = '\x01';

// An attribute's namespace and local name. One pass: this runs for every
// attribute of a million rows.
XmlAttr Split(const char* name, const char* value) {
  const char* sep = nullptr;
  const char* p = name;
  for (; *p; ++p)
    if (*p == kNsSep) sep = p;
  if (!sep) return {std::string_view(name, static_cast<std::size_t>(p - name)), value, {}};
  return {std::string_view(sep + 1, static_cast<std::size_t>(p - sep - 1)), value,
          std::string_view(name, static_cast<std::size_t>(sep - name))};
}

// The name of an element of the workbook's own vocabulary: SpreadsheetML
// (transitional or strict), package relationships, or no namespace at all,
// which a few writers leave out. Later Excel versions add elements of their
// own namespaces with the same local names (x15:workbookPr after the real
// workbookPr); these get an empty name, which no handler takes for its
// namesake.
constexpr std::string_view kOwnNamespaces[] = {
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main",
    "http://purl.oclc.org/ooxml/spreadsheetml/main",
    "http://schemas.openxmlformats.org/package/2006/relationships",
};

std::string_view OwnName(const char* name) {
  // This runs for every element of a million rows: the usual namespace is
  // tried first, without a search for the separator.
  for (std::string_view own : kOwnNamespaces)
    if (std::strncmp(name, own.data(), own.size()) == 0 && name[own.size()] == kNsSep) return name + own.size() + 1;
  return std::strchr(name, kNsSep) ? std::string_view() : std::string_view(name);
}

// Whether a namespace the scanner reports is one of those.
bool IsOwnNamespace(std::string_view uri) {
  return uri.empty() ||
         std::find(std::begin(kOwnNamespaces), std::end(kOwnNamespaces), uri) != std::end(kOwnNamespaces);
}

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
    for (; atts[0]; atts += 2) st->atts.push_back(Split(atts[0], atts[1]));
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

// Reads a member a few pieces ahead of the reader, on the one worker of an
// ordered pipeline whose caller never helps: the pieces are read one after
// another on that thread, and the member is only touched there until the
// pipeline is gone. Each piece's buffer, given back, is read into again.
class Inflater {
 public:
  struct Piece {
    std::string data;
    zip_int64_t n = 0;  // < 0 when inflating failed
    bool noMemory = false;
  };
  // With raw, f gives the member's deflated bytes, whose inflated size
  // and checksum raw has.
  Inflater(zip_file_t* f, const zip_stat_t* raw)
      : f_(f), raw_(raw), pieces_(kAhead + 2, 1, false, [this](Piece& p, unsigned) { Read(p); }) {
    if (raw_) {
      state_ = std::make_unique<inflate_state>();
      isal_inflate_init(state_.get());
      state_->crc_flag = ISAL_GZIP_NO_HDR;
      in_.resize(kChunk);
    }
    if (!Started()) return;
    while (!pieces_.Full()) pieces_.Push(Piece());
  }
  bool Started() const { return pieces_.Threaded(); }
  Piece Next() {
    Piece p = pieces_.Take();
    taken_ = p.n <= 0;
    return p;
  }
  void GiveBack(std::string buf) {
    if (!taken_ && !pieces_.Full()) pieces_.Push(Piece{std::move(buf)});
  }

 private:
  // Pieces ready for the reader; one more is being read, and the reader
  // has one.
  static constexpr std::size_t kAhead = 4;
  void Read(Piece& p) {
    if (ended_) return;  // a piece past the last one, never taken
    try {
      p.data.resize(kChunk);
    } catch (const std::bad_alloc&) {
      p.n = -1;
      p.noMemory = true;
    }
    if (p.n == 0) p.n = raw_ ? InflateRaw(p.data) : zip_fread(f_, p.data.data(), p.data.size());
    ended_ = p.n <= 0;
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
  bool ended_ = false;             // the worker's: the last piece is read
  bool taken_ = false;             // the reader's: the last piece is taken
  OrderedPipeline<Piece> pieces_;  // last: its worker ends before the member goes
};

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

}  // namespace

[[noreturn]] void Damaged(std::string detail) { throw WorkbookError(kDamaged, std::move(detail)); }

Archive::Archive(zip_t* z) : z_(z) {
  try {
    const zip_int64_t n = zip_get_num_entries(z_, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
      const auto index = static_cast<zip_uint64_t>(i);
      const char* name = zip_get_name(z_, index, 0);
      if (!name) continue;
      exact_[name] = index;
      folded_[UpperAscii(name)] = index;
    }
  } catch (...) {
    zip_discard(z_);
    throw;
  }
}

std::int64_t Archive::Locate(const std::string& name) const {
  if (name.empty()) return -1;
  auto it = exact_.find(name);
  if (it == exact_.end()) {
    it = folded_.find(UpperAscii(name));
    if (it == folded_.end()) return -1;
  }
  return static_cast<std::int64_t>(it->second);
}

Archive::~Archive() { zip_discard(z_); }

std::uint64_t Archive::PartSize(const std::string& name) const {
  const std::int64_t index = Locate(name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (index < 0 || zip_stat_index(z_, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
    return 0;
  return st.size;
}

void Archive::Parse(const std::string& name, XmlHandler& handler, bool fast) {
  zip_int64_t index = Locate(name);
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

void Archive::Scan(const std::string& name, const zip_stat_t& st, std::uint64_t index, zip_file_t* f,
                   XmlHandler& handler) {
  const std::uint64_t size = st.size;
  struct Close {
    zip_file_t* f;
    ~Close() { zip_fclose(f); }
  } close{f};
  handler.partBytes = size;
  ScanSink sink(handler);
  XmlScanner scanner(sink, kMaxDepth);
  std::uint64_t total = 0;
  // One piece as it was inflated: n < 0 when that failed, 0 at the end.
  // A part that cannot be read whole goes to expat as well: the scanner
  // may still hold an unfinished end that expat, reading as it goes,
  // would already have found wrong, and that error is the one to report.
  // So does whatever the fast inflating finds wrong: zlib judges.
  auto take = [&](std::string_view data, zip_int64_t n) {
    if (n < 0) throw NotSimple{};
    total += static_cast<std::uint64_t>(n);
    if (total > size) throw NotSimple{};
    if (!scanner.Feed(data.substr(0, static_cast<std::size_t>(n)), n == 0)) throw NotSimple{};
    return n != 0;
  };
  const zip_uint64_t needed = ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD | ZIP_STAT_CRC;
  const bool rawDeflate =
      (st.valid & needed) == needed && st.comp_method == ZIP_CM_DEFLATE && st.encryption_method == ZIP_EM_NONE;
  zip_file_t* raw = InflateAhead(route_, size, rawDeflate) ? zip_fopen_index(z_, index, ZIP_FL_COMPRESSED) : nullptr;
  if (raw) {
    // A big part is inflated by ISA-L on a second thread while this one
    // scans (see XlsxRoute.h).
    struct CloseRaw {
      zip_file_t* f;
      ~CloseRaw() {
        if (f) zip_fclose(f);
      }
    } closeRaw{raw};
    Inflater inflater(raw, &st);
    if (inflater.Started()) {
      if (route_.trail) ++route_.trail->ahead;
      for (;;) {
        Inflater::Piece piece = inflater.Next();
        if (piece.noMemory) throw std::bad_alloc();
        const bool more = take(piece.data, piece.n);
        inflater.GiveBack(std::move(piece.data));
        if (!more) break;
      }
      budget_ -= std::min(budget_, total);
      if (total != size) Damaged("part " + name + " is shorter than the zip says");
      return;
    }
  }
  std::string buf(static_cast<std::size_t>(std::clamp<std::uint64_t>(size + 1, 4096, kChunk)), '\0');
  for (bool more = true; more;) more = take(buf, zip_fread(f, buf.data(), buf.size()));
  budget_ -= std::min(budget_, total);
  if (total != size) Damaged("part " + name + " is shorter than the zip says");
}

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

}  // namespace phoneloc::xlsx
