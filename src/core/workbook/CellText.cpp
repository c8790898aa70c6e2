#include "core/base/Codec.h"
#include "core/base/InputFile.h"
#include "core/base/Os.h"
#include "core/workbook/CellText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <iterator>
#include <system_error>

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

namespace {

char* PutDate(char* p, int y, int m, int d) {
  p = PutTwo(p, y / 100);
  p = PutTwo(p, y % 100);
  *p++ = '-';
  p = PutTwo(p, m);
  *p++ = '-';
  return PutTwo(p, d);
}

char* PutTime(char* p, int secs) {
  p = PutTwo(p, secs / 3600);
  *p++ = ':';
  p = PutTwo(p, secs / 60 % 60);
  *p++ = ':';
  return PutTwo(p, secs % 60);
}

// A serial in whole seconds, as FormatSerialDate shows it.
std::size_t FormatSerialSeconds(long long total, bool date1904, char* out) {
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
    p = PutDate(p, y, m, d);
    if (secs == 0) return static_cast<std::size_t>(p - out);
    *p++ = ' ';
  }
  return static_cast<std::size_t>(PutTime(p, secs) - out);
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const long long yoe = y - era * 400;
  const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Reads what the ISO 8601 texts of date cells are made of, moving along
// the text; every step fails on anything else.
class IsoText {
 public:
  explicit IsoText(std::string_view s) : s_(s) {}
  bool AtEnd() const { return i_ == s_.size(); }
  bool Take(char c) {
    if (i_ >= s_.size() || s_[i_] != c) return false;
    ++i_;
    return true;
  }
  // Exactly n digits.
  bool Digits(std::size_t n, int& v) {
    if (s_.size() - i_ < n) return false;
    v = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const char c = s_[i_ + k];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    i_ += n;
    return true;
  }
  // A number of digits with an optional fraction ("59.9999", "0.000").
  bool Number(double& v) {
    const std::size_t start = i_;
    while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
    if (i_ == start) return false;
    if (i_ < s_.size() && s_[i_] == '.') {
      const std::size_t point = ++i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      if (i_ == point) return false;
    }
    const auto [end, ec] = std::from_chars(s_.data() + start, s_.data() + i_, v);
    return ec == std::errc() && end == s_.data() + i_;
  }
  // hh:mm[:ss[.f]], in seconds; 24:00:00 is the end of the day.
  bool Time(double& secs) {
    int h, m;
    double sec = 0;
    if (!Digits(2, h) || !Take(':') || !Digits(2, m) || h > 24 || m > 59) return false;
    if (Take(':')) {
      const std::size_t start = i_;
      if (!Number(sec) || i_ - start < 2 || s_[start + 1] == '.' || !(sec < 61)) return false;
    }
    secs = h * 3600.0 + m * 60.0 + sec;
    return secs <= 86400;
  }
  // Z, +hh:mm, -hhmm or +hh after a time: the moment is taken as written,
  // as spreadsheets keep no zone.
  bool Zone() {
    if (Take('Z')) return true;
    if (!Take('+') && !Take('-')) return true;
    int h, m = 0;
    if (!Digits(2, h)) return false;
    if (Take(':') ? !Digits(2, m) : (!AtEnd() && !Digits(2, m))) return false;
    return h <= 14 && m <= 59;
  }
  // PnW, PnDTnHnMnS and the like; years and months have no length in days.
  bool Duration(double& secs) {
    if (!Take('P')) return false;
    static constexpr struct {
      char unit;
      double seconds;
      bool afterT;
    } kParts[] = {{'W', 604800, false}, {'D', 86400, false}, {'H', 3600, true}, {'M', 60, true}, {'S', 1, true}};
    secs = 0;
    bool any = false, timePart = false, partAfterT = false;
    std::size_t next = 0;
    while (!AtEnd()) {
      if (!timePart && Take('T')) {
        timePart = true;
        continue;
      }
      double v;
      if (!Number(v) || i_ >= s_.size()) return false;
      const char unit = s_[i_++];
      while (next < std::size(kParts) && (kParts[next].unit != unit || kParts[next].afterT != timePart)) ++next;
      if (next == std::size(kParts)) return false;
      secs += v * kParts[next++].seconds;
      any = true;
      partAfterT |= timePart;
    }
    return any && (!timePart || partAfterT);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
};

}  // namespace

std::size_t FormatSerialDate(double serial, bool date1904, char* out) {
  constexpr double kLastSerial = 2958466.0;  // 10000-01-01 in the 1900 system
  if (!(serial >= 0) || serial >= kLastSerial) return 0;
  return FormatSerialSeconds(std::llround(serial * 86400.0), date1904, out);
}

std::size_t FormatIsoDate(std::string_view iso, char* out) {
  while (!iso.empty() && (iso.front() == ' ' || iso.front() == '\t' || iso.front() == '\r' || iso.front() == '\n'))
    iso.remove_prefix(1);
  while (!iso.empty() && (iso.back() == ' ' || iso.back() == '\t' || iso.back() == '\r' || iso.back() == '\n'))
    iso.remove_suffix(1);
  if (iso.empty()) return 0;
  IsoText t(iso);
  double secs = 0;
  int y, m, d;
  if (iso.size() >= 10 && iso[4] == '-' && t.Digits(4, y) && t.Take('-') && t.Digits(2, m) && t.Take('-') &&
      t.Digits(2, d)) {
    static constexpr int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    if (m < 1 || m > 12 || d < 1 || d > kMonthDays[m - 1] || (m == 2 && d == 29 && !leap)) return 0;
    if (t.Take('T') && (!t.Time(secs) || !t.Zone())) return 0;
    if (!t.AtEnd()) return 0;
    // A real date: shown from its own calendar, where a serial's would put
    // Excel's invented 1900-02-29 in the way.
    const long long total = DaysFromCivil(y, m, d) * 86400 + std::llround(secs);
    const long long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    const int rest = static_cast<int>(total - days * 86400);
    CivilFromDays(days, y, m, d);
    if (y > 9999) return 0;
    char* p = PutDate(out, y, m, d);
    if (rest != 0) {
      *p++ = ' ';
      p = PutTime(p, rest);
    }
    return static_cast<std::size_t>(p - out);
  }
  // A time of day alone, or a duration: shown as the serial of that part
  // of a day (or of days) is.
  IsoText part(iso);
  bool ok;
  if (iso.front() == 'P') {
    ok = part.Duration(secs);
  } else {
    part.Take('T');
    ok = part.Time(secs) && part.Zone();
  }
  if (!ok || !part.AtEnd() || !(secs < 2958466.0 * 86400)) return 0;
  return FormatSerialSeconds(std::llround(secs), false, out);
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
  try {
    return ReadToEnd(fd, {}, info.size, maxBytes);
  } catch (const InputFileError& e) {
    if (e.Kind() == InputFailure::TooBig) throw WorkbookError("文件太大，无法读取", "file grew past the limit");
    if (e.Kind() == InputFailure::NoMemory) throw std::bad_alloc();
    throw WorkbookError("读取文件时出错", std::strerror(e.Errno()));
  }
}

std::string ReadWorkbookBytes(const std::filesystem::path& path, std::uint64_t maxBytes) {
  const int fd = OpenWorkbookFile(path);
  std::string bytes;
  try {
    bytes = ReadAll(fd, maxBytes);
  } catch (const std::bad_alloc&) {
    os::Close(fd);
    throw WorkbookError("内存不足，无法读取文件", "out of memory");
  } catch (...) {
    os::Close(fd);
    throw;
  }
  os::Close(fd);
  return bytes;
}

}  // namespace phoneloc::cells
