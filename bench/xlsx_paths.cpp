// The .xlsx reader's paths against each other: every workbook given is read
// along each route of XlsxRoute.h in turn, RUNS rounds alternating, and the
// medians of the wall-clock and processor times are printed. A route that
// reads a workbook differently from the reader's own stops the benchmark.
// bench/xlsx_paths.sh makes the workbooks and runs this.
//
//   bench_xlsx_paths [--runs N] [--only NAME] FILE.xlsx...
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/workbook/SheetData.h"
#include "core/workbook/XlsxReader.h"
#include "core/workbook/XlsxRoute.h"

namespace {

using phoneloc::SheetData;
using phoneloc::xlsx::Route;

struct Way {
  const char* name;
  Route route;
};

std::vector<Way> Ways() {
  std::vector<Way> ways;
  ways.push_back({"reader's own", Route{}});
  Route r;
  r.scanner = false;
  ways.push_back({"expat", r});
  r = Route{};
  r.ahead = false;
  ways.push_back({"inflate here", r});
  r = Route{};
  r.sharedAside = false;
  ways.push_back({"strings first", r});
  r.ahead = false;
  ways.push_back({"one thread", r});
  return ways;
}

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Cells and widths in one number, to tell two readings apart.
std::size_t Digest(const SheetData& s) {
  std::size_t h = s.RowCount() * 31 + s.ColumnCount();
  for (std::size_t r = 1; r <= s.RowCount(); ++r)
    for (std::size_t c = 1; c <= s.ColumnCount(); ++c) h = h * 1000003u ^ std::hash<std::string_view>{}(s.Cell(r, c));
  for (std::size_t c = 1; c <= s.ColumnCount() + 1; ++c) h = h * 31 + static_cast<std::size_t>(s.ColumnWidthPoints(c));
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::string only;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--only" && i + 1 < argc) only = argv[++i];
    else files.emplace_back(a);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: bench_xlsx_paths [--runs N] [--only NAME] FILE.xlsx...\n");
    return 2;
  }
  std::vector<Way> ways = Ways();
  if (!only.empty())
    ways.erase(std::remove_if(ways.begin(), ways.end(), [&](const Way& w) { return w.name != only; }), ways.end());
  if (ways.empty()) {
    std::fprintf(stderr, "no route named %s\n", only.c_str());
    return 2;
  }
  for (const auto& file : files) {
    std::vector<std::vector<double>> wall(ways.size()), cpu(ways.size());
    std::size_t expected = 0;
    std::size_t rows = 0;
    for (int run = 0; run < runs; ++run) {
      for (std::size_t w = 0; w < ways.size(); ++w) {
        const double w0 = Seconds(CLOCK_MONOTONIC), c0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        const SheetData s = phoneloc::ReadXlsxAlong(file, ways[w].route);
        wall[w].push_back(Seconds(CLOCK_MONOTONIC) - w0);
        cpu[w].push_back(Seconds(CLOCK_PROCESS_CPUTIME_ID) - c0);
        const std::size_t d = Digest(s);
        if (run == 0 && w == 0) {
          expected = d;
          rows = s.RowCount();
        } else if (d != expected) {
          std::fprintf(stderr, "%s: %s reads it differently\n", file.c_str(), ways[w].name);
          return 1;
        }
      }
    }
    std::printf("%s (%zu rows), medians of %d alternating runs:\n", file.filename().c_str(), rows, runs);
    for (std::size_t w = 0; w < ways.size(); ++w)
      std::printf("  %-14s %8.4f s   processor %8.4f s\n", ways[w].name, Median(wall[w]), Median(cpu[w]));
  }
  return 0;
}
