#pragma once
// The one place that decides which way the .xlsx reader takes through a
// workbook. Internal to the workbook readers; the tests and
// bench/xlsx_paths narrow a Route to force one way and compare it with the
// others.
//
//   path                   serves                            why it stays
//   ---------------------  --------------------------------  ------------------------------------
//   scanner                every part, first                 3.5 to 4 times faster than expat on
//                                                            the markup spreadsheet programs write
//   expat, whole workbook  a workbook the scanner gives up   expat judges what the scanner does
//                          on (NotSimple: a DTD, a comment,  not know, and its errors are the ones
//                          CDATA, damage, a part that        reported; reading again from the
//                          cannot be read whole)             start keeps one handler per part
//   inflate here (zlib)    parts up to kInflateAheadFrom;    a thread costs more than it saves on
//                          big parts that are not plainly    small parts; stored members need no
//                          deflated (stored); every part     inflating, and reading them ahead
//                          expat reads                       gained 4 %, not worth a second way
//   inflate ahead (ISA-L)  deflated parts over               1,000,000 rows: 0.61 s against 0.83 s
//                          kInflateAheadFrom                 for zlib on this thread, and 0.3 s
//                                                            less processor time than zlib on a
//                                                            second thread
//   shared strings beside  shared strings of                 1,000,000 rows: 0.61 s against 0.69 s
//   the sheet              kSharedAsideFrom and more, when   read one after the other; 58,333
//                          the scanner reads                 rows: 31 against 36 ms
//
// Figures: bench/xlsx_paths.sh on a quiet 2-processor machine (see
// docs/PERFORMANCE.md). A path that stops paying goes, with its row here.
#include <atomic>
#include <cstdint>

namespace phoneloc::xlsx {

// What a reading did, for the tests that force a path. The shared strings'
// thread counts here too.
struct Trail {
  std::atomic<int> expatAgain{0};  // readings the scanner gave up, read again by expat
  std::atomic<int> ahead{0};       // parts inflated ahead on a second thread
  std::atomic<int> aside{0};       // tables of shared strings read beside the sheet
};

// What a reading may use. The reader allows everything; a narrower route
// forces a path.
struct Route {
  // The scanner first (expat only for a workbook it gives up on), or expat
  // for every part.
  bool scanner = true;
  // Big deflated parts inflated by ISA-L on a second thread, a few pieces
  // ahead of the scan.
  bool ahead = true;
  // A big table of shared strings read on a second thread, from a second
  // archive of the same file, while this one reads the sheet.
  bool sharedAside = true;
  // Counts the paths taken, when set.
  Trail* trail = nullptr;
};

// Parts up to this size are inflated on the reading thread.
inline constexpr std::uint64_t kInflateAheadFrom = 1u << 20;

// rawDeflate: the member is plainly deflated and unencrypted and the zip
// gives its checksum, so that ISA-L can inflate and check it itself.
constexpr bool InflateAhead(const Route& route, std::uint64_t size, bool rawDeflate) {
  return route.scanner && route.ahead && rawDeflate && size > kInflateAheadFrom;
}

// Shared strings from this size on are read beside the sheet.
inline constexpr std::uint64_t kSharedAsideFrom = 1u << 20;

// canReopen: the workbook's file or bytes can be opened a second time.
constexpr bool ReadSharedAside(const Route& route, std::uint64_t sharedSize, bool canReopen) {
  return route.scanner && route.sharedAside && canReopen && sharedSize >= kSharedAsideFrom;
}

}  // namespace phoneloc::xlsx
