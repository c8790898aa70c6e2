#include "core/base/Codec.h"
#include "core/base/InputFile.h"
#include "core/base/Os.h"
#include "core/workbook/CellText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "core/workbook/SheetData.h"

namespace phoneloc::cells {

namespace {

std::size_t Put(char* out, std::string_view s) {
  std::memcpy(out, s.data(), s.size());
  return s.size();
}

char* PutTwo(char* p, int v) {
  *p++ = static_cast<char>('0' + v / 10);
  *p++ = static_cast<char>('0' + v % 10);
  return p;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

}  // namespace

std::size_t FormatNumber(double v, char* out) {
  if (!std::isfinite(v)) return Put(out, "#NUM!");
  if (v == 0) return Put(out, "0");
  if (std::fabs(v) < 1e15 && v == std::trunc(v))
    return static_cast<std::size_t>(std::to_chars(out, out + kNumberTextMax, static_cast<long long>(v)).ptr - out);

  char* p = out;
  if (v < 0) {
    *p++ = '-';
    v = -v;
  }
  // 15 significant digits, as the spreadsheet keeps them: d.dddddddddddddde±x
  char sci[40];
  char* end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific, 14).ptr;
  char digits[16];
  int nd = 0;
  const char* q = sci;
  for (; q < end && *q != 'e'; ++q)
    if (*q >= '0' && *q <= '9' && nd < 15) digits[nd++] = *q;
  int exp = 0;
  std::from_chars(q + 1 + (q + 1 < end && q[1] == '+'), end, exp);
  while (nd > 1 && digits[nd - 1] == '0') --nd;

  // General in a column wide enough for all 15 digits: plain decimals as
  // long as the digits need no padding zeros (below 1e15) and the text is
  // no longer than the scientific form at its longest (20 characters, as in
  // 1.23456789012346E-05); far below 1 always scientific, as Excel does.
  constexpr int kWidth = 20;
  bool scientific = exp >= 15 || exp < -9 || (exp < 0 && 1 - exp + nd > kWidth);
  if (scientific) {
    *p++ = digits[0];
    if (nd > 1) {
      *p++ = '.';
      p = std::copy(digits + 1, digits + nd, p);
    }
    *p++ = 'E';
    *p++ = exp < 0 ? '-' : '+';
    int e = exp < 0 ? -exp : exp;
    if (e < 10) *p++ = '0';
    p = std::to_chars(p, p + 4, e).ptr;
  } else if (exp >= 0) {
    if (exp + 1 >= nd) {
      p = std::copy(digits, digits + nd, p);
      p = std::fill_n(p, exp + 1 - nd, '0');
    } else {
      p = std::copy(digits, digits + exp + 1, p);
      *p++ = '.';
      p = std::copy(digits + exp + 1, digits + nd, p);
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    p = std::fill_n(p, -exp - 1, '0');
    p = std::copy(digits, digits + nd, p);
  }
  return static_cast<std::size_t>(p - out);
}

std::size_t FormatSerialDate(double serial, bool date1904, char* out) {
  constexpr double kLastSerial = 2958466.0;  // 10000-01-01 in the 1900 system
  if (!(serial >= 0) || serial >= kLastSerial) return 0;
  long long total = std::llround(serial * 86400.0);
  long long days = total / 86400;
  int secs = static_cast<int>(total % 86400);
  char* p = out;
  if (days == 0 && !date1904) {
    // A time alone; the 1900 system has no day 0.
  } else {
    int y, m, d;
    if (date1904) {
      CivilFromDays(days - 24107, y, m, d);
    } else if (days < 60) {
      CivilFromDays(days - 25568, y, m, d);
    } else if (days == 60) {
      // The day Excel invented (Lotus 1-2-3 took 1900 for a leap year);
      // shown as Excel shows it.
      y = 1900, m = 2, d = 29;
    } else {
      CivilFromDays(days - 25569, y, m, d);
    }
    if (y > 9999) return 0;
    p = PutTwo(p, y / 100);
    p = PutTwo(p, y % 100);
    *p++ = '-';
    p = PutTwo(p, m);
    *p++ = '-';
    p = PutTwo(p, d);
    if (secs == 0) return static_cast<std::size_t>(p - out);
    *p++ = ' ';
  }
  p = PutTwo(p, secs / 3600);
  *p++ = ':';
  p = PutTwo(p, secs / 60 % 60);
  *p++ = ':';
  p = PutTwo(p, secs % 60);
  return static_cast<std::size_t>(p - out);
}

bool IsBuiltInDateFormat(int id) {
  // 14-22 and 45-47 everywhere; 27-36 and 50-58 are the dates and times of
  // the Chinese (and other East Asian) versions of Excel.
  return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

bool IsDateFormatCode(std::string_view code) {
  for (std::size_t i = 0; i < code.size(); ++i) {
    char c = code[i];
    switch (c) {
      case '"': {
        std::size_t close = code.find('"', i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
        break;
      }
      case '[': {
        std::size_t close = code.find(']', i + 1);
        if (close == std::string_view::npos) return false;
        i = close;
        break;
      }
      case '\\':
      case '_':
      case '*':
        ++i;  // the next character is shown, spaced or repeated, not a code
        break;
      case 'y': case 'Y': case 'm': case 'M': case 'd': case 'D':
      case 'h': case 'H': case 's': case 'S':
        return true;
      default:
        break;
    }
  }
  return false;
}

double ColumnWidthPoints(double widthChars) {
  if (!(widthChars > 0)) return 0;
  constexpr double kMdw = 7;
  if (widthChars > 255) widthChars = 255;
  double px = std::trunc((256 * widthChars + std::trunc(128 / kMdw)) / 256 * kMdw);
  return px * 0.75;
}

double BaseColumnWidthPoints(double digits) {
  if (!(digits >= 0)) digits = 8;
  if (digits > 255) digits = 255;
  double px = std::trunc(digits) * 7 + 5;
  px = std::ceil(px / 8) * 8;
  return px * 0.75;
}

void CapUtf8(std::string& text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return;
  std::size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  text.resize(n);
}

int OpenWorkbookFile(const std::filesystem::path& path) {
  try {
    InputFile file(path);
    return file.Release();
  } catch (const InputFileError& e) {
    throw WorkbookError(e.Reason(), e.Detail());
  }
}

std::string ReadAll(int fd, std::uint64_t maxBytes) {
  os::FileInfo info;
  if (!os::StatFd(fd, info)) info.size = 0;
  if (info.size > maxBytes) throw WorkbookError("文件太大，无法读取", "file size " + std::to_string(info.size));
  std::string data;
  data.resize(static_cast<std::size_t>(info.size));
  std::size_t have = 0;
  for (;;) {
    if (have == data.size()) {
      // The file may have grown since fstat; read on until its end.
      if (data.size() >= maxBytes + 1) throw WorkbookError("文件太大，无法读取", "file grew past the limit");
      data.resize(std::min<std::uint64_t>(maxBytes + 1, data.size() + 65536));
    }
    const std::int64_t n = os::Read(fd, data.data() + have, data.size() - have);
    if (n < 0) throw WorkbookError("读取文件时出错", std::strerror(errno));
    if (n == 0) break;
    have += static_cast<std::size_t>(n);
  }
  if (have > maxBytes) throw WorkbookError("文件太大，无法读取", "file grew past the limit");
  data.resize(have);
  return data;
}

}  // namespace phoneloc::cells
