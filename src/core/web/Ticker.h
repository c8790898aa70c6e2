#pragma once
// The rotating link in the status bar: the ticker page's format and the
// order in which its entries are shown.
#include <string>
#include <string_view>
#include <vector>

namespace phoneloc {

struct TickerEntry {
  std::string caption;
  std::string address;  // kept as the page has it; check before opening
  bool operator==(const TickerEntry&) const = default;
};

// Splits a body into its "$"-separated entries: characters of code 1 to 32
// separate too and are skipped around entries, an entry starting with a
// double quote runs to its closing quote (two quotes inside stand for one),
// and a "$" as the very last character adds an empty entry. A NUL byte ends
// the text.
std::vector<std::string> SplitTickerText(std::string_view body);

// caption=address, split at the first "=". An entry without "=" has no
// address to go to and no caption, so it shows as an empty label.
TickerEntry ParseTickerEntry(std::string_view entry);

// The whole page, split and parsed; the page may be GBK or UTF-8 and the
// entries come back as UTF-8.
std::vector<TickerEntry> ParseTickerPage(std::string_view body);

class Ticker {
 public:
  Ticker() = default;
  explicit Ticker(std::vector<TickerEntry> entries) : entries_(std::move(entries)) {}

  // One step: the index moves on (to the second entry first, since the
  // label starts out showing something else), wrapping after the last.
  // Returns the entry to show, or nullptr when there are none.
  const TickerEntry* Step();
  int Index() const { return index_; }
  const std::vector<TickerEntry>& Entries() const { return entries_; }

 private:
  std::vector<TickerEntry> entries_;
  int index_ = 0;
};

}  // namespace phoneloc
