#include "support/ReadExport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

#include "TestPaths.h"

namespace phoneloc::test {

namespace {

// The script writes TAB, line breaks and backslash as \t, \n, \r and \\.
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out.push_back(s[i]);
      continue;
    }
    switch (s[++i]) {
      case 't': out.push_back('\t'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      default: out.push_back(s[i]);
    }
  }
  return out;
}

}  // namespace

// Its output: "#sheet<TAB>name" lines, then TAB-separated rows.
std::vector<ExportSheet> ReadExportWithPython(std::string_view reader, const std::filesystem::path& file) {
  const std::string script = PHONELOC_FIXTURES_DIR "/../core/export/read_export.py";
  const std::string cmd = "/usr/bin/python3 '" + script + "' " + std::string(reader) + " '" + file.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + cmd);
  std::string out;
  char buf[1 << 16];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = ::pclose(p);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("the reader refused " + file.string());
  std::vector<ExportSheet> sheets;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string_view line = std::string_view(out).substr(start, end - start);
    start = end + 1;
    if (line.starts_with("#sheet\t")) {
      sheets.push_back({Unescape(line.substr(7)), {}});
      continue;
    }
    if (sheets.empty()) throw std::runtime_error("reader output without a sheet");
    ExportRow row;
    for (std::size_t b = 0;;) {
      const std::size_t t = line.find('\t', b);
      row.push_back(Unescape(line.substr(b, t == std::string_view::npos ? std::string_view::npos : t - b)));
      if (t == std::string_view::npos) break;
      b = t + 1;
    }
    sheets.back().rows.push_back(std::move(row));
  }
  return sheets;
}

void PrintTo(const ExportSheet& s, std::ostream* os) {
  *os << "sheet \"" << s.name << "\" with " << s.rows.size() << " rows";
  for (std::size_t r = 0; r < s.rows.size() && r < 8; ++r) {
    *os << "\n  ";
    for (const auto& c : s.rows[r]) *os << "[" << testing::PrintToString(c) << "]";
  }
}

}  // namespace phoneloc::test
