// phoneloc's .xlsx writer alone, for compare.sh: reads a result table as the
// batch command prints it (a caption line, then one TAB-separated line per
// row) and writes it with the core's ExportTo, exactly as the export of the
// grid does. openpyxl_write.py does the same with openpyxl.
//
// Usage: bench_xlsx_write TABLE.tsv OUT.xlsx
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/export/Export.h"

namespace {

// The whole file in memory; every cell is known by where it starts, and
// ends one byte (the TAB or line break) before the next cell starts.
class TsvSource : public phoneloc::ExportSource {
 public:
  explicit TsvSource(std::string text) : text_(std::move(text)) {
    if (text_.empty() || text_.back() != '\n') text_ += '\n';
    std::size_t cols = 1;
    for (std::size_t i = 0; i < text_.size() && text_[i] != '\n'; ++i) cols += text_[i] == '\t';
    cols_ = cols;
    std::size_t col = 0;
    starts_.push_back(0);
    for (std::size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      if (c == '\t' && col + 1 < cols_) {
        ++col;
        starts_.push_back(static_cast<std::uint64_t>(i + 1));
      } else if (c == '\n') {
        for (; col + 1 < cols_; ++col) starts_.push_back(static_cast<std::uint64_t>(i));  // short line
        col = 0;
        starts_.push_back(static_cast<std::uint64_t>(i + 1));
      }
    }
  }
  std::size_t ColumnCount() const override { return cols_; }
  std::string_view Caption(std::size_t col) const override { return At(0, col); }
  std::size_t RowCount() const override { return (starts_.size() - 1) / cols_ - 1; }
  std::string_view Cell(std::size_t row, std::size_t col) const override { return At(row + 1, col); }

 private:
  std::string_view At(std::size_t line, std::size_t col) const {
    const std::size_t k = line * cols_ + col;
    std::size_t b = starts_[k], e = starts_[k + 1] - 1;
    if (e > b && text_[e - 1] == '\r') --e;
    return std::string_view(text_).substr(b, e - b);
  }
  std::string text_;
  std::size_t cols_ = 1;
  std::vector<std::uint64_t> starts_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bench_xlsx_write TABLE.tsv OUT.xlsx\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "bench_xlsx_write: cannot read " << argv[1] << '\n';
    return 2;
  }
  in.seekg(0, std::ios::end);
  std::string text(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  try {
    const TsvSource source(std::move(text));
    phoneloc::ExportTo(source, argv[2], phoneloc::ExportFormat::Xlsx);
  } catch (const std::exception& e) {
    std::cerr << "bench_xlsx_write: " << e.what() << '\n';
    return 2;
  }
  return 0;
}
