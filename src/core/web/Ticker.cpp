#include "core/web/Ticker.h"

#include "core/base/Codec.h"

namespace phoneloc {
namespace {

bool IsGap(char c) {
  auto u = static_cast<unsigned char>(c);
  return u >= 1 && u <= 32;
}

}  // namespace

std::vector<std::string> SplitTickerText(std::string_view body) {
  // The text ends at a NUL byte, as it would for a C string.
  body = body.substr(0, body.find('\0'));
  std::vector<std::string> out;
  std::size_t p = 0;
  const std::size_t n = body.size();
  auto skipGaps = [&] {
    while (p < n && IsGap(body[p])) ++p;
  };
  skipGaps();
  while (p < n) {
    std::string entry;
    if (body[p] == '"') {
      ++p;
      while (p < n) {
        if (body[p] == '"') {
          if (p + 1 < n && body[p + 1] == '"') {
            entry += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        entry += body[p++];
      }
    } else {
      std::size_t start = p;
      while (p < n && !IsGap(body[p]) && body[p] != '$') ++p;
      entry.assign(body.substr(start, p - start));
    }
    out.push_back(std::move(entry));
    skipGaps();
    if (p < n && body[p] == '$') {
      if (p + 1 == n) out.emplace_back();
      ++p;
      skipGaps();
    }
  }
  return out;
}

TickerEntry ParseTickerEntry(std::string_view entry) {
  std::size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return {};
  return {std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1))};
}

std::vector<TickerEntry> ParseTickerPage(std::string_view body) {
  std::vector<TickerEntry> entries;
  // The characters that split the page ("$", '"', "=", blanks) never occur
  // inside a GBK or UTF-8 sequence, so decoding the whole page first changes
  // no boundary.
  for (const std::string& e : SplitTickerText(DecodeText(body))) entries.push_back(ParseTickerEntry(e));
  return entries;
}

const TickerEntry* Ticker::Step() {
  const int n = static_cast<int>(entries_.size());
  index_ = index_ < n - 1 ? index_ + 1 : 0;
  return n == 0 ? nullptr : &entries_[static_cast<std::size_t>(index_)];
}

}  // namespace phoneloc
