/*
 * Reads CSV location tables and writes them. CsvReader pulls pieces from a callback into the
 * buffer t_ and parses one record at a time. When a record would run past the buffered text before
 * the last piece, Next rewinds to the record's start, appends another piece and parses again.
 * ScanLocationCsv takes the first non-blank record as the header, maps the known column names to
 * their indexes, and keeps the first row for each prefix. ParseLocationCsv hands the whole decoded
 * text over as one piece; FormatLocationCsv writes the form the scan reads.
 */
#include "core/locdata/LocationCsv.h"

#include <array>
#include <vector>

#include "core/base/Codec.h"
#include "core/base/Text.h"

namespace phoneloc {
namespace import {
namespace {

// Reads records from text that comes in pieces of whole lines; a quoted
// field may still span pieces.
class CsvReader {
 public:
  CsvReader(std::function<bool(std::string&)> nextPiece, std::string_view source)
      : nextPiece_(std::move(nextPiece)), source_(source) {}

  // The next record and the line it starts on; false at the end.
  bool Next(std::vector<std::string>& fields, std::size_t& startLine) {
    for (;;) {
      // The end comes only when the buffer is used up and no further piece arrives.
      if (i_ >= t_.size() && !More()) return false;
      const std::size_t from = i_, fromLine = line_;
      if (Parse(fields, startLine)) return true;
      // The record may go on in the next piece: read it again with that,
      // or as the end of the text when there is none.
      i_ = from;
      line_ = fromLine;
      More();
    }
  }

 private:
  // Appends the next piece to what is left of the text; false at the end.
  bool More() {
    if (done_) return false;
    // i_ was rewound to the start of the unfinished record, so this drops only fully read records,
    // and offsets restart at 0.
    t_.erase(0, i_);
    i_ = 0;
    std::string piece;
    // Empty pieces are skipped; done_ is set once the callback returns false.
    while (!(done_ = !nextPiece_(piece)) && piece.empty()) {
    }
    if (done_) return false;
    t_ += piece;
    return true;
  }

  // False when the text ends inside a quoted field before the last piece.
  bool Parse(std::vector<std::string>& fields, std::size_t& startLine) {
    fields.clear();
    startLine = line_;
    for (;;) {
      std::string field;
      if (i_ < t_.size() && t_[i_] == '"') {
        quoteLine_ = line_;
        ++i_;
        for (;;) {
          if (i_ >= t_.size()) {
            // Before the last piece, running out inside quotes only means the field goes on in the
            // next piece.
            if (!done_) return false;
            Fail(source_, Line(quoteLine_), "a quoted field is not closed", "引号括起的内容没有结束引号");
          }
          char c = t_[i_];
          if (c == '"') {
            // A quote at the very end of the buffer may be the first half of a doubled quote, so
            // the next piece must be seen first.
            if (i_ + 1 >= t_.size() && !done_) return false;
            if (i_ + 1 < t_.size() && t_[i_ + 1] == '"') {
              field += '"';
              i_ += 2;
              continue;
            }
            ++i_;
            break;
          }
          // A CR at the buffer's end may be followed by an LF in the next piece; counting it now
          // would count that CR LF as two lines.
          if (c == '\r' && i_ + 1 >= t_.size() && !done_) return false;
          // Inside quotes, CR LF advances the line count once, while a lone CR or LF advances it
          // once each.
          if (c == '\n' || (c == '\r' && (i_ + 1 >= t_.size() || t_[i_ + 1] != '\n'))) ++line_;
          field += c;
          ++i_;
        }
        // After a closing quote only a comma, a line end or the end of the text may follow; "a"b
        // fails here.
        if (i_ < t_.size() && t_[i_] != ',' && t_[i_] != '\r' && t_[i_] != '\n')
          Fail(source_, Line(line_), "text follows a closing quote; a quote inside a quoted field must be doubled",
               "结束引号后还有文字（引号括起的内容中的引号须写两遍）");
      } else {
        // An unquoted field runs up to the next comma or line end, and any quotes inside it are
        // kept as they are.
        std::size_t e = i_;
        while (e < t_.size() && t_[e] != ',' && t_[e] != '\r' && t_[e] != '\n') ++e;
        field.assign(std::string_view(t_).substr(i_, e - i_));
        i_ = e;
      }
      fields.push_back(std::move(field));
      if (i_ >= t_.size()) return true;
      char c = t_[i_++];
      if (c == ',') continue;
      // CR LF is consumed as one line end; a lone CR or LF also ends the record.
      if (c == '\r' && i_ < t_.size() && t_[i_] == '\n') ++i_;
      ++line_;
      return true;
    }
  }

  std::function<bool(std::string&)> nextPiece_;
  std::string_view source_;
  std::string t_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t quoteLine_ = 1;
  bool done_ = false;
};

// A record whose fields are all empty after TrimCtl, such as ",,,", counts as blank.
bool BlankRecord(const std::vector<std::string>& fields) {
  for (const auto& f : fields)
    if (!TrimCtl(f).empty()) return false;
  return true;
}

}  // namespace

void ScanLocationCsv(const std::function<bool(std::string&)>& nextPiece, std::string_view source, Scan scan) {
  CsvReader reader(nextPiece, source);
  std::vector<std::string> fields;
  std::size_t line = 0;

  bool header = false;
  // Blank records before the header are skipped, so the reported line is the header's own.
  while (reader.Next(fields, line)) {
    if (!BlankRecord(fields)) {
      header = true;
      break;
    }
  }
  if (!header)
    Fail(source, Line(1), "no header row; the first row must name the columns, NUM among them",
         "没有标题行，第一行须写出各列的名称，其中要有 NUM");

  static constexpr std::array<std::string_view, 7> kColumns = {"NUM",      "PROVINCE", "CITY",      "AREACODE",
                                                               "POSTCODE", "RUNCOMP",  "UPDATEDATE"};
  constexpr std::size_t kDateColumn = 6;
  std::array<int, 7> col;
  col.fill(-1);
  // For each known name, the first matching header cell wins (letter case ignored); later cells
  // with the same name are not used.
  for (std::size_t c = 0; c < kColumns.size(); ++c)
    for (std::size_t h = 0; h < fields.size(); ++h)
      if (SameName(fields[h], kColumns[c])) {
        col[c] = static_cast<int>(h);
        break;
      }
  if (col[0] < 0) Fail(source, Line(line), "the header row has no NUM column", "标题行中没有 NUM 列");

  ParsedSource& out = scan.facts;
  // The mere presence of an UPDATEDATE column sets carriesDate, even when every value in it is
  // empty.
  out.carriesDate = col[kDateColumn] >= 0;
  PrefixSet seen;
  auto get = [&](std::size_t c) -> std::string_view {
    int k = col[c];
    // A record shorter than the header reads its missing columns as empty.
    if (k < 0 || static_cast<std::size_t>(k) >= fields.size()) return {};
    return fields[static_cast<std::size_t>(k)];
  };
  while (reader.Next(fields, line)) {
    if (BlankRecord(fields)) continue;
    std::string_view num = TrimCtl(get(0));
    std::uint32_t key;
    if (!SevenDigits(num, key))
      Fail(source, Line(line), "NUM \"" + Excerpt(num) + "\" is not a seven-digit prefix",
           "NUM 列的“" + Excerpt(num) + "”不是七位号段");
    if (out.carriesDate) {
      const std::string_view date = TrimCtl(get(kDateColumn));
      // Dates are compared as text, so "2022-10" beats "2022-09". Rows later dropped as duplicates
      // still count toward the date, since this runs first.
      if (date > out.date) out.date = date;
    }
    // Only the first row of a prefix is kept; later ones just count as duplicates.
    if (!seen.Insert(key)) {
      ++out.duplicates;
      continue;
    }
    scan.rows.push_back({key, scan.places.Intern({get(1), get(2), get(3), get(4), get(5)})});
  }
}

}  // namespace import

using namespace import;

ParsedSource ParseLocationCsv(std::string_view bytes, std::string_view source) {
  ParsedSource out;
  PlaceTable places;
  std::vector<PrefixRow> rows;
  std::string text = DecodeText(bytes);
  ScanLocationCsv(
      [&](std::string& piece) {
        // The decoded text is handed over whole in the first call, and every later call returns
        // false. If the decoded text is empty, no record is read and the scan fails for want of a
        // header.
        if (text.empty()) return false;
        piece.swap(text);
        text.clear();
        return true;
      },
      source, {out, places, rows});
  ExpandRows(out, places, rows);
  return out;
}

std::string FormatLocationCsv(const std::vector<LocationRow>& rows, std::string_view date) {
  // The UTF-8 BOM bytes come first, then the header row.
  std::string out = "\xEF\xBB\xBFNUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP,UPDATEDATE\r\n";
  std::string dateField;
  // The date field is quoted once and the same text is appended to every row.
  AppendCsvField(dateField, date);
  out.reserve(out.size() + rows.size() * (64 + dateField.size()));
  for (const auto& r : rows) {
    AppendCsvField(out, r.num);
    for (const std::string* f : {&r.province, &r.city, &r.areaCode, &r.postCode, &r.runComp}) {
      out += ',';
      AppendCsvField(out, *f);
    }
    out += ',';
    out += dateField;
    out += "\r\n";
  }
  return out;
}

}  // namespace phoneloc
