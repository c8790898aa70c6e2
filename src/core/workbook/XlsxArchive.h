#pragma once
// The zip archive of an .xlsx workbook, its XML parts streamed to a handler:
// through expat, or through the worksheet scanner, which gives up (NotSimple)
// on whatever only expat can judge. Which way a part takes is decided in
// XlsxRoute.h. Internal to the workbook readers.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/workbook/SheetData.h"
#include "core/workbook/XlsxRoute.h"
#include "core/workbook/XmlScanner.h"

// libzip's handles, declared ahead so that its header stays in the .cpp file.
struct zip;
struct zip_file;
struct zip_stat;

namespace phoneloc::xlsx {

// A workbook that is not what it should be; detail is for the error log.
[[noreturn]] void Damaged(std::string detail);

// Bounds no file can pass. The total is far above the million rows the
// program is made for (about 150 MiB of XML) and far below what a few
// megabytes of deflated zeros could otherwise make us inflate.
inline constexpr std::uint64_t kMaxInflated = 2ull << 30;

// The scanner met what only expat can judge: the whole workbook is read
// again with expat.
struct NotSimple {};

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

class Archive {
 public:
  explicit Archive(struct zip* z);
  ~Archive();
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;

  bool Has(const std::string& name) const { return Locate(name) >= 0; }

  void StartOver() { budget_ = kMaxInflated; }

  // The ways the scanner's parts may be inflated (XlsxRoute.h).
  void SetRoute(const Route& route) { route_ = route; }

  // The inflated size the zip gives for a part; 0 when it is missing.
  std::uint64_t PartSize(const std::string& name) const;
  // What another archive of the same file reads counts here too.
  std::uint64_t Budget() const { return budget_; }
  void SetBudget(std::uint64_t left) { budget_ = left; }

  // Streams the part through expat, or with fast through the scanner
  // (NotSimple when it cannot); a missing part is an error.
  void Parse(const std::string& name, XmlHandler& handler, bool fast = false);

 private:
  // The member a part name stands for, -1 for none. A zip may hold two
  // members of one name; the last one is the part, as the spreadsheet
  // programs and Python's zipfile read it. A name in another letter case
  // is taken when there is none in the same.
  std::int64_t Locate(const std::string& name) const;
  void Scan(const std::string& name, const struct zip_stat& st, std::uint64_t index, struct zip_file* f,
            XmlHandler& handler);

  struct zip* z_;
  std::unordered_map<std::string, std::uint64_t> exact_, folded_;
  std::uint64_t budget_ = kMaxInflated;
  Route route_;
};

// The archive of a workbook in memory.
std::unique_ptr<Archive> OpenBytes(std::string_view bytes);
// The archive of the file behind fd, which it then owns (closed also when
// the opening fails).
std::unique_ptr<Archive> OpenFd(int fd);

}  // namespace phoneloc::xlsx
